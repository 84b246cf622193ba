// Sample files dragged from the desktop: over the open browser they are staged in the BIN, over the
// matrix strip (browser closed) they join the active slot's samples. The target under the files is
// highlighted while they hover. Message thread.
#include "editor/NewProjectAudioProcessorEditor.h"

#include "samples/SampleValidation.h"

juce::StringArray NewProjectAudioProcessorEditor::keepDroppedSampleFiles (const juce::StringArray& files)
{
    return vantrelo::SampleBrowserController::keepDroppedSampleFiles (files);
}

//==============================================================================
bool NewProjectAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    return sampleBrowser.isInterestedInFileDrag (files);
}

NewProjectAudioProcessorEditor::DropTarget NewProjectAudioProcessorEditor::getDropTargetAt (int x, int y) const
{
    if (browserOpen && browserPanelBounds.contains (x, y))
        return DropTarget::bin;
    if (layout.matrixStrip.contains (x, y))
        return DropTarget::matrix;
    return DropTarget::none;
}

void NewProjectAudioProcessorEditor::setDropHighlights (bool browserPanel, bool matrix)
{
    if (browserPanel != browserDropHighlight)
    {
        browserDropHighlight = browserPanel;
        repaintArea (layout.overlay);
    }

    matrixGrid.setDropHighlight (matrix);
}

void NewProjectAudioProcessorEditor::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    sampleBrowser.dragEntered (files);
    fileDragMove (files, x, y);
}

void NewProjectAudioProcessorEditor::fileDragMove (const juce::StringArray& files, int x, int y)
{
    const auto interested = sampleBrowser.isDragInteresting (files);
    const auto target = getDropTargetAt (x, y);
    setDropHighlights (interested && target == DropTarget::bin, interested && target == DropTarget::matrix);
}

void NewProjectAudioProcessorEditor::fileDragExit (const juce::StringArray&)
{
    setDropHighlights (false, false);
    sampleBrowser.forgetDrag();
}

void NewProjectAudioProcessorEditor::filesDropped (const juce::StringArray& files, int x, int y)
{
    const auto target = getDropTargetAt (x, y);
    setDropHighlights (false, false);
    sampleBrowser.forgetDrag();

    const auto kept = keepDroppedSampleFiles (files);
    if (kept.isEmpty() || target == DropTarget::none)
        return;

    if (target == DropTarget::bin)
    {
        sampleBrowser.stageDroppedFiles (kept);
        repaintArea (layout.overlay);
        return;
    }

    addDroppedFilesToMatrix (kept);
}

//==============================================================================
void NewProjectAudioProcessorEditor::addDroppedFilesToMatrix (const juce::StringArray& kept)
{
    const auto loaded = connection.getSelectedSampleFiles();
    const auto validation = vantrelo::sampleValidation::validateSampleFiles (kept);

    auto already = 0;
    juce::StringArray newFiles;
    for (const auto& file : validation.acceptedFiles)
    {
        if (indexOfPathIgnoreCase (loaded, file) >= 0)
            ++already;
        else if (indexOfPathIgnoreCase (newFiles, file) < 0)
            newFiles.add (file);
    }

    if (newFiles.isEmpty())
    {
        showStatusToast (formatMatrixAddResult (validation, {}, 0, already));
        return;
    }

    const auto slot = juce::jlimit (0, numSlots - 1, connection.getActiveSlot());
    const auto snapshot = snapshotMatrixSlot (slot);
    vantrelo::LoadReport load;

    if (! connection.loadSamplesIntoActiveSlot (newFiles, &load, false))
    {
        showStatusToast (load.message.isNotEmpty() ? load.message : formatMatrixAddResult (validation, load, 0, already));
        return;
    }

    connection.setLastDirectory (juce::File (kept[0]).getParentDirectory().getFullPathName());

    const auto after = connection.getSelectedSampleFiles();
    auto added = 0;
    for (const auto& file : newFiles)
        if (indexOfPathIgnoreCase (after, file) >= 0)
            ++added;

    refillBinFromActiveSlot();
    afterMatrixEdit (snapshot, slot);
    showStatusToast (formatMatrixAddResult (validation, load, added, already));
}
