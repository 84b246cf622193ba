#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vantrelo
{
// [message thread] Greedy word wrap of a text in a font to a width in pixels: source lines split at line
// feeds, carriage-return line feeds and carriage returns; each trimmed and split at spaces and tabs (two
// separators in a row give an empty word); a line without words gives one empty line. A word joins the
// current line unless the joined width, rounded up, exceeds the width (a word alone on a line is never
// broken, however wide).
juce::StringArray wrapTextToWidth (const juce::String& text, const juce::Font& font, int width);

// [message thread] The width of a text in a font, in pixels, rounded up.
int textWidthRoundedUp (const juce::String& text, const juce::Font& font);

// [any thread] A linear level in decibels with one decimal and " dB" ("-inf dB" at 1e-9 and below, never
// below -120.0 dB).
juce::String formatDecibels (float level);
} // namespace vantrelo
