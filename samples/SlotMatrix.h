#pragma once

#include "samples/SampleLayer.h"
#include "samples/SlotMatrixTypes.h"

#include <functional>
#include <memory>
#include <vector>

namespace vantrelo
{
using MatrixCell = BasicMatrixCell<SampleLayer>;
using CellTable = BasicCellTable<SampleLayer>;
using MatrixSnapshot = BasicMatrixSnapshot<SampleLayer>;
using SlotMatrix = BasicSlotMatrix<SampleLayer>;

// Operations on matrices. The caller holds the matrix mutex for any matrix owned by a processor.
namespace slotMatrix
{
// [message thread] Appends a snapshot of the slot; the oldest is dropped beyond 32.
void pushUndoSnapshot (SlotMatrix& matrix);

// [message thread] Copies of the filled cells in index order.
std::vector<MatrixCell> collectFilledCells (const CellTable& table);

// [message thread] The paths of the cells that hold a sample whose file exists and of the cells whose file
// did not load, sorted by code point.
std::vector<juce::String> collectCellPaths (const CellTable& table);

// [message thread] Puts the cells of `from` whose file did not load into a table an arrangement has just
// filled: each into its own place when that is free, the others then into the free cells layer by layer
// (rows 0..4 within a layer). False when the table has no room for all of them (it holds those that fit).
bool putBackUnloadedCells (CellTable& table, const CellTable& from);

// [message thread] The manual table that switching to manual mode produces from the two tables: the
// placements of the manual table kept for samples still in the automatic one, the rest placed layer
// by layer into free cells; every placed cell counts as placed by hand.
CellTable rebuildManualFromAuto (const CellTable& manualTable, const CellTable& autoTable);

// [message thread] 60 copy-assignments (samples shared) or 60 move-assignments.
void copyCellArray (CellTable& destination, const CellTable& source);
void moveCellArray (CellTable& destination, CellTable& source);

// [message thread] A filled cell made from a sample, with the given flags.
MatrixCell makeCell (std::shared_ptr<SampleLayer> sample, bool enabled, int source);

// [message thread] A cell that names a file that did not load, with the given flags: it keeps its place
// and path but holds no sample.
MatrixCell makeUnloadedCell (const juce::String& path, bool enabled, int source, CellFileProblem problem);

// [message thread or host thread] Why the file at a path does not load now: missing when there is no
// regular file there, else unreadable.
CellFileProblem fileProblemNow (const juce::String& path);

// [message thread] Puts a new sample into a cell in place: path, analysis values and sample are the
// sample's, enabled is kept, source is set.
void refillCell (MatrixCell& cell, const std::shared_ptr<SampleLayer>& sample, int source);

// [any thread] Whether two paths name the same file (as the file system compares names).
bool isSameFile (const juce::String& a, const juce::String& b);

// [any thread] A key for hashing paths by file: two paths have the same key exactly when isSameFile holds
// for them (an absolute path's normalised full name, any other path as it is). Looks at no disk.
juce::String fileKey (const juce::String& path);

#if VANTRELO_TEST_SEAMS
// [test builds only] Called by fileProblemNow on the calling thread before it looks at the disk: a test
// sees from here which locks are held while files are checked.
extern std::function<void (const juce::String& path)> onFileProblemChecked;
#endif

// [any thread] The cell table as 60 default cells.
void clearTable (CellTable& table);
} // namespace slotMatrix
} // namespace vantrelo
