// The instance link's controls in the editor: the LINK button's drop-down of the other instances (its
// rows, their clicks and its layout), the LINK button's text and the NAME cell's text field.
//
// The editor only mirrors what the processor holds: every refresh copies the processor's linked ids and
// the list of registered instances, and never writes the selection back nor switches the link off. A
// linked instance that is not registered (yet) stays linked: a project that is still creating its other
// tracks keeps its links, and the link takes effect as soon as that instance registers. Only the user's
// own actions change the selection or switch the link off: the NONE row, a row click that unlinks the
// last instance, and the LINK cell (editor/NewProjectAudioProcessorEditorMouse.cpp). Message thread only.
#include "editor/NewProjectAudioProcessorEditor.h"

#include "editor/UiScale.h"

#include <algorithm>

namespace
{
juce::Rectangle<int> grownNotBelowZero (juce::Rectangle<int> r, int by) noexcept
{
    return { r.getX() - by, r.getY() - by, juce::jmax (0, r.getWidth() + 2 * by), juce::jmax (0, r.getHeight() + 2 * by) };
}

bool isLinked (const std::vector<uint64_t>& ids, uint64_t id)
{
    return std::find (ids.begin(), ids.end(), id) != ids.end();
}
} // namespace

//==============================================================================
void NewProjectAudioProcessorEditor::refreshInstanceLinks()
{
    auto selectionChanged = false;

    if (auto ids = connection.getSelectedLinkIds(); ids != linkSelectedIds)
    {
        linkSelectedIds = std::move (ids);
        selectionChanged = true;
    }

    auto peers = connection.listLinkedInstances();
    const auto peersChanged = peers != linkPeers;
    if (peersChanged)
        linkPeers = std::move (peers);

    // One linked instance shows its name; one that is not registered (yet) has no name to show.
    juce::String text ("LINK");
    if (linkSelectedIds.size() == 1)
    {
        const auto listed = std::find_if (linkPeers.begin(), linkPeers.end(),
                                          [id = linkSelectedIds.front()] (const auto& peer) { return peer.id == id; });
        text = listed != linkPeers.end() ? listed->name : juce::String ("1 LINK");
    }
    else if (linkSelectedIds.size() > 1)
    {
        text = juce::String ((int) linkSelectedIds.size()) + " LINKS";
    }

    linkButton.setButtonText (text); // repaints the button only when the text changes

    if (linkListOpen && linkList != nullptr && (selectionChanged || peersChanged))
    {
        linkList->updateContent();
        linkList->repaint();
    }

    if (selectionChanged)
        repaintArea (layout.indicatorStrip);
}

void NewProjectAudioProcessorEditor::toggleInstanceLinkList()
{
    if (linkListOpen)
    {
        linkListOpen = false;
        if (linkList != nullptr)
            linkList->setVisible (false);
    }
    else
    {
        // The about panel and the browser fade out in the refresh tick.
        aboutOpen = false;
        browserOpen = false;
        linkListOpen = true;
        setMatrixToolbarVisible (aboutAmount <= 0.01f);
        refreshInstanceLinks();
        layoutInstanceLinkList();

        if (linkList != nullptr)
        {
            linkList->updateContent();
            linkList->deselectAllRows();
            linkList->setVisible (true);
            linkList->toFront (false);
        }
    }

    repaintArea (grownNotBelowZero (layout.linkListArea, scaledInt (2)));
}

void NewProjectAudioProcessorEditor::layoutInstanceLinkList()
{
    const auto rows = juce::jlimit (1, 12, (int) linkPeers.size() + 1);
    const auto rowHeight = linkList != nullptr ? linkList->getRowHeight() : scaledInt (20);
    const auto button = linkButton.getBounds();
    const auto previous = layout.linkListArea;

    layout.linkListArea = { button.getX(), button.getBottom() + scaledInt (4), button.getWidth(),
                            rows * rowHeight + 2 * scaledInt (6) };

    // The open list's frame is painted by the editor: it follows a change of the row count.
    if (linkListOpen && layout.linkListArea != previous)
        repaintArea (grownNotBelowZero (previous.getUnion (layout.linkListArea), scaledInt (2)));

    // Twelve rows fit; more scroll.
    if (linkList != nullptr)
        linkList->setBounds (grownNotBelowZero (layout.linkListArea, -scaledInt (3)));
}

