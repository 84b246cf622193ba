// The BIN's list, its order and bound, staging with its validation, and the texts of its toasts.
#include "browser/BinModel.h"

#include "browser/BrowserFolderListing.h"
#include "platform/FileNameBytes.h"

#include <string>
#include <unordered_set>

namespace vantrelo
{
namespace
{
namespace files = browserFiles;
using sampleValidation::formatFileCount;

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
    return "Skipped " + formatFileCount (r.skippedCount) + ". " + sampleValidation::formatSkipSummary (r) + ".";
}
} // namespace

//==============================================================================
void BinModel::sortIntoBinOrder (juce::StringArray& paths)
{
    binArrangement::sortPathsIntoBinOrder (paths);
}

int BinModel::indexOfPathIgnoreCase (const juce::StringArray& list, const juce::String& path)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].compareIgnoreCase (path) == 0)
            return i;
    return -1;
}

//==============================================================================
juce::String BinModel::formatSampleCount (int n)
{
    return juce::String (n) + (n == 1 ? " sample" : " samples");
}

juce::String BinModel::formatCapacityMessage (int slotsLeft)
{
    if (slotsLeft <= 0)
        return "BIN is full. Maximum 60 samples.";

    return "BIN has " + juce::String (slotsLeft) + (slotsLeft == 1 ? " slot" : " slots") + " left. Remove samples or load fewer files.";
}

juce::String BinModel::formatSkippedBreakdown (const LoadReport& r)
{
    return sampleValidation::formatSkipSummary (r);
}

juce::String BinModel::formatStatusMessage (const LoadReport& r, const juce::String& prefix, int count)
{
    if (count < 0)
        count = r.acceptedFiles.size();

    if (r.binTooLarge || r.failed || count < 1)
        return r.message.isNotEmpty() ? r.message : juce::String ("No samples loaded.");

    auto text = prefix + " " + formatFileCount (count);
    if (prefix.equalsIgnoreCase ("Added"))
        text << " to BIN";
    text << ".";

    if (r.keptUnloadedCount > 0)
        text << " Kept " << formatFileCount (r.keptUnloadedCount) << " that did not load.";

    if (r.skippedCount > 0)
        text << " Skipped " << formatSkippedBreakdown (r) << ".";

    return text;
}

juce::String BinModel::formatMatrixAddResult (const LoadReport& v, const LoadReport& l, int added, int already)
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
BinModel::AddOutcome BinModel::add (const juce::StringArray& filesToAdd, const WholeBinCheck& wholeBinCheck)
{
    AddOutcome outcome;
    if (filesToAdd.isEmpty())
        return outcome;

    namespace validation = sampleValidation;
    const auto slotsLeft = juce::jmax (0, maxFiles - files.size());

    // The request is read in order, only until more of its new files have passed validation than the BIN
    // has room for: a folder of thousands of files costs a BIN's worth of look-ups. Repeats and files the
    // BIN holds (both ignoring case) are found through hash sets. What no route may stage is refused with
    // its reason, as the validation refuses a file: a path with a control character or a line break
    // (fileNameBytes::isControlCharacter) for it, a path that names no regular file (gone since it was
    // listed, a FIFO, a file in a folder that cannot be searched) as unreadable.
    PathKeySet inBin (files), requested;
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
            else if (fileNameBytes::holdsControlCharacter (path))
                refuse (path, validation::controlCharacterTail (path),
                        fileNameBytes::holdsControlCharacter (validation::fileNameOf (path)) ? &LoadReport::controlNameCount
                                                                                            : &LoadReport::controlFolderCount);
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
        first.invalidFolderCount += part.invalidFolderCount;
        first.controlNameCount += part.controlNameCount;
        first.controlFolderCount += part.controlFolderCount;
    }

    if (first.acceptedFiles.size() > slotsLeft)
    {
        outcome.toast = formatCapacityMessage (slotsLeft);
        return outcome;
    }

    if (first.acceptedFiles.isEmpty())
    {
        if (alreadyInBin == 0)
            outcome.toast = nothingAcceptedMessage (first, singleRefusal);
        else if (first.skippedCount == 0)
            outcome.toast = "Already in BIN.";
        else
            outcome.toast = "Already in BIN. Skipped " + formatSkippedBreakdown (first) + ".";
        return outcome;
    }

    // The whole BIN with the new files must still load: the limit of 60, the decoded size, the tags.
    auto merged = files;
    merged.addArray (first.acceptedFiles);
    if (wholeBinCheck != nullptr)
    {
        if (const auto whole = wholeBinCheck (merged); whole.binTooLarge || whole.failed)
        {
            outcome.toast = merged.size() <= maxFiles ? whole.message : formatCapacityMessage (slotsLeft);
            return outcome;
        }
    }

    const auto added = first.acceptedFiles.size();
    const auto firstAdded = first.acceptedFiles[0];
    files.addArray (first.acceptedFiles);
    sortIntoBinOrder (files);

    outcome.added = true;
    outcome.firstAddedRow = indexOfPathIgnoreCase (files, firstAdded);
    outcome.toast = formatStatusMessage (first, "Added", added);
    return outcome;
}

//==============================================================================
juce::StringArray BinModel::filesForBin (const juce::StringArray& slotFiles, const juce::StringArray& unloadedFiles)
{
    juce::StringArray bin;
    for (const auto& file : slotFiles)
        if (juce::File::isAbsolutePath (file) && files::isSupportedSampleFile (file) && indexOfPathIgnoreCase (bin, file) < 0)
            bin.add (file);

    // A file that did not load is part of the slot all the same (it is not there, or it does not load).
    for (const auto& file : unloadedFiles)
        if (juce::File::isAbsolutePath (file) && indexOfPathIgnoreCase (bin, file) < 0)
            bin.add (file);

    sortIntoBinOrder (bin);
    return bin;
}

void BinModel::replaceFiles (const juce::StringArray& newFiles, const juce::StringArray& unloadedFiles)
{
    files = newFiles;
    unloaded = unloadedFiles;
    if (selectedRow >= files.size())
        selectedRow = files.size() - 1;
}

juce::StringArray BinModel::getUnloadedEntries() const
{
    juce::StringArray entries;
    for (const auto& file : files)
        if (isUnloadedEntry (file))
            entries.add (file);
    return entries;
}

juce::StringArray BinModel::getFilesToLoad() const
{
    juce::StringArray entries;
    for (const auto& file : files)
        if (! isUnloadedEntry (file))
            entries.add (file);
    return entries;
}

bool BinModel::removeRows (const juce::Array<int>& selected)
{
    juce::Array<int> rows;
    for (const auto row : selected)
        if (row >= 0 && row < files.size())
            rows.addIfNotAlreadyThere (row);
    rows.sort();

    if (rows.isEmpty() && hasSelectedRow())
        rows.add (selectedRow);

    if (rows.isEmpty())
        return false;

    for (int i = rows.size(); --i >= 0;)
        files.remove (rows[i]);

    const auto count = files.size();
    selectedRow = count == 0 ? -1 : juce::jlimit (0, count - 1, rows.getFirst());
    return true;
}

void BinModel::clear()
{
    files = juce::StringArray(); // the storage goes too
    unloaded = juce::StringArray();
    selectedRow = -1;
}
} // namespace vantrelo
