// The editor's own tooltips (a bubble shown after the mouse has rested 1.5 s on one element) and its two
// timed status toasts, drawn above every child.
#include "editor/NewProjectAudioProcessorEditor.h"

#include "browser/BrowserFolderListing.h"

#include "editor/TextWrap.h"
#include "editor/UiScale.h"

using vantrelo::roundToIntEven;

namespace
{
constexpr float tooltipDelaySeconds = 1.5f;
constexpr float tickSeconds = 1.0f / 60.0f;
constexpr int maxToastLines = 3;

juce::Rectangle<int> grownBy (juce::Rectangle<int> area, int amount)
{
    return { area.getX() - amount, area.getY() - amount, juce::jmax (0, area.getWidth() + 2 * amount),
             juce::jmax (0, area.getHeight() + 2 * amount) };
}

// A control matches when it is visible and the point lies in its bounds.
bool hits (const juce::Component& c, juce::Point<int> p)
{
    return c.isVisible() && c.getBounds().contains (p);
}

// The text with an ellipsis that fits the width (the whole text when it fits).
juce::String fitWithEllipsis (const juce::String& text, const juce::Font& font, int width)
{
    if (vantrelo::textWidthRoundedUp (text, font) <= width)
        return text;

    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    for (auto length = text.length() - 1; length > 0; --length)
    {
        const auto candidate = text.substring (0, length).trimEnd() + ellipsis;
        if (vantrelo::textWidthRoundedUp (candidate, font) <= width)
            return candidate;
    }
    return ellipsis;
}
} // namespace

//==============================================================================
// Toasts.

void NewProjectAudioProcessorEditor::showStatusToast (ToastTarget target, const juce::String& text)
{
    auto& toast = target == ToastTarget::main ? mainToast : browserToast;
    const auto seconds = target == ToastTarget::main ? vantrelo::StatusToast::mainSeconds : vantrelo::StatusToast::browserSeconds;

    if (toast.show (text, seconds))
        repaintArea (grownBy (getToastArea (target), scaledInt (8)));
}

std::function<void (const juce::String&)> NewProjectAudioProcessorEditor::makeStatusToastCallback (ToastTarget target)
{
    return [editor = juce::Component::SafePointer<NewProjectAudioProcessorEditor> (this), target] (const juce::String& text)
    {
        if (auto* e = editor.getComponent())
            e->showStatusToast (target, text);
    };
}

juce::Rectangle<int> NewProjectAudioProcessorEditor::getToastArea (ToastTarget target) const
{
    return target == ToastTarget::main ? layout.matrixStrip : binFrameBounds;
}

void NewProjectAudioProcessorEditor::updateToasts()
{
    updateToast (mainToast, getToastArea (ToastTarget::main));
    updateToast (browserToast, getToastArea (ToastTarget::browser));
}

void NewProjectAudioProcessorEditor::updateToast (vantrelo::StatusToast& toast, juce::Rectangle<int> area)
{
    if (toast.tick (tickSeconds))
        repaintArea (grownBy (area, scaledInt (8)));
}

void NewProjectAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    if (mainToast.alpha > 0.001f && browserAmount < 0.01f)
        drawStatusToast (g, layout.matrixStrip, mainToast.text, mainToast.alpha);

    if (browserAmount > 0.01f && browserToast.alpha > 0.001f && binFrameBounds.getWidth() >= 1 && binFrameBounds.getHeight() >= 1)
    {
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
    result.font = juce::Font (juce::FontOptions (10.0f * getUiScaleFactor(), juce::Font::bold));
    const auto padX = scaledInt (12), padY = scaledInt (8);
    result.lineHeight = scaledInt (13);

    const auto m = juce::jlimit (scaledInt (130), scaledInt (300), area.getWidth() - scaledInt (16));
    result.lines = vantrelo::wrapTextToWidth (text, result.font, juce::jmax (scaledInt (60), m - 2 * padX));
    result.lines.removeRange (maxToastLines, result.lines.size());

    auto widest = 0;
    for (const auto& line : result.lines)
        widest = juce::jmax (widest, vantrelo::textWidthRoundedUp (line, result.font));

    const auto boxWidth = juce::jlimit (scaledInt (120), m, widest + 2 * padX);
    const auto boxHeight = result.lines.size() * result.lineHeight + 2 * padY;
    result.box = { area.getX() + area.getWidth() / 2 - boxWidth / 2, area.getY() + area.getHeight() / 2 - boxHeight / 2, boxWidth, boxHeight };
    result.text = result.box.reduced (padX, padY);

    // A line too wide for the box ends with an ellipsis where it is cut.
    for (auto& line : result.lines)
        line = fitWithEllipsis (line, result.font, result.text.getWidth());

    return result;
}

