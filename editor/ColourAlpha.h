#pragma once

#include "editor/UiScale.h"

#include <juce_graphics/juce_graphics.h>

// Colours with alphas as the look-and-feels take them: alpha bytes rounded to nearest, halves to even.
namespace vantrelo
{
// [any thread] The colour with its alpha byte multiplied by a factor: min(255, round(alpha × factor)).
inline juce::Colour withAlphaFactor (juce::Colour colour, float factor) noexcept
{
    const auto alpha = juce::jlimit (0, 255, roundToIntEven ((float) colour.getAlpha() * factor));
    return colour.withAlpha ((juce::uint8) alpha);
}

// [any thread] An RGB colour with the alpha byte round(255 × fraction).
inline juce::Colour rgbWithAlphaFraction (juce::uint32 rgb, float fraction) noexcept
{
    return juce::Colour (rgb).withAlpha ((juce::uint8) juce::jlimit (0, 255, roundToIntEven (255.0f * fraction)));
}

// [any thread] An RGB colour with the given alpha byte.
inline juce::Colour rgbWithAlphaByte (juce::uint32 rgb, int alpha) noexcept
{
    return juce::Colour (rgb).withAlpha ((juce::uint8) juce::jlimit (0, 255, alpha));
}
} // namespace vantrelo
