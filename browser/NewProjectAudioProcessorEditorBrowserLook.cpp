// The sample browser's look and layout: the rows of its lists with the favourite star and the folder
// arrow, and where its widgets sit at every UI scale. Message thread; painting reads only what the
// columns recorded when they were built.
#include "editor/NewProjectAudioProcessorEditor.h"

#include "editor/UiScale.h"
#include "platform/FileNameBytes.h"

namespace
{
juce::Colour withAlpha (juce::uint32 rgb, float alpha)
{
    return juce::Colour ((juce::uint8) ((rgb >> 16) & 0xff), (juce::uint8) ((rgb >> 8) & 0xff), (juce::uint8) (rgb & 0xff),
                         (juce::uint8) juce::roundToInt (255.0f * alpha));
}
} // namespace

juce::Rectangle<int> NewProjectAudioProcessorEditor::getFavouriteStarBounds (int rowWidth, int rowHeight) const noexcept
{
    return sampleBrowser.getFavouriteStarBounds (rowWidth, rowHeight);
}

juce::Path NewProjectAudioProcessorEditor::makeFavouriteStarPath (juce::Rectangle<float> r)
{
    const auto radius = juce::jmin (r.getWidth(), r.getHeight()) * 0.5f;
    const auto centre = r.getCentre();
    juce::Path path;
    for (int i = 0; i < 10; ++i)
    {
        const auto angle = (float) i * juce::MathConstants<float>::pi / 5.0f - juce::MathConstants<float>::halfPi;
        const auto length = (i % 2 == 0) ? radius : 0.46f * radius;
        const juce::Point<float> point (centre.x + length * std::cos (angle), centre.y + length * std::sin (angle));
        if (i == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }
    path.closeSubPath();
    return path;
}

void NewProjectAudioProcessorEditor::paintBrowserRow (int list, int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= getBrowserRowCount (list))
        return;

    const auto isBin = list == -1;
    const auto& state = sampleBrowser.getState();
    const auto path = isBin ? sampleBrowser.getBin().getFiles()[row] : state.columnEntries[(size_t) list][(size_t) row].path;
    const auto isFolder = ! isBin && state.columnEntries[(size_t) list][(size_t) row].isFolder;

    if (selected)
    {
        const auto inset = scaledStroke (1.0f);
        const auto box = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (inset);
        g.setColour (juce::Colour (isBin ? 0x6b8f2f2fu : 0x33d5bf7au));
        g.fillRoundedRectangle (box, scaledFloat (3.0f));
        g.setColour (juce::Colour (isBin ? 0xd9c48768u : 0xa6d5bf7au));
        g.drawRoundedRectangle (box, scaledFloat (3.0f), scaledStroke (1.0f));
    }

    // A file of the slot that did not load is marked as the matrix marks its cells: outlined in red, with a
    // red corner at its top right (LOAD BIN keeps it in the slot, waiting for its file).
    const auto unloadedEntry = isBin && sampleBrowser.getBin().isUnloadedEntry (path);
    if (unloadedEntry)
    {
        const juce::Colour mark (0xffdd4a4a);
        const auto box = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (scaledStroke (1.0f));
        g.setColour (mark.withMultipliedAlpha (0.5f));
        g.drawRect (box, scaledStroke (1.0f));
        const auto leg = (float) scaledInt (7);
        juce::Path corner;
        corner.addTriangle (box.getRight() - leg, box.getY(), box.getRight(), box.getY(), box.getRight(), box.getY() + leg);
        g.setColour (mark.withMultipliedAlpha (0.9f));
        g.fillPath (corner);
    }

    juce::Colour text;
    if (unloadedEntry)
        text = juce::Colour (selected ? 0xfff6f1e2u : 0xffdd8a7au);
    else if (isBin)
        text = juce::Colour (selected ? 0xfff6f1e2u : 0xffc48768u);
    else
        text = juce::Colour (selected || ! isFolder ? 0xfff6f1e2u : 0xffd8e3edu);

    const auto checked = isBin && connection.getSelectedSampleFiles().contains (path, true);

    const auto s = getUiScaleFactor();
    const juce::Font font (juce::FontOptions (10.0f * juce::jlimit (1.0f, 2.0f, s)));
    g.setColour (text);
    g.setFont (font);
    auto textArea = juce::Rectangle<float> ((float) scaledInt (8), 0.0f,
                                            (float) juce::jmax (0, width - scaledInt (8) - (isFolder ? scaledInt (42) : scaledInt (10))),
                                            (float) height);

    // The check mark is a text of its own at the row's start, and the name one of its own after it: drawn
    // as one line, a name that begins in a right-to-left script would take the mark into its reading order.
    if (checked)
    {
        const auto mark = vantrelo::browserFiles::rowCheckMark();
        g.drawText (mark, textArea, juce::Justification::centredLeft, false);
        textArea.removeFromLeft (juce::jmin (textArea.getWidth(), juce::GlyphArrangement::getStringWidth (font, mark + " ")));
    }
    g.drawText (vantrelo::fileNameBytes::displayName (path), textArea, juce::Justification::centredLeft, true);

    if (! isFolder)
        return;

    const auto favourite = state.favourites.contains (path);
    const auto hovered = state.hoverColumn == list && state.hoverRow == row && vantrelo::browserFiles::canBeFavourite (path);
    const auto onStar = hovered && state.hoverOnStar;
    if (favourite || hovered)
    {
        const auto box = getFavouriteStarBounds (width, height).toFloat();
        const auto side = (juce::jmin (box.getWidth(), box.getHeight()) - scaledFloat (5.0f)) * 0.5f;
        const auto star = makeFavouriteStarPath (juce::Rectangle<float> (side, side).withCentre (box.getCentre()));
        g.setColour (withAlpha (0xd5bf7au, favourite || onStar ? 0.92f : 0.68f));
        if (favourite || onStar)
            g.fillPath (star);
        g.strokePath (star, juce::PathStrokeType (scaledStroke (1.0f)));
    }

    const auto right = (float) (width - scaledInt (8));
    const auto middle = (float) height * 0.5f;
    juce::Path arrow;
    arrow.startNewSubPath (right - scaledFloat (3.0f), middle - scaledFloat (3.5f));
    arrow.lineTo (right, middle);
    arrow.lineTo (right - scaledFloat (3.0f), middle + scaledFloat (3.5f));
    g.setColour (text.withAlpha ((juce::uint8) juce::roundToInt (255.0f * (selected ? 0.85f : 0.55f))));
    g.strokePath (arrow, juce::PathStrokeType (scaledStroke (1.1f)));
}

