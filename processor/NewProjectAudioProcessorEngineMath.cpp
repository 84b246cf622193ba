#include "processor/NewProjectAudioProcessor.h"
#include "processor/EngineMath.h"
#include "realtime/RealtimeJuceCalls.h"

#include <cmath>

namespace
{
float limitCutoff (double fs, float hz) noexcept
{
    const auto r = std::max (fs, 1.0);
    const auto top = std::max (0.45 * r, 1.0);
    const auto bottom = std::min (top, 20.0);
    return (float) juce::jlimit (bottom, top, (double) hz);
}

// Copies a biquad design (b0, b1, b2, a0, a1, a2) into an existing coefficient object, normalised
// by a0 with the same arithmetic as the framework's coefficient constructor. A second-order object
// already holds five values, so the values are written in place.
void assignNormalised (juce::dsp::IIR::Coefficients<float>& target, const std::array<float, 6>& v) noexcept
{
    const auto a0 = v[3];
    const auto a0Inv = ! juce::approximatelyEqual (a0, 0.0f) ? 1.0f / a0 : 0.0f;

    if (target.coefficients.size() == 5)
    {
        auto* raw = target.coefficients.getRawDataPointer();
        raw[0] = v[0] * a0Inv;
        raw[1] = v[1] * a0Inv;
        raw[2] = v[2] * a0Inv;
        raw[3] = v[4] * a0Inv;
        raw[4] = v[5] * a0Inv;
        return;
    }

    // Another order: the framework's assignment reuses the storage it reserved for eight values.
    vantrelo::realtime::assign (target, v);
}
} // namespace

float NewProjectAudioProcessor::thresholdToDecibels (float x) noexcept
{
    const auto& thresholdX = vantrelo::engine::thresholdTableX;
    const auto& thresholdDb = vantrelo::engine::thresholdTableDb;
    x = juce::jlimit (0.0f, 1.0f, x);
    for (size_t i = 1; i <= 10; ++i)
    {
        if (thresholdX[i] >= x)
        {
            const auto width = std::max (1.0e-6f, thresholdX[i] - thresholdX[i - 1]);
            const auto t = (x - thresholdX[i - 1]) / width;
            return thresholdDb[i - 1] + (thresholdDb[i] - thresholdDb[i - 1]) * t;
        }
    }
    return -46.0f;
}

float NewProjectAudioProcessor::sensitivityCurve (float x) noexcept
{
    const auto u = juce::jlimit (0.0f, 1.0f, x / 0.8f);
    return juce::jlimit (0.0f, 1.0f, std::pow (u, 0.72f) * 0.78f + 0.22f);
}

float NewProjectAudioProcessor::onePoleCoefficient (float ms, double fs) noexcept
{
    return vantrelo::engine::onePoleCoefficient (ms, fs);
}

juce::dsp::IIR::Coefficients<float>::Ptr vantrelo::engine::makeHighPassCoefficients (double fs, float hz)
{
    return juce::dsp::IIR::Coefficients<float>::makeHighPass (fs, limitCutoff (fs, hz));
}

juce::dsp::IIR::Coefficients<float>::Ptr vantrelo::engine::makeLowPassCoefficients (double fs, float hz)
{
    return juce::dsp::IIR::Coefficients<float>::makeLowPass (fs, limitCutoff (fs, hz));
}

void vantrelo::engine::assignHighPassCoefficients (juce::dsp::IIR::Coefficients<float>& target, double fs, float hz) noexcept
{
    assignNormalised (target, vantrelo::realtime::highPassDesign (fs, limitCutoff (fs, hz)));
}

void vantrelo::engine::assignLowPassCoefficients (juce::dsp::IIR::Coefficients<float>& target, double fs, float hz) noexcept
{
    assignNormalised (target, vantrelo::realtime::lowPassDesign (fs, limitCutoff (fs, hz)));
}

