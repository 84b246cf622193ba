/*
 * Paints the tooltip bubble as wrapped lines of text in a rounded dark box, scaled by the editor's
 * UI scale. It uses the same font, side paddings, top and bottom paddings and line height as
 * TooltipController::computeBubbleBounds, which chooses the bubble's size from that text. setText
 * repaints only when the text changes.
 */
#include "editor/TooltipBubble.h"

#include "editor/TextWrap.h"
#include "editor/UiScale.h"

namespace vantrelo
{
TooltipBubble::TooltipBubble()
{
    // Clicks pass through to the control beneath. Because the bubble is opaque and buffered, it is
    // drawn again only after a repaint.
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
    setOpaque (true);
    setBufferedToImage (true);
}

TooltipBubble::~TooltipBubble() = default;

void TooltipBubble::setText (const juce::String& newText)
{
    if (newText == text)
        return;

    text = newText;
    repaint();
}

void TooltipBubble::paint (juce::Graphics& g)
{
    const auto s = clampUiScaleFactor (scale);
    // px rounds a scaled base size to whole pixels with the same helper the controller uses, so
    // the bubble and its computed bounds agree pixel for pixel.
    const auto px = [s] (float base) { return roundToIntEven (base * s); };
    const auto w = getWidth(), h = getHeight();

    // An opaque component must cover every pixel, so the whole area is filled first; an empty text
    // leaves just this fill.
    g.fillAll (juce::Colour (0xff171612));
    if (text.isEmpty())
        return;

    const juce::Font font (juce::FontOptions (9.0f * s, juce::Font::plain));
    const auto lines = wrapTextToWidth (text, font, juce::jmax (px (40.0f), w - 2 * px (9.0f)));
    if (lines.isEmpty())
        return;

    const auto box = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h);
    g.setColour (juce::Colour (0xff171612));
    g.fillRoundedRectangle (box, 3.0f * s);
    g.setColour (juce::Colour (0x8cd5bf7a));
    g.drawRoundedRectangle (box, 3.0f * s, (float) juce::jmax (1, px (1.0f)));

    g.setColour (juce::Colour (0xf0f6f1e2));
    g.setFont (font);
    const auto x = px (9.0f);
    const auto width = juce::jmax (0, w - 2 * px (9.0f));
    const auto lineHeight = px (12.0f);
    auto y = px (7.0f);
    // The text's room is the height less the top and bottom paddings. Each line gets at most one
    // line height, so lines past the bottom get zero-height boxes instead of spilling out.
    auto remaining = juce::jmax (0, juce::jmax (0, h - px (7.0f)) - px (6.0f));

    for (const auto& line : lines)
    {
        const auto boxHeight = juce::jmin (remaining, lineHeight);
        g.drawText (line, x, y, width, boxHeight, juce::Justification::centredLeft, false);
        y += boxHeight;
        remaining -= boxHeight;
    }
}
} // namespace vantrelo
