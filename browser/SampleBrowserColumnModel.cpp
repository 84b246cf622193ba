/*
 * Adapts one browser list to juce::ListBox. Each callback passes the list index fixed at
 * construction, with the row, to the editor. The editor holds the rows and decides what painting,
 * clicks, keys and selection changes do.
 */
#include "browser/SampleBrowserColumnModel.h"

#include "editor/NewProjectAudioProcessorEditor.h"

namespace vantrelo
{
int SampleBrowserColumnModel::getNumRows()
{
    return editor.getBrowserRowCount (listIndex);
}

void SampleBrowserColumnModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    editor.paintBrowserRow (listIndex, row, g, width, height, selected);
}

void SampleBrowserColumnModel::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    editor.browserListClicked (listIndex, row, event.getPosition());
}

void SampleBrowserColumnModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent& event)
{
    // A double click that lands on a folder's favourite star goes no further here. Its presses
    // already reached the star through the single-click callback above.
    if (! editor.hitTestFavouriteStar (listIndex, row, event.getPosition()))
        editor.browserItemDoubleClicked (listIndex, row, true);
}

void SampleBrowserColumnModel::selectedRowsChanged (int lastRowSelected)
{
    // A selection change is passed on as a plain click, with both trailing flags false.
    editor.browserItemClicked (listIndex, lastRowSelected, false, false);
}

void SampleBrowserColumnModel::returnKeyPressed (int lastRowSelected)
{
    editor.browserReturnKeyPressed (listIndex, lastRowSelected);
}
} // namespace vantrelo
