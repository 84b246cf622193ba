// Filter coefficients: the in-place makers match the framework's makers bit for bit, and a moving
// cutoff updates the existing coefficient objects.
#include "tests/support/EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace vantrelo::test;
using Coefficients = juce::dsp::IIR::Coefficients<float>;

namespace
{
void expectSameCoefficients (const Coefficients& a, const Coefficients& b)
{
    ASSERT_EQ (a.coefficients.size(), b.coefficients.size());
    for (int i = 0; i < a.coefficients.size(); ++i)
        EXPECT_EQ (a.coefficients[i], b.coefficients[i]) << "coefficient " << i;
}
} // namespace

TEST (EngineFilters, InPlaceMakersMatchTheFrameworkMakersBitForBit)
{
    static constexpr double rates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    static constexpr float cutoffs[] = { 5.0f, 20.0f, 24.0f, 28.0f, 57.3f, 58.0f, 140.0f, 180.0f,
                                         1800.0f, 2200.0f, 4999.9f, 19999.0f, 20000.0f, 30000.0f };
    for (auto fs : rates)
    {
        for (auto hz : cutoffs)
        {
            SCOPED_TRACE (juce::String (fs) + " Hz rate, cutoff " + juce::String (hz));
            Coefficients high (1.0f, 0.0f, 1.0f, 0.0f), low (1.0f, 0.0f, 1.0f, 0.0f);
            high = *NewProjectAudioProcessor::makeLowPassCoefficients (fs, 1000.0f); // any second-order start
            low = *NewProjectAudioProcessor::makeHighPassCoefficients (fs, 1000.0f);
            const auto* highStorage = high.coefficients.begin();

            NewProjectAudioProcessor::assignHighPassCoefficients (high, fs, hz);
            NewProjectAudioProcessor::assignLowPassCoefficients (low, fs, hz);
            expectSameCoefficients (high, *NewProjectAudioProcessor::makeHighPassCoefficients (fs, hz));
            expectSameCoefficients (low, *NewProjectAudioProcessor::makeLowPassCoefficients (fs, hz));
            EXPECT_EQ (high.coefficients.begin(), highStorage);
        }
    }
}

TEST (EngineFilters, CutoffLimitsFollowTheRate)
{
    // Cutoffs above 0.45 x rate are limited to it; below 20 Hz to 20 Hz.
    expectSameCoefficients (*NewProjectAudioProcessor::makeLowPassCoefficients (22050.0, 20000.0f),
                            *juce::dsp::IIR::Coefficients<float>::makeLowPass (22050.0, (float) (0.45 * 22050.0)));
    expectSameCoefficients (*NewProjectAudioProcessor::makeHighPassCoefficients (48000.0, 3.0f),
                            *juce::dsp::IIR::Coefficients<float>::makeHighPass (48000.0, 20.0f));
}

TEST (EngineFilters, MovingTheInputCutoffsUpdatesTheExistingCoefficients)
{
    auto p = makePreparedProcessor (48000.0, 256);
    const auto* highObject = p->getFilter (NewProjectAudioProcessor::inputHighPass, 0).coefficients.get();
    const auto* sideObject = p->getFilter (NewProjectAudioProcessor::sidechainHighPass, 1).coefficients.get();
    const auto* lowObject = p->getFilter (NewProjectAudioProcessor::inputLowPass, 1).coefficients.get();
    const auto at58 = *NewProjectAudioProcessor::makeHighPassCoefficients (48000.0, 58.0f);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    struct Step
    {
        float hpf;
        float lpf;
        float expectedHpf;
        float expectedLpf;
    };
    // Within 0.5 Hz of the remembered cutoff nothing changes.
    static constexpr Step steps[] = { { 58.4f, 20000.0f, 58.0f, 20000.0f },
                                      { 58.6f, 20000.0f, 58.6f, 20000.0f },
                                      { 300.0f, 5000.0f, 300.0f, 5000.0f },
                                      { 300.3f, 5000.4f, 300.0f, 5000.0f } };
    for (const auto& step : steps)
    {
        setParameter (*p, "inputHPF", step.hpf);
        setParameter (*p, "inputLPF", step.lpf);
        const auto hpf = p->getParameterTree().getRawParameterValue ("inputHPF")->load();
        const auto lpf = p->getParameterTree().getRawParameterValue ("inputLPF")->load();
        buffer.clear();
        p->processBlock (buffer, midi);

        const auto expectedHigh = std::abs (hpf - step.expectedHpf) < 0.01f ? hpf : step.expectedHpf;
        const auto expectedLow = std::abs (lpf - step.expectedLpf) < 0.01f ? lpf : step.expectedLpf;
        for (int channel = 0; channel < 2; ++channel)
        {
            for (auto role : { NewProjectAudioProcessor::inputHighPass, NewProjectAudioProcessor::sidechainHighPass })
                expectSameCoefficients (*p->getFilter (role, channel).coefficients,
                                        *NewProjectAudioProcessor::makeHighPassCoefficients (48000.0, expectedHigh));
            for (auto role : { NewProjectAudioProcessor::inputLowPass, NewProjectAudioProcessor::sidechainLowPass })
                expectSameCoefficients (*p->getFilter (role, channel).coefficients,
                                        *NewProjectAudioProcessor::makeLowPassCoefficients (48000.0, expectedLow));
        }
        if (juce::exactlyEqual (step.expectedHpf, 58.0f))
            expectSameCoefficients (*p->getFilter (NewProjectAudioProcessor::inputHighPass, 0).coefficients, at58);
    }

    EXPECT_EQ (p->getFilter (NewProjectAudioProcessor::inputHighPass, 0).coefficients.get(), highObject);
    EXPECT_EQ (p->getFilter (NewProjectAudioProcessor::sidechainHighPass, 1).coefficients.get(), sideObject);
    EXPECT_EQ (p->getFilter (NewProjectAudioProcessor::inputLowPass, 1).coefficients.get(), lowObject);
}
