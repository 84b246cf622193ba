/*
 * A test double for EditorConnection that forwards every call to a wrapped connection, except
 * where the test has set one of its public fields. Each overridden method checks its field on
 * every call: a set optional or flag wins, and an unset one falls through to the wrapped
 * connection. The scripted parts are the meter peaks, the display frames, the matrix cells and the
 * waveform overview, and every audition request is logged as well. The fields can be changed or
 * reset between calls in any order. The wrapped connection must outlive this object, because only
 * a reference to it is kept.
 */
#pragma once

#include "processor/EditorConnection.h"
#include "samples/SampleValidation.h"

#include <algorithm>
#include <deque>
#include <array>
#include <optional>
#include <vector>

namespace vantrelo::test
{
// A connection that passes everything on to a processor's own, except what a test scripts: the meter
// peaks it reports and the display frames it hands out (while scripted, the processor's ring is left
// alone). The editor sees it as it sees the processor.
class ScriptedConnection final : public EditorConnection
{
public:
    // Holds a reference to the wrapped connection and copies nothing from it. The tests reset the
    // connection before the processor for this reason.
    explicit ScriptedConnection (EditorConnection& processorConnection) : base (processorConnection) {}

    // Each peak is checked on every call, so resetting it to nullopt brings back the processor's
    // live value.
    std::optional<float> inputPeak, outputPeak; // reported instead of the processor's while set
    // While true, the frames are taken only from the deque below and the wrapped connection is
    // never drained, so the processor's own ring keeps its frames.
    bool scriptFrames = false;                  // hand out the frames below instead of the processor's
    std::deque<engine::DisplayFrame> frames;
    // Set by both branches of drainDisplayFrames, whether the frames were scripted or not.
    int lastDrainSize = 0;                      // frames handed out by the last drain
    // Indexed by cellIndex (layer, row). The slot argument is ignored, so every slot reports the
    // same array.
    std::optional<std::array<MatrixCellInfo, matrixCellCount>> cells; // every slot's cells while set
    std::vector<std::array<int, 3>> auditions;  // (slot, layer, row) of every audition asked for

    float getInputMeterPeak() const noexcept override { return inputPeak ? *inputPeak : base.getInputMeterPeak(); }
    float getOutputMeterPeak() const noexcept override { return outputPeak ? *outputPeak : base.getOutputMeterPeak(); }

    // Takes scripted frames from the front in queue order. Whatever the limit leaves behind stays
    // queued for the next drain.
    int drainDisplayFrames (engine::DisplayFrame* destination, int maxFrames) noexcept override
    {
        if (! scriptFrames)
            return lastDrainSize = base.drainDisplayFrames (destination, maxFrames);

        int count = 0;
        // The limit is the smaller of the caller's room and DisplayFifo::maxDrain. For example,
        // with 10 frames queued and maxFrames 4, four are handed out and six remain. A maxFrames
        // of zero or less hands out none.
        while (! frames.empty() && count < std::min (maxFrames, engine::DisplayFifo::maxDrain))
        {
            destination[count++] = frames.front();
            frames.pop_front();
        }
        return lastDrainSize = count;
    }

