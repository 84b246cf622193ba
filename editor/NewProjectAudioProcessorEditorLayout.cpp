// The UI scale, the layout of the editor at 100, 150 and 200 %, and the UI-scale call-out.
#include "editor/NewProjectAudioProcessorEditor.h"

#include "editor/UiScale.h"

using vantrelo::roundToIntEven;

//==============================================================================
// Scale helpers.

float NewProjectAudioProcessorEditor::getUiScaleFactor() const noexcept
{
    return vantrelo::uiScaleFactorForIndex (uiScaleIndex);
}

int NewProjectAudioProcessorEditor::scaledInt (int base) const noexcept
{
    // The float product is rounded to an int by roundToIntEven; for example, at 150 % a base of 70
    // gives 105.
    return roundToIntEven ((float) base * getUiScaleFactor());
}

float NewProjectAudioProcessorEditor::scaledFloat (float base) const noexcept
{
    return base * getUiScaleFactor();
}

float NewProjectAudioProcessorEditor::scaledStroke (float base) const noexcept
{
    // A stroke never drops below one pixel, so hairlines stay visible at every scale; the result
    // is always a whole number returned as a float.
    return (float) juce::jmax (1, roundToIntEven (base * getUiScaleFactor()));
}

juce::Rectangle<int> NewProjectAudioProcessorEditor::scaledRect (juce::Rectangle<int> base) const noexcept
{
    // The left and top edges are floored and the right and bottom edges are ceiled, so the result
    // covers the whole scaled area; for example, base x 1 with right 4 at 1.5 gives x 1 and right
    // 6, so width 5.
    const auto s = getUiScaleFactor();
    const auto x = (int) std::floor ((float) base.getX() * s);
    const auto y = (int) std::floor ((float) base.getY() * s);
    const auto right = (int) std::ceil ((float) base.getRight() * s);
    const auto bottom = (int) std::ceil ((float) base.getBottom() * s);
    return { x, y, right - x, bottom - y };
}

int NewProjectAudioProcessorEditor::largestUiScaleIndexThatFits (int preferred, juce::Rectangle<int> userArea) noexcept
{
    // With no usable area the preferred index is only clamped to 0..2 and not checked against any
    // size.
    if (userArea.isEmpty())
        return juce::jlimit (0, 2, preferred);

    // The search walks down from the clamped preference and returns the first index whose nominal
    // size fits both ways; index 0 is returned untested, even when it does not fit.
    for (auto index = juce::jlimit (0, 2, preferred); index > 0; --index)
    {
        const auto s = vantrelo::uiScaleFactorForIndex (index);

        if (roundToIntEven ((float) baseWidth * s) <= userArea.getWidth()
            && roundToIntEven ((float) baseHeight * s) <= userArea.getHeight())
            return index;
    }

    return 0;
}

int NewProjectAudioProcessorEditor::fitUiScaleIndexToDisplay (int preferred) const
{
    // The display the editor is on: the one that holds the most of its window; the main display while it
    // has no window (or lies on none of them).
    const auto& displays = seams.getDisplays();
    const juce::Displays::Display* display = nullptr;

    if (getPeer() != nullptr)
    {
        const auto bounds = getScreenBounds();
        // The area is computed in 64 bits so width times height cannot overflow; only a strictly
        // larger overlap replaces the pick, so on a tie the first display wins and a display with
        // no overlap is never chosen.
        juce::int64 largest = 0;
        for (const auto& d : displays)
        {
            const auto common = d.totalArea.getIntersection (bounds);
            if (const auto area = (juce::int64) common.getWidth() * common.getHeight(); area > largest)
            {
                largest = area;
                display = &d;
            }
        }
    }

    // The main display is used only when nothing was picked above; if no display is main, display
    // stays null and the preference is merely clamped.
    for (const auto& d : displays)
        if (display == nullptr && d.isMain)
            display = &d;

    return largestUiScaleIndexThatFits (preferred, display != nullptr ? display->userArea : juce::Rectangle<int>());
}

