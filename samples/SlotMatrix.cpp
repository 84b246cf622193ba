#include "samples/SlotMatrix.h"

#include <algorithm>

namespace vantrelo::slotMatrix
{
void pushUndoSnapshot (SlotMatrix& matrix)
{
    MatrixSnapshot snapshot;
    copyCellArray (snapshot.autoCells, matrix.autoCells);
    copyCellArray (snapshot.manualCells, matrix.manualCells);
    snapshot.mode = matrix.mode;
    snapshot.priority = matrix.priority;
    matrix.undoHistory.push_back (std::move (snapshot));

    if (matrix.undoHistory.size() > (size_t) maxUndoSteps)
        matrix.undoHistory.erase (matrix.undoHistory.begin());
}

std::vector<MatrixCell> collectFilledCells (const CellTable& table)
{
    std::vector<MatrixCell> cells;
    cells.reserve ((size_t) matrixCellCount);

    for (const auto& cell : table)
        if (cell.isFilled())
            cells.push_back (cell);

    return cells;
}

std::vector<juce::String> collectCellPaths (const CellTable& table)
{
    std::vector<juce::String> paths;

    for (const auto& cell : table)
        if (cell.hasSample && cell.path.isNotEmpty() && juce::File::isAbsolutePath (cell.path)
            && juce::File (cell.path).existsAsFile())
            paths.push_back (cell.path);

    std::sort (paths.begin(), paths.end(), [] (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; });
    return paths;
}

namespace
{
// Places cells into the empty cells of a table layer by layer (rows 0..4 within each layer).
void placeLayerByLayer (CellTable& table, std::vector<MatrixCell>& pool)
{
    size_t next = 0;

    for (int layer = 0; layer < matrixLayers && next < pool.size(); ++layer)
    {
        for (int row = 0; row < matrixRows && next < pool.size(); ++row)
        {
            auto& target = table[(size_t) cellIndex (layer, row)];
            if (target.hasSample)
                continue;

            target = std::move (pool[next++]);
            target.enabled = true;
            target.source = sourceManual;
        }
    }
}
} // namespace

CellTable rebuildManualFromAuto (const CellTable& manualTable, const CellTable& autoTable)
{
    CellTable result;
    const auto anyManualFilled = std::any_of (manualTable.begin(), manualTable.end(),
                                              [] (const MatrixCell& c) { return c.isFilled(); });

    if (! anyManualFilled)
    {
        copyCellArray (result, autoTable);
        for (auto& cell : result)
            if (cell.hasSample)
                cell.source = sourceManual;

        return result;
    }

    auto pool = collectFilledCells (autoTable);

    for (size_t i = 0; i < manualTable.size(); ++i)
    {
        const auto& manual = manualTable[i];
        if (! manual.hasSample)
            continue;

        const auto found = std::find_if (pool.begin(), pool.end(),
                                         [&] (const MatrixCell& c) { return isSameFile (c.path, manual.path); });
        if (found == pool.end())
            continue;

        auto& target = result[i];
        target = std::move (*found);
        pool.erase (found);
        target.enabled = manual.enabled;
        target.source = sourceManual;
    }

    placeLayerByLayer (result, pool);
    return result;
}

void copyCellArray (CellTable& destination, const CellTable& source)
{
    for (size_t i = 0; i < destination.size(); ++i)
        destination[i] = source[i];
}

void moveCellArray (CellTable& destination, CellTable& source)
{
    for (size_t i = 0; i < destination.size(); ++i)
        destination[i] = std::move (source[i]);
}

void refillCell (MatrixCell& cell, const std::shared_ptr<SampleLayer>& sample, int source)
{
    const auto enabled = cell.enabled;
    cell = makeCell (sample, enabled, source);
}

MatrixCell makeCell (std::shared_ptr<SampleLayer> sample, bool enabled, int source)
{
    MatrixCell cell;
    if (sample == nullptr)
        return cell;

    cell.path = sample->path;
    cell.hasSample = true;
    cell.enabled = enabled;
    cell.source = source;
    cell.peak = sample->peak;
    cell.rms = sample->rms;
    cell.sampleRate = sample->sampleRate;
    cell.numChannels = sample->numChannels;
    cell.numFrames = sample->numFrames;
    cell.durationSeconds = sample->durationSeconds;
    cell.trimStart = sample->trimStart;
    cell.polarityPositive = sample->polarityPositive;
    cell.sample = std::move (sample);
    return cell;
}

bool isSameFile (const juce::String& a, const juce::String& b)
{
    if (a == b)
        return true;

    // File names compare as the file system does (case-sensitive here); only absolute paths can be
    // turned into files.
    if (! juce::File::isAbsolutePath (a) || ! juce::File::isAbsolutePath (b))
        return false;

    return juce::File (a) == juce::File (b);
}

void clearTable (CellTable& table)
{
    for (auto& cell : table)
        cell = MatrixCell {};
}
} // namespace vantrelo::slotMatrix
