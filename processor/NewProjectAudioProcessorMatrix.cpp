// The processor's slot matrix operations: mode, priority, velocity range, cell edits, undo, audition
// and the waveform overview. Every edit locks matrixMutex for its table work only, then rebuilds and
// publishes the playback tables without holding it.
#include "processor/NewProjectAudioProcessor.h"
#include "samples/BinArrangement.h"
#include "samples/PlaybackTables.h"
#include "samples/SlotMatrix.h"

#include <algorithm>
#include <cmath>

namespace
{
size_t slotIndex (int slot) noexcept
{
    return (size_t) juce::jlimit (0, NewProjectAudioProcessor::numSlots - 1, slot);
}

size_t cellAt (int layer, int row) noexcept
{
    return (size_t) vantrelo::cellIndex (layer, row);
}
} // namespace

void NewProjectAudioProcessor::pushUndoSnapshot (SlotMatrix& matrix)
{
    vantrelo::slotMatrix::pushUndoSnapshot (matrix);
}

NewProjectAudioProcessor::SlotMatrix& NewProjectAudioProcessor::getSlotMatrix (int slot) noexcept
{
    return slotMatrices[slotIndex (slot)];
}

int NewProjectAudioProcessor::getActiveSlot() const noexcept
{
    return juce::jlimit (0, numSlots - 1, activeSlot.load());
}

void NewProjectAudioProcessor::setActiveSlot (int slot) noexcept
{
    activeSlot.store (juce::jlimit (0, numSlots - 1, slot));
    noteKitStateChanged();
}

int NewProjectAudioProcessor::getSlotMode (int slot)
{
    const std::lock_guard<std::mutex> lock (matrixMutex);
    return slotMatrices[slotIndex (slot)].mode;
}

int NewProjectAudioProcessor::getSlotPriority (int slot)
{
    const std::lock_guard<std::mutex> lock (matrixMutex);
    return slotMatrices[slotIndex (slot)].priority;
}

juce::String NewProjectAudioProcessor::setSlotMode (int slot, int newMode)
{
    namespace sm = vantrelo::slotMatrix;
    {
        const std::lock_guard<std::mutex> lock (matrixMutex);
        auto& matrix = slotMatrices[slotIndex (slot)];

        if (newMode == matrix.mode)
            return {};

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
            juce::String message;

            if (! vantrelo::binArrangement::arrangeBinIntoMatrix (cells, matrix.priority, arranged, &message))
                return message;

            sm::pushUndoSnapshot (matrix);
            sm::moveCellArray (matrix.autoCells, arranged);
        }

        matrix.mode = newMode;
    }

    rebuildLayerSets();
    refreshActiveSlotView();
    resetVoicesRequested.store (true);
    return {};
}

void NewProjectAudioProcessor::setSlotPriority (int slot, int newPriority)
{
    namespace sm = vantrelo::slotMatrix;
    bool replaced = false;
    {
        const std::lock_guard<std::mutex> lock (matrixMutex);
        auto& matrix = slotMatrices[slotIndex (slot)];

        if (newPriority == matrix.priority)
            return;

        sm::pushUndoSnapshot (matrix);
        matrix.priority = newPriority;

        if (matrix.mode != 1)
        {
            auto cells = sm::collectFilledCells (matrix.autoCells);
            CellTable arranged;
            if (vantrelo::binArrangement::arrangeBinIntoMatrix (cells, newPriority, arranged, nullptr))
            {
                sm::moveCellArray (matrix.autoCells, arranged);
                replaced = true;
            }
        }
    }

    if (replaced)
    {
        rebuildLayerSets();
        refreshActiveSlotView();
        resetRoundRobinState();
    }

    // The priority and the undo step changed even where the table did not.
    noteKitStateChanged();
}

void NewProjectAudioProcessor::setSlotVelocityRange (int slot, float a, float b)
{
    const auto s = slotIndex (slot);
    a = juce::jlimit (0.0f, 1.0f, a);
    b = juce::jlimit (0.0f, 1.0f, b);
    slotVelocityRangeStart[s].store (std::min (a, b));
    slotVelocityRangeEnd[s].store (std::max (a, b));
    noteKitStateChanged();
}

float NewProjectAudioProcessor::getSlotVelocityRangeStart (int slot) const noexcept
{
    return slotVelocityRangeStart[slotIndex (slot)].load();
}

