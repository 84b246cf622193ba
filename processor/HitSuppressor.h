#pragma once

#include "processor/EngineMath.h"
#include "realtime/RealtimeSafety.h"
#include "processor/RepeatedArgumentCache.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vantrelo::engine
{
namespace suppressorConstants
{
constexpr float depthDb = 24.0f;
constexpr float retriggerDepthDb = 18.0f;
constexpr float decayRateDbPerMs = 8.0f;
constexpr float idleRateDbPerMs = 12.0f;
constexpr float slopeFactor = 2.0f;
constexpr float slopeOffsetDb = 0.5f;
constexpr float bodyRatio = 1.045f;
constexpr float minimumLogRatio = 0.02f;
constexpr float minimumLogRise = 0.001f;
constexpr float referenceFactor = 1.082f;
constexpr float holdFraction = 0.004f;
constexpr float activityFraction = 0.001f;
constexpr float activityFloor = 5.0119e-5f; // -86 dB
constexpr float minimumGain = 0.0630957f;   // -24 dB
constexpr float logFloor = 1.0e-7f;
} // namespace suppressorConstants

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

    // [audio thread] The gain the detection input takes: the suppressor's gain while it ducks the decay of
    // an accepted hit (pastAcceptedOnset: the sample lies past the last accepted hit's onset), else 1.
    float detectionGain (float suppressorGain, bool pastAcceptedOnset) const noexcept
    {
        return pastAcceptedOnset && phase == decay ? suppressorGain : 1.0f;
    }
};
// The per-sample step is defined here, so that the engine's per-sample loop inlines it.
forcedinline float SuppressorState::update (float p, const SuppressorTiming& t) noexcept
{
    using namespace suppressorConstants;

    // 1. Lock countdown.
    if (lockCount > 0)
        --lockCount;

    // 2. to 5. Envelopes.
    follow (fastEnvelope, std::max (p, 0.0f), t.fastAttack, t.fastRelease);
    fastEnvelope = std::max (0.0f, fastEnvelope);
    const auto x = fastEnvelope;

    const auto oldSlow = slowEnvelope;
    follow (slowEnvelope, x, t.slowAttack, t.slowRelease);
    slowEnvelope = std::max (0.0f, slowEnvelope);

    follow (bodyEnvelope, x, t.bodyAttack, t.bodyRelease);
    bodyEnvelope = std::max (0.0f, bodyEnvelope);

    holdEnvelope = std::max (bodyEnvelope, holdEnvelope - holdEnvelope * t.holdDecay);

    // 6. Log ratios. The logarithms are taken only where a decision reads them: the re-trigger test, once
    // every cheaper condition holds, and the decay's depth while it is still moving. The ratio of the
    // previous sample, which the rise compares with, is computed from its floored envelopes when it was
    // not taken then, so every value read is the one an every-sample computation gives.
    const auto slowArgument = std::max (logFloor, slowEnvelope);
    const auto bodyArgument = std::max (logFloor, bodyEnvelope);
    const auto lnSlow = [this, slowArgument] { return slowLog (slowArgument); };
    // The log of the larger of the slow and hold envelopes; only the decay phase reads it.
    const auto logTop = [this, slowArgument]
    {
        const auto top = std::max (logFloor, std::max (slowEnvelope, holdEnvelope));
        return juce::exactlyEqual (top, slowArgument) ? slowLog (slowArgument) : topLog (top);
    };
    const auto previousRatio = [this]
    {
        return previousRatioKnown ? previousLogRatio
                                  : std::max (0.0f, std::log (previousBodyArgument) - std::log (previousSlowArgument));
    };
    bool ratioTaken = false;
    float logRatio = 0.0f;

    // 7. Activity.
    const auto activityThreshold = std::max (activityFraction * holdEnvelope, activityFloor);
    const auto active = x >= activityThreshold || bodyEnvelope >= activityThreshold;

    const auto enterHitPhase = [this, &t]
    {
        phase = hit;
        phaseSamples = decaySamples = 0;
        suppressionDb = 0.0f;
        lockCount = t.lockSamples;
    };

    // 8. Re-trigger, or 9. the phase's own step.
    auto retrigger = phase == decay && active && lockCount <= 0 && suppressionDb >= retriggerDepthDb
                     && slowEnvelope - oldSlow > 1.0e-7f && bodyEnvelope >= bodyRatio * slowEnvelope
                     && x >= std::max ({ holdFraction * holdEnvelope, bodyRatio * slowEnvelope,
                                         referenceFactor * referenceEnvelope, 1.2f * activityThreshold });
    if (retrigger)
    {
        logRatio = std::max (0.0f, bodyLog (bodyArgument) - lnSlow());
        ratioTaken = true;
        const auto logRise = std::max (0.0f, logRatio - previousRatio());
        retrigger = logRatio >= minimumLogRatio && logRise >= minimumLogRise;
    }
    previousLogRatio = logRatio;
    previousRatioKnown = ratioTaken;
    previousBodyArgument = bodyArgument;
    previousSlowArgument = slowArgument;

    if (retrigger)
    {
        gain = 1.0f;
        holdEnvelope = std::max (bodyEnvelope, holdEnvelope);
        enterHitPhase();
    }
    else if (phase == hit)
    {
        ++phaseSamples;
        decaySamples = 0;
        suppressionDb = 0.0f;
        if (phaseSamples >= t.hitPhaseSamples)
            phase = decay;
    }
    else if (phase == decay)
    {
        ++decaySamples;
        const auto rate1 = std::max (t.sampleRate, 1.0);
        const auto ms = (float) ((double) decaySamples * 1000.0 / rate1);
        // At full depth, with the input quiet or the decay's own ramp past full depth, the target is the
        // full depth whatever the decay measures: nothing moves.
        const auto settled = suppressionDb >= depthDb && (! active || decayRateDbPerMs * ms >= depthDb);
        if (! settled)
        {
            const auto decayDb = std::max (0.0f, (logTop() - lnSlow()) * 8.685889f);
            const auto target = active ? juce::jlimit (0.0f, depthDb,
                                                       std::max (slopeFactor * std::max (0.0f, decayDb - slopeOffsetDb),
                                                                 decayRateDbPerMs * ms))
                                       : depthDb;
            if (suppressionDb < target)
            {
                auto rate = ms / (ms + 180.0f) + 2.0f * juce::jlimit (0.0f, 1.0f, decayDb / 18.0f) + decayRateDbPerMs;
                if (! active)
                    rate = std::max (rate, idleRateDbPerMs);
                const auto step = (float) ((double) rate * 1000.0 / rate1);
                suppressionDb = juce::jlimit (0.0f, depthDb, suppressionDb + std::min (target - suppressionDb, step));
            }
        }
        if (! active && suppressionDb >= 23.99f)
        {
            suppressionDb = depthDb;
            phaseSamples = decaySamples = 0;
            lockCount = 0;
        }
    }
    else
    {
        if (! active)
        {
            phaseSamples = decaySamples = 0;
            suppressionDb = 0.0f;
        }
        else
        {
            enterHitPhase();
        }
    }

    // 10. Smoothed gain.
    // The gain for the depth, exp (-ln (10) / 20 x depth), computed again only when the depth moves.
    if (! juce::exactlyEqual (suppressionDb, gainTargetDb))
    {
        gainTargetDb = suppressionDb;
        gainTarget = std::exp (-0.115129255f * suppressionDb);
    }
    const auto target = gainTarget;
    const auto g = gain + (target - gain) * (target > gain ? t.gainRise : t.gainFall);
    gain = g < minimumGain ? minimumGain : std::min (1.0f, g);

    // 11. Reference envelope.
    follow (referenceEnvelope, x, t.referenceAttack, t.referenceRelease);
    referenceEnvelope = std::max (0.0f, referenceEnvelope);

    return gain;
}
} // namespace vantrelo::engine
