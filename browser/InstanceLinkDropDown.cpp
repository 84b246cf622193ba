// The instance link's drop-down (see InstanceLinkDropDown.h).
#include "browser/InstanceLinkDropDown.h"

#include "editor/ParameterGestures.h"
#include "editor/UiScale.h"

#include <algorithm>

namespace vantrelo
{
namespace
{
// Grows r by `by` on every side; a negative value shrinks it. Width and height are clamped at
// zero, so 40×30 by −3 gives 34×24, and 4 wide by −3 gives 0 wide.
juce::Rectangle<int> grownNotBelowZero (juce::Rectangle<int> r, int by) noexcept
{
    return { r.getX() - by, r.getY() - by, juce::jmax (0, r.getWidth() + 2 * by), juce::jmax (0, r.getHeight() + 2 * by) };
}

bool isLinked (const std::vector<uint64_t>& ids, uint64_t id)
{
    return std::find (ids.begin(), ids.end(), id) != ids.end();
}

// A rectangle test on the truncated point.
bool containsTruncated (juce::Rectangle<int> r, juce::Point<float> p) noexcept
{
    // The casts truncate toward zero, so (10.9, 5.2) is tested as (10, 5).
    return r.contains (juce::Point<int> ((int) p.x, (int) p.y));
}
} // namespace

InstanceLinkDropDown::InstanceLinkDropDown (Context c) : context (std::move (c)) {}

// The list box outlives this body, so it is detached from its model (this object) first to keep it
// from calling back into a destroyed object.
InstanceLinkDropDown::~InstanceLinkDropDown()
{
    if (list != nullptr)
        list->setModel (nullptr);
}

// The list is created on first use with this object as its model; later calls return the same
// list.
juce::ListBox& InstanceLinkDropDown::createList()
{
    if (list == nullptr)
        list = std::make_unique<juce::ListBox> ("InstanceLinkList", this);
    return *list;
}

int InstanceLinkDropDown::scaledInt (int base) const noexcept
{
    return roundToIntEven ((float) base * context.scale());
}

void InstanceLinkDropDown::close()
{
    open = false;
    if (list != nullptr)
        list->setVisible (false);
}

// While open, the press is always consumed. A press on the button or the list is left to them, and
// a press elsewhere closes the list. While closed, false lets the press go on to other handlers.
bool InstanceLinkDropDown::takesPress (juce::Point<float> p)
{
    if (! open)
        return false;

    if (containsTruncated (context.linkButton.getBounds(), p) || containsTruncated (context.layout.linkListArea, p))
        return true;

    close();
    // Grown by two scaled pixels so the frame's stroke, drawn on the area's edge, is erased as
    // well.
    context.repaint (grownNotBelowZero (context.layout.linkListArea, scaledInt (2)));
    return true;
}

void InstanceLinkDropDown::followOpenState()
{
    if (list != nullptr)
    {
        // Keeps the list's visibility in step with open and restores full opacity whenever it is
        // open.
        list->setVisible (open);
        if (open)
            list->setAlpha (1.0f);
    }
}

void InstanceLinkDropDown::paintFrame (juce::Graphics& g) const
{
    const auto s = context.scale();
    const auto area = context.layout.linkListArea.toFloat();
    g.setColour (juce::Colour (0x36f2e8d1u));
    g.fillRoundedRectangle (area, 6.0f * s);
    g.setColour (juce::Colour (0x80d5bf7au));
    g.drawRoundedRectangle (area, 6.0f * s, scaleStrokeByFactor (s, 1.0f));
}

//==============================================================================
void InstanceLinkDropDown::refresh()
{
    auto selectionChanged = false;

    auto& connection = context.connection;
    // The cache is replaced, and the selection marked changed, only when the processor's ids
    // differ from it.
    if (auto ids = connection.getSelectedLinkIds(); ids != selectedIds)
    {
        selectedIds = std::move (ids);
        selectionChanged = true;
    }

    auto listed = connection.listLinkedInstances();
    const auto peersChanged = listed != peers;
    if (peersChanged)
        peers = std::move (listed);

    // One linked instance shows its name; one that is not registered (yet) has no name to show.
    juce::String text ("LINK");
    // No ids gives "LINK", one gives that peer's name (or "1 LINK" when it is not listed), and
    // three give "3 LINKS".
    if (selectedIds.size() == 1)
    {
        const auto peer = std::find_if (peers.begin(), peers.end(), [id = selectedIds.front()] (const auto& p) { return p.id == id; });
        text = peer != peers.end() ? peer->name : juce::String ("1 LINK");
    }
    else if (selectedIds.size() > 1)
    {
        text = juce::String ((int) selectedIds.size()) + " LINKS";
    }

    context.linkButton.setButtonText (text); // repaints the button only when the text changes

    // The rows are rebuilt only while the list is shown and the selection or the peers changed.
    if (open && list != nullptr && (selectionChanged || peersChanged))
    {
        list->updateContent();
        list->repaint();
    }

    if (selectionChanged)
        context.repaint (context.layout.indicatorStrip);
}

void InstanceLinkDropDown::toggle()
{
    if (open)
    {
        close();
    }
    else
    {
        // The about panel and the browser fade out in the refresh tick.
        context.closeOtherOverlays();
        open = true;
        // refresh runs before layoutList so that the row count is taken from the current peers.
        refresh();
        layoutList();

        if (list != nullptr)
        {
            list->updateContent();
            list->deselectAllRows();
            list->setVisible (true);
            list->toFront (false);
        }
    }

    context.repaint (grownNotBelowZero (context.layout.linkListArea, scaledInt (2)));
}

void InstanceLinkDropDown::layoutList()
{
    auto& layout = context.layout;
    // One row per peer plus the NONE row, kept between 1 and 12: 3 peers give 4 rows, and 20 peers
    // give 12 rows with the rest scrolling.
    const auto rows = juce::jlimit (1, 12, (int) peers.size() + 1);
    // Before the list exists, 20 scaled pixels stand in for its row height.
    const auto rowHeight = list != nullptr ? list->getRowHeight() : scaledInt (20);
    const auto button = context.linkButton.getBounds();
    const auto previous = layout.linkListArea;

    // At scale 1 with 4 rows of 20: the area starts 4 below the button, has the button's width,
    // and is 80 + 12 = 92 high.
    layout.linkListArea = { button.getX(), button.getBottom() + scaledInt (4), button.getWidth(),
                            rows * rowHeight + 2 * scaledInt (6) };

    // The open list's frame is painted by the editor: it follows a change of the row count.
    if (open && layout.linkListArea != previous)
        context.repaint (grownNotBelowZero (previous.getUnion (layout.linkListArea), scaledInt (2)));

    // Twelve rows fit; more scroll.
    if (list != nullptr)
        list->setBounds (grownNotBelowZero (layout.linkListArea, -scaledInt (3)));
}

//==============================================================================
void InstanceLinkDropDown::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    juce::String text;
    auto ticked = false;