void NewProjectAudioProcessorEditor::drawStatusToast (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text,
                                                      float opacity) const
{
    if (area.getWidth() <= 0 || area.getHeight() <= 0 || text.isEmpty() || ! (opacity > 0.001f))
        return;

    const auto a = juce::jlimit (0.0f, 1.0f, opacity);
    const auto toast = layoutStatusToast (area, text);
    const auto radius = 4.0f * getUiScaleFactor();

    juce::Path outline;
    outline.addRoundedRectangle (toast.box.toFloat(), radius);
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) roundToIntEven (0.55f * a * 255.0f)), scaledInt (7), {})
        .drawForPath (g, outline);

    g.setColour (juce::Colour (0x090b0f).withAlpha ((juce::uint8) roundToIntEven (0.9f * a * 255.0f)));
    g.fillPath (outline);
    g.setColour (juce::Colour (0xd5bf7a).withAlpha ((juce::uint8) roundToIntEven (0.7f * a * 255.0f)));
    g.drawRoundedRectangle (toast.box.toFloat(), radius, scaledStroke (1.0f));

    g.setColour (juce::Colour (0xf6f1e2).withAlpha ((juce::uint8) roundToIntEven (a * 255.0f)));
    g.setFont (toast.font);
    auto y = toast.text.getY();
    auto remaining = toast.text.getHeight();
    for (const auto& line : toast.lines)
    {
        const auto h = juce::jmin (remaining, toast.lineHeight);
        g.drawText (line, toast.text.getX(), y, toast.text.getWidth(), h, juce::Justification::centred, false);
        y += h;
        remaining -= h;
    }
}

//==============================================================================
// Tooltips.

bool NewProjectAudioProcessorEditor::isTooltipSuppressed (juce::Point<int> mouse) const
{
    return aboutOpen || uiScaleCalloutOpen || linkListOpen || nameEditActive || curveDragActive || filterDragMode != 0
           || matrixGrid.isDraggingHandle()
           || modifiersNow().isAnyMouseButtonDown() || ! getLocalBounds().contains (mouse);
}

void NewProjectAudioProcessorEditor::updateTooltip (float tickTime, juce::Point<int> mouse)
{
    const auto suppressed = isTooltipSuppressed (mouse);
    // A press since the last tick (one released before this tick too, as a tap on a touchpad gives) may
    // have changed what lies under the pointer: what is there is found anew and its clock starts again.
    const auto clicks = juce::Desktop::getInstance().getMouseButtonClickCounter();
    const auto clicked = clicks != lastTooltipClickCount;
    lastTooltipClickCount = clicks;
    if (clicked)
    {
        hoverKey.clear();
        hoverSeconds = 0.0f;
    }

    const auto wasCounting = hoverKey.isNotEmpty() && ! lastTooltipSuppressed;
    const auto changed = mouse != lastTooltipMouse || suppressed != lastTooltipSuppressed || hoverKey.isEmpty();
    lastTooltipMouse = mouse;
    lastTooltipSuppressed = suppressed;

    if (changed)
    {
        if (const auto hit = suppressed ? std::nullopt : findTooltipAt (mouse))
        {
            if (hit->key != hoverKey)
            {
                hoverKey = hit->key;
                hoverSeconds = 0.0f;
            }
            else
            {
                hoverSeconds += tickTime;
            }
            hoverText = hit->text;
            hoverBounds = hit->bounds;
        }
        else
        {
            hoverKey.clear();
            hoverText.clear();
            hoverBounds = {};
            hoverSeconds = 0.0f;
        }
    }
    else if (wasCounting)
    {
        hoverSeconds += tickTime;
    }

    if (hoverKey.isEmpty() || hoverSeconds < tooltipDelaySeconds)
    {
        shownText.clear();
        shownTarget = {};
        hideTooltipBubble();
        return;
    }

    const auto sameAsShown = hoverText == shownText && hoverBounds == shownTarget;
    shownText = hoverText;
    shownTarget = hoverBounds;
    if (shownText.isEmpty())
    {
        hideTooltipBubble();
        return;
    }

    if (sameAsShown && tooltipBubble.isVisible() && ! bubbleBounds.isEmpty())
        return;

    const auto b = computeTooltipBounds (shownText, shownTarget);
    if (b.isEmpty())
    {
        hideTooltipBubble();
        return;
    }

    if (tooltipBubble.getBounds() != b)
        tooltipBubble.setBounds (b);
    bubbleBounds = b;
    tooltipBubble.setText (shownText);
    if (! tooltipBubble.isVisible())
    {
        tooltipBubble.setVisible (true);
        tooltipBubble.toFront (false);
    }
}

