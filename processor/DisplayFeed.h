#pragma once

#include "processor/DisplayFrame.h"
#include "realtime/RealtimeSafety.h"

#include <cstdint>

namespace vantrelo::engine
{
// The display feed: the audio thread gathers each sample's display values into a frame of 288 samples and
// hands finished frames to the editor through the display ring; triggering records what it started in the
// feedback, which the next frame carries. The audio thread is the ring's producer, the editor's timer its
// consumer.
class DisplayFeed
{
public:
    static constexpr int samplesPerFrame = 288;

    // One sample's values for the display.
    struct SampleValues
    {
        float detectionLevel = 0.0f;
        float confidence = 0.0f;
        float triggerStrength = 0.0f;
        float strength = 0.0f;
        float levelFast = 0.0f;
        float levelSlow = 0.0f;
        float effectiveThreshold = 0.0f;
        float novelty = 0.0f;
        float suppressedPeak = 0.0f;
        float suppressorBody = 0.0f;
        float suppressorSlow = 0.0f;
        float signedInput = 0.0f;
    };

    // [audio thread] Adds one sample; a frame full of samples goes to the ring (dropped when it is full).
    // sampleIndex: the engine's index of the sample; thresholdGain: the block's threshold.
    void addSample (const SampleValues& v, int64_t sampleIndex, float thresholdGain) noexcept VANTRELO_NONBLOCKING;
    // [audio thread] What triggering started, for the next frame.
    TriggerFeedback& feedback() noexcept { return triggerFeedback; }
    // [audio thread] The frame being gathered and the feedback start again.
    void clearFrame() noexcept VANTRELO_NONBLOCKING;

    // [host preparation thread, nothing consuming] Empties the ring and the frame.
    void reset() noexcept;
    // [message thread, one consumer at a time] Up to maxFrames (at most 512) of the oldest frames.
    int drain (DisplayFrame* destination, int maxFrames) noexcept { return fifo.drain (destination, maxFrames); }
    bool pop (DisplayFrame& frame) noexcept { return fifo.pop (frame); }

private:
    void pushFrame (int64_t sampleIndex, float thresholdGain) noexcept VANTRELO_NONBLOCKING;

    TriggerFeedback triggerFeedback;
    DisplayAccumulator accumulator;
    DisplayFifo fifo;
};
} // namespace vantrelo::engine
