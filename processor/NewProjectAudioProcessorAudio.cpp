// The audio callback: block prologue, the per-sample pipeline, the output stage and the engine reset.
#include "processor/NewProjectAudioProcessor.h"
#include "processor/NewProjectAudioProcessorSampleSteps.h"
#include "processor/EngineMath.h"
#include "realtime/RealtimeJuceCalls.h"

#include <cmath>
#include <utility>

namespace realtime = vantrelo::realtime;

namespace
{
constexpr float gainFloorDb = -100.0f;

float gainFromDecibels (float dB) noexcept
{
    return juce::Decibels::decibelsToGain (dB, gainFloorDb);
}

} // namespace

//==============================================================================
void NewProjectAudioProcessor::resetProcessingState()
{
    realtime::clear (delayLine);
    lookaheadWriteIndex = 0;
    delayWriteIndex = 0;
    resetEngineKeepingDelayLine();
}

void NewProjectAudioProcessor::resetEngineKeepingDelayLine()
{
    // The history rings are read relative to the write position, so they restart at any position.
    historyFill = 0;
    sampleIndex = 0;

    // The input filters and the detection high-pass keep running; the rest of the detection restarts.
    inputStage.resetFiltersPastInputChain();
    resetDetectionState();
    resetVoices();

    clearDisplayFeedback();
    clearDebugProbe();
    inputStage.resetSidechainGate();

    resetOwnLinkEntry();

    if (juce::roundToInt (params.rrReset->load()) == 1)
        scheduler.resetRoundRobins();

    scheduler.resetRoundRobinTimeout();
    cancelPendingAudition();
}

void NewProjectAudioProcessor::resetDetectionState()
{
    detector.clearHistory();

    resetDetector();
    resetSuppressor();
    scheduler.resetHits();
}

void NewProjectAudioProcessor::prepareDetectorTiming()
{
    const auto fs = currentSampleRate.load();
    if (! (fs > 0.0))
        return;

    timing = vantrelo::engine::makeDetectorTiming (fs);
    suppressorTiming = vantrelo::engine::makeSuppressorTiming (fs);
}

//==============================================================================
void NewProjectAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    realtime::ScopedNoDenormals noDenormals;

    const auto n = buffer.getNumSamples();
    const auto numOut = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    // Before the first preparation the delay line does not exist: output silence.
    if (delayLine.getNumChannels() == 0 || delayLine.getNumSamples() < maxDelaySamples)
    {
        realtime::clear (buffer);
        return;
    }

    // The first block after the host's bypass starts the wet path again from a clean state; the delay
    // line kept running through the bypass, so the dry signal goes on without a gap.
    const auto transport = followTransport (std::exchange (hostBypassActive, false));
    followLookaheadLength (n);

    // Channels and sidechain.
    const auto numIn = std::min (juce::jlimit (1, 2, getMainBusNumInputChannels()), buffer.getNumChannels());
    realtime::BufferView sidechainView;
    if (getBusCount (true) > 1)
    {
        if (auto* bus = getBus (true, 1); bus != nullptr && realtime::isEnabled (*bus))
        {
            const auto first = realtime::channelIndexInBlock (*this, true, 1, 0);
            const auto count = bus->getNumberOfChannels();
            if (first >= 0 && count > 0 && first + count <= buffer.getNumChannels())
                sidechainView.referToBus (*this, buffer, true, 1);
        }
    }
    const auto& sidechain = sidechainView.get();

    for (int c = std::max (0, numIn); c < numOut; ++c)
        realtime::clear (buffer, c, 0, n);

    const auto editorOpen = editorOpenCount.load() > 0;
    block.anySamples = takePlaybackTables();
    ++blockCounter;
    takeRequestFlags();
    readBlockParameters (std::max (0, sidechain.getNumChannels()));
    updateInputFilters();
    if (! juce::exactlyEqual (currentSampleRate.load(), timing.sampleRate))
        prepareDetectorTiming();
    block.numLayers = block.anySamples ? numVelocityLayers : 0;
    voiceBlock.tables = slotBank.getBlockTables();
    voiceBlock.numLayers = block.numLayers;
    voiceBlock.anySamples = block.anySamples;
    voiceBlock.phaseInvert = block.phaseInvert;
    takeAuditionRequest();

    takeFilterCoefficients();
    processSamples (buffer, sidechain, numIn, numOut, transport, editorOpen);
}

