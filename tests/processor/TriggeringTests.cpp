// Triggering: queued hits play the slots' samples through 32 voices, with layer choice, round
// robins, leveling, polarity, audition and the sample browser's preview.
#include "samples/PlaybackTables.h"
#include "platform/PlatformClock.h"
#include "samples/SampleValidation.h"
#include "tests/support/MatrixTestKit.h"
#include "tests/support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <thread>

using vantrelo::ParameterIds;

using namespace vantrelo::test;

namespace
{
// Sample lengths below are in frames at 44.1 kHz, e.g. 22050 frames is 0.5 s; blocks are 64
// samples unless a test picks others.
constexpr double rate = 44100.0;
constexpr int blockSize = 64;

// A sample made in memory whose frame i holds value (channel, i).
std::shared_ptr<NewProjectAudioProcessor::SampleLayer> makeShapedSample (const juce::String& name, int channels, int frames,
                                                                         const std::function<float (int, int)>& value,
                                                                         int trimStart = 0, bool polarityPositive = false)
{
    // Builds a layer entirely in memory; only the fields set here are filled.
    auto sample = std::make_shared<NewProjectAudioProcessor::SampleLayer>();
    sample->buffer = makeBuffer (channels, frames, value);
    sample->path = "/nowhere/" + name + ".wav";
    // peak is the largest magnitude across all channels and frames.
    sample->peak = sample->buffer.getMagnitude (0, frames);
    // RMS is floored at 0.001, so even an all-zero sample gets a non-zero level.
    sample->rms = std::max (1.0e-3f, sample->buffer.getRMSLevel (0, 0, frames));
    sample->levelDb = -12.0f;
    sample->numChannels = channels;
    sample->numFrames = frames;
    sample->durationSeconds = frames / rate;
    sample->trimStart = trimStart;
    sample->polarityPositive = polarityPositive;
    return sample;
}

std::shared_ptr<NewProjectAudioProcessor::SampleLayer> makeLongSample (const juce::String& name, int frames = 20000)
{
    // A constant 0.25 mono sample; the default 20000 frames (about 0.45 s) keeps its voice active
    // when playHit looks for started voices.
    return makeShapedSample (name, 1, frames, [] (int, int) { return 0.25f; });
}

// A cell of a slot's matrix: layer is the column chosen by velocity, row the one chosen by round
// robin.
struct Placement
{
    int layer;
    int row;
};

// Puts one long sample into each given cell of a slot's manual table and publishes the tables.
void fillSlot (NewProjectAudioProcessor& p, int slot, const std::vector<Placement>& cells, int frames = 20000)
{
    vantrelo::CellTable manual;
    vantrelo::slotMatrix::clearTable (manual);
    for (const auto& cell : cells)
    {
        // Names such as "s0l3r2" keep every cell's path distinct.
        const auto name = "s" + juce::String (slot) + "l" + juce::String (cell.layer) + "r" + juce::String (cell.row);
        // Cells are stored row by row: index = layer + matrixLayers × row.
        manual[(size_t) (cell.layer + vantrelo::matrixLayers * cell.row)]
            = vantrelo::slotMatrix::makeCell (makeLongSample (name, frames), true, vantrelo::sourceManual);
    }
    // Only the manual table is filled; the other table given to setSlotTables is cleared.
    vantrelo::CellTable empty;
    vantrelo::slotMatrix::clearTable (empty);
    setSlotTables (p, slot, empty, manual, 1);
}

void fillSlotWith (NewProjectAudioProcessor& p, int slot, int layer, int row,
                   std::shared_ptr<NewProjectAudioProcessor::SampleLayer> sample)
{
    vantrelo::CellTable manual;
    vantrelo::slotMatrix::clearTable (manual);
    manual[(size_t) (layer + vantrelo::matrixLayers * row)] = vantrelo::slotMatrix::makeCell (std::move (sample), true, vantrelo::sourceManual);
    vantrelo::CellTable empty;
    vantrelo::slotMatrix::clearTable (empty);
    setSlotTables (p, slot, empty, manual, 1);
}

// One cell per layer in a single row, which the tests treat as layers 0 through 11.
std::vector<Placement> allLayers (int row = 0)
{
    std::vector<Placement> cells;
    for (int layer = 0; layer < vantrelo::matrixLayers; ++layer)
        cells.push_back ({ layer, row });
    return cells;
}

// A prepared processor with the wet signal alone at the output.
std::unique_ptr<NewProjectAudioProcessor> makeRig()
{
    auto p = makePreparedProcessor (rate, blockSize);
    // Mix at 1 leaves only the wet signal, and leveling at 0 lets a voice's gain follow the hit
    // strength unless a test sets leveling itself.
    setParameter (*p, ParameterIds::mix, 1.0f);
    setParameter (*p, ParameterIds::leveling, 0.0f);
    return p;
}

// Processes numSamples of silence and returns the output.
juce::AudioBuffer<float> runSilence (NewProjectAudioProcessor& p, int numSamples)
{
    juce::AudioBuffer<float> input (2, numSamples);
    input.clear();
    // Silence goes in, so any non-zero output comes from voices or the preview.
    return runBlocks (p, input, fixedBlocks (blockSize));
}

// The voice that started last, or null.
const NewProjectAudioProcessor::SampleVoice* newestVoice (const NewProjectAudioProcessor& p)
{
    const NewProjectAudioProcessor::SampleVoice* newest = nullptr;
    for (int i = 0; i < NewProjectAudioProcessor::numVoices; ++i)
    {
        const auto& voice = p.getVoice (i);
        // Strictly greater keeps the first of equal ages; inactive voices are never picked.
        if (voice.active && (newest == nullptr || voice.age > newest->age))
            newest = &voice;
    }
    return newest;
}

// Queues one hit now, lets it fire and returns the voices that it started (newest first per slot).
std::vector<NewProjectAudioProcessor::SampleVoice> playHit (NewProjectAudioProcessor& p, float strength)
{
    // The largest age before the hit, so voices started by this hit are exactly those above it.
    int64_t before = 0;
    for (int i = 0; i < NewProjectAudioProcessor::numVoices; ++i)
        before = std::max (before, p.getVoice (i).age);

    // The onset is the current engine sample; processing a delay length plus one block afterwards
    // lets the onset leave the delay line and its voices start.
    EXPECT_TRUE (p.queueHit (p.getEngineSampleIndex(), strength));
    runSilence (p, p.getDelayLength() + blockSize);

    std::vector<NewProjectAudioProcessor::SampleVoice> started;
    for (int i = 0; i < NewProjectAudioProcessor::numVoices; ++i)
        if (p.getVoice (i).active && p.getVoice (i).age > before)
            started.push_back (p.getVoice (i));
    // Ascending age, so front() is the first voice this hit started.
    std::sort (started.begin(), started.end(), [] (const auto& a, const auto& b) { return a.age < b.age; });
    return started;
}

int playedLayer (NewProjectAudioProcessor& p, float strength)
{
    const auto started = playHit (p, strength);
    // -1 means the hit started no voice.
    return started.empty() ? -1 : started.front().layer;
}

int playedRow (NewProjectAudioProcessor& p, float strength = 0.5f)
{
    const auto started = playHit (p, strength);
    return started.empty() ? -1 : started.front().matrixRow;
}

// The indices of the non-zero samples of channel 0.
std::vector<int> nonZeroSamples (const juce::AudioBuffer<float>& buffer, int channel = 0)
{
    std::vector<int> indices;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (! juce::exactlyEqual (buffer.getSample (channel, i), 0.0f))
            indices.push_back (i);
    return indices;
}

// Writes a mono 32-bit float WAV holding one impulse at frame 0.
juce::String writeImpulse (const TempFolder& folder, float amplitude, int frames = 4410)
{
    // Only frame 0 is non-zero, so each voice of this sample leaves exactly one non-zero output
    // sample, at its start.
    const auto buffer = makeBuffer (1, frames, [=] (int, int i) { return i == 0 ? amplitude : 0.0f; });
    const auto file = folder.file ("impulse.wav");
    EXPECT_TRUE (writeAudioFile (file, buffer, rate, 32));
    return file.getFullPathName();
}
} // namespace

