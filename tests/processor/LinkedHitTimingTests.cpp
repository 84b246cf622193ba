// Linked instances at the host's block sizes: a hit of an instance that is linked to another plays on its exact
// sample (its onset plus the reported latency) at every block size, also when the host's blocks are longer than
// the lookahead, while the hits that the linked instance heard stronger (bleed) stay suppressed. Two processors
// in one process play the same host timeline block by block, in either order, on one thread or on two threads
// that meet between blocks, as hosts run their tracks.
#include "processor/InstanceLinkRegistry.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/MatrixTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cmath>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

using vantrelo::ParameterIds;
using namespace vantrelo::test;

namespace
{

// A one-frame impulse in every velocity layer of slot 0: each played hit puts a single non-zero sample into
// the output, on the sample where it started.
void loadImpulseKit (NewProjectAudioProcessor& p)
{
    vantrelo::CellTable manual, empty;
    vantrelo::slotMatrix::clearTable (manual);
    vantrelo::slotMatrix::clearTable (empty);
    for (int layer = 0; layer < vantrelo::matrixLayers; ++layer)
        manual[(size_t) layer] = vantrelo::slotMatrix::makeCell (makeSample ("/nowhere/impulse" + juce::String (layer) + ".wav",
                                                                             layer + 1, 1, 0.0f, 1.0f, 1),
                                                                 true, vantrelo::sourceManual);
    setSlotTables (p, 0, empty, manual, 1);
}

// A hit as a microphone takes it: a short decaying burst from its first sample.
void addBurst (juce::AudioBuffer<float>& track, int start, float amplitude)
{
    for (int c = 0; c < track.getNumChannels(); ++c)
        for (int i = 0; i < 2400 && start + i < track.getNumSamples(); ++i)
            track.addSample (c, start + i, amplitude * std::exp (-(float) i / 300.0f) * std::sin (0.07f * (float) (i + 20)));
}

// Two microphones of one kit: 20 snare hits (0.8) that reach the kick's microphone at 0.3 (bleed), between
// 20 hits of the kick alone (0.7). The hits lie 3989 samples apart, so that they meet every position
// within the blocks, and closer than a hit waits at the longest blocks: a waiting bleed hit must not take the
// strength of the kick's hit after it.
struct TwoTracks
{
    juce::AudioBuffer<float> kick { 2, 0 }, snare { 2, 0 };
    std::vector<int> kickHits, snareHits;
};

TwoTracks makeTwoTracks()
{
    TwoTracks tracks;
    constexpr int first = 20000, spacing = 3989, count = 40;
    const auto length = first + spacing * count + 24000;
    tracks.kick.setSize (2, length);
    tracks.snare.setSize (2, length);
    tracks.kick.clear();
    tracks.snare.clear();
    for (int k = 0; k < count; ++k)
    {
        const auto start = first + spacing * k;
        if (k % 2 == 0)
        {
            addBurst (tracks.snare, start, 0.8f);
            addBurst (tracks.kick, start, 0.3f);
            tracks.snareHits.push_back (start);
        }
        else
        {
            addBurst (tracks.kick, start, 0.7f);
            tracks.kickHits.push_back (start);
        }
    }
    return tracks;
}

// How a host runs the two tracks.
struct HostRun
{
    int blockSize = 512;
    bool live = false;
    bool kickFirst = true;    // one thread: which track's block comes first
    bool twoThreads = false;  // each track on a thread of its own; the threads meet after every block
    bool linked = true;       // the kick instance linked to the snare's, Hard; else the link mode is Off
    double rate = 48000.0;
};

std::ostream& operator<< (std::ostream& out, const HostRun& run)
{
    return out << run.rate << " Hz, blocks of " << run.blockSize << (run.live ? ", live" : ", studio")
               << (run.twoThreads ? ", two threads" : run.kickFirst ? ", kick first" : ", snare first")
               << (run.linked ? ", linked" : ", link off");
}

struct Played
{
    std::vector<int64_t> samples;      // output samples that are not zero
    std::vector<float> values;         // their values
    std::vector<int64_t> expected;     // each accepted hit's onset plus the latency
    std::vector<int64_t> hostTimes;    // each accepted hit's host time
    std::vector<int64_t> found;        // how many samples after its onset each accepted hit was found
    int latency = 0;
};

class Instance
{
public:
    Instance (const HostRun& run, const juce::AudioBuffer<float>& track) : input (track)
    {
        processor->setRateAndBufferSizeDetails (run.rate, run.blockSize);
        setParameter (*processor, ParameterIds::mix, 1.0f);
        setParameter (*processor, ParameterIds::leveling, 0.0f);
        setParameter (*processor, ParameterIds::liveMode, run.live ? 1.0f : 0.0f);
        processor->prepareToPlay (run.rate, run.blockSize);
        loadImpulseKit (*processor);
        processor->setAcceptedHitLog (&log);
        head.playing = true;
        processor->setPlayHead (&head);
        output.setSize (2, input.getNumSamples());
    }

