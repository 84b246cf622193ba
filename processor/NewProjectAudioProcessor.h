#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "processor/AcceptedHitLog.h"
#include "processor/DebugCsvLog.h"
#include "processor/DetectionCandidate.h"
#include "processor/DetectorTiming.h"
#include "processor/EngineBiquad.h"
#include "processor/DisplayFeed.h"
#include "processor/DisplayFrame.h"
#include "processor/EditorConnection.h"
#include "processor/HitCandidate.h"
#include "processor/HitScheduler.h"
#include "processor/HitSuppressor.h"
#include "processor/InputStage.h"
#include "processor/InstanceLinkRegistry.h"
#include "processor/PendingTrigger.h"
#include "realtime/RealtimeSafety.h"
#include "processor/SampleVoice.h"
#include "processor/SlotBank.h"
#include "processor/TransientDetector.h"
#include "processor/TriggerQueue.h"
#include "processor/UserSettings.h"
#include "processor/VoiceBank.h"
#include "samples/PreviewPlayback.h"
#include "samples/SlotMatrixTypes.h"
#include "realtime/PublishedSnapshot.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>

// The plug-in processor: one object per plug-in instance that holds the whole engine inline.
// Member functions are split by concern over NewProjectAudioProcessor*.cpp files; nested helper
// classes are declared here and defined in headers of their own.
namespace vantrelo
{
struct LoadReport;           // samples/SampleValidation.h
class DecodedSampleCache;    // samples/DecodedSampleCache.h
struct SampleLayer;          // samples/SampleLayer.h
struct VelocityLayer;        // samples/PlaybackTables.h
struct LayerSet;             // samples/PlaybackTables.h
}