juce::dsp::IIR::Coefficients<float>::Ptr NewProjectAudioProcessor::makeHighPassCoefficients (double fs, float hz)
{
    return vantrelo::engine::makeHighPassCoefficients (fs, hz);
}

juce::dsp::IIR::Coefficients<float>::Ptr NewProjectAudioProcessor::makeLowPassCoefficients (double fs, float hz)
{
    return vantrelo::engine::makeLowPassCoefficients (fs, hz);
}

void NewProjectAudioProcessor::assignHighPassCoefficients (juce::dsp::IIR::Coefficients<float>& target, double fs, float hz) noexcept
{
    vantrelo::engine::assignHighPassCoefficients (target, fs, hz);
}

void NewProjectAudioProcessor::assignLowPassCoefficients (juce::dsp::IIR::Coefficients<float>& target, double fs, float hz) noexcept
{
    vantrelo::engine::assignLowPassCoefficients (target, fs, hz);
}

int NewProjectAudioProcessor::samplesForSeconds (float seconds, double fs) noexcept
{
    return vantrelo::engine::samplesForSeconds (seconds, fs);
}

int NewProjectAudioProcessor::computeLookaheadLength (bool live, int maxBlock, double fs) noexcept
{
    if (! (fs > 0.0))
        return 1;

    if (live)
    {
        const auto extra = std::max (1, juce::roundToInt (fs * 0.0035));
        return juce::jlimit (1, maxLookaheadSamples, juce::jlimit (1, maxLookaheadSamples, maxBlock) + extra);
    }

    const auto studio = juce::roundToInt (fs * (double) 0.0232f);
    return juce::jlimit (1, maxLookaheadSamples, studio);
}

int NewProjectAudioProcessor::computeLookaheadLength (bool live, int maxBlock) const noexcept
{
    return computeLookaheadLength (live, maxBlock, currentSampleRate);
}

int NewProjectAudioProcessor::computeDelayLength (bool live, int maxBlock, int preparedBlock, double fs) noexcept
{
    const auto lookahead = computeLookaheadLength (live, maxBlock, fs);
    if (! (fs > 0.0))
        return lookahead;

    // Live mode's lookahead is a block and 3.5 ms already; the delay keeps that also where the lookahead
    // reaches its longest.
    if (live)
        return std::max (lookahead, juce::jlimit (1, maxLookaheadSamples, maxBlock) + std::max (1, juce::roundToInt (fs * 0.0035)));

    // A hit is found at most a lookahead after its onset, and the block after the one it was found in starts
    // at most a block later: with a lookahead and a block of delay every hit is due in a later block.
    return lookahead + juce::jlimit (1, maxLookaheadSamples, preparedBlock);
}

int NewProjectAudioProcessor::computeSettledWait (bool live, int maxBlock, int preparedBlock, double fs) noexcept
{
    if (! (fs > 0.0))
        return 0;
    const auto studio = computeLookaheadLength (false, maxBlock, fs);
    if (live && juce::jlimit (1, maxLookaheadSamples, preparedBlock) <= studio)
        return 0;
    return computeDelayLength (live, maxBlock, preparedBlock, fs) - std::min (computeLookaheadLength (live, maxBlock, fs), studio);
}

int NewProjectAudioProcessor::computeTriggerQueueCapacity (double fs) noexcept
{
    const auto shortestRetrigger = fs > 0.0 ? samplesForSeconds (8.0f / 1000.0f, fs) : 1;
    return vantrelo::engine::TriggerQueue::capacityFor (maxDelaySamples, shortestRetrigger);
}

int NewProjectAudioProcessor::computeDelayLength (bool live, int maxBlock) const noexcept
{
    return computeDelayLength (live, maxBlock, preparedBlockSize, currentSampleRate);
}

int NewProjectAudioProcessor::computeSettledWait (bool live, int maxBlock) const noexcept
{
    return computeSettledWait (live, maxBlock, preparedBlockSize, currentSampleRate);
}
