// Loading sample files into the active slot, the BIN's pre-check, and decoding the loaded samples
// again when the host's sample rate changes.
#include "processor/NewProjectAudioProcessor.h"
#include "samples/BinArrangement.h"
#include "samples/DecodedSampleCache.h"
#include "samples/PlaybackTables.h"
#include "samples/SampleDecoding.h"
#include "samples/SampleValidation.h"
#include "samples/SlotMatrix.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace
{
namespace sm = vantrelo::slotMatrix;
using SampleLayer = NewProjectAudioProcessor::SampleLayer;
using SharedSample = std::shared_ptr<SampleLayer>;

bool hasLoadableExtension (const juce::String& path)
{
    const auto extension = juce::File (path).getFileExtension().toLowerCase();
    return extension == ".wav" || extension == ".aif" || extension == ".aiff" || extension == ".flac"
           || extension == ".mp3";
}

bool existsAsFile (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}

// Decodes every path through the processor's sample cache (a file whose sample is still held is shared);
// the ones that fail are tried once more, in the same order, after the first pass. Stops once `enough`
// samples are decoded.
std::vector<SharedSample> decodeAll (vantrelo::DecodedSampleCache& cache, const juce::StringArray& paths, double rate,
                                     bool autoTrim, bool autoPhase, size_t enough = std::numeric_limits<size_t>::max())
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::vector<SharedSample> decoded;
    juce::StringArray failed;

    for (const auto& path : paths)
    {
        if (decoded.size() >= enough)
            return decoded;

        if (auto sample = cache.decode (formats, path, rate, autoTrim, autoPhase))
            decoded.push_back (std::move (sample));
        else
            failed.add (path);
    }

    for (const auto& path : failed)
    {
        if (decoded.size() >= enough)
            return decoded;

        if (auto sample = cache.decode (formats, path, rate, autoTrim, autoPhase))
            decoded.push_back (std::move (sample));
    }

    return decoded;
}

// Places decoded samples into a manual table: cells that already hold a sample's file are refilled in
// place (all of them), the other samples go into empty cells layer by layer.
bool placeIntoManualTable (NewProjectAudioProcessor::CellTable& table, const std::vector<SharedSample>& samples)
{
    std::vector<SharedSample> pending;

    for (const auto& sample : samples)
    {
        bool refilled = false;
        for (auto& cell : table)
        {
            if (cell.hasSample && sm::isSameFile (cell.path, sample->path))
            {
                sm::refillCell (cell, sample, vantrelo::sourceManual);
                refilled = true;
            }
        }

        if (! refilled)
            pending.push_back (sample);
    }

    const auto emptyCells = std::count_if (table.begin(), table.end(), [] (const auto& c) { return ! c.hasSample; });
    if ((size_t) emptyCells < pending.size())
        return false;

    size_t next = 0;
    for (int layer = 0; layer < vantrelo::matrixLayers && next < pending.size(); ++layer)
    {
        for (int row = 0; row < vantrelo::matrixRows && next < pending.size(); ++row)
        {
            auto& cell = table[(size_t) vantrelo::cellIndex (layer, row)];
            if (! cell.hasSample)
                cell = sm::makeCell (pending[next++], true, vantrelo::sourceManual);
        }
    }

    return true;
}

// The list for the automatic arrangement: the kept samples of the current auto table (those whose file
// is not being loaded again) followed by the new ones.
std::vector<NewProjectAudioProcessor::MatrixCell> cellsForAutoArrangement (const NewProjectAudioProcessor::CellTable* kept,
                                                                           const std::vector<SharedSample>& samples)
{
    std::vector<NewProjectAudioProcessor::MatrixCell> cells;
    cells.reserve ((size_t) vantrelo::matrixCellCount + samples.size());

    if (kept != nullptr)
    {
        for (const auto& cell : *kept)
        {
            if (! cell.isFilled())
                continue;

            const auto reloaded = std::any_of (samples.begin(), samples.end(),
                                               [&] (const SharedSample& s) { return sm::isSameFile (s->path, cell.path); });
            if (! reloaded)
                cells.push_back (cell);
        }
    }

    for (const auto& sample : samples)
        cells.push_back (sm::makeCell (sample, true, vantrelo::sourceByLevel));

    return cells;
}