    // Row 0 is NONE, ticked when nothing is selected; row n shows peers[n − 1]. Rows beyond the
    // peers paint nothing.
    if (row == 0)
    {
        text = "NONE";
        ticked = selectedIds.empty();
    }
    else if (row >= 1 && row - 1 < (int) peers.size())
    {
        const auto& peer = peers[(size_t) (row - 1)];
        text = peer.name;
        ticked = isLinked (selectedIds, peer.id);
    }
    else
    {
        return;
    }

    const auto s = context.scale();
    const auto stroke = scaleStrokeByFactor (s, 1.0f);
    const auto W = (float) width, H = (float) height;

    g.setColour (juce::Colour (0x08000000u));
    g.fillRect (0, 0, width, height);
    g.setColour (juce::Colour (0x32d5bf7au));
    g.drawLine (0.0f, H - stroke / 2.0f, W, H - stroke / 2.0f, stroke);

    // The tick box's column is 22 scaled pixels, capped at the row width. At scale 1 with an inset
    // of 5, the box is 12 wide.
    const auto boxColumn = juce::jmin (width, scaledInt (22));
    const auto inset = scaledInt (5);
    const juce::Rectangle<float> box ((float) inset, (float) inset, (float) juce::jmax (0, boxColumn - 2 * inset),
                                      (float) juce::jmax (0, height - 2 * inset));
    g.setColour (juce::Colour (0x88d5bf7au));
    g.drawRoundedRectangle (box, 2.0f * s, stroke);

    if (ticked)
    {
        g.setColour (juce::Colour (0xffd5bf7au));
        g.fillRoundedRectangle (box.reduced (3.0f * s), 1.5f * s);
    }

    const auto gap = scaledInt (2);
    g.setFont (juce::Font (juce::FontOptions (10.0f * s, juce::Font::bold)));
    g.setColour (juce::Colour (ticked ? 0xfff6f1e2u : 0xffccb57bu));
    // The name starts after the box column plus a gap, its width clamped at zero, on a single
    // line.
    g.drawFittedText (text, boxColumn + gap, 0, juce::jmax (0, width - boxColumn - 2 * gap), height,
                      juce::Justification::centredLeft, 1);
}

void InstanceLinkDropDown::rowClicked (int row)
{
    // A row of an instance that went away between the paint and the click does nothing.
    auto& connection = context.connection;
    // Row peers.size() is the last peer (rows are shifted by NONE), so only rows beyond it are out
    // of range.
    if (row < 0 || row > (int) peers.size())
        return;

    // The processor's selection as it is now (another editor of it may have changed it since the last
    // refresh); ids of instances that are not listed stay in it.
    selectedIds = connection.getSelectedLinkIds();

    // NONE empties both the local and the processor's selection and forces the link off.
    if (row == 0)
    {
        selectedIds.clear();
        connection.clearSelectedLinkIds();
        forceInstanceLinkOff (connection);
    }
    else
    {
        const auto id = peers[(size_t) (row - 1)].id;
        const auto position = std::find (selectedIds.begin(), selectedIds.end(), id);
        // A click toggles the peer: it is appended when absent and removed when present.
        const auto appended = position == selectedIds.end();

        if (appended)
            selectedIds.push_back (id);
        else
            selectedIds.erase (position);

        connection.setSelectedLinkIds (selectedIds); // the processor keeps at most 16 distinct ids

        // Adding a peer sets the mode to index 0 and turns enable on, each only when it differs
        // and each inside a gesture.
        if (appended)
        {
            auto& tree = connection.getParameterTree();
            if (auto* mode = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (vantrelo::ParameterIds::instanceLinkMode)); mode != nullptr && mode->getIndex() != 0)
                setParameterInGesture (tree, vantrelo::ParameterIds::instanceLinkMode, 0.0f);
            if (auto* enable = tree.getParameter (vantrelo::ParameterIds::instanceLinkEnable); enable != nullptr && enable->getValue() < 0.5f)
                setParameterInGesture (tree, vantrelo::ParameterIds::instanceLinkEnable, 1.0f);
        }
        else if (connection.getSelectedLinkIds().empty())
        {
            forceInstanceLinkOff (connection);
        }
    }

    // Re-syncs the cached selection and the button text with what the processor now holds.
    refresh();
    context.repaint (context.layout.indicatorStrip); // the LINK cell shows whether the link is on
    if (list != nullptr)
        list->repaint();
}

} // namespace vantrelo
