// The BIN: the browser's staging list of sample files, its order, its actions (ADD SEL, ADD ALL, REMOVE,
// CLEAR, LOAD BIN) and the texts of the toasts that the BIN and the matrix drop show. Message thread,
// except the pure helpers.
#include "editor/NewProjectAudioProcessorEditor.h"

#include "browser/BrowserFolderListing.h"
#include "samples/BinArrangement.h"
#include "samples/SampleValidation.h"

#include <string>
#include <unordered_set>

namespace files = vantrelo::browserFiles;
using vantrelo::LoadReport;
using vantrelo::sampleValidation::formatFileCount;

namespace
{
constexpr int maxBinFiles = vantrelo::binArrangement::maxBinSamples;

// Paths compared as the BIN compares them, ignoring case (compareIgnoreCase compares the upper-case forms
// of the characters), in a hash set.
class PathKeySet
{
public:
    explicit PathKeySet (const juce::StringArray& paths = {})
    {
        keys.reserve ((size_t) paths.size());
        for (const auto& path : paths)
            insert (path);
    }

    static std::string keyOf (const juce::String& path) { return path.toUpperCase().toStdString(); }

    // True when the key was not in the set yet.
    bool insert (const std::string& key) { return keys.insert (key).second; }
    bool insert (const juce::String& path) { return insert (keyOf (path)); }
    bool contains (const std::string& key) const { return keys.count (key) > 0; }

private:
    std::unordered_set<std::string> keys;
};

// The text of a request of which no file passed, worded as the validation words it; single is the one
// refusal's own text when exactly one file was refused.
juce::String nothingAcceptedMessage (const LoadReport& r, const juce::String& single)
{
    if (r.skippedCount == 0)
        return "No supported sample files.";
    if (r.skippedCount == 1)
        return single;
    return "Skipped " + formatFileCount (r.skippedCount) + ". " + vantrelo::sampleValidation::formatSkipSummary (r) + ".";
}
} // namespace

//==============================================================================
void NewProjectAudioProcessorEditor::sortFilesByVelocityAndRoundRobin (juce::StringArray& paths)
{
    vantrelo::binArrangement::sortPathsIntoBinOrder (paths);
}

int NewProjectAudioProcessorEditor::indexOfPathIgnoreCase (const juce::StringArray& list, const juce::String& path)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].compareIgnoreCase (path) == 0)
            return i;
    return -1;
}

//==============================================================================
juce::String NewProjectAudioProcessorEditor::formatSampleCount (int n)
{
    return juce::String (n) + (n == 1 ? " sample" : " samples");
}

juce::String NewProjectAudioProcessorEditor::formatBinCapacityMessage (int slotsLeft)
{
    if (slotsLeft <= 0)
        return "BIN is full. Maximum 60 samples.";

    return "BIN has " + juce::String (slotsLeft) + (slotsLeft == 1 ? " slot" : " slots") + " left. Remove samples or load fewer files.";
}

juce::String NewProjectAudioProcessorEditor::formatSkippedBreakdown (const LoadReport& r)
{
    juce::StringArray parts;
    const auto add = [&parts] (int count, const juce::String& reason)
    {
        if (count > 0)
            parts.add (formatFileCount (count) + " " + reason);
    };

    add (r.tooLongCount, "too long");
    add (r.tooLargeCount, "too large");
    add (r.unreadableCount, "unreadable");
    add (r.unsupportedCount, "unsupported");
    add (r.invalidNameCount, vantrelo::sampleValidation::invalidNameReason (r.invalidNameCount));

    if (parts.isEmpty())
        return juce::String (r.skippedCount) + (r.skippedCount == 1 ? " file" : " files");

    return parts.joinIntoString (", ");
}

juce::String NewProjectAudioProcessorEditor::formatBinStatusMessage (const LoadReport& r, const juce::String& prefix, int count)
{
    if (count < 0)
        count = r.acceptedFiles.size();

    if (r.binTooLarge || r.failed || count < 1)
        return r.message.isNotEmpty() ? r.message : juce::String ("No samples loaded.");

    auto text = prefix + " " + formatFileCount (count);
    if (prefix.equalsIgnoreCase ("Added"))
        text << " to BIN";
    text << ".";

    if (r.skippedCount > 0)
        text << " Skipped " << formatSkippedBreakdown (r) << ".";

    return text;
}