//==============================================================================
void NewProjectAudioProcessorEditor::setUiScaleIndex (int index, bool persist)
{
    // A call that persists always goes through, so the preset is written even when the index is
    // unchanged; a call that does not persist is skipped when the index is unchanged.
    if (index == uiScaleIndex && ! persist)
        return;

    uiScaleIndex = index;

    // The processor saves the preset only when it or this instance's copy differs from it.
    if (persist)
        connection.setUiScalePreset (index == 0 ? 0 : (index == 1 ? 1 : 2));

    const auto s = getUiScaleFactor();
    // The editor is sized to the nominal size of the scale, which resized() also uses for its
    // layout.
    setSize (roundToIntEven ((float) baseWidth * s), roundToIntEven ((float) baseHeight * s));
}

void NewProjectAudioProcessorEditor::setUiScaleProperty (juce::Component& component)
{
    component.getProperties().set (vantrelo::ButtonProperties::uiScale, (double) getUiScaleFactor());
}

void NewProjectAudioProcessorEditor::setScaledLabelFont (juce::Label& label, float baseFontHeight, bool bold)
{
    // The label font uses the clamped factor, whereas the instance name editor below uses the raw
    // factor.
    const juce::Font font (juce::FontOptions (baseFontHeight * vantrelo::clampUiScaleFactor (getUiScaleFactor()),
                                              bold ? juce::Font::bold : juce::Font::plain));

    // Comparing first means a resize pass does not repaint labels whose font is unchanged.
    if (label.getFont() != font)
        label.setFont (font); // repaints the label
}

void NewProjectAudioProcessorEditor::applyUiScale()
{
    // The scale goes to component properties, fonts, list row heights, the tooltip bubble and both
    // look-and-feels; resized() calls this first, so each layout pass refreshes all of them.
    const auto s = getUiScaleFactor();

    for (auto& knob : knobs)
        setUiScaleProperty (knob);

    // Only the components named here get the uiScale property; a component not in this list keeps
    // whatever value it had before.
    for (auto* button : std::initializer_list<juce::Component*> {
             &samplesButton, &uiScaleButton, &trimButton, &autoButton, &velocityPriorityButton,
             &roundRobinPriorityButton, &undoButton, &slotButtons[0], &slotButtons[1], &slotButtons[2],
             &slotButtons[3], &liveModeButton, &linkButton, &phaseButton, &pathBar, &loadBinButton,
             &closeBrowserButton, &backButton, &upButton, &placesButton, &addSelectedButton, &addAllButton,
             &removeButton, &clearButton, &previewButton })
        setUiScaleProperty (*button);

    for (auto& caption : knobCaptions)
        setScaledLabelFont (caption, 10.0f, false);

    setScaledLabelFont (browserTitle, 11.0f, true);
    setScaledLabelFont (binCaption, 10.0f, true);

    instanceNameEditor.setFont (juce::Font (juce::FontOptions (13.0f * s, juce::Font::bold)));

    for (auto& list : columnLists)
        list->setRowHeight (roundToIntEven (19.0f * s));

    binList->setRowHeight (roundToIntEven (19.0f * s));
    linkDropDown.getList().setRowHeight (roundToIntEven (20.0f * s));

    tooltips.getBubble().scale = s;
    uiScaleCalloutLookAndFeel.scale = s;
    sampleBrowserPopupLookAndFeel.scale = s;
}

//==============================================================================
// The layout. Computed from the nominal size of the current scale, never from the actual bounds.