float NewProjectAudioProcessor::getSlotVelocityRangeEnd (int slot) const noexcept
{
    return slotVelocityRangeEnd[slotIndex (slot)].load();
}

bool NewProjectAudioProcessor::isSlotMuted (int slot) const noexcept
{
    return slotMuted[slotIndex (slot)].load();
}

void NewProjectAudioProcessor::setSlotMuted (int slot, bool muted) noexcept
{
    slotMuted[slotIndex (slot)].store (muted);
    noteKitStateChanged();
}

NewProjectAudioProcessor::MatrixCellInfo NewProjectAudioProcessor::getMatrixCell (int slot, int layer, int row)
{
    if (! vantrelo::isCellInRange (layer, row))
        return {};

    const std::lock_guard<std::mutex> lock (matrixMutex);
    return static_cast<const MatrixCellInfo&> (slotMatrices[slotIndex (slot)].currentCells()[cellAt (layer, row)]);
}

bool NewProjectAudioProcessor::clearMatrixCell (int slot, int layer, int row)
{
    if (! vantrelo::isCellInRange (layer, row))
        return false;

    {
        const std::lock_guard<std::mutex> lock (matrixMutex);
        auto& matrix = slotMatrices[slotIndex (slot)];
        auto& cell = matrix.currentCells()[cellAt (layer, row)];

        if (! cell.hasSample)
            return false;

        vantrelo::slotMatrix::pushUndoSnapshot (matrix);
        cell = MatrixCell {};
    }

    rebuildLayerSets();
    refreshActiveSlotView();
    resetRoundRobinState();
    return true;
}

bool NewProjectAudioProcessor::clearSlotCells (int slot)
{
    // A table edit like a load's: loaders are kept out while it runs.
    const auto loading = lockSampleLoading();
    {
        const std::lock_guard<std::mutex> lock (matrixMutex);
        auto& matrix = slotMatrices[slotIndex (slot)];
        vantrelo::slotMatrix::pushUndoSnapshot (matrix);
        vantrelo::slotMatrix::clearTable (matrix.currentCells());
    }

    rebuildLayerSets();
    refreshActiveSlotView();
    resetRoundRobinState();
    return true;
}

bool NewProjectAudioProcessor::moveMatrixCell (int slot, int fromLayer, int fromRow, int toLayer, int toRow, bool copy)
{
    if (! vantrelo::isCellInRange (fromLayer, fromRow) || ! vantrelo::isCellInRange (toLayer, toRow))
        return false;

    if (fromLayer == toLayer && fromRow == toRow)
        return false;

    {
        const std::lock_guard<std::mutex> lock (matrixMutex);
        auto& matrix = slotMatrices[slotIndex (slot)];

        if (matrix.mode != 1 || ! matrix.manualCells[cellAt (fromLayer, fromRow)].hasSample)
            return false;

        vantrelo::slotMatrix::pushUndoSnapshot (matrix);

        auto& source = matrix.manualCells[cellAt (fromLayer, fromRow)];
        auto& target = matrix.manualCells[cellAt (toLayer, toRow)];

        if (copy)
        {
            target = source;
            target.source = vantrelo::sourceManual;
        }
        else if (target.hasSample)
        {
            std::swap (source, target);
            source.source = vantrelo::sourceManual;
            target.source = vantrelo::sourceManual;
        }
        else
        {
            target = std::move (source);
            target.source = vantrelo::sourceManual;
            source = MatrixCell {};
        }
    }

    rebuildLayerSets();
    refreshActiveSlotView();
    resetRoundRobinState();
    return true;
}

bool NewProjectAudioProcessor::toggleMatrixCellEnabled (int slot, int layer, int row)
{
    if (! vantrelo::isCellInRange (layer, row))
        return false;

    // A table edit like a load's: loaders are kept out while it runs.
    const auto loading = lockSampleLoading();
    {
        const std::lock_guard<std::mutex> lock (matrixMutex);
        auto& matrix = slotMatrices[slotIndex (slot)];
        if (matrix.mode != 1)
            return false;

        auto& cell = matrix.manualCells[cellAt (layer, row)];
        if (! cell.isFilled())
            return false;

        vantrelo::slotMatrix::pushUndoSnapshot (matrix);
        cell.enabled = ! cell.enabled;
    }

    rebuildLayerSets();
    refreshActiveSlotView();
    resetRoundRobinState();
    return true;
}