//==============================================================================
TEST (Triggering, EachDetectedHitPlaysItsImpulseOnceWhereTheDelayedHitStarts)
{
    TempFolder folder;
    const auto impulsePath = writeImpulse (folder, 0.8f);

    const auto hits = makeGroove (rate, 1);
    const auto input = makeDrumTrack (rate, (int) (rate * 2.4), hits);

    // Output values per setting, kept so the end of the test can check that inverting exactly
    // negates every hit.
    std::map<bool, std::vector<float>> valuesByInvert;
    for (const bool invert : { false, true })
    {
        SCOPED_TRACE (invert ? "phase invert on" : "phase invert off");
        auto p = makeRig();
        setParameter (*p, ParameterIds::phaseInvert, invert ? 1.0f : 0.0f);
        ASSERT_TRUE (p->loadSamplesIntoActiveSlot (juce::StringArray (impulsePath), nullptr, true));
        const auto table = p->getPublishedLayerSet (0);
        ASSERT_NE (table, nullptr);

        // Walks every layer's samples; only one file was loaded, so the last one found is the
        // impulse.
        const NewProjectAudioProcessor::SampleLayer* impulse = nullptr;
        for (const auto& layer : table->layers)
            for (const auto& sample : layer.samples)
                impulse = sample.get();
        ASSERT_NE (impulse, nullptr);
        // +1 when phase invert equals the sample's polarityPositive flag, -1 otherwise: invert off
        // plays a negative-polarity sample as stored and flips a positive one.
        const auto sign = invert == impulse->polarityPositive ? 1.0f : -1.0f;
        // The first frame played is the one at trimStart, which need not be frame 0.
        const auto stored = impulse->buffer.getSample (0, impulse->trimStart);

        NewProjectAudioProcessor::AcceptedHitLog log;
        // Detached again after the run, before log goes out of scope; log is destroyed before p.
        p->setAcceptedHitLog (&log);
        const auto output = runBlocks (*p, input, fixedBlocks (blockSize));
        p->setAcceptedHitLog (nullptr);

        // Exactly one accepted hit per groove hit.
        ASSERT_EQ (log.size(), (int) hits.size());
        const auto lookahead = p->getLookaheadLength();
        const auto delay = p->getDelayLength();
        const auto played = nonZeroSamples (output);
        // One non-zero output sample per hit, on the same indices in both channels.
        ASSERT_EQ (played.size(), (size_t) log.size());
        EXPECT_EQ (played, nonZeroSamples (output, 1));

        for (int h = 0; h < log.size(); ++h)
        {
            const auto& hit = log[h];
            // Compared directly with output indices, so the test relies on a fresh rig's first
            // block starting at engine sample 0.
            const auto due = hit.onsetIndex + delay;
            EXPECT_EQ (played[(size_t) h], due) << "hit " << h;

            // The strength is raised by every raw input peak while the hit waits in the queue, up to a
            // lookahead after its onset.
            auto strength = hit.strength;
            // The expected strength starts from the detector's and is raised to the largest raw
            // |input| on either channel from just after detection through onset + lookahead
            // inclusive.
            for (auto i = hit.detectedAt + 1; i <= hit.onsetIndex + lookahead; ++i)
                for (int c = 0; c < 2; ++c)
                    strength = std::max (strength, std::abs (input.getSample (c, (int) i)));
            // The 1.5 clamp inside the 1.2 clamp leaves min(1.2, strength) for a non-negative
            // strength, e.g. 1.4 plays at 1.2.
            const auto gain = juce::jlimit (0.0f, 1.2f, juce::jlimit (0.0f, 1.5f, strength));

            const auto value = output.getSample (0, (int) due);
            // e.g. strength 0.6, a stored 0.8 and sign +1 give 0.48.
            EXPECT_FLOAT_EQ (value, sign * gain * stored) << "hit " << h;
            valuesByInvert[invert].push_back (value);
        }
    }

    ASSERT_EQ (valuesByInvert[false].size(), valuesByInvert[true].size());
    // Exact equality, not a tolerance: inverting may only flip the sign.
    for (size_t h = 0; h < valuesByInvert[false].size(); ++h)
        EXPECT_EQ (valuesByInvert[false][h], -valuesByInvert[true][h]) << "hit " << h;
}

