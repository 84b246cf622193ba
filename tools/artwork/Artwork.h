#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's artwork, drawn from code: the background at four times the 700 × 400 base layout, the
// word mark and the live-mode glyph. Every function gives the same result on every call.
namespace vantrelo::artwork
{
// The one colour of both glyphs (the editor recolours it).
inline constexpr juce::uint32 glyphColour = 0xffd9c186;

// [any thread] The 2800 × 1600 ARGB background, fitted to the editor's bands (top bar, matrix strip,
// scope, knob row with seven knob columns and the meters).
juce::Image paintBackground();

// [any thread] The word mark "VANTRELO", an SVG document with the view box 0 0 378 164.
juce::String makeLogoSvg();

// [any thread] The live-mode glyph (a pulse inside a ring), an SVG document with the view box 0 0 767 767.
juce::String makeLiveModeSvg();

// [any thread] The path as SVG path data in absolute commands (M, L, Q, C, Z), two decimals at most.
juce::String toSvgPathData (const juce::Path& path);
} // namespace vantrelo::artwork