// The cells of a table whose file did not load, but for those of the files being loaded now; with `kept`,
// only those whose file it names.
NewProjectAudioProcessor::CellTable unloadedCellsNotReloaded (const NewProjectAudioProcessor::CellTable& table,
                                                              const std::vector<SharedSample>& samples,
                                                              const std::unordered_set<juce::String>* kept = nullptr)
{
    std::unordered_set<juce::String> reloaded; // by sm::fileKey
    for (const auto& sample : samples)
        reloaded.insert (sm::fileKey (sample->path));

    NewProjectAudioProcessor::CellTable cells;
    for (size_t i = 0; i < table.size(); ++i)
    {
        if (! table[i].isUnloaded())
            continue;

        const auto key = sm::fileKey (table[i].path);
        if (reloaded.count (key) == 0 && (kept == nullptr || kept->count (key) > 0))
            cells[i] = table[i];
    }
    return cells;
}

void failReport (vantrelo::LoadReport* report, const juce::String& message)
{
    if (report != nullptr)
    {
        report->failed = true;
        report->message = message;
    }
}
} // namespace

//==============================================================================
bool NewProjectAudioProcessor::loadSamplesIntoActiveSlot (const juce::StringArray& files, vantrelo::LoadReport* report,
                                                          bool replace)
{
    return loadIntoActiveSlot (files, report, replace, nullptr);
}

bool NewProjectAudioProcessor::loadBinIntoActiveSlot (const juce::StringArray& files, const juce::StringArray& keptUnloadedFiles,
                                                      vantrelo::LoadReport* report)
{
    std::unordered_set<juce::String> kept;
    for (const auto& path : keptUnloadedFiles)
        kept.insert (sm::fileKey (path));

    const auto loading = lockSampleLoading();
    if (! loadIntoActiveSlot (files, report, true, &kept))
        return false;

    // A kept cell whose file is back since the BIN was filled loads now.
    if (! kept.empty())
        reloadCells (getActiveSlot(), false);
    return true;
}

bool NewProjectAudioProcessor::loadIntoActiveSlot (const juce::StringArray& files, vantrelo::LoadReport* report, bool replace,
                                                   const std::unordered_set<juce::String>* keptUnloaded)
{
    // A BIN load keeps the cells of the files it names that did not load, even with no file to load.
    const auto keeps = keptUnloaded != nullptr && ! keptUnloaded->empty();
    if (files.isEmpty() && ! keeps)
        return false;

    // One loader at a time: a load on the host's thread and one from the editor never interleave.
    const auto loading = lockSampleLoading();

    const auto validation = vantrelo::sampleValidation::validateSampleFiles (files);
    if (report != nullptr)
        vantrelo::sampleValidation::copyLoadReport (*report, validation);

    if ((validation.acceptedFiles.isEmpty() && ! keeps) || validation.binTooLarge)
        return false;

    const auto autoTrim = sampleAutoTrim.load();
    const auto autoPhase = sampleAutoPhase.load();

    // Each file once (paths naming the same file are the same full path name).
    juce::StringArray toDecode;
    std::unordered_set<juce::String> seen;
    for (const auto& path : validation.acceptedFiles)
    {
        if (! existsAsFile (path) || ! hasLoadableExtension (path))
            continue;

        if (seen.insert (juce::File (path).getFullPathName()).second)
            toDecode.add (path);
    }

    // More decoded samples than a BIN holds fail the load whatever the rest would give, so decoding
    // stops there: a list of thousands of files costs no more than the first of them.
    auto samples = decodeAll (slotBank.getDecodedSampleCache(), toDecode, currentSampleRate.load(), autoTrim, autoPhase,
                              (size_t) vantrelo::binArrangement::maxBinSamples + 1);

    if (samples.empty() && ! keeps)
    {
        if (report != nullptr)
        {
            report->acceptedFiles.clear();
            report->message = "No samples loaded.";
        }
        return false;
    }

    std::stable_sort (samples.begin(), samples.end(), [] (const SharedSample& a, const SharedSample& b)
                      { return vantrelo::sampleDecoding::compareDecodedByPath (*a, *b); });

    if (samples.size() > (size_t) vantrelo::binArrangement::maxBinSamples)
    {
        failReport (report, vantrelo::binArrangement::binFullMessage());
        return false;
    }

    // Placing and writing happen in one critical section, against the table as it is now, so an edit
    // or another load in between is never lost. Placement is cheap: all decoding is done.
    int keptCount = 0;
    const auto placed = slotBank.editActiveSlot ([&] (SlotMatrix& matrix)
    {
        CellTable table;

        // The cells a BIN load keeps, each in its place (they were there before any sample is placed).
        CellTable keptCells;
        if (keptUnloaded != nullptr)
        {
            keptCells = unloadedCellsNotReloaded (matrix.currentCells(), samples, keptUnloaded);
            std::unordered_set<juce::String> keptFiles;
            for (const auto& cell : keptCells)
                if (cell.hasSample)
                    keptFiles.insert (sm::fileKey (cell.path));
            keptCount = (int) keptFiles.size();
        }

        if (matrix.mode == 1)
        {
            if (! replace)
                sm::copyCellArray (table, matrix.manualCells);
            else if (keptUnloaded != nullptr)
                sm::copyCellArray (table, keptCells);

            if (! placeIntoManualTable (table, samples))
            {
                failReport (report, "Not enough empty matrix cells.");
                return false;
            }
        }
        else
        {
            auto cells = cellsForAutoArrangement (replace ? nullptr : &matrix.autoCells, samples);
            juce::String message;

            if (! vantrelo::binArrangement::arrangeBinIntoMatrix (cells, matrix.priority, table, &message))
            {
                failReport (report, message);
                return false;
            }

            // An add keeps the cells whose file did not load (a sample cannot be arranged without its
            // audio): each in its place where the arrangement left it free, else in the first free cell.
            // A file being loaded now replaces its cells.
            if (! replace && ! sm::putBackUnloadedCells (table, unloadedCellsNotReloaded (matrix.autoCells, samples)))
            {
                failReport (report, "Not enough empty matrix cells.");
                return false;
            }

            if (replace && keptUnloaded != nullptr && ! sm::putBackUnloadedCells (table, keptCells))
            {
                failReport (report, "Not enough empty matrix cells.");
                return false;
            }
        }

        sm::pushUndoSnapshot (matrix);
        sm::moveCellArray (matrix.currentCells(), table);
        return true;
    });

    if (! placed)
        return false;

    if (report != nullptr)
        report->keptUnloadedCount = keptCount;

    rebuildLayerSets();
    resetRoundRobinState();

    const auto selected = getSelectedSampleFiles();
    if (! selected.isEmpty())
    {
        const auto folder = juce::File (selected[0]).getParentDirectory();
        if (folder.isDirectory())
            setLastDirectory (folder.getFullPathName());
    }

    return true;
}