juce::String NewProjectAudioProcessorEditor::formatMatrixAddResult (const LoadReport& v, const LoadReport& l, int added, int already)
{
    const auto skipped = v.skippedCount > 0 ? " Skipped " + formatSkippedBreakdown (v) + "." : juce::String();

    if (added <= 0 && already >= 1)
        return "No new samples. " + formatSampleCount (already) + " already in matrix." + skipped;

    if (l.binTooLarge)
        return l.message.isNotEmpty() ? l.message : juce::String ("Sample set too large.");

    if (added > 0)
    {
        auto text = "Added " + formatSampleCount (added) + " to matrix.";
        if (already > 0)
            text << " " << formatSampleCount (already) << " already in matrix.";
        return text + skipped;
    }

    if (v.message.isNotEmpty() && (v.acceptedFiles.isEmpty() || v.skippedCount > 0))
        return v.message;

    return "No new samples added.";
}

//==============================================================================
void NewProjectAudioProcessorEditor::wireBinActions()
{
    addSelectedButton.onClick = [this] { addSelectedFilesToBin(); };
    addAllButton.onClick = [this] { addAllFilesToBin(); };
    removeButton.onClick = [this] { removeSelectedBinRows(); };
    clearButton.onClick = [this] { clearBin(); };
    loadBinButton.onClick = [this] { loadBinClicked(); };
}

bool NewProjectAudioProcessorEditor::addFilesToBin (const juce::StringArray& filesToAdd)
{
    if (filesToAdd.isEmpty())
        return false;

    namespace validation = vantrelo::sampleValidation;
    auto& bin = browserState.binFiles;
    const auto slotsLeft = juce::jmax (0, maxBinFiles - bin.size());

    // The request is read in order, only until more of its new files have passed validation than the BIN
    // has room for: a folder of thousands of files costs a BIN's worth of look-ups. Repeats and files the
    // BIN holds (both ignoring case) are found through hash sets. What no route may stage is counted as
    // the validation counts a refused file: a name with a control character as unsupported, a path that
    // names no regular file (gone since it was listed, a FIFO, a file in a folder that cannot be
    // searched) as unreadable.
    PathKeySet inBin (bin), requested;
    LoadReport first;
    juce::String singleRefusal; // the text of the one refused file, when it is the only one
    auto alreadyInBin = 0;
    const auto refuse = [&] (const juce::String& path, const juce::String& tail, int LoadReport::* counter)
    {
        validation::recordSkippedFile (first, validation::skipMessage (path, tail), first.*counter);
        if (first.skippedCount == 1)
            singleRefusal = first.message;
    };

    for (auto next = 0; next < filesToAdd.size() && first.acceptedFiles.size() <= slotsLeft;)
    {
        juce::StringArray chunk;
        for (const auto wanted = slotsLeft + 1 - first.acceptedFiles.size(); next < filesToAdd.size() && chunk.size() < wanted; ++next)
        {
            const auto& path = filesToAdd[next];
            const auto key = PathKeySet::keyOf (path);
            if (! requested.insert (key))
                continue;
            if (inBin.contains (key))
                ++alreadyInBin;
            else if (files::holdsControlCharacter (path))
                refuse (path, validation::unsupportedTail(), &LoadReport::unsupportedCount);
            else if (! juce::File::isAbsolutePath (path) || (files::hasSupportedExtension (path) && ! files::isSupportedSampleFile (path)))
                refuse (path, validation::unreadableTail(), &LoadReport::unreadableCount);
            else
                chunk.add (path);
        }
        if (chunk.isEmpty())
            break;

        const auto part = validation::validateSampleFiles (chunk);
        if (part.skippedCount == 1 && first.skippedCount == 0)
            singleRefusal = part.message;
        first.acceptedFiles.addArray (part.acceptedFiles);
        first.skippedCount += part.skippedCount;
        first.unsupportedCount += part.unsupportedCount;
        first.unreadableCount += part.unreadableCount;
        first.tooLongCount += part.tooLongCount;
        first.tooLargeCount += part.tooLargeCount;
        first.invalidNameCount += part.invalidNameCount;
    }

    if (first.acceptedFiles.size() > slotsLeft)
    {
        showBrowserToast (formatBinCapacityMessage (slotsLeft));
        return false;
    }

    if (first.acceptedFiles.isEmpty())
    {
        if (alreadyInBin == 0)
            showBrowserToast (nothingAcceptedMessage (first, singleRefusal));
        else if (first.skippedCount == 0)
            showBrowserToast ("Already in BIN.");
        else
            showBrowserToast ("Already in BIN. Skipped " + formatSkippedBreakdown (first) + ".");
        return false;
    }

    // The whole BIN with the new files must still load: the limit of 60, the decoded size, the tags.
    auto merged = bin;
    merged.addArray (first.acceptedFiles);
    if (const auto whole = connection.prevalidateBinFiles (merged); whole.binTooLarge || whole.failed)
    {
        showBrowserToast (merged.size() <= maxBinFiles ? whole.message : formatBinCapacityMessage (slotsLeft));
        return false;
    }

    const auto added = first.acceptedFiles.size();
    const auto firstAdded = first.acceptedFiles[0];
    bin.addArray (first.acceptedFiles);
    sortFilesByVelocityAndRoundRobin (bin);
    const auto shown = indexOfPathIgnoreCase (bin, firstAdded);

    // The selection reaches the list's model as a user's would: the added file becomes the BIN's
    // selected row (and is previewed with auto-preview on).
    binList->updateContent();
    binList->deselectAllRows();
    if (shown >= 0)
    {
        browserState.binSelectedRow = shown;
        binList->selectRow (shown);
    }
    binList->repaint();

    showBrowserToast (formatBinStatusMessage (first, "Added", added));
    return true;
}

