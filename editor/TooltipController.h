#pragma once

#include "editor/KnobTable.h"
#include "editor/TooltipBubble.h"
#include "samples/SlotMatrixTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace vantrelo
{
// The editor's own tooltips: which element lies under the pointer (its key, text and hover rectangle),
// the hover delay over the editor's refresh ticks (the bubble shows once the pointer has rested 1.5 s on
// one element), and the bubble's place and text. A plain object the editor owns, not a component: the
// editor registers its elements with it, in the order they are asked, for its main view and for the
// sample browser, and adds the bubble as its last child. What it needs of the editor is in its Context.
// Message thread only.
class TooltipController
{
public:
    // An element under the pointer: its key (two places with one key are one element to the delay), its
    // text and the rectangle the bubble stands next to, in editor coordinates.
    struct Hit
    {
        juce::String key, text;
        juce::Rectangle<int> bounds;
    };

    // What the controller asks of its editor. Empty functions: scale 1, empty bounds, never suppressed, the
    // main view, the desktop's count of mouse presses.
    struct Context
    {
        std::function<float()> scale;                      // the editor's UI scale factor
        std::function<juce::Rectangle<int>()> bounds;      // the editor's own bounds, where the bubble stays
        std::function<bool (juce::Point<int>)> suppressed; // no tooltip at a point now (a drag, an overlay, outside)
        std::function<bool()> browserOpen;                 // the sample browser's elements count, not the main view's
        std::function<int()> clickCount;                   // a count of mouse presses that grows with each press
    };

    // The two sets of elements: the main view's, and the sample browser's while it is open.
    enum class View
    {
        main,
        browser
    };

    using TextSource = std::function<juce::String()>;
    using Finder = std::function<std::optional<Hit> (juce::Point<int>)>;

    // [message thread]
    explicit TooltipController (Context);

    //==============================================================================
    // The elements, asked in the order they were added (the first that answers counts).

    // [message thread] A control: while visible, its bounds, with a fixed text or one read when found.
    void addControl (View, const juce::Component&, const juce::String& key, const juce::String& text);
    void addControl (View, const juce::Component&, const juce::String& key, TextSource text);
    // [message thread] A knob of the main view with its caption: one key ("knob." and the caption in lower
    // case) and one hover rectangle (the union of both) while the knob is visible.
    void addKnob (const juce::Component& knob, const juce::Component& caption, const KnobSpec&);
    // [message thread] An area of the main view (read when asked), with its text.
    void addArea (std::function<juce::Rectangle<int>()> area, const juce::String& key, TextSource text);
    // A list's rows as the controller reads them, one row at a time: a search asks for the count and for
    // the path (and the kind) of the one row under the pointer only, never for a copy of the list, so that
    // a pointer resting on a list of any length costs the same. Empty functions: no rows, no folders.
    struct ListRows
    {
        std::function<int()> count;
        std::function<juce::String (int row)> path;  // the row's full path
        std::function<bool (int row)> isFolder;      // whether the row is a folder (its name has less room)

        // [any thread] Rows that hold their own copy of the paths and folder flags (folderRows may be shorter).
        static ListRows of (juce::StringArray fullPaths, std::vector<bool> folderRows);
    };

    // [message thread] A list of names (a browser column, the BIN): a row whose name does not fit tells
    // it (key: rowKeyPrefix, the row and its path), a row whose name fits ends the search, the rest of the
    // list tells the list's text. The rows are read when asked.
    void addList (View, const juce::ListBox&, ListRows rows, const juce::String& rowKeyPrefix, const juce::String& key,
                  const juce::String& text);
    // [message thread] Any other element, found by a function.
    void addFinder (View, Finder);

    //==============================================================================
    // [message thread] One refresh tick of tickSeconds with the pointer at mouse (editor coordinates):
    // finds what lies there when the pointer moved, the suppression changed or a press happened since the
    // last tick (a press restarts the delay), advances the delay, and shows, moves or hides the bubble.
    void tick (float tickSeconds, juce::Point<int> mouse);
    // [message thread] Hides the bubble (it shows again when its element is found anew).
    void hideBubble();

    // [message thread] The element under a point in the current view; none where no element tells one.
    std::optional<Hit> findAt (juce::Point<int>) const;
    // [message thread] Where the bubble of a text stands for a target rectangle: below it (above when there
    // is no room), inside the editor's bounds; empty for an empty text.
    juce::Rectangle<int> computeBubbleBounds (const juce::String& text, juce::Rectangle<int> target) const;

    // [message thread] A list's row under a point (the list's own position in editor coordinates): not on
    // a row when the point is on no row of both the list's model and the names; otherwise the row's
    // tooltip, or none when its name fits.
    struct ListRow
    {
        bool onRow = false;
        std::optional<Hit> hit;
    };
    ListRow findListRow (const juce::ListBox&, juce::Point<int>, const ListRows&, const juce::String& keyPrefix) const;
    ListRow findListRow (const juce::ListBox&, juce::Point<int>, const juce::StringArray& fullPaths,
                         const std::vector<bool>& folderRows, const juce::String& keyPrefix) const;

    // [any thread] A matrix cell's tooltip (layer and row from 0) from what the matrix holds there.
    static Hit matrixCellTooltip (const MatrixCellInfo&, int layer, int row, juce::Rectangle<int> cellBounds);

    //==============================================================================
    // [message thread] What the ticks have found: the element's key (empty: none), how long the pointer
    // has rested on it, its hover rectangle, and the bubble's bounds while it shows (empty otherwise).
    const juce::String& getHoverKey() const noexcept { return hoverKey; }
    float getHoverSeconds() const noexcept { return hoverSeconds; }
    juce::Rectangle<int> getHoverBounds() const noexcept { return hoverBounds; }
    juce::Rectangle<int> getBubbleBounds() const noexcept { return bubbleBounds; }
    // [message thread] The bubble, a child component of the editor.
    TooltipBubble& getBubble() noexcept { return bubble; }
    const TooltipBubble& getBubble() const noexcept { return bubble; }

    static constexpr float delaySeconds = 1.5f;

private:
    float scale() const;
    bool isSuppressed (juce::Point<int>) const;

    Context context;
    std::array<std::vector<Finder>, 2> finders; // per View

    juce::Point<int> lastMouse;
    bool lastSuppressed = false;
    int lastClickCount = 0;
    juce::String hoverKey, hoverText;
    juce::Rectangle<int> hoverBounds;
    float hoverSeconds = 0.0f;
    juce::String shownText;
    juce::Rectangle<int> shownTarget;
    juce::Rectangle<int> bubbleBounds;
    TooltipBubble bubble;
    // The last list row's name measured, at a font height, and its width.
    mutable juce::String measuredName;
    mutable float measuredFontHeight = 0.0f, measuredWidth = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipController)
};
} // namespace vantrelo
