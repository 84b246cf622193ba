// The editor's own tooltips (a bubble shown after the mouse has rested 1.5 s on one element: the elements
// and their texts, which the tooltip controller finds under the pointer) and its two timed status toasts,
// drawn above every child.
#include "editor/NewProjectAudioProcessorEditor.h"

#include "editor/TextWrap.h"
#include "editor/UiScale.h"

using vantrelo::roundToIntEven;

namespace
{
// updateToast passes this fixed step to each toast's tick, so toast timing advances by one
// sixtieth of a second per updateToasts call, whatever time has really passed between calls.
constexpr float tickSeconds = 1.0f / 60.0f;
// layoutStatusToast drops every wrapped line after the third, so a long message loses its tail
// instead of making the box taller.
constexpr int maxToastLines = 3;

// Expands the rectangle by amount on all four sides, clamping width and height at zero so a large
// negative amount yields an empty rectangle rather than a negative size; for example (10, 10, 20,
// 5) grown by 8 becomes (2, 2, 36, 21).
juce::Rectangle<int> grownBy (juce::Rectangle<int> area, int amount)
{
    return { area.getX() - amount, area.getY() - amount, juce::jmax (0, area.getWidth() + 2 * amount),
             juce::jmax (0, area.getHeight() + 2 * amount) };
}

// The text with an ellipsis that fits the width (the whole text when it fits).
juce::String fitWithEllipsis (const juce::String& text, const juce::Font& font, int width)
{
    // Fast path: the text is measured once and returned untouched when it already fits.
    if (vantrelo::textWidthRoundedUp (text, font) <= width)
        return text;

    // One-character ellipsis appended to each shortened candidate.
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    // Prefixes are tried from one character shorter down to one character, so the first that fits
    // is the longest; trimEnd stops a trailing space from sitting before the ellipsis, and each
    // attempt measures the text again.
    for (auto length = text.length() - 1; length > 0; --length)
    {
        const auto candidate = text.substring (0, length).trimEnd() + ellipsis;
        if (vantrelo::textWidthRoundedUp (candidate, font) <= width)
            return candidate;
    }
    // Reached when even a one-character prefix plus the ellipsis is too wide, or when the text is
    // a single character; the bare ellipsis may itself be wider than the width.
    return ellipsis;
}
} // namespace

//==============================================================================
// Toasts.

void NewProjectAudioProcessorEditor::showStatusToast (ToastTarget target, const juce::String& text)
{
    // Any target other than main selects the browser toast and the browser duration.
    auto& toast = target == ToastTarget::main ? mainToast : browserToast;
    const auto seconds = target == ToastTarget::main ? vantrelo::StatusToast::mainSeconds : vantrelo::StatusToast::browserSeconds;

    // Only a change reported by show triggers a repaint; the area is grown by 8 scaled pixels so
    // the drop shadow, which is drawn 7 scaled pixels around the box, is repainted as well.
    if (toast.show (text, seconds))
        repaintArea (grownBy (getToastArea (target), scaledInt (8)));
}

std::function<void (const juce::String&)> NewProjectAudioProcessorEditor::makeStatusToastCallback (ToastTarget target)
{
    // The SafePointer becomes null once the editor is deleted, so a callback stored elsewhere and
    // called later is simply ignored; the target is captured by value.
    return [editor = juce::Component::SafePointer<NewProjectAudioProcessorEditor> (this), target] (const juce::String& text)
    {
        if (auto* e = editor.getComponent())
            e->showStatusToast (target, text);
    };
}

juce::Rectangle<int> NewProjectAudioProcessorEditor::getToastArea (ToastTarget target) const
{
    // The main toast is centred on the matrix strip and the browser toast on the BIN frame, which
    // paintOverChildren then insets.
    return target == ToastTarget::main ? layout.matrixStrip : binFrameBounds;
}

void NewProjectAudioProcessorEditor::updateToasts()
{
    // Both toasts are stepped on every call, whether or not they are visible.
    updateToast (mainToast, getToastArea (ToastTarget::main));
    updateToast (browserToast, getToastArea (ToastTarget::browser));
}

