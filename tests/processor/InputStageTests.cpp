// The input stage alone: its filters, band split and sidechain gate, without a processor.
#include "processor/InputStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using vantrelo::engine::InputStage;
constexpr double rate = 48000.0;

// Prepare, reset the filters, compute the cutoffs, then take the coefficients, the order the tests
// use before any filtering; the defaults are 58 Hz and 20 kHz.
InputStage& prepared (InputStage& stage, float highPassHz = 58.0f, float lowPassHz = 20000.0f)
{
    stage.prepare (rate, 0.0f);
    stage.resetFilters();
    stage.updateCutoffs (rate, highPassHz, lowPassHz);
    stage.takeCoefficients();
    return stage;
}

// Sample i of a unit sine at the test rate; 1000 Hz repeats every 48 samples.
float sine (double hz, int i) { return (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate); }

// Peak of each band's output over the second half of a second of the signal.
struct BandPeaks
{
    float low = 0.0f, mid = 0.0f, high = 0.0f;
};

// Runs half a second (24000 samples) through one lane and takes the peaks only after sample 12000,
// so the filters' settling is left out.
BandPeaks bandPeaksOf (double hz)
{
    InputStage stage;
    prepared (stage);
    const int n = (int) rate / 2;
    stage.beginSamples (1, n);
    BandPeaks peaks;
    for (int i = 0; i < n; ++i)
    {
        // Only the first lane carries signal; the second value is zero and unused with one
        // channel.
        const float x[2] { 0.5f * sine (hz, i), 0.0f };
        InputStage::Bands out;
        stage.filter (x, 1.0f, 1, out);
        if (i > n / 2)
        {
            peaks.low = std::max (peaks.low, std::abs (out.low[0]));
            peaks.mid = std::max (peaks.mid, std::abs (out.mid[0]));
            peaks.high = std::max (peaks.high, std::abs (out.high[0]));
        }
    }
    stage.endSamples();
    return peaks;
}
} // namespace

TEST (InputStage, StereoLanesAreBitIdenticalToEachChannelAlone)
{
    InputStage stereo, left, right;
    prepared (stereo, 120.0f, 9000.0f);
    prepared (left, 120.0f, 9000.0f);
    prepared (right, 120.0f, 9000.0f);

    juce::Random random (5);
    for (int block = 0; block < 6; ++block)
    {
        // Blocks of 100, 137, 174, 211, 248 and 285 samples, so edges fall at uneven places.
        const int n = 100 + 37 * block;
        stereo.beginSamples (2, n);
        left.beginSamples (1, n);
        right.beginSamples (1, n);
        for (int i = 0; i < n; ++i)
        {
            // Left gets noise in ±0.5, right a 440 Hz sine at 0.3 that restarts with each block.
            const float x[2] { random.nextFloat() - 0.5f, 0.3f * sine (440.0, i) };
            const float l[2] { x[0], 0.0f }, r[2] { x[1], 0.0f };
            InputStage::Bands both, a, b;
            stereo.filter (x, 0.8f, 2, both);
            left.filter (l, 0.8f, 1, a);
            right.filter (r, 0.8f, 1, b);
            // Exact equality: processing two lanes together must not change any bit of either one.
            ASSERT_EQ (both.detection[0], a.detection[0]) << block << " " << i;
            ASSERT_EQ (both.low[0], a.low[0]);
            ASSERT_EQ (both.mid[0], a.mid[0]);
            ASSERT_EQ (both.high[0], a.high[0]);
            ASSERT_EQ (both.detection[1], b.detection[0]);
            ASSERT_EQ (both.low[1], b.low[0]);
            ASSERT_EQ (both.mid[1], b.mid[0]);
            ASSERT_EQ (both.high[1], b.high[0]);
        }
        // The running state carries over from block to block in both arrangements.
        stereo.endSamples();
        left.endSamples();
        right.endSamples();
        stereo.takeCoefficients();
        left.takeCoefficients();
        right.takeCoefficients();
    }
}

TEST (InputStage, TheBandsSplitLowMidAndHigh)
{
    const auto low = bandPeaksOf (80.0);
    const auto mid = bandPeaksOf (700.0);
    const auto high = bandPeaksOf (6000.0);
    // Low and high bands must separate by a factor of 4; the mid band must beat each neighbour by
    // a factor of 2.
    EXPECT_GT (low.low, 4.0f * low.high);
    EXPECT_GT (mid.mid, 2.0f * mid.low);
    EXPECT_GT (mid.mid, 2.0f * mid.high);
    EXPECT_GT (high.high, 4.0f * high.low);
}

TEST (InputStage, TheSidechainGateOpensOnItsInputAndHolds)
{
    InputStage stage;
    prepared (stage);
    vantrelo::engine::DetectorTiming t;
    // One-pole coefficients: 0.35 ms is 16.8 samples at 48 kHz, giving about 0.058; the 35 ms
    // release is 1680 samples, about 0.0006; the hold is 576 samples.
    t.sidechainAttack = 1.0f - std::exp (-1.0f / (0.00035f * (float) rate));
    t.sidechainRelease = 1.0f - std::exp (-1.0f / (0.035f * (float) rate));
    t.sidechainHold = (int) (0.012 * rate);

    // A burst of 10 ms on the sidechain, then silence.
    juce::AudioBuffer<float> sidechain (2, (int) rate);
    sidechain.clear();
    // 480 samples (10 ms) of 1 kHz at 0.5, starting at sample 4800.
    for (int i = 0; i < 480; ++i)
        for (int c = 0; c < 2; ++c)
            sidechain.setSample (c, i + 4800, 0.5f * sine (1000.0, i));

    std::vector<float> gate;
    for (int i = 0; i < sidechain.getNumSamples(); ++i)
        gate.push_back (stage.sidechainGate (sidechain, i, true, 0.7f, i == 0, 0.001f, t));

    EXPECT_FLOAT_EQ (gate[100], 1.0f) << "closed before the burst";
    EXPECT_NEAR (gate[4900], 0.3f, 1.0e-6f) << "open during it: 1 - amount";
    // 100 samples after the burst, well inside the 576-sample hold.
    EXPECT_NEAR (gate[4800 + 480 + 100], 0.3f, 1.0e-6f) << "still open as the envelope falls";
    // The last sample is about 0.89 s after the burst ends, long past the hold and the release.
    EXPECT_FLOAT_EQ (gate.back(), 1.0f) << "closed again after the hold";

    // Inactive: no gating, and the envelope starts from nothing when it becomes active again.
    EXPECT_FLOAT_EQ (stage.sidechainGate (sidechain, 4900, false, 0.7f, false, 0.001f, t), 1.0f);
    // Sample 100 is silent, so unity gain here shows that the inactive call left no envelope from
    // the burst.
    EXPECT_FLOAT_EQ (stage.sidechainGate (sidechain, 100, true, 0.7f, false, 0.001f, t), 1.0f);
}
