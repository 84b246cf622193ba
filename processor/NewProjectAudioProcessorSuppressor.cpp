// The hit suppressor: ducks the detector's input during the decay of an accepted hit.
#include "processor/NewProjectAudioProcessor.h"
#include "processor/EngineMath.h"

#include <cmath>

namespace vantrelo::engine
{
// Turns each time constant in milliseconds into a one-pole coefficient at rate fs, and two
// durations into sample counts; every value depends on fs, so a timing built at one rate does not
// fit another.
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
    // At 48000 Hz, 0.0135 s is about 648 samples.
    t.hitPhaseSamples = NewProjectAudioProcessor::samplesForSeconds (0.0135f, fs);
    t.lockSamples = NewProjectAudioProcessor::samplesForSeconds (0.010f, fs);
    return t;
}

} // namespace vantrelo::engine

//==============================================================================
float NewProjectAudioProcessor::updateHitSuppressor (float inputPeak)
{
    // One step per input peak; the suppressor keeps its state between calls and reads only the
    // timing built for the current rate.
    return suppressor.update (inputPeak, suppressorTiming);
}

void NewProjectAudioProcessor::resetSuppressor()
{
    suppressor.reset();
}