TEST (Triggering, AQueuedHitFiresWhenItsOnsetLeavesTheDelayLine)
{
    auto p = makeRig();
    // One non-zero frame of 0.5 in a 100-frame sample marks exactly where the voice started.
    fillSlotWith (*p, 0, 0, 0, makeShapedSample ("click", 1, 100, [] (int, int i) { return i == 0 ? 0.5f : 0.0f; }));
    runSilence (*p, blockSize);

    const auto start = p->getEngineSampleIndex();
    // The onset is set 10 samples after the engine's index once one block has run.
    const auto onset = start + 10;
    ASSERT_TRUE (p->queueHit (onset, 0.5f));
    const auto output = runSilence (*p, 4096);
    const auto played = nonZeroSamples (output);
    ASSERT_EQ (played.size(), 1u);
    // played[0] counts from the start of this call's output, so start is added before comparing
    // with the absolute due sample.
    EXPECT_EQ (start + played[0], onset + p->getDelayLength());
    EXPECT_EQ (p->getLastTriggeredOnset(), onset);
    // Firing removed the hit from the queue.
    EXPECT_EQ (p->getPendingTriggerCount(), 0);
}

TEST (Triggering, VelocityPicksTheLayerThroughCurveAndRange)
{
    struct Case
    {
        const char* name;
        std::vector<int> filledLayers;   // empty: all twelve
        float rangeStart, rangeEnd, curve, strength;
        int expectedLayer;
    };
    // With twelve filled layers a strength s lands near 11 × s: 0.3 gives 3.3, layer 3, and a
    // strength above 1 counts as 1. A curve reshapes s first, per the inline values: 0.672 × 11 ≈
    // 7.4 gives 7 and 0.328 × 11 ≈ 3.6 gives 4. A range narrows the layers used; with sparse fills
    // the nearest filled layer plays, e.g. 3.3 picks 2 rather than 7.
    const Case cases[] = {
        { "linear, loudest", {}, 0.0f, 1.0f, 0.0f, 1.0f, 11 },
        { "linear, softest", {}, 0.0f, 1.0f, 0.0f, 0.0f, 0 },
        { "linear, middle rounds to even", {}, 0.0f, 1.0f, 0.0f, 0.5f, 6 },
        { "linear, 0.3", {}, 0.0f, 1.0f, 0.0f, 0.3f, 3 },
        { "strength above 1", {}, 0.0f, 1.0f, 0.0f, 1.4f, 11 },
        { "curve +1", {}, 0.0f, 1.0f, 1.0f, 0.2f, 7 },     // 1 - 0.8^5 = 0.672
        { "curve -1", {}, 0.0f, 1.0f, -1.0f, 0.8f, 4 },    // 0.8^5 = 0.328
        { "upper half, softest", {}, 0.5f, 1.0f, 0.0f, 0.0f, 6 },
        { "upper half, loudest", {}, 0.5f, 1.0f, 0.0f, 1.0f, 11 },
        { "upper half, middle", {}, 0.5f, 1.0f, 0.0f, 0.5f, 8 },
        { "lower half, loudest", {}, 0.0f, 0.5f, 0.0f, 1.0f, 5 },
        { "sparse, nearest filled below", { 2, 7, 9 }, 0.0f, 1.0f, 0.0f, 0.3f, 2 },
        { "sparse, nearest above", { 2, 7, 9 }, 0.0f, 1.0f, 0.0f, 0.5f, 7 },
        { "sparse, loudest", { 2, 7, 9 }, 0.0f, 1.0f, 0.0f, 1.0f, 9 },
        { "sparse, softest", { 2, 7, 9 }, 0.0f, 1.0f, 0.0f, 0.0f, 2 },
        { "one layer", { 4 }, 0.0f, 1.0f, 0.0f, 0.7f, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makeRig();
        std::vector<Placement> cells;
        if (c.filledLayers.empty())
            cells = allLayers();
        for (auto layer : c.filledLayers)
            cells.push_back ({ layer, 0 });
        fillSlot (*p, 0, cells);
        p->setSlotVelocityRange (0, c.rangeStart, c.rangeEnd);
        setParameter (*p, ParameterIds::velocityCurve, c.curve);
        EXPECT_EQ (playedLayer (*p, c.strength), c.expectedLayer);
    }
}

TEST (Triggering, LevelingPullsTowardsTheAverageAndFullLevelingPlaysTheTopLayerAtUnity)
{
    {
        auto p = makeRig();
        fillSlot (*p, 0, allLayers());
        // Full leveling: every strength plays the top layer at gain 1.
        setParameter (*p, ParameterIds::leveling, 1.0f);
        for (const auto strength : { 0.2f, 0.9f, 0.05f })
        {
            const auto started = playHit (*p, strength);
            ASSERT_EQ (started.size(), 1u);
            EXPECT_EQ (started[0].layer, 11);
            EXPECT_FLOAT_EQ (started[0].gain, 1.0f);
        }
    }
    {
        // Without leveling the gain follows the strength (and the layer's peak, all equal here).
        auto p = makeRig();
        fillSlot (*p, 0, { { 0, 0 } });
        for (const auto strength : { 0.2f, 0.9f, 1.4f })
        {
            const auto started = playHit (*p, strength);
            ASSERT_EQ (started.size(), 1u);
            // A single layer, so only the gain varies: 0.2 and 0.9 as given, and 1.4 capped at
            // 1.2.
            EXPECT_FLOAT_EQ (started[0].gain, std::min (1.2f, strength));
        }
    }
    {
        // Half leveling: the second hit is pulled half way towards the first one's strength.
        auto p = makeRig();
        fillSlot (*p, 0, allLayers());
        setParameter (*p, ParameterIds::leveling, 0.5f);
        // The first hit, 0.8, moves half way towards 1: 0.8 + 0.2 × 0.5 = 0.9, and 11 × 0.9 = 9.9
        // gives layer 10.
        EXPECT_EQ (playedLayer (*p, 0.8f), juce::roundToInt (11.0f * (0.8f + 0.2f * 0.5f)));
        const auto pulled = 0.2f + 0.5f * (0.8f - 0.2f);   // 0.5
        // The second hit, 0.2, is first pulled half way to the previous 0.8, giving 0.5, then half
        // way to 1, giving 0.75: 11 × 0.75 = 8.25 gives layer 8.
        EXPECT_EQ (playedLayer (*p, 0.2f), juce::roundToInt (11.0f * (pulled + (1.0f - pulled) * 0.5f)));
    }
}

TEST (Triggering, RoundRobinModesFollowTheirOrder)
{
    // Three samples of one layer in rows 0, 2 and 4.
    const std::vector<Placement> cells { { 3, 0 }, { 3, 2 }, { 3, 4 } };

    {
        auto p = makeRig();
        fillSlot (*p, 0, cells);
        // rrMode 0 walks the filled rows in order and wraps: 0, 2, 4, 0, ...
        setParameter (*p, ParameterIds::rrMode, 0.0f);
        std::vector<int> rows;
        for (int i = 0; i < 7; ++i)
            rows.push_back (playedRow (*p));
        EXPECT_EQ (rows, (std::vector<int> { 0, 2, 4, 0, 2, 4, 0 }));
    }

    for (const auto& twoOrThree : { std::vector<Placement> { { 3, 0 }, { 3, 2 } }, cells })
    {
        auto p = makeRig();
        fillSlot (*p, 0, twoOrThree);
        // rrMode 2 must never repeat the previous row, yet must reach every filled row within 40
        // hits, with two rows as well as with three.
        setParameter (*p, ParameterIds::rrMode, 2.0f);
        std::set<int> seen;
        int previous = -1;
        for (int i = 0; i < 40; ++i)
        {
            const auto row = playedRow (*p);
            EXPECT_NE (row, previous) << "hit " << i;
            previous = row;
            seen.insert (row);
        }
        EXPECT_EQ (seen.size(), twoOrThree.size());
    }

    {
        auto p = makeRig();
        fillSlot (*p, 0, cells);
        // rrMode 1 only has to reach every filled row within 40 hits; repeats are allowed.
        setParameter (*p, ParameterIds::rrMode, 1.0f);
        std::set<int> seen;
        for (int i = 0; i < 40; ++i)
            seen.insert (playedRow (*p));
        EXPECT_EQ (seen, (std::set<int> { 0, 2, 4 }));
    }
}

TEST (Triggering, RoundRobinsStartOverOnTransportStartAndAfterTheTimeout)
{
    const std::vector<Placement> cells { { 0, 0 }, { 0, 1 }, { 0, 2 } };

    // Host Transport: a transport start brings the cycle back to its first sample; Off does not.
    for (const auto mode : { 1, 0 })
    {
        SCOPED_TRACE (mode == 1 ? "Host Transport" : "Off");
        auto p = makeRig();
        fillSlot (*p, 0, cells);
        setParameter (*p, ParameterIds::rrReset, (float) mode);
        TestPlayHead head;
        // The test's play head reports playing or stopped, and each change is seen by the next
        // processed block.
        p->setPlayHead (&head);
        head.playing = true;
        runSilence (*p, blockSize);
        EXPECT_EQ (playedRow (*p), 0);
        EXPECT_EQ (playedRow (*p), 1);
        head.playing = false;
        runSilence (*p, blockSize);
        head.playing = true;
        runSilence (*p, blockSize);
        // After a stop and restart, mode 1 begins again at row 0 while mode 0 carries on to row 2.
        EXPECT_EQ (playedRow (*p), mode == 1 ? 0 : 2);
        p->setPlayHead (nullptr);
    }

    // Threshold Timeout: hits 0.3 s apart keep cycling; a pause of 0.5 s starts again at 0.
    {
        auto p = makeRig();
        // 1000-frame samples (about 23 ms) end well before each pause.
        fillSlot (*p, 0, cells, 1000);
        setParameter (*p, ParameterIds::rrReset, 2.0f);
        const auto pause = [&p] (double seconds) { runSilence (*p, (int) (seconds * rate)); };
        std::vector<int> rows;
        rows.push_back (playedRow (*p));
        pause (0.3);
        rows.push_back (playedRow (*p));
        pause (0.3);
        rows.push_back (playedRow (*p));
        pause (0.3);
        rows.push_back (playedRow (*p));
        pause (0.5);
        rows.push_back (playedRow (*p));
        // Three 0.3 s gaps keep the cycle going, 0, 1, 2, 0; the 0.5 s pause starts it over at 0.
        EXPECT_EQ (rows, (std::vector<int> { 0, 1, 2, 0, 0 }));
    }

    // A matrix request resets in every mode.
    {
        auto p = makeRig();
        fillSlot (*p, 0, cells);
        setParameter (*p, ParameterIds::rrReset, 0.0f);
        EXPECT_EQ (playedRow (*p), 0);
        EXPECT_EQ (playedRow (*p), 1);
        // A reset with rrReset at 0, the mode in which nothing else resets the cycle.
        p->resetRoundRobinState();
        EXPECT_EQ (playedRow (*p), 0);
    }
}

TEST (Triggering, MutedSlotsStaySilentAndEveryOtherSlotPlays)
{
    auto p = makeRig();
    for (int slot = 0; slot < 4; ++slot)
        fillSlot (*p, slot, { { 0, 0 } });
    // Slots 1 and 3 are muted, so a hit starts voices only in slots 0 and 2.
    p->setSlotMuted (1, true);
    p->setSlotMuted (3, true);

    auto started = playHit (*p, 0.5f);
    std::set<int> slots;
    for (const auto& voice : started)
        slots.insert (voice.slot);
    EXPECT_EQ (slots, (std::set<int> { 0, 2 }));

    const auto lastOnset = p->getLastTriggeredOnset();
    for (int slot = 0; slot < 4; ++slot)
        p->setSlotMuted (slot, true);
    // With every slot muted a hit plays nothing and leaves the last triggered onset where it was,
    // yet is still taken off the queue.
    EXPECT_TRUE (playHit (*p, 0.5f).empty());
    EXPECT_EQ (p->getLastTriggeredOnset(), lastOnset);
    EXPECT_EQ (p->getPendingTriggerCount(), 0);
}

TEST (Triggering, TheThirtyThirdVoiceTakesOverTheOldest)
{
    auto p = makeRig();
    // 100000 frames (about 2.3 s) outlast the 33 blocks the test runs, so no voice ends on its
    // own.
    fillSlot (*p, 0, { { 0, 0 } }, 100000);
    runSilence (*p, blockSize);

    for (int i = 0; i < NewProjectAudioProcessor::numVoices; ++i)
    {
        // Each audition runs one block after the previous one, so every voice has a different age.
        p->requestAudition (0, 0, 0);
        runSilence (*p, blockSize);
    }
    ASSERT_EQ (p->getActiveVoiceCount(), NewProjectAudioProcessor::numVoices);

    int oldest = 0;
    for (int i = 1; i < NewProjectAudioProcessor::numVoices; ++i)
        if (p->getVoice (i).age < p->getVoice (oldest).age)
            oldest = i;
    const auto oldestAge = p->getVoice (oldest).age;

    p->requestAudition (0, 0, 0);
    runSilence (*p, blockSize);
    EXPECT_EQ (p->getActiveVoiceCount(), NewProjectAudioProcessor::numVoices);
    // With all 32 voices busy, the new voice takes the place of the oldest one.
    EXPECT_EQ (newestVoice (*p), &p->getVoice (oldest));
    EXPECT_GT (p->getVoice (oldest).age, oldestAge);
    // The new voice played exactly one block from frame 0.
    EXPECT_EQ (p->getVoice (oldest).position, blockSize);
}

TEST (Triggering, VoicesPlayFromTheTrimPointWithThePolarityRule)
{
    struct Case
    {
        int frames, trimStart;
        bool polarityPositive, phaseInvert;
        int expectedFrames;
        float expectedSign;
    };
    // Played frames are frames − trimStart, e.g. 1000 − 100 = 900; a trim past the end plays only
    // the last frame. The sign is +1 when polarityPositive and phaseInvert agree and −1 when they
    // differ.
    const Case cases[] = {
        { 1000, 100, false, false, 900, 1.0f },
        { 1000, 0, false, false, 1000, 1.0f },
        { 1000, 5000, false, false, 1, 1.0f },     // beyond the end: the last frame once
        { 1000, 100, true, false, 900, -1.0f },
        { 1000, 100, true, true, 900, 1.0f },
        { 1000, 100, false, true, 900, -1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.trimStart) + (c.polarityPositive ? " positive" : " negative")
                      + (c.phaseInvert ? " inverted" : ""));
        auto p = makeRig();
        setParameter (*p, ParameterIds::phaseInvert, c.phaseInvert ? 1.0f : 0.0f);
        // A ramp upward from 0.1, so no played frame is zero and each frame's value shows its
        // position.
        const auto value = [] (int, int i) { return 0.1f + (float) i / 2000.0f; };
        fillSlotWith (*p, 0, 0, 0, makeShapedSample ("ramp", 1, c.frames, value, c.trimStart, c.polarityPositive));
        runSilence (*p, blockSize);

        p->requestAudition (0, 0, 0);
        const auto output = runSilence (*p, c.frames + 2 * blockSize);
        const auto played = nonZeroSamples (output);
        ASSERT_EQ ((int) played.size(), c.expectedFrames);
        // The trim is clamped to the last frame, e.g. 5000 becomes 999.
        const auto first = std::min (c.trimStart, c.frames - 1);
        EXPECT_EQ (played.front(), 0);
        // With trim 100 the first output value is ±(0.1 + 100/2000) = ±0.15.
        EXPECT_FLOAT_EQ (output.getSample (0, 0), c.expectedSign * value (0, first));
        EXPECT_FLOAT_EQ (output.getSample (0, c.expectedFrames - 1), c.expectedSign * value (0, c.frames - 1));
        // The voice is freed once its last frame has played.
        EXPECT_EQ (p->getActiveVoiceCount(), 0);
    }
}