bool NewProjectAudioProcessor::canUndoMatrixChange (int slot)
{
    const std::lock_guard<std::mutex> lock (matrixMutex);
    return ! slotMatrices[slotIndex (slot)].undoHistory.empty();
}

bool NewProjectAudioProcessor::undoMatrixChange (int slot)
{
    {
        const std::lock_guard<std::mutex> lock (matrixMutex);
        auto& matrix = slotMatrices[slotIndex (slot)];

        if (matrix.undoHistory.empty())
            return false;

        auto snapshot = std::move (matrix.undoHistory.back());
        matrix.undoHistory.pop_back();

        vantrelo::slotMatrix::moveCellArray (matrix.autoCells, snapshot.autoCells);
        vantrelo::slotMatrix::moveCellArray (matrix.manualCells, snapshot.manualCells);
        matrix.mode = snapshot.mode;
        matrix.priority = snapshot.priority;
    }

    rebuildLayerSets();
    refreshActiveSlotView();
    resetRoundRobinState();
    return true;
}

void NewProjectAudioProcessor::requestAudition (int slot, int layer, int row)
{
    const auto s = slotIndex (slot);
    layer = juce::jlimit (0, numVelocityLayers - 1, layer);
    row = juce::jlimit (0, numRoundRobins - 1, row);

    if (slotMuted[s].load())
        return;

    int index = row;
    {
        const std::lock_guard<std::mutex> lock (matrixMutex);
        const auto& table = slotMatrices[s].currentCells();

        if (table[cellAt (layer, row)].isPlayable())
        {
            index = 0;
            for (int r = 0; r < row; ++r)
                if (table[cellAt (layer, r)].isPlayable())
                    ++index;
        }
    }

    auditionRequest.slot.store ((int) s, std::memory_order_relaxed);
    auditionRequest.layer.store (layer, std::memory_order_relaxed);
    auditionRequest.index.store (index, std::memory_order_relaxed);
    auditionRequest.pending.store (true, std::memory_order_release);
}

std::pair<int, int> NewProjectAudioProcessor::getMatrixDimensions()
{
    const std::lock_guard<std::mutex> lock (matrixMutex);
    const auto& table = slotMatrices[(size_t) getActiveSlot()].currentCells();
    const auto any = std::any_of (table.begin(), table.end(), [] (const MatrixCell& c) { return c.hasSample; });
    return any ? std::make_pair (numVelocityLayers, numRoundRobins) : std::make_pair (0, 0);
}

int NewProjectAudioProcessor::computeWaveformOverview (float* points, int maxPoints)
{
    if (points == nullptr || maxPoints <= 0)
        return 0;

    const auto table = getPublishedLayerSet (getActiveSlot());
    if (table == nullptr)
        return 0;

    const SampleLayer* loudest = nullptr;
    float loudestRms = -1.0f;
    for (const auto& layer : table->layers)
    {
        for (const auto& sample : layer.samples)
        {
            if (sample->rms > loudestRms)
            {
                loudestRms = sample->rms;
                loudest = sample.get();
            }
        }
    }

    if (loudest == nullptr)
        return 0;

    const auto& buffer = loudest->buffer;
    const auto channels = buffer.getNumChannels();
    const auto frames = buffer.getNumSamples();
    if (channels <= 0 || frames <= 0)
        return 0;

    const auto n = std::min (maxPoints, 256);
    const auto h = juce::jlimit (0, frames - 1, loudest->trimStart);
    auto length = juce::roundToInt ((float) loudest->sampleRate * 0.05f);
    length = length < 1 ? 1 : std::min (length, frames - h);

    for (int i = 0; i < n; ++i)
    {
        const auto begin = h + (int) (((int64_t) i * length) / n);
        const auto end = h + (int) (((int64_t) (i + 1) * length) / n);
        float value = 0.0f;

        for (int frame = begin; frame < end; ++frame)
        {
            float sum = 0.0f;
            for (int ch = 0; ch < channels; ++ch)
                sum += buffer.getSample (ch, frame);

            const auto mean = sum / (float) channels;
            if (std::abs (mean) > std::abs (value))
                value = mean;
        }

        points[i] = juce::jlimit (-1.0f, 1.0f, value);
    }

    return n;
}

void NewProjectAudioProcessor::resetRoundRobinState() noexcept
{
    roundRobinResetRequested.store (true);
    auditionRequest.pending.store (false);
    resetVoicesRequested.store (true);
}