vantrelo::LoadReport NewProjectAudioProcessor::prevalidateBinFiles (const juce::StringArray& files)
{
    auto report = vantrelo::sampleValidation::validateSampleFiles (files);

    if (! report.acceptedFiles.isEmpty() && ! report.binTooLarge)
    {
        juce::String message;
        if (! vantrelo::binArrangement::dryRunBinArrangement (report.acceptedFiles, getSlotMode (getActiveSlot()), &message))
        {
            report.failed = true;
            report.message = message;
        }
    }

    return report;
}

//==============================================================================
namespace
{
// What looking at one file again gave: its sample when it decoded, else why it does not load now.
struct ReloadedFile
{
    SharedSample sample;
    vantrelo::CellFileProblem problem = vantrelo::CellFileProblem::missing;
};

// [message thread or host thread, no lock of the slot bank held] Looks at the file on disk and decodes it.
ReloadedFile reloadFile (vantrelo::DecodedSampleCache& cache, const juce::String& path, double rate, bool autoTrim, bool autoPhase)
{
    ReloadedFile result;
    result.problem = sm::fileProblemNow (path);

    // Only a regular file of a sample's name is opened.
    if (result.problem == vantrelo::CellFileProblem::missing || ! hasLoadableExtension (path))
        return result;

    auto batch = decodeAll (cache, juce::StringArray (path), rate, autoTrim, autoPhase);
    if (! batch.empty())
    {
        result.sample = std::move (batch.front());
        result.problem = vantrelo::CellFileProblem::none;
    }
    return result;
}
} // namespace

void NewProjectAudioProcessor::redecodeSamplesForSampleRate()
{
    const auto loading = lockSampleLoading();
    const auto rate = currentSampleRate.load();
    const auto newRate = std::abs (rate - slotBank.getDecodedRate()) > 0.5;

    // At a new rate every sample is decoded again; at any rate the cells whose file did not load are
    // tried again: a drive mounted since, or a file put back, brings them back.
    reloadCells (-1, newRate);
    slotBank.setDecodedRate (rate);
}

void NewProjectAudioProcessor::reloadUnloadedCells (int slot)
{
    const auto loading = lockSampleLoading();
    reloadCells (juce::jlimit (0, numSlots - 1, slot), false);
}