TEST (Triggering, AMonoSampleFeedsBothChannelsAndAStereoOneKeepsItsSides)
{
    for (const int channels : { 1, 2 })
    {
        auto p = makeRig();
        // Left and right start from different offsets (0.3 and −0.2), so a swapped or copied
        // channel shows.
        fillSlotWith (*p, 0, 0, 0, makeShapedSample ("s", channels, 200, [] (int c, int i) { return (c == 0 ? 0.3f : -0.2f) + (float) i * 1.0e-3f; }));
        runSilence (*p, blockSize);
        p->requestAudition (0, 0, 0);
        const auto output = runSilence (*p, blockSize * 4);
        for (int i = 0; i < 200; ++i)
        {
            const auto left = 0.3f + (float) i * 1.0e-3f;
            // A mono sample's single channel appears on both sides.
            const auto right = channels == 1 ? left : -0.2f + (float) i * 1.0e-3f;
            ASSERT_FLOAT_EQ (output.getSample (0, i), left) << channels << " channels, frame " << i;
            ASSERT_FLOAT_EQ (output.getSample (1, i), right) << channels << " channels, frame " << i;
        }
    }
}

TEST (Triggering, AuditionPlaysTheRequestedCellWithinTheVelocityRange)
{
    auto p = makeRig();
    std::vector<Placement> cells = allLayers();
    // Besides row 0 of every layer, layer 6 also has rows 1 and 3.
    cells.push_back ({ 6, 1 });
    cells.push_back ({ 6, 3 });
    fillSlot (*p, 0, cells);
    runSilence (*p, blockSize);

    struct Case
    {
        float rangeStart;
        int layer, row;
        int expectedLayer, expectedRow;
    };
    // With the range starting at 0.5, a request for layer 2 falls below it and plays layer 6,
    // while requests inside the range play the cell asked for; an audition plays at gain 1.
    const Case cases[] = {
        { 0.0f, 2, 0, 2, 0 },
        { 0.0f, 6, 3, 6, 3 },
        { 0.5f, 2, 0, 6, 0 },    // below the range: its first filled layer
        { 0.5f, 6, 1, 6, 1 },
        { 0.5f, 11, 0, 11, 0 },
    };
    for (const auto& c : cases)
    {
        p->setSlotVelocityRange (0, c.rangeStart, 1.0f);
        p->requestAudition (0, c.layer, c.row);
        runSilence (*p, blockSize);
        const auto* voice = newestVoice (*p);
        ASSERT_NE (voice, nullptr);
        EXPECT_EQ (voice->layer, c.expectedLayer) << c.layer << "/" << c.row;
        EXPECT_EQ (voice->matrixRow, c.expectedRow) << c.layer << "/" << c.row;
        EXPECT_FLOAT_EQ (voice->gain, 1.0f);
        // The request is consumed within the block.
        EXPECT_FALSE (p->getAuditionRequest().pending.load());
    }
    EXPECT_EQ (p->getPendingTriggerCount(), 0);
}

