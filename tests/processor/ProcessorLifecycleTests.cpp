/*
 * Checks how the processor sizes itself and how it behaves across its lifecycle. Static functions
 * turn live mode, block size and sample rate into the lookahead, latency, settled wait and trigger
 * queue capacity, and each is checked against a table. Further tests cover prepareToPlay: it tells
 * listeners about latency only when it changes, clamps bad preparation values, and copes with
 * unprepared, empty, oversized and mono blocks. The remaining tests cover host bypass delaying the
 * input by exactly the latency, accepted bus layouts, identity and defaults, and a mono delay
 * line. Each test makes its own processor, and live mode is set before prepareToPlay so that it
 * affects the sizing.
 */
#include "processor/NewProjectAudioProcessor.h"
#include "tests/support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

using vantrelo::ParameterIds;

namespace
{
using vantrelo::test::makeProcessor;
using vantrelo::test::setParameter;

// Studio lookahead scales with the rate: 1023 samples at 44.1 kHz, twice that at 88.2 kHz, and
// 1114 at 48 kHz. It is capped at 8192 and is never less than 1, even at zero or negative rates.
TEST (DelayLength, StudioAndLiveTable)
{
    struct Row
    {
        bool live;
        int block;
        double rate;
        int expected;
    };
    // In live mode the lookahead follows the block: at 48 kHz, 512 gives 680 and 256 gives 424.
    // Each is 168 samples over the block, which is 3.5 ms at 48 kHz.
    const Row rows[] = {
        { false, 512, 44100.0, 1023 },
        { false, 512, 48000.0, 1114 },
        { false, 512, 88200.0, 2046 },
        { false, 512, 96000.0, 2227 },
        { false, 512, 352800.0, 8185 },
        { false, 512, 1000000.0, 8192 },
        { false, 512, 10.0, 1 },
        { true, 512, 48000.0, 680 },
        { true, 64, 44100.0, 218 },
        { true, 8192, 48000.0, 8192 },
        { true, 0, 44100.0, 155 },
        { true, 256, 48000.0, 424 },
        { true, 1, 100.0, 2 },
        { false, 512, 0.0, 1 },
        { true, 512, -44100.0, 1 },
    };
    for (const auto& row : rows)
        EXPECT_EQ (NewProjectAudioProcessor::computeLookaheadLength (row.live, row.block, row.rate), row.expected)
            << (row.live ? "live " : "studio ") << row.block << " @ " << row.rate;
}

// The latency: in studio mode the lookahead and a block (the largest the host prepared for) at every block
// size, in live mode a block and 3.5 ms also at the longest lookahead; and from how long before it is due a
// waiting trigger's strength stays as it is (in studio mode a lookahead after its onset).
TEST (LatencyLength, StudioAndLiveTable)
{
    struct Row
    {
        bool live;
        int block;     // the largest block seen
        int prepared;  // the largest block the host prepared for
        double rate;
        int latency;
        int settledWait;
    };
    // The studio latency is the lookahead plus the prepared block, with the block capped at 8192.
    // The live latency uses the largest block seen, so 3000 against 512 prepared gives 3168. The
    // live settled wait is 0 at 512 and 1024, and from 2048 upward it is the latency less the
    // 1114-sample studio lookahead.
    const Row rows[] = {
        { false, 1, 1, 44100.0, 1023 + 1, 1 },
        { false, 64, 64, 44100.0, 1023 + 64, 64 },
        { false, 512, 512, 48000.0, 1114 + 512, 512 },
        { false, 1114, 1114, 48000.0, 1114 + 1114, 1114 },
        { false, 1115, 1115, 48000.0, 1114 + 1115, 1115 },
        { false, 2048, 2048, 48000.0, 1114 + 2048, 2048 },
        { false, 4096, 4096, 48000.0, 1114 + 4096, 4096 },
        { false, 8192, 8192, 48000.0, 1114 + 8192, 8192 },
        { false, 100000, 100000, 48000.0, 1114 + 8192, 8192 },
        { false, 1000, 1000, 44100.0, 1023 + 1000, 1000 },
        { false, 1024, 1024, 44100.0, 1023 + 1024, 1024 },
        { false, 2048, 2048, 96000.0, 2227 + 2048, 2048 },
        { false, 4096, 4096, 96000.0, 2227 + 4096, 4096 },
        { false, 8192, 8192, 352800.0, 8185 + 8192, 8192 },
        { false, 3000, 512, 48000.0, 1114 + 512, 512 },      // blocks longer than the host said it sends
        { true, 512, 512, 48000.0, 680, 0 },
        { true, 1024, 1024, 48000.0, 1192, 0 },
        { true, 2048, 2048, 48000.0, 2216, 2216 - 1114 },
        { true, 4096, 4096, 48000.0, 4264, 4264 - 1114 },
        { true, 8192, 8192, 48000.0, 8360, 8360 - 1114 },
        { true, 3000, 512, 48000.0, 3168, 0 },
        { false, 512, 512, 0.0, 1, 0 },
        { true, 4096, 4096, -48000.0, 1, 0 },
    };
    for (const auto& row : rows)
    {
        // Both functions take the largest block seen and the prepared block separately, so a host
        // that sends longer blocks than it prepared for is covered.
        EXPECT_EQ (NewProjectAudioProcessor::computeDelayLength (row.live, row.block, row.prepared, row.rate), row.latency)
            << (row.live ? "live " : "studio ") << row.block << " / " << row.prepared << " @ " << row.rate;
        EXPECT_EQ (NewProjectAudioProcessor::computeSettledWait (row.live, row.block, row.prepared, row.rate), row.settledWait)
            << (row.live ? "live " : "studio ") << row.block << " / " << row.prepared << " @ " << row.rate;
    }
}

// The queue of waiting triggers holds every trigger that can wait at once: the longest delay (a lookahead and
// a block of 8192) over the shortest retrigger time (8 ms), twice, and two more; never fewer than 64. The
// processor sizes it when the host prepares it.
TEST (TriggerQueueCapacity, FollowsTheRate)
{
    // At 8 kHz an 8 ms retrigger is 64 samples, so 16384 / 64 = 256 and the capacity is 2 * 256 +
    // 2. At 48 kHz it is 384 samples, and 16384 / 384 = 42.7 rounds up to 43. At 96 kHz, 2 * 22 +
    // 2 = 46 falls below the floor, which gives 64.
    struct Row
    {
        double rate;
        int capacity;
    };
    const Row rows[] = {
        { 8000.0, 2 * (16384 / 64) + 2 },
        { 11025.0, 2 * 187 + 2 },          // 88 samples of retrigger: 186.2 hits in 16384 samples
        { 22050.0, 2 * 94 + 2 },
        { 44100.0, 2 * 47 + 2 },
        { 48000.0, 2 * 43 + 2 },
        { 96000.0, 64 },
        { 0.0, 2 * 16384 + 2 },
    };
    for (const auto& row : rows)
        EXPECT_EQ (NewProjectAudioProcessor::computeTriggerQueueCapacity (row.rate), row.capacity) << row.rate;

    auto p = makeProcessor();
    // Before any preparation the queue holds 64.
    EXPECT_EQ (p->getPendingTriggerCapacity(), 64);
    for (const auto& row : rows)
    {
        // Skips the zero-rate row, which only checks the static function's result.
        if (! (row.rate > 0.0))
            continue;
        p->prepareToPlay (row.rate, 8192);
        EXPECT_EQ (p->getPendingTriggerCapacity(), row.capacity) << row.rate;
        // Preparing sizes the queue and leaves it empty.
        EXPECT_EQ (p->getPendingTriggerCount(), 0) << row.rate;
    }
}

// Counts only the listener notifications that are flagged as a latency change, so other
// notifications do not disturb the test.
class LatencyCounter final : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }
    int latencyChanges = 0;
};

