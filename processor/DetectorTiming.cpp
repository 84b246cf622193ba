/*
 * Turns the detector's fixed time constants into per-sample values for the sample rate fs.
 * Smoothing times in milliseconds become one-pole coefficients through onePoleCoefficient, and
 * lengths in seconds become sample counts through samplesForSeconds, so every envelope and window
 * keeps the same duration in time at any rate.
 */
#include "processor/DetectorTiming.h"
#include "processor/EngineMath.h"

namespace vantrelo::engine
{
DetectorTiming makeDetectorTiming (double fs) noexcept
{
    // The two helpers take different units: k takes milliseconds and samples takes seconds. So
    // sidechainHold's 0.012f means 12 ms, about 576 samples at 48 kHz, while k (8.0f) is an 8 ms
    // time constant.
    const auto k = [fs] (float ms) { return onePoleCoefficient (ms, fs); };
    const auto samples = [fs] (float seconds) { return samplesForSeconds (seconds, fs); };

    DetectorTiming t;
    t.sampleRate = fs;
    t.inputGain = k (8.0f);
    t.sidechainAttack = k (0.35f);
    t.sidechainRelease = k (35.0f);
    t.sidechainHold = samples (0.012f);

    t.bandFastAttack = k (0.45f);
    t.bandFastRelease = k (5.5f);
    t.bandSlowAttack = k (16.0f);
    t.bandSlowRelease = k (72.0f);
    t.bandPower = k (0.8f);
    t.powerRiseFastAttack = k (0.55f);
    t.powerRiseFastRelease = k (7.0f);
    t.powerRiseSlowAttack = k (12.0f);
    t.powerRiseSlowRelease = k (7.0f);

    t.noveltyFastAttack = k (0.12f);
    t.noveltyFastRelease = k (1.8f);
    t.noveltySlowAttack = k (2.0f);
    t.noveltySlowRelease = k (10.0f);
    t.strengthAttack = k (0.3f);
    t.strengthRelease = k (3.0f);
    t.confidenceRelease = k (3.0f);
    t.levelFastAttack = k (0.3f);
    t.levelFastRelease = k (3.0f);
    t.levelSlowAttack = k (20.0f);
    t.levelSlowRelease = k (120.0f);
    t.floorAttack = k (8.0f);
    t.floorRelease = k (220.0f);

    // This rounds directly rather than going through samplesForSeconds. At 48 kHz 0.008 s gives
    // 384 samples, and at 44.1 kHz 352.8 rounds to 353.
    t.maxCandidateLength = juce::roundToInt (0.008f * (float) fs);

    // At 48 kHz these are about 48, 384, 960 and 240 samples (1, 8, 20 and 5 ms).
    t.reachBefore = samples (0.001f);
    t.reachAfter = samples (0.008f);
    t.maxLookBack = samples (0.020f);
    t.windowExtension = samples (0.005f);

    return t;
}
} // namespace vantrelo::engine