void NewProjectAudioProcessorEditor::hideTooltipBubble()
{
    if (tooltipBubble.isVisible())
        tooltipBubble.setVisible (false);
    tooltipBubble.setText ({});
    bubbleBounds = {};
}

juce::Rectangle<int> NewProjectAudioProcessorEditor::computeTooltipBounds (const juce::String& text, juce::Rectangle<int> target) const
{
    if (text.isEmpty())
        return {};

    const auto s = vantrelo::clampUiScaleFactor (getUiScaleFactor());
    const auto px = [s] (float base) { return roundToIntEven (base * s); };
    const auto editorWidth = getWidth(), editorHeight = getHeight();
    const juce::Font font (juce::FontOptions (9.0f * s, juce::Font::plain));

    auto limit = editorWidth - px (12.0f);
    limit = limit < px (108.0f) ? px (108.0f) : juce::jmin (px (208.0f), editorWidth - px (12.0f));

    // The bubble draws its text between two paddings of round(9 s) each (at 150 % together one pixel more
    // than round(18 s)): it is as wide as its widest line and both paddings.
    const auto padding = 2 * px (9.0f);
    const auto lines = vantrelo::wrapTextToWidth (text, font, juce::jmax (px (40.0f), limit - padding));
    auto widest = 0;
    for (const auto& line : lines)
        widest = juce::jmax (widest, vantrelo::textWidthRoundedUp (line, font));

    auto width = widest + padding;
    width = width < 108 ? 108 : juce::jmin (width, limit);
    const auto height = lines.size() * px (12.0f) + px (7.0f) + px (6.0f);

    const auto margin = px (6.0f), gap = px (7.0f);
    auto x = target.getX();
    auto y = target.getBottom() + gap;
    if (x + width > editorWidth - margin)
        x = editorWidth - margin - width;
    if (y + height > editorHeight - margin)
        y = target.getY() - gap - height;

    x = juce::jlimit (margin, juce::jmax (margin, editorWidth - margin - width), x);
    y = juce::jlimit (margin, juce::jmax (margin, editorHeight - margin - height), y);
    return { x, y, width, height };
}

