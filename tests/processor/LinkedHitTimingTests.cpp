// Linked instances at the host's block sizes: a hit of an instance that is linked to another plays on its exact
// sample (its onset plus the reported latency) at every block size, also when the host's blocks are longer than
// the lookahead, while the hits that the linked instance heard stronger (bleed) stay suppressed. Two processors
// in one process play the same host timeline block by block, in either order, on one thread or on two threads
// that meet between blocks, as hosts run their tracks.
#include "processor/InstanceLinkRegistry.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/MatrixTestKit.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using vantrelo::ParameterIds;
using namespace vantrelo::test;

namespace
{
constexpr double rate = 48000.0;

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
};

std::ostream& operator<< (std::ostream& out, const HostRun& run)
{
    return out << "blocks of " << run.blockSize << (run.live ? ", live" : ", studio")
               << (run.twoThreads ? ", two threads" : run.kickFirst ? ", kick first" : ", snare first")
               << (run.linked ? ", linked" : ", link off");
}

struct Played
{
    std::vector<int64_t> samples;      // output samples that are not zero
    std::vector<int64_t> expected;     // each accepted hit's onset plus the latency
    std::vector<int64_t> hostTimes;    // each accepted hit's host time
    int latency = 0;
};

class Instance
{
public:
    Instance (const HostRun& run, const juce::AudioBuffer<float>& track) : input (track)
    {
        processor->setRateAndBufferSizeDetails (rate, run.blockSize);
        setParameter (*processor, ParameterIds::mix, 1.0f);
        setParameter (*processor, ParameterIds::leveling, 0.0f);
        setParameter (*processor, ParameterIds::liveMode, run.live ? 1.0f : 0.0f);
        processor->prepareToPlay (rate, run.blockSize);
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
                result.samples.push_back (i);
        for (int i = 0; i < log.size(); ++i)
        {
            result.expected.push_back (log[i].onsetIndex + result.latency);
            result.hostTimes.push_back (log[i].hostTime);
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
} // namespace