void NewProjectAudioProcessor::reloadCells (int onlySlot, bool newRate)
{
    const auto rate = currentSampleRate.load();
    const auto inScope = [onlySlot] (size_t slot) { return onlySlot < 0 || (int) slot == onlySlot; };
    const auto needsDecoding = [newRate] (const MatrixCell& cell) { return cell.isUnloaded() || (newRate && cell.isFilled()); };

    if (! newRate)
    {
        bool anyUnloaded = false;
        slotBank.readAllSlots ([&] (const vantrelo::SlotBank::Matrices& slotMatrices, int, const juce::StringArray&)
        {
            for (size_t slot = 0; slot < slotMatrices.size(); ++slot)
                for (const auto* table : { &slotMatrices[slot].autoCells, &slotMatrices[slot].manualCells })
                    anyUnloaded = anyUnloaded
                                  || (inScope (slot) && std::any_of (table->begin(), table->end(), [] (const MatrixCell& c) { return c.isUnloaded(); }));
        });

        if (! anyUnloaded)
            return;
    }

    const auto autoTrim = sampleAutoTrim.load();
    const auto autoPhase = sampleAutoPhase.load();

    // Each distinct file once (by sm::fileKey), shared by every cell that holds it.
    std::unordered_map<juce::String, ReloadedFile> reloaded;

    bool anyChange = false;
    bool loadedCellsChanged = false;

    // Under the slot bank's lock only the cells are read and written: the files are looked at and decoded
    // without it, so that an editor painting the matrix or reading its cells never waits for the disk.
    // When an edit brought in another file meanwhile, that file is looked at in a further pass; the last
    // pass swaps the samples in under the lock.
    for (int pass = 0; pass < 4; ++pass)
    {
        std::vector<std::pair<juce::String, juce::String>> toLookAt; // key, path
        std::unordered_set<juce::String> queued;
        bool applied = false;
        slotBank.editAllSlots ([&] (vantrelo::SlotBank::Matrices& slotMatrices, int&)
        {
            for (size_t slot = 0; slot < slotMatrices.size(); ++slot)
                if (inScope (slot))
                    for (const auto* table : { &slotMatrices[slot].autoCells, &slotMatrices[slot].manualCells })
                        for (const auto& cell : *table)
                            if (needsDecoding (cell))
                                if (auto key = sm::fileKey (cell.path); reloaded.count (key) == 0 && queued.insert (key).second)
                                    toLookAt.emplace_back (std::move (key), cell.path);

            if (! toLookAt.empty() && pass != 3)
                return false;

            applied = true;
            for (size_t slot = 0; slot < slotMatrices.size(); ++slot)
            {
                if (! inScope (slot))
                    continue;

                auto& matrix = slotMatrices[slot];
                for (auto* table : { &matrix.autoCells, &matrix.manualCells })
                {
                    for (auto& cell : *table)
                    {
                        if (! needsDecoding (cell))
                            continue;

                        const auto found = reloaded.find (sm::fileKey (cell.path));
                        if (found != reloaded.end() && found->second.sample != nullptr)
                        {
                            loadedCellsChanged = loadedCellsChanged || cell.isUnloaded();
                            sm::refillCell (cell, found->second.sample, cell.source);
                            anyChange = true;
                            continue;
                        }

                        // A file an edit brought in during the last pass was not looked at: it counts as
                        // missing until the next preparation looks again.
                        const auto problem = found != reloaded.end() ? found->second.problem : vantrelo::CellFileProblem::missing;
                        if (cell.isFilled())
                        {
                            // No longer decodable: it would play at the old rate. It keeps its place.
                            cell = sm::makeUnloadedCell (cell.path, cell.enabled, cell.source, problem);
                            loadedCellsChanged = anyChange = true;
                        }
                        else if (found != reloaded.end() && problem != cell.fileProblem)
                        {
                            cell.fileProblem = problem;
                            anyChange = true;
                        }
                    }
                }

                // Undo steps hold samples decoded at the old rate.
                if (newRate)
                    matrix.undoHistory.clear();
            }

            // The file list (and what an editor shows) follows a change, and the undo steps cleared.
            return anyChange || newRate;
        });

        if (applied)
            break;

        for (auto& [key, path] : toLookAt)
            reloaded.emplace (std::move (key), reloadFile (slotBank.getDecodedSampleCache(), path, rate, autoTrim, autoPhase));
    }

    if (anyChange)
    {
        rebuildLayerSets();
        resetRoundRobinState();
    }

    if (loadedCellsChanged)
        noteUnloadedFilesChecked();
}
