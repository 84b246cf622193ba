// The hit suppressor on its own: phases, depth and gain limits.
#include "processor/NewProjectAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using vantrelo::engine::makeSuppressorTiming;
using vantrelo::engine::SuppressorState;

TEST (HitSuppressor, SilenceFromAResetStaysIdleWithFullGain)
{
    const auto timing = makeSuppressorTiming (48000.0);
    SuppressorState state;
    // One second of zero input at 48 kHz; ASSERT_EQ demands exactly 1.0, so any rounding away from
    // full gain fails at once.
    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ (state.update (0.0f, timing), 1.0f);
    EXPECT_EQ (state.phase, SuppressorState::idle);
}

TEST (HitSuppressor, ASingleHitHoldsThenDucksToTheFullDepth)
{
    // The hit phase must scale with the rate: 0.0135 × 44100 = 595.35 rounds to 595 samples, 48000
    // gives 648 and 96000 gives 1296.
    for (auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto timing = makeSuppressorTiming (rate);
        const auto hitSamples = timing.hitPhaseSamples;
        EXPECT_EQ (hitSamples, juce::roundToInt (0.0135f * (float) rate));

        SuppressorState state;
        const auto length = (int) rate;
        float lowest = 1.0f;
        int start = -1;
        for (int i = 0; i < length; ++i)
        {
            const auto t = (double) i / rate;
            // A 50 ms burst whose envelope decays with a 10 ms time constant under |sin(900 t)|,
            // peaking below 0.8; it starts at zero amplitude since sin 0 = 0, then is exactly 0.
            const auto input = i < (int) (0.05 * rate) ? (float) (0.8 * std::exp (-t / 0.01) * std::abs (std::sin (t * 900.0))) : 0.0f;
            const auto gain = state.update (input, timing);
            // 0.0630957 is 10^(-24/20), the gain of 24 dB of suppression, so no sample may duck
            // below the full depth.
            ASSERT_GE (gain, 0.0630957f);
            ASSERT_LE (gain, 1.0f);
            lowest = std::min (lowest, gain);

            // The first active sample enters the hit phase, which holds the gain for 13.5 ms.
            if (start < 0 && state.phase != SuppressorState::idle)
                start = i;
            if (start >= 0 && i < start + hitSamples)
            {
                ASSERT_EQ (gain, 1.0f) << i;
                ASSERT_EQ (state.phase, SuppressorState::hit) << i;
            }
            // The sample exactly hitSamples after the first active one is the first one in decay.
            if (start >= 0 && i == start + hitSamples)
            {
                ASSERT_EQ (state.phase, SuppressorState::decay) << i;
            }
        }
        EXPECT_GE (start, 0);
        // Detection may take a couple of samples because the burst rises from zero.
        EXPECT_LE (start, 2);
        // After the rest of the second, which is silence, the state stays in decay at the 24 dB
        // floor.
        EXPECT_EQ (state.phase, SuppressorState::decay);
        EXPECT_EQ (state.suppressionDb, 24.0f);
        EXPECT_NEAR (state.gain, 0.0630957f, 1.0e-6f);
        EXPECT_NEAR (lowest, 0.0630957f, 1.0e-6f);
    }
}

TEST (HitSuppressor, ASecondHitAfterTheDecayReopensTheGain)
{
    const auto rate = 48000.0;
    const auto timing = makeSuppressorTiming (rate);
    SuppressorState state;

    // The 0.3 phase offset makes each hit non-zero on its first sample: sin 0.3 ≈ 0.296, so the
    // second hit starts near 0.27.
    auto hitAt = [rate] (int i, int start, float peak)
    {
        if (i < start)
            return 0.0f;
        const auto t = (double) (i - start) / rate;
        return (float) (peak * std::exp (-t / 0.01) * std::abs (std::sin (t * 900.0 + 0.3)));
    };

    // First hit, then its decay until the suppression is deep, then a loud second hit.
    const auto second = (int) (0.4 * rate);
    bool reopened = false;
    for (int i = 0; i < (int) (0.6 * rate); ++i)
    {
        // The first hit only contributes before 0.4 s, so the second hit meets a deep, settled
        // suppression.
        const auto input = std::max (i < second ? hitAt (i, 0, 0.3f) : 0.0f, hitAt (i, second, 0.9f));
        // Read before the update, so it is the depth the second hit met, not the depth after it.
        const auto before = state.suppressionDb;
        state.update (input, timing);
        if (i < second)
            continue;
        // Reopening means a depth of at least 18 dB just before, and an update that entered the
        // hit phase on this sample; the gain must then jump straight back to 1.
        if (before >= 18.0f && state.phase == SuppressorState::hit && state.phaseSamples == 0)
        {
            EXPECT_EQ (state.gain, 1.0f);
            reopened = true;
            break;
        }
    }
    EXPECT_TRUE (reopened);
}
