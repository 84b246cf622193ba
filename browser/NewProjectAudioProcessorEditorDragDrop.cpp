// Sample files dragged from the desktop: over the open browser they are staged in the BIN, over the
// matrix strip (browser closed) they join the active slot's samples. The target under the files is
// highlighted while they hover. Message thread.
#include "editor/NewProjectAudioProcessorEditor.h"

#include "browser/BrowserFolderListing.h"
#include "platform/FileNameBytes.h"
#include "samples/SampleValidation.h"

#include <string>
#include <unordered_set>

namespace
{
// The matrix drop's check of its files. What no route may load is refused first, as the BIN refuses it:
// a path with a control character or a line break, a path that names no regular file (a FIFO, a
// device). The rest is validated as every load is. The report counts both, and its
// message is worded as the validation words it.
vantrelo::LoadReport validateDroppedFiles (const juce::StringArray& kept)
{
    namespace validation = vantrelo::sampleValidation;
    namespace fileNameBytes = vantrelo::fileNameBytes;

    // refused gathers the counts and messages of the paths turned away before validation. usable
    // keeps the rest, in their order.
    vantrelo::LoadReport refused;
    juce::StringArray usable;
    // seen holds only refused paths, so a refused path that is named twice is recorded once.
    std::unordered_set<std::string> seen;
    for (const auto& path : kept)
    {
        // Control characters are tested before support, so a path with both faults counts as a
        // control-character skip.
        if (fileNameBytes::holdsControlCharacter (path))
        {
            // The skip counts as a control name when the file's own name holds the character.
            // Otherwise it counts as a control character in a folder of the path.
            if (seen.insert (path.toStdString()).second)
                validation::recordSkippedFile (refused, validation::skipMessage (path, validation::controlCharacterTail (path)),
                                               fileNameBytes::holdsControlCharacter (validation::fileNameOf (path)) ? refused.controlNameCount
                                                                                                                  : refused.controlFolderCount);
        }
        else if (! vantrelo::browserFiles::isSupportedSampleFile (path))
        {
            // A path that is not a supported sample file, which includes one that names no regular
            // file, is counted as unreadable.
            if (seen.insert (path.toStdString()).second)
                validation::recordSkippedFile (refused, validation::skipMessage (path, validation::unreadableTail()), refused.unreadableCount);
        }
        else
        {
            usable.add (path);
        }
    }

    // Only the usable paths reach the common validation, so its counts cover only them until the
    // merge below.
    auto report = validation::validateSampleFiles (usable);
    // When nothing was refused, the validation's own report and message are returned untouched.
    if (refused.skippedCount == 0)
        return report;

    // The requested count now covers every kept path, refused ones included.
    report.requestedCount = kept.size();
    report.skippedCount += refused.skippedCount;
    // For example, with 5 kept paths, of which 2 are usable and 3 are refused entries naming 2
    // distinct paths: 5 - 2 - 2 adds 1 duplicate.
    report.duplicateCount += kept.size() - usable.size() - (int) seen.size(); // the refused ones named again
    report.unreadableCount += refused.unreadableCount;
    report.controlNameCount += refused.controlNameCount;
    report.controlFolderCount += refused.controlFolderCount;

    const auto accepted = report.acceptedFiles.size();
    const auto skipped = " Skipped " + validation::formatSkipSummary (report) + ".";
    // A report for a BIN that is too large keeps the validation's own message.
    if (report.binTooLarge)
        return report;
    // With nothing accepted and one skip, that skip must be the refused one, so its own message is
    // used as it stands.
    if (accepted == 0)
        report.message = report.skippedCount == 1 ? refused.message
                                                   : "Skipped " + validation::formatFileCount (report.skippedCount) + ". "
                                                         + validation::formatSkipSummary (report) + ".";
    else
        report.message = "Ready: " + validation::formatFileCount (accepted) + "." + skipped;
    return report;
}
} // namespace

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
    // While the browser is open, its panel takes the drop even where it lies over the matrix
    // strip.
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
        // Only a change of the panel's highlight repaints the overlay. The grid is told its state
        // on every call.
        repaintArea (layout.overlay);
    }

    matrixGrid.setDropHighlight (matrix);
}

void NewProjectAudioProcessorEditor::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    sampleBrowser.dragEntered (files);
    // Entering runs the move step at once, so the highlight is right before the first move
    // arrives.
    fileDragMove (files, x, y);
}

void NewProjectAudioProcessorEditor::fileDragMove (const juce::StringArray& files, int x, int y)
{
    // Both highlights need a drag the controller finds interesting. The position alone only picks
    // which one lights.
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
    // The target is read before the highlights are cleared and the drag is forgotten.
    const auto target = getDropTargetAt (x, y);
    setDropHighlights (false, false);
    sampleBrowser.forgetDrag();

    // The filtered list, not the raw drop, decides whether anything happens. An empty result or a
    // drop outside both targets does nothing.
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
    // The slot's files are read before the load, so a file already present is counted as such
    // rather than as added.
    const auto loaded = connection.getSelectedSampleFiles();
    const auto validation = validateDroppedFiles (kept);

    auto already = 0;
    juce::StringArray newFiles;
    for (const auto& file : validation.acceptedFiles)
    {
        // The comparison ignores case, both against the loaded files and among the new ones, so a
        // file named twice is added once.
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

    // The active slot is clamped to [0, numSlots - 1] before its snapshot is taken.
    const auto slot = juce::jlimit (0, numSlots - 1, connection.getActiveSlot());
    const auto snapshot = snapshotMatrixSlot (slot);
    vantrelo::LoadReport load;

    // When the load fails, the load's own message is preferred, and the combined result is shown
    // only when that message is empty.
    if (! connection.loadSamplesIntoActiveSlot (newFiles, &load, false))
    {
        showStatusToast (load.message.isNotEmpty() ? load.message : formatMatrixAddResult (validation, load, 0, already));
        return;
    }

    // The last directory is taken from the parent of the first kept path.
    connection.setLastDirectory (juce::File (kept[0]).getParentDirectory().getFullPathName());

    // Only new files that are actually in the slot after the load count as added, which can be
    // fewer than newFiles.
    const auto after = connection.getSelectedSampleFiles();
    auto added = 0;
    for (const auto& file : newFiles)
        if (indexOfPathIgnoreCase (after, file) >= 0)
            ++added;

    // The BIN is refilled from the slot before afterMatrixEdit gets the snapshot, and the toast
    // comes last.
    refillBinFromActiveSlot();
    afterMatrixEdit (snapshot, slot);
    showStatusToast (formatMatrixAddResult (validation, load, added, already));
}