TEST (Processor, PrepareReportsLatencyOncePerChange)
{
    auto p = makeProcessor();
    LatencyCounter counter;
    p->addListener (&counter);

    // The first prepare moves the latency from 0 to 1535, which is one change.
    p->prepareToPlay (44100.0, 512);
    EXPECT_EQ (p->getLatencySamples(), 1023 + 512);
    EXPECT_EQ (counter.latencyChanges, 1);
    // Preparing again with the same values leaves the latency unchanged, so no notification
    // follows.
    p->prepareToPlay (44100.0, 512);
    EXPECT_EQ (counter.latencyChanges, 1);

    // Live mode takes effect at the next prepare, which gives 680 at 48 kHz and the second
    // notification.
    setParameter (*p, ParameterIds::liveMode, 1.0f);
    p->prepareToPlay (48000.0, 512);
    EXPECT_EQ (p->getLatencySamples(), 680);
    EXPECT_EQ (counter.latencyChanges, 2);

    p->removeListener (&counter);
}

// Zero or negative rates give a latency of 1. Zero or negative live blocks give 155, the same as
// block 0 in the lookahead table. Blocks of 100000 are capped to 8192 in both modes.
TEST (Processor, BadPreparationValuesAreClampedAndNeverCrash)
{
    struct Row
    {
        double rate;
        int block;
        bool live;
        int latency;
    };
    const Row rows[] = {
        { 0.0, 512, false, 1 },
        { -48000.0, 512, false, 1 },
        { 44100.0, 0, true, 155 },
        { 44100.0, -5, true, 155 },
        { 48000.0, 100000, true, 8192 + 168 },
        { 48000.0, 100000, false, 1114 + 8192 },
    };
    for (const auto& row : rows)
    {
        auto p = makeProcessor();
        setParameter (*p, ParameterIds::liveMode, row.live ? 1.0f : 0.0f);
        p->prepareToPlay (row.rate, row.block);
        EXPECT_EQ (p->getLatencySamples(), row.latency) << row.rate << " " << row.block;

        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        // A silent block is processed and resources are released afterwards, to show that clamped
        // preparation still gives a processor that can run.
        p->processBlock (buffer, midi);
        p->releaseResources();
    }
}

