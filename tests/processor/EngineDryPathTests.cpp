// The dry path: the input delayed by exactly the reported latency, the output stage and the guards.
#include "tests/support/EngineTestSupport.h"

#include <gtest/gtest.h>

using vantrelo::ParameterIds;

using namespace vantrelo::test;

namespace
{
// Each channel is filled with level times the next values of one SignalRandom seeded with seed,
// drawn channel after channel, so channel 1 continues the sequence rather than repeating channel
// 0.
juce::AudioBuffer<float> makeNoise (int channels, int numSamples, uint32_t seed, float level)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    SignalRandom random (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, level * random.bipolar());
    return buffer;
}

// Reads the value the parameter tree actually holds after setParameter, so expected outputs are
// computed from the stored value rather than from the number that was passed in.
float rawValue (NewProjectAudioProcessor& p, vantrelo::ParameterId id)
{
    return p.getParameterTree().getRawParameterValue (id)->load();
}

// In every listed case expectedLatency is expectedLookahead plus blockSize, for example 1114 + 37
// = 1151 at 48 kHz.
struct DryCase
{
    double rate;
    int blockSize;
    int expectedLatency;
    int expectedLookahead;
};

// Runs each TEST_P below once per DryCase listed in INSTANTIATE_TEST_SUITE_P.
class DryPath : public ::testing::TestWithParam<DryCase>
{
};
} // namespace

// With mix 0 every output sample must equal the input shifted by the latency under exact float
// equality, so any gain, filtering or blending on this path fails it; the first latency samples
// must be exactly zero.
TEST_P (DryPath, MixZeroIsTheInputDelayedByTheLatencyBitExact)
{
    const auto param = GetParam();
    auto p = makePreparedProcessor (param.rate, param.blockSize);
    setParameter (*p, ParameterIds::mix, 0.0f);
    setParameter (*p, ParameterIds::output, 9.5f); // must not apply at mix 0
    ASSERT_EQ (p->getLatencySamples(), param.expectedLatency);
    ASSERT_EQ (p->getDelayLength(), param.expectedLatency);
    ASSERT_EQ (p->getLookaheadLength(), param.expectedLookahead);

    // Drums on top of noise, so the detector and the suppressor are busy while the dry path is checked.
    auto input = makeDrumTrack (param.rate, (int) (param.rate * 1.5), makeGroove (param.rate, 1));
    // Low-level noise from seed 99 is added on top of the drums, so the input is never silent
    // between hits.
    const auto noise = makeNoise (2, input.getNumSamples(), 99, 0.05f);
    for (int c = 0; c < 2; ++c)
        input.addFrom (c, 0, noise, c, 0, input.getNumSamples());

    const auto output = runBlocks (*p, input, fixedBlocks (param.blockSize));
    const auto latency = param.expectedLatency;
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            // For 44100 Hz in blocks of 512 the latency is 1535, so output sample 1535 must equal
            // input sample 0.
            const auto expected = i < latency ? 0.0f : input.getSample (c, i - latency);
            ASSERT_EQ (output.getSample (c, i), expected) << "channel " << c << " sample " << i;
        }
    }
}

TEST_P (DryPath, SmallMixAppliesTheOutputGainToTheDelayedDrySignal)
{
    const auto param = GetParam();
    auto p = makePreparedProcessor (param.rate, param.blockSize);
    setParameter (*p, ParameterIds::mix, 0.001f);
    setParameter (*p, ParameterIds::output, -6.0f);
    // The mix is read back, and the assertion below confirms it is above zero, so the blended
    // branch runs and not the mix-0 one.
    const auto mix = rawValue (*p, ParameterIds::mix);
    // At -6 dB the gain is about 0.501; the -100 floor makes levels at or below -100 dB give 0.
    const auto gain = juce::Decibels::decibelsToGain (rawValue (*p, ParameterIds::output), -100.0f);
    ASSERT_GT (mix, 0.0f);

    const auto input = makeNoise (2, (int) (param.rate * 0.2), 5, 0.5f);
    const auto output = runBlocks (*p, input, fixedBlocks (param.blockSize));
    const auto latency = param.expectedLatency;
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const auto dry = i < latency ? 0.0f : input.getSample (c, i - latency);
            // Written as the full wet/dry blend with a zero wet term, so the float rounding
            // follows that expression; the comparison is exact.
            const auto expected = (0.0f * mix + dry * (1.0f - mix)) * gain;
            ASSERT_EQ (output.getSample (c, i), expected) << "channel " << c << " sample " << i;
        }
    }
}