std::optional<NewProjectAudioProcessorEditor::TooltipHit> NewProjectAudioProcessorEditor::findTooltipAt (juce::Point<int> p) const
{
    if (browserOpen)
        return findBrowserTooltipAt (p);

    const auto at = [] (const juce::Component& c, const char* key, const juce::String& text) -> std::optional<TooltipHit>
    { return TooltipHit { key, text, c.getBounds() }; };

    if (hits (samplesButton, p))
        return at (samplesButton, "button.samples", "Open or close the sample browser.");
    if (hits (liveModeButton, p))
        return at (liveModeButton, "button.live",
                   liveModeButton.getToggleState()
                       ? "Live Mode is active.\nLow-latency detection for live performance and maximum responsiveness.\n"
                         "Onset precision may be less accurate.\nClick to switch to Studio Mode."
                       : "Studio Mode is active.\nHigh onset precision, best for drum replacement.\nClick to switch to Live Mode.");
    if (hits (linkButton, p))
        return at (linkButton, "button.link", "Choose plugin instances to link for bleed control.");
    if (hits (trimButton, p))
        return at (trimButton, "button.autoTrim", "Auto-trims silence before the transient for all samples loaded into the matrix.");
    if (hits (autoButton, p))
        return at (autoButton, "button.matrixMode", "Switch the active matrix slot between automatic and manual mapping.");
    if (hits (velocityPriorityButton, p))
        return at (velocityPriorityButton, "button.matrixVelocityPriority", "Velocity-priority auto placement for the active matrix slot.");
    if (hits (roundRobinPriorityButton, p))
        return at (roundRobinPriorityButton, "button.matrixRoundRobinPriority",
                   "Round-robin-priority auto placement for the active matrix slot.");
    if (hits (undoButton, p))
        return at (undoButton, "button.matrixUndo", "Undo the last matrix edit.");
    for (int i = 0; i < numSlots; ++i)
        if (hits (slotButtons[(size_t) i], p))
            return TooltipHit { "button.matrixSlot." + juce::String (i),
                                "Show matrix layer slot " + juce::String (i + 1) + ".\nDouble-click to mute/unmute this slot.",
                                slotButtons[(size_t) i].getBounds() };
    if (hits (uiScaleButton, p))
        return at (uiScaleButton, "button.uiScale", "Change UI scale.");

    // Knobs: the knob and its caption share one key and one hover rectangle.
    static constexpr std::array<std::pair<const char*, const char*>, numKnobs> knobTips { {
        { "knob.input", "Input gain.\nTrims the incoming signal before detection, meters, scope, and dry/wet mix." },
        { "knob.threshold", "Trigger threshold.\nSets the level (threshold) below which the plugin will not trigger from the incoming signal." },
        { "knob.depth", "Detection depth.\nHigher values accept weaker transient detail." },
        { "knob.hold", "Retrigger hold time.\nPrevents repeated triggers after a hit." },
        { "knob.leveling", "Levels triggered sample dynamics.\nClick the knob to show/hide the velocity overlay." },
        { "knob.mix", "Dry/wet blend between input and triggered samples." },
        { "knob.output", "Output gain after sample playback and mix." },
    } };
    for (size_t k = 0; k < (size_t) numKnobs; ++k)
    {
        const auto& knob = knobs[k];
        if (! knob.isVisible())
            continue;
        const auto knobBounds = knob.getBounds(), captionBounds = knobCaptions[k].getBounds();
        const auto area = knobBounds.isEmpty() ? captionBounds : (captionBounds.isEmpty() ? knobBounds : knobBounds.getUnion (captionBounds));
        if (area.contains (p))
            return TooltipHit { knobTips[k].first, knobTips[k].second, area };
    }

    const auto inRect = [p] (juce::Rectangle<int> r, const char* key, const juce::String& text) -> std::optional<TooltipHit>
    {
        if (r.contains (p))
            return TooltipHit { key, text, r };
        return std::nullopt;
    };

    for (const auto& candidate : {
             std::make_tuple (layout.velocityCurvePanel, "velocityCurve", "Velocity response curve.\nDrag up/down to reshape, double-click to reset."),
             std::make_tuple (layout.rrModeCell, "indicator.rrMode", "Round-robin mode.\nClick to cycle CYCLE / RANDOM / NOREP."),
             std::make_tuple (layout.rrResetCell, "indicator.rrReset", "Round-robin reset behavior.\nClick to choose OFF / HOST / TIMEOUT."),
             std::make_tuple (layout.phaseCell, "indicator.phase", "Sample phase invert.\nClick to toggle polarity."),
             std::make_tuple (layout.hpfCell, "indicator.hpf", "Input high-pass filter.\nDrag horizontally to edit, double-click to reset."),
             std::make_tuple (layout.lpfCell, "indicator.lpf", "Input low-pass filter.\nDrag horizontally to edit, double-click to reset."),
         })
        if (auto hit = inRect (std::get<0> (candidate), std::get<1> (candidate), std::get<2> (candidate)))
            return hit;

    if (layout.linkCell.contains (p))
        return TooltipHit { "indicator.linkMode",
                            connection.getSelectedLinkIds().empty() ? "Link processing mode.\nChoose at least one LINK instance first."
                                                                    : "Link processing mode.\nClick to cycle ON / OFF.",
                            layout.linkCell };
    if (auto hit = inRect (layout.nameCell, "indicator.name", "Instance display name.\nClick to edit the name shown in LINK menus."))
        return hit;
    if (auto hit = inRect (layout.waveCell, "wave", "Preview of the loaded sample transient."))
        return hit;

    // Matrix cells: the grid's own cell hit test, so the gaps between cells have no tooltip.
    if (int layer = -1, row = -1; hitTestMatrixCell (p.toFloat(), layer, row))
        return matrixCellTooltip (layer, row);

    if (auto hit = inRect (layout.meters, "meters", "Input and output meters with peak hold."))
        return hit;
    return inRect (scaledRect ({ 17, 11, 156, 46 }), "logo", "Open plugin information.");
}

