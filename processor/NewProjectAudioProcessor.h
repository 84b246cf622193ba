#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "processor/AcceptedHitLog.h"
#include "processor/DetectionCandidate.h"
#include "processor/DetectorTiming.h"
#include "processor/HitCandidate.h"
#include "processor/HitSuppressor.h"
#include "processor/PendingTrigger.h"

#include "samples/PreviewPlayback.h"

#include "processor/UserSettings.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// The plug-in processor: one object per plug-in instance that holds the whole engine inline.
// Member functions are split by concern over NewProjectAudioProcessor*.cpp files; nested helper
// classes are declared here and defined in headers of their own.
class NewProjectAudioProcessor final : public juce::AudioProcessor,
                                       private juce::Timer
{
public:
    //==============================================================================
    // Limits that recur across the engine.
    static constexpr int maxDelaySamples = 8192;
    static constexpr int historySize = 8192;
    static constexpr int numFilterRoles = 9;
    static constexpr int numSlots = 4;
    static constexpr int numVelocityLayers = 12;
    static constexpr int numRoundRobins = 5;
    static constexpr int numVoices = 32;

    // Indices of the filter bank's roles.
    enum FilterRole
    {
        inputHighPass = 0,
        inputLowPass,
        detectionHighPass,
        sidechainHighPass,
        sidechainLowPass,
        lowBand,
        midBandLower,
        midBandUpper,
        highBand
    };

    //==============================================================================
    // Nested types defined in headers of their own.
    struct SampleLayer;      // samples/SampleLayer.h: one decoded and analysed sample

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

    static constexpr int numHitCandidates = 128;
    static constexpr int numPendingTriggers = 16;

    //==============================================================================
    // Sample import (samples/): the sample browser's preview and the analysis switches.
    using PreviewPlayback = vantrelo::PreviewPlayback;  // samples/PreviewPlayback.h

    // [message thread publishes, audio thread plays] The sample browser's preview hand-off.
    PreviewPlayback& getPreview() noexcept { return preview; }
    // [message thread] Samples decoded from now on get a trim start at their first transient and
    // their level from the loudest 15 ms of the first 250 ms.
    bool getSampleAutoTrim() const noexcept { return sampleAutoTrim; }
    void setSampleAutoTrim (bool shouldTrim) noexcept { sampleAutoTrim = shouldTrim; }
    // [message thread] Samples decoded from now on get the polarity of their first transient.
    bool getSampleAutoPhase() const noexcept { return sampleAutoPhase; }
    void setSampleAutoPhase (bool shouldDetect) noexcept { sampleAutoPhase = shouldDetect; }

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
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    // [audio thread] The host's bypass: the input, delayed by the reported latency.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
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
    static float thresholdToDecibels (float x) noexcept;
    static float sensitivityCurve (float x) noexcept;
    static float onePoleCoefficient (float ms, double fs) noexcept;
    static juce::dsp::IIR::Coefficients<float>::Ptr makeHighPassCoefficients (double fs, float hz);
    static juce::dsp::IIR::Coefficients<float>::Ptr makeLowPassCoefficients (double fs, float hz);
    static int computeDelayLength (bool live, int maxBlock, double fs) noexcept;
    // [any thread] Writes Butterworth high-pass / low-pass coefficients (cutoff limited as for the
    // makers above) into an existing second-order coefficient object without allocating.
    static void assignHighPassCoefficients (juce::dsp::IIR::Coefficients<float>& target, double fs, float hz) noexcept;
    static void assignLowPassCoefficients (juce::dsp::IIR::Coefficients<float>& target, double fs, float hz) noexcept;
    // [any thread] samples(T): max (1, round (T * fs)), the product in single precision.
    static int samplesForSeconds (float seconds, double fs) noexcept;
    // [host preparation thread or audio thread] Uses currentSampleRate.
    int computeDelayLength (bool live, int maxBlock) const noexcept;

    //==============================================================================
    // [any thread] Read-only views for the editor, tools and tests.
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }
    int getLookaheadLength() const noexcept { return lookaheadLength; }
    double getCurrentSampleRate() const noexcept { return currentSampleRate; }

    // [message thread] Attaches a record of accepted hits (null detaches). Call only while the
    // processor is not processing; the log must outlive the attachment. No cost when null.
    void setAcceptedHitLog (AcceptedHitLog* log) noexcept { acceptedHitLog = log; }
    // [any thread, between blocks] Engine position and state, for tools and tests.
    int64_t getEngineSampleIndex() const noexcept { return sampleIndex; }
    int getPendingTriggerCount() const noexcept { return pendingCount; }
    const SuppressorState& getSuppressorState() const noexcept { return suppressor; }
    const juce::dsp::IIR::Filter<float>& getFilter (int role, int channel) const noexcept
    {
        return filterBank[(size_t) juce::jlimit (0, numFilterRoles - 1, role)][(size_t) juce::jlimit (0, 1, channel)];
    }

    //==============================================================================
    // Per-user settings: the UI scale preset and the favourite folders, shared by every instance of
    // the process (processor/UserSettings.h). Read the process-wide values through
    // getUserSettings(): getUiScalePreset, getFavouritesChangeCounter, getExistingFavouriteFolders,
    // isFavouriteFolder.

    // [any thread] The process-wide settings.
    static UserSettings& getUserSettings() noexcept { return UserSettings::getProcessWide(); }
    // [any thread] This instance's UI scale preset 0..2, the value its settings saves write.
    int getInstanceUiScalePreset() const noexcept { return uiScalePreset.load(); }
    // [message thread or the host's state thread] Sets this instance's and the process-wide preset
    // and saves the settings file when either changes.
    void setUiScalePreset (int preset) { getUserSettings().setUiScalePreset (uiScalePreset, preset); }
    // [message thread] Adds or removes a favourite folder and saves; true when it is now a favourite.
    bool toggleFavouriteFolder (const juce::String& folderPath)
    {
        return getUserSettings().toggleFavouriteFolder (uiScalePreset, folderPath);
    }
    // [any thread] Writes this instance's preset and the favourites into the settings file.
    void saveUiSettings() { getUserSettings().saveUiSettings (uiScalePreset); }

