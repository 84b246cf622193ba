// The display feed alone: frames of 288 samples with each value's maximum, and the trigger feedback
// carried by the next frame only.
#include "processor/DisplayFeed.h"

#include <gtest/gtest.h>

#include <vector>

using vantrelo::engine::DisplayFeed;
using vantrelo::engine::DisplayFrame;

TEST (DisplayFeedPart, AFrameEvery288SamplesWithMaximaAndTheFeedbackOfItsSamples)
{
    DisplayFeed feed;
    feed.reset();

    for (int i = 0; i < 3 * DisplayFeed::samplesPerFrame - 1; ++i)
    {
        DisplayFeed::SampleValues v;
        v.confidence = i == 100 ? 0.8f : 0.1f;
        v.detectionLevel = i == 200 ? 3.0f : 0.0f;                 // clamped to 1 in the frame
        v.signedInput = i == 50 ? -0.7f : (i == 60 ? 0.5f : 0.0f);  // the largest magnitude, with its sign
        if (i == 300)
        {
            auto& f = feed.feedback();
            f.voiceStarted = true;
            f.triggered = true;
            f.hitIndex = 290;
            f.layer = 7;
            f.slotMask = 2;
        }
        feed.addSample (v, i, 0.25f);
    }

    std::vector<DisplayFrame> frames (8);
    ASSERT_EQ (feed.drain (frames.data(), 8), 2) << "the third frame is one sample short";
    EXPECT_FLOAT_EQ (frames[0].confidence, 0.8f);
    EXPECT_FLOAT_EQ (frames[0].detectionLevel, 1.0f);
    EXPECT_FLOAT_EQ (frames[0].inputSample, -0.7f);
    EXPECT_FLOAT_EQ (frames[0].thresholdGain, 0.25f);
    EXPECT_EQ (frames[0].voiceStarted, 0);

    EXPECT_EQ (frames[1].voiceStarted, 1);
    EXPECT_EQ (frames[1].triggered, 1);
    EXPECT_EQ (frames[1].hitInFrame, 1);
    EXPECT_EQ (frames[1].layer, 7);
    EXPECT_EQ (frames[1].slotMask, 2);
    EXPECT_FLOAT_EQ (frames[1].hitAge, (float) (575 - 290) / 288.0f) << "from the hit to the frame's last sample";
    EXPECT_FLOAT_EQ (frames[1].confidence, 0.1f);

    // The next frame no longer carries the start.
    DisplayFeed::SampleValues quiet;
    feed.addSample (quiet, 3 * DisplayFeed::samplesPerFrame - 1, 0.25f);
    ASSERT_EQ (feed.drain (frames.data(), 8), 1);
    EXPECT_EQ (frames[0].voiceStarted, 0);
    EXPECT_EQ (frames[0].hitInFrame, 0);
}
