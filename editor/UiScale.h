#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// The editor's UI scale: every length, font size and stroke is a base value at 100 % times the scale
// factor (1, 1.5 or 2), rounded. Arithmetic is single precision, and every rounding to a whole pixel
// takes halves to the even neighbour (23 × 1.5 = 34.5 gives 34, 73 × 1.5 = 109.5 gives 110).
namespace vantrelo
{
// [any thread] value rounded to the nearest integer, halves to the even neighbour. (juce::roundToInt
// does not round every half to even.)
inline int roundToIntEven (float value) noexcept
{
    const auto below = std::floor (value);
    const auto fraction = value - below; // exact for every float of pixel size

    if (fraction > 0.5f)
        return (int) below + 1;
    if (fraction < 0.5f)
        return (int) below;

    const auto lower = (long long) below;
    return (int) (lower % 2 == 0 ? lower : lower + 1);
}

// [any thread] A scale factor limited to 1..2.
inline float clampUiScaleFactor (float factor) noexcept
{
    return juce::jlimit (1.0f, 2.0f, factor);
}

// [any thread] The factor of a UI scale index: 1.5 for 1, 2 for 2, 1 for any other value.
inline float uiScaleFactorForIndex (int index) noexcept
{
    return index == 1 ? 1.5f : (index == 2 ? 2.0f : 1.0f);
}

// [message thread] The component's "uiScale" property as a factor (1 when absent), limited to 1..2.
inline float getComponentUiScale (const juce::Component& component)
{
    static const juce::Identifier key ("uiScale"); // looked up once: every paint of a knob or a button reads it
    return clampUiScaleFactor ((float) (double) component.getProperties().getWithDefault (key, 1.0));
}

// [any thread] base × factor rounded (halves to even); the factor limited to 1..2.
inline int scaleIntByFactor (float factor, int base) noexcept
{
    return roundToIntEven ((float) base * clampUiScaleFactor (factor));
}

// [any thread] base × factor; the factor limited to 1..2.
inline float scaleFloatByFactor (float factor, float base) noexcept
{
    return clampUiScaleFactor (factor) * base;
}

// [any thread] A stroke width: base × factor rounded (halves to even), at least 1; the factor limited to 1..2.
inline float scaleStrokeByFactor (float factor, float base) noexcept
{
    return (float) juce::jmax (1, roundToIntEven (clampUiScaleFactor (factor) * base));
}
} // namespace vantrelo