class NewProjectAudioProcessor final : public juce::AudioProcessor,
                                       public vantrelo::EditorConnection,
                                       private juce::Timer,
                                       private juce::AsyncUpdater
{
public:
    //==============================================================================
    // Limits that recur across the engine.
    static constexpr int maxLookaheadSamples = 8192;                  // the longest lookahead, and the longest block followed
    static constexpr int maxDelaySamples = 2 * maxLookaheadSamples;   // the longest delay: a lookahead and a block
    static constexpr int historySize = vantrelo::engine::TransientDetector::historySize;
    static constexpr int numFilterRoles = vantrelo::engine::InputStage::numFilterRoles;
    static constexpr int numSlots = 4;
    static constexpr int numVelocityLayers = 12;
    static constexpr int numRoundRobins = 5;
    static constexpr int numVoices = 32;

    // Indices of the filter bank's roles (processor/InputStage.h).
    using FilterRole = vantrelo::engine::InputStage::FilterRole;
    static constexpr FilterRole inputHighPass = vantrelo::engine::InputStage::inputHighPass;
    static constexpr FilterRole inputLowPass = vantrelo::engine::InputStage::inputLowPass;
    static constexpr FilterRole detectionHighPass = vantrelo::engine::InputStage::detectionHighPass;
    static constexpr FilterRole sidechainHighPass = vantrelo::engine::InputStage::sidechainHighPass;
    static constexpr FilterRole sidechainLowPass = vantrelo::engine::InputStage::sidechainLowPass;
    static constexpr FilterRole lowBand = vantrelo::engine::InputStage::lowBand;
    static constexpr FilterRole midBandLower = vantrelo::engine::InputStage::midBandLower;
    static constexpr FilterRole midBandUpper = vantrelo::engine::InputStage::midBandUpper;
    static constexpr FilterRole highBand = vantrelo::engine::InputStage::highBand;

    //==============================================================================
    // Sample types, defined in samples/.
    using SampleLayer = vantrelo::SampleLayer;      // samples/SampleLayer.h: one decoded and analysed sample

    //==============================================================================
    // Sample import (samples/): the sample browser's preview and the analysis switches.
    using PreviewPlayback = vantrelo::PreviewPlayback;  // samples/PreviewPlayback.h

    // [message thread publishes, audio thread plays] The sample browser's preview hand-off.
    PreviewPlayback& getPreview() noexcept { return preview; }
    // [any thread] Samples decoded from now on get a trim start at their first transient and
    // their level from the loudest 15 ms of the first 250 ms.
    bool getSampleAutoTrim() const noexcept override { return sampleAutoTrim.load(); }
    void setSampleAutoTrim (bool shouldTrim) noexcept override
    {
        sampleAutoTrim.store (shouldTrim);
        noteKitStateChanged();
    }
    // [any thread] Samples decoded from now on get the polarity of their first transient.
    bool getSampleAutoPhase() const noexcept override { return sampleAutoPhase.load(); }
    void setSampleAutoPhase (bool shouldDetect) noexcept override
    {
        sampleAutoPhase.store (shouldDetect);
        noteStateChangedForHost();
    }

    //==============================================================================
    // Slot matrices: four slots of 12 velocity layers × 5 round robins with undo, their playback
    // tables and the loader that fills them. The slot bank (processor/SlotBank.h) holds them, with the
    // active slot and its file list, which change together inside it; these functions forward to it
    // (NewProjectAudioProcessorMatrix.cpp, NewProjectAudioProcessorPlaybackTables.cpp,
    // NewProjectAudioProcessorLoading.cpp). Every operation that takes a slot clamps it to 0..3. Editing
    // operations lock the matrix mutex themselves: never call them while holding it.
    using MatrixCellInfo = vantrelo::MatrixCellInfo;                    // samples/SlotMatrixTypes.h
    using MatrixCell = vantrelo::BasicMatrixCell<SampleLayer>;
    using CellTable = vantrelo::BasicCellTable<SampleLayer>;
    using MatrixSnapshot = vantrelo::BasicMatrixSnapshot<SampleLayer>;
    using SlotMatrix = vantrelo::BasicSlotMatrix<SampleLayer>;
    using AuditionRequest = vantrelo::AuditionRequest;
    using VelocityLayer = vantrelo::VelocityLayer;  // samples/PlaybackTables.h: the playable samples of one layer
    using LayerSet = vantrelo::LayerSet;            // samples/PlaybackTables.h: the read-only playback table of one slot

    // [message thread] The slot's mode (0 auto, 1 manual) and priority (0 layers first, 1 round robins first).
    int getSlotMode (int slot) override;
    int getSlotPriority (int slot) override;
    // [message thread] Switches the slot's current table. Returns empty text on success or when nothing
    // changes; when switching to auto mode cannot arrange the manual samples, the slot keeps its mode
    // and tables and the arrangement's message is returned.
    juce::String setSlotMode (int slot, int mode) override;
    // [message thread] Records the priority (one undo step) and re-arranges the auto table in auto mode.
    void setSlotPriority (int slot, int priority) override;
    // [any thread] The part of the velocity scale the slot's hits map into (ends clamped to 0..1, ordered).
    void setSlotVelocityRange (int slot, float a, float b) override;
    float getSlotVelocityRangeStart (int slot) const noexcept override;
    float getSlotVelocityRangeEnd (int slot) const noexcept override;
    // [any thread] A muted slot neither triggers nor auditions.
    bool isSlotMuted (int slot) const noexcept override;
    void setSlotMuted (int slot, bool muted) noexcept override;
    // [any thread] The slot that loads go into and the editor shows (stored clamped to 0..3).
    int getActiveSlot() const noexcept override;
    // [message thread or host thread] Makes the slot active and its files the file list, in one step.
    void setActiveSlot (int slot) override;

    // [message thread] A copy of a cell of the slot's current table (empty for layers or rows out of range).
    MatrixCellInfo getMatrixCell (int slot, int layer, int row) override;
    // [message thread] Empties a filled cell of the current table; false when it was empty.
    bool clearMatrixCell (int slot, int layer, int row) override;
    // [message thread] Empties the current table (always one undo step), keeping loaders out while it runs; true.
    bool clearSlotCells (int slot) override;
    // [message thread] Manual mode only: copies, moves or swaps a cell; true when the table changed.
    bool moveMatrixCell (int slot, int fromLayer, int fromRow, int toLayer, int toRow, bool copy) override;
    // [message thread] Restores the newest undo step of the slot; false when there is none.
    bool undoMatrixChange (int slot) override;
    // [message thread] The slot's undo history holds a step.
    bool canUndoMatrixChange (int slot) override;
    // [message thread] In manual mode, flips a filled cell's enabled flag (one undo step) and publishes the
    // tables; false when the slot is not in manual mode or the cell is empty or out of range.
    bool toggleMatrixCellEnabled (int slot, int layer, int row) override;
    // [message thread] Asks the audio thread to play one cell of the slot (nothing on a muted slot, nor for
    // a cell whose file did not load).
    void requestAudition (int slot, int layer, int row) override;
    // [message thread or host thread] The files the four slots' current tables name that did not load.
    vantrelo::UnloadedSampleFiles getUnloadedSampleFiles() override;
    // [any thread] Grows after every restore of a saved state and after every reload of the slots' files
    // (redecodeSamplesForSampleRate) that changed which cells loaded.
    uint64_t getUnloadedFilesNoticeCounter() const noexcept override { return unloadedFilesNoticeCounter.load (std::memory_order_acquire); }
    // [message thread] (12, 5) when the active slot's current table holds a sample, else (0, 0).
    std::pair<int, int> getMatrixDimensions() override;
    // [message thread] Up to 256 points of the loudest playable sample of the active slot; the count.
    int computeWaveformOverview (float* points, int maxPoints) override;
    // [any thread] Asks the audio thread to reset every round robin and stop every voice at its next
    // block, and drops a pending audition.
    void resetRoundRobinState() noexcept;
    // [any thread] The request flags as the audio thread will find them (for tools and tests).
    const AuditionRequest& getAuditionRequest() const noexcept { return auditionRequest; }
    bool isVoiceResetRequested() const noexcept { return resetVoicesRequested.load(); }
    bool isRoundRobinResetRequested() const noexcept { return roundRobinResetRequested.load(); }

    // [message thread, caller holds the matrix mutex] One undo step of the slot (at most 32 are kept).
    static void pushUndoSnapshot (SlotMatrix& matrix);
    // [message thread] The slot bank: the matrices, the active slot with its file list and the published
    // playback tables (processor/SlotBank.h).
    vantrelo::SlotBank& getSlotBank() noexcept { return slotBank; }
    // [message thread] The mutex that guards the four slot matrices (never taken by the audio thread).
    std::mutex& getMatrixMutex() noexcept { return slotBank.getMatrixMutex(); }
    // [message thread or host thread] The samples this processor holds, by file: loaders decode through it
    // so that a file whose sample is still held is shared, not decoded again.
    vantrelo::DecodedSampleCache& getDecodedSampleCache() noexcept { return slotBank.getDecodedSampleCache(); }
    // [message thread, caller holds getMatrixMutex] The slot's matrix.
    SlotMatrix& getSlotMatrix (int slot) noexcept { return slotBank.getSlotMatrix (slot); }
    // [message thread or host thread, caller holds getMatrixMutex] setActiveSlot inside a matrix edit.
    void setActiveSlotLocked (int slot) { slotBank.setActiveSlotLocked (slot); }

    // [message thread] Compiles the four current tables and publishes them to the audio thread.
    void rebuildLayerSets();
    // [message thread or host thread] Recomputes the active slot's file list (edits keep it current; this
    // picks up files removed from the disk since).
    void refreshActiveSlotView() override;
    // [any thread] Grows after every change of what an editor shows of the kit: the matrices (edits,
    // loads, undo, modes, priorities), the active slot, mute flags, velocity ranges, auto trim, the
    // instance link's name, and every restore; whichever thread made it.
    uint64_t getKitStateChangeCounter() const noexcept override { return kitStateChangeCounter.load (std::memory_order_acquire); }
    // [message thread] The slot's most recently published playback table (null: nothing to play).
    std::shared_ptr<const LayerSet> getPublishedLayerSet (int slot) const;
    // [audio thread] The slot's playback table for this block (null: nothing to play); valid until the
    // next call for the same slot. Call once per slot at the block start, before the request flags are
    // taken: when the table differs from the one of the previous block it raises resetVoicesRequested,
    // so no voice plays a new table with a sample index taken from an old one.
    const LayerSet* acquireLayerSet (int slot) noexcept VANTRELO_NONBLOCKING;
    // [audio thread] The table that acquireLayerSet took for the slot at this block's start (null: nothing
    // to play). Voices read this one for the rest of the block; never acquire a second time in a block.
    const LayerSet* getBlockLayerSet (int slot) const noexcept { return slotBank.getBlockTable (slot); }

    // [message thread] The distinct existing files of the active slot's current table.
    juce::StringArray getSelectedSampleFiles() const override;
   #if VANTRELO_TEST_SEAMS
    // [test builds only] Called by the thread that renews the file list, after it read the active slot and
    // collected that slot's files and before it writes the list: a test runs another thread's slot change
    // from here to see whether it can come between.
    std::function<void()>& onActiveSlotFilesCollected = slotBank.onActiveSlotFilesCollected;
    // [test builds only] Called by the restoring thread each time a restore decodes a batch of the saved
    // kit's files, before it decodes them: a test makes another thread's edit land in the restore here.
    std::function<void()> onRestoreDecoding;
   #endif
    // [message thread] The folder of the first file of the last successful load (the browser opens there);
    // a folder whose path is not well-formed UTF-8 is not kept.
    juce::String getLastDirectory() const override;
    void setLastDirectory (const juce::String& folder) override;

    // [message thread or host thread] Validates, decodes and places files into the active slot's current
    // table (replace: start from an empty table; else add to it). One undo step on success; on failure
    // nothing changes and the report (when given) says why.
    bool loadSamplesIntoActiveSlot (const juce::StringArray& files, vantrelo::LoadReport* report, bool replace) override;
    // [message thread or host thread] LOAD BIN: replaces the active slot's current table with the files (as
    // loadSamplesIntoActiveSlot with replace), keeping the cells whose file did not load that
    // keptUnloadedFiles names, each in its place (else in the first free cell), as cells waiting for their
    // files; with no file to load, the slot keeps those cells alone. The report counts the kept files.
    bool loadBinIntoActiveSlot (const juce::StringArray& files, const juce::StringArray& keptUnloadedFiles,
                                vantrelo::LoadReport* report) override;
    // [message thread] The distinct files of the active slot's current table that did not load.
    juce::StringArray getActiveSlotUnloadedFiles() const override;
    // [message thread] Validation plus an arrangement dry run of files for the active slot; decodes nothing.
    vantrelo::LoadReport prevalidateBinFiles (const juce::StringArray& files) override;
    // [host preparation thread] When the rate differs by more than 0.5 Hz from the one the loaded
    // samples were decoded at, decodes the samples of all four slots (both tables) again at
    // currentSampleRate, in place and without an undo step, and clears the undo histories (their
    // samples would play at the old rate); a cell whose file no longer loads keeps its place as a cell
    // whose file did not load. At any rate, cells whose file did not load are tried again (a drive
    // mounted since brings them back), in place and without an undo step.
    void redecodeSamplesForSampleRate();
    // [message thread or host thread] Tries again the files of the slot's cells (both tables) whose file
    // did not load, in place and without an undo step: undo puts back cells as they were when the step
    // was taken, and a file that is back since loads (the cell's mark and the editor's message follow).
    void reloadUnloadedCells (int slot);
    // [message thread or host thread] Serialises everything that decodes samples into the slots: held
    // by every load; hold it across several loads that must not interleave with another loader.
    std::unique_lock<std::recursive_mutex> lockSampleLoading() { return slotBank.lockSampleLoading(); }

    // Audio engine types (processor/*.h of the same names).
    using DetectionCandidate = vantrelo::engine::DetectionCandidate;
    using FoundCandidate = vantrelo::engine::FoundCandidate;
    using SuppressorState = vantrelo::engine::SuppressorState;
    using SuppressorTiming = vantrelo::engine::SuppressorTiming;
    using HitCandidate = vantrelo::engine::HitCandidate;
    using PendingTrigger = vantrelo::engine::PendingTrigger;
    using DetectorTiming = vantrelo::engine::DetectorTiming;
    using AcceptedHit = vantrelo::engine::AcceptedHit;
    using AcceptedHitLog = vantrelo::engine::AcceptedHitLog;

    static constexpr int numHitCandidates = vantrelo::engine::HitScheduler::numCandidates;

    //==============================================================================
    // [message thread] Construction and destruction (NewProjectAudioProcessor.cpp).
    NewProjectAudioProcessor();
    ~NewProjectAudioProcessor() override;

    const juce::String getName() const override;

    // [host preparation thread]
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    // [host preparation thread]
    void releaseResources() override;

    // [audio thread] NewProjectAudioProcessorAudio.cpp
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) VANTRELO_NONBLOCKING override;
    // [audio thread] The host's bypass: the input, delayed by the reported latency through the same delay
    // line as processBlock, so switching in either direction is seamless.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) VANTRELO_NONBLOCKING override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    // [message thread] Defined with the editor.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    // [message thread or host thread] NewProjectAudioProcessorState.cpp
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Parameters (NewProjectAudioProcessorParameters.cpp). [any thread]
    static juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayout();
    static float thresholdFromText (const juce::String& text);
    static float sensitivityFromText (const juce::String& text);
    static float frequencyFromText (const juce::String& text);

    //==============================================================================
    // Shared engine functions (NewProjectAudioProcessorEngineMath.cpp). [any thread]
    static float thresholdToDecibels (float x) noexcept VANTRELO_NONBLOCKING;
    static float sensitivityCurve (float x) noexcept VANTRELO_NONBLOCKING;
    static float onePoleCoefficient (float ms, double fs) noexcept VANTRELO_NONBLOCKING;
    static juce::dsp::IIR::Coefficients<float>::Ptr makeHighPassCoefficients (double fs, float hz);
    static juce::dsp::IIR::Coefficients<float>::Ptr makeLowPassCoefficients (double fs, float hz);
    // [any thread] The detector's lookahead, the history it looks back over: 23.2 ms in studio mode, a block and
    // 3.5 ms in live mode (at most 8192 samples).
    static int computeLookaheadLength (bool live, int maxBlock, double fs) noexcept VANTRELO_NONBLOCKING;
    // [any thread] The delay of the dry signal and of the triggers, which the host hears as the latency.
    // An instance linked to others checks a hit when it is due against what they published up to the end of
    // the block before, so a linked hit fires at the earliest on the first sample of the block after the one
    // in which it was found. A hit is found a samples after its onset, a at most the lookahead L, and that
    // next block starts at most a block B later. Studio mode delays by L + B (preparedBlock, the largest
    // block the host said it will send, is B) at every block size: every hit is then due in a block after
    // the one it was found in, and a linked hit plays on the sample an unlinked one plays it, whatever its
    // attack. Live mode keeps its low latency, a block and 3.5 ms (M), its lookahead too (up to 8192): a linked
    // hit found a samples after its onset plays at most max (0, a - M) samples later than an unlinked one.
    // The delay depends on the rate, the host's block size and the mode only, never on the links: instances
    // in one host share it, so a host that compensates latency by reading a track's audio earlier still runs
    // linked instances in step.
    static int computeDelayLength (bool live, int maxBlock, int preparedBlock, double fs) noexcept VANTRELO_NONBLOCKING;
    // [any thread] How many samples before it is due a waiting trigger's strength stops rising. In studio
    // mode a block (the delay less the lookahead): a trigger takes the peaks up to a lookahead after its
    // onset, as it would if it fired there, and nothing of the hits that follow it while it waits. In live
    // mode 0 (it rises until it fires) unless the host prepared for blocks longer than the studio lookahead;
    // then up to that lookahead after its onset.
    static int computeSettledWait (bool live, int maxBlock, int preparedBlock, double fs) noexcept VANTRELO_NONBLOCKING;
    // [any thread] The capacity of the queue of waiting triggers at the rate: a trigger waits at most the
    // longest delay either mode can have (a lookahead and a block of 8192 samples, the longest followed) after
    // its onset, and hits come at most every shortest retrigger time (8 ms).
    static int computeTriggerQueueCapacity (double fs) noexcept;
    // [any thread] Writes Butterworth high-pass / low-pass coefficients (cutoff limited as for the
    // makers above) into an existing second-order coefficient object without allocating.
    static void assignHighPassCoefficients (juce::dsp::IIR::Coefficients<float>& target, double fs, float hz) noexcept VANTRELO_NONBLOCKING;
    static void assignLowPassCoefficients (juce::dsp::IIR::Coefficients<float>& target, double fs, float hz) noexcept VANTRELO_NONBLOCKING;
    // [any thread] samples(T): max (1, round (T * fs)), the product in single precision.
    static int samplesForSeconds (float seconds, double fs) noexcept VANTRELO_NONBLOCKING;
    // [host preparation thread or audio thread] Use currentSampleRate (and the prepared block size).
    int computeLookaheadLength (bool live, int maxBlock) const noexcept VANTRELO_NONBLOCKING;
    int computeDelayLength (bool live, int maxBlock) const noexcept VANTRELO_NONBLOCKING;
    int computeSettledWait (bool live, int maxBlock) const noexcept VANTRELO_NONBLOCKING;

    //==============================================================================
    // [any thread] Read-only views for the editor, tools and tests.
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept override { return parameters; }
    double getCurrentSampleRate() const noexcept override { return currentSampleRate.load(); }
    // [between blocks] The lookahead's length in samples (the detector's history), and the delay of the
    // dry signal and the triggers (the latency), for tools and tests (the audio thread changes them when
    // live mode switches or the blocks grow; hosts read the latency instead).
    int getLookaheadLength() const noexcept { return lookaheadLength; }
    int getDelayLength() const noexcept { return delayLength; }

    //==============================================================================
    // Developer debug log: one CSV line per decision of the detector, in a fixed file. Compiled in only
    // when the build sets VANTRELO_DEBUG_LOG (CMake option of the same name); otherwise the processor
    // holds no log, never touches the file and the audio thread's hooks compile to nothing.
    static constexpr bool debugLogCompiledIn = VANTRELO_DEBUG_LOG != 0;
    // [any thread] The log's file: "detection-signal-debug.csv" in the folder fixed at build time
    // (VANTRELO_DEBUG_LOG_DIR), whether or not the log is compiled in.
    static juce::File getDebugLogFile();
    // [message thread or host thread] Writes the queued rows to the file; the timer calls it every
    // 500 ms, releaseResources and the destructor call it too. Does nothing while the log is closed.
    void flushDebugLogs();

    // [message thread] Attaches a record of accepted hits (null detaches). Call only while the
    // processor is not processing; the log must outlive the attachment. No cost when null.
    void setAcceptedHitLog (AcceptedHitLog* log) noexcept { acceptedHitLog = log; }
    // [any thread, between blocks] Engine position and state, for tools and tests.
    int64_t getEngineSampleIndex() const noexcept { return sampleIndex; }
    int getPendingTriggerCount() const noexcept { return scheduler.triggers().size(); }
    int getPendingTriggerCapacity() const noexcept { return scheduler.triggers().capacity(); }
    const SuppressorState& getSuppressorState() const noexcept { return suppressor; }
    const juce::dsp::IIR::Filter<float>& getFilter (int role, int channel) const noexcept
    {
        return inputStage.getFilter (role, channel);
    }

    //==============================================================================
    // Voices and the display feed (NewProjectAudioProcessorTriggering.cpp, NewProjectAudioProcessorFeedHooks.cpp).
    using SampleVoice = vantrelo::engine::SampleVoice;
    using DisplayFrame = vantrelo::engine::DisplayFrame;
    using DisplayFifo = vantrelo::engine::DisplayFifo;

    // [message thread] Each editor counts itself in while it exists; the audio thread feeds the meters
    // and display frames only while the count is above 0. The count never goes below 0.
    void editorOpened() noexcept override;
    void editorClosed() noexcept override;
    int getEditorOpenCount() const noexcept { return editorOpenCount.load(); }
    // [message thread] The editor's timer: copies up to maxFrames (at most 512) of the oldest display
    // frames, oldest first, and returns the count. One consumer at a time.
    int drainDisplayFrames (DisplayFrame* destination, int maxFrames) noexcept override;
    bool popDisplayFrame (DisplayFrame& frame) noexcept;
    // [any thread] The input (after the input gain) and output peaks of the last block processed while
    // an editor was open.
    float getInputMeterPeak() const noexcept override { return inputMeterPeak.load (std::memory_order_relaxed); }
    float getOutputMeterPeak() const noexcept override { return outputMeterPeak.load (std::memory_order_relaxed); }
    // [any thread, between blocks] Voices and round-robin state, for tools and tests.
    const SampleVoice& getVoice (int index) const noexcept { return voiceBank.voice (index); }
    int getActiveVoiceCount() const noexcept { return voiceBank.activeCount(); }
    uint32_t getRoundRobinRandomState() const noexcept { return scheduler.getRandomState(); }
    int64_t getLastTriggeredOnset() const noexcept { return scheduler.getLastTriggeredOnset(); }
    // [any thread, between blocks] Queues a hit as the detector queues an accepted one (tools and
    // tests): it fires when its onset leaves the delay line. False when 16 hits wait already.
    bool queueHit (int64_t onsetIndex, float strength) noexcept;

    //==============================================================================
    // Instance link: identity, name and the linked instances (NewProjectAudioProcessorInstanceLink.cpp).

    // [message thread or the host's state thread] Takes a saved id unless another live instance holds
    // it; returns true when a new id had to be generated instead.
    bool adoptInstanceLinkId (uint64_t savedId);
    // [message thread] The link name, or the default name of the id when it is empty.
    juce::String getInstanceLinkName() const override;
    // [message thread or the host's state thread] Trimmed and cut to 24 characters; empty text sets
    // the default name.
    void setInstanceLinkName (const juce::String& text) override;
    // [message thread] The other registered instances, in registry order.
    std::vector<LinkedInstanceInfo> listLinkedInstances() const override;
    // [message thread] The linked ids, in order, without empty places.
    std::vector<uint64_t> getSelectedLinkIds() const override;
    // [message thread or the host's state thread] Links to the given ids: zeros, the own id and
    // repeats are dropped, at most 16 are kept.
    void setSelectedLinkIds (const std::vector<uint64_t>& ids) override;
    void clearSelectedLinkIds() override;
    // [any thread]
    uint64_t getInstanceLinkId() const noexcept override { return instanceLinkId.load (std::memory_order_relaxed); }
    int getLinkEntryIndex() const noexcept { return linkEntryIndex; }

    //==============================================================================
    // Per-user settings: the UI scale preset and the favourite folders, shared by every instance of
    // the process (processor/UserSettings.h). Read the process-wide values through
    // getUserSettings(): getUiScalePreset, getFavouritesChangeCounter, getExistingFavouriteFolders,
    // isFavouriteFolder.

    // [any thread] The process-wide settings.
    static UserSettings& getUserSettings() noexcept { return UserSettings::getProcessWide(); }
    // [any thread] This instance's UI scale preset 0..2, the value its settings saves write.
    int getInstanceUiScalePreset() const noexcept override { return uiScalePreset.load(); }
    // [message thread or the host's state thread] Sets this instance's and the process-wide preset
    // and saves the settings file when either changes.
    void setUiScalePreset (int preset) override { getUserSettings().setUiScalePreset (uiScalePreset, preset); }
    // [message thread] Adds or removes a favourite folder and saves; true when it is now a favourite.
    bool toggleFavouriteFolder (const juce::String& folderPath) override
    {
        return getUserSettings().toggleFavouriteFolder (uiScalePreset, folderPath);
    }
    // [any thread] The process-wide UI scale preset and the favourites' change counter.
    int getUiScalePreset() const noexcept override { return getUserSettings().getUiScalePreset(); }
    juce::int64 getFavouritesChangeCounter() const noexcept override { return getUserSettings().getFavouritesChangeCounter(); }
    // [message thread] The favourite folders that exist, and whether a folder is one.
    juce::StringArray getFavouriteFolders() const override { return getUserSettings().getExistingFavouriteFolders(); }
    bool isFavouriteFolder (const juce::String& folderPath) const override { return getUserSettings().isFavouriteFolder (folderPath); }
    // [message thread] The sample browser's preview: plays a file through the output, or stops.
    bool previewFile (const juce::String& path, juce::String* message) override;
    void stopPreview() noexcept override { preview.stop(); }
    // [any thread] Writes this instance's preset and the favourites into the settings file.
    void saveUiSettings() { getUserSettings().saveUiSettings (uiScalePreset); }

