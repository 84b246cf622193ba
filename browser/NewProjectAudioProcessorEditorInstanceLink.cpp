// The instance link's controls in the editor: the LINK drop-down of the other instances (the
// InstanceLinkDropDown: its rows, their clicks, its layout and the LINK button's text) and the NAME cell's
// text field. Message thread only.
#include "editor/NewProjectAudioProcessorEditor.h"

#include "editor/UiScale.h"

//==============================================================================
void NewProjectAudioProcessorEditor::refreshInstanceLinks()
{
    linkDropDown.refresh();
}

void NewProjectAudioProcessorEditor::toggleInstanceLinkList()
{
    linkDropDown.toggle();
}

void NewProjectAudioProcessorEditor::layoutInstanceLinkList()
{
    linkDropDown.layoutList();
}

void NewProjectAudioProcessorEditor::closeOverlaysForLinkList()
{
    // The about panel and the browser fade out in the refresh tick.
    aboutOpen = false;
    browserOpen = false;
    setMatrixToolbarVisible (aboutAmount <= 0.01f);
}

void NewProjectAudioProcessorEditor::paintInstanceLinkRow (int row, juce::Graphics& g, int width, int height, bool selected)
{
    linkDropDown.paintListBoxItem (row, g, width, height, selected);
}

void NewProjectAudioProcessorEditor::instanceLinkRowClicked (int row)
{
    linkDropDown.rowClicked (row);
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
