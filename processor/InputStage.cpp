/*
 * Sets up and drives the input stage's filters. prepare builds every framework filter from a fixed
 * table of kinds and cutoffs. updateCutoffs moves the input and sidechain cutoffs.
 * takeCoefficients copies each filter's coefficients into the per-block copies that the per-sample
 * code reads. Running state is kept in filterState, apart from the framework filters' own state,
 * which is used for coefficients that are not second order. For a stereo block, beginSamples loads
 * coefficients and state into the lane filters and endSamples writes the state back, so the two
 * calls must bracket the per-sample loop.
 */
#include "processor/InputStage.h"
#include "processor/EngineMath.h"
#include "realtime/RealtimeJuceCalls.h"

#include <cmath>

namespace vantrelo::engine
{
namespace
{
struct FilterSpec
{
    bool highPass;
    float hz;
};

// Kind and cutoff of each filter role at preparation.
constexpr FilterSpec filterRoles[InputStage::numFilterRoles] = {
    { true, 58.0f }, { false, 20000.0f }, { true, 28.0f },  { true, 58.0f },   { false, 20000.0f },
    { false, 180.0f }, { true, 140.0f }, { false, 2200.0f }, { true, 1800.0f },
};
} // namespace

void InputStage::prepare (double fs, float inputGainDb)
{
    // Converts decibels to linear gain, with anything at or below -100 dB (or a NaN, which fails
    // the test) giving silence: -6 dB gives 10^(-0.3), about 0.501.
    smoothedGain = inputGainDb > -100.0f ? std::pow (10.0f, inputGainDb / 20.0f) : 0.0f;

    for (int role = 0; role < numFilterRoles; ++role)
    {
        const auto& spec = filterRoles[role];
        for (auto& filter : filterBank[(size_t) role])
        {
            filter.coefficients = spec.highPass ? makeHighPassCoefficients (fs, spec.hz) : makeLowPassCoefficients (fs, spec.hz);
            filter.reset();
        }
    }

    // These match the input high-pass and low-pass entries of the table, so updateCutoffs
    // recomputes only once a cutoff differs from them by more than 0.5 Hz.
    rememberedHighPassHz = 58.0f;
    rememberedLowPassHz = 20000.0f;
    resetSidechainGate();
}

void InputStage::updateCutoffs (double fs, float highPass, float lowPass) noexcept
{
    // The remembered value moves only when the threshold is passed: from 58 Hz, a cutoff of 58.3
    // keeps the old coefficients, while 58.6 replaces them and becomes the new reference.
    if (std::abs (highPass - rememberedHighPassHz) > 0.5f)
    {
        rememberedHighPassHz = highPass;
        for (size_t channel = 0; channel < 2; ++channel)
        {
            // The sidechain high-pass shares the input high-pass cutoff. Coefficients are
            // rewritten in place, and filterState is left untouched.
            assignHighPassCoefficients (*filterBank[inputHighPass][channel].coefficients, fs, highPass);
            assignHighPassCoefficients (*filterBank[sidechainHighPass][channel].coefficients, fs, highPass);
        }
    }

    if (std::abs (lowPass - rememberedLowPassHz) > 0.5f)
    {
        rememberedLowPassHz = lowPass;
        for (size_t channel = 0; channel < 2; ++channel)
        {
            assignLowPassCoefficients (*filterBank[inputLowPass][channel].coefficients, fs, lowPass);
            assignLowPassCoefficients (*filterBank[sidechainLowPass][channel].coefficients, fs, lowPass);
        }
    }
}

void InputStage::takeCoefficients() noexcept
{
    for (size_t role = 0; role < (size_t) numFilterRoles; ++role)
    {
        for (size_t channel = 0; channel < 2; ++channel)
        {
            // Another order: the framework filter runs this block, and a return to second order
            // starts from a cleared state, as the framework's order check does.
            if (! blockCoefficients[role][channel].take (*filterBank[role][channel].coefficients))
                filterState[role][channel].reset();
        }
    }
}

void InputStage::beginSamples (int numIn, int n) noexcept
{
    const auto& k = blockCoefficients;
    // Lanes need exactly two channels, at least one sample and second-order coefficients in every
    // role the lanes carry. The sidechain roles stay on the scalar path and are not checked.
    lanes = numIn == 2 && n > 0;
    for (auto role : { inputHighPass, inputLowPass, detectionHighPass, lowBand, midBandLower, midBandUpper, highBand })
        lanes = lanes && k[(size_t) role][0].secondOrder && k[(size_t) role][1].secondOrder;
    if (! lanes)
        return;

    const auto section = [this] (FilterRole role, size_t c) { return &filterState[(size_t) role][c]; };
    const auto coefficients = [&k] (FilterRole role, size_t c) { return &k[(size_t) role][c]; };
    constexpr FilterRole chainRoles[3] { inputHighPass, inputLowPass, detectionHighPass };
    // chain[f] runs role f of the input chain with channel 0 in lane 0 and channel 1 in lane 1;
    // unused lanes get null pointers.
    for (size_t f = 0; f < 3; ++f)
    {
        const BiquadCoefficients* const c[4] { coefficients (chainRoles[f], 0), coefficients (chainRoles[f], 1), nullptr, nullptr };
        const BiquadState* const s[4] { section (chainRoles[f], 0), section (chainRoles[f], 1), nullptr, nullptr };
        chain[f].load (c, s);
    }
    // bands[ch] runs one channel's low, lower mid and high filters in lanes 0 to 2, each fed the
    // same detection sample. The upper mid filter takes the lower mid output, so it runs
    // afterwards in upper.
    for (size_t ch = 0; ch < 2; ++ch)
    {
        const BiquadCoefficients* const c[4] { coefficients (lowBand, ch), coefficients (midBandLower, ch), coefficients (highBand, ch), nullptr };
        const BiquadState* const s[4] { section (lowBand, ch), section (midBandLower, ch), section (highBand, ch), nullptr };
        bands[ch].load (c, s);
    }
    const BiquadCoefficients* const c[4] { coefficients (midBandUpper, 0), coefficients (midBandUpper, 1), nullptr, nullptr };
    const BiquadState* const s[4] { section (midBandUpper, 0), section (midBandUpper, 1), nullptr, nullptr };
    upper.load (c, s);
}

void InputStage::endSamples() noexcept
{
    if (! lanes)
        return;

    const auto section = [this] (FilterRole role, size_t c) { return &filterState[(size_t) role][c]; };
    constexpr FilterRole chainRoles[3] { inputHighPass, inputLowPass, detectionHighPass };
    for (size_t f = 0; f < 3; ++f)
    {
        BiquadState* const s[4] { section (chainRoles[f], 0), section (chainRoles[f], 1), nullptr, nullptr };
        chain[f].storeState (s);
    }
    for (size_t ch = 0; ch < 2; ++ch)
    {
        BiquadState* const s[4] { section (lowBand, ch), section (midBandLower, ch), section (highBand, ch), nullptr };
        bands[ch].storeState (s);
    }
    BiquadState* const s[4] { section (midBandUpper, 0), section (midBandUpper, 1), nullptr, nullptr };
    upper.storeState (s);
    // Cleared so that filter calls after the loop take the scalar path on the state just stored.
    lanes = false;
}

void InputStage::resetFilters() noexcept
{
    for (auto& role : filterState)
        for (auto& state : role)
            state.reset();
}

void InputStage::resetFiltersPastInputChain() noexcept
{
    // Starts at sidechainHighPass to cover the sidechain filters and the band split, clearing both
    // the framework filter and filterState; the input high-pass, low-pass and detection high-pass
    // keep running.
    for (int role = sidechainHighPass; role < numFilterRoles; ++role)
    {
        for (auto& filter : filterBank[(size_t) role])
            realtime::reset (filter);
        for (auto& state : filterState[(size_t) role])
            state.reset();
    }
}
} // namespace vantrelo::engine
