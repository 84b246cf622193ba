// The display feed: a frame every 288 samples and the meter peaks while an editor is open, the
// display ring's drops, drains and resets.
#include "samples/PlaybackTables.h"
#include "tests/support/MatrixTestKit.h"
#include "tests/support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using vantrelo::ParameterIds;

using namespace vantrelo::test;

namespace
{
constexpr double rate = 48000.0;
using Frame = NewProjectAudioProcessor::DisplayFrame;

juce::AudioBuffer<float> silence (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    return buffer;
}

// Drains everything waiting, 512 frames at most per drain as the editor's timer does.
std::vector<Frame> drainAll (NewProjectAudioProcessor& p, std::vector<int>* drainSizes = nullptr)
{
    std::vector<Frame> frames;
    std::vector<Frame> chunk (600);
    for (;;)
    {
        const auto n = p.drainDisplayFrames (chunk.data(), (int) chunk.size());
        if (drainSizes != nullptr)
            drainSizes->push_back (n);
        if (n == 0)
            return frames;
        frames.insert (frames.end(), chunk.begin(), chunk.begin() + n);
    }
}
} // namespace

TEST (DisplayFeed, FramesAndMetersOnlyWhileAnEditorIsOpen)
{
    auto p = makePreparedProcessor (rate, 480);
    auto input = silence (288 * 10);
    input.setSample (0, 100, 0.7f);
    input.setSample (1, 101, -0.9f);

    runBlocks (*p, input, fixedBlocks (480));
    EXPECT_TRUE (drainAll (*p).empty());
    EXPECT_EQ (p->getInputMeterPeak(), 0.0f);

    p->editorOpened();
    p->editorOpened();
    p->editorClosed();
    EXPECT_EQ (p->getEditorOpenCount(), 1);

    // Block sizes that do not divide 288: the count follows the processed samples.
    struct Step
    {
        int samples, blockSize, expectedFrames;
    };
    const Step steps[] = { { 288 * 10, 480, 10 }, { 287, 100, 0 }, { 1, 1, 1 }, { 288 * 3 + 200, 37, 3 } };
    for (const auto& step : steps)
    {
        auto block = silence (step.samples);
        if (step.samples > 200)
        {
            block.setSample (0, 100, 0.7f);
            block.setSample (1, 101, -0.9f);
        }
        runBlocks (*p, block, fixedBlocks (step.blockSize));
        const auto frames = drainAll (*p);
        EXPECT_EQ ((int) frames.size(), step.expectedFrames) << step.samples << " in blocks of " << step.blockSize;
        if (step.samples > 200 && ! frames.empty())
        {
            EXPECT_FLOAT_EQ (frames[0].inputSample, -0.9f);
        }
    }
    EXPECT_FLOAT_EQ (p->getInputMeterPeak(), 0.0f);   // the last block was silent

    runBlocks (*p, input, fixedBlocks (288 * 10));
    EXPECT_FLOAT_EQ (p->getInputMeterPeak(), 0.9f);

    // Closing the last editor stops the feed from the next block; the counter never goes below 0.
    p->editorClosed();
    p->editorClosed();
    EXPECT_EQ (p->getEditorOpenCount(), 0);
    drainAll (*p);
    runBlocks (*p, silence (288 * 4), fixedBlocks (64));
    EXPECT_TRUE (drainAll (*p).empty());
    EXPECT_FLOAT_EQ (p->getInputMeterPeak(), 0.9f);
}

TEST (DisplayFeed, LoudInputIsClampedInTheFrameButNotInTheMeter)
{
    auto p = makePreparedProcessor (rate, 288);
    p->editorOpened();
    auto input = silence (288);
    input.setSample (0, 10, -1.5f);
    runBlocks (*p, input, fixedBlocks (288));
    const auto frames = drainAll (*p);
    ASSERT_EQ (frames.size(), 1u);
    EXPECT_FLOAT_EQ (frames[0].inputSample, -1.0f);
    EXPECT_FLOAT_EQ (frames[0].suppressedPeak, 1.0f);
    EXPECT_FLOAT_EQ (p->getInputMeterPeak(), 1.5f);
    EXPECT_GT (frames[0].thresholdGain, 0.0f);
    EXPECT_GT (frames[0].effectiveThreshold, 0.0f);
}

