// The hit suppressor: ducks the detector's input during the decay of an accepted hit.
#include "processor/NewProjectAudioProcessor.h"
#include "processor/EngineMath.h"

#include <cmath>

namespace vantrelo::engine
{
namespace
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

using vantrelo::engine::follow;
} // namespace

SuppressorTiming makeSuppressorTiming (double fs) noexcept
{
    const auto k = [fs] (float ms) { return NewProjectAudioProcessor::onePoleCoefficient (ms, fs); };

    SuppressorTiming t;
    t.sampleRate = fs;
    t.fastAttack = k (0.05f);
    t.fastRelease = k (2.0f);
    t.bodyAttack = k (0.35f);
    t.bodyRelease = k (12.0f);
    t.slowAttack = k (6.0f);
    t.slowRelease = k (85.0f);
    t.holdDecay = k (1250.0f);
    t.referenceAttack = k (0.8f);
    t.referenceRelease = k (36.0f);
    t.gainRise = k (0.2f);
    t.gainFall = k (0.45f);
    t.hitPhaseSamples = NewProjectAudioProcessor::samplesForSeconds (0.0135f, fs);
    t.lockSamples = NewProjectAudioProcessor::samplesForSeconds (0.010f, fs);
    return t;
}

float SuppressorState::update (float p, const SuppressorTiming& t) noexcept
{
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

//==============================================================================
float NewProjectAudioProcessor::updateHitSuppressor (float inputPeak)
{
    return suppressor.update (inputPeak, suppressorTiming);
}

void NewProjectAudioProcessor::resetSuppressor()
{
    suppressor.reset();
}