TEST (Triggering, AnAuditionWaitsWhileNoSlotHoldsSamplesAndASlotWithoutSamplesPlaysNothing)
{
    auto p = makeRig();
    runSilence (*p, blockSize);
    p->requestAudition (0, 0, 0);
    runSilence (*p, blockSize);
    // While no slot holds samples, the request stays pending instead of being dropped.
    EXPECT_TRUE (p->getAuditionRequest().pending.load());

    fillSlot (*p, 2, { { 0, 0 } });
    p->requestAudition (1, 0, 0);    // slot 1 is empty
    runSilence (*p, blockSize);
    // Once some slot holds samples, a request for an empty slot is consumed and starts no voice.
    EXPECT_FALSE (p->getAuditionRequest().pending.load());
    EXPECT_EQ (p->getActiveVoiceCount(), 0);
}

TEST (Triggering, PreviewPlaysAtUnityUntilItsEndOrUntilStopped)
{
    auto p = makeRig();
    runSilence (*p, blockSize);

    const auto preview = [] (int frames)
    {
        // Falls from 0.5 by 0.001 per frame, so every one of 300 or 400 frames is non-zero.
        return std::make_unique<juce::AudioBuffer<float>> (makeBuffer (1, frames, [] (int, int i) { return 0.5f - (float) i * 1.0e-3f; }));
    };

    ASSERT_TRUE (p->getPreview().publish (preview (300)));
    auto output = runSilence (*p, 512);
    ASSERT_EQ (nonZeroSamples (output).size(), 300u);
    for (int i = 0; i < 300; ++i)
    {
        ASSERT_FLOAT_EQ (output.getSample (0, i), 0.5f - (float) i * 1.0e-3f) << i;
        // The mono preview appears on both channels.
        ASSERT_FLOAT_EQ (output.getSample (1, i), output.getSample (0, i)) << i;
    }
    // The playing flag clears by itself at the buffer's end.
    EXPECT_FALSE (p->getPreview().playing.load());

    // A new buffer restarts from frame 0; stopping ends it at the next sample.
    ASSERT_TRUE (p->getPreview().publish (preview (400)));
    output = runSilence (*p, 128);
    // Publishing a new buffer restarts from frame 0, and all 128 samples of the call play.
    EXPECT_EQ (nonZeroSamples (output).size(), 128u);
    p->getPreview().stop();
    output = runSilence (*p, 512);
    // stop silences output from the next sample, though 272 frames of the buffer remained.
    EXPECT_TRUE (nonZeroSamples (output).empty());
}

