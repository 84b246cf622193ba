// The slot bank: the slot matrices' edits and undo, the active slot with its file list, and the
// publication of the playback tables. Every edit locks matrixMutex for its table work and the active
// slot's file list, then publishes the tables without holding it.
#include "processor/SlotBank.h"
#include "platform/FileNameBytes.h"
#include "samples/BinArrangement.h"
#include "samples/DecodedSampleCache.h"
#include "samples/PlaybackTables.h"
#include "samples/SlotMatrix.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vantrelo
{
namespace
{
namespace sm = slotMatrix;

size_t slotIndex (int slot) noexcept
{
    return (size_t) juce::jlimit (0, SlotBank::numSlots - 1, slot);
}

size_t cellAt (int layer, int row) noexcept
{
    return (size_t) cellIndex (layer, row);
}
} // namespace

SlotBank::SlotBank (Listener& ownerToTell)
    : owner (ownerToTell),
      decodedSampleCache (std::make_unique<DecodedSampleCache>())
{
}

SlotBank::~SlotBank() = default;

//==============================================================================
void SlotBank::setActiveSlot (int slot)
{
    const std::lock_guard<std::mutex> lock (matrixMutex);
    setActiveSlotLocked (slot);
}

void SlotBank::setActiveSlotLocked (int slot)
{
    activeSlot.store (juce::jlimit (0, numSlots - 1, slot));
    storeActiveSlotFiles();
}

void SlotBank::refreshSelectedFiles()
{
    const std::lock_guard<std::mutex> lock (matrixMutex);
    storeActiveSlotFiles();
}

void SlotBank::storeActiveSlotFiles()
{
    // Reading the slot, collecting its files and writing the list all happen under matrixMutex, which every
    // change of the active slot and of the tables holds: a slot change on another thread cannot come
    // between them and leave the list of a slot that is no longer active.
    const auto& table = matrices[(size_t) getActiveSlot()].currentCells();
    auto files = playbackTables::collectSelectedFiles (table);

    juce::StringArray unloaded;
    std::unordered_set<juce::String> listed; // by sm::fileKey
    for (const auto& cell : table)
        if (cell.isUnloaded() && listed.insert (sm::fileKey (cell.path)).second)
            unloaded.add (cell.path);

   #if VANTRELO_TEST_SEAMS
    if (onActiveSlotFilesCollected)
        onActiveSlotFilesCollected();
   #endif

    {
        const std::lock_guard<std::mutex> lock (sampleFilesMutex);
        selectedFiles.swapWith (files);
        selectedUnloadedFiles.swapWith (unloaded);
    }
    owner.slotBankChanged();
}

juce::StringArray SlotBank::getSelectedFiles() const
{
    const std::lock_guard<std::mutex> lock (sampleFilesMutex);
    return selectedFiles;
}

juce::StringArray SlotBank::getSelectedUnloadedFiles() const
{
    const std::lock_guard<std::mutex> lock (sampleFilesMutex);
    return selectedUnloadedFiles;
}

juce::String SlotBank::getLastDirectory() const
{
    const std::lock_guard<std::mutex> lock (sampleFilesMutex);
    return lastDirectory;
}

void SlotBank::setLastDirectory (const juce::String& folder)
{
    // The state is saved as UTF-8 text and refused on restore when it is not: a folder whose name holds
    // bytes that are not UTF-8 (the browser escapes them) is not kept.
    if (! fileNameBytes::isWellFormed (folder))
        return;

    const std::lock_guard<std::mutex> lock (sampleFilesMutex);
    lastDirectory = folder;
}

//==============================================================================
int SlotBank::getMode (int slot) const
{
    const std::lock_guard<std::mutex> lock (matrixMutex);
    return matrices[slotIndex (slot)].mode;
}

int SlotBank::getPriority (int slot) const
{
    const std::lock_guard<std::mutex> lock (matrixMutex);
    return matrices[slotIndex (slot)].priority;
}

MatrixCellInfo SlotBank::getCell (int slot, int layer, int row) const
{
    if (! isCellInRange (layer, row))
        return {};

    const std::lock_guard<std::mutex> lock (matrixMutex);
    return static_cast<const MatrixCellInfo&> (matrices[slotIndex (slot)].currentCells()[cellAt (layer, row)]);
}

bool SlotBank::canUndo (int slot) const
{
    const std::lock_guard<std::mutex> lock (matrixMutex);
    return ! matrices[slotIndex (slot)].undoHistory.empty();
}

bool SlotBank::activeSlotHasSample() const
{
    const std::lock_guard<std::mutex> lock (matrixMutex);
    const auto& table = matrices[(size_t) getActiveSlot()].currentCells();
    return std::any_of (table.begin(), table.end(), [] (const MatrixCell& c) { return c.hasSample; });
}

int SlotBank::playablePosition (int slot, int layer, int row) const
{
    layer = juce::jlimit (0, matrixLayers - 1, layer);
    row = juce::jlimit (0, matrixRows - 1, row);

    const std::lock_guard<std::mutex> lock (matrixMutex);
    const auto& table = matrices[slotIndex (slot)].currentCells();

    if (table[cellAt (layer, row)].isUnloaded())
        return -1;

    if (! table[cellAt (layer, row)].isPlayable())
        return row;

    int index = 0;
    for (int r = 0; r < row; ++r)
        if (table[cellAt (layer, r)].isPlayable())
            ++index;

    return index;
}

UnloadedSampleFiles SlotBank::getUnloadedFiles() const
{
    // Under the lock only the cells are read (the active slot's first, then the others in order); the
    // counting, which turns every path into a file name, runs after it.
    std::vector<std::pair<juce::String, CellFileProblem>> named;
    {
        const std::lock_guard<std::mutex> lock (matrixMutex);
        const auto active = getActiveSlot();

        for (int k = 0; k < numSlots; ++k)
        {
            const auto slot = k == 0 ? active : (k <= active ? k - 1 : k);

            for (const auto& cell : matrices[(size_t) slot].currentCells())
                if (cell.isUnloaded())
                    named.emplace_back (cell.path, cell.fileProblem);
        }
    }

    UnloadedSampleFiles files;
    std::unordered_set<juce::String> counted; // by sm::fileKey

    for (const auto& [path, problem] : named)
    {
        if (! counted.insert (sm::fileKey (path)).second)
            continue;

        if (files.firstPath.isEmpty())
            files.firstPath = path;

        if (problem == CellFileProblem::missing)
            ++files.missing;
        else
            ++files.unreadable;
    }

    return files;
}

//==============================================================================
bool SlotBank::setMode (int slot, int newMode, juce::String* message)
{
    {
        const std::lock_guard<std::mutex> lock (matrixMutex);
        auto& matrix = matrices[slotIndex (slot)];

        if (newMode == matrix.mode)
            return false;

        if (newMode == 1)
        {
            sm::pushUndoSnapshot (matrix);

            if (sm::collectCellPaths (matrix.autoCells) != sm::collectCellPaths (matrix.manualCells))
                matrix.manualCells = sm::rebuildManualFromAuto (matrix.manualCells, matrix.autoCells);
        }
        else
        {
            // The manual samples are arranged first: when that breaks a rule the slot stays as it is.
            auto cells = sm::collectFilledCells (matrix.manualCells);
            CellTable arranged;
            juce::String arrangementMessage;

            if (! binArrangement::arrangeBinIntoMatrix (cells, matrix.priority, arranged, &arrangementMessage))
            {
                if (message != nullptr)
                    *message = arrangementMessage;
                return false;
            }

            // Both tables hold 60 cells at most: there is room for every one.
            sm::putBackUnloadedCells (arranged, matrix.manualCells);
            sm::pushUndoSnapshot (matrix);
            sm::moveCellArray (matrix.autoCells, arranged);
        }

        matrix.mode = newMode;
        storeActiveSlotFiles();
    }

    publish();
    return true;
}

bool SlotBank::setPriority (int slot, int newPriority)
{
    bool replaced = false;
    {
        const std::lock_guard<std::mutex> lock (matrixMutex);
        auto& matrix = matrices[slotIndex (slot)];

        if (newPriority == matrix.priority)
            return false;

        sm::pushUndoSnapshot (matrix);
        matrix.priority = newPriority;

        if (matrix.mode != 1)
        {
            auto cells = sm::collectFilledCells (matrix.autoCells);
            CellTable arranged;
            if (binArrangement::arrangeBinIntoMatrix (cells, newPriority, arranged, nullptr))
            {
                sm::putBackUnloadedCells (arranged, matrix.autoCells);
                sm::moveCellArray (matrix.autoCells, arranged);
                storeActiveSlotFiles();
                replaced = true;
            }
        }
    }

    if (replaced)
        publish();

    // The priority and the undo step changed even where the table did not.
    owner.slotBankChanged();
    return replaced;
}

bool SlotBank::clearCell (int slot, int layer, int row)
{
    if (! isCellInRange (layer, row))
        return false;

    {
        const std::lock_guard<std::mutex> lock (matrixMutex);
        auto& matrix = matrices[slotIndex (slot)];
        auto& cell = matrix.currentCells()[cellAt (layer, row)];

        if (! cell.hasSample)
            return false;

        sm::pushUndoSnapshot (matrix);
        cell = MatrixCell {};
        storeActiveSlotFiles();
    }

    publish();
    return true;
}

bool SlotBank::clearTable (int slot)
{
    // A table edit like a load's: loaders are kept out while it runs.
    const auto loading = lockSampleLoading();
    {
        const std::lock_guard<std::mutex> lock (matrixMutex);
        auto& matrix = matrices[slotIndex (slot)];
        sm::pushUndoSnapshot (matrix);
        sm::clearTable (matrix.currentCells());
        storeActiveSlotFiles();
    }

    publish();
    return true;
}

bool SlotBank::moveCell (int slot, int fromLayer, int fromRow, int toLayer, int toRow, bool copy)
{
    if (! isCellInRange (fromLayer, fromRow) || ! isCellInRange (toLayer, toRow))
        return false;

    if (fromLayer == toLayer && fromRow == toRow)
        return false;

    {
        const std::lock_guard<std::mutex> lock (matrixMutex);
        auto& matrix = matrices[slotIndex (slot)];

        if (matrix.mode != 1 || ! matrix.manualCells[cellAt (fromLayer, fromRow)].hasSample)
            return false;

        sm::pushUndoSnapshot (matrix);

        auto& source = matrix.manualCells[cellAt (fromLayer, fromRow)];
        auto& target = matrix.manualCells[cellAt (toLayer, toRow)];

        if (copy)
        {
            target = source;
            target.source = sourceManual;
        }
        else if (target.hasSample)
        {
            std::swap (source, target);
            source.source = sourceManual;
            target.source = sourceManual;
        }
        else
        {
            target = std::move (source);
            target.source = sourceManual;
            source = MatrixCell {};
        }

        storeActiveSlotFiles();
    }

    publish();
    return true;
}

bool SlotBank::toggleCellEnabled (int slot, int layer, int row)
{
    if (! isCellInRange (layer, row))
        return false;

    // A table edit like a load's: loaders are kept out while it runs.
    const auto loading = lockSampleLoading();
    {
        const std::lock_guard<std::mutex> lock (matrixMutex);
        auto& matrix = matrices[slotIndex (slot)];
        if (matrix.mode != 1)
            return false;

        auto& cell = matrix.manualCells[cellAt (layer, row)];
        if (! cell.isFilled())
            return false;

        sm::pushUndoSnapshot (matrix);
        cell.enabled = ! cell.enabled;
        storeActiveSlotFiles();
    }

    publish();
    return true;
}

bool SlotBank::undo (int slot)
{
    {
        const std::lock_guard<std::mutex> lock (matrixMutex);
        auto& matrix = matrices[slotIndex (slot)];

        if (matrix.undoHistory.empty())
            return false;

        auto snapshot = std::move (matrix.undoHistory.back());
        matrix.undoHistory.pop_back();

        sm::moveCellArray (matrix.autoCells, snapshot.autoCells);
        sm::moveCellArray (matrix.manualCells, snapshot.manualCells);
        matrix.mode = snapshot.mode;
        matrix.priority = snapshot.priority;
        storeActiveSlotFiles();
    }

    publish();
    return true;
}

//==============================================================================
void SlotBank::publish()
{
    // Whole rebuilds are ordered, so an older compilation can never be published after a newer one.
    const std::lock_guard<std::mutex> publishLock (publishMutex);

    Tables tables;
    {
        const std::lock_guard<std::mutex> lock (matrixMutex);
        for (size_t slot = 0; slot < tables.size(); ++slot)
            tables[slot] = playbackTables::compileLayerSet (matrices[slot].currentCells());
    }

    owner.slotTablesCompiled (tables);

    for (size_t slot = 0; slot < tables.size(); ++slot)
    {
        {
            const std::lock_guard<std::mutex> lock (publishedTablesMutex);
            publishedTables[slot] = tables[slot];
        }
        published[slot].publish (std::move (tables[slot]));
    }

    owner.slotBankChanged();
}

std::shared_ptr<const LayerSet> SlotBank::getPublished (int slot) const
{
    const std::lock_guard<std::mutex> lock (publishedTablesMutex);
    return publishedTables[slotIndex (slot)];
}

SlotBank::Acquired SlotBank::acquire (int slot) noexcept
{
    const auto index = slotIndex (slot);
    const auto* table = published[index].acquire();

    // The previous block's table stays alive until this acquire, so comparing pointers is exact.
    if (table == blockTables[index])
        return { table, false };

    blockTables[index] = table;
    return { table, true };
}
} // namespace vantrelo
