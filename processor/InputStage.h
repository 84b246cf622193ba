#pragma once

#include "processor/DetectorTiming.h"
#include "processor/EngineBiquad.h"
#include "processor/RealtimeSafety.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstddef>

namespace vantrelo::engine
{
// The input stage: the smoothed input gain, the input high-pass and low-pass, the detection high-pass,
// the band split and the sidechain gate. A stereo input runs its filters in lanes: the input chain and the
// upper mid filter with one lane per channel, the three band filters of each channel side by side; every
// lane is bit-identical to the scalar filter. The filters' coefficients live in the framework's filter
// objects, their running state here. Audio thread only, apart from prepare and the views for tests.
class InputStage
{
public:
    enum FilterRole
    {
        inputHighPass = 0,
        inputLowPass,
        detectionHighPass,
        sidechainHighPass,
        sidechainLowPass,
        lowBand,
        midBandLower,
        midBandUpper,
        highBand
    };
    static constexpr int numFilterRoles = 9;

    // What the filters make of one input sample, per channel.
    struct Bands
    {
        float detection[2] {};
        float low[2] {};
        float mid[2] {};
        float high[2] {};
    };

    // [host preparation thread] Makes every filter for the rate, remembers the default cutoffs, starts the
    // gain at inputGainDb and clears the sidechain gate (the filters' running state is cleared by
    // resetFilters).
    void prepare (double fs, float inputGainDb);

    // [audio thread] Block steps: the input filters follow the cutoffs (limited already, moved by more than
    // 0.5 Hz), then the block takes every filter's coefficients.
    void updateCutoffs (double fs, float highPassHz, float lowPassHz) noexcept VANTRELO_NONBLOCKING;
    void takeCoefficients() noexcept VANTRELO_NONBLOCKING;
    // [audio thread] The per-sample loop of a block: numIn channels and n samples (stereo runs in lanes).
    void beginSamples (int numIn, int n) noexcept VANTRELO_NONBLOCKING;
    void endSamples() noexcept VANTRELO_NONBLOCKING;

    // [audio thread] One step of the smoothed input gain towards target; the new gain.
    float stepGain (float target, float coefficient) noexcept
    {
        smoothedGain += (target - smoothedGain) * coefficient;
        return smoothedGain;
    }
    // [audio thread] x (numIn channels) times gain through the input chain and the band split.
    void filter (const float* x, float gain, int numIn, Bands& out) noexcept VANTRELO_NONBLOCKING;
    // [audio thread] The sidechain gate's factor for the detection level at sample `sample`: 1 - amount
    // while the sidechain's envelope is open (or held), else 1; follows nothing while inactive.
    float sidechainGate (const juce::AudioBuffer<float>& sidechain, int sample, bool active, float amount,
                         bool firstSampleAfterReset, float adaptiveFloor, const DetectorTiming& t) noexcept VANTRELO_NONBLOCKING;

    // [audio thread or host preparation thread] Resets.
    void resetFilters() noexcept VANTRELO_NONBLOCKING;                 // every filter's running state
    void resetFiltersPastInputChain() noexcept VANTRELO_NONBLOCKING;   // all but the input chain and detection high-pass
    void resetSidechainGate() noexcept { sidechainEnvelope = 0.0f; sidechainHoldCount = 0; }

    // [any thread, between blocks] For tests.
    const juce::dsp::IIR::Filter<float>& getFilter (int role, int channel) const noexcept
    {
        return filterBank[(size_t) juce::jlimit (0, numFilterRoles - 1, role)][(size_t) juce::jlimit (0, 1, channel)];
    }

private:
    float filterSample (int role, size_t channel, float x) noexcept VANTRELO_NONBLOCKING;

    std::array<std::array<juce::dsp::IIR::Filter<float>, 2>, numFilterRoles> filterBank;
    std::array<std::array<BiquadState, 2>, numFilterRoles> filterState {};
    std::array<std::array<BiquadCoefficients, 2>, numFilterRoles> blockCoefficients {};
    BiquadLanes chain[3], bands[2], upper;
    bool lanes = false;
    float rememberedHighPassHz = 58.0f;
    float rememberedLowPassHz = 20000.0f;
    float smoothedGain = 1.0f;
    float sidechainEnvelope = 0.0f;
    int sidechainHoldCount = 0;
};
} // namespace vantrelo::engine