std::optional<NewProjectAudioProcessorEditor::TooltipHit> NewProjectAudioProcessorEditor::findBrowserTooltipAt (juce::Point<int> p) const
{
    const auto at = [p] (const juce::Component* c, const char* key, const juce::String& text) -> std::optional<TooltipHit>
    {
        if (c != nullptr && hits (*c, p))
            return TooltipHit { key, text, c->getBounds() };
        return std::nullopt;
    };

    for (const auto& candidate : {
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
        if (auto hit = at (std::get<0> (candidate), std::get<1> (candidate), std::get<2> (candidate)))
            return hit;

    // The BIN list, then the column lists: a row whose name does not fit tells it, a row whose name fits
    // ends the search, the space below the rows tells what the list is for.
    if (binList != nullptr && hits (*binList, p))
    {
        if (auto row = findListRowTooltip (*binList, p, getBrowserRowPaths (-1), {}, "browser.bin.file"); row.onRow)
            return row.hit;
        return TooltipHit { "browser.bin", "BIN is the staged sample set.\nLOAD BIN applies sorting to plugin slots.", binList->getBounds() };
    }

    for (int k = 0; k < numBrowserColumns; ++k)
    {
        const auto* list = columnLists[(size_t) k].get();
        if (list != nullptr && hits (*list, p))
        {
            if (auto row = findListRowTooltip (*list, p, getBrowserRowPaths (k), getBrowserFolderRows (k), "browser.column.file"); row.onRow)
                return row.hit;
            return TooltipHit { "browser.column" + juce::String (k),
                                "Browse folders and supported audio files.\nDouble-click audio to add it to BIN.", list->getBounds() };
        }
    }

    return std::nullopt;
}

NewProjectAudioProcessorEditor::TooltipHit NewProjectAudioProcessorEditor::matrixCellTooltip (int layer, int row) const
{
    const auto grid = computeMatrixGrid (layout.matrixStrip, getUiScaleFactor());
    const juce::Rectangle<int> cellBounds { roundToIntEven (grid.x + grid.gap + (float) layer * (grid.cellWidth + grid.gap)),
                                            roundToIntEven (grid.y + grid.gap + (float) row * (grid.cellHeight + grid.gap)),
                                            roundToIntEven (grid.cellWidth), roundToIntEven (grid.cellHeight) };
    const auto where = juce::String (layer) + "." + juce::String (row);
    const auto cell = connection.getMatrixCell (juce::jlimit (0, numSlots - 1, connection.getActiveSlot()), layer, row);

    if (! cell.hasSample)
        return { "matrix.empty." + where,
                 "Drop sample here: Velocity " + juce::String (layer + 1) + " / RR" + juce::String (row + 1), cellBounds };

    const auto source = cell.source == vantrelo::sourceTagged   ? "Tag"
                        : cell.source == vantrelo::sourceByLevel   ? "Auto"
                        : cell.source == vantrelo::sourceManual ? "Manual"
                                                                : "None";
    juce::StringArray lines;
    lines.add (vantrelo::browserFiles::fileTooltipLine (cell.path));
    lines.add ("Velocity: " + juce::String (layer + 1));
    lines.add ("Round Robin: " + juce::String (row + 1));
    lines.add ("Mapped: " + juce::String (source));
    if (! cell.enabled)
        lines.add ("State: Disabled");
    lines.add ("Peak: " + vantrelo::formatDecibels (cell.peak));
    lines.add ("RMS: " + vantrelo::formatDecibels (cell.rms));
    lines.add ("Sample Rate: " + juce::String (cell.sampleRate / 1000.0, 1) + " kHz");
    lines.add ("Length: " + juce::String (cell.durationSeconds, 2) + " s");
    lines.add ("Path: " + cell.path);
    return { "matrix.cell." + where, lines.joinIntoString ("\n"), cellBounds };
}

NewProjectAudioProcessorEditor::ListRowTooltip NewProjectAudioProcessorEditor::findListRowTooltip (
    const juce::ListBox& list, juce::Point<int> p, const juce::StringArray& fullPaths, const std::vector<bool>& folderRows,
    const juce::String& keyPrefix) const
{
    const auto rowHeight = list.getRowHeight();
    const auto* viewport = list.getViewport();
    if (rowHeight <= 0 || viewport == nullptr)
        return {};

    const auto local = p - list.getPosition();
    const auto y = viewport->getViewPositionY() + local.y;
    const auto rows = juce::jmin (list.getListBoxModel() != nullptr ? list.getListBoxModel()->getNumRows() : 0, fullPaths.size());
    if (y < 0 || y / rowHeight >= rows)
        return {};

    const auto row = y / rowHeight;
    const auto& path = fullPaths[row];
    const auto name = vantrelo::browserFiles::rowText (path, false);
    const auto isFolder = (size_t) row < folderRows.size() && folderRows[(size_t) row];
    const auto visibleWidth = list.getVisibleRowWidth();
    const auto room = juce::jmax (0, visibleWidth - scaledInt (isFolder ? 42 : 18));
    const juce::Font font (juce::FontOptions (scaledFloat (10.0f), juce::Font::plain));

    if (juce::GlyphArrangement::getStringWidth (font, name) <= (float) room)
        return { true, std::nullopt };

    const auto rowTop = list.getY() + row * rowHeight - viewport->getViewPositionY();
    return { true, TooltipHit { keyPrefix + "." + juce::String (row) + "." + path, name, { list.getX(), rowTop, visibleWidth, rowHeight } } };
}

// The browser's lists' rows: browser/NewProjectAudioProcessorEditorBrowser.cpp.
