#pragma once

#include "processor/DisplayFrame.h"
#include "processor/InstanceLinkRegistry.h"
#include "processor/ParameterIds.h"
#include "samples/SlotMatrixTypes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace vantrelo
{
struct LoadReport;   // samples/SampleValidation.h

// Everything the editor may ask of the processor, with the thread of each call. The editor holds this
// and nothing else of the processor: the engine's state reaches it only through the hand-offs named here
// (the parameters' atomic values, the meter peaks, the display-frame ring and the published tables).
// The processor implements it.
class EditorConnection
{
public:
    virtual ~EditorConnection() = default;

    // Parameters. [message thread] The tree the controls attach to (parameter ids as the host sees them).
    virtual juce::AudioProcessorValueTreeState& getParameterTree() noexcept = 0;

    // Lifetime and the live feed. [message thread]
    virtual void editorOpened() noexcept = 0;            // counts the editor in: meters and frames are fed
    virtual void editorClosed() noexcept = 0;            // counts it out (never below 0)
    // [message thread, one consumer at a time] Up to maxFrames (at most 512) of the oldest display frames.
    virtual int drainDisplayFrames (engine::DisplayFrame* destination, int maxFrames) noexcept = 0;
    // [any thread] The input (after the input gain) and output peaks of the last block processed while an
    // editor was open.
    virtual float getInputMeterPeak() const noexcept = 0;
    virtual float getOutputMeterPeak() const noexcept = 0;
    // [any thread]
    virtual double getCurrentSampleRate() const noexcept = 0;

    // Slots and their matrices. [message thread] Slots are clamped to 0..3; edits lock the matrices
    // themselves and publish new playback tables.
    virtual int getActiveSlot() const noexcept = 0;
    virtual void setActiveSlot (int slot) = 0;   // the slot and its file list change together
    virtual int getSlotMode (int slot) = 0;
    virtual juce::String setSlotMode (int slot, int mode) = 0;
    virtual int getSlotPriority (int slot) = 0;
    virtual void setSlotPriority (int slot, int priority) = 0;
    virtual MatrixCellInfo getMatrixCell (int slot, int layer, int row) = 0;
    virtual bool clearMatrixCell (int slot, int layer, int row) = 0;
    virtual bool clearSlotCells (int slot) = 0;
    virtual bool moveMatrixCell (int slot, int fromLayer, int fromRow, int toLayer, int toRow, bool copy) = 0;
    virtual bool undoMatrixChange (int slot) = 0;
    virtual bool canUndoMatrixChange (int slot) = 0; // the slot's undo history holds a step
    virtual void refreshActiveSlotView() = 0;         // the file list follows the active slot's cells
    // [any thread] Grows after every change of the kit an editor shows (matrices, active slot, modes, mute
    // flags, velocity ranges, auto trim, the instance link's name, restores), by any thread or editor.
    virtual uint64_t getKitStateChangeCounter() const noexcept = 0;
    // In manual mode, a filled cell's enabled flag flipped (one undo step); false when nothing changed.
    virtual bool toggleMatrixCellEnabled (int slot, int layer, int row) = 0;
    virtual void requestAudition (int slot, int layer, int row) = 0; // nothing for a cell whose file did not load
    // The files the four slots' current tables name that did not load (missing or unreadable), each counted
    // once: the editor tells the user of them when it opens and after each restore.
    virtual UnloadedSampleFiles getUnloadedSampleFiles() = 0;
    // [any thread] Grows after every restore of a saved state, and after every reload of the slots' files
    // (at a preparation) that changed which cells loaded, by whichever thread.
    virtual uint64_t getUnloadedFilesNoticeCounter() const noexcept = 0;
    virtual std::pair<int, int> getMatrixDimensions() = 0;
    virtual int computeWaveformOverview (float* points, int maxPoints) = 0;
    // [any thread]
    virtual void setSlotVelocityRange (int slot, float a, float b) = 0;
    virtual float getSlotVelocityRangeStart (int slot) const noexcept = 0;
    virtual float getSlotVelocityRangeEnd (int slot) const noexcept = 0;
    virtual bool isSlotMuted (int slot) const noexcept = 0;
    virtual void setSlotMuted (int slot, bool muted) noexcept = 0;

    // Loading. [message thread]
    virtual bool loadSamplesIntoActiveSlot (const juce::StringArray& files, LoadReport* report, bool replace) = 0;
    // LOAD BIN: the slot's table replaced by the files, keeping the cells of keptUnloadedFiles whose file did
    // not load (each in its place, waiting for its file).
    virtual bool loadBinIntoActiveSlot (const juce::StringArray& files, const juce::StringArray& keptUnloadedFiles,
                                        LoadReport* report) = 0;
    virtual LoadReport prevalidateBinFiles (const juce::StringArray& files) = 0;
    virtual juce::StringArray getSelectedSampleFiles() const = 0;    // the active slot's files that loaded
    virtual juce::StringArray getActiveSlotUnloadedFiles() const = 0; // the active slot's files that did not
    virtual juce::String getLastDirectory() const = 0;
    virtual void setLastDirectory (const juce::String& folder) = 0;
    // [any thread]
    virtual bool getSampleAutoTrim() const noexcept = 0;
    virtual void setSampleAutoTrim (bool shouldTrim) noexcept = 0;
    virtual bool getSampleAutoPhase() const noexcept = 0;
    virtual void setSampleAutoPhase (bool shouldDetect) noexcept = 0;

    // The sample browser's preview. [message thread]
    virtual bool previewFile (const juce::String& path, juce::String* message) = 0;
    virtual void stopPreview() noexcept = 0;

    // Instance link. [message thread]
    virtual juce::String getInstanceLinkName() const = 0;
    virtual void setInstanceLinkName (const juce::String& text) = 0;
    virtual std::vector<LinkedInstanceInfo> listLinkedInstances() const = 0;
    virtual std::vector<uint64_t> getSelectedLinkIds() const = 0;
    virtual void setSelectedLinkIds (const std::vector<uint64_t>& ids) = 0;
    virtual void clearSelectedLinkIds() = 0;
    // [any thread]
    virtual uint64_t getInstanceLinkId() const noexcept = 0;

    // Per-user settings. [any thread] The process-wide UI scale preset, this instance's, and the
    // favourites' change counter; [message thread] the rest.
    virtual int getUiScalePreset() const noexcept = 0;
    virtual int getInstanceUiScalePreset() const noexcept = 0;
    virtual void setUiScalePreset (int preset) = 0;
    virtual juce::int64 getFavouritesChangeCounter() const noexcept = 0;
    virtual juce::StringArray getFavouriteFolders() const = 0;
    virtual bool isFavouriteFolder (const juce::String& folderPath) const = 0;
    virtual bool toggleFavouriteFolder (const juce::String& folderPath) = 0;

protected:
    EditorConnection() = default;
};
} // namespace vantrelo