TEST (Processor, UnpreparedEmptyAndOversizedBlocksStaySafe)
{
    juce::MidiBuffer midi;
    {
        auto p = makeProcessor();
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        buffer.setSample (0, 3, 1.0f);
        // Processing before any prepareToPlay still gives finite output for an input impulse.
        p->processBlock (buffer, midi); // before any preparation
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                EXPECT_TRUE (std::isfinite (buffer.getSample (c, i)));
    }
    {
        auto p = makeProcessor();
        p->prepareToPlay (48000.0, 64);
        juce::AudioBuffer<float> empty (2, 0);
        // The test passes by running without a crash; none of these three buffers are inspected.
        p->processBlock (empty, midi);

        // Larger than prepared, and more channels than the layout has.
        juce::AudioBuffer<float> wide (6, 9000);
        wide.clear();
        p->processBlock (wide, midi);
        juce::AudioBuffer<float> mono (1, 128);
        mono.clear();
        p->processBlock (mono, midi);
    }
}

TEST (Processor, HostBypassDelaysTheInputByTheLatency)
{
    // Preparing with a block of 256 matches the block size fed to the loop below.
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 256);
    const auto latency = p->getLatencySamples();
    ASSERT_EQ (latency, 1114 + 256);

    const int total = 4096;
    juce::AudioBuffer<float> input (2, total);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < total; ++i)
            input.setSample (c, i, (float) ((i * 7 + c * 13) % 101) / 101.0f - 0.5f);

    juce::AudioBuffer<float> output (2, total);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += 256)
    {
        juce::AudioBuffer<float> block (2, 256);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, start, 256);
        p->processBlockBypassed (block, midi);
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, start, block, c, 0, 256);
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < total; ++i)
            EXPECT_EQ (output.getSample (c, i), i < latency ? 0.0f : input.getSample (c, i - latency)) << c << " " << i;
}

