// Filter coefficients: the in-place makers match the framework's makers bit for bit, and a moving
// cutoff updates the existing coefficient objects. The inlined filter steps and the lane arithmetic
// give the framework's and the scalar code's bits.
#include "tests/support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using vantrelo::ParameterIds;

using namespace vantrelo::test;
using Coefficients = juce::dsp::IIR::Coefficients<float>;

namespace
{
// Sizes are compared with ASSERT_EQ so that a mismatch stops before indexing; each coefficient
// must then match exactly.
void expectSameCoefficients (const Coefficients& a, const Coefficients& b)
{
    ASSERT_EQ (a.coefficients.size(), b.coefficients.size());
    for (int i = 0; i < a.coefficients.size(); ++i)
        EXPECT_EQ (a.coefficients[i], b.coefficients[i]) << "coefficient " << i;
}
} // namespace

// For every rate and cutoff, an object that already holds a second-order design is overwritten in
// place. It must then equal a freshly made design bit for bit and keep the same storage.
TEST (EngineFilters, InPlaceMakersMatchTheFrameworkMakersBitForBit)
{
    static constexpr double rates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    // Some cutoffs fall outside the allowed range: 5 Hz is below the 20 Hz floor, and at 22050 Hz
    // anything above 0.45 × 22050 = 9922.5 Hz is limited. At 8000 Hz the limit is 3600 Hz.
    static constexpr float cutoffs[] = { 5.0f, 20.0f, 24.0f, 28.0f, 57.3f, 58.0f, 140.0f, 180.0f,
                                         1800.0f, 2200.0f, 4999.9f, 19999.0f, 20000.0f, 30000.0f };
    for (auto fs : rates)
    {
        for (auto hz : cutoffs)
        {
            SCOPED_TRACE (juce::String (fs) + " Hz rate, cutoff " + juce::String (hz));
            Coefficients high (1.0f, 0.0f, 1.0f, 0.0f), low (1.0f, 0.0f, 1.0f, 0.0f);
            // The starting designs are crossed, a low-pass in high and a high-pass in low, so the
            // in-place makers must replace every coefficient rather than only the ones that
            // differ.
            high = *NewProjectAudioProcessor::makeLowPassCoefficients (fs, 1000.0f); // any second-order start
            low = *NewProjectAudioProcessor::makeHighPassCoefficients (fs, 1000.0f);
            // The storage address is kept so that the check after assigning can confirm the array
            // was reused and not reallocated.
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
    // A 3 Hz high-pass request must give exactly the 20 Hz design.
    expectSameCoefficients (*NewProjectAudioProcessor::makeHighPassCoefficients (48000.0, 3.0f),
                            *juce::dsp::IIR::Coefficients<float>::makeHighPass (48000.0, 20.0f));
}

// Parameter changes must redesign the filters inside the coefficient objects the filters already
// hold: the pointers captured here are compared again after all steps.
TEST (EngineFilters, MovingTheInputCutoffsUpdatesTheExistingCoefficients)
{
    auto p = makePreparedProcessor (48000.0, 256);
    const auto* highObject = p->getFilter (NewProjectAudioProcessor::inputHighPass, 0).coefficients.get();
    const auto* sideObject = p->getFilter (NewProjectAudioProcessor::sidechainHighPass, 1).coefficients.get();
    const auto* lowObject = p->getFilter (NewProjectAudioProcessor::inputLowPass, 1).coefficients.get();
    // The first step sets 58.4 and expects 58, so 58 Hz is the cutoff held after preparation; at58
    // is the reference design for that step.
    const auto at58 = *NewProjectAudioProcessor::makeHighPassCoefficients (48000.0, 58.0f);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    // The cutoffs to set, and the cutoffs the filters must be designed for after one block.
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
        setParameter (*p, ParameterIds::inputHPF, step.hpf);
        setParameter (*p, ParameterIds::inputLPF, step.lpf);
        // The stored values are read back, because the exact float held by the tree is what a
        // redesign would use.
        const auto hpf = p->getParameterTree().getRawParameterValue (ParameterIds::inputHPF)->load();
        const auto lpf = p->getParameterTree().getRawParameterValue (ParameterIds::inputLPF)->load();
        buffer.clear();
        // One silent block is processed so the processor picks up the new parameter values.
        p->processBlock (buffer, midi);

        // When the stored value lies within 0.01 of the expected cutoff, the stored value is the
        // reference. Otherwise the change was within 0.5 Hz of the held cutoff and is ignored:
        // 58.4 keeps 58, while 58.6 is adopted.
        const auto expectedHigh = std::abs (hpf - step.expectedHpf) < 0.01f ? hpf : step.expectedHpf;
        const auto expectedLow = std::abs (lpf - step.expectedLpf) < 0.01f ? lpf : step.expectedLpf;
        for (int channel = 0; channel < 2; ++channel)
        {
            // On both channels, the sidechain filters must follow the input cutoffs as well.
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

    // After all the redesigns, the filters still hold the very objects captured at the start.
    EXPECT_EQ (p->getFilter (NewProjectAudioProcessor::inputHighPass, 0).coefficients.get(), highObject);
    EXPECT_EQ (p->getFilter (NewProjectAudioProcessor::sidechainHighPass, 1).coefficients.get(), sideObject);
    EXPECT_EQ (p->getFilter (NewProjectAudioProcessor::inputLowPass, 1).coefficients.get(), lowObject);
}

//==============================================================================
// The engine steps its filters inline (one section, or four side by side in lanes) with the
// coefficients of the framework filter objects: every output must have the framework's bits.
namespace
{
// Copies the float's bits with memcpy, so comparisons tell +0 from -0 and treat identical NaNs as
// equal, which == does not.
uint32_t bitsOf (float x)
{
    uint32_t bits = 0;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

// Noise whose level jumps between loud, quiet, tiny (near the denormal range) and silence.
std::vector<float> makeTestSignal (uint32_t seed, int length)
{
    SignalRandom random (seed);
    static constexpr float levels[] = { 1.0f, 0.02f, 1.0e-30f, 0.0f, 3.5f, 1.0e-3f };
    std::vector<float> signal ((size_t) length);
    for (int i = 0; i < length; ++i)
        signal[(size_t) i] = levels[(size_t) (i / 700) % std::size (levels)] * random.bipolar();
    return signal;
}

// An initial design, and the design the same coefficient object is switched to partway through a
// run.
struct FilterCase
{
    double rate;
    bool highPass;
    float hz;
    bool nextHighPass; // the design the coefficients change to in place
    float nextHz;
};

constexpr FilterCase filterCases[] = {
    { 48000.0, true, 58.0f, true, 300.0f },     { 48000.0, false, 20000.0f, false, 1000.0f },
    { 44100.0, true, 28.0f, false, 2200.0f },   { 96000.0, false, 180.0f, true, 140.0f },
    { 22050.0, true, 1800.0f, true, 24.0f },    { 192000.0, false, 5000.0f, false, 19999.0f },
    { 8000.0, true, 20.0f, false, 3000.0f },
};

// Picks the in-place high-pass or low-pass maker for the target.
void assign (Coefficients& target, double rate, bool highPass, float hz)
{
    if (highPass)
        NewProjectAudioProcessor::assignHighPassCoefficients (target, rate, hz);
    else
        NewProjectAudioProcessor::assignLowPassCoefficients (target, rate, hz);
}
} // namespace

// Each case is run with and without denormal flushing. The framework filter and the inlined
// section see the same 9000 samples; at 3100 the coefficients change in place, and at 6200 both
// states are reset.
TEST (EngineFilters, InlinedSectionMatchesTheFrameworkFilterAcrossCoefficientChangesAndResets)
{
    constexpr int length = 9000;
    constexpr int changeAt = 3100;
    constexpr int resetAt = 6200;

    for (const auto flushDenormals : { false, true })
    {
        for (const auto& fc : filterCases)
        {
            SCOPED_TRACE (juce::String (fc.rate) + " Hz rate, cutoff " + juce::String (fc.hz)
                          + (flushDenormals ? ", denormals flushed" : ""));
            // The ScopedNoDenormals is held in a unique_ptr, so flushing is active only in the
            // second pass and ends with each iteration.
            std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
            if (flushDenormals)
                noDenormals = std::make_unique<juce::ScopedNoDenormals>();

            juce::dsp::IIR::Filter<float> framework;
            framework.coefficients = fc.highPass ? NewProjectAudioProcessor::makeHighPassCoefficients (fc.rate, fc.hz)
                                                 : NewProjectAudioProcessor::makeLowPassCoefficients (fc.rate, fc.hz);
            framework.reset();

            vantrelo::engine::BiquadState inlined;
            vantrelo::engine::BiquadCoefficients copy;
            ASSERT_TRUE (copy.take (*framework.coefficients));

            // The seed comes from the cutoff plus 17, so the 58 Hz case uses seed 75.
            const auto signal = makeTestSignal ((uint32_t) fc.hz + 17u, length);
            for (int i = 0; i < length; ++i)
            {
                if (i == changeAt)
                {
                    assign (*framework.coefficients, fc.rate, fc.nextHighPass, fc.nextHz);
                    // The inlined section reads only its own copy of the coefficients, so the copy
                    // must be taken again after the framework object changes.
                    ASSERT_TRUE (copy.take (*framework.coefficients));
                }
                if (i == resetAt)
                {
                    framework.reset();
                    inlined.reset();
                }
                const auto x = signal[(size_t) i];
                const auto expected = framework.processSample (x);
                const auto actual = inlined.process (copy.c.data(), x);
                ASSERT_EQ (bitsOf (actual), bitsOf (expected)) << "sample " << i;
            }
        }
    }
}

TEST (EngineFilters, SectionsInLanesMatchTheSingleSection)
{
    constexpr int length = 6000;
    std::array<Coefficients::Ptr, 4> designs {};
    std::array<vantrelo::engine::BiquadCoefficients, 4> copies {};
    std::array<vantrelo::engine::BiquadState, 4> single {}, laneState {};
    for (size_t lane = 0; lane < 4; ++lane)
    {
        // Lanes 0 to 3 use filterCases entries 1 to 4, a mix of high-pass and low-pass designs at
        // different rates.
        const auto& fc = filterCases[lane + 1];
        designs[lane] = fc.highPass ? NewProjectAudioProcessor::makeHighPassCoefficients (fc.rate, fc.hz)
                                    : NewProjectAudioProcessor::makeLowPassCoefficients (fc.rate, fc.hz);
        ASSERT_TRUE (copies[lane].take (*designs[lane]));
    }

    // Start the lanes from a state the single sections also reach: run both a little first.
    const auto warmUp = makeTestSignal (5, 300);
    // 300 warm-up samples move the single sections off zero state; copying them into laneState
    // gives the lanes a nonzero starting state that both sides share.
    for (auto x : warmUp)
        for (size_t lane = 0; lane < 4; ++lane)
            single[lane].process (copies[lane].c.data(), x);
    laneState = single;

    vantrelo::engine::BiquadLanes lanes;
    {
        const vantrelo::engine::BiquadCoefficients* const k[4] { &copies[0], &copies[1], &copies[2], &copies[3] };
        const vantrelo::engine::BiquadState* const s[4] { &laneState[0], &laneState[1], &laneState[2], &laneState[3] };
        // The coefficients and starting state of each lane are read through the two pointer
        // arrays.
        lanes.load (k, s);
    }

    std::array<std::vector<float>, 4> signals;
    for (size_t lane = 0; lane < 4; ++lane)
        signals[lane] = makeTestSignal (40u + (uint32_t) lane, length);

    for (int i = 0; i < length; ++i)
    {
        const auto at = (size_t) i;
        float out[4];
        // One step processes the four signals' samples together. Each lane's result must equal a
        // single section fed the same sample, and that section advances in the same statement.
        lanes.process (vantrelo::engine::Lanes::of (signals[0][at], signals[1][at], signals[2][at], signals[3][at])).store (out);
        for (size_t lane = 0; lane < 4; ++lane)
            ASSERT_EQ (bitsOf (out[lane]), bitsOf (single[lane].process (copies[lane].c.data(), signals[lane][at])))
                << "lane " << lane << ", sample " << i;
    }

    // The state written back continues exactly like the single sections.
    {
        vantrelo::engine::BiquadState* const s[4] { &laneState[0], &laneState[1], &laneState[2], &laneState[3] };
        // Writes the lane state back so the s0 and s1 comparisons below can match it against the
        // single sections.
        lanes.storeState (s);
    }
    for (size_t lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ (bitsOf (laneState[lane].s0), bitsOf (single[lane].s0)) << "lane " << lane;
        EXPECT_EQ (bitsOf (laneState[lane].s1), bitsOf (single[lane].s1)) << "lane " << lane;
    }
}

TEST (EngineLanes, LaneOperationsGiveTheScalarExpressionsBits)
{
    using vantrelo::engine::Lanes;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    // The inputs include both signed zeros, denormals (1.0e-40 and -3.0e-39), infinities and a
    // NaN, so min, max, limit and the comparisons must also agree with the scalar code on these.
    const float values[] = { 0.0f, -0.0f, 1.0f, -1.0f, 0.115f, 0.24f, 6.0f, 7.5f, 1.0e-40f, -3.0e-39f, 1.0e-4f, inf, -inf, nan };

    const auto lanesOf = [] (float x) { return Lanes::fill (x); };
    const auto first = [] (Lanes l) { return l.first(); };

    for (auto a : values)
    {
        for (auto b : values)
        {
            SCOPED_TRACE (juce::String (a) + ", " + juce::String (b));
            EXPECT_EQ (bitsOf (first (Lanes::maxOf (lanesOf (a), lanesOf (b)))), bitsOf (std::max (a, b)));
            EXPECT_EQ (bitsOf (first (Lanes::minOf (lanesOf (a), lanesOf (b)))), bitsOf (std::min (a, b)));
            EXPECT_EQ (bitsOf (first (Lanes::limit (lanesOf (0.0f), lanesOf (6.0f), lanesOf (a)))),
                       bitsOf (juce::jlimit (0.0f, 6.0f, a)));
            EXPECT_EQ (bitsOf (first (Lanes::limit (lanesOf (0.6f), lanesOf (1.7f), lanesOf (b)))),
                       bitsOf (juce::jlimit (0.6f, 1.7f, b)));
            EXPECT_EQ (bitsOf (first (Lanes::selectGreater (lanesOf (a), lanesOf (b), lanesOf (2.0f), lanesOf (3.0f)))),
                       bitsOf (a > b ? 2.0f : 3.0f));
            // Every lane holds the same values, so the mask is either all four lane bits (15) or
            // none.
            EXPECT_EQ (Lanes::greaterEqualMask (lanesOf (a), lanesOf (b)), a >= b ? 15 : 0);
            EXPECT_EQ (Lanes::greaterMask (lanesOf (a), lanesOf (b)), a > b ? 15 : 0);

            auto y = lanesOf (a);
            Lanes::follow (y, lanesOf (b), lanesOf (0.25f), lanesOf (0.01f));
            auto scalar = a;
            // The scalar reference moves toward b at 0.25 when b is above and at 0.01 otherwise:
            // from a = 0 toward b = 1 it gives 0.25.
            scalar += (b - scalar) * (b > scalar ? 0.25f : 0.01f);
            EXPECT_EQ (bitsOf (first (y)), bitsOf (scalar));

            // A compound expression checks that the square root, the subtraction and the division
            // round exactly as the scalar expression does.
            const auto arithmetic = Lanes::sqrt (Lanes::maxOf (lanesOf (0.0f), lanesOf (a) - lanesOf (0.6f) * lanesOf (b)))
                                    / Lanes::maxOf (lanesOf (1.0e-4f), lanesOf (b) + lanesOf (a));
            EXPECT_EQ (bitsOf (first (arithmetic)), bitsOf (std::sqrt (std::max (0.0f, a - 0.6f * b)) / std::max (1.0e-4f, b + a)));
        }
    }
}

TEST (EngineFilters, StereoInputWithEqualChannelsGivesTheMonoInputsHitsAndOutput)
{
    // A stereo input runs its detection filters in lanes, a mono input one section at a time: with
    // the same signal on both channels every hit and every output sample must be the same, across
    // moving cutoffs and the engine resets of live-mode switches.
    const auto rate = 48000.0;
    // Six seconds of drums give the run enough hits and blocks to pass through several parameter
    // changes and live-mode switches.
    const auto drums = makeDrumTrack (rate, (int) (rate * 6.0), makeGroove (rate, 3));

    struct Run
    {
        std::vector<vantrelo::engine::AcceptedHit> hits;
        std::vector<float> output;
    };
    const auto run = [&] (bool stereo)
    {
        auto p = makeProcessor();
        auto layout = p->getBusesLayout();
        layout.inputBuses.getReference (0) = stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
        layout.outputBuses.getReference (0) = layout.inputBuses.getReference (0);
        EXPECT_TRUE (p->setBusesLayout (layout));
        setParameter (*p, ParameterIds::mix, 0.5f);
        p->prepareToPlay (rate, 512);
        NewProjectAudioProcessor::AcceptedHitLog log;
        p->setAcceptedHitLog (&log);

        // Every input channel takes channel 0 of the drums, so the stereo run's two channels are
        // identical to the mono input.
        juce::AudioBuffer<float> input (stereo ? 2 : 1, drums.getNumSamples());
        for (int c = 0; c < input.getNumChannels(); ++c)
            input.copyFrom (c, 0, drums, 0, 0, drums.getNumSamples());

        int block = 0;
        // Block sizes are 97 + (block × 389) mod 700, from 97 to 796 samples. After each block the
        // callback moves the HPF within 30 to 429 Hz and the LPF within 2000 to 19999 Hz, and
        // switches live mode on for blocks 40 to 79, 120 to 159, and so on.
        const auto output = runBlocks (*p, input, [&block] { return 97 + (block * 389) % 700; },
                                       [&p, &block] (int64_t)
                                       {
                                           ++block;
                                           setParameter (*p, ParameterIds::inputHPF, 30.0f + (float) ((block * 53) % 400));
                                           setParameter (*p, ParameterIds::inputLPF, 2000.0f + (float) ((block * 1777) % 18000));
                                           setParameter (*p, ParameterIds::liveMode, (block / 40) % 2 == 1 ? 1.0f : 0.0f);
                                       });
        p->setAcceptedHitLog (nullptr);

        Run result;
        for (int i = 0; i < log.size(); ++i)
            result.hits.push_back (log[i]);
        // Only channel 0 is kept, the one channel both layouts share.
        result.output.assign (output.getReadPointer (0), output.getReadPointer (0) + output.getNumSamples());
        return result;
    };

    const auto mono = run (false);
    const auto stereo = run (true);
    // At least 10 hits are required, so the hit-by-hit comparison has something to compare.
    EXPECT_GE (mono.hits.size(), 10u);
    ASSERT_EQ (stereo.hits.size(), mono.hits.size());
    for (size_t i = 0; i < mono.hits.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& a = stereo.hits[i];
        const auto& b = mono.hits[i];
        EXPECT_EQ (a.onsetIndex, b.onsetIndex);
        EXPECT_EQ (a.detectedAt, b.detectedAt);
        // Float fields are compared by their bits, so even a difference in the last bit fails.
        EXPECT_EQ (bitsOf (a.strength), bitsOf (b.strength));
        EXPECT_EQ (bitsOf (a.peakConfidence), bitsOf (b.peakConfidence));
        EXPECT_EQ (bitsOf (a.relativeConfidence), bitsOf (b.relativeConfidence));
        EXPECT_EQ (bitsOf (a.maxNovelty), bitsOf (b.maxNovelty));
        EXPECT_EQ (a.placedByLookBack, b.placedByLookBack);
    }
    ASSERT_EQ (stereo.output.size(), mono.output.size());
    for (size_t i = 0; i < mono.output.size(); ++i)
        ASSERT_EQ (bitsOf (stereo.output[i]), bitsOf (mono.output[i])) << "sample " << i;
}
