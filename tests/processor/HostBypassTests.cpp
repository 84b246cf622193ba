// The host's bypass shares the lookahead delay line with processing: switching it in either direction
// leaves the dry signal untouched, stops the playing voices and restarts the wet path cleanly.
#include "tests/support/SampleTestFiles.h"
#include "tests/support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using vantrelo::ParameterIds;

using namespace vantrelo::test;

namespace
{
// Every position and latency below is in samples at this rate.
constexpr double rate = 48000.0;

// A drum track with a little noise under it, so that every sample of the dry path is non-zero.
juce::AudioBuffer<float> noisyGroove (int numSamples)
{
    auto track = makeDrumTrack (rate, numSamples, makeGroove (rate, 3));
    // Seeded, so each run and each block-size case gets the same input.
    SignalRandom random (99);
    for (int c = 0; c < track.getNumChannels(); ++c)
        for (int i = 0; i < numSamples; ++i)
            track.addSample (c, i, 0.01f * random.bipolar());
    return track;
}

// Runs the input block by block, bypassed while isBypassed (block start) says so; returns the output.
juce::AudioBuffer<float> runWithBypass (NewProjectAudioProcessor& p, const juce::AudioBuffer<float>& input,
                                        const std::function<int()>& nextBlockSize,
                                        const std::function<bool (int)>& isBypassed)
{
    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    for (int position = 0; position < input.getNumSamples();)
    {
        // Clamped to at least one sample and to what is left: with 512-sample blocks, 144000
        // samples end in a block of 128.
        const auto n = std::min (std::max (1, nextBlockSize()), input.getNumSamples() - position);
        // Keeps the storage when the block shrinks; the contents are overwritten by the copy just
        // below.
        block.setSize (input.getNumChannels(), n, false, false, true);
        for (int c = 0; c < input.getNumChannels(); ++c)
            block.copyFrom (c, 0, input, c, position, n);
        // Chosen per block from its first sample, so a switch that falls inside a block takes
        // effect at the next block.
        if (isBypassed (position))
            p.processBlockBypassed (block, midi);
        else
            p.processBlock (block, midi);
        for (int c = 0; c < input.getNumChannels(); ++c)
            output.copyFrom (c, position, block, c, 0, n);
        position += n;
    }
    return output;
}
} // namespace

TEST (HostBypass, TheDryPathIsTheInputDelayedByTheLatencyThroughEverySwitch)
{
    const int total = (int) rate * 3;
    const auto input = noisyGroove (total);

    // Bypass engages and releases at irregular places, some inside a hit.
    const std::vector<int> switches { 3000, 11000, 11500, 30000, 52000, 52100, 70000, 96000, 120000 };
    // Counts the switch points at or before the position; an odd count means bypassed, e.g. 11200
    // crosses two points and plays, while 11500 crosses three and is bypassed.
    const auto bypassedAt = [&switches] (int position)
    {
        int crossed = 0;
        for (const auto s : switches)
            crossed += position >= s ? 1 : 0;
        return crossed % 2 == 1;
    };

    SignalRandom sizes (7);
    const struct
    {
        const char* name;
        std::function<int()> blocks;
    } cases[] = {
        { "1", fixedBlocks (1) },
        { "37", fixedBlocks (37) },
        { "512", fixedBlocks (512) },
        { "random", [&sizes] { return sizes.between (1, 1024); } },
    };

    for (const auto& c : cases)
    {
        auto p = makePreparedProcessor (rate, 512);
        TestPlayHead head;
        head.playing = true;
        p->setPlayHead (&head);
        // With mix at 0 the test expects processed blocks, like bypassed ones, to give exactly the
        // input delayed by the latency, so every switch must be seamless.
        setParameter (*p, ParameterIds::mix, 0.0f);
        const auto latency = p->getLatencySamples();
        ASSERT_GT (latency, 0);

        const auto output = runWithBypass (*p, input, c.blocks, bypassedAt);

        int mismatches = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
            {
                // The first latency samples are expected to be silent, since the delay line starts
                // empty.
                const auto expected = i < latency ? 0.0f : input.getSample (ch, i - latency);
                // Every mismatch is counted, but only the first five are reported.
                if (! juce::exactlyEqual (output.getSample (ch, i), expected) && mismatches++ < 5)
                    ADD_FAILURE() << "blocks of " << c.name << ": channel " << ch << " sample " << i << ": "
                                  << output.getSample (ch, i) << " instead of " << expected;
            }
        EXPECT_EQ (mismatches, 0) << "blocks of " << c.name;
        // Detached before the stack play head goes out of scope.
        p->setPlayHead (nullptr);
    }
}

TEST (HostBypass, VoicesStopWhenItEngagesAndHitsPlayAgainAfterItEnds)
{
    TempFolder folder;
    const auto file = folder.file ("long-hit.wav");
    // A one-second 220 Hz sine at 0.5, so a triggered voice is still playing well after the first
    // hit.
    ASSERT_TRUE (writeAudioFile (file, makeSine (2, (int) rate, rate, 220.0, 0.5f), rate, 32));

    auto p = makePreparedProcessor (rate, 256);
    TestPlayHead head;
    head.playing = true;
    p->setPlayHead (&head);
    ASSERT_TRUE (p->loadSamplesIntoActiveSlot (juce::StringArray (file.getFullPathName()), nullptr, true));

    // 560 blocks of 256, 143360 samples, just under three seconds.
    const int total = 256 * 560;
    // One hit at 0.1 s, which is still sounding at the bypass, and one at 2 s, after the release.
    std::vector<DrumHit> hits { { 4800, DrumKind::snare, 0.8f }, { (int64_t) (2.0 * rate), DrumKind::snare, 0.8f } };
    const auto input = makeDrumTrack (rate, total, hits);

    // 94 blocks are 24064 samples, a block-aligned point close to the half second.
    const int engage = 256 * 94;    // 0.5 s
    const int release = 256 * 188;  // 1 s
    int activeBeforeBypass = 0;
    int activeDuringBypass = -1;
    juce::AudioBuffer<float> output (2, total);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 256);
    for (int position = 0; position < total; position += 256)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, position, 256);
        const auto bypassed = position >= engage && position < release;
        // Marks the last block before the bypass, so the voice count is read after that block is
        // processed.
        if (position + 256 == engage)
            activeBeforeBypass = -1;   // marks the block before the bypass
        if (bypassed)
            p->processBlockBypassed (block, midi);
        else
            p->processBlock (block, midi);
        if (activeBeforeBypass == -1)
            activeBeforeBypass = p->getActiveVoiceCount();
        // Captures the count after the first bypassed block only.
        if (bypassed && activeDuringBypass < 0)
            activeDuringBypass = p->getActiveVoiceCount();
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, position, block, c, 0, 256);
    }
    p->setPlayHead (nullptr);

    EXPECT_GT (activeBeforeBypass, 0) << "the first hit's one-second sample is still playing";
    EXPECT_EQ (activeDuringBypass, 0) << "the bypass stops it";

    // While bypassed the output is the dry input only (silence here, the first hit having passed).
    const auto latency = p->getLatencySamples();
    for (int i = engage; i < release; ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i - latency)) << i;

    // The second hit, after the release, plays the sample again.
    const auto second = (int) (2.0 * rate) + latency;
    EXPECT_GT (output.getMagnitude (0, second, (int) (0.1 * rate)), 0.1f);
}
