#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "processor/InstanceLinkRegistry.h"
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
    // [host preparation thread or audio thread] Uses currentSampleRate.
    int computeDelayLength (bool live, int maxBlock) const noexcept;

    //==============================================================================
    // [any thread] Read-only views for the editor, tools and tests.
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }
    int getLookaheadLength() const noexcept { return lookaheadLength; }
    double getCurrentSampleRate() const noexcept { return currentSampleRate; }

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

    //==============================================================================
    // Instance link: identity, name and the linked instances (NewProjectAudioProcessorInstanceLink.cpp).

    // [message thread or the host's state thread] Takes a saved id unless another live instance holds
    // it; returns true when a new id had to be generated instead.
    bool adoptInstanceLinkId (uint64_t savedId);
    // [message thread] The link name, or the default name of the id when it is empty.
    juce::String getInstanceLinkName() const;
    // [message thread or the host's state thread] Trimmed and cut to 24 characters; empty text sets
    // the default name.
    void setInstanceLinkName (const juce::String& text);
    // [message thread] The other registered instances, in registry order.
    std::vector<LinkedInstanceInfo> listLinkedInstances() const;
    // [message thread] The linked ids, in order, without empty places.
    std::vector<uint64_t> getSelectedLinkIds() const;
    // [message thread or the host's state thread] Links to the given ids: zeros, the own id and
    // repeats are dropped, at most 16 are kept.
    void setSelectedLinkIds (const std::vector<uint64_t>& ids);
    void clearSelectedLinkIds();
    // [any thread]
    uint64_t getInstanceLinkId() const noexcept { return instanceLinkId.load (std::memory_order_relaxed); }
    int getLinkEntryIndex() const noexcept { return linkEntryIndex; }

private:
    //==============================================================================
    static BusesProperties makeBuses();
    void timerCallback() override;

    // [audio thread or host preparation thread] The full engine reset.
    void resetProcessingState();
    // [audio thread or host preparation thread] Rate-dependent detector constants.
    void prepareDetectorTiming();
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

    // Instance link members that the engine reads.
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

    // Per-slot velocity ranges and mutes.
    std::array<std::atomic<float>, numSlots> slotVelocityRangeStart {};
    std::array<std::atomic<float>, numSlots> slotVelocityRangeEnd {};
    std::array<std::atomic<bool>, numSlots> slotMuted {};

    float smoothedInputGain = 1.0f;

    std::atomic<float> inputMeterPeak { 0.0f };
    std::atomic<float> outputMeterPeak { 0.0f };

    uint32_t blockCounter = 0;

    // Detector timing: the rate the rate-dependent constants were computed for.
    double timingSampleRate = 0.0;

    std::atomic<int> editorOpenCount { 0 };

    // Transport tracking.
    std::atomic<bool> transportWasPlaying { false };
    int64_t lastTimelinePosition = -1;
    bool lastTimelineValid = false;

    // The host's bypass keeps its own delay line so that bypassed audio stays aligned.
    juce::AudioBuffer<float> bypassDelayBuffer;
    int bypassWriteIndex = 0;

    double currentSampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewProjectAudioProcessor)
};
