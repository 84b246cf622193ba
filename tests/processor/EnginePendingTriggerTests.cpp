// Accepted hits wait as pending triggers until their onset leaves the lookahead delay line.
#include "tests/support/EngineTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace vantrelo::test;

namespace
{
// Writes 0.1 s of a 220 Hz sine at half scale as a mono 24-bit WAV named tone.wav in the folder;
// at 48000 Hz that is 4800 samples.
juce::File writeSineSample (const juce::File& folder, double rate)
{
    auto file = folder.getChildFile ("tone.wav");
    juce::AudioBuffer<float> tone (1, (int) (rate * 0.1));
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate));

    auto stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 24, {}, 0));
    if (writer != nullptr)
    {
        // The writer owns the stream once it is created, so the unique pointer lets go of it only
        // then; if creation fails, the stream is still freed here.
        stream.release();
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }
    return file;
}

// Runs the input one sample per block and returns, for every trigger that left the queue, the
// engine sample index at which it left.
std::vector<int64_t> runAndWatchQueue (NewProjectAudioProcessor& p, const juce::AudioBuffer<float>& input, int& largestQueue)
{
    std::vector<int64_t> fired;
    largestQueue = 0;
    int previous = 0;
    // One-sample blocks pin each drop in the queue size to a single sample, recorded as the engine
    // index less one; a drop counts once, however many triggers left in that sample.
    runBlocks (p, input, fixedBlocks (1), [&] (int64_t)
               {
                   const auto count = p.getPendingTriggerCount();
                   if (count < previous)
                       fired.push_back (p.getEngineSampleIndex() - 1);
                   largestQueue = std::max (largestQueue, count);
                   previous = count;
               });
    return fired;
}
} // namespace

TEST (EnginePendingTriggers, EachHitFiresWhenItsOnsetLeavesTheDelayLine)
{
    const auto rate = 48000.0;
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());

    auto p = makePreparedProcessor (rate, 512);
    // The second test shows nothing is queued while no slot holds samples, so one short tone is
    // loaded first.
    ASSERT_TRUE (p->loadSamplesIntoActiveSlot (juce::StringArray (writeSineSample (folder, rate).getFullPathName()), nullptr, true));
    ASSERT_NE (p->getPublishedLayerSet (0), nullptr);

    const auto known = makeGroove (rate, 1);
    const auto input = makeDrumTrack (rate, (int) (rate * 2.4), known);
    NewProjectAudioProcessor::AcceptedHitLog log;
    p->setAcceptedHitLog (&log);
    int largestQueue = 0;
    const auto fired = runAndWatchQueue (*p, input, largestQueue);
    p->setAcceptedHitLog (nullptr);
    folder.deleteRecursively();

    ASSERT_EQ (log.size(), (int) known.size());
    ASSERT_EQ (fired.size(), known.size());
    // A queue that never holds more than one shows that each hit leaves before the next is
    // accepted.
    EXPECT_EQ (largestQueue, 1);
    for (int i = 0; i < log.size(); ++i)
        EXPECT_EQ (fired[(size_t) i], log[i].onsetIndex + p->getDelayLength()) << i;
}

TEST (EnginePendingTriggers, NothingIsQueuedWhileNoSlotHoldsSamples)
{
    const auto rate = 44100.0;
    auto p = makePreparedProcessor (rate, 512);
    const auto input = makeDrumTrack (rate, (int) (rate * 1.2), makeGroove (rate, 1));
    int largestQueue = 0;
    EXPECT_TRUE (runAndWatchQueue (*p, input, largestQueue).empty());
    EXPECT_EQ (largestQueue, 0);
}
