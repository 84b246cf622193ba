/*
 * Builds the display frames: addSample folds each sample into the accumulator by keeping every
 * field's maximum, plus the signed input of largest magnitude, and notes any voice start reported
 * in the trigger feedback. Once samplesPerFrame samples are gathered, pushFrame clamps the maxima
 * into a DisplayFrame, pushes it to the ring, and starts the accumulator and the per-frame
 * feedback flags afresh.
 */
#include "processor/DisplayFeed.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace vantrelo::engine
{
namespace
{
// Clamps before narrowing, so a layer of 300 is stored as 255 and -1 as 0.
uint8_t toByte (int value) noexcept
{
    return (uint8_t) juce::jlimit (0, 255, value);
}
} // namespace

void DisplayFeed::addSample (const SampleValues& v, int64_t sampleIndex, float thresholdGain) noexcept
{
    auto& a = accumulator;
    a.detectionLevel = std::max (a.detectionLevel, v.detectionLevel);
    a.confidence = std::max (a.confidence, v.confidence);
    a.triggerStrength = std::max (a.triggerStrength, v.triggerStrength);
    a.strength = std::max (a.strength, v.strength);
    a.levelFast = std::max (a.levelFast, v.levelFast);
    a.levelSlow = std::max (a.levelSlow, v.levelSlow);
    a.effectiveThreshold = std::max (a.effectiveThreshold, v.effectiveThreshold);
    a.novelty = std::max (a.novelty, v.novelty);
    a.suppressedPeak = std::max (a.suppressedPeak, v.suppressedPeak);
    a.suppressorBody = std::max (a.suppressorBody, v.suppressorBody);
    a.suppressorSlow = std::max (a.suppressorSlow, v.suppressorSlow);

    // Keeps the sign of the largest-magnitude input: with -0.8 and then 0.5, the frame keeps -0.8.
    if (std::abs (v.signedInput) > std::abs (a.inputSample))
        a.inputSample = v.signedInput;

    const auto& feedback = triggerFeedback;
    if (feedback.voiceStarted)
    {
        a.hitInFrame = true;
        // A negative hitIndex is ignored, so earliestHitIndex stays -1 until a real index arrives.
        if (feedback.hitIndex >= 0 && (a.earliestHitIndex < 0 || feedback.hitIndex < a.earliestHitIndex))
            a.earliestHitIndex = feedback.hitIndex;
    }

    // The counter returns to 0 only through `accumulator = {}` in pushFrame, so each frame covers
    // exactly 288 samples.
    if (++a.frameSampleCount >= samplesPerFrame)
        pushFrame (sampleIndex, thresholdGain);
}

void DisplayFeed::pushFrame (int64_t sampleIndex, float thresholdGain) noexcept
{
    const auto& a = accumulator;
    auto& feedback = triggerFeedback;
    const auto unit = [] (float x) { return juce::jlimit (0.0f, 1.0f, x); };
    const auto signedUnit = [] (float x) { return juce::jlimit (-1.0f, 1.0f, x); };

    DisplayFrame frame;
    frame.detectionLevel = unit (a.detectionLevel);
    frame.confidence = unit (a.confidence);
    frame.triggerStrength = unit (a.triggerStrength);
    frame.strength = unit (a.strength);
    frame.levelFast = unit (a.levelFast);
    frame.levelSlow = unit (a.levelSlow);
    frame.effectiveThreshold = unit (a.effectiveThreshold);
    frame.thresholdGain = unit (thresholdGain);
    frame.novelty = unit (a.novelty);
    frame.hitInFrame = a.hitInFrame ? 1 : 0;
    frame.hitStrength = unit (feedback.hitStrength);
    frame.hitVelocity = unit (feedback.hitVelocity);
    frame.triggered = feedback.triggered ? 1 : 0;
    frame.voiceStarted = feedback.voiceStarted ? 1 : 0;
    if (a.hitInFrame && a.earliestHitIndex >= 0)
    {
        // Counts back from the push's sample. A hit at 1000 and a push at 1287 give 287 / 288 ≈
        // 0.997 frames.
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

    // A full ring drops this frame, but the accumulator below is cleared anyway.
    fifo.push (frame);

    // hitStrength, hitVelocity, layer and row are not cleared here. They carry into later frames
    // until triggering overwrites them.
    accumulator = {};
    feedback.triggered = false;
    feedback.voiceStarted = false;
    feedback.hitIndex = -1;
    feedback.slotMask = 0;
    feedback.slotLayers.fill (0);
    feedback.slotRows.fill (0);
}

void DisplayFeed::clearFrame() noexcept
{
    triggerFeedback = {};
    accumulator = {};
}

void DisplayFeed::reset() noexcept
{
    // Empties the ring first, then drops the partly gathered frame and all the feedback.
    fifo.reset();
    clearFrame();
}
} // namespace vantrelo::engine
