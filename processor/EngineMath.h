#pragma once

#include "realtime/RealtimeSafety.h"

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

// Small arithmetic shared by the engine's stages, each in one place. [any thread]
namespace vantrelo::engine
{
// The Detail control's threshold table: Detail 0..1 in steps of 0.1 against the detection threshold in dB
// (interpolated linearly in between).
inline constexpr std::array<float, 11> thresholdTableX { 0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f };
inline constexpr std::array<float, 11> thresholdTableDb { -8.5f, -10.0f, -12.0f, -14.0f, -16.5f, -19.0f,
                                                          -22.5f, -26.5f, -31.5f, -38.0f, -46.0f };

// A one-pole follower step: y += (x - y) * k, with the attack coefficient while x is above y.
inline void follow (float& y, float x, float attack, float release) noexcept VANTRELO_NONBLOCKING
{
    y += (x - y) * (x > y ? attack : release);
}

// k(T): the one-pole coefficient of a time constant of ms milliseconds at fs.
inline float onePoleCoefficient (float ms, double fs) noexcept VANTRELO_NONBLOCKING
{
    const auto seconds = std::max ((double) (ms / 1000.0f), 1.0e-5);
    const auto product = (float) (seconds * fs);
    return 1.0f - std::exp (-1.0f / product);
}

// A host sample as the detection side takes it: NaN and infinities are silence.
inline float finiteOrZero (float x) noexcept VANTRELO_NONBLOCKING
{
    return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f;
}

// samples(T): max (1, round (T × fs)), the product in single precision; 1 for a product that is not
// above 1 (or not a number), and at most 10^9.
inline int samplesForSeconds (float seconds, double fs) noexcept VANTRELO_NONBLOCKING
{
    const auto product = seconds * (float) fs;
    if (! (product > 1.0f))
        return 1;
    return std::max (1, juce::roundToInt (std::min (product, 1.0e9f)));
}

// Butterworth high-pass and low-pass coefficients for a cutoff limited to 20 Hz .. 0.45 × fs: made anew
// (allocates), or written into an existing second-order object without allocating.
juce::dsp::IIR::Coefficients<float>::Ptr makeHighPassCoefficients (double fs, float hz);
juce::dsp::IIR::Coefficients<float>::Ptr makeLowPassCoefficients (double fs, float hz);
void assignHighPassCoefficients (juce::dsp::IIR::Coefficients<float>& target, double fs, float hz) noexcept VANTRELO_NONBLOCKING;
void assignLowPassCoefficients (juce::dsp::IIR::Coefficients<float>& target, double fs, float hz) noexcept VANTRELO_NONBLOCKING;
} // namespace vantrelo::engine
