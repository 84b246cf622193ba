// The display feed: frame accumulation, the display ring and the editor-open counter; and the audio
// engine's calls into the developer debug log, which that log fills in.
#include "processor/NewProjectAudioProcessor.h"

#include <cmath>

void NewProjectAudioProcessor::editorOpened() noexcept
{
    // Each open adds one here, and editorClosed takes one away without going below zero.
    editorOpenCount.fetch_add (1);
}

// An editorClosed call with no matching editorOpened leaves the counter at zero instead of making
// it negative.
void NewProjectAudioProcessor::editorClosed() noexcept
{
    auto count = editorOpenCount.load();
    // compare_exchange_weak reloads count when it fails, including spurious failures, so the loop
    // retries with the fresh value and stops once the counter reads zero.
    while (count > 0 && ! editorOpenCount.compare_exchange_weak (count, count - 1))
    {
    }
}

int NewProjectAudioProcessor::drainDisplayFrames (DisplayFrame* destination, int maxFrames) noexcept
{
    return displayFeed.drain (destination, maxFrames);
}

bool NewProjectAudioProcessor::popDisplayFrame (DisplayFrame& frame) noexcept
{
    return displayFeed.pop (frame);
}

// Gathers one sample's worth of display values from the detector inputs, the detector, the
// suppressor and the current block settings, then hands them to the display feed with this
// sample's index and the block's threshold gain.
void NewProjectAudioProcessor::accumulateDisplay (const DetectorInputs& in, float signedInput, float suppressedPeak)
{
    vantrelo::engine::DisplayFeed::SampleValues v;
    v.detectionLevel = in.gatedPeak;
    v.confidence = detector.getConfidenceEnvelope();
    v.triggerStrength = frontTriggerStrength;
    v.strength = detector.getStrength();
    v.levelFast = detector.getLevelFast();
    v.levelSlow = detector.getLevelSlow();
    v.effectiveThreshold = block.effectiveThreshold;
    // Novelty is read at the lookahead write position and divided by 6, the same scaling the debug
    // row uses for normalizedTimingNovelty, though it is not clamped here.
    v.novelty = detector.getNoveltyAt (lookaheadWriteIndex) / 6.0f;
    v.suppressedPeak = suppressedPeak;
    v.suppressorBody = suppressor.bodyEnvelope;
    v.suppressorSlow = suppressor.slowEnvelope;
    v.signedInput = signedInput;
    displayFeed.addSample (v, sampleIndex, block.thresholdGain);
}

// Clears the frame being built as well as the front trigger strength, so the next samples do not
// carry an old strength into the display.
void NewProjectAudioProcessor::clearDisplayFeedback()
{
    displayFeed.clearFrame();
    frontTriggerStrength = 0.0f;
}

// Resets the feed's ring and then also clears the partial frame and trigger strength through
// clearDisplayFeedback.
void NewProjectAudioProcessor::resetDisplayFifo()
{
    displayFeed.reset();
    clearDisplayFeedback();
}

//==============================================================================
// Developer debug log hooks: compiled in with the log only (the callers test debugLogCompiledIn).

#if VANTRELO_DEBUG_LOG
namespace
{
// This fixed value is reported in every debug row as bodyHoldMs.
constexpr float hitPhaseMs = 13.5f;  // the hit suppressor's hit phase

// The candidate's quality rules, as the detector tests them before it accepts.
template <typename Candidate>
void setGateFlags (vantrelo::engine::DebugCsvRow& row, const Candidate& c, float thresholdGain) noexcept
{
    // Each flag is 1 only when the candidate meets that rule; for example, maxNovelty 0.12 gives
    // noveltyGatePassed 0, and the front gate needs both a rise of at least 0.0025 and activeCount
    // of at least 2.
    row.thresholdGatePassed = c.peakConfidence >= thresholdGain ? 1 : 0;
    row.noveltyGatePassed = c.maxNovelty >= 0.13f ? 1 : 0;
    row.frontGatePassed = c.maxNoveltyRise >= 0.0025f && c.activeCount >= 2 ? 1 : 0;
    row.bandGatePassed = c.multiBand ? 1 : 0;
}
} // namespace

// Stores the block's detail, its threshold in decibels (piecewise-linear over the threshold table,
// with detail clamped to 0..1) and its hold, then tells the CSV log which block and sample rate
// the coming rows belong to.
void NewProjectAudioProcessor::noteDebugBlockValues (float detail, float retriggerMs) noexcept
{
    debugValues.detail = detail;
    debugValues.thresholdDb = thresholdToDecibels (detail);
    debugValues.holdMs = retriggerMs;
    debugCsv.setCurrentBlock ((int64_t) blockCounter, (float) currentSampleRate.load());
}

void NewProjectAudioProcessor::noteDebugCutoffs (float highPassHz, float lowPassHz) noexcept
{
    debugValues.inputHpfHz = highPassHz;
    debugValues.inputLpfHz = lowPassHz;
}

void NewProjectAudioProcessor::noteDebugSample (const float* const* input, int numIn, int sample, float suppressorGain,
                                                float suppressedPeak) noexcept
{
    auto& d = debugValues;
    ++d.streamSample;
    // samplesSinceAccept is -1 while no hold runs; an accepted row sets it to 0, and it counts up
    // once per sample until it reaches holdSamples, for example 441 samples with a 441-sample
    // hold, then returns to -1.
    if (d.samplesSinceAccept >= 0 && ++d.samplesSinceAccept >= block.holdSamples)
        d.samplesSinceAccept = -1;

    // The raw peak is the largest absolute value across the input channels at this sample; with no
    // input channels it stays 0.
    float peak = 0.0f;
    for (int c = 0; c < numIn; ++c)
        peak = std::max (peak, std::abs (input[c][sample]));
    d.rawInputPeak = peak;
    d.suppressorGain = suppressorGain;
    d.suppressedPeak = suppressedPeak;
}