void NewProjectAudioProcessorEditor::updateToast (vantrelo::StatusToast& toast, juce::Rectangle<int> area)
{
    // A repaint is requested only when tick reports a change, using the same grown area as
    // showStatusToast.
    if (toast.tick (tickSeconds))
        repaintArea (grownBy (area, scaledInt (8)));
}

void NewProjectAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    // The main toast is drawn only while the browser is essentially closed, and the browser toast
    // only while it is open, so at most one toast shows at a time.
    if (mainToast.alpha > 0.001f && browserAmount < 0.01f)
        drawStatusToast (g, layout.matrixStrip, mainToast.text, mainToast.alpha);

    // The browser toast also needs a non-empty BIN frame; its opacity is multiplied by
    // browserAmount, so it fades together with the browser.
    if (browserAmount > 0.01f && browserToast.alpha > 0.001f && binFrameBounds.getWidth() >= 1 && binFrameBounds.getHeight() >= 1)
    {
        // The frame is inset by 7 scaled pixels horizontally and 8 vertically, and each size is
        // clamped at zero.
        const auto inset = scaledInt (7), insetY = scaledInt (8);
        const juce::Rectangle<int> area { binFrameBounds.getX() + inset, binFrameBounds.getY() + insetY,
                                          juce::jmax (0, binFrameBounds.getWidth() - 2 * inset),
                                          juce::jmax (0, binFrameBounds.getHeight() - 2 * insetY) };
        drawStatusToast (g, area, browserToast.text, browserAmount * browserToast.alpha);
    }
}

NewProjectAudioProcessorEditor::StatusToastLayout NewProjectAudioProcessorEditor::layoutStatusToast (juce::Rectangle<int> area,
                                                                                                     const juce::String& text) const
{
    StatusToastLayout result;
    // A bold 10-pixel font and a 13-pixel line height, both multiplied by the UI scale.
    result.font = juce::Font (juce::FontOptions (10.0f * getUiScaleFactor(), juce::Font::bold));
    const auto padX = scaledInt (12), padY = scaledInt (8);
    result.lineHeight = scaledInt (13);

    // m is the widest the box may be: the area width minus 16, clamped to between 130 and 300 (all
    // scaled). At scale 1, an area 500 wide gives 300 and an area 100 wide gives 130, so the box
    // can be wider than a small area.
    const auto m = juce::jlimit (scaledInt (130), scaledInt (300), area.getWidth() - scaledInt (16));
    // The wrap width leaves room for the horizontal padding but is never below 60 scaled; with m =
    // 300 and padX = 12 it is 276.
    result.lines = vantrelo::wrapTextToWidth (text, result.font, juce::jmax (scaledInt (60), m - 2 * padX));
    // Removes every line from index maxToastLines onward; this does nothing when there are three
    // lines or fewer.
    result.lines.removeRange (maxToastLines, result.lines.size());

    auto widest = 0;
    for (const auto& line : result.lines)
        widest = juce::jmax (widest, vantrelo::textWidthRoundedUp (line, result.font));

    // The box fits the widest line plus padding, kept between 120 scaled and m; a widest line of
    // 150 at scale 1 gives a box 174 wide.
    const auto boxWidth = juce::jlimit (scaledInt (120), m, widest + 2 * padX);
    // Three lines at scale 1 give 3 * 13 + 16 = 55.
    const auto boxHeight = result.lines.size() * result.lineHeight + 2 * padY;
    // Centred in the area with integer halving, so an odd difference leaves the extra pixel on the
    // right or bottom, and a box larger than the area extends past its edges.
    result.box = { area.getX() + area.getWidth() / 2 - boxWidth / 2, area.getY() + area.getHeight() / 2 - boxHeight / 2, boxWidth, boxHeight };
    // The text rectangle is the box minus its padding, so a line is fitted to boxWidth - 24 at
    // scale 1; a word longer than the wrap width still needs the ellipsis pass.
    result.text = result.box.reduced (padX, padY);

    // A line too wide for the box ends with an ellipsis where it is cut.
    for (auto& line : result.lines)
        line = fitWithEllipsis (line, result.font, result.text.getWidth());

    return result;
}