TEST (Processor, BusLayouts)
{
    auto p = makeProcessor();
    using Set = juce::AudioChannelSet;
    struct Row
    {
        Set in, out, side;
        bool accepted;
    };
    // Main input and output must match and be mono or stereo, and a disabled main input is
    // refused. The sidechain may be disabled, mono or stereo, and 5.1 is refused on any bus.
    const Row rows[] = {
        { Set::mono(), Set::mono(), Set::disabled(), true },
        { Set::stereo(), Set::stereo(), Set::disabled(), true },
        { Set::mono(), Set::stereo(), Set::disabled(), false },
        { Set::stereo(), Set::mono(), Set::disabled(), false },
        { Set::disabled(), Set::stereo(), Set::disabled(), false },
        { Set::stereo(), Set::stereo(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), Set::create5point1(), false },
        { Set::create5point1(), Set::create5point1(), Set::disabled(), false },
    };
    for (const auto& row : rows)
    {
        // The layout has two input buses, main and sidechain, and one output, in the order the
        // processor's buses have.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (row.in);
        layout.inputBuses.add (row.side);
        layout.outputBuses.add (row.out);
        EXPECT_EQ (p->checkBusesLayoutSupported (layout), row.accepted)
            << row.in.getDescription() << " / " << row.out.getDescription() << " / " << row.side.getDescription();
    }
}

TEST (Processor, IdentityAndPrograms)
{
    auto p = makeProcessor();
    EXPECT_EQ (p->getName(), "Vantrelo");
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_TRUE (p->hasEditor());
    EXPECT_EQ (p->getNumPrograms(), 1);
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_EQ (p->getProgramName (0), "Default");
    // An unprepared processor reports no latency, a lookahead of 1 and 44.1 kHz as its current
    // rate.
    EXPECT_EQ (p->getLatencySamples(), 0);
    EXPECT_EQ (p->getLookaheadLength(), 1);
    EXPECT_EQ (p->getCurrentSampleRate(), 44100.0);

    const auto* in = p->getBus (true, 0);
    const auto* side = p->getBus (true, 1);
    const auto* out = p->getBus (false, 0);
    ASSERT_TRUE (in != nullptr && side != nullptr && out != nullptr);
    EXPECT_EQ (in->getName(), "Input");
    EXPECT_EQ (side->getName(), "Sidechain");
    EXPECT_EQ (out->getName(), "Output");
    EXPECT_TRUE (in->isEnabledByDefault());
    // The sidechain bus is off until the host enables it, and when enabled its default layout is
    // stereo.
    EXPECT_FALSE (side->isEnabledByDefault());
    EXPECT_EQ (side->getDefaultLayout(), juce::AudioChannelSet::stereo());

    // The unique_ptr deletes the editor at the end of the test.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditor());
    EXPECT_NE (editor, nullptr);
}

TEST (Processor, MonoLayoutGivesAOneChannelDelayLine)
{
    auto p = makeProcessor();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.inputBuses.add (juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    // ASSERT stops the test if the mono layout is refused, because the check below needs a
    // one-channel delay line.
    ASSERT_TRUE (p->setBusesLayout (layout));
    p->prepareToPlay (44100.0, 128);

    juce::AudioBuffer<float> buffer (1, 2048);
    buffer.clear();
    buffer.setSample (0, 10, 0.5f);
    juce::MidiBuffer midi;
    // A mix of 0 leaves only the delayed dry signal in the output.
    setParameter (*p, ParameterIds::mix, 0.0f);
    p->processBlock (buffer, midi);
    // The impulse at sample 10 comes out 1023 + 128 samples later: the studio lookahead at 44.1
    // kHz plus the prepared block, even though the processed block is 2048 samples long.
    EXPECT_EQ (buffer.getSample (0, 10 + 1023 + 128), 0.5f);
}
} // namespace