void NewProjectAudioProcessorEditor::resized()
{
    const auto s = getUiScaleFactor();
    const auto width = roundToIntEven ((float) baseWidth * s);
    const auto height = roundToIntEven ((float) baseHeight * s);
    const auto R = [this] (int base) { return scaledInt (base); };

    // The scale is applied before any bounds are set in this pass.
    applyUiScale();

    layout.matrixStrip = { 0, R (70), width, R (66) };
    layout.velocityCurvePanel = computeVelocityCurvePanelBounds (layout.matrixStrip, s);

    const auto& panel = layout.velocityCurvePanel;
    // The strip starts 5 right of the curve panel and 6 below the matrix strip's top; its width is
    // the width left after a 16 margin, but never less than 120 base pixels.
    layout.indicatorStrip = { panel.getRight() + R (5), layout.matrixStrip.getY() + R (6),
                              juce::jmax (R (120), width - panel.getX() - panel.getWidth() - R (16)), R (54) };

    {
        const auto& strip = layout.indicatorStrip;
        const auto gap = R (4);
        // Four columns share three gaps and two rows share one gap; for example, at 100 % a
        // 500-pixel strip gives cells (500 - 12) / 4 = 122 wide.
        const auto cellWidth = juce::jmax (R (30), (strip.getWidth() - 3 * gap) / 4);
        const auto cellHeight = juce::jmax (R (16), (strip.getHeight() - gap) / 2);
        const auto cell = [&] (int column, int row)
        {
            return juce::Rectangle<int> (strip.getX() + column * (cellWidth + gap), strip.getY() + row * (cellHeight + gap),
                                         cellWidth, cellHeight);
        };

        layout.rrModeCell = cell (0, 0);
        layout.rrResetCell = cell (1, 0);
        layout.phaseCell = cell (2, 0);
        layout.linkCell = cell (3, 0);
        layout.hpfCell = cell (0, 1);
        layout.lpfCell = cell (1, 1);
        layout.waveCell = cell (2, 1);
        layout.nameCell = cell (3, 1);

        // The top bar: SAMPLES, LINK and the live-mode button, right-aligned, as wide as an indicator cell.
        const auto samplesX = width - cellWidth - R (38);
        // LINK sits one cell and a 4 gap left of SAMPLES, whose cell ends 38 from the right edge;
        // the square live button sits left of LINK, and LINK is brought to the front after it so
        // it stays on top.
        const auto linkX = samplesX - cellWidth - R (4);
        const auto liveX = linkX - R (23) - R (4);
        samplesButton.setBounds (samplesX, R (24), cellWidth, R (23));
        linkButton.setBounds (linkX, R (24), cellWidth, R (23));
        liveModeButton.setBounds (liveX, R (24), R (23), R (23));
        liveModeButton.toFront (false);
        linkButton.toFront (false);
        phaseButton.setBounds (liveX - R (23) - R (6), R (24), R (23), R (23));
        // The phase button still gets bounds left of the live button but is hidden.
        phaseButton.setVisible (false);
    }

    layoutMatrixToolbar();

    const auto stripBottom = layout.matrixStrip.getBottom();
    // The scope runs from the strip's bottom to 128 base pixels above the editor's bottom and is
    // at least 1 pixel high; the history is resized to its width.
    layout.scope = { 0, stripBottom, width, juce::jmax (1, height - R (128) - stripBottom) };
    resizeHistory (layout.scope.getWidth());

    layout.overlay = layout.scope.getUnion (layout.matrixStrip);
    // The browser panel takes the union of the scope and the matrix strip, and it is set before
    // the browser and the link list are laid out.
    browserPanelBounds = layout.overlay;

    layoutSampleBrowser();
    layoutInstanceLinkList();

    {
        // The knobs share equal columns between 24-pixel margins; the remainder of the integer
        // division is left unused at the right, for example 4 pixels when a 700-pixel row holds 6
        // knobs of 116.
        const auto rowWidth = juce::jmax (0, width - 2 * R (24));
        const auto columnWidth = rowWidth / numKnobs;
        auto x = R (24);
        auto remaining = rowWidth;

        for (size_t k = 0; k < knobs.size(); ++k)
        {
            // Capping by the width still remaining keeps the knob row within its width.
            const auto w = juce::jmin (remaining, columnWidth);
            placeKnobWithCaption ({ x, 0, w, height }, knobCaptions[k], knobs[k]);
            x += w;
            remaining -= w;
        }
    }

    const auto& output = knobs[numKnobs - 1];
    // The meters sit 10 right of the last knob but are held 6 inside the right edge, and they are
    // centred vertically on that knob.
    layout.meters = { juce::jmin (output.getRight() + R (10), width - R (6) - R (46)),
                      output.getY() + output.getHeight() / 2 - R (108) / 2, R (46), R (108) };

    // The 8-pixel button ends 2 pixels from the bottom-right corner.
    uiScaleButton.setBounds (width - R (10), height - R (10), R (8), R (8));

    layoutInstanceNameEditor();
}

