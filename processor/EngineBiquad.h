#pragma once

#include "processor/EngineLanes.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace vantrelo::engine
{
// The per-sample step of a second-order juce::dsp::IIR::Filter<float>, inlined: the same float
// operations in the same order as Filter::processSample with five normalised coefficients
// (b0, b1, b2, a1, a2), so the output and the state are bit-identical to the framework's. Like
// processSample it never snaps the state to zero. The engine keeps the coefficients in the
// framework's filter objects and the two state values here.
struct BiquadState
{
    float s0 = 0.0f;
    float s1 = 0.0f;

    // [audio thread] The state a framework filter has after reset().
    void reset() noexcept { s0 = s1 = 0.0f; }

    // [audio thread] One sample through the section with coefficients c[0..4].
    inline float process (const float* c, float x) noexcept
    {
        const auto output = (c[0] * x) + s0;
        s0 = (c[1] * x) - (c[3] * output) + s1;
        s1 = (c[2] * x) - (c[4] * output);
        return output;
    }
};

// A copy of one filter's five coefficients, taken at the start of a block.
struct BiquadCoefficients
{
    std::array<float, 5> c {};
    bool secondOrder = false;

    // [audio thread] Copies the coefficients; returns false, and copies nothing, for another order.
    bool take (const juce::dsp::IIR::Coefficients<float>& source) noexcept
    {
        secondOrder = source.coefficients.size() == 5;
        if (! secondOrder)
            return false;
        const auto* raw = source.getRawCoefficients();
        for (size_t i = 0; i < 5; ++i)
            c[i] = raw[i];
        return true;
    }
};

// Four second-order sections side by side, one per lane, each with its own coefficients: the lane
// arithmetic is BiquadState::process's, so every lane is bit-identical to the scalar section.
struct BiquadLanes
{
    Lanes b0, b1, b2, a1, a2;
    Lanes s0, s1;

    // [audio thread] Lane i takes the coefficients and state of section i (null: an idle lane).
    void load (const BiquadCoefficients* const (&k)[4], const BiquadState* const (&state)[4]) noexcept
    {
        float c[5][4] {};
        float s[2][4] {};
        for (size_t lane = 0; lane < 4; ++lane)
        {
            for (size_t i = 0; i < 5; ++i)
                c[i][lane] = k[lane] != nullptr ? k[lane]->c[i] : 0.0f;
            s[0][lane] = state[lane] != nullptr ? state[lane]->s0 : 0.0f;
            s[1][lane] = state[lane] != nullptr ? state[lane]->s1 : 0.0f;
        }
        b0 = Lanes::load (c[0]);
        b1 = Lanes::load (c[1]);
        b2 = Lanes::load (c[2]);
        a1 = Lanes::load (c[3]);
        a2 = Lanes::load (c[4]);
        s0 = Lanes::load (s[0]);
        s1 = Lanes::load (s[1]);
    }

    // [audio thread] Writes lane i's state back to section i (null: not written).
    void storeState (BiquadState* const (&state)[4]) const noexcept
    {
        float s[2][4];
        s0.store (s[0]);
        s1.store (s[1]);
        for (size_t lane = 0; lane < 4; ++lane)
        {
            if (state[lane] != nullptr)
            {
                state[lane]->s0 = s[0][lane];
                state[lane]->s1 = s[1][lane];
            }
        }
    }

    // [audio thread] One sample through every lane.
    inline Lanes process (Lanes x) noexcept
    {
        const auto output = (b0 * x) + s0;
        s0 = (b1 * x) - (a1 * output) + s1;
        s1 = (b2 * x) - (a2 * output);
        return output;
    }
};
} // namespace vantrelo::engine