void NewProjectAudioProcessorEditor::layoutSampleBrowser()
{
    const auto panel = browserPanelBounds;
    if (panel.getWidth() < 1 || panel.getHeight() < 1)
        return;

    const auto n = [this] (int base) { return scaledInt (base); };
    const auto inner = juce::Rectangle<int> (panel.getX() + n (8), panel.getY() + n (8), juce::jmax (0, panel.getWidth() - 2 * n (8)),
                                             juce::jmax (0, panel.getHeight() - 2 * n (8)));

    // Lengths taken from what remains of the inner height.
    auto remaining = inner.getHeight();
    const auto take = [&remaining] (int length)
    {
        const auto taken = juce::jmin (length, remaining);
        remaining -= taken;
        return taken;
    };

    const auto topY = inner.getY();
    const auto t = take (n (20));
    const auto gapBelowTop = take (n (6));
    const auto pathHeight = take (n (20));
    const auto gapAbovePath = take (n (6));
    const auto y1 = topY + t + gapBelowTop;
    const auto hm = remaining;
    pathBar.setBounds (inner.getX(), y1 + hm + gapAbovePath, inner.getWidth(), pathHeight);

    const auto wc = juce::jmin (inner.getWidth(), juce::jmax (n (200), inner.getWidth() - n (192) - n (4)));
    auto binX = inner.getX() + wc;
    auto binWidth = inner.getWidth() - wc;
    if (binWidth > 0 && hm > 0)
    {
        const auto gap = juce::jmin (n (4), binWidth);
        binX += gap;
        binWidth -= gap;
    }
    const auto binHasArea = binWidth > 0 && hm > 0;

    binFrameBounds = { binX - n (3), juce::jmin (topY, y1 + hm) - n (3), juce::jmax (0, binWidth + 2 * n (3)),
                       juce::jmax (0, juce::jmax (0, y1 + hm - topY) + 2 * n (3)) };

    // Each column and each gap after it is taken from what remains of the columns' width, so that on a
    // narrow panel the last columns shrink (down to nothing) instead of running into the BIN.
    const auto cw = juce::jmax (n (64), (wc - 3 * n (4)) / 4);
    auto x = inner.getX();
    auto columnsLeft = wc;
    const auto takeWidth = [&columnsLeft] (int length)
    {
        const auto taken = juce::jlimit (0, juce::jmax (0, columnsLeft), length);
        columnsLeft -= taken;
        return taken;
    };
    for (int k = 0; k < numBrowserColumns; ++k)
    {
        const auto width = takeWidth (cw);
        columnLists[(size_t) k]->setBounds (x, y1, width, hm);
        columnLists[(size_t) k]->setRowHeight (n (19));
        x += width + (k < 3 ? takeWidth (n (4)) : 0);
    }

    const auto r = binHasArea ? binX - n (4) : inner.getRight();
    const auto addX = juce::jmax (inner.getX(), r - n (4) - 2 * n (56));
    addSelectedButton.setBounds (addX, topY, juce::jmax (0, juce::jmin (n (56), r - addX)), t);
    const auto allX = addSelectedButton.getRight() + n (4);
    addAllButton.setBounds (allX, topY, juce::jmax (0, r - allX), t);

    if (binHasArea)
    {
        const auto bw = (binWidth - 3 * n (4) - n (20)) / 3;
        auto bx = binX;
        const auto binRight = binX + binWidth;
        for (auto* button : { &removeButton, &clearButton, &loadBinButton })
        {
            button->setBounds (bx, topY, juce::jmax (0, juce::jmin (bw, binRight - bx)), n (20));
            bx += bw + n (4);
        }
        closeBrowserButton.setBounds (bx, topY, juce::jmax (0, juce::jmin (n (20), binRight - bx)), n (20));

        const auto captionHeight = juce::jmin (hm, n (18));
        binCaption.setBounds (binX, y1, juce::jmin (binWidth, n (80)), captionHeight);
        binList->setBounds (binX, y1 + captionHeight, binWidth, hm - captionHeight);
        binList->setRowHeight (n (19));
    }

    // The title and the buttons on the left of the top row, each cut to what remains.
    auto left = inner.getX();
    const auto limit = addSelectedButton.getX() - n (4);
    const std::pair<juce::Component*, int> run[] = { { &browserTitle, 92 }, { &backButton, 26 }, { &upButton, 38 }, { &placesButton, 58 }, { &previewButton, 70 } };
    for (const auto& [widget, base] : run)
    {
        const auto width = juce::jmax (0, juce::jmin (n (base), limit - left));
        widget->setBounds (left, topY, width, t);
        left += width + n (4);
    }
}