void NewProjectAudioProcessorEditor::placeKnobWithCaption (juce::Rectangle<int> column, juce::Label& caption,
                                                           AnimatedKnobSlider& knob)
{
    const auto height = roundToIntEven ((float) baseHeight * getUiScaleFactor());
    const auto k = scaledInt (73);
    // Each knob is centred in its column, with its centre 68 base pixels above the nominal bottom;
    // the caption is 24 high and ends 15 above the bottom. Both ignore the column's y and height.
    knob.setBounds (column.getX() + column.getWidth() / 2 - k / 2, height - k / 2 - scaledInt (68), k, k);
    caption.setBounds (column.getX(), height - scaledInt (15) - scaledInt (24), column.getWidth(), scaledInt (24));
}

// The matrix toolbar: a column right of the grid with TRIM, UNDO, AUTO, V and R, and the slot buttons,
// one row per round-robin row of the grid.
void NewProjectAudioProcessorEditor::layoutMatrixToolbar()
{
    const auto s = getUiScaleFactor();
    const auto grid = computeMatrixGrid (layout.matrixStrip, s);
    // The column starts 5 right of the grid's right edge less its trailing gap, and row k is
    // aligned with row k of the grid.
    const auto columnX = roundToIntEven (grid.x + grid.width - grid.gap) + scaledInt (5);
    const auto columnWidth = scaledInt (31);
    const auto rowHeight = roundToIntEven (grid.cellHeight);
    const auto rowY = [&] (int k) { return roundToIntEven ((float) k * (grid.cellHeight + grid.gap) + grid.y + grid.gap); };

    trimButton.setBounds (columnX, rowY (0), columnWidth, rowHeight);
    undoButton.setBounds (columnX, rowY (1), columnWidth, rowHeight);
    autoButton.setBounds (columnX, rowY (2), columnWidth, rowHeight);

    // The gap is one base pixel. V takes half of the width less the gap and R takes the rest less
    // the gap; for example, at 100 % 31 splits into 15, a gap of 1, and 15.
    const auto gap = roundToIntEven (s);
    const auto vWidth = (columnWidth - gap) / 2;
    const auto rest = columnWidth - vWidth;
    velocityPriorityButton.setBounds (columnX, rowY (3), vWidth, rowHeight);
    roundRobinPriorityButton.setBounds (columnX + vWidth + juce::jmin (gap, rest), rowY (3),
                                        rest - juce::jmin (gap, rest), rowHeight);

    // At 100 % this gives slots 7 wide with gaps of 1, so 4 × 7 + 3 = 31 fills the column; slot
    // widths and gaps are capped by what remains, so the row never exceeds the column width.
    const auto slotWidth = juce::jmax (1, (columnWidth - 3 * gap) / 4);
    auto x = columnX;
    auto remaining = columnWidth;

    for (size_t slot = 0; slot < slotButtons.size(); ++slot)
    {
        const auto w = juce::jmin (remaining, slotWidth);
        slotButtons[slot].setBounds (x, rowY (4), w, rowHeight);
        x += w;
        remaining -= w;

        if (slot + 1 < slotButtons.size())
        {
            const auto g = juce::jmin (remaining, gap);
            x += g;
            remaining -= g;
        }
    }
}

