// The transient detector through processBlock: accepted hits on generated drum tracks whose hit
// times and peaks are known.
#include "tests/support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

using vantrelo::ParameterIds;

using namespace vantrelo::test;

namespace
{
// A parameter and the value `detectHits` sets on the fresh processor before any audio runs. The
// settings are applied in list order.
struct Setting
{
    vantrelo::ParameterId id;
    float value;
};

// Builds a new processor prepared at `rate` with 512-sample blocks and applies the settings. It
// then streams `input` through blocks whose sizes come from `blocks` while an accepted-hit log is
// attached, and returns the log's summaries. When `logOut` is given, the hits land there so the
// caller can inspect per-hit fields such as thresholds and confidences.
std::vector<HitSummary> detectHits (double rate, const juce::AudioBuffer<float>& input, const std::function<int()>& blocks,
                                    std::initializer_list<Setting> settings = {},
                                    NewProjectAudioProcessor::AcceptedHitLog* logOut = nullptr)
{
    auto p = makePreparedProcessor (rate, 512);
    for (const auto& s : settings)
        setParameter (*p, s.id, s.value);
    // The local log exists even when `logOut` is given, so `target` always points at a live log.
    auto log = std::make_unique<NewProjectAudioProcessor::AcceptedHitLog>();
    auto* target = logOut != nullptr ? logOut : log.get();
    p->setAcceptedHitLog (target);
    runBlocks (*p, input, blocks);
    // The log is detached once the whole input has run, so `summarise` reads a log that the
    // processor no longer writes to.
    p->setAcceptedHitLog (nullptr);
    return summarise (*target);
}

// Silent unless the environment variable `VANTRELO_PRINT_HITS` is set. Each printed line has the
// shape of an entry in the golden tables below, with the strength to 9 decimal places.
void printHits (const char* name, const std::vector<HitSummary>& hits)
{
    if (std::getenv ("VANTRELO_PRINT_HITS") == nullptr)
        return;
    std::cout << name << ":\n";
    for (const auto& h : hits)
        std::cout << "    { " << h.onset << ", " << juce::String (h.strength, 9) << "f },\n";
}

// Every known hit is found once, near its start, with a strength close to its peak.
void expectPlausible (const std::vector<HitSummary>& hits, const std::vector<DrumHit>& known, double rate)
{
    // Stops the test on a count mismatch, so `known[i]` below stays in range.
    ASSERT_EQ (hits.size(), known.size());
    for (size_t i = 0; i < hits.size(); ++i)
    {
        SCOPED_TRACE (i);
        // Converts the sample offset to milliseconds. For example, a hit found 96 samples late at
        // 48000 Hz gives 2 ms, inside the window, while the -1 ms bound allows at most 48 samples
        // early at that rate.
        const auto errorMs = (double) (hits[i].onset - known[i].time) * 1000.0 / rate;
        EXPECT_GE (errorMs, -1.0);
        EXPECT_LE (errorMs, 3.0);
        // The strength seen at acceptance covers the hit up to that moment: part of its peak.
        EXPECT_LE (hits[i].strength, known[i].peak * 1.5f); // earlier hits may still ring
        // For a known peak of 0.5, a strength of at least 0.1 is required.
        EXPECT_GE (hits[i].strength, 0.2f * known[i].peak);
    }
}
} // namespace

//==============================================================================
struct GoldenCase
{
    // Sample rate at which the groove is generated and detected.
    double rate;
    // Expected accepted hits in order, as (onset sample, strength) pairs.
    std::vector<std::pair<int64_t, float>> hits;
};

class DetectorGolden : public ::testing::TestWithParam<GoldenCase>
{
};

