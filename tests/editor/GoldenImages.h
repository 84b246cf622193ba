#pragma once

#include <juce_graphics/juce_graphics.h>

// Pictures compared with reference pictures kept in tests/editor/golden, with a small tolerance for font
// rasterisation. A mismatch writes the actual picture and a difference picture into the build's test
// output (build*/tests/editor-golden/) and prints their paths; VANTRELO_UPDATE_GOLDEN=1 writes the
// references instead of comparing and fails the test, so that the switch is never left on unnoticed.
namespace vantrelo::test
{
// A pixel matches when each of its channels is within this many levels of the reference's; a picture
// matches when at most this fraction of its pixels do not.
constexpr int goldenChannelTolerance = 3;
constexpr double goldenMismatchedPixelFraction = 0.0005;

// How far a picture is from its reference, and a picture of where: the reference dimmed to a quarter,
// pixels within the tolerance but not equal in yellow, pixels beyond it in red.
struct GoldenComparison
{
    int pixels = 0;
    int beyondTolerance = 0;
    int largestDifference = 0;
    juce::Image differences;

    int allowedBeyondTolerance() const { return (int) (goldenMismatchedPixelFraction * pixels); }
    bool matches() const { return beyondTolerance <= allowedBeyondTolerance(); }
};

// [message thread] Compares two pictures of the same size.
GoldenComparison compareWithGolden (const juce::Image& actual, const juce::Image& expected);

// [message thread] A GoogleTest failure unless the picture matches the reference "<name>.png" (or, with
// VANTRELO_UPDATE_GOLDEN=1, a failure after writing it as the reference).
void expectMatchesGoldenImage (const juce::Image& actual, const juce::String& name);
} // namespace vantrelo::test
