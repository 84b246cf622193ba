#include "processor/NewProjectAudioProcessor.h"
#include "samples/DecodedSampleCache.h"

//==============================================================================
juce::AudioProcessor::BusesProperties NewProjectAudioProcessor::makeBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

NewProjectAudioProcessor::NewProjectAudioProcessor()
    : juce::AudioProcessor (makeBuses()),
      parameters (*this, nullptr, juce::Identifier ("PARAMETERS"), buildParameterLayout()),
      params (cacheParameterPointers (parameters))
{
    // A new link id and the first free registry entry, taken together under the registry mutex.
    claimLinkEntry();

    for (int slot = 0; slot < numSlots; ++slot)
    {
        slotVelocityRangeStart[(size_t) slot].store (0.0f);
        slotVelocityRangeEnd[(size_t) slot].store (1.0f);
        slotMuted[(size_t) slot].store (false);
    }

    // Per-user settings: start at the saved UI scale (0 without a settings file), load the favourite
    // folders (once per process) and make the saved scale the one every open editor shows.
    {
        const auto settingsFile = UserSettings::getUiSettingsFile();
        uiScalePreset.store (UserSettings::readUiScalePreset (settingsFile, uiScalePreset.load()));
        getUserSettings().loadFavouriteFolders (settingsFile);
        getUserSettings().publishUiScalePreset (uiScalePreset.load());
    }

    openDebugCsv();

    // What the host knows of the kit from the start: nothing changed yet.
    kitDigestHostKnows.store (digestKitForHost());

    // Nothing else runs on a timer: an idle instance with no editor wakes no thread of its own.
   #if VANTRELO_DEBUG_LOG
    startTimer (500);
   #endif
}

NewProjectAudioProcessor::~NewProjectAudioProcessor()
{
    stopTimer();
    cancelPendingUpdate();
    flushDebugLogs();
   #if VANTRELO_DEBUG_LOG
    debugCsv.close();
   #endif
    releaseLinkEntry();
}

const juce::String NewProjectAudioProcessor::getName() const
{
    return "Vantrelo";
}

//==============================================================================
void NewProjectAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    currentSampleRate.store (sampleRate);
    maxBlockSize = juce::jlimit (1, maxLookaheadSamples, samplesPerBlock);
    preparedBlockSize = maxBlockSize;

    liveModeActive = params.liveMode->load() > 0.5f;
    lookaheadLength = computeLookaheadLength (liveModeActive, maxBlockSize);
    delayLength = computeDelayLength (liveModeActive, maxBlockSize);
    settledWait = computeSettledWait (liveModeActive, maxBlockSize);
    setLatencySamples (delayLength);

    prepareDetectorTiming();

    const auto mainInputChannels = getBusCount (true) > 0 ? getChannelCountOfBus (true, 0) : 0;
    delayLine.setSize (std::max (1, mainInputChannels), maxDelaySamples, false, false, false);
    delayLine.clear();
    lookaheadWriteIndex = 0;
    delayWriteIndex = 0;
    historyFill = 0;
    sampleIndex = 0;

    hostBypassActive = false;

    // The filters for the rate, the gain at the parameter's value, the sidechain gate cleared.
    inputStage.prepare (sampleRate, params.inputGain->load());
    inputStage.resetFilters();

    // Engine reset: detector, history, suppressor, candidates and pending triggers back to their
    // construction values (the quiet-start flag stays clear until a transport start resets).
    resetDetectionState();
    scheduler.resetRoundRobins();

    publishCooldown = 0;
    cancelPendingAudition();
    resetVoices();
    prepareTriggeringAndDisplay();

    transportWasPlaying.store (false);
    lastTimelinePosition = -1;
    lastTimelineValid = false;

    // The loaded samples of all four slots follow a change of rate (processor/NewProjectAudioProcessorLoading.cpp).
    redecodeSamplesForSampleRate();
}

void NewProjectAudioProcessor::releaseResources()
{
    flushDebugLogs();
}

void NewProjectAudioProcessor::timerCallback()
{
    flushDebugLogs();
}

void NewProjectAudioProcessor::handleAsyncUpdate()
{
    notifyTailChangeIfPending();
    tellHostIfStateChanged();
}

juce::File NewProjectAudioProcessor::getDebugLogFile()
{
    return juce::File (VANTRELO_DEBUG_LOG_DIR).getChildFile (vantrelo::engine::DebugCsvLog::fileName);
}

void NewProjectAudioProcessor::openDebugCsv()
{
   #if VANTRELO_DEBUG_LOG
    debugCsv.setCurrentBlock ((int64_t) blockCounter, (float) currentSampleRate.load());
    debugCsv.open (getDebugLogFile());
   #endif
}

void NewProjectAudioProcessor::flushDebugLogs()
{
   #if VANTRELO_DEBUG_LOG
    debugCsv.flush();
   #endif
}

//==============================================================================
double NewProjectAudioProcessor::getTailLengthSeconds() const
{
    // Voices ring on after the input ends for as long as the longest loaded sample.
    return tailLengthSeconds.load();
}

bool NewProjectAudioProcessor::acceptsMidi() const
{
    return false;
}

bool NewProjectAudioProcessor::producesMidi() const
{
    return false;
}

bool NewProjectAudioProcessor::hasEditor() const
{
    return true;
}

int NewProjectAudioProcessor::getNumPrograms()
{
    return 1;
}

int NewProjectAudioProcessor::getCurrentProgram()
{
    return 0;
}

void NewProjectAudioProcessor::setCurrentProgram (int)
{
}

const juce::String NewProjectAudioProcessor::getProgramName (int)
{
    // Hosts and the VST3 validator expect the one program to carry a name.
    return "Default";
}

void NewProjectAudioProcessor::changeProgramName (int, const juce::String&)
{
}

bool NewProjectAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    const auto bothMono = in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::mono();
    const auto bothStereo = in == juce::AudioChannelSet::stereo() && out == juce::AudioChannelSet::stereo();
    if (! bothMono && ! bothStereo)
        return false;

    if (layouts.inputBuses.size() > 1)
    {
        const auto side = layouts.getChannelSet (true, 1);
        if (! side.isDisabled() && side != juce::AudioChannelSet::mono() && side != juce::AudioChannelSet::stereo())
            return false;
    }

    return true;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new NewProjectAudioProcessor();
}