//==============================================================================
// The UI-scale call-out.

juce::Rectangle<int> NewProjectAudioProcessorEditor::getUiScaleButtonRepaintArea() const
{
    const auto area = uiScaleButton.getBounds().expanded (scaledInt (4));
    // The repaint area is the button grown by 4 scaled pixels on each side.
    return area.withSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));
}

void NewProjectAudioProcessorEditor::toggleUiScaleCallout (bool show)
{
    if (show)
    {
        // Asking to show an open call-out does nothing.
        if (uiScaleCalloutOpen)
            return;

        const auto s = getUiScaleFactor();
        // Index 1 or 2 is passed as the current row; anything else is passed as 0.
        auto content = std::make_unique<UiScaleCalloutContent> (uiScaleIndex == 1 || uiScaleIndex == 2 ? uiScaleIndex : 0, s);
        // The SafePointer makes both callbacks do nothing once the editor is gone.
        const SafePointer<NewProjectAudioProcessorEditor> editor (this);

        content->onSelect = [editor] (int row)
        {
            if (auto* e = editor.getComponent())
            {
                // The choice is persisted first; if it does not fit the display, the fitting index
                // is then shown without being saved.
                const auto chosen = row == 0 ? 0 : (row == 1 ? 1 : 2);
                e->setUiScaleIndex (chosen, true);

                // The choice is saved as made; a display too small for it shows the largest scale that fits.
                if (const auto fitting = e->fitUiScaleIndexToDisplay (chosen); fitting != chosen)
                    e->setUiScaleIndex (fitting, false);

                e->toggleUiScaleCallout (false);
            }
        };
        content->onDismiss = [editor]
        {
            if (auto* e = editor.getComponent())
                e->handleUiScaleCalloutDismissed();
        };

        // The box is a child of the editor, not a window of its own: what shows around its rounded corners
        // is the editor beneath, drawn with it, on any X server (a window of its own would have black
        // corners where no compositor blends it). It sits in the editor's corner, above the button, its
        // right edge the button's.
        const auto button = uiScaleButton.getBounds();
        // The room runs from the editor's top-left to the button's right edge and ends 4 above the
        // button; the 1×1 target at its bottom-right corner anchors the box there.
        const juce::Rectangle<int> room (0, 0, button.getRight(), juce::jmax (0, button.getY() - scaledInt (4)));
        const juce::Rectangle<int> target (room.getRight() - 1, room.getBottom() - 1, 1, 1);

        // The raw content pointer is kept before ownership moves into the box.
        uiScaleCalloutContent = content.get();
        auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), target, this);
        box.setLookAndFeel (&uiScaleCalloutLookAndFeel);
        box.setArrowSize (0.0f);
        box.setDismissalMouseClicksAreAlwaysConsumed (true);
        box.updatePosition (target, room); // sized with its own look's border

        uiScaleCallout = &box;
        uiScaleCalloutOpen = true;
        repaint (getUiScaleButtonRepaintArea());
        return;
    }

    // The look-and-feel is detached before dismissal; the state is cleared below even when no box
    // is left.
    if (auto* box = uiScaleCallout.getComponent())
    {
        box->setLookAndFeel (nullptr);
        box->dismiss(); // the box deletes itself and its content later
    }

    handleUiScaleCalloutDismissed();
}

void NewProjectAudioProcessorEditor::handleUiScaleCalloutDismissed()
{
    // A second call, such as the content's dismiss callback after a close, returns here and so
    // does not repaint again.
    if (! uiScaleCalloutOpen && uiScaleCallout == nullptr)
        return;

    uiScaleCallout = nullptr;
    uiScaleCalloutContent = nullptr;
    uiScaleCalloutOpen = false;
    repaint (getUiScaleButtonRepaintArea());
}