// JUCE's own dispatch of the next message on its queue (juce_events), as a host's loop runs it.
namespace juce::detail
{
// Declared here so the test can pump the message queue itself; the loop below stops once a call
// returns false.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

TEST (Triggering, TheTailIsTheLongestLoadedSampleUpToThirtySeconds)
{
    struct ChangeCounter final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        // The tail's notification carries no detail (a change of the kit the host saves carries its own).
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Counts only notifications whose details do not mark non-parameter state.
            changes += details.nonParameterStateChanged ? 0 : 1;
        }
        int changes = 0;
    };

    auto p = makeRig();
    ChangeCounter counter;
    p->addListener (&counter);
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);

    fillSlot (*p, 0, { { 0, 0 } }, 22050);
    // 22050 frames at 44.1 kHz is 0.5 s; the longest sample in any slot sets the tail.
    EXPECT_DOUBLE_EQ (p->getTailLengthSeconds(), 0.5);
    fillSlot (*p, 1, { { 0, 0 } }, 44100);
    EXPECT_DOUBLE_EQ (p->getTailLengthSeconds(), 1.0);
    EXPECT_EQ (counter.changes, 2);

    // 4410 frames is 0.1 s, shorter than the current 1 s, so the tail and the notification count
    // stay the same.
    fillSlot (*p, 2, { { 0, 0 } }, 4410);    // shorter: no change
    EXPECT_EQ (counter.changes, 2);

    fillSlot (*p, 3, { { 0, 0 } }, (int) (31 * rate));
    // 31 s of sample is capped at 30 s.
    EXPECT_DOUBLE_EQ (p->getTailLengthSeconds(), 30.0);

    for (int slot = 0; slot < 4; ++slot)
        p->clearSlotCells (slot);
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);

    // A change made on another thread (a loader's, a host's restore) is told from the message loop, as soon
    // as it runs: nothing looks for it on a timer.
    const auto before = counter.changes;
    // From another thread the tail changes at once, but the notification has not been sent yet.
    std::thread ([&p] { fillSlot (*p, 0, { { 0, 0 } }, 22050); }).join();
    EXPECT_DOUBLE_EQ (p->getTailLengthSeconds(), 0.5);
    EXPECT_EQ (counter.changes, before);
    // Pumps queued messages until the notification arrives or none remain.
    while (counter.changes == before && juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }
    EXPECT_EQ (counter.changes, before + 1);
    p->removeListener (&counter);
}