private:
    //==============================================================================
    static BusesProperties makeBuses();
    // [message thread] The debug log's flush, twice a second (only in builds with the debug log).
    void timerCallback() override;
    // [message thread] A tail change made on another thread, and a change of the kit the host saves, told
    // to the host from the message thread.
    void handleAsyncUpdate() override;

    // [audio thread or host preparation thread] The full engine reset.
    void resetProcessingState() VANTRELO_NONBLOCKING;
    // [audio thread] The engine reset that keeps the dry delay line and its position running: everything
    // resetProcessingState resets but the delayed input.
    void resetEngineKeepingDelayLine() VANTRELO_NONBLOCKING;
    // [audio thread or host preparation thread] Rate-dependent detector constants.
    void prepareDetectorTiming() VANTRELO_NONBLOCKING;

    //==============================================================================
    // Audio engine, audio thread only (NewProjectAudioProcessorAudio.cpp and the files named below).

    // What the transport did since the previous block.
    struct TransportStep
    {
        bool stampHits = false;
        int64_t blockStartTime = -1;
    };

    // Values that processBlock derives once per block.
    struct BlockValues
    {
        float thresholdGain = 0.0f;
        float sensitivityFactor = 0.0f;
        float sensitivityScale = 1.0f;
        float effectiveThreshold = 0.0f;
        int holdSamples = 1;
        float leveling = 0.0f;
        float velocityCurve = 0.0f;
        int rrMode = 0;
        int rrReset = 1;
        float sidechainGate = 0.0f;
        bool gateActive = false;
        int linkMode = 1;
        int linkWindow = 1;
        bool bleedCheckOn = false;
        float targetInputGain = 1.0f;
        float mix = 1.0f;
        float outputGain = 1.0f;
        bool phaseInvert = false;
        bool anySamples = false;
        int numLayers = 0;
    };

    // The measurements of one sample that the detector works on, and what it measured of them.
    using DetectorInputs = vantrelo::engine::TransientDetector::Inputs;
    using DetectorMeasurement = vantrelo::engine::TransientDetector::Measurement;

    // A sample of the chunk between its gain and its decision: the input after its gain, the detection
    // input's gain (the suppressor's while it ducks) and the input peak times that gain; its detector
    // inputs and measurement are kept alongside.
    struct FilteredSample
    {
        vantrelo::engine::InputStage::GainedSample sample;
        float detectionGain = 1.0f;
        float suppressedPeak = 0.0f;
    };
    // The block's input channels and sidechain, for the per-sample steps.
    struct SampleSources
    {
        const float* input[2] {};
        const juce::AudioBuffer<float>* sidechain = nullptr;
        int numIn = 0;
    };

    // Block steps.
    // Follows the host's transport; afterHostBypass: the first block after the host's bypass, which
    // resets the engine but keeps the delay line.
    TransportStep followTransport (bool afterHostBypass) VANTRELO_NONBLOCKING;
    void followLookaheadLength (int numSamples) VANTRELO_NONBLOCKING;
    bool takePlaybackTables() VANTRELO_NONBLOCKING;
    void takeRequestFlags() VANTRELO_NONBLOCKING;
    void readBlockParameters (int sidechainChannels) VANTRELO_NONBLOCKING;
    void updateInputFilters() VANTRELO_NONBLOCKING;
    void processSamples (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& sidechain,
                         int numIn, int numOut, const TransportStep& transport, bool editorOpen) VANTRELO_NONBLOCKING;
    void takeFilterCoefficients() VANTRELO_NONBLOCKING;
    void resetDetectionState() VANTRELO_NONBLOCKING;
    // The sample's dry signal (what the host sent times the input gain) into the delay line; the
    // delayed sample it replaces waits in the chunk's dry signal at chunkSample.
    void delayDrySample (const vantrelo::engine::InputStage::GainedSample& sample, int numIn, int chunkSample) noexcept VANTRELO_NONBLOCKING;
    // The per-sample steps of a chunk: input sample i (engine sample `index`, chunk sample chunkSample)
    // takes the input gain and the suppressor's gain, which returns its input peak, is filtered with the
    // sidechain gate's factor, then measured by the
    // detector (count samples from chunkSample at once); later, in order, it is decided (hitTime: its host
    // time, -1: none).
    float sidechainGateFactor (const SampleSources& sources, int i) noexcept VANTRELO_NONBLOCKING;
    float gainSample (const SampleSources& sources, int i, int64_t index, int chunkSample) noexcept VANTRELO_NONBLOCKING;
    void filterSample (int numIn, int chunkSample, float gate) noexcept VANTRELO_NONBLOCKING;
    void measureSamples (int chunkSample, int count) noexcept VANTRELO_NONBLOCKING;
    void decideSample (int numIn, int chunkSample, int64_t hitTime, bool editorOpen) noexcept VANTRELO_NONBLOCKING;

    // Transient detector (processor/TransientDetector.h; the processor's side in NewProjectAudioProcessorDetector.cpp).
    vantrelo::engine::TransientDetector::Position detectorPosition() const noexcept VANTRELO_NONBLOCKING
    {
        return { sampleIndex, lookaheadWriteIndex, historyFill, lookaheadLength };
    }
    void detectSample (const DetectorInputs& in, const DetectorMeasurement& measured, int64_t hitTime) VANTRELO_NONBLOCKING;
    void acceptHit (const vantrelo::engine::TransientDetector::Accepted& placed, int64_t hitTime) VANTRELO_NONBLOCKING;
    void resetDetector() VANTRELO_NONBLOCKING;

    // Hit suppressor (NewProjectAudioProcessorSuppressor.cpp).
    float updateHitSuppressor (float inputPeak) VANTRELO_NONBLOCKING;
    void resetSuppressor() VANTRELO_NONBLOCKING;

    // Hit scheduling (processor/HitScheduler.h; the processor's side in NewProjectAudioProcessorHitCandidates.cpp
    // and NewProjectAudioProcessorTriggering.cpp): where a promotion stands at the current sample, and the
    // slots as the block's hits see them.
    vantrelo::engine::HitScheduler::Promotion promotionAt (int64_t hitTime) const noexcept VANTRELO_NONBLOCKING;
    vantrelo::engine::HitScheduler::SlotView blockSlotView (int slot) const noexcept VANTRELO_NONBLOCKING;

    // Pending triggers (NewProjectAudioProcessorTriggering.cpp).
    void servePendingTriggers (float rawPeak) VANTRELO_NONBLOCKING;
    void serveWaitingTriggers (float rawPeak) VANTRELO_NONBLOCKING;   // servePendingTriggers with a trigger waiting
    // Voices, audition and preview: hooks that the triggering code fills in.
    void triggerSlotsForHit (const PendingTrigger& trigger) VANTRELO_NONBLOCKING;
    void resetVoices() VANTRELO_NONBLOCKING;
    void cancelPendingAudition() VANTRELO_NONBLOCKING;
    void takeAuditionRequest() VANTRELO_NONBLOCKING;
    void servePreviewHandOff() VANTRELO_NONBLOCKING;
    // [audio thread] The voices play block-wise: renderVoices adds every voice's samples from the last rendered sample of
    // the chunk up to (not including) chunk sample `end` into the chunk's wet buffers, in voice order, and
    // advances the voices as the same number of single-sample steps would; startVoice first renders up to
    // the current sample, so a voice starts or is stolen at the same sample as before. mixVoices then
    // takes chunk sample i of the wet buffers and adds the preview to it.
    void beginVoiceChunk (int length) noexcept VANTRELO_NONBLOCKING;
    void renderVoices (int end) noexcept VANTRELO_NONBLOCKING;
    void mixVoices (int i, float& wetL, float& wetR) VANTRELO_NONBLOCKING;
    // [host preparation thread] Seeds the round-robin generator from the wall clock, sets the
    // rate-dependent round-robin timeout, sizes the queue of waiting triggers for the rate and empties the
    // display ring and its accumulators.
    void prepareTriggeringAndDisplay();
    bool startVoice (int slot, const LayerSet* table, int layer, int index, float gain) VANTRELO_NONBLOCKING;
    // [message thread or loader thread] Keeps the reported tail at the longest loaded sample.
    void updateTailLength (const std::array<std::shared_ptr<const LayerSet>, 4>& tables);
    void notifyTailChangeIfPending();

    // Instance link hooks (NewProjectAudioProcessorLinkHooks.cpp).
    int publishHitToRegistry (int64_t hostTime, float strength) VANTRELO_NONBLOCKING;
    void resetOwnLinkEntry() VANTRELO_NONBLOCKING;
    bool isBleedFromLinkedInstance (int64_t hostTime, float strength) VANTRELO_NONBLOCKING;
    void advanceLinkPublishCooldown() VANTRELO_NONBLOCKING;
    void raisePublishedHitStrength (int stamp, float strength) VANTRELO_NONBLOCKING;
    void setPublishedHitFlags (int stamp, bool accepted) VANTRELO_NONBLOCKING;

    // Display feed and debug log hooks (NewProjectAudioProcessorFeedHooks.cpp).
    void accumulateDisplay (const DetectorInputs& in, float signedInput, float suppressedPeak) VANTRELO_NONBLOCKING;
    void clearDisplayFeedback() VANTRELO_NONBLOCKING;
    void resetDisplayFifo();

    // Developer debug log (processor/DebugCsvLog.h; the audio thread's hooks in
    // NewProjectAudioProcessorFeedHooks.cpp). Call the audio-thread hooks only inside
    // `if constexpr (debugLogCompiledIn)`: without the log they have no definition.
    using DebugCsvRow = vantrelo::engine::DebugCsvRow;
    using DebugMoment = vantrelo::engine::TransientDetector::Moment;
    // The detector's values of the current sample that a row records.
    using DebugDetectorValues = vantrelo::engine::TransientDetector::Values;
    // [message thread] Construction: opens the log's file (nothing without the log).
    void openDebugCsv();
    // [audio thread] Block values the rows record.
    void noteDebugBlockValues (float detail, float retriggerMs) noexcept VANTRELO_NONBLOCKING;
    void noteDebugCutoffs (float highPassHz, float lowPassHz) noexcept VANTRELO_NONBLOCKING;
    // [audio thread] Once per sample, after the hit suppressor: advances the log's sample counters and
    // keeps the sample's values that the rows record.
    void noteDebugSample (const float* const* input, int numIn, int sample, float suppressorGain,
                          float suppressedPeak) noexcept VANTRELO_NONBLOCKING;
    // [audio thread] One row at a decision of the detector (found: the candidate that met every
    // quality rule, for the decision rows).
    void offerDebugRow (DebugMoment moment, const DebugDetectorValues& values, const FoundCandidate* found) noexcept VANTRELO_NONBLOCKING;
    DebugCsvRow buildDebugRow (const DebugDetectorValues& values) const noexcept VANTRELO_NONBLOCKING;
    // [audio thread or host preparation thread] Clears the log's per-sample values of the detector.
    void clearDebugProbe() VANTRELO_NONBLOCKING;

    // [audio thread] Caches of the parameters' atomic values, filled at construction.
    struct ParameterPointers
    {
        std::atomic<float>* detail = nullptr;
        std::atomic<float>* sensitivity = nullptr;
        std::atomic<float>* retrigger = nullptr;
        std::atomic<float>* leveling = nullptr;
        std::atomic<float>* mix = nullptr;
        std::atomic<float>* output = nullptr;
        std::atomic<float>* phaseInvert = nullptr;
        std::atomic<float>* bypass = nullptr;
        std::atomic<float>* liveMode = nullptr;
        std::atomic<float>* velocityCurve = nullptr;
        std::atomic<float>* velocityRangeStart = nullptr;
        std::atomic<float>* velocityRangeEnd = nullptr;
        std::atomic<float>* rrMode = nullptr;
        std::atomic<float>* rrReset = nullptr;
        std::atomic<float>* inputHPF = nullptr;
        std::atomic<float>* inputLPF = nullptr;
        std::atomic<float>* sidechainGate = nullptr;
        std::atomic<float>* instanceLinkEnable = nullptr;
        std::atomic<float>* instanceLinkWindowMs = nullptr;
        std::atomic<float>* instanceLinkMode = nullptr;
        std::atomic<float>* inputGain = nullptr;
    };
    static ParameterPointers cacheParameterPointers (juce::AudioProcessorValueTreeState&);

    //==============================================================================
    // Parameter tree "PARAMETERS".
    juce::AudioProcessorValueTreeState parameters;
    ParameterPointers params;

    // UI scale preset 0..2 (read from the per-user settings file). Atomic: the editor and a state
    // restore on the host's thread may both change it.
    std::atomic<int> uiScalePreset { 0 };

    // Lookahead and delay line. The detector's history spans the lookahead; the dry signal and the triggers
    // wait for the delay: in studio mode the lookahead and a block, in live mode a block and 3.5 ms.
    juce::AudioBuffer<float> delayLine;           // the dry signal's delay line, maxDelaySamples long
    int lookaheadWriteIndex = 0;                  // the history's position, 0 .. lookaheadLength - 1
    int delayWriteIndex = 0;                      // the delay line's position, 0 .. delayLength - 1
    std::array<float*, 2> delayLineChannels {};   // the block's channels of the delay line (null: none)
    int lookaheadLength = 1;
    int delayLength = 1;                          // the latency reported to the host
    int settledWait = 0;                          // computeSettledWait for the current lengths
    int maxBlockSize = 1;
    int preparedBlockSize = 1;                    // the largest block the host said it will send, 1 .. 8192
    bool liveModeActive = false;
    int historyFill = 0;
    int64_t sampleIndex = 0;

    // The input stage: input gain, filters, band split and sidechain gate.
    vantrelo::engine::InputStage inputStage;

    // Per-slot velocity ranges and mutes.
    std::array<std::atomic<float>, numSlots> slotVelocityRangeStart {};
    std::array<std::atomic<float>, numSlots> slotVelocityRangeEnd {};
    std::array<std::atomic<bool>, numSlots> slotMuted {};

    std::atomic<float> inputMeterPeak { 0.0f };
    std::atomic<float> outputMeterPeak { 0.0f };

    uint32_t blockCounter = 0;

    // Detector timing: the rate-dependent constants and the rate they were made for.
    DetectorTiming timing;
    SuppressorTiming suppressorTiming;
    BlockValues block;

    //==============================================================================
    // Detector working state: the detector with its followers, candidate and history rings.
    vantrelo::engine::TransientDetector detector;

    SuppressorState suppressor;

    // The hit scheduler: hit candidates, pending triggers, leveling, layer choice and round robins. The
    // scheduler reaches the detector's history and the voices through schedulerEngine.
    vantrelo::engine::HitScheduler scheduler;
    struct SchedulerEngine final : vantrelo::engine::HitScheduler::Engine
    {
        explicit SchedulerEngine (NewProjectAudioProcessor& p) : processor (p) {}
        float windowPeak (int back, float initial) const noexcept VANTRELO_NONBLOCKING override
        {
            return processor.detector.historyWindowPeak (processor.detectorPosition(), processor.timing, back, initial);
        }
        bool startVoice (int slot, const LayerSet* table, int layer, int index, float gain) noexcept VANTRELO_NONBLOCKING override
        {
            return processor.startVoice (slot, table, layer, index, gain);
        }
        NewProjectAudioProcessor& processor;
    };
    SchedulerEngine schedulerEngine { *this };

    // Instance link members that the engine reads. The registry is taken once here, so the audio thread
    // never passes the guard of its first-use construction.
    InstanceLinkRegistry& linkRegistry = getInstanceLinkRegistry();
    int linkEntryIndex = -1;
    int publishCooldown = 0;

    // Instance link: identity and selection (NewProjectAudioProcessorInstanceLink.cpp).
    // [message thread] Construction and destruction: claim and release the registry entry.
    void claimLinkEntry();
    void releaseLinkEntry();
    std::atomic<uint64_t> instanceLinkId { 0 };
    juce::String instanceLinkName;              // guarded by the registry mutex
    uint64_t lastSeenSequence = 0;              // audio thread: registry sequence at the last link reset
    std::array<std::atomic<uint64_t>, InstanceLinkRegistry::maxSelectedLinks> selectedLinkIds {};
    std::atomic<int> selectedLinkCount { 0 };
    InstanceLinkBlock linkBlock;                // audio thread: the block's link values

    // Optional observer of accepted hits (tests and tools); null by default.
    AcceptedHitLog* acceptedHitLog = nullptr;

    std::atomic<int> editorOpenCount { 0 };

    // Voices and the display feed (audio thread, apart from the ring's consumer side).
    // The per-sample pipeline runs over chunks of at most voiceChunkSize samples: the voice bank renders
    // the chunk's wet sum, and the chunk's dry signal waits here for the output stage.
    static constexpr int voiceChunkSize = vantrelo::engine::VoiceBank::chunkSize;
    vantrelo::engine::VoiceBank voiceBank;
    vantrelo::engine::VoiceBank::BlockState voiceBlock;   // the block's tables and values the voices play with
    alignas (16) std::array<std::array<float, voiceChunkSize>, 2> chunkDry {};
    // The chunk's samples between their filtering and their decision.
    std::array<FilteredSample, voiceChunkSize> filteredSamples {};
    std::array<DetectorInputs, voiceChunkSize> detectorInputs {};
    std::array<DetectorMeasurement, voiceChunkSize> detectorMeasurements {};
    float frontTriggerStrength = 0.0f;  // the display's trigger strength of the current sample
    vantrelo::engine::DisplayFeed displayFeed;

    // The reported tail: the longest loaded sample, at most 30 s.
    std::atomic<double> tailLengthSeconds { 0.0 };
    std::atomic<bool> tailChangePending { false };

    // Transport tracking.
    std::atomic<bool> transportWasPlaying { false };
    int64_t lastTimelinePosition = -1;
    bool lastTimelineValid = false;

    // The host's bypass runs the input through the delay line; the wet path starts again
    // from a clean state when it ends.
    bool hostBypassActive = false;

    //==============================================================================
    // Sample import (samples/).
    PreviewPlayback preview;
    // Set by the editor and by state restores on the host's thread; the loader reads both once per batch.
    std::atomic<bool> sampleAutoTrim { false };
    std::atomic<bool> sampleAutoPhase { true };

    //==============================================================================
    // Slot matrices: the slot bank (processor/SlotBank.h, which keeps the lock order) and what the
    // processor does when the bank changes.
    // Bumped after each change that getKitStateChangeCounter covers (release: an editor that sees the new
    // count reads the change).
    std::atomic<uint64_t> kitStateChangeCounter { 0 };
    void noteKitStateChanged() noexcept
    {
        kitStateChangeCounter.fetch_add (1, std::memory_order_acq_rel);
        noteStateChangedForHost();
    }

    // The host saves the kit with its project and marks the project modified when the plug-in tells it that
    // its state changed outside the parameters. What the state holds of the kit (the matrices with their
    // modes, velocity ranges, mutes and cells, the active slot, the sample options, the instance's name and
    // its linked instances; not the browser's folder or the UI scale) is kept as a digest: after a change of
    // any of it (an edit, a load, undo) the host is told, once, from the message thread, and only when the
    // digest differs from the one the host last knew. A restore is no such change: its result is what the
    // host knows, unless an edit from another thread landed while it ran (the editor's, while the host
    // restores on its own thread): that edit is told once the restore ends. (NewProjectAudioProcessorState.cpp)
    // [any thread] A change of the kit may have happened.
    void noteStateChangedForHost() noexcept
    {
        // A change from another thread than the one restoring is an edit that landed in the restore.
        if (restoresInProgress.load() > 0 && restoringThread.load() != juce::Thread::getCurrentThreadId())
            editLandedInRestore.store (true);

        hostStateCheckPending.store (true);
        triggerAsyncUpdate();
    }
    // [message thread] Tells the host when the kit's digest moved.
    void tellHostIfStateChanged();
    // [any thread but the audio thread] The digest of what the state holds of the kit.
    uint64_t digestKitForHost();
    // [any thread but the audio thread] The matrices as the state writes them, and the active slot's files.
    juce::ValueTree createMatrixStateTree (juce::StringArray& activeSlotFiles);
    std::atomic<bool> hostStateCheckPending { false };
    std::atomic<int> restoresInProgress { 0 };
    std::atomic<juce::Thread::ThreadID> restoringThread { nullptr };   // the thread of the restore in progress
    std::atomic<bool> editLandedInRestore { false };   // an edit from another thread came during a restore
    std::atomic<bool> hostMustHearOfEdit { false };    // told even when the digest is the one the host knows
    std::atomic<uint64_t> kitDigestHostKnows { 0 };
    // Bumped after each restore and each reload that changed which cells loaded (getUnloadedFilesNoticeCounter).
    std::atomic<uint64_t> unloadedFilesNoticeCounter { 0 };
    // [message thread or host thread, caller holds lockSampleLoading] Looks at the files of the cells whose
    // file did not load (and at a new rate of every filled cell) of one slot (0..3) or of all (-1) and puts
    // in the samples that decode, in place. Files are looked at and decoded without the slot bank's lock;
    // the work grows linearly with the cells.
    void reloadCells (int onlySlot, bool newRate);
    // [message thread or host thread] The loader behind loadSamplesIntoActiveSlot and loadBinIntoActiveSlot
    // (keptUnloaded: the sm::fileKey of each file whose cells a BIN load keeps; null for other loads).
    bool loadIntoActiveSlot (const juce::StringArray& files, vantrelo::LoadReport* report, bool replace,
                             const std::unordered_set<juce::String>* keptUnloaded);
    void noteUnloadedFilesChecked() noexcept { unloadedFilesNoticeCounter.fetch_add (1, std::memory_order_acq_rel); }
    // Requests to the audio thread, exchanged to false at the start of its next block.
    AuditionRequest auditionRequest;
    std::atomic<bool> resetVoicesRequested { false };
    std::atomic<bool> roundRobinResetRequested { false };
    // What the bank tells the processor: new tables stop the voices and set the reported tail; every
    // change of the kit counts.
    struct SlotBankOwner final : vantrelo::SlotBank::Listener
    {
        explicit SlotBankOwner (NewProjectAudioProcessor& p) : processor (p) {}
        void slotTablesCompiled (const vantrelo::SlotBank::Tables& tables) override
        {
            // Voices started from the tables being replaced stop before they could read the new ones.
            processor.resetVoicesRequested.store (true);
            processor.updateTailLength (tables);
        }
        void slotBankChanged() noexcept override { processor.noteKitStateChanged(); }
        NewProjectAudioProcessor& processor;
    };
    SlotBankOwner slotBankOwner { *this };
    vantrelo::SlotBank slotBank { slotBankOwner };

    // Written by prepareToPlay; read by the audio thread and by loading and state restores on other threads.
    std::atomic<double> currentSampleRate { 44100.0 };

   #if VANTRELO_DEBUG_LOG
    // Developer debug log: the values that only its rows record, and the log with its row ring.
    struct DebugLogValues
    {
        float detail = 0.0f;
        float thresholdDb = 0.0f;
        float holdMs = 0.0f;
        float inputHpfHz = 0.0f;
        float inputLpfHz = 0.0f;
        float rawInputPeak = 0.0f;
        float suppressorGain = 1.0f;
        float suppressedPeak = 0.0f;
        int64_t streamSample = -1;   // the current sample's position since construction
        int samplesSinceAccept = -1; // -1: no accepted hit within the hold
    };
    DebugLogValues debugValues;
    vantrelo::engine::DebugCsvLog debugCsv;
    // Hands the detector's decisions to the rows.
    struct DebugObserver final : vantrelo::engine::TransientDetector::Observer
    {
        explicit DebugObserver (NewProjectAudioProcessor& p) : processor (p) {}
        void onDetectorMoment (DebugMoment moment, const DebugDetectorValues& values, const FoundCandidate* found) noexcept override
        {
            processor.offerDebugRow (moment, values, found);
        }
        NewProjectAudioProcessor& processor;
    };
    DebugObserver debugObserver { *this };
   #endif

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewProjectAudioProcessor)
};

namespace vantrelo::sampleDecoding
{
// [message thread] The sample browser's preview of a file for a processor: validated, decoded at the
// processor's current rate and published through its preview hand-off (samples/SampleDecoding.h has the
// rest). Returns true when a buffer was published.
bool loadPreviewFile (NewProjectAudioProcessor& processor, const juce::String& path, juce::String* message);
}