void NewProjectAudioProcessorEditor::drawStatusToast (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text,
                                                      float opacity) const
{
    // Writing !(opacity > 0.001f) also rejects a NaN opacity, which would fail a plain comparison
    // either way.
    if (area.getWidth() <= 0 || area.getHeight() <= 0 || text.isEmpty() || ! (opacity > 0.001f))
        return;

    // Every alpha below is derived from this clamped value, so the shadow, fill, border and text
    // all fade together.
    const auto a = juce::jlimit (0.0f, 1.0f, opacity);
    const auto toast = layoutStatusToast (area, text);
    const auto radius = 4.0f * getUiScaleFactor();

    juce::Path outline;
    outline.addRoundedRectangle (toast.box.toFloat(), radius);
    // Shadow alpha is 0.55 of the toast opacity; at full opacity that rounds to 140 out of 255,
    // drawn with a 7-pixel scaled radius and no offset.
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) roundToIntEven (0.55f * a * 255.0f)), scaledInt (7), {})
        .drawForPath (g, outline);

    // The fill is 90 percent opaque and the border 70 percent, each times a; at a = 0.5 the fill
    // alpha is 114.75, which rounds to 115.
    g.setColour (juce::Colour (0x090b0f).withAlpha ((juce::uint8) roundToIntEven (0.9f * a * 255.0f)));
    g.fillPath (outline);
    g.setColour (juce::Colour (0xd5bf7a).withAlpha ((juce::uint8) roundToIntEven (0.7f * a * 255.0f)));
    g.drawRoundedRectangle (toast.box.toFloat(), radius, scaledStroke (1.0f));

    g.setColour (juce::Colour (0xf6f1e2).withAlpha ((juce::uint8) roundToIntEven (a * 255.0f)));
    g.setFont (toast.font);
    // Lines are stacked from the top of the text rectangle, each given one line height but never
    // more than the height that is left, so drawing stays inside the rectangle.
    auto y = toast.text.getY();
    auto remaining = toast.text.getHeight();
    for (const auto& line : toast.lines)
    {
        const auto h = juce::jmin (remaining, toast.lineHeight);
        // Ellipsis insertion is off here because fitWithEllipsis has already shortened each line
        // to the text width.
        g.drawText (line, toast.text.getX(), y, toast.text.getWidth(), h, juce::Justification::centred, false);
        y += h;
        remaining -= h;
    }
}

//==============================================================================
// Tooltips.

bool NewProjectAudioProcessorEditor::isTooltipSuppressed (juce::Point<int> mouse) const
{
    // Tooltips are held back while any popup, name edit or drag is active, while any mouse button
    // is held, or while the pointer is outside the editor.
    return aboutOpen || uiScaleCalloutOpen || linkDropDown.isOpen() || nameEditActive || indicatorStrip.isDragging()
           || matrixGrid.isDraggingHandle()
           || modifiersNow().isAnyMouseButtonDown() || ! getLocalBounds().contains (mouse);
}

vantrelo::TooltipController::Context NewProjectAudioProcessorEditor::makeTooltipContext()
{
    // Each field is a lambda that reads the editor's state when the controller calls it, not when
    // the context is built.
    vantrelo::TooltipController::Context context;
    context.scale = [this] { return getUiScaleFactor(); };
    context.bounds = [this] { return getLocalBounds(); };
    context.suppressed = [this] (juce::Point<int> mouse) { return isTooltipSuppressed (mouse); };
    context.browserOpen = [this] { return browserOpen; };
    return context;
}