TEST (Triggering, AGeneratedKitReplacesEveryHitOnTheSampleWhereTheDelayedHitStarts)
{
    TempFolder folder;
    auto p = makeRig();
    for (int slot = 0; slot < 2; ++slot)
    {
        // Each slot gets its own four-hit kit, loaded into whichever slot is active.
        p->setActiveSlot (slot);
        juce::StringArray kit;
        for (int i = 1; i <= 4; ++i)
            kit.add (writeHit (folder, "kit" + juce::String (slot) + "_hit" + juce::String (i) + ".wav", 0.2f * (float) i, rate));
        ASSERT_TRUE (p->loadSamplesIntoActiveSlot (kit, nullptr, true));
    }

    const auto hits = makeGroove (rate, 2);
    const auto input = makeDrumTrack (rate, (int) (rate * 4.4), hits);
    NewProjectAudioProcessor::AcceptedHitLog log;
    p->setAcceptedHitLog (&log);
    const auto output = runBlocks (*p, input, fixedBlocks (blockSize));
    p->setAcceptedHitLog (nullptr);

    ASSERT_EQ (log.size(), (int) hits.size());
    const auto delay = p->getDelayLength();
    for (int h = 0; h < log.size(); ++h)
    {
        const auto due = (int) (log[h].onsetIndex + delay);
        // The previous hit's sound is taken to end 2205 samples (50 ms) after it started; the
        // first hit is checked from sample 0.
        const auto previousEnd = h > 0 ? (int) (log[h - 1].onsetIndex + delay) + 2205 : 0;
        for (int c = 0; c < 2; ++c)
        {
            // Silence from the end of the previous hit's samples up to the onset, sound from the onset on.
            for (int i = previousEnd; i < due; ++i)
                ASSERT_TRUE (juce::exactlyEqual (output.getSample (c, i), 0.0f)) << "hit " << h << ", sample " << i;
            EXPECT_FALSE (juce::exactlyEqual (output.getSample (c, due), 0.0f)) << "hit " << h;
        }
    }
}

