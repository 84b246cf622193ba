#include "samples/PreviewPlayback.h"
#include "samples/SampleDecoding.h"
#include "tests/support/SampleTestFiles.h"
#include "tests/support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using vantrelo::PreviewPlayback;

namespace
{
std::unique_ptr<juce::AudioBuffer<float>> constantBuffer (int channels, int frames, float value)
{
    auto buffer = std::make_unique<juce::AudioBuffer<float>> (channels, frames);

    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer->getWritePointer (ch), value, frames);

    return buffer;
}
} // namespace

TEST (PreviewPlayback, HandsOverTheNewestBufferOnce)
{
    PreviewPlayback preview;
    EXPECT_FALSE (preview.pickUpNewBuffer());
    EXPECT_EQ (nullptr, preview.currentBuffer());
    EXPECT_FALSE (preview.playing.load());

    // Empty buffers are never published.
    EXPECT_FALSE (preview.publish (nullptr));
    EXPECT_FALSE (preview.publish (std::make_unique<juce::AudioBuffer<float>> (0, 100)));
    EXPECT_FALSE (preview.publish (std::make_unique<juce::AudioBuffer<float>> (1, 0)));
    EXPECT_EQ (nullptr, preview.latest());

    // Two publications before the audio thread looks: only the newest arrives.
    EXPECT_TRUE (preview.publish (constantBuffer (1, 10, 1.0f)));
    const std::weak_ptr<const juce::AudioBuffer<float>> first = preview.latest();
    EXPECT_TRUE (preview.publish (constantBuffer (2, 20, 2.0f)));
    EXPECT_TRUE (first.expired());

    ASSERT_TRUE (preview.pickUpNewBuffer());
    ASSERT_NE (nullptr, preview.currentBuffer());
    EXPECT_EQ (2.0f, preview.currentBuffer()->getSample (1, 19));
    EXPECT_TRUE (preview.playing.load());
    EXPECT_EQ (0, preview.position);
    EXPECT_EQ (20, preview.length);
    EXPECT_FALSE (preview.pickUpNewBuffer());

    // A new buffer restarts playback from frame 0. The one the audio thread holds stays alive
    // until it has moved on, and is freed on the message side after that.
    const std::weak_ptr<const juce::AudioBuffer<float>> second = preview.latest();
    preview.position = 7;
    preview.stop();
    EXPECT_FALSE (preview.playing.load());
    EXPECT_TRUE (preview.publish (constantBuffer (1, 30, 3.0f)));
    EXPECT_FALSE (second.expired());
    ASSERT_TRUE (preview.pickUpNewBuffer());
    EXPECT_EQ (0, preview.position);
    EXPECT_EQ (30, preview.length);
    EXPECT_TRUE (preview.playing.load());
    preview.releaseUnused();
    EXPECT_TRUE (second.expired());
    EXPECT_EQ (3.0f, preview.currentBuffer()->getSample (0, 29));
}

TEST (PreviewPlayback, AudioThreadReadsWhileTheMessageThreadPublishes)
{
    // The audio side reads every sample of its current buffer while the message side keeps
    // publishing; every buffer holds one value, so a freed or half-built buffer shows up as a
    // mixed read (and as an error in the sanitizer builds).
    PreviewPlayback preview;
    std::atomic<int> badReads { 0 };
    std::atomic<int> pickedUp { 0 };

    std::atomic<bool> started { false };
    constexpr int numBuffers = 2000;

    // The audio side runs until it has played the last buffer.
    std::thread audio ([&]
    {
        started.store (true);

        for (;;)
        {
            if (preview.pickUpNewBuffer())
                pickedUp.fetch_add (1, std::memory_order_relaxed);

            if (const auto* buffer = preview.currentBuffer())
            {
                const auto first = buffer->getSample (0, 0);

                for (int ch = 0; ch < buffer->getNumChannels(); ++ch)
                    for (int i = 0; i < buffer->getNumSamples(); ++i)
                        if (! juce::exactlyEqual (buffer->getSample (ch, i), first))
                            badReads.fetch_add (1, std::memory_order_relaxed);

                if (juce::exactlyEqual (first, (float) numBuffers))
                    return;
            }
        }
    });

    while (! started.load())
        std::this_thread::yield();

    for (int n = 1; n <= numBuffers; ++n)
    {
        EXPECT_TRUE (preview.publish (constantBuffer (1 + n % 2, 64 + n % 100, (float) n)));

        if (n % 16 == 0)
            std::this_thread::yield();
    }

    audio.join();

    EXPECT_EQ (0, badReads.load());
    EXPECT_GT (pickedUp.load(), 0);
    EXPECT_EQ (preview.latest().get(), preview.currentBuffer());
}

TEST (PreviewPlayback, ProcessorMembers)
{
    auto processor = vantrelo::test::makeProcessor();
    EXPECT_FALSE (processor->getSampleAutoTrim());
    EXPECT_TRUE (processor->getSampleAutoPhase());
    processor->setSampleAutoTrim (true);
    processor->setSampleAutoPhase (false);
    EXPECT_TRUE (processor->getSampleAutoTrim());
    EXPECT_FALSE (processor->getSampleAutoPhase());

    vantrelo::test::TempFolder temp;
    const auto file = temp.file ("preview.wav");
    ASSERT_TRUE (vantrelo::test::writeAudioFile (file, vantrelo::test::makeSine (2, 4410, 44100.0, 100.0, 0.5f), 44100.0, 16));

    // Before the host prepares it, the processor's rate is 44100 Hz: the file is not resampled.
    juce::String message;
    ASSERT_TRUE (vantrelo::sampleDecoding::loadPreviewFile (*processor, file.getFullPathName(), &message));
    EXPECT_TRUE (message.isEmpty());

    NewProjectAudioProcessor::PreviewPlayback& preview = processor->getPreview();
    ASSERT_TRUE (preview.pickUpNewBuffer());
    EXPECT_EQ (4410, preview.length);
    EXPECT_EQ (2, preview.currentBuffer()->getNumChannels());
}
