/*
 * Draws the browser's path bar as a rounded box with its text fitted on one line, showing "Select
 * folder" when the text is empty. setText repaints only when the text changes, and a mouse-up that
 * followed no drag calls onClick when one is set.
 */
#include "browser/SampleBrowserPathBar.h"

#include "editor/UiScale.h"

namespace vantrelo
{
void SampleBrowserPathBar::setText (const juce::String& newText)
{
    if (newText == text)
        return;

    text = newText;
    repaint();
}

void SampleBrowserPathBar::mouseUp (const juce::MouseEvent& event)
{
    if (! event.mouseWasDraggedSinceMouseDown() && onClick != nullptr)
        onClick();
}

void SampleBrowserPathBar::paint (juce::Graphics& g)
{
    const auto s = getComponentUiScale (*this);
    // The outline's width is the scale rounded by roundToIntEven, at least 1. The box is inset by
    // half of it so the stroke stays inside the bounds.
    const auto t = (float) juce::jmax (1, roundToIntEven (s));
    const auto box = juce::Rectangle<float> (t * 0.5f, t * 0.5f, juce::jmax (0.0f, (float) getWidth() - t),
                                             juce::jmax (0.0f, (float) getHeight() - t));
    g.setColour (juce::Colour (0xb805070au));
    g.fillRoundedRectangle (box, 3.0f * s);
    g.setColour (juce::Colour (0x6bd5bf7au));
    g.drawRoundedRectangle (box, 3.0f * s, t);

    g.setColour (juce::Colour (0xebf6f1e2u));
    g.setFont (juce::Font (juce::FontOptions (9.0f * s)));
    const auto area = getLocalBounds().reduced (roundToIntEven (8.0f * s), roundToIntEven (s));
    // The text may be squeezed to 72% of its width before it is cut short.
    g.drawFittedText (text.isEmpty() ? juce::String ("Select folder") : text, area, juce::Justification::centredLeft, 1, 0.72f);
}
} // namespace vantrelo
