// The sample browser's popup menus: dark rounded panel, upper-case items, all lengths scaled.
#include "editor/ColourAlpha.h"
#include "editor/EditorLookAndFeels.h"
#include "editor/UiScale.h"

namespace vantrelo
{
// These colours also appear written out in the draw methods below, so changing one here does not
// change what those methods paint.
SampleBrowserPopupLookAndFeel::SampleBrowserPopupLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff171612u));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffd5bf7au));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x29d5bf7au));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xfff6f1e2u));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xfff6f1e2u));
}

void SampleBrowserPopupLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // s is the clamped UI scale and t the outline thickness in whole pixels, at least 1. For
    // example, s = 1.5 gives t = 2.
    const auto s = clampUiScaleFactor (scale);
    const auto t = (float) juce::jmax (1, roundToIntEven (s));
    // Insetting by half the stroke keeps a stroke centred on the rectangle's edge inside width ×
    // height. The jmax stops a tiny menu from getting a negative size.
    const juce::Rectangle<float> area (t / 2.0f, t / 2.0f, juce::jmax (0.0f, (float) width - t), juce::jmax (0.0f, (float) height - t));

    g.setColour (juce::Colour (0xff171612u));
    g.fillRoundedRectangle (area, 3.0f * s);
    g.setColour (juce::Colour (0x8ad5bf7au));
    g.drawRoundedRectangle (area, 3.0f * s, t);
}

void SampleBrowserPopupLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& item, bool isSeparator,
                                                       bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                                       const juce::String& text, const juce::String& shortcutKeyText,
                                                       const juce::Drawable* icon, const juce::Colour* textColour)
{
    const auto s = clampUiScaleFactor (scale);
    // Turns a length given at scale 1 into whole pixels at the current scale.
    auto R = [s] (float base) { return roundToIntEven (base * s); };

    // A separator is a line at least 1 pixel thick across the item's vertical middle, inset by the
    // margin on both sides. It returns before any text is drawn.
    if (isSeparator)
    {
        const auto margin = R (8.0f);
        g.setColour (juce::Colour (0x5cd5bf7au));
        g.fillRect (item.getX() + margin, item.getY() + item.getHeight() / 2, juce::jmax (0, item.getWidth() - 2 * margin),
                    juce::jmax (1, R (1.0f)));
        return;
    }

    const auto area = item.reduced (R (3.0f), R (2.0f));

    if (isHighlighted && isActive)
    {
        g.setColour (juce::Colour (0x29d5bf7au));
        g.fillRoundedRectangle (area.toFloat(), 3.0f * s);
    }

    // The caller's colour wins unless the item is active and highlighted. An inactive item fades
    // whichever colour was chosen to 42% of its alpha.
    auto colour = textColour != nullptr ? *textColour : juce::Colour (0xffd5bf7au);
    if (isActive && isHighlighted)
        colour = juce::Colour (0xfff6f1e2u);
    if (! isActive)
        colour = withAlphaFactor (colour, 0.42f);

    auto content = area.withTrimmedLeft (R (7.0f)).withTrimmedRight (R (7.0f));

    // The left gutter holds an icon, or else a tick, or else a 2-pixel gap. A ticked item that
    // also has an icon shows only the icon.
    if (icon != nullptr)
    {
        const auto side = juce::jmin (R (12.0f), content.getHeight());
        const auto box = content.removeFromLeft (side).withSizeKeepingCentre (side, side);
        icon->drawWithin (g, box.toFloat(), juce::RectanglePlacement::centred, isActive ? 0.85f : 0.35f);
        content.removeFromLeft (R (5.0f));
    }
    else if (isTicked)
    {
        // At s = 1 the box is 14 wide, edge is 2 and inner is 10. The tick runs from the box's
        // vertical centre, down to left + 4 at 5 above the bottom, then up to left + 10 at 5 below
        // the top.
        const auto box = content.removeFromLeft (R (14.0f));
        const auto edge = (float) R (2.0f);
        const auto inner = (float) box.getWidth() - 2.0f * edge;
        const auto left = (float) box.getX() + edge;
        juce::Path tick;
        tick.startNewSubPath (left, (float) box.getCentreY());
        tick.lineTo (left + inner / 2.0f - s, (float) (box.getBottom() - R (5.0f)));
        tick.lineTo (left + inner, (float) (box.getY() + R (5.0f)));
        g.setColour (colour);
        g.strokePath (tick, juce::PathStrokeType ((float) juce::jmax (1, R (1.4f))));
        content.removeFromLeft (R (3.0f));
    }
    else
    {
        content.removeFromLeft (R (2.0f));
    }

    if (hasSubMenu)
    {
        // The arrow's width is taken from the right of content before the text is drawn, so the
        // text is fitted into what remains.
        const auto arrowBox = content.removeFromRight (R (10.0f)).toFloat();
        const auto x = arrowBox.getCentreX(), y = arrowBox.getCentreY();
        juce::Path chevron;
        chevron.startNewSubPath (x - 1.5f * s, y - 3.5f * s);
        chevron.lineTo (x + 1.5f * s, y);
        chevron.lineTo (x - 1.5f * s, y + 3.5f * s);
        g.setColour (withAlphaFactor (colour, 0.75f));
        g.strokePath (chevron, juce::PathStrokeType ((float) juce::jmax (1, R (1.2f))));
    }

    g.setColour (colour);
    g.setFont (getPopupMenuFont());
    // Fitted to one line, the text may be squeezed horizontally down to 0.82 of its width before
    // it is cut.
    g.drawFittedText (text.toUpperCase(), content, juce::Justification::centredLeft, 1, 0.82f);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (juce::Font (juce::FontOptions (7.5f * s, juce::Font::plain)));
        g.drawText (shortcutKeyText, content, juce::Justification::centredRight, true);
    }
}

juce::Font SampleBrowserPopupLookAndFeel::getPopupMenuFont()
{
    // drawPopupMenuItem and getIdealPopupMenuItemSize both use this font, so the measured width
    // matches the drawn text.
    return juce::Font (juce::FontOptions (9.0f * clampUiScaleFactor (scale), juce::Font::bold));
}

void SampleBrowserPopupLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int,
                                                               int& idealWidth, int& idealHeight)
{
    const auto s = clampUiScaleFactor (scale);

    if (isSeparator)
    {
        idealWidth = roundToIntEven (120.0f * s);
        idealHeight = roundToIntEven (7.0f * s);
        return;
    }

    idealHeight = roundToIntEven (22.0f * s);
    // Measures the upper-cased text, as it is drawn, then adds 34 scaled pixels for the insets and
    // gutters. At s = 1, a text width of 60.2 gives 61 + 34 = 95.
    const auto textWidth = juce::GlyphArrangement::getStringWidth (getPopupMenuFont(), text.toUpperCase());
    idealWidth = (int) std::ceil (textWidth) + roundToIntEven (34.0f * s);
}

int SampleBrowserPopupLookAndFeel::getPopupMenuBorderSize()
{
    // The border scales with the UI, like the outline stroke.
    return roundToIntEven (2.0f * clampUiScaleFactor (scale));
}
} // namespace vantrelo
