#pragma once

#include "editor/EditorLayoutRectangles.h"
#include "processor/EditorConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantrelo
{
// The LINK button's drop-down of the other instances of the process, with the LINK button's text: row 0 is
// "NONE", rows 1.. the other instances as last listed, each with a tick box. A plain part of the editor, not
// a component: it keeps what it shows, is the model of its list box (a child of the editor, which adds it
// and styles it), lays the list out under the LINK button and paints the list's frame; the editor hands it
// the presses that may close it.
//
// It only mirrors what the processor holds: every refresh copies the processor's linked ids and the list
// of registered instances, and never writes the selection back nor switches the link off. A linked instance
// that is not registered (yet) stays linked: a project that is still creating its other tracks keeps its
// links, and the link takes effect as soon as that instance registers. Only the user's own actions change
// the selection or switch the link off: the NONE row, a row click that unlinks the last instance, and the
// LINK cell (IndicatorStrip). Message thread only.
class InstanceLinkDropDown final : public juce::ListBoxModel
{
public:
    // What the drop-down works with.
    struct Context
    {
        EditorConnection& connection;
        juce::Button& linkButton;                    // the LINK button: its text, and the list opens under it
        EditorLayoutRectangles& layout;              // the list's area (linkListArea) is laid out here
        std::function<float()> scale;                // the editor's UI scale factor
        std::function<void (juce::Rectangle<int>)> repaint; // the editor's repaint of an area (through its seams)
        std::function<void()> closeOtherOverlays;    // on opening: the about panel and the browser go
    };

    // [message thread]
    explicit InstanceLinkDropDown (Context);
    ~InstanceLinkDropDown() override;

    // [message thread] Makes the list box (once), with this as its model; the editor adds it as its child.
    juce::ListBox& createList();
    // [message thread] The list box (createList first).
    juce::ListBox& getList() const noexcept { return *list; }

    // [message thread] Copies the processor's linked ids and the registered instances, sets the LINK
    // button's text (the one linked instance's name, "1 LINK" while it is not registered, "N LINKS",
    // or "LINK"), refreshes the open list when either changed and repaints the indicator strip when the
    // selection changed.
    void refresh();
    // [message thread] Opens the list (closing the about panel and the browser) or closes it.
    void toggle();
    // [message thread] Closes the list, without a repaint.
    void close();
    // [message thread] Whether the list is open.
    bool isOpen() const noexcept { return open; }
    // [message thread] A press while the list is open: on the LINK button or the list it is left to them,
    // elsewhere it closes the list. True when the list was open (the press goes no further).
    bool takesPress (juce::Point<float>);
    // [message thread] The list shows exactly while it is open.
    void followOpenState();
    // [message thread] Lays the list out under the LINK button: as many rows as it has, twelve at most
    // (more scroll), repainting the open list's frame when its area changed.
    void layoutList();
    // [message thread] Paints the open list's frame into the editor's context.
    void paintFrame (juce::Graphics&) const;

    // [message thread] What the last refresh saw: the processor's linked ids (in selection order, also those
    // of instances not registered yet) and the other registered instances.
    const std::vector<uint64_t>& getSelectedIds() const noexcept { return selectedIds; }
    const std::vector<LinkedInstanceInfo>& getPeers() const noexcept { return peers; }

    // [message thread] The list's rows: the listed instances and NONE.
    int getNumRows() override { return (int) peers.size() + 1; }
    // [message thread] Paints a row: its tick box (ticked: NONE without a linked instance, an instance when
    // it is linked) and its name. A row beyond the listed instances paints nothing.
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    // [message thread] A click on a row: NONE unlinks everything and switches the link off; an instance's
    // row links it (switching the link on) or unlinks it (switching the link off when none is left).
    void listBoxItemClicked (int row, const juce::MouseEvent&) override { rowClicked (row); }
    void rowClicked (int row);

private:
    int scaledInt (int base) const noexcept;

    Context context;
    std::vector<uint64_t> selectedIds;
    std::vector<LinkedInstanceInfo> peers;
    bool open = false;
    std::unique_ptr<juce::ListBox> list;

    JUCE_DECLARE_NON_COPYABLE (InstanceLinkDropDown)
};
} // namespace vantrelo