private:
    //==============================================================================
    static BusesProperties makeBuses();
    void timerCallback() override;

    // [audio thread or host preparation thread] The full engine reset.
    void resetProcessingState();
    // [audio thread or host preparation thread] Rate-dependent detector constants.
    void prepareDetectorTiming();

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

    // The measurements of one sample that the detector works on.
    struct DetectorInputs
    {
        float detectionPeak = 0.0f;
        float bandPeak[3] {};
        float gatedPeak = 0.0f;
        float rawPeak = 0.0f;
        float inputPeak = 0.0f;
        float detectionScale = 1.0f;
    };

    // Block steps.
    TransportStep followTransport();
    void followLookaheadLength (int numSamples);
    bool takePlaybackTables();
    void takeRequestFlags();
    void readBlockParameters (int sidechainChannels);
    void updateInputFilters();
    void processSamples (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& sidechain,
                         int numIn, int numOut, const TransportStep& transport, bool editorOpen);
    float applySidechainGate (const juce::AudioBuffer<float>& sidechain, int sample);
    void resetDetectionState();

    // Transient detector (NewProjectAudioProcessorDetector.cpp).
    void detectSample (const DetectorInputs& in, int64_t hitTime);
    void acceptHit (const FoundCandidate& found, int64_t onset, int64_t hitTime);
    void resetDetector();

    // Hit suppressor (NewProjectAudioProcessorSuppressor.cpp).
    float updateHitSuppressor (float inputPeak);
    void resetSuppressor();

    // Onset look-back and hit candidates (NewProjectAudioProcessorHitCandidates.cpp).
    struct LookBackResult
    {
        int back = 0;
        float peak = 0.0f;
        float novelty = 0.0f;
        float slowNovelty = 0.0f;
    };
    struct PlacedHit
    {
        int64_t onsetIndex = -1;
        float peakStrength = 0.0f;
        bool byLookBack = false;
    };
    int historyPosition (int back) const noexcept;
    int maxHistoryBack() const noexcept;
    bool findOnsetInHistory (int64_t now, int64_t previousAcceptedOnset, int64_t startEstimate, LookBackResult& result);
    float historyWindowPeak (int back, float initial) const noexcept;
    int addHitCandidate (int64_t index, float peak, float novelty, float slowNovelty);
    void pruneHitCandidates (int64_t now);
    bool promoteHitCandidate (int64_t now, int64_t hitTime, int stamp);
    PlacedHit placeAcceptedHit (const FoundCandidate& found, int64_t now, int64_t previousAcceptedOnset);
    void retryPromotion (int64_t hitTime);
    void clearHitCandidates();

    // Pending triggers (NewProjectAudioProcessorTriggering.cpp).
    const PendingTrigger* frontPendingTrigger() const noexcept;
    void popPendingTrigger() noexcept;
    void clearPendingTriggers() noexcept;
    bool appendPendingTrigger (const PendingTrigger& trigger) noexcept;
    void servePendingTriggers (float rawPeak);
    // Voices, round robins, audition and preview: hooks that the triggering code fills in.
    void triggerSlotsForHit (const PendingTrigger& trigger);
    void resetVoices();
    void clearRoundRobinState();
    void resetLevelingState();
    void advanceRoundRobinTimeout();
    void resetRoundRobinTimeout();
    void cancelPendingAudition();
    void takeAuditionRequest();
    void takePreview();
    void servePreviewHandOff();
    void mixVoices (float& wetL, float& wetR);

    // Instance link hooks (NewProjectAudioProcessorLinkHooks.cpp).
    int publishHitToRegistry (int64_t hostTime, float strength);
    void resetOwnLinkEntry();
    bool isBleedFromLinkedInstance (int64_t hostTime, float strength);
    void advanceLinkPublishCooldown();
    void raisePublishedHitStrength (int stamp, float strength);
    void setPublishedHitFlags (int stamp, bool accepted);

    // Display feed and debug log hooks (NewProjectAudioProcessorFeedHooks.cpp).
    void accumulateDisplay (float inputPeak, float outL, float outR);
    void clearDisplayFeedback();
    void offerDetectionEvent (const char* name);
    void clearDebugProbe();
    // [message thread] Drains the developer debug log (does nothing while it is closed).
    void flushDebugLogs();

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

    // Lookahead delay.
    juce::AudioBuffer<float> lookaheadBuffer;
    int lookaheadWriteIndex = 0;
    int lookaheadLength = 1;
    int maxBlockSize = 1;
    bool liveModeActive = false;
    int historyFill = 0;
    int64_t sampleIndex = 0;

    // Filter bank: role × channel.
    std::array<std::array<juce::dsp::IIR::Filter<float>, 2>, numFilterRoles> filterBank;

    float rememberedHighPassHz = 58.0f;
    float rememberedLowPassHz = 20000.0f;
    float sidechainEnvelope = 0.0f;
    int sidechainHoldCount = 0;

    // Per-slot velocity ranges and mutes.
    std::array<std::atomic<float>, numSlots> slotVelocityRangeStart {};
    std::array<std::atomic<float>, numSlots> slotVelocityRangeEnd {};
    std::array<std::atomic<bool>, numSlots> slotMuted {};

    float smoothedInputGain = 1.0f;

    std::atomic<float> inputMeterPeak { 0.0f };
    std::atomic<float> outputMeterPeak { 0.0f };

    uint32_t blockCounter = 0;

    // Detector timing: the rate-dependent constants and the rate they were made for.
    DetectorTiming timing;
    SuppressorTiming suppressorTiming;
    BlockValues block;

    //==============================================================================
    // Detector working state.
    std::array<float, 3> bandFast {}, bandSlow {}, bandRise {}, bandPower {};
    std::array<float, 3> bandPowerRiseFast {}, bandPowerRiseSlow {}, bandFlux {};
    float noveltyFast = 0.0f;
    float noveltySlow = 0.0f;
    float previousNoveltyRatio = 0.0f;
    float onsetEnvelope = 0.0f;
    float previousLogLevel = 0.0f;
    float logSlope = 0.0f;
    bool logLevelInitialised = false;
    float slopeNovelty = 0.0f;
    float strengthFollower = 0.0f;
    float levelFollowerFast = 0.0f;
    float levelFollowerSlow = 0.0f;
    float adaptiveFloor = 0.001f;
    float confidenceEnvelope = 0.0f;
    int64_t candidateStart = -1;
    DetectionCandidate candidate;
    int64_t lastAcceptedOnset = -1;
    bool firstSampleAfterReset = true;
    bool quietStart = false;

    // Detection history rings, written at lookaheadWriteIndex, and the look-back's scratch.
    std::array<float, historySize> rawPeakHistory {};
    std::array<float, historySize> noveltyHistory {};
    std::array<float, historySize> slowNoveltyHistory {};
    std::array<float, historySize> noveltyRatioHistory {};
    std::array<float, historySize> noveltyRiseHistory {};
    std::array<float, historySize + 1> lookBackScratch {};

    SuppressorState suppressor;

    // Hit candidates: a ring from candidateHead (oldest) to candidateTail (next free).
    std::array<HitCandidate, numHitCandidates> hitCandidates {};
    int candidateHead = 0;
    int candidateTail = 0;
    int64_t lastAddedCandidateIndex = -1;
    bool promotionPending = false;
    int promotionRetryCount = 0;
    int promotionStamp = 0;

    // Pending triggers and what triggering remembers between hits.
    std::array<PendingTrigger, numPendingTriggers> pendingTriggers {};
    int pendingHead = 0;
    int pendingTail = 0;
    int pendingCount = 0;
    int64_t lastTriggeredOnset = -1;
    float levelAverage = 0.0f;
    bool levelAverageValid = false;
    float lastHitLevel = 0.0f;
    float lastHitGain = 0.0f;
    bool lastHitValid = false;

    // Instance link members that the engine reads.
    int linkEntryIndex = -1;
    int publishCooldown = 0;

    // Optional observer of accepted hits (tests and tools); null by default.
    AcceptedHitLog* acceptedHitLog = nullptr;

    std::atomic<int> editorOpenCount { 0 };

    // Transport tracking.
    std::atomic<bool> transportWasPlaying { false };
    int64_t lastTimelinePosition = -1;
    bool lastTimelineValid = false;

    // The host's bypass keeps its own delay line so that bypassed audio stays aligned.
    juce::AudioBuffer<float> bypassDelayBuffer;
    int bypassWriteIndex = 0;

    //==============================================================================
    // Sample import (samples/).
    PreviewPlayback preview;
    bool sampleAutoTrim = false;  // message thread; the loader reads both once per batch
    bool sampleAutoPhase = true;

    double currentSampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewProjectAudioProcessor)
};