void NewProjectAudioProcessorEditor::setUpTooltips()
{
    using View = TooltipController::View;
    // Wraps a constant text in a TextSource that returns the same string on every call.
    const auto fixed = [] (const char* text) { return TooltipController::TextSource ([t = juce::String (text)] { return t; }); };

    // The main view, in the order it is searched.
    tooltips.addControl (View::main, samplesButton, "button.samples", "Open or close the sample browser.");
    // The text is chosen each time the tooltip is shown, so it follows the button's current toggle
    // state.
    tooltips.addControl (View::main, liveModeButton, "button.live", [this]
    {
        return juce::String (liveModeButton.getToggleState()
                                 ? "Live Mode is active.\nLow-latency detection for live performance and maximum responsiveness.\n"
                                   "Onset precision may be less accurate.\nClick to switch to Studio Mode."
                                 : "Studio Mode is active.\nHigh onset precision, best for drum replacement.\nClick to switch to Live Mode.");
    });
    tooltips.addControl (View::main, linkButton, "button.link", "Choose plugin instances to link for bleed control.");
    tooltips.addControl (View::main, trimButton, "button.autoTrim", "Auto-trims silence before the transient for all samples loaded into the matrix.");
    tooltips.addControl (View::main, autoButton, "button.matrixMode", "Switch the active matrix slot between automatic and manual mapping.");
    tooltips.addControl (View::main, velocityPriorityButton, "button.matrixVelocityPriority", "Velocity-priority auto placement for the active matrix slot.");
    tooltips.addControl (View::main, roundRobinPriorityButton, "button.matrixRoundRobinPriority",
                         "Round-robin-priority auto placement for the active matrix slot.");
    tooltips.addControl (View::main, undoButton, "button.matrixUndo", "Undo the last matrix edit.");
    // Keys use the zero-based index, while the text shows i + 1, so slot 0 is described as slot 1.
    for (int i = 0; i < numSlots; ++i)
        tooltips.addControl (View::main, slotButtons[(size_t) i], "button.matrixSlot." + juce::String (i),
                             "Show matrix layer slot " + juce::String (i + 1) + ".\nDouble-click to mute/unmute this slot.");
    tooltips.addControl (View::main, uiScaleButton, "button.uiScale", "Change UI scale.");

    // Knobs: the knob and its caption share one key and one hover rectangle.
    for (size_t k = 0; k < knobs.size(); ++k)
        tooltips.addKnob (knobs[k], knobCaptions[k], vantrelo::knobTable[k]);

    // Builds a getter from a pointer to a LayoutRectangles member; reading layout when called lets
    // the hover areas follow relayouts.
    const auto area = [this] (juce::Rectangle<int> LayoutRectangles::*member) { return [this, member] { return layout.*member; }; };
    tooltips.addArea (area (&LayoutRectangles::velocityCurvePanel), "velocityCurve", fixed ("Velocity response curve.\nDrag up/down to reshape, double-click to reset."));
    tooltips.addArea (area (&LayoutRectangles::rrModeCell), "indicator.rrMode", fixed ("Round-robin mode.\nClick to cycle CYCLE / RANDOM / NOREP."));
    tooltips.addArea (area (&LayoutRectangles::rrResetCell), "indicator.rrReset", fixed ("Round-robin reset behavior.\nClick to choose OFF / HOST / TIMEOUT."));
    tooltips.addArea (area (&LayoutRectangles::phaseCell), "indicator.phase", fixed ("Sample phase invert.\nClick to toggle polarity."));
    tooltips.addArea (area (&LayoutRectangles::hpfCell), "indicator.hpf", fixed ("Input high-pass filter.\nDrag horizontally to edit, double-click to reset."));
    tooltips.addArea (area (&LayoutRectangles::lpfCell), "indicator.lpf", fixed ("Input low-pass filter.\nDrag horizontally to edit, double-click to reset."));
    // The text reads the current link selection and asks for an instance to be chosen when none is
    // selected.
    tooltips.addArea (area (&LayoutRectangles::linkCell), "indicator.linkMode", [this]
    {
        return juce::String (connection.getSelectedLinkIds().empty() ? "Link processing mode.\nChoose at least one LINK instance first."
                                                                     : "Link processing mode.\nClick to cycle ON / OFF.");
    });
    tooltips.addArea (area (&LayoutRectangles::nameCell), "indicator.name", fixed ("Instance display name.\nClick to edit the name shown in LINK menus."));
    tooltips.addArea (area (&LayoutRectangles::waveCell), "wave", fixed ("Preview of the loaded sample transient."));

    // Matrix cells: the grid's own cell hit test, so the gaps between cells have no tooltip.
    tooltips.addFinder (View::main, [this] (juce::Point<int> p) -> std::optional<TooltipHit>
    {
        // layer and row are filled in only by a successful hit test; a miss returns nullopt so the
        // search continues.
        if (int layer = -1, row = -1; hitTestMatrixCell (p.toFloat(), layer, row))
            return matrixCellTooltip (layer, row);
        return std::nullopt;
    });

    tooltips.addArea (area (&LayoutRectangles::meters), "meters", fixed ("Input and output meters with peak hold."));
    // The logo area is given in unscaled coordinates and scaled again on each query.
    tooltips.addArea ([this] { return scaledRect ({ 17, 11, 156, 46 }); }, "logo", fixed ("Open plugin information."));

    // The sample browser's elements while it is open.
    for (const auto& [control, key, text] : {
             // Each control is cast to const Component* so that every tuple has the same type and
             // the braced list can deduce a single element type.
             std::make_tuple ((const juce::Component*) &backButton, "browser.back", "Go back to the previous folder."),
             std::make_tuple ((const juce::Component*) &upButton, "browser.up", "Move one folder up."),
             std::make_tuple ((const juce::Component*) &placesButton, "browser.places", "Open quick locations and recent sample folders."),
             std::make_tuple ((const juce::Component*) &previewButton, "browser.preview", "Toggle auto-preview when selecting audio files."),
             std::make_tuple ((const juce::Component*) &addSelectedButton, "browser.addSelected", "Add selected audio files from this column to BIN."),
             std::make_tuple ((const juce::Component*) &addAllButton, "browser.addAll", "Add all audio files from the current folder to BIN."),
             std::make_tuple ((const juce::Component*) &removeButton, "browser.remove", "Remove selected files from BIN."),
             std::make_tuple ((const juce::Component*) &clearButton, "browser.clear", "Clear BIN without changing loaded slots until LOAD BIN."),
             std::make_tuple ((const juce::Component*) &loadBinButton, "browser.loadBin", "Load BIN into slots and run tag/RMS sorting."),
             std::make_tuple ((const juce::Component*) &closeBrowserButton, "browser.cancel", "Close browser."),
             std::make_tuple ((const juce::Component*) &pathBar, "browser.path", "Current folder path.\nClick to jump to a parent folder."),
         })
        tooltips.addControl (View::browser, *control, key, text);

    // The BIN list, then the column lists: a row whose name does not fit tells it, a row whose name fits
    // ends the search, the space below the rows tells what the list is for.
    tooltips.addList (View::browser, *binList, getBrowserListRows (-1), "browser.bin.file", "browser.bin",
                      "BIN is the staged sample set.\nLOAD BIN applies sorting to plugin slots.");
    // Each column gets its own empty-space key, browser.column0, browser.column1 and so on, but
    // all share one file-row key.
    for (int k = 0; k < numBrowserColumns; ++k)
        tooltips.addList (View::browser, *columnLists[(size_t) k], getBrowserListRows (k), "browser.column.file", "browser.column" + juce::String (k),
                          "Browse folders and supported audio files.\nDouble-click audio to add it to BIN.");
}