TEST (Triggering, BusyVoicesSoundTheSameInEveryBlockSize)
{
    // Voices of different lengths, trims and polarities in all four slots on a groove, so that voices start,
    // end and are stolen anywhere inside a block; one-sample blocks play every voice one step at a time.
    const auto makeRigWithKit = []
    {
        auto rig = makeRig();
        setParameter (*rig, ParameterIds::phaseInvert, 1.0f);
        setParameter (*rig, ParameterIds::velocityCurve, 0.4f);
        for (int slot = 0; slot < NewProjectAudioProcessor::numSlots; ++slot)
        {
            // Lengths from 50000 to 140000 frames, trims from 0 to 111 and alternating polarity,
            // one sample per slot.
            const auto frames = 50000 + 30000 * slot;
            auto sample = makeShapedSample ("busy" + juce::String (slot), 2, frames,
                                            [slot] (int c, int i) { return 0.1f * std::sin (0.001f * (float) ((slot + 1) * (c + 2) * i)); },
                                            37 * slot, slot % 2 == 0);
            fillSlotWith (*rig, slot, 0, 0, std::move (sample));
        }
        return rig;
    };
    const auto input = makeDrumTrack (rate, (int) (rate * 4.0), makeGroove (rate, 2, 150.0));

    auto reference = makeRigWithKit();
    int mostVoices = 0;
    // The run in one-sample blocks is the reference; the callback records the most voices active
    // at once.
    const auto expected = runBlocks (*reference, input, fixedBlocks (1),
                                     [&] (int64_t) { mostVoices = std::max (mostVoices, reference->getActiveVoiceCount()); });
    // All 32 voices must be busy at some point, so voice stealing is part of what is compared.
    ASSERT_EQ (mostVoices, NewProjectAudioProcessor::numVoices);
    ASSERT_GT (expected.getMagnitude (0, 0, expected.getNumSamples()), 0.0f);

    SignalRandom random (77);
    const std::pair<const char*, std::function<int()>> blockings[] {
        { "64", fixedBlocks (64) }, { "333", fixedBlocks (333) }, { "4096", fixedBlocks (4096) },
        { "random", [&random] { return random.between (1, 3000); } }
    };
    for (const auto& [name, blocks] : blockings)
    {
        SCOPED_TRACE (name);
        auto p = makeRigWithKit();
        const auto output = runBlocks (*p, input, blocks);
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (std::memcmp (output.getReadPointer (c), expected.getReadPointer (c), sizeof (float) * (size_t) input.getNumSamples()), 0)
                << "channel " << c;
        for (int v = 0; v < NewProjectAudioProcessor::numVoices; ++v)
        {
            // The voices' states after the run must match as well, not only the sound.
            EXPECT_EQ (p->getVoice (v).active, reference->getVoice (v).active) << "voice " << v;
            EXPECT_EQ (p->getVoice (v).position, reference->getVoice (v).position) << "voice " << v;
        }
    }
}

TEST (Triggering, PreparationSeedsTheRandomRoundRobinsFromTheClock)
{
    auto p = makeProcessor();
    const auto before = (uint32_t) vantrelo::platform::wallClockMilliseconds();
    p->prepareToPlay (rate, blockSize);
    const auto after = (uint32_t) vantrelo::platform::wallClockMilliseconds();
    // In unsigned arithmetic, seed − before ≤ after − before holds exactly when seed lies between
    // the two clock readings, even if the 32-bit millisecond count wraps between them.
    const auto seed = p->getRoundRobinRandomState() ^ 0x9e3779b9u;
    EXPECT_LE (seed - before, after - before);
}

TEST (Triggering, VoicesAuditionsPreviewAndTheDisplayKeepGoingWhileTheMessageThreadEdits)
{
    auto processor = makeRig();
    auto& p = *processor;
    for (int slot = 0; slot < 4; ++slot)
        fillSlot (p, slot, { { 0, 0 }, { 5, 1 }, { 11, 2 } }, 3000);
    // With the editor marked open, the test expects display frames to be produced for draining.
    p.editorOpened();

    const auto track = makeDrumTrack (rate, (int) (rate * 2.0), makeGroove (rate, 1));
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int position = 0;
        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, track, c, position, blockSize);
            // Wraps at n − 64, so copyFrom always has a full block to read.
            position = (position + blockSize) % (track.getNumSamples() - blockSize);
            // Processes in place, so buffer then holds output, which is checked for non-finite
            // values.
            p.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        finite.store (false);
            blocks.fetch_add (1);
        }
    });

    std::vector<NewProjectAudioProcessor::DisplayFrame> frames (512);
    int drained = 0;
    bool framesInRange = true;
    for (int round = 0; round < 60; ++round)
    {
        const auto slot = round % 4;
        // The layer (round % 12) and row (round % 5) also reach cells that hold no sample.
        p.requestAudition (slot, round % 12, round % 5);
        p.setSlotMuted ((round + 1) % 4, round % 3 == 0);
        p.setSlotVelocityRange (slot, 0.1f * (float) (round % 5), 1.0f);
        setParameter (p, ParameterIds::rrMode, (float) (round % 3));
        setParameter (p, ParameterIds::leveling, (float) (round % 4) / 3.0f);
        if (round % 5 == 0)
            p.resetRoundRobinState();
        if (round % 7 == 0)
            fillSlot (p, slot, { { round % 12, round % 5 }, { 3, 0 } }, 2000 + 100 * round);
        if (round % 6 == 0)
            p.getPreview().publish (std::make_unique<juce::AudioBuffer<float>> (makeBuffer (2, 4000, [] (int, int) { return 0.1f; })));
        if (round % 9 == 0)
            p.getPreview().stop();

        const auto n = p.drainDisplayFrames (frames.data(), (int) frames.size());
        drained += n;
        for (int i = 0; i < n; ++i)
            framesInRange = framesInRange && std::abs (frames[(size_t) i].inputSample) <= 1.0f
                            && frames[(size_t) i].detectionLevel >= 0.0f && frames[(size_t) i].detectionLevel <= 1.0f;

        const auto seen = blocks.load();
        // Waits until the audio thread has processed 8 more blocks, so each round's edits meet
        // live processing.
        while (blocks.load() < seen + 8)
            std::this_thread::yield();
    }

    running.store (false);
    audio.join();
    // Called only after the audio thread has stopped.
    p.getPreview().releaseUnused();

    EXPECT_TRUE (finite.load());
    EXPECT_TRUE (framesInRange);
    // At least one frame must have been drained, so the range check saw real frames.
    EXPECT_GT (drained, 0);
}