    ~Instance() { processor->setPlayHead (nullptr); }

    // [the test's audio thread] Processes the block that starts at `position`.
    void processBlockAt (int position, int blockSize)
    {
        const auto n = std::min (blockSize, input.getNumSamples() - position);
        block.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, position, n);
        head.timeInSamples = position;
        processor->processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, position, block, c, 0, n);
    }

    Played played() const
    {
        Played result;
        result.latency = processor->getLatencySamples();
        for (int i = 0; i < output.getNumSamples(); ++i)
            if (! juce::exactlyEqual (output.getSample (0, i), 0.0f))
            {
                result.samples.push_back (i);
                result.values.push_back (output.getSample (0, i));
            }
        for (int i = 0; i < log.size(); ++i)
        {
            result.expected.push_back (log[i].onsetIndex + result.latency);
            result.hostTimes.push_back (log[i].hostTime);
            result.found.push_back (log[i].detectedAt - log[i].onsetIndex);
        }
        return result;
    }

    std::unique_ptr<NewProjectAudioProcessor> processor = makeProcessor();
    NewProjectAudioProcessor::AcceptedHitLog log;

private:
    const juce::AudioBuffer<float>& input;
    juce::AudioBuffer<float> output, block { 2, 8192 };
    TestPlayHead head;
    juce::MidiBuffer midi;
};

// Runs both tracks through their instances as the host would; returns what each played.
std::pair<Played, Played> runTracks (const HostRun& run, const TwoTracks& tracks)
{
    Instance kick (run, tracks.kick), snare (run, tracks.snare);
    if (run.linked)
        kick.processor->setSelectedLinkIds ({ snare.processor->getInstanceLinkId() });
    setParameter (*kick.processor, ParameterIds::instanceLinkMode, run.linked ? 0.0f : 1.0f);   // Hard or Off

    const auto length = tracks.kick.getNumSamples();
    if (run.twoThreads)
    {
        std::barrier meet (2);
        auto track = [&] (Instance& instance)
        {
            for (int position = 0; position < length; position += run.blockSize)
            {
                instance.processBlockAt (position, run.blockSize);
                meet.arrive_and_wait();
            }
        };
        std::thread kickThread (track, std::ref (kick)), snareThread (track, std::ref (snare));
        kickThread.join();
        snareThread.join();
    }
    else
    {
        auto& first = run.kickFirst ? kick : snare;
        auto& second = run.kickFirst ? snare : kick;
        for (int position = 0; position < length; position += run.blockSize)
        {
            first.processBlockAt (position, run.blockSize);
            second.processBlockAt (position, run.blockSize);
        }
    }
    return { kick.played(), snare.played() };
}

// The accepted hits of an instance whose host time lies on one of the given hits (within a few samples).
std::vector<int64_t> expectedOn (const Played& played, const std::vector<int>& hits)
{
    std::vector<int64_t> result;
    for (size_t i = 0; i < played.expected.size(); ++i)
        for (const auto hit : hits)
            if (std::abs (played.hostTimes[i] - hit) <= 8)
                result.push_back (played.expected[i]);
    return result;
}

class LinkedHitTiming : public ::testing::TestWithParam<HostRun>
{
protected:
    void SetUp() override { ASSERT_EQ (getInstanceLinkRegistry().countActiveEntries(), 0); }
    void TearDown() override { EXPECT_EQ (getInstanceLinkRegistry().countActiveEntries(), 0); }
};

TEST_P (LinkedHitTiming, EveryHitOnItsSampleAndTheBleedSuppressed)
{
    const auto& run = GetParam();
    const auto tracks = makeTwoTracks();
    const auto [kick, snare] = runTracks (run, tracks);

    // Both instances heard every hit on its sample.
    const auto kickOwn = expectedOn (kick, tracks.kickHits);
    const auto kickBleed = expectedOn (kick, tracks.snareHits);
    ASSERT_EQ (kickOwn.size(), tracks.kickHits.size()) << run;
    ASSERT_EQ (kickBleed.size(), tracks.snareHits.size()) << run;
    ASSERT_EQ (expectedOn (snare, tracks.snareHits).size(), tracks.snareHits.size()) << run;

    // The snare instance plays its hits; the kick instance plays its own hits and, only without the link,
    // the bleed; each exactly where its onset leaves the delay line.
    EXPECT_EQ (snare.samples, snare.expected) << run;
    auto kickExpected = kickOwn;
    if (! run.linked)
        kickExpected = kick.expected;
    EXPECT_EQ (kick.samples, kickExpected) << run;
    EXPECT_EQ (kick.latency, snare.latency) << run;
}

