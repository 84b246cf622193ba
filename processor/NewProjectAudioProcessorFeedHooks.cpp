// The display feed: frame accumulation, the display ring and the editor-open counter; and the audio
// engine's calls into the developer debug log, which that log fills in.
#include "processor/NewProjectAudioProcessor.h"

#include <cmath>

namespace
{
constexpr int samplesPerFrame = 288;

uint8_t toByte (int value) noexcept
{
    return (uint8_t) juce::jlimit (0, 255, value);
}
} // namespace

void NewProjectAudioProcessor::editorOpened() noexcept
{
    editorOpenCount.fetch_add (1);
}

void NewProjectAudioProcessor::editorClosed() noexcept
{
    auto count = editorOpenCount.load();
    while (count > 0 && ! editorOpenCount.compare_exchange_weak (count, count - 1))
    {
    }
}

int NewProjectAudioProcessor::drainDisplayFrames (DisplayFrame* destination, int maxFrames) noexcept
{
    return displayFifo.drain (destination, maxFrames);
}

bool NewProjectAudioProcessor::popDisplayFrame (DisplayFrame& frame) noexcept
{
    return displayFifo.pop (frame);
}

void NewProjectAudioProcessor::accumulateDisplay (const DetectorInputs& in, float signedInput, float suppressedPeak)
{
    auto& a = displayAccumulator;
    a.detectionLevel = std::max (a.detectionLevel, in.gatedPeak);
    a.confidence = std::max (a.confidence, confidenceEnvelope);
    a.triggerStrength = std::max (a.triggerStrength, frontTriggerStrength);
    a.strength = std::max (a.strength, strengthFollower);
    a.levelFast = std::max (a.levelFast, levelFollowerFast);
    a.levelSlow = std::max (a.levelSlow, levelFollowerSlow);
    a.effectiveThreshold = std::max (a.effectiveThreshold, block.effectiveThreshold);
    a.novelty = std::max (a.novelty, noveltyHistory[(size_t) lookaheadWriteIndex] / 6.0f);
    a.suppressedPeak = std::max (a.suppressedPeak, suppressedPeak);
    a.suppressorBody = std::max (a.suppressorBody, suppressor.bodyEnvelope);
    a.suppressorSlow = std::max (a.suppressorSlow, suppressor.slowEnvelope);

    if (std::abs (signedInput) > std::abs (a.inputSample))
        a.inputSample = signedInput;

    const auto& feedback = triggerFeedback;
    if (feedback.voiceStarted)
    {
        a.hitInFrame = true;
        if (feedback.hitIndex >= 0 && (a.earliestHitIndex < 0 || feedback.hitIndex < a.earliestHitIndex))
            a.earliestHitIndex = feedback.hitIndex;
    }

    if (++a.frameSampleCount >= samplesPerFrame)
        pushDisplayFrame();
}

void NewProjectAudioProcessor::pushDisplayFrame()
{
    const auto& a = displayAccumulator;
    auto& feedback = triggerFeedback;
    const auto unit = [] (float v) { return juce::jlimit (0.0f, 1.0f, v); };
    const auto signedUnit = [] (float v) { return juce::jlimit (-1.0f, 1.0f, v); };

    DisplayFrame frame;
    frame.detectionLevel = unit (a.detectionLevel);
    frame.confidence = unit (a.confidence);
    frame.triggerStrength = unit (a.triggerStrength);
    frame.strength = unit (a.strength);
    frame.levelFast = unit (a.levelFast);
    frame.levelSlow = unit (a.levelSlow);
    frame.effectiveThreshold = unit (a.effectiveThreshold);
    frame.thresholdGain = unit (block.thresholdGain);
    frame.novelty = unit (a.novelty);
    frame.hitInFrame = a.hitInFrame ? 1 : 0;
    frame.hitStrength = unit (feedback.hitStrength);
    frame.hitVelocity = unit (feedback.hitVelocity);
    frame.triggered = feedback.triggered ? 1 : 0;
    frame.voiceStarted = feedback.voiceStarted ? 1 : 0;
    if (a.hitInFrame && a.earliestHitIndex >= 0)
    {
        const auto distance = (float) std::max ((int64_t) 0, sampleIndex - a.earliestHitIndex);
        frame.hitAge = juce::jlimit (0.0f, 1024.0f, distance / (float) samplesPerFrame);
    }
    frame.layer = toByte (feedback.layer);
    frame.row = toByte (feedback.row);
    frame.slotMask = feedback.slotMask;
    for (size_t s = 0; s < 4; ++s)
    {
        frame.slotLayers[s] = toByte (feedback.slotLayers[s]);
        frame.slotRows[s] = toByte (feedback.slotRows[s]);
    }
    frame.inputSample = signedUnit (a.inputSample);
    frame.suppressedPeak = signedUnit (a.suppressedPeak);
    frame.suppressorBody = unit (a.suppressorBody);
    frame.suppressorSlow = unit (a.suppressorSlow);

    displayFifo.push (frame);

    displayAccumulator = {};
    feedback.triggered = false;
    feedback.voiceStarted = false;
    feedback.hitIndex = -1;
    feedback.slotMask = 0;
    feedback.slotLayers.fill (0);
    feedback.slotRows.fill (0);
}

void NewProjectAudioProcessor::clearDisplayFeedback()
{
    triggerFeedback = {};
    displayAccumulator = {};
    frontTriggerStrength = 0.0f;
}

void NewProjectAudioProcessor::resetDisplayFifo()
{
    displayFifo.reset();
    clearDisplayFeedback();
}

//==============================================================================
// Developer debug log hooks.

void NewProjectAudioProcessor::offerDetectionEvent (const char*)
{
}

void NewProjectAudioProcessor::clearDebugProbe()
{
}
