#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The sample matrix of one slot: 12 velocity layers by 5 round-robin rows, kept as an automatically
// arranged table and a manually placed table, with the slot's mode, arrangement priority and undo
// history. Nothing here locks: the processor guards its matrices with its matrix mutex.
//
// The cell types take the sample type as a parameter so that a header can name the matrices while the
// sample type is still incomplete; samples/SlotMatrix.h names the instances (MatrixCell, CellTable,
// MatrixSnapshot, SlotMatrix), which the processor knows by the same names.
namespace vantrelo
{
constexpr int matrixLayers = 12;                          // velocity layers (columns)
constexpr int matrixRows = 5;                             // round-robin rows
constexpr int matrixCellCount = matrixLayers * matrixRows; // 60
constexpr int maxUndoSteps = 32;

// Where a cell's sample came from.
enum CellSource
{
    sourceNone = 0,
    sourceTagged = 1,    // placed by its file-name tags
    sourceByLevel = 2,   // arranged by level
    sourceManual = 3     // placed by hand
};

// Why the file a cell names did not load. Such a cell keeps its place, flags and path (the state saves it,
// and a restore once the file is back loads it) but holds no sample: it plays nothing, is never auditioned
// and counts for nothing in the playback tables. An edit that puts another sample in its place, clears it
// or clears its table removes it, as any cell.
enum class CellFileProblem : uint8_t
{
    none = 0,
    missing,    // no regular file at its path (a drive not mounted yet, a folder renamed)
    unreadable  // a file is there, but it does not load (damaged, refused by validation, not a sample)
};

// The descriptive part of a cell: what the editor shows and the state saves. The analysis values are
// copies of the cell's sample at the time the cell was filled.
struct MatrixCellInfo
{
    juce::String path;
    bool hasSample = false;
    bool enabled = true;        // a disabled cell keeps its sample but never plays
    int source = sourceNone;
    float peak = 0.0f;
    float rms = 0.0f;
    double sampleRate = 0.0;
    int numChannels = 0;
    int numFrames = 0;
    double durationSeconds = 0.0;
    int trimStart = 0;
    bool polarityPositive = false;
    // Set only on a cell whose file did not load: hasSample, a path, no sample and no analysis values.
    CellFileProblem fileProblem = CellFileProblem::none;

    // [any thread] The cell names a file that did not load (it keeps its place; it plays nothing).
    bool isUnloaded() const noexcept { return hasSample && fileProblem != CellFileProblem::none; }
    // [any thread] The cell holds a loaded sample.
    bool isLoaded() const noexcept { return hasSample && fileProblem == CellFileProblem::none; }
};

// One cell: the description plus the shared, immutable sample (null when empty, and in a cell whose file
// did not load). Copies share the sample; a moved-from cell is always overwritten or discarded afterwards.
template <typename Sample>
struct BasicMatrixCell : MatrixCellInfo
{
    std::shared_ptr<Sample> sample;

    // [any thread] Holds a sample.
    bool isFilled() const noexcept { return hasSample && sample != nullptr; }
    // [any thread] Holds a sample that may play.
    bool isPlayable() const noexcept { return isFilled() && enabled; }
};

// 60 cells, index = layer + 12 × row.
template <typename Sample>
using BasicCellTable = std::array<BasicMatrixCell<Sample>, matrixCellCount>;

// [any thread] The index of (layer, row); both must be in range.
constexpr int cellIndex (int layer, int row) noexcept { return layer + matrixLayers * row; }

// [any thread] Layer 0..11 and row 0..4; negative values count as out of range.
constexpr bool isCellInRange (int layer, int row) noexcept
{
    return (unsigned) layer < (unsigned) matrixLayers && (unsigned) row < (unsigned) matrixRows;
}

// Both tables, mode and priority of one slot, as one undo step (samples shared, no audio copied).
template <typename Sample>
struct BasicMatrixSnapshot
{
    BasicCellTable<Sample> autoCells;
    BasicCellTable<Sample> manualCells;
    int mode = 0;
    int priority = 0;
};

template <typename Sample>
struct BasicSlotMatrix
{
    BasicCellTable<Sample> autoCells;
    BasicCellTable<Sample> manualCells;
    int mode = 0;        // 1 manual, anything else auto
    int priority = 0;    // 1 round robins first, anything else layers first
    std::vector<BasicMatrixSnapshot<Sample>> undoHistory;   // oldest first, at most 32

    // The table that plays: the manual one in manual mode, else the automatic one.
    BasicCellTable<Sample>& currentCells() noexcept { return mode == 1 ? manualCells : autoCells; }
    const BasicCellTable<Sample>& currentCells() const noexcept { return mode == 1 ? manualCells : autoCells; }
};

// The files that the four slots' current tables name but that did not load, each file counted once, by
// reason: what the editor tells the user. The first is the first such cell of the active slot (in index
// order), else of the other slots in order.
struct UnloadedSampleFiles
{
    int missing = 0;
    int unreadable = 0;
    juce::String firstPath;

    // [any thread]
    int count() const noexcept { return missing + unreadable; }
};

// A request from the message thread to play one matrix cell: slot, layer and index are written first,
// pending last with release ordering; the audio thread exchanges pending to false and then reads them.
struct AuditionRequest
{
    std::atomic<int> slot { 0 };
    std::atomic<int> layer { -1 };
    std::atomic<int> index { 0 };    // position among the layer's playable samples
    std::atomic<bool> pending { false };
};

} // namespace vantrelo