// Checks the detector against the known groove first, then against recorded values with exact
// equality. Any change to the detector's arithmetic or timing shows up here even when the hits
// stay plausible.
TEST_P (DetectorGolden, AcceptedHitsOnAGeneratedGroove)
{
    const auto& param = GetParam();
    const auto known = makeGroove (param.rate, 1);
    // 2.4 seconds of audio, for example 105840 samples at 44100 Hz.
    const auto input = makeDrumTrack (param.rate, (int) (param.rate * 2.4), known);
    const auto hits = detectHits (param.rate, input, fixedBlocks (512));
    printHits (juce::String (param.rate).toRawUTF8(), hits);

    expectPlausible (hits, known, param.rate);

    // Asserted before indexing `param.hits[i]`.
    ASSERT_EQ (hits.size(), param.hits.size());
    for (size_t i = 0; i < hits.size(); ++i)
    {
        EXPECT_EQ (hits[i].onset, param.hits[i].first) << i;
        // Exact float comparison; the recorded strengths carry 9 decimal places, as `printHits`
        // writes them.
        EXPECT_EQ (hits[i].strength, param.hits[i].second) << i;
    }
}

// Onsets scale with the rate. The first hit lies about 0.1 s in: 4413 samples at 44100 Hz, 4803 at
// 48000 Hz and 9607 at 96000 Hz.
INSTANTIATE_TEST_SUITE_P (Rates, DetectorGolden,
                          ::testing::Values (GoldenCase { 44100.0,
                                                          { { 4413, 0.326715380f },
                                                            { 15450, 0.299013197f },
                                                            { 26467, 0.262670696f },
                                                            { 37516, 0.222985148f },
                                                            { 48519, 0.261687458f },
                                                            { 59548, 0.219472870f },
                                                            { 70567, 0.448926002f },
                                                            { 81608, 0.282594085f } } },
                                             GoldenCase { 48000.0,
                                                          { { 4803, 0.285976022f },
                                                            { 16817, 0.375170439f },
                                                            { 28810, 0.448930353f },
                                                            { 40837, 0.250000000f },
                                                            { 52810, 0.309687614f },
                                                            { 64815, 0.266434044f },
                                                            { 76807, 0.429793507f },
                                                            { 88828, 0.349999994f } } },
                                             GoldenCase { 96000.0,
                                                          { { 9607, 0.381445050f },
                                                            { 33634, 0.353144288f },
                                                            { 57621, 0.299253792f },
                                                            { 81660, 0.250000000f },
                                                            { 105622, 0.363272369f },
                                                            { 129649, 0.286687255f },
                                                            { 153617, 0.447753489f },
                                                            { 177651, 0.292219132f } } }));

//==============================================================================
TEST (Detector, NoHitInSilenceOrInNoiseBelowTheThreshold)
{
    const auto rate = 48000.0;
    const auto length = (int) (rate * 2.0);

    juce::AudioBuffer<float> silence (2, length);
    silence.clear();
    // Digital silence must give no hit, even at the default settings.
    EXPECT_TRUE (detectHits (rate, silence, fixedBlocks (512)).empty());

    // Noise well below the most sensitive threshold (-46 dB, about 0.005) never counts as a hit.
    juce::AudioBuffer<float> noise (2, length);
    // A fixed seed makes the noise the same on every run.
    SignalRandom random (77);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            noise.setSample (c, i, 0.0015f * random.bipolar());
    // Most sensitive threshold and loosest sensitivity; even these must reject the noise.
    EXPECT_TRUE (detectHits (rate, noise, fixedBlocks (512), { { ParameterIds::detail, 1.0f }, { ParameterIds::sensitivity, 0.8f } }).empty());
    EXPECT_TRUE (detectHits (rate, noise, fixedBlocks (512)).empty());
}

TEST (Detector, ASingleClickGivesAtMostOneHit)
{
    const auto rate = 44100.0;
    juce::AudioBuffer<float> click (2, (int) rate);
    click.clear();
    // One full-scale-ish sample on both channels at sample 20000, with nothing around it.
    click.setSample (0, 20000, 0.9f);
    click.setSample (1, 20000, 0.9f);
    const auto hits = detectHits (rate, click, fixedBlocks (256));
    // Zero hits is also accepted: a lone sample may not count as a transient.
    ASSERT_LE (hits.size(), 1u);
    if (! hits.empty())
    {
        // Within 1 ms, which is 44.1 samples at this rate.
        EXPECT_NEAR ((double) hits[0].onset, 20000.0, 0.001 * rate);
    }
}

