/*
 * Builds the UI-scale call-out from two parts. The content component stacks three rows inside a
 * scaled margin, tracks the hovered row from mouse moves, reports the row under a release through
 * onSelect, and highlights the selected and hovered rows when it paints. The look-and-feel draws
 * the box behind it with a scaled stroke and corner. Every length is a base value times the
 * clamped scale, rounded halves to even. getRowAt and paint both go through getRowBounds, so
 * hit-testing and drawing share one layout.
 */
#include "editor/UiScaleCallout.h"

#include "editor/UiScale.h"

namespace vantrelo
{
UiScaleCalloutContent::UiScaleCalloutContent (int selected, float factor)
    : selectedRow (selected), scale (clampUiScaleFactor (factor))
{
    // At factor 1.5 this is 76 × 1.5 = 114 by 78 × 1.5 = 117.
    setSize (roundToIntEven (76.0f * scale), roundToIntEven (78.0f * scale));
}

UiScaleCalloutContent::~UiScaleCalloutContent()
{
    // Runs from the destructor, so it fires whenever the content is deleted, whether or not a row
    // was chosen.
    if (onDismiss)
        onDismiss();

    onSelect = nullptr;
    onDismiss = nullptr;
}

juce::Rectangle<int> UiScaleCalloutContent::getRowBounds (int row) const noexcept
{
    const auto margin = roundToIntEven (8.0f * scale);
    const auto rowHeight = roundToIntEven (18.0f * scale);
    const auto width = juce::jmax (0, getWidth() - 2 * margin);
    // At scale 1 the margin is 8 and a row 18, so 78 − 16 leaves 62, and the rows start at 8, 26
    // and 44. In a shrunken content the later rows are cut to what remains, down to zero height.
    auto remaining = juce::jmax (0, getHeight() - 2 * margin);
    auto top = margin;

    for (int i = 0; i < numRows; ++i)
    {
        const auto height = juce::jmin (remaining, rowHeight);

        if (i == row)
            return { margin, top, width, height };

        top += height;
        remaining -= height;
    }

    // A row outside 0..2 gets an empty rectangle.
    return {};
}

int UiScaleCalloutContent::getRowAt (int x, int y) const noexcept
{
    const auto margin = roundToIntEven (8.0f * scale);
    // When the content is narrower than two margins, right equals margin and no x passes, which
    // matches the zero width that getRowBounds gives.
    const auto right = getWidth() - 2 * margin < 1 ? margin : getWidth() - margin;

    if (x < margin || x >= right)
        return -1;

    for (int row = 0; row < numRows; ++row)
    {
        const auto bounds = getRowBounds (row);

        // A row cut to zero height never matches.
        if (y >= bounds.getY() && y < bounds.getBottom())
            return row;
    }

    return -1;
}

void UiScaleCalloutContent::mouseMove (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();
    const auto row = getRowAt (position.x, position.y);

    if (row != hoveredRow)
    {
        hoveredRow = row;
        repaint();
    }
}

void UiScaleCalloutContent::mouseExit (const juce::MouseEvent&)
{
    if (hoveredRow != -1)
    {
        hoveredRow = -1;
        repaint();
    }
}

void UiScaleCalloutContent::mouseUp (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();
    const auto row = getRowAt (position.x, position.y);

    // The row is taken where the button is released. A release outside every row, or with no
    // onSelect set, does nothing.
    if (row >= 0 && onSelect)
        onSelect (row);
}

void UiScaleCalloutContent::paint (juce::Graphics& g)
{
    static const char* const texts[numRows] = { "100%", "150%", "200%" };

    for (int row = 0; row < numRows; ++row)
    {
        const auto bounds = getRowBounds (row);
        const auto selected = row == selectedRow;

        if (selected || row == hoveredRow)
        {
            // For the selected row 255 × 0.14 ≈ 35.7 rounds to 36.
            const auto alpha = roundToIntEven (255.0f * (selected ? 0.14f : 0.10f));
            // The colour literal has no alpha byte; withAlpha supplies it.
            g.setColour (juce::Colour (0xd5bf7au).withAlpha ((juce::uint8) alpha));
            g.fillRoundedRectangle (bounds.toFloat(), 5.0f * scale);
        }

        g.setColour (juce::Colour (selected ? 0xfff6f1e2u : 0xe6d5bf7au));
        g.setFont (juce::Font (juce::FontOptions (10.0f * scale, juce::Font::bold)));
        g.drawFittedText (texts[row], bounds, juce::Justification::centredLeft, 1);
    }
}

//==============================================================================
void UiScaleCalloutLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics& g, const juce::Path& path, juce::Image&)
{
    const auto sc = clampUiScaleFactor (scale);
    // The stroke is 1 pixel at factor 1 and 2 pixels at 1.5 and at 2 (1.5 rounds to the even 2).
    const auto thickness = juce::jmax (1, roundToIntEven (sc));
    const auto outer = path.getBounds().getSmallestIntegerContainer().toFloat();
    const auto inset = (float) thickness / 2.0f;
    // Snaps the path's bounds outward to whole pixels, then insets by half the stroke so the
    // stroke lies wholly inside them. With a 2-pixel stroke the inset is 1, and width and height
    // shrink by 2.
    const juce::Rectangle<float> area (outer.getX() + inset, outer.getY() + inset,
                                       juce::jmax (0.0f, outer.getWidth() - (float) thickness),
                                       juce::jmax (0.0f, outer.getHeight() - (float) thickness));

    g.setColour (juce::Colour (0xff2b2926u));
    g.fillRoundedRectangle (area, 10.0f * sc);
    g.setColour (juce::Colour (0x73d5bf7au));
    g.drawRoundedRectangle (area, 10.0f * sc, (float) thickness);
}

int UiScaleCalloutLookAndFeel::getCallOutBoxBorderSize (const juce::CallOutBox&)
{
    // 8, 12 or 16 pixels at factors 1, 1.5 and 2.
    return roundToIntEven (8.0f * clampUiScaleFactor (scale));
}

float UiScaleCalloutLookAndFeel::getCallOutBoxCornerSize (const juce::CallOutBox&)
{
    return 10.0f * clampUiScaleFactor (scale);
}
} // namespace vantrelo