void NewProjectAudioProcessorEditor::addSelectedFilesToBin()
{
    auto& state = browserState;
    const auto active = state.activeBrowserList;
    if (leaveVanishedFolder())
        return;

    // The selected file rows as the listing recorded them; addFilesToBin checks each file it may stage.
    juce::StringArray list;
    if (active >= 0 && active < numBrowserColumns && columnLists[(size_t) active] != nullptr)
    {
        const auto& entries = state.columnEntries[(size_t) active];
        const auto selected = columnLists[(size_t) active]->getSelectedRows();
        for (int i = 0; i < selected.getNumRanges(); ++i)
        {
            const auto range = selected.getRange (i).getIntersectionWith ({ 0, (int) entries.size() });
            for (auto row = range.getStart(); row < range.getEnd(); ++row)
                if (! entries[(size_t) row].isFolder)
                    list.add (entries[(size_t) row].path);
        }
    }

    if (list.isEmpty() && state.selectedBrowserFile.isNotEmpty())
        list.add (state.selectedBrowserFile);

    stageInBinKeepingActiveList (list, active);
}

void NewProjectAudioProcessorEditor::addAllFilesToBin()
{
    const auto active = browserState.activeBrowserList;
    if (leaveVanishedFolder())
        return;

    // The folder read anew, as a column lists it: its visible sample files, each once.
    juce::StringArray list;
    for (const auto& entry : files::listFolder (browserState.currentFolder))
        if (! entry.isFolder)
            list.add (entry.path);

    stageInBinKeepingActiveList (list, active);
}

void NewProjectAudioProcessorEditor::stageInBinKeepingActiveList (const juce::StringArray& list, int activeList)
{
    addFilesToBin (list);
    browserState.activeBrowserList = activeList;
    updateBrowserActionStates();
    focusActiveBrowserList();
}