TEST (Detector, HitsCloserThanTheRetriggerTimeAreMerged)
{
    const auto rate = 48000.0;
    struct Case
    {
        float retriggerMs;
        double spacingMs;
        size_t expectedHits;
    };
    // Pairs of snare hits, one pair every 0.5 s; the second hit of a pair lies spacingMs after the first.
    static constexpr Case cases[] = { { 15.0f, 6.0, 4 }, { 15.0f, 12.0, 4 }, { 8.0f, 6.0, 4 },
                                      { 30.0f, 20.0, 4 }, { 15.0f, 40.0, 8 }, { 8.0f, 40.0, 8 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.retriggerMs) + " ms hold, " + juce::String (c.spacingMs) + " ms apart");
        std::vector<DrumHit> known;
        for (int pair = 0; pair < 4; ++pair)
        {
            // Pairs start at 0.1, 0.6, 1.1 and 1.6 s, that is at samples 4800, 28800, 52800 and
            // 76800.
            const auto first = (int64_t) ((0.1 + 0.5 * pair) * rate);
            known.push_back ({ first, DrumKind::snare, 0.6f });
            // For example, 6 ms apart is 288 samples. Spacings below the hold merge each pair into
            // one hit (4 hits), while 40 ms exceeds every hold tested (8 hits).
            known.push_back ({ first + (int64_t) (c.spacingMs * rate / 1000.0), DrumKind::kick, 0.9f });
        }
        const auto input = makeDrumTrack (rate, (int) (rate * 2.3), known);
        const auto hits = detectHits (rate, input, fixedBlocks (512), { { ParameterIds::retrigger, c.retriggerMs } });
        EXPECT_EQ (hits.size(), c.expectedHits);

        // Accepted onsets are never closer than the hold.
        const auto hold = NewProjectAudioProcessor::samplesForSeconds (c.retriggerMs / 1000.0f, rate);
        for (size_t i = 1; i < hits.size(); ++i)
            EXPECT_GE (hits[i].onset - hits[i - 1].onset, hold);
    }
}

TEST (Detector, ThresholdAndSensitivityMoveTheDecision)
{
    const auto rate = 44100.0;
    // Quiet hits: a snare and a kick at a tenth of full scale, every 0.3 s.
    std::vector<DrumHit> known;
    for (int i = 0; i < 6; ++i)
        known.push_back ({ (int64_t) ((0.1 + 0.3 * i) * rate), i % 2 == 0 ? DrumKind::snare : DrumKind::kick, 0.1f });
    const auto input = makeDrumTrack (rate, (int) (rate * 2.2), known);

    // The default threshold (-19 dB) misses them; the most sensitive threshold (-46 dB) finds each one.
    EXPECT_TRUE (detectHits (rate, input, fixedBlocks (512), { { ParameterIds::detail, 0.5f } }).empty());
    NewProjectAudioProcessor::AcceptedHitLog log;
    const auto found = detectHits (rate, input, fixedBlocks (512), { { ParameterIds::detail, 1.0f } }, &log);
    ASSERT_EQ (found.size(), known.size());
    for (int i = 0; i < log.size(); ++i)
    {
        // 10^(-46/20) ≈ 0.0050119, the -46 dB threshold reached at a detail of 1.0.
        EXPECT_NEAR (log[i].thresholdGain, 0.0050119f, 1.0e-6f);
        EXPECT_GE (log[i].peakConfidence, log[i].effectiveThreshold);
        EXPECT_GE (log[i].peakConfidence, log[i].thresholdGain);
    }

    // Between those, the sensitivity decides: at 0 a candidate needs 1.517 times the threshold
    // gain, at 0.8 the threshold gain itself. Find a threshold at which the two disagree.
    bool sensitivityMattered = false;
    // Sweeps the threshold in steps of 0.02 and stops at the first detail where the two
    // sensitivities accept different counts.
    for (float detail = 0.5f; detail <= 1.0f && ! sensitivityMattered; detail += 0.02f)
    {
        NewProjectAudioProcessor::AcceptedHitLog strictLog, looseLog;
        const auto strict = detectHits (rate, input, fixedBlocks (512), { { ParameterIds::detail, detail }, { ParameterIds::sensitivity, 0.0f } }, &strictLog);
        const auto loose = detectHits (rate, input, fixedBlocks (512), { { ParameterIds::detail, detail }, { ParameterIds::sensitivity, 0.8f } }, &looseLog);
        // A looser sensitivity never accepts fewer hits than a stricter one on the same input.
        EXPECT_LE (strict.size(), loose.size());
        for (int i = 0; i < strictLog.size(); ++i)
        {
            // At sensitivity 0, the effective threshold is 1.85 times the threshold gain, capped
            // at 1. For example, a gain of 0.01 gives 0.0185, and a gain of 0.6 gives 1.0.
            EXPECT_NEAR (strictLog[i].effectiveThreshold, std::min (1.0f, strictLog[i].thresholdGain * 1.85f), 1.0e-6f);
            EXPECT_GE (strictLog[i].relativeConfidence, 1.85f);
        }
        for (int i = 0; i < looseLog.size(); ++i)
            EXPECT_EQ (looseLog[i].effectiveThreshold, looseLog[i].thresholdGain);
        sensitivityMattered = strict.size() < loose.size();
    }
    EXPECT_TRUE (sensitivityMattered);
}