//==============================================================================
void NewProjectAudioProcessorEditor::paintInstanceLinkRow (int row, juce::Graphics& g, int width, int height, bool)
{
    juce::String text;
    auto ticked = false;

    if (row == 0)
    {
        text = "NONE";
        ticked = linkSelectedIds.empty();
    }
    else if (row >= 1 && row - 1 < (int) linkPeers.size())
    {
        const auto& peer = linkPeers[(size_t) (row - 1)];
        text = peer.name;
        ticked = isLinked (linkSelectedIds, peer.id);
    }
    else
    {
        return;
    }

    const auto s = getUiScaleFactor();
    const auto stroke = scaledStroke (1.0f);
    const auto W = (float) width, H = (float) height;

    g.setColour (juce::Colour (0x08000000u));
    g.fillRect (0, 0, width, height);
    g.setColour (juce::Colour (0x32d5bf7au));
    g.drawLine (0.0f, H - stroke / 2.0f, W, H - stroke / 2.0f, stroke);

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
    g.drawFittedText (text, boxColumn + gap, 0, juce::jmax (0, width - boxColumn - 2 * gap), height,
                      juce::Justification::centredLeft, 1);
}

void NewProjectAudioProcessorEditor::instanceLinkRowClicked (int row)
{
    // A row of an instance that went away between the paint and the click does nothing.
    if (row < 0 || row > (int) linkPeers.size())
        return;

    // The processor's selection as it is now (another editor of it may have changed it since the last
    // refresh); ids of instances that are not listed stay in it.
    linkSelectedIds = connection.getSelectedLinkIds();

    if (row == 0)
    {
        linkSelectedIds.clear();
        connection.clearSelectedLinkIds();
        forceInstanceLinkOff();
    }
    else
    {
        const auto id = linkPeers[(size_t) (row - 1)].id;
        const auto position = std::find (linkSelectedIds.begin(), linkSelectedIds.end(), id);
        const auto appended = position == linkSelectedIds.end();

        if (appended)
            linkSelectedIds.push_back (id);
        else
            linkSelectedIds.erase (position);

        connection.setSelectedLinkIds (linkSelectedIds); // the processor keeps at most 16 distinct ids

        if (appended)
        {
            auto& tree = connection.getParameterTree();
            if (auto* mode = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (ParameterIds::instanceLinkMode)); mode != nullptr && mode->getIndex() != 0)
                setParameterInGesture (ParameterIds::instanceLinkMode, 0.0f);
            if (auto* enable = tree.getParameter (ParameterIds::instanceLinkEnable); enable != nullptr && enable->getValue() < 0.5f)
                setParameterInGesture (ParameterIds::instanceLinkEnable, 1.0f);
        }
        else if (connection.getSelectedLinkIds().empty())
        {
            forceInstanceLinkOff();
        }
    }

    refreshInstanceLinks();
    repaintArea (layout.indicatorStrip); // the LINK cell shows whether the link is on
    if (linkList != nullptr)
        linkList->repaint();
}

//==============================================================================
// The NAME cell's text field: the lower part of the cell, under its caption.
void NewProjectAudioProcessorEditor::layoutInstanceNameEditor()
{
    const auto cell = layout.nameCell;
    const auto inset = scaledInt (4);
    const auto usable = juce::jmax (0, cell.getHeight() - 2 * inset);
    const auto labelRoom = juce::jmin (usable, scaledInt (8));

    instanceNameEditor.setBounds (cell.getX() + inset, cell.getY() + inset + labelRoom, juce::jmax (0, cell.getWidth() - 2 * inset),
                                  usable - labelRoom);
}