void NewProjectAudioProcessorEditor::updateTooltip (float elapsedSeconds, juce::Point<int> mouse)
{
    tooltips.tick (elapsedSeconds, mouse);
}

NewProjectAudioProcessorEditor::TooltipHit NewProjectAudioProcessorEditor::matrixCellTooltip (int layer, int row) const
{
    const auto grid = computeMatrixGrid (layout.matrixStrip, getUiScaleFactor());
    // The cell origin steps by cell size plus gap from a leading gap; with gap 2, cellWidth 20 and
    // layer 3, x is grid.x + 2 + 66 = grid.x + 68, rounded to even.
    const juce::Rectangle<int> cellBounds { roundToIntEven (grid.x + grid.gap + (float) layer * (grid.cellWidth + grid.gap)),
                                            roundToIntEven (grid.y + grid.gap + (float) row * (grid.cellHeight + grid.gap)),
                                            roundToIntEven (grid.cellWidth), roundToIntEven (grid.cellHeight) };
    // The active slot is clamped into the valid range, so an out-of-range value still reads a real
    // slot.
    const auto cell = connection.getMatrixCell (juce::jlimit (0, numSlots - 1, connection.getActiveSlot()), layer, row);
    return TooltipController::matrixCellTooltip (cell, layer, row, cellBounds);
}

// The browser's lists' rows: browser/NewProjectAudioProcessorEditorBrowser.cpp.