//==============================================================================
TEST (Detector, AcceptedHitsDoNotDependOnTheBlockSize)
{
    for (auto rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto input = makeDrumTrack (rate, (int) (rate * 2.4), makeGroove (rate, 1));
        const auto reference = detectHits (rate, input, fixedBlocks (512));
        // The one-bar groove yields 8 hits in 2.4 s, as in the golden tables.
        ASSERT_EQ (reference.size(), 8u);

        // Covers single samples, an odd size that never lines up with 512, and a block larger than
        // the 512 the processor was prepared with.
        for (auto size : { 1, 37, 4096 })
        {
            SCOPED_TRACE (size);
            EXPECT_EQ (detectHits (rate, input, fixedBlocks (size)), reference);
        }

        SignalRandom random (2024);
        // Block sizes drawn from 1 to 3000 with a fixed seed; onsets and strengths must match
        // exactly.
        EXPECT_EQ (detectHits (rate, input, [&random] { return random.between (1, 3000); }), reference);
    }
}

// With an editor open every sample is decided right after it is measured (the display reads the detector
// at each sample); with none, a chunk's samples are measured ahead of their decisions once a hit has been
// accepted. Both orders decide the same hits.
TEST (Detector, AcceptedHitsDoNotDependOnAnOpenEditor)
{
    const auto rate = 48000.0;
    // A two-bar groove over 4.8 s gives 16 hits.
    const auto input = makeDrumTrack (rate, (int) (rate * 4.8), makeGroove (rate, 2));

    // Same steps as `detectHits`, except that `editorOpened` may be called before any audio.
    const auto run = [&] (bool editorOpen, const std::function<int()>& blocks)
    {
        auto p = makePreparedProcessor (rate, 512);
        if (editorOpen)
            p->editorOpened();
        NewProjectAudioProcessor::AcceptedHitLog log;
        p->setAcceptedHitLog (&log);
        runBlocks (*p, input, blocks);
        p->setAcceptedHitLog (nullptr);
        return summarise (log);
    };

    // With the editor open, each sample is decided right after it is measured. This order serves
    // as the reference.
    const auto reference = run (true, fixedBlocks (512));
    ASSERT_EQ (reference.size(), 16u);
    for (auto size : { 1, 300, 512, 4096 })
    {
        SCOPED_TRACE (size);
        // Without the editor, every block size must reproduce the reference exactly.
        EXPECT_EQ (run (false, fixedBlocks (size)), reference);
    }
}
