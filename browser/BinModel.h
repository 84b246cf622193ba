#pragma once

#include "samples/BinArrangement.h"
#include "samples/SampleValidation.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace vantrelo
{
// The BIN, the sample browser's staging list of sample files, without any window: its entries in BIN
// order (velocity tag, then round-robin tag, then path; untagged names after them), at most 60, each
// path once ignoring case, the row it remembers as selected, and the texts of the toasts that staging
// and the matrix drop show. Staging validates the files (the sample library's validation) and hands the
// whole BIN to a check of the caller's (the processor's) before it takes them.
//
// The sample browser's controller owns one; message thread only, except the static helpers.
class BinModel
{
public:
    static constexpr int maxFiles = binArrangement::maxBinSamples;

    // What the whole BIN with the new files must pass before they are staged: the limit, the decoded
    // size, the tags (EditorConnection::prevalidateBinFiles).
    using WholeBinCheck = std::function<LoadReport (const juce::StringArray&)>;

    // The outcome of staging: whether files were added, the text to tell (empty: nothing to tell) and,
    // when added, the row of the first added file in the new order.
    struct AddOutcome
    {
        bool added = false;
        juce::String toast;
        int firstAddedRow = -1;
    };

    // [message thread]
    BinModel() = default;

    //==============================================================================
    // [any thread] Puts paths into the BIN's order: names with a velocity tag first, by velocity tag,
    // then round-robin tag (none after every tag), then path; untagged names after them as given.
    static void sortIntoBinOrder (juce::StringArray& paths);
    // [any thread] The index of the first entry equal to path ignoring case; -1 when none.
    static int indexOfPathIgnoreCase (const juce::StringArray& list, const juce::String& path);

    // [any thread] The texts of the BIN's and the matrix drop's toasts.
    static juce::String formatSampleCount (int n);
    static juce::String formatCapacityMessage (int slotsLeft);
    static juce::String formatSkippedBreakdown (const LoadReport&);
    static juce::String formatStatusMessage (const LoadReport&, const juce::String& prefix, int count);
    static juce::String formatMatrixAddResult (const LoadReport& validation, const LoadReport& load, int added, int already);

    //==============================================================================
    // [message thread] The staged files, in BIN order.
    const juce::StringArray& getFiles() const noexcept { return files; }
    // [message thread]
    int size() const noexcept { return files.size(); }
    // [message thread]
    bool isEmpty() const noexcept { return files.isEmpty(); }
    // [message thread] Whether the BIN holds the path, ignoring case.
    bool contains (const juce::String& path) const { return indexOfPathIgnoreCase (files, path) >= 0; }

    // [message thread] Validates files and stages those not in the BIN yet (at most 60 in all), read in
    // order only until more new files have passed than the BIN has room for; the BIN stays as it was
    // unless files were added. An empty request changes and tells nothing.
    AddOutcome add (const juce::StringArray& filesToAdd, const WholeBinCheck& wholeBinCheck);

    // [message thread] The active slot's files as the BIN holds them: existing sample files given by an
    // absolute path, and the absolute paths of the slot's files that did not load (unloadedFiles), once
    // each ignoring case, in BIN order.
    static juce::StringArray filesForBin (const juce::StringArray& slotFiles, const juce::StringArray& unloadedFiles = {});
    // [message thread] Replaces the entries with files as given; a remembered row beyond them moves to
    // the last one. The entries that unloadedFiles names (ignoring case) are the slot's files that did not
    // load: they are marked, and LOAD BIN keeps their cells in the slot, waiting for their files.
    void replaceFiles (const juce::StringArray& newFiles, const juce::StringArray& unloadedFiles = {});
    // [message thread] Whether the entry is one of the slot's files that did not load.
    bool isUnloadedEntry (const juce::String& path) const { return indexOfPathIgnoreCase (unloaded, path) >= 0; }
    // [message thread] The entries that are the slot's files that did not load, in BIN order, and the others.
    juce::StringArray getUnloadedEntries() const;
    juce::StringArray getFilesToLoad() const;

    // [message thread] Removes rows (each in range counted once; any order); without any, the remembered
    // row when it is one. The row that takes the first removed one's place (clamped to the last) is
    // remembered then, none when the BIN is empty. False when nothing was removed.
    bool removeRows (const juce::Array<int>& rows);
    // [message thread] Empties the BIN and lets its storage go; no row is remembered.
    void clear();

    // [message thread] The row remembered as selected, -1 for none.
    int getSelectedRow() const noexcept { return selectedRow; }
    // [message thread] Remembers a row; one outside the entries means none.
    void setSelectedRow (int row) noexcept { selectedRow = row >= 0 && row < files.size() ? row : -1; }
    // [message thread] Whether a row is remembered that lies among the entries.
    bool hasSelectedRow() const noexcept { return selectedRow >= 0 && selectedRow < files.size(); }

private:
    juce::StringArray files;
    juce::StringArray unloaded; // the slot's files that did not load, as the BIN was filled with them
    int selectedRow = -1;
};
} // namespace vantrelo