std::vector<HostRun> hostRuns()
{
    std::vector<HostRun> runs;
    for (const auto blockSize : { 512, 2048, 4096, 8192 })
    {
        for (const auto live : { false, true })
        {
            runs.push_back ({ blockSize, live, true, false, true });
            runs.push_back ({ blockSize, live, false, false, true });
            runs.push_back ({ blockSize, live, true, true, true });
        }
        runs.push_back ({ blockSize, false, true, false, false });
    }
    return runs;
}

std::string runName (const ::testing::TestParamInfo<HostRun>& param)
{
    const auto& r = param.param;
    return "Blocks" + std::to_string (r.blockSize) + (r.live ? "Live" : "Studio")
           + (r.twoThreads ? "TwoThreads" : r.kickFirst ? "KickFirst" : "SnareFirst") + (r.linked ? "Linked" : "Unlinked");
}

INSTANTIATE_TEST_SUITE_P (HostBlocks, LinkedHitTiming, ::testing::ValuesIn (hostRuns()), runName);

// A fast roll at the longest blocks: hits every 10 ms (the shortest retrigger time lets the detector take each)
// wait a lookahead and a block of 8192 samples, so that about twenty wait at once. Each plays on its sample, as
// at short blocks.
TEST (LongHostBlocks, EveryHitOfAFastRollPlaysOnItsSample)
{
    juce::AudioBuffer<float> roll (2, 96000);
    roll.clear();
    for (int start = 4000; start < 86000; start += 480)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 240; ++i)
                roll.addSample (c, start + i, 0.8f * std::exp (-(float) i / 40.0f) * std::sin (0.3f * (float) (i + 5)));

    auto run = [&] (int blockSize)
    {
        HostRun host;
        host.blockSize = blockSize;
        host.linked = false;
        Instance instance (host, roll);
        setParameter (*instance.processor, ParameterIds::retrigger, 8.0f);
        for (int position = 0; position < roll.getNumSamples(); position += blockSize)
            instance.processBlockAt (position, blockSize);
        return instance.played();
    };
    const auto reference = run (512);
    ASSERT_GT (reference.expected.size(), 150u);
    EXPECT_EQ (reference.samples, reference.expected);

    const auto longest = run (8192);
    EXPECT_EQ (longest.latency, 1114 + 8192);
    EXPECT_EQ (longest.samples, longest.expected);
    EXPECT_EQ (longest.hostTimes, reference.hostTimes);
}

//==============================================================================
// Soft attacks. A kick (a 115 Hz tone) whose first `rise` samples grow linearly is found well after its onset
// (at 48 kHz, with a rise of 400 samples, 150 to 450 samples after it), and a linked instance may fire a hit
// only from the block after the one in which it was found. The kick's track holds 46 such kicks of varied
// strength, 9001 samples apart so that they meet every position within the blocks; the snare's track holds
// its own hits halfway between them, none of which reaches the kick's microphone, so that the linked
// instance's bleed check runs against real hits and suppresses none of the kick's.
void addSoftKick (juce::AudioBuffer<float>& track, int start, float amplitude, int rise)
{
    for (int c = 0; c < track.getNumChannels(); ++c)
        for (int i = 0; i < rise + 2400 && start + i < track.getNumSamples(); ++i)
        {
            const auto envelope = i < rise ? (float) (i + 1) / (float) rise : std::exp (-(float) (i - rise) / 300.0f);
            track.addSample (c, start + i, amplitude * envelope * std::sin (0.015f * (float) (i + 20)));
        }
}

TwoTracks makeSoftTracks (int rise)
{
    TwoTracks tracks;
    constexpr int first = 20000, spacing = 9137, count = 46;
    const auto length = first + spacing * count + 24000;
    tracks.kick.setSize (2, length);
    tracks.snare.setSize (2, length);
    tracks.kick.clear();
    tracks.snare.clear();
    for (int k = 0; k < count; ++k)
    {
        const auto start = first + spacing * k;
        addSoftKick (tracks.kick, start, 0.35f + 0.06f * (float) ((k * 7) % 10), rise);
        tracks.kickHits.push_back (start);
        addBurst (tracks.snare, start + spacing / 2, 0.8f);
        tracks.snareHits.push_back (start + spacing / 2);
    }
    return tracks;
}

