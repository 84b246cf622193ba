/*
 * Measures, wraps and formats text for the editor's tooltips. wrapTextToWidth splits each source
 * line into words and fills each output line greedily. It checks each candidate line with
 * textWidthRoundedUp, the same rounding that TooltipController uses to size the bubble from the
 * widest line. formatDecibels turns a linear level into a short dB label.
 */
#include "editor/TextWrap.h"

#include <cmath>

namespace vantrelo
{
int textWidthRoundedUp (const juce::String& text, const juce::Font& font)
{
    return (int) std::ceil (juce::GlyphArrangement::getStringWidth (font, text));
}

juce::StringArray wrapTextToWidth (const juce::String& text, const juce::Font& font, int width)
{
    juce::StringArray lines;
    const auto sourceLines = juce::StringArray::fromLines (text); // \n, \r\n and \r

    for (const auto& sourceLine : sourceLines)
    {
        const auto trimmed = sourceLine.trim();
        // A blank or whitespace-only source line keeps its place as an empty output line, so
        // paragraph breaks survive wrapping.
        if (trimmed.isEmpty())
        {
            lines.add ({});
            continue;
        }

        // Split at every space or tab, so that two in a row give an empty word.
        juce::StringArray words;
        auto start = trimmed.getCharPointer();
        // The walk includes the terminating null, so the last word is added before the loop
        // breaks; e.g. "a  b" gives "a", "" and "b", which join back to "a  b" with both spaces.
        for (auto p = start;; ++p)
        {
            const auto c = *p;
            if (c == 0 || c == ' ' || c == '\t')
            {
                words.add (juce::String (start, p));
                if (c == 0)
                    break;
                start = p + 1;
            }
        }

        juce::String current;
        for (const auto& word : words)
        {
            const auto candidate = current.isEmpty() ? word : current + " " + word;
            // The first word of a line is always taken, even when wider than the width, so a word
            // is never broken.
            if (current.isNotEmpty() && textWidthRoundedUp (candidate, font) > width)
            {
                lines.add (current);
                current = word;
            }
            else
            {
                current = candidate;
            }
        }

        if (current.isNotEmpty())
            lines.add (current);
    }

    return lines;
}

juce::String formatDecibels (float level)
{
    // The negated comparison also sends zero, negative and NaN levels to "-inf dB".
    if (! (level > 0.000000001f))
        return "-inf dB";

    // e.g. 0.5 gives 20·log10(0.5) ≈ -6.0 dB; 1e-7 would give -140 and is held at -120.0.
    const auto db = juce::jmax (-120.0f, 20.0f * std::log10 (level));
    return juce::String (db, 1) + " dB";
}
} // namespace vantrelo
