// The host transport: a start resets the engine, a jump back drops the hits' time stamps.
#include "tests/support/EngineTestSupport.h"

#include <gtest/gtest.h>

using vantrelo::ParameterIds;

using namespace vantrelo::test;

namespace
{
// Copies n frames from start on every channel into a fresh buffer; start + n must stay within the
// source.
juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& source, int start, int n)
{
    juce::AudioBuffer<float> block (source.getNumChannels(), n);
    for (int c = 0; c < source.getNumChannels(); ++c)
        block.copyFrom (c, 0, source, c, start, n);
    return block;
}
} // namespace

TEST (EngineTransport, StartingThePlaybackResetsTheEngine)
{
    const auto rate = 44100.0;
    auto p = makePreparedProcessor (rate, 512);
    setParameter (*p, ParameterIds::mix, 0.0f);
    TestPlayHead head;
    p->setPlayHead (&head);

    // One snare at sample 100, so it enters the delay line during the stopped blocks.
    const auto input = makeDrumTrack (rate, 8192, { { 100, DrumKind::snare, 0.7f } });
    juce::MidiBuffer midi;

    // Stopped: the engine runs on, the delay line fills.
    for (int start = 0; start < 2048; start += 512)
    {
        auto block = slice (input, start, 512);
        p->processBlock (block, midi);
    }
    // Four stopped blocks of 512 advance the index to 2048 with no reset.
    EXPECT_EQ (p->getEngineSampleIndex(), 2048);

    // Start: the block begins from a cleared engine, so the delay line yields silence first.
    head.playing = true;
    head.timeInSamples = 0;
    auto block = slice (input, 2048, 512);
    p->processBlock (block, midi);
    // The index restarts from zero at the start, so after one block it is 512; the snare's delayed
    // signal was cleared along with it.
    EXPECT_EQ (p->getEngineSampleIndex(), 512);
    EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);

    // Playing on: no further reset.
    head.timeInSamples = 512;
    block = slice (input, 2560, 512);
    p->processBlock (block, midi);
    EXPECT_EQ (p->getEngineSampleIndex(), 1024);

    // Stop, then start again: the next start resets again.
    head.playing = false;
    block = slice (input, 3072, 512);
    p->processBlock (block, midi);
    // Stopped blocks keep counting: 1024 + 512.
    EXPECT_EQ (p->getEngineSampleIndex(), 1536);
    head.playing = true;
    head.timeInSamples = 0;
    block = slice (input, 3584, 512);
    p->processBlock (block, midi);
    // Only the change from stopped to playing resets, so the index is back at 512.
    EXPECT_EQ (p->getEngineSampleIndex(), 512);

    p->setPlayHead (nullptr);
}

TEST (EngineTransport, HitsCarryTheHostTimeUnlessTheTimelineJumpsBack)
{
    const auto rate = 48000.0;
    const auto known = makeGroove (rate, 1);
    const auto input = makeDrumTrack (rate, (int) (rate * 2.4), known);
    constexpr int blockSize = 480;
    constexpr int64_t origin = 96000;

    struct Case
    {
        const char* name;
        int64_t stepBack;   // how far each block's reported position lies before the previous one's
        bool stamped;
    };
    // A stepBack of minus the block size moves each position forward by 480; 16 samples back is
    // still stamped and 17 is not, so the cases pin the largest backward step that keeps stamps.
    static constexpr Case cases[] = { { "forward", -blockSize, true },
                                      { "16 samples back", 16, true },
                                      { "17 samples back", 17, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makePreparedProcessor (rate, blockSize);
        TestPlayHead head;
        head.playing = true;
        p->setPlayHead (&head);
        NewProjectAudioProcessor::AcceptedHitLog log;
        p->setAcceptedHitLog (&log);

        int blockIndex = 0;
        std::vector<int64_t> blockStarts;
        runBlocks (*p, input, fixedBlocks (blockSize), [&] (int64_t)
                   {
                       // Block k reports origin minus stepBack times k: going forward that gives
                       // 96000, 96480, 96960 and so on.
                       head.timeInSamples = origin - c.stepBack * blockIndex++;
                       blockStarts.push_back (head.timeInSamples);
                   });
        p->setAcceptedHitLog (nullptr);
        p->setPlayHead (nullptr);

        ASSERT_EQ (log.size(), (int) known.size());
        for (int i = 0; i < log.size(); ++i)
        {
            const auto& hit = log[i];
            // The block that detected the hit, since every block is blockSize long.
            const auto block = (size_t) (hit.detectedAt / blockSize);
            // The very first block has no earlier position to jump back from.
            if (c.stamped || block == 0)
            {
                // The host time of the detecting block's start, plus the offset into that block,
                // less the detection lag; for example, going forward, detectedAt 1000 and onset
                // 950 give 96960 + 40 - 50 = 96950, which is origin plus onset.
                const auto expected = blockStarts[block] + (hit.detectedAt % blockSize) - (hit.detectedAt - hit.onsetIndex);
                EXPECT_EQ (hit.hostTime, expected) << i;
            }
            else
            {
                // -1 marks a hit without a host time.
                EXPECT_EQ (hit.hostTime, -1) << i;
            }
        }
    }
}

TEST (EngineTransport, NoPlayHeadOrNoTimeMeansNoStamps)
{
    const auto rate = 44100.0;
    const auto input = makeDrumTrack (rate, (int) (rate * 1.2), makeGroove (rate, 1));
    // Covers both no play head at all and a head that plays but reports no time.
    for (const auto withHead : { false, true })
    {
        auto p = makePreparedProcessor (rate, 512);
        TestPlayHead head;
        head.playing = true;
        head.timeInSamples = -1; // playing, but the position carries no time
        if (withHead)
            p->setPlayHead (&head);
        NewProjectAudioProcessor::AcceptedHitLog log;
        p->setAcceptedHitLog (&log);
        runBlocks (*p, input, fixedBlocks (512));
        p->setAcceptedHitLog (nullptr);
        p->setPlayHead (nullptr);
        // Hits must be logged, or the loop below would pass without checking any.
        ASSERT_GT (log.size(), 0);
        for (int i = 0; i < log.size(); ++i)
            EXPECT_EQ (log[i].hostTime, -1);
    }
}