// How many of an instance's accepted hits lie on one of the soft kicks (their onsets placed within the rise).
size_t countOnKicks (const Played& played, const std::vector<int>& hits, int rise)
{
    size_t count = 0;
    for (const auto time : played.hostTimes)
        for (const auto hit : hits)
            if (time >= hit - 8 && time <= hit + rise)
                ++count;
    return count;
}

struct SoftAttackRun
{
    double rate;
    int blockSize;
    int rise;
    bool live;
};

std::ostream& operator<< (std::ostream& out, const SoftAttackRun& run)
{
    return out << run.rate << " Hz, blocks of " << run.blockSize << ", a rise of " << run.rise << " samples";
}

// Where each of the linked kick instance's hits plays against where the unlinked instance plays it: the
// lateness of each, in the order of the accepted hits (the detector does not depend on the link).
struct Lateness
{
    std::vector<int64_t> late;    // linked less unlinked output sample, per hit
    std::vector<int64_t> found;   // how long after its onset each hit was found
    int count = 0;                // hits that play late
    int64_t most = 0;             // the largest lateness
};

Lateness compare (const Played& linked, const Played& unlinked)
{
    Lateness result;
    const auto n = std::min (linked.samples.size(), unlinked.samples.size());
    for (size_t i = 0; i < n; ++i)
    {
        result.late.push_back (linked.samples[i] - unlinked.samples[i]);
        result.found.push_back (i < linked.found.size() ? linked.found[i] : -1);
        if (result.late.back() != 0)
            ++result.count;
        result.most = std::max (result.most, result.late.back());
    }
    return result;
}

std::string describe (const Lateness& lateness, const Played& played)
{
    const auto [fewest, most] = std::minmax_element (played.found.begin(), played.found.end());
    std::ostringstream out;
    out << lateness.count << " of " << played.samples.size() << " hits late, by up to " << lateness.most
        << " samples (found " << (played.found.empty() ? 0 : *fewest) << " to " << (played.found.empty() ? 0 : *most)
        << " samples after the onset), latency " << played.latency;
    return out.str();
}

class SoftAttackTiming : public ::testing::TestWithParam<SoftAttackRun>
{
protected:
    void SetUp() override { ASSERT_EQ (getInstanceLinkRegistry().countActiveEntries(), 0); }
    void TearDown() override { EXPECT_EQ (getInstanceLinkRegistry().countActiveEntries(), 0); }

    // The kick instance's hits linked (in the given order of processing) and unlinked.
    static std::pair<Played, Played> runKick (const SoftAttackRun& run, const TwoTracks& tracks, bool kickFirst)
    {
        HostRun host;
        host.rate = run.rate;
        host.blockSize = run.blockSize;
        host.live = run.live;
        host.kickFirst = kickFirst;
        const auto linked = runTracks (host, tracks).first;
        host.linked = false;
        return { linked, runTracks (host, tracks).first };
    }
};

// Studio mode: every hit the linked instance accepts plays on the sample (and at the strength) the unlinked
// instance plays it, at blocks shorter and longer than the lookahead, in either order of processing. Before the
// delay held a block at every block size, with a rise of 400 samples 6 of 46 hits played up to 99 samples late at
// 48 kHz in blocks of 1024, 7 up to 171 in blocks of 1100, and 8 of 42 up to 169 at 44.1 kHz in blocks of 1000.
TEST_P (SoftAttackTiming, StudioModeLinkedHitsPlayWhereUnlinkedOnesDo)
{
    auto run = GetParam();
    run.live = false;
    const auto tracks = makeSoftTracks (run.rise);
    for (const auto kickFirst : { true, false })
    {
        const auto [linked, unlinked] = runKick (run, tracks, kickFirst);
        const auto lateness = compare (linked, unlinked);
        std::cout << run << ", studio" << (kickFirst ? ", kick first: " : ", snare first: ") << describe (lateness, linked) << std::endl;

        // The unlinked instance takes most of the kicks and plays each hit it accepts on its sample.
        ASSERT_GE (countOnKicks (unlinked, tracks.kickHits, run.rise), tracks.kickHits.size() / 2) << run;
        EXPECT_EQ (unlinked.samples, unlinked.expected) << run;
        EXPECT_EQ (linked.latency, unlinked.latency) << run;
        EXPECT_EQ (linked.expected, unlinked.expected) << run;
        EXPECT_EQ (linked.samples, unlinked.samples) << run << (kickFirst ? ", kick first" : ", snare first");
        EXPECT_EQ (linked.values, unlinked.values) << run << (kickFirst ? ", kick first" : ", snare first");
    }
}

