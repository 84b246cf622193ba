/*
 * Works on the cell tables of a slot matrix: undo snapshots, collecting cells and paths,
 * rebuilding the manual table from the automatic one, and making, refilling or clearing cells. A
 * cell with hasSample set either holds a loaded sample or is unloaded, keeping its path and a file
 * problem; collectCellPaths, rebuildManualFromAuto and putBackUnloadedCells keep such unloaded
 * cells as part of the kit. Placement into free cells walks cellIndex layer by layer, rows in
 * order within a layer. isSameFile and fileKey decide file identity: absolute paths compare as
 * juce::File does, anything else as text.
 */
#include "samples/SlotMatrix.h"
#include "samples/SampleReader.h"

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
    // The history grows at the back, so the front holds the oldest snapshot.
    matrix.undoHistory.push_back (std::move (snapshot));

    // Checked after the push, so the history holds at most maxUndoSteps snapshots and the oldest
    // one goes.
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
    // A loaded cell counts only while its absolute path still names an existing file, so a sample
    // whose file was deleted after loading is left out; an unloaded cell counts either way.
    std::vector<juce::String> paths;

    // A cell whose file did not load is part of the kit whether or not its file is there now.
    for (const auto& cell : table)
        if (cell.hasSample && cell.path.isNotEmpty()
            && (cell.isUnloaded() || (juce::File::isAbsolutePath (cell.path) && juce::File (cell.path).existsAsFile())))
            paths.push_back (cell.path);

    // Duplicates are not removed: two cells naming one file give its path twice.
    std::sort (paths.begin(), paths.end(), [] (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; });
    return paths;
}

namespace
{
// Places cells into the empty cells of a table layer by layer (rows 0..4 within each layer).
void placeLayerByLayer (CellTable& table, std::vector<MatrixCell>& pool)
{
    // next walks the pool in order, so cells keep their relative order as they take the first free
    // positions.
    size_t next = 0;

    // Once the table has no free cell left, the remaining pool entries are not placed.
    for (int layer = 0; layer < matrixLayers && next < pool.size(); ++layer)
    {
        for (int row = 0; row < matrixRows && next < pool.size(); ++row)
        {
            auto& target = table[(size_t) cellIndex (layer, row)];
            if (target.hasSample)
                continue;

            target = std::move (pool[next++]);
            // Every placed cell is enabled and marked as placed by hand, whatever it was before.
            target.enabled = true;
            target.source = sourceManual;
        }
    }
}
} // namespace

CellTable rebuildManualFromAuto (const CellTable& manualTable, const CellTable& autoTable)
{
    CellTable result;
    const auto anyManualCell = std::any_of (manualTable.begin(), manualTable.end(),
                                            [] (const MatrixCell& c) { return c.hasSample; });

    // With no manual placements, the manual table becomes a copy of the automatic one, each
    // position kept and only the source changed.
    if (! anyManualCell)
    {
        copyCellArray (result, autoTable);
        for (auto& cell : result)
            if (cell.hasSample)
                cell.source = sourceManual;

        return result;
    }

    // The automatic table's cells, those whose file did not load among them: they are part of the kit.
    std::vector<MatrixCell> pool;
    pool.reserve ((size_t) matrixCellCount);
    for (const auto& cell : autoTable)
        if (cell.isFilled() || cell.isUnloaded())
            pool.push_back (cell);

    for (size_t i = 0; i < manualTable.size(); ++i)
    {
        const auto& manual = manualTable[i];
        if (! manual.hasSample)
            continue;

        // Each manual cell takes the first pool cell naming the same file, which is then erased,
        // so a file is placed at most once; a manual cell whose file the automatic table lacks
        // stays empty.
        const auto found = std::find_if (pool.begin(), pool.end(),
                                         [&] (const MatrixCell& c) { return isSameFile (c.path, manual.path); });
        if (found == pool.end())
            continue;

        auto& target = result[i];
        // A file that loaded in one table and not in the other keeps its sample.
        target = found->isFilled() || ! manual.isFilled() ? std::move (*found) : manual;
        pool.erase (found);
        // Enabled follows the manual cell even when the automatic cell's data is used.
        target.enabled = manual.enabled;
        target.source = sourceManual;
    }

    // Automatic cells no manual cell claimed fill the free cells; any that do not fit are dropped.
    placeLayerByLayer (result, pool);
    return result;
}

bool putBackUnloadedCells (CellTable& table, const CellTable& from)
{
    std::vector<const MatrixCell*> displaced;

    for (size_t i = 0; i < from.size(); ++i)
    {
        if (! from[i].isUnloaded())
            continue;

        // A cell goes back to its own index when that is empty; otherwise it waits until every
        // such return is done, so it cannot take a place another unloaded cell owns.
        if (table[i].hasSample)
            displaced.push_back (&from[i]);
        else
            table[i] = from[i];
    }

    size_t next = 0;
    for (int layer = 0; layer < matrixLayers && next < displaced.size(); ++layer)
    {
        for (int row = 0; row < matrixRows && next < displaced.size(); ++row)
        {
            auto& target = table[(size_t) cellIndex (layer, row)];
            if (! target.hasSample)
                target = *displaced[next++];
        }
    }

    // With three displaced cells and two free ones, next ends at 2 and false is returned with two
    // placed.
    return next == displaced.size();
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
    // enabled is read before the cell is overwritten, since makeCell builds a fresh cell; a null
    // sample leaves a default cell.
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
    // The pointer is moved last, after every field has been read through it.
    cell.sample = std::move (sample);
    return cell;
}

MatrixCell makeUnloadedCell (const juce::String& path, bool enabled, int source, CellFileProblem problem)
{
    MatrixCell cell;
    if (path.isEmpty())
        return cell;

    cell.path = path;
    cell.hasSample = true;
    cell.enabled = enabled;
    cell.source = source;
    // none becomes missing, so a cell made here never carries none as its problem.
    cell.fileProblem = problem == CellFileProblem::none ? CellFileProblem::missing : problem;
    return cell;
}

#if VANTRELO_TEST_SEAMS
std::function<void (const juce::String& path)> onFileProblemChecked;
#endif

CellFileProblem fileProblemNow (const juce::String& path)
{
   #if VANTRELO_TEST_SEAMS
    // The hook runs before the disk check, on the calling thread, under whatever locks the caller
    // holds.
    if (onFileProblemChecked)
        onFileProblemChecked (path);
   #endif

    // A regular file that did not load is unreadable; a relative path, a folder, a device or
    // nothing at all counts as missing.
    return juce::File::isAbsolutePath (path) && sampleReader::isRegularFile (juce::File::createFileWithoutCheckingPath (path))
               ? CellFileProblem::unreadable
               : CellFileProblem::missing;
}

bool isSameFile (const juce::String& a, const juce::String& b)
{
    // Equal text means the same file, even for relative or empty paths, which are never turned
    // into files.
    if (a == b)
        return true;

    // File names compare as the file system does (case-sensitive here); only absolute paths can be
    // turned into files.
    if (! juce::File::isAbsolutePath (a) || ! juce::File::isAbsolutePath (b))
        return false;

    return juce::File (a) == juce::File (b);
}

juce::String fileKey (const juce::String& path)
{
    // juce::File compares full path names (case-sensitively here), and only absolute paths become files.
    return juce::File::isAbsolutePath (path) ? juce::File (path).getFullPathName() : path;
}

void clearTable (CellTable& table)
{
    // Each cell is reset to a default MatrixCell, which also drops its sample pointer.
    for (auto& cell : table)
        cell = MatrixCell {};
}
} // namespace vantrelo::slotMatrix