void NewProjectAudioProcessor::takeFilterCoefficients()
{
    inputStage.takeCoefficients();
}

NewProjectAudioProcessor::TransportStep NewProjectAudioProcessor::followTransport (bool afterHostBypass)
{
    bool playing = false;
    bool timeKnown = false;
    int64_t time = -1;

    if (auto* head = getPlayHead())
    {
        if (const auto position = realtime::position (*head))
        {
            playing = position->getIsPlaying();
            if (const auto samples = position->getTimeInSamples())
            {
                time = *samples;
                timeKnown = true;
            }
        }
    }

    const auto wasPlaying = transportWasPlaying.exchange (playing);
    const auto jumpBack = playing && wasPlaying && timeKnown && lastTimelineValid && time + 16 < lastTimelinePosition;

    if (afterHostBypass)
        resetEngineKeepingDelayLine();
    else if (playing && ! wasPlaying)
        resetProcessingState();
    else if (jumpBack)
        resetOwnLinkEntry();

    if (playing)
    {
        if (timeKnown)
        {
            lastTimelinePosition = time;
            lastTimelineValid = true;
        }
    }
    else
    {
        lastTimelineValid = false;
        lastTimelinePosition = -1;
    }

    TransportStep step;
    step.stampHits = playing && timeKnown && ! jumpBack;
    step.blockStartTime = time;
    return step;
}

void NewProjectAudioProcessor::followLookaheadLength (int numSamples)
{
    if (numSamples > maxBlockSize)
        maxBlockSize = juce::jlimit (1, maxLookaheadSamples, numSamples);

    const auto live = params.liveMode->load() > 0.5f;
    const auto length = computeLookaheadLength (live, maxBlockSize);
    const auto delay = computeDelayLength (live, maxBlockSize);
    if (length != lookaheadLength || delay != delayLength || live != liveModeActive)
    {
        lookaheadLength = length;
        delayLength = delay;
        settledWait = computeSettledWait (live, maxBlockSize);
        liveModeActive = live;
        // The one host notification the audio thread makes: the latency follows live mode and the blocks.
        realtime::reportLatency (*this, delay);
        prepareDetectorTiming();
        resetProcessingState();
    }
}

void NewProjectAudioProcessor::readBlockParameters (int sidechainChannels)
{
    auto& b = block;
    const auto detail = juce::jlimit (0.0f, 1.0f, params.detail->load());
    b.thresholdGain = gainFromDecibels (thresholdToDecibels (detail));
    b.sensitivityFactor = sensitivityCurve (params.sensitivity->load());
    const auto inverse = 1.0f - juce::jlimit (0.0f, 1.0f, b.sensitivityFactor);
    b.sensitivityScale = inverse * inverse * 0.85f + 1.0f;
    b.effectiveThreshold = std::min (b.thresholdGain * b.sensitivityScale, 1.0f);

    const auto retriggerMs = juce::jlimit (8.0f, 250.0f, params.retrigger->load());
    b.holdSamples = samplesForSeconds (retriggerMs / 1000.0f, currentSampleRate);
    if constexpr (debugLogCompiledIn)
        noteDebugBlockValues (detail, retriggerMs);

    b.leveling = juce::jlimit (0.0f, 1.0f, params.leveling->load());
    b.velocityCurve = juce::jlimit (-1.0f, 1.0f, params.velocityCurve->load());
    b.rrMode = juce::roundToInt (params.rrMode->load());
    b.rrReset = juce::roundToInt (params.rrReset->load());

    b.sidechainGate = juce::jlimit (0.0f, 1.0f, params.sidechainGate->load());
    b.gateActive = b.sidechainGate > 0.001f && sidechainChannels > 0;

    b.linkMode = juce::jlimit (0, 1, juce::roundToInt (params.instanceLinkMode->load()));
    const auto windowMs = juce::jlimit (2.0f, 40.0f, params.instanceLinkWindowMs->load());
    b.linkWindow = samplesForSeconds (windowMs / 1000.0f, currentSampleRate);
    InstanceLinkRegistry::prepareBlock (linkBlock, selectedLinkIds, selectedLinkCount, linkEntryIndex >= 0,
                                        params.instanceLinkMode->load(), windowMs, thresholdToDecibels (detail),
                                        currentSampleRate);
    b.bleedCheckOn = linkBlock.checkActive;

    b.targetInputGain = gainFromDecibels (juce::jlimit (-24.0f, 24.0f, params.inputGain->load()));
    b.mix = params.mix->load();
    b.outputGain = gainFromDecibels (params.output->load());
    b.phaseInvert = params.phaseInvert->load() > 0.5f;
}

