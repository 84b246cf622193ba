#pragma once

#include "processor/DetectorTiming.h"
#include "processor/TransientDetector.h"
#include "processor/EngineBiquad.h"
#include "processor/EngineMath.h"
#include "realtime/RealtimeJuceCalls.h"
#include "realtime/RealtimeSafety.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstddef>

namespace vantrelo::engine
{
namespace inputStageConstants
{
inline const float gateFloor = 1.8f * juce::Decibels::decibelsToGain (-48.0f, -100.0f);
} // namespace inputStageConstants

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
    // One input sample after the input gain, per channel: what the host sent times the gain (the dry path
    // carries it) and the same as the detection side takes it (not finite: silence), with the larger
    // channel's magnitude and its signed value.
    struct GainedSample
    {
        float sent[2] {};
        float x[2] {};
        float peak = 0.0f;
        float signedPeak = 0.0f;
    };
    // [audio thread] Sample i of the numIn input channels through the smoothed input gain, which steps
    // towards target.
    GainedSample takeSample (const float* const* input, int i, int numIn, float target, float coefficient) noexcept VANTRELO_NONBLOCKING;
    // [audio thread] What the detector measures of a sample: x times gain (the hit suppressor's) through the
    // filters, the peaks of the detection signal and of each band, and the detection peak scaled by the
    // sidechain gate's factor.
    TransientDetector::Inputs measure (const GainedSample& sample, float gain, float detectionScale, int numIn) noexcept VANTRELO_NONBLOCKING;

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
// The per-sample steps are defined here, so that the engine's per-sample loop inlines them.
forcedinline float InputStage::filterSample (int role, size_t channel, float x) noexcept
{
    const auto& k = blockCoefficients[(size_t) role][channel];
    if (k.secondOrder)
        return filterState[(size_t) role][channel].process (k.c.data(), x);
    return realtime::processSample (filterBank[(size_t) role][channel], x);
}

forcedinline void InputStage::filter (const float* x, float gain, int numIn, Bands& out) noexcept
{
    if (lanes)
    {
        auto y = chain[0].process (Lanes::of (x[0] * gain, x[1] * gain, 0.0f, 0.0f));
        y = chain[1].process (y);
        const auto dLanes = chain[2].process (y);
        const auto band0 = bands[0].process (dLanes.broadcast<0>());
        const auto band1 = bands[1].process (dLanes.broadcast<1>());
        const auto upperLanes = upper.process (Lanes::of (band0.lane<1>(), band1.lane<1>(), 0.0f, 0.0f));
        out.detection[0] = dLanes.lane<0>();
        out.detection[1] = dLanes.lane<1>();
        out.low[0] = band0.lane<0>();
        out.low[1] = band1.lane<0>();
        out.mid[0] = upperLanes.lane<0>();
        out.mid[1] = upperLanes.lane<1>();
        out.high[0] = band0.lane<2>();
        out.high[1] = band1.lane<2>();
        return;
    }

    for (int c = 0; c < numIn; ++c)
    {
        const auto col = (size_t) c;
        const auto y = filterSample (inputLowPass, col, filterSample (inputHighPass, col, x[c] * gain));
        out.detection[col] = filterSample (detectionHighPass, col, y);
        out.low[col] = filterSample (lowBand, col, out.detection[col]);
        out.mid[col] = filterSample (midBandUpper, col, filterSample (midBandLower, col, out.detection[col]));
        out.high[col] = filterSample (highBand, col, out.detection[col]);
    }
}

forcedinline float InputStage::sidechainGate (const juce::AudioBuffer<float>& sidechain, int sample, bool active, float amount,
                                 bool firstSampleAfterReset, float adaptiveFloor, const DetectorTiming& t) noexcept
{
    if (! active)
    {
        sidechainEnvelope = 0.0f;
        sidechainHoldCount = 0;
        return 1.0f;
    }

    const auto scChannels = sidechain.getNumChannels();
    float sum = 0.0f;
    for (int c = 0; c < scChannels; ++c)
    {
        const auto col = (size_t) std::min (c, 1);
        const auto filtered = filterSample (sidechainHighPass, col, finiteOrZero (sidechain.getReadPointer (c)[sample]));
        sum += filterSample (sidechainLowPass, col, filtered);
    }
    const auto e = std::abs (sum / (float) scChannels);

    if (firstSampleAfterReset)
        sidechainEnvelope = e;
    follow (sidechainEnvelope, e, t.sidechainAttack, t.sidechainRelease);

    const auto gateThreshold = std::max (inputStageConstants::gateFloor, 0.06f * adaptiveFloor);
    const auto open = sidechainEnvelope >= gateThreshold;

    if (open)
        sidechainHoldCount = t.sidechainHold;
    else if (sidechainHoldCount > 0)
        --sidechainHoldCount;

    if (amount > 0.001f && (open || sidechainHoldCount > 0))
        return 1.0f - amount;

    return 1.0f;
}

forcedinline InputStage::GainedSample InputStage::takeSample (const float* const* input, int i, int numIn, float target,
                                                     float coefficient) noexcept
{
    const auto gain = stepGain (target, coefficient);
    GainedSample s;
    for (int c = 0; c < numIn; ++c)
    {
        // A sample that is not finite (or becomes infinite with the gain) enters the filters and the
        // detector as silence, so none of them can hold a non-finite state.
        s.sent[c] = gain * input[c][i];
        s.x[c] = finiteOrZero (s.sent[c]);
        if (std::abs (s.x[c]) > s.peak)
            s.signedPeak = s.x[c];
        s.peak = std::max (s.peak, std::abs (s.x[c]));
    }
    return s;
}

forcedinline TransientDetector::Inputs InputStage::measure (const GainedSample& sample, float gain, float detectionScale, int numIn) noexcept
{
    TransientDetector::Inputs in;
    in.inputPeak = sample.peak;
    in.detectionScale = detectionScale;
    Bands filtered;
    filter (sample.x, gain, numIn, filtered);
    for (int c = 0; c < numIn; ++c)
    {
        const auto col = (size_t) c;
        const auto d = filtered.detection[col];
        in.rawPeak = std::max (in.rawPeak, std::abs (sample.x[col]));
        in.detectionPeak = std::max (in.detectionPeak, std::abs (d));
        in.bandPeak[0] = std::max (in.bandPeak[0], std::abs (filtered.low[col]));
        in.bandPeak[1] = std::max (in.bandPeak[1], std::abs (filtered.mid[col]));
        in.bandPeak[2] = std::max (in.bandPeak[2], std::abs (filtered.high[col]));
        in.gatedPeak = std::max (in.gatedPeak, std::abs (d * detectionScale));
    }
    return in;
}

} // namespace vantrelo::engine
