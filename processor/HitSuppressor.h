#pragma once

#include "processor/RealtimeSafety.h"
#include "processor/RepeatedArgumentCache.h"

#include <cstdint>

namespace vantrelo::engine
{
// Rate-dependent constants of the hit suppressor, made by makeSuppressorTiming.
struct SuppressorTiming
{
    double sampleRate = 0.0;
    float fastAttack = 0.0f, fastRelease = 0.0f;
    float bodyAttack = 0.0f, bodyRelease = 0.0f;
    float slowAttack = 0.0f, slowRelease = 0.0f;
    float holdDecay = 0.0f;
    float referenceAttack = 0.0f, referenceRelease = 0.0f;
    float gainRise = 0.0f, gainFall = 0.0f;
    int hitPhaseSamples = 1;
    int lockSamples = 1;
};

// [any thread] The suppressor's constants at a sample rate (fs > 0).
SuppressorTiming makeSuppressorTiming (double fs) noexcept VANTRELO_NONBLOCKING;

// Follows the input level and ducks the detector's input during the decay of a hit.
struct SuppressorState
{
    enum Phase : uint8_t
    {
        idle = 0,
        hit = 1,
        decay = 2
    };

    float fastEnvelope = 0.0f;
    float bodyEnvelope = 0.0f;
    float slowEnvelope = 0.0f;
    float holdEnvelope = 0.0f;
    float referenceEnvelope = 0.0f;
    float previousLogRatio = 0.0f;      // the log ratio of the previous sample, when it was taken
    bool previousRatioKnown = true;     // else it is computed from the previous sample's floored envelopes
    float previousBodyArgument = 1.0f;
    float previousSlowArgument = 1.0f;
    float suppressionDb = 0.0f;   // 0 .. 24
    float gain = 1.0f;            // smoothed gain returned to the caller
    float gainTargetDb = 0.0f;    // the depth gainTarget was computed for
    float gainTarget = 1.0f;      // exp (-ln (10) / 20 x gainTargetDb)
    int phaseSamples = 0;
    int decaySamples = 0;
    int lockCount = 0;
    uint8_t phase = idle;
    LogCache slowLog, bodyLog, topLog;   // the logarithms of the last floored envelope values

    // [audio thread] Every field back to its initial value.
    void reset() noexcept { *this = SuppressorState {}; }

    // [audio thread] One sample: takes the input peak, returns the gain 0.0631 .. 1.
    float update (float inputPeak, const SuppressorTiming& timing) noexcept VANTRELO_NONBLOCKING;
};
} // namespace vantrelo::engine