void NewProjectAudioProcessor::updateInputFilters()
{
    const auto fs = currentSampleRate.load();

    const auto highPass = juce::jlimit (24.0f, 2000.0f, params.inputHPF->load());
    const auto lowPass = juce::jlimit (1000.0f, 20000.0f, params.inputLPF->load());
    inputStage.updateCutoffs (fs, highPass, lowPass);

    if constexpr (debugLogCompiledIn)
        noteDebugCutoffs (highPass, lowPass);
}

//==============================================================================
void NewProjectAudioProcessor::delayDrySample (const vantrelo::engine::InputStage::GainedSample& sample, int numIn, int chunkSample) noexcept
{
    float delayed[2] {};
    for (int c = 0; c < numIn; ++c)
    {
        if (auto* line = delayLineChannels[(size_t) c])
        {
            delayed[c] = line[delayWriteIndex];
            line[delayWriteIndex] = sample.sent[c];
        }
    }
    chunkDry[0][(size_t) chunkSample] = delayed[0];
    chunkDry[1][(size_t) chunkSample] = numIn > 1 ? delayed[1] : delayed[0];
}

float NewProjectAudioProcessor::gainSample (const SampleSources& sources, int i, int64_t index, int chunkSample) noexcept
{
    auto& filtered = filteredSamples[(size_t) chunkSample];

    // The input through its gain, and the hit suppressor, which ducks the detection input only during the
    // decay after an accepted hit.
    const auto sample = inputStage.takeSample (sources.input, i, sources.numIn, block.targetInputGain, timing.inputGain);
    const auto suppressorGain = suppressor.update (sample.peak, suppressorTiming);
    const auto appliedGain = suppressor.detectionGain (suppressorGain, detector.isPastAcceptedOnset (index));
    if constexpr (debugLogCompiledIn)
        noteDebugSample (sources.input, sources.numIn, i, suppressorGain, appliedGain * sample.peak);

    filtered.sample = sample;
    filtered.detectionGain = appliedGain;
    filtered.suppressedPeak = appliedGain * sample.peak;
    return sample.peak;
}

void NewProjectAudioProcessor::filterSample (int numIn, int chunkSample, float gate) noexcept
{
    // The filters: what the detector measures.
    const auto& filtered = filteredSamples[(size_t) chunkSample];
    detectorInputs[(size_t) chunkSample] = inputStage.measure (filtered.sample, filtered.detectionGain, gate, numIn);
}

void NewProjectAudioProcessor::measureSamples (int chunkSample, int count) noexcept
{
    detector.measure (detectorInputs.data() + chunkSample, detectorMeasurements.data() + chunkSample, count, timing);
}

float NewProjectAudioProcessor::sidechainGateFactor (const SampleSources& sources, int i) noexcept
{
    return inputStage.sidechainGate (*sources.sidechain, i, block.gateActive, block.sidechainGate, detector.isFirstSampleAfterReset(),
                                     detector.getAdaptiveFloor(), timing);
}

