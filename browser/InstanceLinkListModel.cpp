/*
 * Forwards each of the LINK list's questions (its row count, a row's paint and a row click)
 * unchanged to the owning editor, which holds and paints the rows.
 */
#include "browser/InstanceLinkListModel.h"

#include "editor/NewProjectAudioProcessorEditor.h"

namespace vantrelo
{
int InstanceLinkListModel::getNumRows()
{
    return editor.getInstanceLinkRowCount();
}

void InstanceLinkListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    editor.paintInstanceLinkRow (row, g, width, height, selected);
}

void InstanceLinkListModel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    editor.instanceLinkRowClicked (row);
}
} // namespace vantrelo