// Within one rate the lookahead does not change with the block size: it is 1023 at 44100 Hz for
// blocks of 1, 512 and 8192.
INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, DryPath,
                          ::testing::Values (DryCase { 44100.0, 512, 1535, 1023 }, DryCase { 44100.0, 1, 1024, 1023 },
                                             DryCase { 48000.0, 37, 1151, 1114 }, DryCase { 48000.0, 4096, 5210, 1114 },
                                             DryCase { 88200.0, 256, 2302, 2046 }, DryCase { 96000.0, 1000, 3227, 2227 },
                                             DryCase { 44100.0, 8192, 9215, 1023 }));

// In live mode, preparing at 48 kHz with blocks of 256 reports 256 + 168 = 424 samples of latency.
TEST (DryPathLatency, LiveModeFollowsTheLargestBlockAndResets)
{
    auto p = makeProcessor();
    setParameter (*p, ParameterIds::liveMode, 1.0f);
    setParameter (*p, ParameterIds::mix, 0.0f);
    p->prepareToPlay (48000.0, 256);
    EXPECT_EQ (p->getLatencySamples(), 256 + 168);

    const auto input = makeNoise (2, 1024, 3, 0.3f);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> first (2, 256);
    for (int c = 0; c < 2; ++c)
        first.copyFrom (c, 0, input, c, 0, 256);
    p->processBlock (first, midi);
    // After one block of 256 the engine has counted 256 samples.
    EXPECT_EQ (p->getEngineSampleIndex(), 256);

    // A first block of 512 raises the lookahead to 512 + 168 and resets the engine in that block.
    juce::AudioBuffer<float> larger (2, 512);
    for (int c = 0; c < 2; ++c)
        larger.copyFrom (c, 0, input, c, 256, 512);
    p->processBlock (larger, midi);
    EXPECT_EQ (p->getLatencySamples(), 512 + 168);
    EXPECT_EQ (p->getLookaheadLength(), 680);
    // The count is 512, not 256 + 512 = 768, which shows the engine restarted from zero within
    // this block.
    EXPECT_EQ (p->getEngineSampleIndex(), 512);
    // The delay line was cleared by the reset: the whole block is silent.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (larger.getMagnitude (c, 0, 512), 0.0f);
}

// Before prepareToPlay, noise at 0.9 must come out entirely silent, and a block of zero samples
// must return normally.
TEST (DryPathGuards, BlocksBeforePreparationAreSilentAndSafe)
{
    auto p = makeProcessor();
    juce::MidiBuffer midi;
    auto buffer = makeNoise (2, 300, 8, 0.9f);
    p->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 300), 0.0f);

    juce::AudioBuffer<float> empty (2, 0);
    p->processBlock (empty, midi);
    SUCCEED();
}

// Prepared for blocks of 64 with mix 0, then fed blocks of very different sizes.
TEST (DryPathGuards, EmptyAndOversizedBlocksKeepTheDelayExact)
{
    auto p = makePreparedProcessor (44100.0, 64);
    setParameter (*p, ParameterIds::mix, 0.0f);
    const auto input = makeNoise (2, 30000, 21, 0.4f);

    // Blocks of 0 samples between blocks far larger than prepared (and larger than the delay line).
    static constexpr int sizes[] = { 0, 10000, 0, 9000, 1, 0, 10999 };
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    juce::MidiBuffer midi;
    int position = 0;
    for (auto n : sizes)
    {
        juce::AudioBuffer<float> block (2, n);
        // The n > 0 guard skips copying for empty blocks, which are still passed to processBlock.
        for (int c = 0; c < 2 && n > 0; ++c)
            block.copyFrom (c, 0, input, c, position, n);
        p->processBlock (block, midi);
        for (int c = 0; c < 2 && n > 0; ++c)
            output.copyFrom (c, position, block, c, 0, n);
        position += n;
    }
    ASSERT_EQ (position, input.getNumSamples());
    // The delay stays the lookahead and the block prepared for (1023 + 64) through blocks longer than that.
    EXPECT_EQ (p->getLatencySamples(), 1087);
    // Only samples from index 1087 onward are compared; the earlier ones are not checked here.
    for (int c = 0; c < 2; ++c)
        for (int i = 1087; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i - 1087));
}