TEST (DisplayFeed, AFullRingDropsNewFramesAndDrainsTakeAtMost512)
{
    auto p = makePreparedProcessor (rate, 2048);
    p->editorOpened();
    const auto capacity = NewProjectAudioProcessor::DisplayFifo::capacity;
    runBlocks (*p, silence (288 * (capacity + 100)), fixedBlocks (2048));

    std::vector<int> sizes;
    const auto frames = drainAll (*p, &sizes);
    EXPECT_EQ ((int) frames.size(), capacity - 1);
    ASSERT_GE (sizes.size(), 2u);
    for (size_t i = 0; i + 2 < sizes.size(); ++i)
        EXPECT_EQ (sizes[i], 512);

    // Once drained, frames flow again.
    runBlocks (*p, silence (288 * 2), fixedBlocks (288));
    EXPECT_EQ (drainAll (*p).size(), 2u);
}

TEST (DisplayFeed, AnAuditionMarksTheFrameOfItsVoice)
{
    auto p = makePreparedProcessor (rate, 288);
    setParameter (*p, ParameterIds::mix, 1.0f);

    vantrelo::CellTable manual, empty;
    vantrelo::slotMatrix::clearTable (manual);
    vantrelo::slotMatrix::clearTable (empty);
    manual[(size_t) (4 + vantrelo::matrixLayers * 2)] = makeTestCell ("/nowhere/a.wav", -1, 0, -12.0f);
    setSlotTables (*p, 1, empty, manual, 1);
    p->editorOpened();
    runBlocks (*p, silence (288), fixedBlocks (288));
    drainAll (*p);

    p->requestAudition (1, 4, 2);
    runBlocks (*p, silence (288 * 2), fixedBlocks (288));
    const auto frames = drainAll (*p);
    ASSERT_EQ (frames.size(), 2u);

    EXPECT_EQ (frames[0].hitInFrame, 1);
    EXPECT_EQ (frames[0].voiceStarted, 1);
    EXPECT_EQ (frames[0].triggered, 0);   // an audition is not a hit
    EXPECT_EQ (frames[0].slotMask, 2);
    EXPECT_EQ (frames[0].slotLayers[1], 4);
    EXPECT_EQ (frames[0].slotRows[1], 2);
    EXPECT_EQ (frames[0].layer, 4);
    EXPECT_EQ (frames[0].row, 2);
    EXPECT_NEAR (frames[0].hitAge, 287.0f / 288.0f, 1.0e-6f);

    // The next frame keeps the cell but has no new voice.
    EXPECT_EQ (frames[1].hitInFrame, 0);
    EXPECT_EQ (frames[1].voiceStarted, 0);
    EXPECT_EQ (frames[1].slotMask, 0);
    EXPECT_EQ (frames[1].layer, 4);
    EXPECT_EQ (frames[1].row, 2);
    EXPECT_EQ (frames[1].hitAge, 0.0f);
}

TEST (DisplayRing, PreparationEmptiesTheRingWhileTheConsumerDrains)
{
    // The producer numbers its frames; the consumer must only ever see increasing numbers within
    // one preparation, and never a frame of an earlier preparation after a later one's.
    auto fifo = std::make_unique<NewProjectAudioProcessor::DisplayFifo>();
    std::atomic<bool> done { false };
    std::atomic<int> failures { 0 };

    std::thread consumer ([&]
    {
        std::vector<Frame> chunk (512);
        float lastEpoch = 0.0f, lastNumber = -1.0f;
        while (! done.load())
        {
            const auto n = fifo->drain (chunk.data(), 512);
            for (int i = 0; i < n; ++i)
            {
                const auto e = chunk[(size_t) i].confidence;
                const auto number = chunk[(size_t) i].strength;
                if (e < lastEpoch || (juce::exactlyEqual (e, lastEpoch) && number <= lastNumber))
                    failures.fetch_add (1);
                if (e > lastEpoch)
                    lastNumber = -1.0f;
                lastEpoch = e;
                lastNumber = number;
            }
        }
    });

    // Producer and preparation on one thread, as the host never runs them at the same time.
    for (int round = 1; round <= 200; ++round)
    {
        fifo->reset();
        for (int i = 0; i < 3000; ++i)
        {
            Frame frame;
            frame.confidence = (float) round;
            frame.strength = (float) i;
            fifo->push (frame);
        }
    }
    done.store (true);
    consumer.join();
    EXPECT_EQ (failures.load(), 0);

    // After a reset the consumer starts from the new beginning.
    fifo->reset();
    Frame frame;
    frame.strength = 42.0f;
    ASSERT_TRUE (fifo->push (frame));
    Frame out;
    ASSERT_TRUE (fifo->pop (out));
    EXPECT_EQ (out.strength, 42.0f);
    EXPECT_EQ (fifo->getReadIndex(), 1);
    EXPECT_FALSE (fifo->pop (out));
}
