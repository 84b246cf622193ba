// The scope view driven alone, without an editor: the meters' ticks, the overlay's fade, when the threshold
// lines move, and what it paints into an image.
#include "editor/ScopeView.h"

#include <gtest/gtest.h>

namespace
{
using vantrelo::ScopeView;
using vantrelo::engine::DisplayFrame;

DisplayFrame frameAt (float confidence, bool hit = false)
{
    DisplayFrame frame;
    frame.confidence = confidence;
    frame.hitInFrame = hit ? 1 : 0;
    frame.triggered = hit ? 1 : 0;
    frame.hitStrength = hit ? 0.8f : 0.0f;
    frame.hitVelocity = hit ? 0.6f : 0.0f;
    return frame;
}

// Counts the pixels of about the hit marker's colour (#e95c3f) in columns x0..x1-1.
int markerPixels (const juce::Image& image, int x0, int x1)
{
    const auto near = [] (int value, int target) { return std::abs (value - target) <= 30; };
    auto count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = juce::jmax (0, x0); x < juce::jmin (image.getWidth(), x1); ++x)
            if (const auto c = image.getPixelAt (x, y); near (c.getRed(), 0xe9) && near (c.getGreen(), 0x5c) && near (c.getBlue(), 0x3f))
                ++count;
    return count;
}

juce::Image paintScope (ScopeView& view, juce::Rectangle<int> scope, float scale, float detail)
{
    juce::Image image (juce::Image::ARGB, scope.getRight(), scope.getBottom(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    view.paintScope (g, scope, scale, detail);
    return image;
}
} // namespace

TEST (ScopeViewTest, MetersRiseAtOnceFallToTheFloorAndReset)
{
    ScopeView view;
    EXPECT_TRUE (view.updateMeters ({ -6.0f, -68.0f })) << "a signal moves the input meter";
    EXPECT_FLOAT_EQ (view.getMeterLevelsDb()[0], -6.0f) << "the bar rises at once";
    EXPECT_FLOAT_EQ (view.getMeterLevelsDb()[1], -68.0f) << "the output meter stays at the floor";

    // Silence: the bar holds, falls, its peak marker shows and fades; then nothing moves any more.
    auto ticks = 0, markerTicks = 0;
    while (view.updateMeters ({ -68.0f, -68.0f }) && ticks < 10000)
    {
        ++ticks;
        markerTicks += view.getMeterPeakAlphas()[0] > 0.0f ? 1 : 0;
    }
    EXPECT_LT (ticks, 10000) << "the meters come to rest";
    EXPECT_GT (markerTicks, 0) << "the peak marker showed while the bar fell";
    EXPECT_FLOAT_EQ (view.getMeterLevelsDb()[0], -68.0f);
    EXPECT_FALSE (view.updateMeters ({ -68.0f, -68.0f }));

    // A reset drops a bar and its marker at once.
    view.updateMeters ({ 0.0f, -12.0f });
    view.updateMeters ({ -68.0f, -68.0f });
    view.resetMeters();
    for (size_t meter = 0; meter < 2; ++meter)
    {
        EXPECT_FLOAT_EQ (view.getMeterLevelsDb()[meter], -68.0f) << meter;
        EXPECT_FLOAT_EQ (view.getMeterPeaksDb()[meter], -68.0f) << meter;
        EXPECT_FLOAT_EQ (view.getMeterPeakAlphas()[meter], 0.0f) << meter;
    }
}

TEST (ScopeViewTest, VelocityOverlayFadesInAndOut)
{
    ScopeView view;
    EXPECT_FALSE (view.easeVelocityOverlay (false)) << "hidden and not shown: nothing moves";
    EXPECT_TRUE (view.easeVelocityOverlay (true));
    EXPECT_NEAR (view.getVelocityOverlayAmount(), 0.14f, 1.0e-6f);

    // It eases until a step moves it by a thousandth or less.
    auto ticks = 0;
    while (view.easeVelocityOverlay (true) && ticks < 1000)
        ++ticks;
    EXPECT_LT (ticks, 1000);
    EXPECT_GT (view.getVelocityOverlayAmount(), 0.99f);

    ticks = 0;
    while (view.easeVelocityOverlay (false) && ticks < 1000)
        ++ticks;
    EXPECT_LT (ticks, 1000);
    EXPECT_LT (view.getVelocityOverlayAmount(), 0.01f);
}

TEST (ScopeViewTest, ThresholdLinesMoveBeyondAThousandth)
{
    ScopeView view; // the lines start at detail 0
    struct Case
    {
        float detail;
        bool moved;
    };
    for (const auto& c : { Case { 0.0005f, false }, Case { 0.5f, true }, Case { 0.5009f, false }, Case { 0.4985f, true },
                           Case { 3.0f, true }, Case { 1.0f, false }, Case { -2.0f, true }, Case { 0.0f, false } })
        EXPECT_EQ (view.thresholdLinesMoved (c.detail), c.moved) << c.detail;
}

TEST (ScopeViewTest, PaintsAMarkerWhereAHitWasAndTheScrolledPictureMatchesAFreshOne)
{
    const juce::Rectangle<int> scope (10, 5, 256, 60);
    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        ScopeView view;
        std::vector<DisplayFrame> frames (1024, frameAt (0.05f));
        view.addFrames (frames.data(), (int) frames.size(), scope.getWidth());

        auto picture = paintScope (view, scope, scale, 0.5f);
        EXPECT_EQ (markerPixels (picture, scope.getX(), scope.getRight()), 0) << "no hit, no marker";

        // A hit, then 200 frames (50 columns of 4 frames at this width): its marker lies 50 columns from the
        // right, clear of the faded edges.
        frames.assign (8, frameAt (0.6f, true));
        frames.resize (200, frameAt (0.05f));
        view.addFrames (frames.data(), (int) frames.size(), scope.getWidth());
        picture = paintScope (view, scope, scale, 0.5f);
        const auto hitColumn = scope.getRight() - 50;
        EXPECT_GT (markerPixels (picture, hitColumn - 6, hitColumn + 6), 0) << "the hit's marker";
        EXPECT_EQ (markerPixels (picture, scope.getX(), hitColumn - 10), 0) << "nothing left of it is marked";
        EXPECT_EQ (markerPixels (picture, hitColumn + 10, scope.getRight()), 0) << "nothing right of it is marked";

        // The kept picture scrolls with the history: a few more paints, then one drawn from scratch.
        for (int round = 0; round < 5; ++round)
        {
            frames.assign ((size_t) (9 + 7 * round), frameAt (0.1f * (float) round));
            view.addFrames (frames.data(), (int) frames.size(), scope.getWidth());
            picture = paintScope (view, scope, scale, 0.5f);
        }
        view.forgetEnvelopePicture();
        const auto fresh = paintScope (view, scope, scale, 0.5f);
        auto differing = 0;
        for (int y = 0; y < fresh.getHeight(); ++y)
            for (int x = 0; x < fresh.getWidth(); ++x)
            {
                const auto a = picture.getPixelAt (x, y), b = fresh.getPixelAt (x, y);
                differing += juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                         std::abs (a.getBlue() - b.getBlue())) > 2 ? 1 : 0;
            }
        EXPECT_EQ (differing, 0);
    }
}