// Builds a row from the stored per-block and per-sample debug values, this sample's detector
// values, the suppressor's state and the detector's open candidate; offerDebugRow then marks which
// moment it records.
NewProjectAudioProcessor::DebugCsvRow NewProjectAudioProcessor::buildDebugRow (const DebugDetectorValues& values) const noexcept
{
    const auto& d = debugValues;
    const auto& in = values.inputs;
    const auto& s = suppressor;
    const auto& c = detector.getCandidate();

    DebugCsvRow row;
    row.block = (int64_t) blockCounter;
    row.streamSample = d.streamSample;
    row.timingSample = sampleIndex;
    row.suppressorPhase = s.phase;
    row.detectorBandMask = values.novelMask;
    row.detectorStrongBandMask = values.strongMask;
    row.frontTrackerActive = c.open ? 1 : 0;
    row.frontTrackerBandConfirmed = c.multiBand ? 1 : 0;
    // Uses the same -1 convention as noteDebugSample, so the row is in hard hold only while the
    // count runs.
    row.inHardHold = d.samplesSinceAccept >= 0 && d.samplesSinceAccept < block.holdSamples ? 1 : 0;
    row.bodyAgeSamples = s.phaseSamples;
    row.tailAgeSamples = s.decaySamples;
    row.reopenCooldownSamples = s.lockCount;
    row.frontTrackerDurationSamples = c.activeCount;
    row.samplesSinceAcceptedHit = d.samplesSinceAccept;
    row.sampleRate = (float) currentSampleRate.load();

    row.detailPercent = d.detail;
    row.thresholdDb = d.thresholdDb;
    row.thresholdAmp = block.thresholdGain;
    row.sensitivity = block.sensitivityFactor;
    row.holdMs = d.holdMs;
    row.bodyHoldMs = hitPhaseMs;
    row.inputHpfHz = d.inputHpfHz;
    row.inputLpfHz = d.inputLpfHz;
    row.rawFramePeak = in.inputPeak;
    row.adaptiveSustainGain = d.suppressorGain;
    row.suppressedFrameMagnitude = d.suppressedPeak;
    row.rawInputPeak = d.rawInputPeak;
    row.rawPeak = in.rawPeak;
    row.detectorSignal = in.detectionPeak;
    row.displayPeakLocal = in.gatedPeak;
    row.triggerSignalTarget = values.confidence;
    row.triggerSignal = detector.getConfidenceEnvelope();
    row.normalizedTimingNovelty = juce::jlimit (0.0f, 1.0f, values.novelty / 6.0f);
    row.frontScore = values.novelty;
    row.frontRise = values.rise;
    row.frontRatio = values.ratio;
    row.lowBandNovelty = values.bandNovelty[0];
    row.midBandNovelty = values.bandNovelty[1];
    row.highBandNovelty = values.bandNovelty[2];
    row.lowBandRise = detector.getBandRise()[0];
    row.midBandRise = detector.getBandRise()[1];
    row.highBandRise = detector.getBandRise()[2];

    row.frontTrackerPeakSignal = c.peakConfidence;
    row.frontTrackerPeakNovelty = c.maxNovelty;
    row.frontTrackerFrontRiseEvidence = c.maxNoveltyRise;

    row.suppressorGain = s.gain;
    row.suppressorSuppressionDb = s.suppressionDb;
    // The row's fast and body columns take the suppressor's body and slow envelopes respectively.
    row.suppressorFastEnv = s.bodyEnvelope;
    row.suppressorBodyEnv = s.slowEnvelope;
    row.suppressorHoldEnv = s.holdEnvelope;
    row.suppressorReopenReferenceEnv = s.referenceEnvelope;
    return row;
}

void NewProjectAudioProcessor::offerDebugRow (DebugMoment moment, const DebugDetectorValues& values,
                                              const FoundCandidate* found) noexcept
{
    auto row = buildDebugRow (values);
    switch (moment)
    {
        // At a candidate's start the row is marked active and takes the candidate's peak
        // confidence directly from the detector.
        case DebugMoment::candidateStart:
            row.candidateStart = 1;
            row.frontTrackerActive = 1;
            row.frontTrackerPeakSignal = detector.getCandidate().peakConfidence;
            break;
        case DebugMoment::candidateRejected:
            row.candidateRejected = 1;
            setGateFlags (row, detector.getCandidate(), block.thresholdGain);
            break;
        case DebugMoment::finalizedRejected:
        case DebugMoment::accepted:
            if (moment == DebugMoment::accepted)
                row.accepted = 1;
            else
                row.candidateRejected = 1;
            // With no found candidate the gate flags keep the values the row was built with.
            if (found != nullptr)
                setGateFlags (row, *found, block.thresholdGain);
            break;
    }
    debugCsv.pushDebugRow (row);

    // The hold count restarts only after the row is pushed, so the accepted row itself still shows
    // the previous count.
    if (moment == DebugMoment::accepted)
        debugValues.samplesSinceAccept = 0;
}
#endif

// Ends any running hold count; without the debug log this does nothing.
void NewProjectAudioProcessor::clearDebugProbe()
{
   #if VANTRELO_DEBUG_LOG
    debugValues.samplesSinceAccept = -1;
   #endif
}