void NewProjectAudioProcessorEditor::removeSelectedBinRows()
{
    auto& state = browserState;
    const auto active = state.activeBrowserList;

    juce::Array<int> rows;
    const auto selected = binList->getSelectedRows();
    for (int i = 0; i < selected.size(); ++i)
        if (const auto row = selected[i]; row >= 0 && row < state.binFiles.size())
            rows.addUsingDefaultSort (row);

    if (rows.isEmpty() && state.binSelectedRow >= 0 && state.binSelectedRow < state.binFiles.size())
        rows.add (state.binSelectedRow);

    if (! rows.isEmpty())
    {
        for (int i = rows.size(); --i >= 0;)
            state.binFiles.remove (rows[i]);

        const auto count = state.binFiles.size();
        state.binSelectedRow = count == 0 ? -1 : juce::jlimit (0, count - 1, rows.getFirst());
        const auto keep = state.binSelectedRow;

        binList->updateContent();
        binList->deselectAllRows();
        if (active == -1 && keep >= 0)
            binList->selectRow (keep);
        state.binSelectedRow = keep; // the deselection reached the model; the row stays remembered
        binList->repaint();
    }

    state.activeBrowserList = active;
    updateBrowserActionStates();
    focusActiveBrowserList();
}

void NewProjectAudioProcessorEditor::clearBin()
{
    auto& state = browserState;
    const auto active = state.activeBrowserList;

    state.binFiles = juce::StringArray(); // the storage goes too
    state.binSelectedRow = -1;
    binList->updateContent();
    binList->deselectAllRows();
    binList->repaint();

    state.activeBrowserList = active;
    updateBrowserActionStates();
    focusActiveBrowserList();
}

void NewProjectAudioProcessorEditor::loadBinClicked()
{
    if (! browserState.binFiles.isEmpty() || ! connection.getSelectedSampleFiles().isEmpty())
        closeSampleBrowser (true);
    else
        focusActiveBrowserList();
}

//==============================================================================
juce::StringArray NewProjectAudioProcessorEditor::readActiveSlotFilesForBin()
{
    juce::StringArray bin;
    binSourceFiles = connection.getSelectedSampleFiles();
    for (const auto& file : binSourceFiles)
        if (juce::File::isAbsolutePath (file) && files::isSupportedSampleFile (file) && indexOfPathIgnoreCase (bin, file) < 0)
            bin.add (file);

    sortFilesByVelocityAndRoundRobin (bin);
    return bin;
}

void NewProjectAudioProcessorEditor::refillBinFromActiveSlot()
{
    auto& state = browserState;
    state.binFiles = readActiveSlotFilesForBin();
    if (state.binSelectedRow >= state.binFiles.size())
        state.binSelectedRow = state.binFiles.size() - 1;

    binList->updateContent();
    binList->repaint();
}

bool NewProjectAudioProcessorEditor::loadBinIntoMatrix (LoadReport* reportOut)
{
    auto& state = browserState;
    const auto slot = juce::jlimit (0, numSlots - 1, connection.getActiveSlot());

    if (state.binFiles.isEmpty())
    {
        // The slot is emptied: one undo step, taken under the processor's loading lock like any table edit.
        connection.clearSlotCells (slot);
        connection.stopPreview();
        refreshAfterMatrixEdit();

        if (reportOut != nullptr)
            *reportOut = LoadReport {};
        return true;
    }

    const auto folder = files::isExistingFolder (state.currentFolder)
                            ? state.currentFolder
                            : (juce::File::isAbsolutePath (state.binFiles[0]) ? juce::File (state.binFiles[0]).getParentDirectory().getFullPathName()
                                                                               : juce::String());
    const auto snapshot = snapshotMatrixSlot (slot);
    LoadReport report;
    const auto ok = connection.loadSamplesIntoActiveSlot (state.binFiles, &report, true);

    if (ok)
    {
        connection.setLastDirectory (folder);
        refillBinFromActiveSlot();
        afterMatrixEdit (snapshot, slot);
    }

    if (reportOut != nullptr)
        vantrelo::sampleValidation::copyLoadReport (*reportOut, report);
    return ok;
}