void NewProjectAudioProcessor::decideSample (int numIn, int chunkSample, int64_t hitTime, bool editorOpen) noexcept
{
    const auto& filtered = filteredSamples[(size_t) chunkSample];
    const auto& in = detectorInputs[(size_t) chunkSample];
    if (scheduler.hasCandidates()) // an empty ring has nothing to prune
        scheduler.pruneCandidates (sampleIndex, (int64_t) timing.reachAfter + std::max (1, std::min (historyFill, lookaheadLength)));
    scheduler.advanceRoundRobinTimeout (block.rrReset == 2);

    // The dry signal enters the delay line; the delayed sample waits for the output stage at the chunk's end.
    delayDrySample (filtered.sample, numIn, chunkSample);
    detector.recordRawPeak (lookaheadWriteIndex, in.rawPeak);
    advanceLinkPublishCooldown();
    if (historyFill < lookaheadLength)
        ++historyFill;

    servePendingTriggers (in.rawPeak);
    detectSample (in, detectorMeasurements[(size_t) chunkSample], hitTime);

    if (editorOpen)
        accumulateDisplay (in, filtered.sample.signedPeak, filtered.suppressedPeak);

    // The indices stay below their lengths: every change of a length resets both to 0.
    if (++lookaheadWriteIndex >= lookaheadLength)
        lookaheadWriteIndex = 0;
    if (++delayWriteIndex >= delayLength)
        delayWriteIndex = 0;
    ++sampleIndex;
}

void NewProjectAudioProcessor::processSamples (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& sidechain,
                                               int numIn, int numOut, const TransportStep& transport, bool editorOpen)
{
    const auto n = buffer.getNumSamples();
    const auto delayChannels = delayLine.getNumChannels();
    const auto& b = block;

    float blockInputPeak = 0.0f;
    float blockOutputPeak = 0.0f;

    // Channel pointers for the whole block (an empty block marks nothing as written).
    const float* input[2] {};
    float* output[2] {};
    delayLineChannels = { nullptr, nullptr };
    if (n > 0)
    {
        for (int c = 0; c < numIn; ++c)
        {
            input[c] = buffer.getReadPointer (c);
            if (c < delayChannels)
                delayLineChannels[(size_t) c] = delayLine.getWritePointer (c);
        }
        for (int c = 0; c < std::min (numOut, 2); ++c)
            output[c] = buffer.getWritePointer (c);
    }

    // A stereo input runs its filters in lanes for the block (the input stage's own arrangement).
    inputStage.beginSamples (numIn, n);

    // The output stage of a chunk, once the per-sample loop has reached its end and its voices are rendered.
    const auto finishChunk = [&] (int chunkStart, int length)
    {
        renderVoices (length);
        voiceBank.endChunk();
        for (int j = 0; j < length; ++j)
        {
            servePreviewHandOff();
            float wetL = 0.0f, wetR = 0.0f;
            mixVoices (j, wetL, wetR);

            const auto dryL = chunkDry[0][(size_t) j];
            const auto dryR = chunkDry[1][(size_t) j];
            float outL = dryL, outR = dryR;
            if (b.mix > 0.0f)
            {
                outL = (wetL * b.mix + dryL * (1.0f - b.mix)) * b.outputGain;
                outR = (wetR * b.mix + dryR * (1.0f - b.mix)) * b.outputGain;
            }
            blockOutputPeak = std::max ({ blockOutputPeak, std::abs (outL), std::abs (outR) });
            if (numOut > 0)
                output[0][chunkStart + j] = outL;
            if (numOut > 1)
                output[1][chunkStart + j] = outR;
        }
    };

    // The samples of a chunk are measured, then decided, in windows: a window of the whole chunk where
    // nothing between two samples reads what the measurement of the later one changes, else of one sample.
    // A window runs ahead only once a hit has been accepted: until then, the first accepted hit would change
    // the gain of the detection input for the samples after it. The display and the developer log read
    // the detector's followers at every sample, so they decide each sample right after measuring it.
    const SampleSources sources { { input[0], input[1] }, &sidechain, numIn };
    for (int chunkStart = 0; chunkStart < n;)
    {
        const auto chunkEnd = std::min (n, chunkStart + voiceChunkSize);
        beginVoiceChunk (chunkEnd - chunkStart);
        for (int from = chunkStart; from < chunkEnd;)
        {
            const auto ahead = ! debugLogCompiledIn && ! editorOpen && detector.isPastAcceptedOnset (sampleIndex);
            const auto to = ahead ? chunkEnd : from + 1;
            if (b.gateActive)
            {
                // The gate follows the detector's adaptive floor: each sample is filtered after the
                // previous one was measured.
                for (int i = from; i < to; ++i)
                {
                    const auto gate = sidechainGateFactor (sources, i);
                    blockInputPeak = std::max (blockInputPeak, gainSample (sources, i, sampleIndex + (i - from), i - chunkStart));
                    filterSample (numIn, i - chunkStart, gate);
                    measureSamples (i - chunkStart, 1);
                }
            }
            else
            {
                // An inactive gate passes every sample at 1 and follows nothing.
                inputStage.sidechainGate (*sources.sidechain, from, false, b.sidechainGate, false, 0.0f, timing);
                for (int i = from; i < to; ++i)
                    blockInputPeak = std::max (blockInputPeak, gainSample (sources, i, sampleIndex + (i - from), i - chunkStart));
                for (int i = from; i < to; ++i)
                    filterSample (numIn, i - chunkStart, 1.0f);
                measureSamples (from - chunkStart, to - from);
            }
            for (int i = from; i < to; ++i)
                decideSample (numIn, i - chunkStart, transport.stampHits ? transport.blockStartTime + i : (int64_t) -1, editorOpen);
            from = to;
        }
        finishChunk (chunkStart, chunkEnd - chunkStart);
        chunkStart = chunkEnd;
    }

    inputStage.endSamples();

    if (editorOpen)
    {
        inputMeterPeak.store (blockInputPeak);
        outputMeterPeak.store (blockOutputPeak);
    }
}

