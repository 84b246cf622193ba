// The processor's slot matrix operations: mode, priority, velocity range, cell edits, undo, audition
// and the waveform overview. The matrices, their undo and the active slot live in the slot bank
// (processor/SlotBank.h); these functions forward to it and ask the audio thread for the resets an edit needs.
#include "processor/NewProjectAudioProcessor.h"
#include "samples/PlaybackTables.h"
#include "samples/SlotMatrix.h"

#include <algorithm>
#include <cmath>

namespace
{
// Any slot number is clamped into 0..numSlots-1, so an out-of-range slot reads or writes the
// nearest end slot rather than past the per-slot arrays. For example, -3 gives slot 0.
size_t slotIndex (int slot) noexcept
{
    return (size_t) juce::jlimit (0, NewProjectAudioProcessor::numSlots - 1, slot);
}
} // namespace

void NewProjectAudioProcessor::pushUndoSnapshot (SlotMatrix& matrix)
{
    vantrelo::slotMatrix::pushUndoSnapshot (matrix);
}

int NewProjectAudioProcessor::getActiveSlot() const noexcept
{
    return slotBank.getActiveSlot();
}

void NewProjectAudioProcessor::setActiveSlot (int slot)
{
    slotBank.setActiveSlot (slot);
}

int NewProjectAudioProcessor::getSlotMode (int slot)
{
    return slotBank.getMode (slot);
}

int NewProjectAudioProcessor::getSlotPriority (int slot)
{
    return slotBank.getPriority (slot);
}

// The slot bank's message is returned whether or not the mode changed. Only a reported change asks
// the audio thread to reset its voices.
juce::String NewProjectAudioProcessor::setSlotMode (int slot, int newMode)
{
    juce::String message;
    if (slotBank.setMode (slot, newMode, &message))
        resetVoicesRequested.store (true);
    return message;
}

// The round-robin state is reset only when the slot bank reports that the priority actually
// changed.
void NewProjectAudioProcessor::setSlotPriority (int slot, int newPriority)
{
    if (slotBank.setPriority (slot, newPriority))
        resetRoundRobinState();
}

// Both bounds are clamped to 0..1 and then ordered, so a reversed pair is stored like its mirror:
// (0.9, 0.2) stores start 0.2 and end 0.9, and (1.4, -1) stores 0 and 1.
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
    return slotBank.getCell (slot, layer, row);
}

// An edit the slot bank refuses returns false and leaves the round-robin state alone. An accepted
// edit resets it, because the playable cells may have moved.
bool NewProjectAudioProcessor::clearMatrixCell (int slot, int layer, int row)
{
    if (! slotBank.clearCell (slot, layer, row))
        return false;

    resetRoundRobinState();
    return true;
}

// Unlike the single-cell edits, clearing a whole table always reports success and always resets
// the round-robin state.
bool NewProjectAudioProcessor::clearSlotCells (int slot)
{
    slotBank.clearTable (slot);
    resetRoundRobinState();
    return true;
}

bool NewProjectAudioProcessor::moveMatrixCell (int slot, int fromLayer, int fromRow, int toLayer, int toRow, bool copy)
{
    if (! slotBank.moveCell (slot, fromLayer, fromRow, toLayer, toRow, copy))
        return false;

    resetRoundRobinState();
    return true;
}

bool NewProjectAudioProcessor::toggleMatrixCellEnabled (int slot, int layer, int row)
{
    if (! slotBank.toggleCellEnabled (slot, layer, row))
        return false;

    resetRoundRobinState();
    return true;
}

bool NewProjectAudioProcessor::canUndoMatrixChange (int slot)
{
    return slotBank.canUndo (slot);
}

bool NewProjectAudioProcessor::undoMatrixChange (int slot)
{
    if (! slotBank.undo (slot))
        return false;

    // The step holds its cells as they were when it was taken: a cell whose file did not load then loads
    // now if its file is back.
    reloadUnloadedCells (slot);
    resetRoundRobinState();
    return true;
}

// Layer and row are clamped like the slot, so any request names a real cell. A muted slot never
// auditions.
void NewProjectAudioProcessor::requestAudition (int slot, int layer, int row)
{
    const auto s = slotIndex (slot);
    layer = juce::jlimit (0, numVelocityLayers - 1, layer);
    row = juce::jlimit (0, numRoundRobins - 1, row);

    if (slotMuted[s].load())
        return;

    // A cell whose file did not load has nothing to play (a request would play a neighbour's sample).
    const auto index = slotBank.playablePosition ((int) s, layer, row);
    if (index < 0)
        return;

    // The three fields are written relaxed and the pending flag last with release ordering. A
    // reader that loads the flag with acquire ordering therefore sees this request's slot, layer
    // and index together.
    auditionRequest.slot.store ((int) s, std::memory_order_relaxed);
    auditionRequest.layer.store (layer, std::memory_order_relaxed);
    auditionRequest.index.store (index, std::memory_order_relaxed);
    auditionRequest.pending.store (true, std::memory_order_release);
}

vantrelo::UnloadedSampleFiles NewProjectAudioProcessor::getUnloadedSampleFiles()
{
    return slotBank.getUnloadedFiles();
}

// The full layer-by-round-robin size is returned only while the active slot holds a sample;
// otherwise the result is (0, 0).
std::pair<int, int> NewProjectAudioProcessor::getMatrixDimensions()
{
    return slotBank.activeSlotHasSample() ? std::make_pair (numVelocityLayers, numRoundRobins) : std::make_pair (0, 0);
}

// Picks the sample with the highest rms in the active slot's published layer set. Plots up to 256
// points over the first 50 ms after its trim start: each point is the channel-averaged frame of
// largest magnitude within its share of that span, clamped to -1..1. Returns the number of points
// written, or 0 when there is nothing to draw.
int NewProjectAudioProcessor::computeWaveformOverview (float* points, int maxPoints)
{
    if (points == nullptr || maxPoints <= 0)
        return 0;

    const auto table = getPublishedLayerSet (getActiveSlot());
    if (table == nullptr)
        return 0;

    const SampleLayer* loudest = nullptr;
    // Starting below zero lets a sample whose rms is 0 still be picked. On equal rms the first
    // sample found is kept.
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
    // Clamping to frames-1 leaves at least one frame after the start, so the length below never
    // drops under 1.
    const auto h = juce::jlimit (0, frames - 1, loudest->trimStart);
    // At 48000 Hz this is 2400 frames, shortened if fewer remain after the trim start. With 256
    // points, point 0 covers 9 frames (h..h+8) and point 1 ends at h+18. If the span is shorter
    // than the point count, some points cover no frame and stay 0.
    auto length = juce::roundToInt ((float) loudest->sampleRate * 0.05f);
    length = length < 1 ? 1 : std::min (length, frames - h);

    for (int i = 0; i < n; ++i)
    {
        // The product is taken in 64 bits so that i times length cannot overflow int before the
        // division.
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

// Besides flagging the round-robin and voice resets for the audio thread, this drops any pending
// audition, so a request queued before the change is not played against the changed cells.
void NewProjectAudioProcessor::resetRoundRobinState() noexcept
{
    roundRobinResetRequested.store (true);
    auditionRequest.pending.store (false);
    resetVoicesRequested.store (true);
}