    juce::AudioProcessorValueTreeState& getParameterTree () noexcept override { return base.getParameterTree (); }
    void editorOpened () noexcept override { return base.editorOpened (); }
    void editorClosed () noexcept override { return base.editorClosed (); }
    double getCurrentSampleRate () const noexcept override { return base.getCurrentSampleRate (); }
    int getActiveSlot () const noexcept override { return base.getActiveSlot (); }
    void setActiveSlot (int slot) override { return base.setActiveSlot (slot); }
    int getSlotMode (int slot) override { return base.getSlotMode (slot); }
    juce::String setSlotMode (int slot, int mode) override { return base.setSlotMode (slot, mode); }
    int getSlotPriority (int slot) override { return base.getSlotPriority (slot); }
    void setSlotPriority (int slot, int priority) override { base.setSlotPriority (slot, priority); }
    // Checked before cells and before the wrapped connection, so while it is set every slot, layer
    // and row reports this one value, even out-of-range ones.
    std::optional<MatrixCellInfo> cell;         // reported for every cell instead of the processor's while set
    MatrixCellInfo getMatrixCell (int slot, int layer, int row) override
    {
        if (cell)
            return *cell;
        // An out-of-range layer or row gets a default MatrixCellInfo instead of an index into the
        // array.
        if (cells)
            return isCellInRange (layer, row) ? (*cells)[(size_t) cellIndex (layer, row)] : MatrixCellInfo {};
        return base.getMatrixCell (slot, layer, row);
    }
    bool clearMatrixCell (int slot, int layer, int row) override { return base.clearMatrixCell (slot, layer, row); }
    bool clearSlotCells (int slot) override { return base.clearSlotCells (slot); }
    bool moveMatrixCell (int slot, int fromLayer, int fromRow, int toLayer, int toRow, bool copy) override { return base.moveMatrixCell (slot, fromLayer, fromRow, toLayer, toRow, copy); }
    bool undoMatrixChange (int slot) override { return base.undoMatrixChange (slot); }
    bool canUndoMatrixChange (int slot) override { return base.canUndoMatrixChange (slot); }
    void refreshActiveSlotView() override { base.refreshActiveSlotView(); }
    uint64_t getKitStateChangeCounter() const noexcept override { return base.getKitStateChangeCounter(); }
    bool toggleMatrixCellEnabled (int slot, int layer, int row) override { return base.toggleMatrixCellEnabled (slot, layer, row); }
    // The request is logged before it is forwarded, so the log holds an entry even if the wrapped
    // connection does nothing with it.
    void requestAudition (int slot, int layer, int row) override
    {
        auditions.push_back ({ slot, layer, row });
        base.requestAudition (slot, layer, row);
    }
    UnloadedSampleFiles getUnloadedSampleFiles() override { return base.getUnloadedSampleFiles(); }
    uint64_t getUnloadedFilesNoticeCounter() const noexcept override { return base.getUnloadedFilesNoticeCounter(); }
    std::pair<int, int> getMatrixDimensions () override { return base.getMatrixDimensions (); }
    // The overview test sets this to 100, lets the grid build its overview, then resets it so that
    // later calls reach the processor again.
    std::optional<int> waveformPoints;         // an overview of that many points (each 0.5) instead of the processor's while set
    int computeWaveformOverview (float* points, int maxPoints) override
    {
        if (! waveformPoints)
            return base.computeWaveformOverview (points, maxPoints);
        // The count is clamped to the caller's buffer. For example, 100 points with maxPoints 64
        // fills 64 entries with 0.5 and returns 64, and a negative setting fills none and returns
        // 0.
        const auto count = std::clamp (*waveformPoints, 0, maxPoints);
        std::fill (points, points + count, 0.5f);
        return count;
    }
    void setSlotVelocityRange (int slot, float a, float b) override { base.setSlotVelocityRange (slot, a, b); }
    float getSlotVelocityRangeStart (int slot) const noexcept override { return base.getSlotVelocityRangeStart (slot); }
    float getSlotVelocityRangeEnd (int slot) const noexcept override { return base.getSlotVelocityRangeEnd (slot); }
    bool isSlotMuted (int slot) const noexcept override { return base.isSlotMuted (slot); }
    void setSlotMuted (int slot, bool muted) noexcept override { return base.setSlotMuted (slot, muted); }
    bool loadSamplesIntoActiveSlot (const juce::StringArray& files, LoadReport* report, bool replace) override { return base.loadSamplesIntoActiveSlot (files, report, replace); }
    LoadReport prevalidateBinFiles (const juce::StringArray& files) override { return base.prevalidateBinFiles (files); }
    juce::StringArray getSelectedSampleFiles () const override { return base.getSelectedSampleFiles (); }
    juce::StringArray getActiveSlotUnloadedFiles () const override { return base.getActiveSlotUnloadedFiles (); }
    bool loadBinIntoActiveSlot (const juce::StringArray& files, const juce::StringArray& kept, LoadReport* report) override { return base.loadBinIntoActiveSlot (files, kept, report); }
    juce::String getLastDirectory () const override { return base.getLastDirectory (); }
    void setLastDirectory (const juce::String& folder) override { base.setLastDirectory (folder); }
    bool getSampleAutoTrim () const noexcept override { return base.getSampleAutoTrim (); }
    void setSampleAutoTrim (bool shouldTrim) noexcept override { return base.setSampleAutoTrim (shouldTrim); }
    bool getSampleAutoPhase () const noexcept override { return base.getSampleAutoPhase (); }
    void setSampleAutoPhase (bool shouldDetect) noexcept override { return base.setSampleAutoPhase (shouldDetect); }
    bool previewFile (const juce::String& path, juce::String* message) override { return base.previewFile (path, message); }
    void stopPreview () noexcept override { return base.stopPreview (); }
    juce::String getInstanceLinkName () const override { return base.getInstanceLinkName (); }
    void setInstanceLinkName (const juce::String& text) override { base.setInstanceLinkName (text); }
    std::vector<LinkedInstanceInfo> listLinkedInstances () const override { return base.listLinkedInstances (); }
    std::vector<uint64_t> getSelectedLinkIds () const override { return base.getSelectedLinkIds (); }
    void setSelectedLinkIds (const std::vector<uint64_t>& ids) override { base.setSelectedLinkIds (ids); }
    void clearSelectedLinkIds () override { base.clearSelectedLinkIds (); }
    uint64_t getInstanceLinkId () const noexcept override { return base.getInstanceLinkId (); }
    int getUiScalePreset () const noexcept override { return base.getUiScalePreset (); }
    int getInstanceUiScalePreset () const noexcept override { return base.getInstanceUiScalePreset (); }
    void setUiScalePreset (int preset) override { base.setUiScalePreset (preset); }
    juce::int64 getFavouritesChangeCounter () const noexcept override { return base.getFavouritesChangeCounter (); }
    juce::StringArray getFavouriteFolders () const override { return base.getFavouriteFolders (); }
    bool isFavouriteFolder (const juce::String& folderPath) const override { return base.isFavouriteFolder (folderPath); }
    bool toggleFavouriteFolder (const juce::String& folderPath) override { return base.toggleFavouriteFolder (folderPath); }

private:
    // Every call that is not scripted goes here, including the calls made when a scripted field is
    // unset.
    EditorConnection& base;
};
} // namespace vantrelo::test