//==============================================================================
void NewProjectAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    realtime::ScopedNoDenormals noDenormals;

    const auto n = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    const auto delayChannels = delayLine.getNumChannels();

    // Before the first preparation the delay line does not exist: output silence.
    if (delayChannels == 0 || delayLine.getNumSamples() < maxDelaySamples)
    {
        realtime::clear (buffer);
        return;
    }

    // The voices playing when the bypass engages stop; the rest of the wet path is reset when it ends.
    if (! hostBypassActive)
    {
        hostBypassActive = true;
        resetVoices();
    }

    if (n <= 0 || numChannels == 0)
        return;

    // The same delay line and position as processBlock, so the output stays the input delayed by the
    // reported latency through every switch. Only what the host sent passes: the input gain is part of
    // the processing that the bypass leaves out.
    const auto numIn = std::min ({ numChannels, juce::jlimit (1, 2, getMainBusNumInputChannels()), delayChannels });
    const auto length = delayLength;
    const auto start = delayWriteIndex;

    for (int c = 0; c < numIn; ++c)
    {
        auto* line = delayLine.getWritePointer (c);
        auto* io = buffer.getWritePointer (c);
        auto index = start;
        for (int i = 0; i < n; ++i)
        {
            const auto delayed = line[index];
            line[index] = io[i];
            io[i] = delayed;
            if (++index >= length)
                index = 0;
        }
    }

    // Channels past the main input (a sidechain's) carry nothing out.
    for (int c = numIn; c < numChannels; ++c)
        realtime::clear (buffer, c, 0, n);

    delayWriteIndex = (int) ((start + (int64_t) n) % length);
    lookaheadWriteIndex = (int) ((lookaheadWriteIndex + (int64_t) n) % lookaheadLength);
}