// Sets the main input and output of `layout` to `set` and applies it to the processor.
static bool useMainLayout (NewProjectAudioProcessor& p, juce::AudioProcessor::BusesLayout& layout, const juce::AudioChannelSet& set)
{
    // Changes the caller's layout in place, so the other buses keep whatever was set on it before;
    // the result of setBusesLayout is returned.
    layout.inputBuses.getReference (0) = set;
    layout.outputBuses.getReference (0) = set;
    return p.setBusesLayout (layout);
}

TEST (DryPathGuards, MoreChannelsThanTheDelayLineStaysInsideTheBuffers)
{
    auto p = makeProcessor();
    auto layout = p->getBusesLayout();
    ASSERT_TRUE (useMainLayout (*p, layout, juce::AudioChannelSet::mono()));
    setParameter (*p, ParameterIds::mix, 0.0f);
    p->prepareToPlay (48000.0, 128);

    // The host switches to stereo without preparing again: the second channel has no delay line.
    ASSERT_TRUE (useMainLayout (*p, layout, juce::AudioChannelSet::stereo()));

    const auto input = makeNoise (2, 4000, 4, 0.5f);
    const auto output = runBlocks (*p, input, fixedBlocks (128));
    // Prepared mono at 48 kHz with blocks of 128, so the delay is 1114 + 128 = 1242: channel 0 is
    // delayed exactly by that, and channel 1 stays at zero throughout.
    for (int i = 1114 + 128; i < input.getNumSamples(); ++i)
    {
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i - 1114 - 128));
        ASSERT_EQ (output.getSample (1, i), 0.0f);
    }
}

TEST (DryPathGuards, MonoLayoutWritesOnlyChannelZero)
{
    auto p = makeProcessor();
    auto layout = p->getBusesLayout();
    ASSERT_TRUE (useMainLayout (*p, layout, juce::AudioChannelSet::mono()));
    setParameter (*p, ParameterIds::mix, 0.0f);
    p->prepareToPlay (44100.0, 512);

    const auto input = makeNoise (1, 5000, 6, 0.5f);
    const auto output = runBlocks (*p, input, fixedBlocks (512));
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), i < 1023 + 512 ? 0.0f : input.getSample (0, i - 1023 - 512));
}

TEST (DryPathGuards, AnActiveSidechainGateLeavesTheDryPathAndTheHitsAlone)
{
    const auto rate = 48000.0;
    const auto known = makeGroove (rate, 1);
    const auto drums = makeDrumTrack (rate, (int) (rate * 2.4), known);

    std::vector<HitSummary> reference;
    // The same groove runs twice, first with the sidechain bus disabled and then enabled; the hits
    // of the first run serve as the reference for the second.
    for (const auto withSidechain : { false, true })
    {
        auto p = makeProcessor();
        auto layout = p->getBusesLayout();
        // Input bus 1 is the sidechain; disabling it leaves the buffer with only the two main
        // channels.
        layout.inputBuses.getReference (1) = withSidechain ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
        ASSERT_TRUE (p->setBusesLayout (layout));
        setParameter (*p, ParameterIds::mix, 0.0f);
        setParameter (*p, ParameterIds::sidechainGate, 0.7f);
        p->prepareToPlay (rate, 512);
        NewProjectAudioProcessor::AcceptedHitLog log;
        // The log is attached before any block is processed and detached after the run, before it
        // goes out of scope.
        p->setAcceptedHitLog (&log);

        // Main input on channels 0 and 1; the sidechain (loud noise bursts) on channels 2 and 3.
        juce::AudioBuffer<float> input (withSidechain ? 4 : 2, drums.getNumSamples());
        input.clear();
        for (int c = 0; c < 2; ++c)
            input.copyFrom (c, 0, drums, c, 0, drums.getNumSamples());
        if (withSidechain)
        {
            SignalRandom random (31);
            for (int i = 0; i < input.getNumSamples(); ++i)
                for (int c = 2; c < 4; ++c)
                    input.setSample (c, i, (i / 4800) % 2 == 0 ? 0.8f * random.bipolar() : 0.0f);
        }

        const auto output = runBlocks (*p, input, fixedBlocks (512));
        p->setAcceptedHitLog (nullptr);
        for (int c = 0; c < 2; ++c)
            for (int i = 1114 + 512; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (c, i), input.getSample (c, i - 1114 - 512));

        // The gate only scales the detector's level followers; the decisions stay the same.
        if (! withSidechain)
            reference = summarise (log);
        else
            EXPECT_EQ (summarise (log), reference);
    }
    // With or without the sidechain, the number of accepted hits must equal the number of hits in
    // the groove.
    EXPECT_EQ (reference.size(), known.size());
}