// Live mode keeps its latency, a block and 3.5 ms (M): there a linked hit found a samples after its onset
// plays at most max (0, a - M) samples after the unlinked one, never earlier, never more.
TEST_P (SoftAttackTiming, LiveModeLinkedHitsPlayLateOnlyByWhatTheirFindingExceedsTheMargin)
{
    auto run = GetParam();
    run.live = true;
    const auto margin = (int64_t) std::max (1, juce::roundToInt (run.rate * 0.0035));
    const auto tracks = makeSoftTracks (run.rise);
    for (const auto kickFirst : { true, false })
    {
        const auto [linked, unlinked] = runKick (run, tracks, kickFirst);
        const auto lateness = compare (linked, unlinked);
        std::cout << run << ", live" << (kickFirst ? ", kick first: " : ", snare first: ") << describe (lateness, linked) << std::endl;

        ASSERT_GE (countOnKicks (unlinked, tracks.kickHits, run.rise), tracks.kickHits.size() / 2) << run;
        EXPECT_EQ (unlinked.samples, unlinked.expected) << run;
        EXPECT_EQ (unlinked.latency, run.blockSize + margin) << run;
        EXPECT_EQ (linked.latency, unlinked.latency) << run;
        ASSERT_EQ (linked.expected, unlinked.expected) << run;
        ASSERT_EQ (linked.samples.size(), unlinked.samples.size()) << run;
        for (size_t i = 0; i < lateness.late.size(); ++i)
        {
            EXPECT_GE (lateness.late[i], 0) << run << ", hit " << i;
            EXPECT_LE (lateness.late[i], std::max ((int64_t) 0, lateness.found[i] - margin))
                << run << ", hit " << i << " found " << lateness.found[i] << " samples after its onset";
        }
    }
}

std::vector<SoftAttackRun> softAttackRuns()
{
    std::vector<SoftAttackRun> runs;
    for (const auto rise : { 400, 600 })
    {
        for (const auto blockSize : { 512, 1024, 1100, 2048 })
            runs.push_back ({ 48000.0, blockSize, rise, false });
        for (const auto blockSize : { 1000, 1024 })
            runs.push_back ({ 44100.0, blockSize, rise, false });
    }
    return runs;
}

INSTANTIATE_TEST_SUITE_P (HostBlocks, SoftAttackTiming, ::testing::ValuesIn (softAttackRuns()),
                          [] (const ::testing::TestParamInfo<SoftAttackRun>& param)
                          {
                              const auto& r = param.param;
                              return std::to_string ((int) r.rate) + "HzBlocks" + std::to_string (r.blockSize) + "Rise" + std::to_string (r.rise);
                          });

//==============================================================================
// The queue of waiting hits holds every hit that can wait at once: at 11.025 kHz with blocks of 8192, a roll
// every 9 ms (the retrigger time at its shortest, 8 ms) keeps about 85 hits waiting in studio mode and about
// 80 in live mode. Every accepted hit plays, on its sample. Before, the queue held 64 and a promotion that
// found it full was dropped: 126 of 523 hits were lost in studio mode.
TEST (LongHostBlocks, ARollAtTheLowestRatesLosesNoHit)
{
    constexpr double lowRate = 11025.0;
    juce::AudioBuffer<float> roll (2, 6 * (int) lowRate);
    roll.clear();
    const auto spacing = 0.009 * lowRate;
    int hits = 0;
    for (double start = 2000.0; start < roll.getNumSamples() - 12000; start += spacing, ++hits)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 60; ++i)
                roll.addSample (c, (int) start + i, 0.8f * std::exp (-(float) i / 10.0f) * std::sin (0.3f * (float) (i + 5)));

    for (const auto live : { false, true })
    {
        HostRun host;
        host.rate = lowRate;
        host.blockSize = 8192;
        host.linked = false;
        host.live = live;
        Instance instance (host, roll);
        setParameter (*instance.processor, ParameterIds::retrigger, 8.0f);
        EXPECT_GE (instance.processor->getPendingTriggerCapacity(), 2 * (16384 / 88) + 2);
        for (int position = 0; position < roll.getNumSamples(); position += host.blockSize)
            instance.processBlockAt (position, host.blockSize);
        const auto played = instance.played();
        std::cout << (live ? "live" : "studio") << ": " << played.samples.size() << " of " << played.expected.size()
                  << " accepted hits played (" << hits << " in the roll), latency " << played.latency << std::endl;

        EXPECT_GT (played.expected.size(), (size_t) hits * 9 / 10) << (live ? "live" : "studio");
        EXPECT_EQ (played.samples, played.expected) << (live ? "live" : "studio");
    }
}
} // namespace
