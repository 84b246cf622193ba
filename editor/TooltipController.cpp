/*
 * Finds the registered element under the pointer and drives the hover delay and the bubble from
 * the editor's refresh ticks. Each add call wraps a control, knob, area or list in a Finder
 * closure stored for its view. findAt asks the current view's finders in order and takes the first
 * Hit. tick compares the pointer, the suppression and the press count with the previous tick to
 * decide whether to search again, and accumulates hoverSeconds while the key stays the same. After
 * the delay it sizes the bubble with computeBubbleBounds and shows it.
 */
#include "editor/TooltipController.h"

#include "browser/BrowserFolderListing.h"
#include "editor/TextWrap.h"
#include "editor/UiScale.h"
#include "platform/FileNameBytes.h"

#include <memory>

namespace vantrelo
{
namespace
{
// A control matches when it is visible and the point lies in its bounds.
bool hits (const juce::Component& c, juce::Point<int> p)
{
    return c.isVisible() && c.getBounds().contains (p);
}

size_t indexOf (TooltipController::View view)
{
    // Any view other than main maps to the browser's set at index 1.
    return view == TooltipController::View::main ? 0 : 1;
}
} // namespace

TooltipController::TooltipController (Context c) : context (std::move (c)) {}

float TooltipController::scale() const
{
    // An empty context function falls back to scale 1; for suppression, && short-circuits so an
    // empty function means never suppressed.
    return context.scale ? context.scale() : 1.0f;
}

bool TooltipController::isSuppressed (juce::Point<int> mouse) const
{
    return context.suppressed && context.suppressed (mouse);
}

//==============================================================================
void TooltipController::addControl (View view, const juce::Component& control, const juce::String& key, const juce::String& text)
{
    // The fixed text is captured by value behind a TextSource, so both overloads build the same
    // kind of finder.
    addControl (view, control, key, TextSource ([text] { return text; }));
}

void TooltipController::addControl (View view, const juce::Component& control, const juce::String& key, TextSource text)
{
    // The control is captured by reference and must stay alive as long as this finder can run. The
    // text function is called only on a hit, so its text is read at find time.
    addFinder (view, [&control, key, textOf = std::move (text)] (juce::Point<int> p) -> std::optional<Hit>
    {
        if (hits (control, p))
            return Hit { key, textOf(), control.getBounds() };
        return std::nullopt;
    });
}

void TooltipController::addKnob (const juce::Component& knob, const juce::Component& caption, const KnobSpec& spec)
{
    // The key is built once at registration, e.g. a caption "Attack" gives "knob.attack"; the
    // caption's own visibility is not checked.
    addFinder (View::main, [&knob, &caption, key = "knob." + juce::String (spec.caption).toLowerCase(),
                            text = juce::String (spec.tooltip)] (juce::Point<int> p) -> std::optional<Hit>
    {
        if (! knob.isVisible())
            return std::nullopt;
        const auto knobBounds = knob.getBounds(), captionBounds = caption.getBounds();
        // With an empty caption rectangle the knob's bounds alone are the area, and the other way
        // round; otherwise hovering either one counts as the knob.
        const auto area = knobBounds.isEmpty() ? captionBounds : (captionBounds.isEmpty() ? knobBounds : knobBounds.getUnion (captionBounds));
        if (area.contains (p))
            return Hit { key, text, area };
        return std::nullopt;
    });
}

void TooltipController::addArea (std::function<juce::Rectangle<int>()> area, const juce::String& key, TextSource text)
{
    addFinder (View::main, [areaOf = std::move (area), key, textOf = std::move (text)] (juce::Point<int> p) -> std::optional<Hit>
    {
        // The area is read anew on every search, so an area that moves with layout needs no new
        // registration.
        if (const auto r = areaOf(); r.contains (p))
            return Hit { key, textOf(), r };
        return std::nullopt;
    });
}

TooltipController::ListRows TooltipController::ListRows::of (juce::StringArray fullPaths, std::vector<bool> folderRows)
{
    // Both arrays move into one immutable shared pair held by all three functions, so copies of
    // the ListRows share the data and it lives as long as any of them.
    const auto held = std::make_shared<const std::pair<juce::StringArray, std::vector<bool>>> (std::move (fullPaths), std::move (folderRows));
    // StringArray's operator[] gives an empty string for an out-of-range row. Rows past the end of
    // folderRows count as files, which lets folderRows be shorter than the paths.
    return { [held] { return held->first.size(); }, [held] (int row) { return held->first[row]; },
             [held] (int row) { return row >= 0 && (size_t) row < held->second.size() && held->second[(size_t) row]; } };
}

void TooltipController::addList (View view, const juce::ListBox& list, ListRows rows, const juce::String& rowKeyPrefix,
                                 const juce::String& key, const juce::String& text)
{
    // This finder captures this and the list by reference; the list must outlive the finder.
    addFinder (view, [this, &list, rowsOf = std::move (rows), rowKeyPrefix, key, text] (juce::Point<int> p) -> std::optional<Hit>
    {
        if (! hits (list, p))
            return std::nullopt;
        // A row whose name fits makes this finder answer nothing rather than the list's text, so
        // later finders are still asked. Only points off every row fall back to the list's key and
        // text.
        if (auto row = findListRow (list, p, rowsOf, rowKeyPrefix); row.onRow)
            return row.hit;
        return Hit { key, text, list.getBounds() };
    });
}

void TooltipController::addFinder (View view, Finder finder)
{
    // A view's finders are asked in push order, so an earlier registration wins where areas
    // overlap.
    finders[indexOf (view)].push_back (std::move (finder));
}

//==============================================================================
void TooltipController::tick (float tickTime, juce::Point<int> mouse)
{
    const auto suppressed = isSuppressed (mouse);
    // A press since the last tick (one released before this tick too, as a tap on a touchpad gives) may
    // have changed what lies under the pointer: what is there is found anew and its clock starts again.
    const auto clicks = context.clickCount ? context.clickCount() : juce::Desktop::getInstance().getMouseButtonClickCounter();
    // Any change of the count counts as a press. The first tick compares against 0, so a nonzero
    // count at start also clears the hover.
    const auto clicked = clicks != lastClickCount;
    lastClickCount = clicks;
    if (clicked)
    {
        hoverKey.clear();
        hoverSeconds = 0.0f;
    }

    // This is taken before lastSuppressed is updated: on an unchanged tick the delay advances only
    // when the previous tick had an element and was not suppressed.
    const auto wasCounting = hoverKey.isNotEmpty() && ! lastSuppressed;
    // An empty hover key forces a search every tick, so an element that appears under a resting
    // pointer, or after a press, is found without a move.
    const auto changed = mouse != lastMouse || suppressed != lastSuppressed || hoverKey.isEmpty();
    lastMouse = mouse;
    lastSuppressed = suppressed;

    if (changed)
    {
        if (const auto hit = suppressed ? std::nullopt : findAt (mouse))
        {
            // Finding the same key again, e.g. after a small move inside one control, keeps
            // counting; a different key restarts the delay at 0.
            if (hit->key != hoverKey)
            {
                hoverKey = hit->key;
                hoverSeconds = 0.0f;
            }
            else
            {
                hoverSeconds += tickTime;
            }
            // Text and bounds are refreshed only on ticks that search, not on resting ticks.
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
        // At 30 ticks a second, the 1.5 s delay takes about 45 resting ticks after the tick that
        // found the element.
        hoverSeconds += tickTime;
    }

    // With nothing under the pointer, or before the delay, the shown state is forgotten, so the
    // next appearance is treated as new and the bubble is sized again.
    if (hoverKey.isEmpty() || hoverSeconds < delaySeconds)
    {
        shownText.clear();
        shownTarget = {};
        hideBubble();
        return;
    }

    // This compares with the previous tick's shown text and target; when both match and the bubble
    // is already up, its bounds are not computed again.
    const auto sameAsShown = hoverText == shownText && hoverBounds == shownTarget;
    shownText = hoverText;
    shownTarget = hoverBounds;
    // An element may answer with an empty text: it still holds the hover key, keeping later
    // finders from answering, but shows nothing.
    if (shownText.isEmpty())
    {
        hideBubble();
        return;
    }

    if (sameAsShown && bubble.isVisible() && ! bubbleBounds.isEmpty())
        return;

    const auto b = computeBubbleBounds (shownText, shownTarget);
    if (b.isEmpty())
    {
        hideBubble();
        return;
    }

    if (bubble.getBounds() != b)
        bubble.setBounds (b);
    bubbleBounds = b;
    bubble.setText (shownText);
    if (! bubble.isVisible())
    {
        // toFront(false) raises the bubble above its siblings without taking keyboard focus.
        bubble.setVisible (true);
        bubble.toFront (false);
    }
}

void TooltipController::hideBubble()
{
    if (bubble.isVisible())
        bubble.setVisible (false);
    // Clearing the text means a later setText with the same string counts as a change, so a
    // re-shown bubble repaints.
    bubble.setText ({});
    bubbleBounds = {};
}

std::optional<TooltipController::Hit> TooltipController::findAt (juce::Point<int> p) const
{
    // While the browser is open its finders replace the main view's entirely.
    const auto view = context.browserOpen && context.browserOpen() ? View::browser : View::main;
    for (const auto& finder : finders[indexOf (view)])
        if (auto hit = finder (p))
            return hit;
    return std::nullopt;
}

juce::Rectangle<int> TooltipController::computeBubbleBounds (const juce::String& text, juce::Rectangle<int> target) const
{
    if (text.isEmpty())
        return {};

    const auto s = clampUiScaleFactor (scale());
    const auto px = [s] (float base) { return roundToIntEven (base * s); };
    const auto area = context.bounds ? context.bounds() : juce::Rectangle<int>();
    const auto editorWidth = area.getWidth(), editorHeight = area.getHeight();
    const juce::Font font (juce::FontOptions (9.0f * s, juce::Font::plain));

    auto limit = editorWidth - px (12.0f);
    // limit is the widest the bubble may be: px(108) when the editor is narrower than that plus
    // 12, otherwise the editor width less px(12), capped at px(208). At scale 1 a 500-pixel editor
    // gives 208 and a 100-pixel one gives 108.
    limit = limit < px (108.0f) ? px (108.0f) : juce::jmin (px (208.0f), editorWidth - px (12.0f));

    // The bubble draws its text between two paddings of round(9 s) each (at 150 % together one pixel more
    // than round(18 s)): it is as wide as its widest line and both paddings.
    const auto padding = 2 * px (9.0f);
    // The text is wrapped to the inside of the widest bubble, never narrower than px(40); the
    // bubble then shrinks to its widest line.
    const auto lines = wrapTextToWidth (text, font, juce::jmax (px (40.0f), limit - padding));
    auto widest = 0;
    for (const auto& line : lines)
        widest = juce::jmax (widest, textWidthRoundedUp (line, font));

    auto width = widest + padding;
    // e.g. a one-word tip 30 pixels wide at scale 1 gives 30 + 18 = 48, raised to 108; a wider one
    // is held at limit.
    width = width < 108 ? 108 : juce::jmin (width, limit);
    // e.g. three lines at scale 1 give 36 + 7 + 6 = 49, matching the bubble's paint layout.
    const auto height = lines.size() * px (12.0f) + px (7.0f) + px (6.0f);

    const auto margin = px (6.0f), gap = px (7.0f);
    // The bubble starts below the target at its left edge. It moves left when it would pass the
    // right margin, and flips above the target when it would pass the bottom margin.
    auto x = target.getX();
    auto y = target.getBottom() + gap;
    if (x + width > editorWidth - margin)
        x = editorWidth - margin - width;
    if (y + height > editorHeight - margin)
        y = target.getY() - gap - height;

    // The final clamp keeps the bubble inside the margins. Where the editor is smaller than the
    // bubble plus its margins, jmax pins it at the top-left margin rather than handing jlimit an
    // inverted range.
    x = juce::jlimit (margin, juce::jmax (margin, editorWidth - margin - width), x);
    y = juce::jlimit (margin, juce::jmax (margin, editorHeight - margin - height), y);
    return { x, y, width, height };
}

TooltipController::ListRow TooltipController::findListRow (const juce::ListBox& list, juce::Point<int> p,
                                                            const juce::StringArray& fullPaths,
                                                            const std::vector<bool>& folderRows,
                                                            const juce::String& keyPrefix) const
{
    // ListRows::of takes both arrays by value, so this overload copies them into shared storage
    // for the call.
    return findListRow (list, p, ListRows::of (fullPaths, folderRows), keyPrefix);
}

TooltipController::ListRow TooltipController::findListRow (const juce::ListBox& list, juce::Point<int> p, const ListRows& listRows,
                                                            const juce::String& keyPrefix) const
{
    const auto rowHeight = list.getRowHeight();
    const auto* viewport = list.getViewport();
    // Without a row height or viewport no row can be located, so the point counts as off every
    // row.
    if (rowHeight <= 0 || viewport == nullptr)
        return {};

    // p is in editor coordinates. Subtracting the list's position and adding the scroll gives
    // content space, e.g. a list at y 100 scrolled by 40 puts p.y 130 at 70, which is row 3 for
    // rows 20 high.
    const auto local = p - list.getPosition();
    const auto y = viewport->getViewPositionY() + local.y;
    const auto named = listRows.count && listRows.path ? listRows.count() : 0;
    // Only rows that both the model and the names know are hit-tested, so names out of step with
    // the model are never read past either count.
    const auto rows = juce::jmin (list.getListBoxModel() != nullptr ? list.getListBoxModel()->getNumRows() : 0, named);
    // y < 0 is checked first because integer division truncates toward zero and would put a small
    // negative y on row 0.
    if (y < 0 || y / rowHeight >= rows)
        return {};

    const auto row = y / rowHeight;
    const auto path = listRows.path (row);
    const auto name = browserFiles::rowText (path, false);
    const auto isFolder = listRows.isFolder && listRows.isFolder (row);
    const auto visibleWidth = list.getVisibleRowWidth();
    const auto s = scale();
    // Folder rows reserve 42 scaled pixels and file rows 18, e.g. a 200-pixel row at scale 1
    // leaves a folder name 158 pixels.
    const auto room = juce::jmax (0, visibleWidth - roundToIntEven ((float) (isFolder ? 42 : 18) * s));
    const juce::Font font (juce::FontOptions (10.0f * s, juce::Font::plain));

    // A resting pointer asks for the same row every tick: its name is measured once.
    if (name != measuredName || ! juce::exactlyEqual (font.getHeight(), measuredFontHeight))
    {
        measuredName = name;
        measuredFontHeight = font.getHeight();
        measuredWidth = juce::GlyphArrangement::getStringWidth (font, name);
    }
    // A name that fits gives no tooltip but still counts as on a row.
    if (measuredWidth <= (float) room)
        return { true, std::nullopt };

    // rowTop reverses the step above back to editor coordinates, so the hover rectangle sits over
    // the visible row even when scrolled.
    const auto rowTop = list.getY() + row * rowHeight - viewport->getViewPositionY();
    // The key includes the row and its path, so scrolling a different name under a resting pointer
    // restarts the delay.
    return { true, Hit { keyPrefix + "." + juce::String (row) + "." + path, name, { list.getX(), rowTop, visibleWidth, rowHeight } } };
}

TooltipController::Hit TooltipController::matrixCellTooltip (const MatrixCellInfo& cell, int layer, int row, juce::Rectangle<int> cellBounds)
{
    // Layer and row go into the key as they are and into the text plus one, e.g. layer 0, row 2
    // gives "matrix.cell.0.2", "Velocity: 1" and "Round Robin: 3".
    const auto where = juce::String (layer) + "." + juce::String (row);

    if (! cell.hasSample)
        return { "matrix.empty." + where,
                 "Drop sample here: Velocity " + juce::String (layer + 1) + " / RR" + juce::String (row + 1), cellBounds };

    // Any source value other than the three known ones reads as "None".
    const auto source = cell.source == sourceTagged    ? "Tag"
                        : cell.source == sourceByLevel ? "Auto"
                        : cell.source == sourceManual  ? "Manual"
                                                       : "None";
    juce::StringArray lines;
    lines.add (browserFiles::fileTooltipLine (cell.path));

    // A cell whose file did not load: why, its place and its path (it has no analysis values).
    if (cell.isUnloaded())
    {
        // Any problem other than a missing file reads as unreadable.
        lines.add (cell.fileProblem == CellFileProblem::missing ? "Not loaded: the file is missing."
                                                                : "Not loaded: the file cannot be read.");
        lines.add ("Velocity: " + juce::String (layer + 1));
        lines.add ("Round Robin: " + juce::String (row + 1));
        lines.add ("Mapped: " + juce::String (source));
        if (! cell.enabled)
            lines.add ("State: Disabled");
        lines.add ("Path: " + cell.path);
        return { "matrix.cell." + where, lines.joinIntoString ("\n"), cellBounds };
    }

    lines.add ("Velocity: " + juce::String (layer + 1));
    lines.add ("Round Robin: " + juce::String (row + 1));
    lines.add ("Mapped: " + juce::String (source));
    if (! cell.enabled)
        lines.add ("State: Disabled");
    // Peak and RMS are linear levels that formatDecibels turns into dB, so levels at or below 1e-9
    // show "-inf dB".
    lines.add ("Peak: " + formatDecibels (cell.peak));
    lines.add ("RMS: " + formatDecibels (cell.rms));
    // The rate in Hz is shown in kHz with one decimal, e.g. 44100 gives "44.1 kHz".
    lines.add ("Sample Rate: " + juce::String (cell.sampleRate / 1000.0, 1) + " kHz");
    lines.add ("Length: " + juce::String (cell.durationSeconds, 2) + " s");
    lines.add ("Path: " + fileNameBytes::displayText (cell.path));
    return { "matrix.cell." + where, lines.joinIntoString ("\n"), cellBounds };
}
} // namespace vantrelo
