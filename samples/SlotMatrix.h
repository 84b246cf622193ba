#pragma once

#include "samples/SampleLayer.h"
#include "samples/SlotMatrixTypes.h"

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

// [message thread] The paths of the cells that hold a sample whose file exists, sorted by code point.
std::vector<juce::String> collectCellPaths (const CellTable& table);

// [message thread] The manual table that switching to manual mode produces from the two tables: the
// placements of the manual table kept for samples still in the automatic one, the rest placed layer
// by layer into free cells; every placed cell counts as placed by hand.
CellTable rebuildManualFromAuto (const CellTable& manualTable, const CellTable& autoTable);

// [message thread] 60 copy-assignments (samples shared) or 60 move-assignments.
void copyCellArray (CellTable& destination, const CellTable& source);
void moveCellArray (CellTable& destination, CellTable& source);

// [message thread] A filled cell made from a sample, with the given flags.
MatrixCell makeCell (std::shared_ptr<SampleLayer> sample, bool enabled, int source);

// [message thread] Puts a new sample into a cell in place: path, analysis values and sample are the
// sample's, enabled is kept, source is set.
void refillCell (MatrixCell& cell, const std::shared_ptr<SampleLayer>& sample, int source);

// [any thread] Whether two paths name the same file (as the file system compares names).
bool isSameFile (const juce::String& a, const juce::String& b);

// [any thread] The cell table as 60 default cells.
void clearTable (CellTable& table);
} // namespace slotMatrix
} // namespace vantrelo
