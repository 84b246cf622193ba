// The built Vantrelo.vst3 in exports of Ardour 7 (Debian's `ardour`), driven headless by ardour7-lua on the
// "None (Dummy)" backend at the host block sizes users set (tests/integration/ardour/export-tracks.lua).
#include "ArdourSupport.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace
{
const juce::File bundle { VANTRELO_BUNDLE_PATH };
constexpr double rate = 48000.0;

// A hit as a microphone takes it: a short decaying burst from its first sample.
void addBurst (juce::AudioBuffer<float>& track, int start, float amplitude)
{
    for (int i = 0; i < 2400 && start + i < track.getNumSamples(); ++i)
        track.addSample (0, start + i, amplitude * std::exp (-(float) i / 300.0f) * std::sin (0.07f * (float) (i + 20)));
}

// A temporary home for Ardour with the bundle scanned into its plug-in cache.
class ArdourWithTheBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        const auto scanned = ardour.scan (bundle);
        ASSERT_TRUE (scanned.isEmpty()) << scanned;
    }

    void TearDown() override { folder.deleteRecursively(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("vantrelo-ardour-export-" + juce::Uuid().toString());
    const vantrelo::test::ArdourHome ardour { folder };
};

// Two tracks of one kit, "Kick" and "Snare", each through the plug-in with a one-frame impulse in its kit at Mix
// 100 %, the kick's instance linked to the snare's (Hard), exported by Ardour at blocks of `block`. Every hit
// of the kick's track near one of `kickHits` and every hit of the snare's plays on its sample: the onset the
// plug-in places, as its output in our host without the link shows, where Ardour compensates the reported
// latency. Both instances report the same latency.
void exportLinkedKit (const vantrelo::test::ArdourHome& ardour, const juce::File& folder, const juce::AudioBuffer<float>& kickInput,
                      const juce::AudioBuffer<float>& snareInput, const std::vector<int>& kickHits, const std::vector<int>& snareHits,
                      int block, int nearHit, const juce::String& name)
{
    const auto length = kickInput.getNumSamples();
    const auto kickFile = folder.getChildFile ("kick-mic.wav");
    const auto snareFile = folder.getChildFile ("snare-mic.wav");
    ASSERT_TRUE (vantrelo::host::writeWav (kickFile, kickInput, rate));
    ASSERT_TRUE (vantrelo::host::writeWav (snareFile, snareInput, rate));

    // The kit: a one-frame impulse in the top layer of slot 1. The kick's instance links to the snare's.
    const auto impulseFile = folder.getChildFile ("impulse.wav");
    juce::AudioBuffer<float> impulse (1, 480);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    ASSERT_TRUE (vantrelo::host::writeWav (impulseFile, impulse, rate));
    auto stateOf = [&] (const char* ownId, const char* linkedId)
    {
        auto document = vantrelo::host::makeKitDocument ({ { 0, 11, 0, impulseFile } });
        document.setAttribute ("instanceLinkId", ownId);
        document.setAttribute ("selectedInstanceLinkIds", linkedId);
        for (const auto& [id, value] : { std::pair { "mix", 1.0f }, std::pair { "instanceLinkMode", 0.0f } })
        {
            auto* param = document.createNewChildElement ("PARAM");
            param->setAttribute ("id", id);
            param->setAttribute ("value", value);
        }
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (document, state);
        return state;
    };
    const auto kickState = stateOf ("AB1111", "AB2222");
    const auto snareState = stateOf ("AB2222", "");
    ASSERT_TRUE (ardour.writePreset ("kick", kickState));
    ASSERT_TRUE (ardour.writePreset ("snare", snareState));

    // Where each hit's impulse belongs: the onsets the plug-in places, from its own output in our host at
    // blocks of 256 (each instance alone; the detector's placement does not depend on the link or the
    // block size) less its latency. The kick's instance alone plays the bleed too: its own hits are those
    // near the kick's.
    auto placedOnsets = [&] (const juce::AudioBuffer<float>& input, const juce::MemoryBlock& state)
    {
        juce::String error;
        auto loaded = vantrelo::host::loadPlugin (bundle, rate, 256, error);
        EXPECT_NE (loaded.instance, nullptr) << error;
        if (loaded.instance == nullptr)
            return std::vector<int> {};
        const auto hostState = vantrelo::host::wrapStateForHost (state);
        loaded.instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
        juce::AudioBuffer<float> stereo (2, input.getNumSamples());
        for (int c = 0; c < 2; ++c)
            stereo.copyFrom (c, 0, input, 0, 0, input.getNumSamples());
        vantrelo::host::ProcessOptions options;
        options.sampleRate = rate;
        options.blockSize = 256;
        options.playing = true;
        const auto output = vantrelo::host::process (*loaded.instance, stereo, options);
        const auto latency = loaded.instance->getLatencySamples();
        loaded.instance->releaseResources();
        auto onsets = vantrelo::test::nonZeroSamples (output);
        for (auto& onset : onsets)
            onset -= latency;
        return onsets;
    };
    std::vector<int> kickExpected;
    for (const auto onset : placedOnsets (kickInput, kickState))
        if (std::any_of (kickHits.begin(), kickHits.end(), [onset, nearHit] (int hit) { return std::abs (onset - hit) <= nearHit; }))
            kickExpected.push_back (onset);
    const auto snareExpected = placedOnsets (snareInput, snareState);
    ASSERT_EQ (kickExpected.size(), kickHits.size());
    ASSERT_EQ (snareExpected.size(), snareHits.size());

    vantrelo::test::ArdourExportSpec spec;
    spec.rate = rate;
    spec.block = block;
    spec.length = length;
    spec.tracks = { { "Kick", kickFile, { "kick" } }, { "Snare", snareFile, { "snare" } } };
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto result = vantrelo::test::runArdourExport (ardour, bundle, spec, name);
    std::cout << "Ardour runs at blocks of " << block << ": " << juce::String ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, 1)
              << " s, latency " << result["latency Kick 1"] << " and " << result["latency Snare 1"] << ", "
              << result.abortedRuns.size() << " runs aborted by Ardour and run again" << std::endl;

    ASSERT_TRUE (result.done) << result.output() << "\nruns aborted by Ardour:\n" << result.abortedRuns.joinIntoString ("\n");
    ASSERT_EQ (result["block"], juce::String (block)) << result.output();
    EXPECT_EQ (result["latency Kick 1"], result["latency Snare 1"]) << result.output();
    ASSERT_EQ (result.tracks.count ("Kick"), 1u) << result.output();
    ASSERT_EQ (result.tracks.count ("Snare"), 1u) << result.output();
    EXPECT_EQ (result.tracks.at ("Kick").getNumSamples(), length);

    // Each kick hit's offset in the export against where it belongs.
    const auto kickExported = vantrelo::test::nonZeroSamples (result.tracks.at ("Kick"));
    juce::StringArray offsets;
    for (const auto expected : kickExpected)
    {
        auto nearest = std::min_element (kickExported.begin(), kickExported.end(),
                                         [expected] (int a, int b) { return std::abs (a - expected) < std::abs (b - expected); });
        if (nearest == kickExported.end())
            offsets.add ("none");
        else if (*nearest != expected)
            offsets.add (juce::String (*nearest - expected));
    }
    std::cout << "kick hits off their samples at blocks of " << block << ": " << offsets.size() << " of " << kickExpected.size()
              << (offsets.isEmpty() ? juce::String() : " (" + offsets.joinIntoString (" ") + ")") << std::endl;

    EXPECT_EQ (kickExported, kickExpected) << "blocks of " << block;
    EXPECT_EQ (vantrelo::test::nonZeroSamples (result.tracks.at ("Snare")), snareExpected) << "blocks of " << block;
}

class ArdourExports : public ArdourWithTheBundle, public ::testing::WithParamInterface<int>
{
};

// 20 snare hits (0.8) that reach the kick's track at 0.3 (bleed), between 20 hits of the kick alone (0.7),
// 3989 samples apart so that they meet every position within the blocks. At every block size, also those
// longer than the lookahead (1114 samples at 48 kHz), the kick's track plays exactly its own 20 hits and the
// snare's its 20, each impulse on its hit's sample; the bleed stays suppressed.
TEST_P (ArdourExports, LinkedHitsPlayOnTheirSamplesAtEveryBlockSize)
{
    const auto block = GetParam();

    constexpr int first = 20000, spacing = 3989, count = 40;
    const auto length = first + spacing * count + 24000;
    juce::AudioBuffer<float> kickInput (1, length), snareInput (1, length);
    kickInput.clear();
    snareInput.clear();
    std::vector<int> kickHits, snareHits;
    for (int k = 0; k < count; ++k)
    {
        const auto start = first + spacing * k;
        if (k % 2 == 0)
        {
            addBurst (snareInput, start, 0.8f);
            addBurst (kickInput, start, 0.3f);
            snareHits.push_back (start);
        }
        else
        {
            addBurst (kickInput, start, 0.7f);
            kickHits.push_back (start);
        }
    }
    exportLinkedKit (ardour, folder, kickInput, snareInput, kickHits, snareHits, block, 3, "blocks-" + juce::String (block));
}

INSTANTIATE_TEST_SUITE_P (HostBlocks, ArdourExports, ::testing::Values (512, 2048, 4096),
                          [] (const ::testing::TestParamInfo<int>& param) { return "Blocks" + std::to_string (param.param); });

class ArdourSoftKicks : public ArdourWithTheBundle, public ::testing::WithParamInterface<int>
{
};

// Soft kicks: 30 kick hits (a 115 Hz tone) whose first 400 samples rise linearly (8.3 ms), of varied strength,
// 9137 samples apart, and the snare's own hits halfway between them, none of which reaches the kick's track.
// The plug-in finds such a hit 150 to 450 samples after its onset; the kick's linked instance still plays
// every one on the sample the unlinked instance plays it, at blocks of 1024 and 2048 too. Before the studio
// delay held a block at every block size, 5 of the 30 played 29 to 180 samples late at blocks of 1024.
TEST_P (ArdourSoftKicks, LinkedSoftKicksPlayWhereUnlinkedOnesDo)
{
    const auto block = GetParam();

    constexpr int first = 20000, spacing = 9137, count = 30, rise = 400;
    const auto length = first + spacing * count + 24000;
    juce::AudioBuffer<float> kickInput (1, length), snareInput (1, length);
    kickInput.clear();
    snareInput.clear();
    std::vector<int> kickHits, snareHits;
    for (int k = 0; k < count; ++k)
    {
        const auto start = first + spacing * k;
        const auto amplitude = 0.35f + 0.06f * (float) ((k * 7) % 10);
        for (int i = 0; i < rise + 2400; ++i)
        {
            const auto envelope = i < rise ? (float) (i + 1) / (float) rise : std::exp (-(float) (i - rise) / 300.0f);
            kickInput.addSample (0, start + i, amplitude * envelope * std::sin (0.015f * (float) (i + 20)));
        }
        kickHits.push_back (start);
        addBurst (snareInput, start + spacing / 2, 0.8f);
        snareHits.push_back (start + spacing / 2);
    }
    exportLinkedKit (ardour, folder, kickInput, snareInput, kickHits, snareHits, block, rise, "soft-blocks-" + juce::String (block));
}

INSTANTIATE_TEST_SUITE_P (HostBlocks, ArdourSoftKicks, ::testing::Values (1024, 2048),
                          [] (const ::testing::TestParamInfo<int>& param) { return "Blocks" + std::to_string (param.param); });

// How Live Mode is switched on in a session no editor was ever opened in: through Ardour's control (as its
// generic controls and a script's set_value do), or by automation on its lane.
struct LiveModeCase
{
    bool automation;
    int block;
};
void PrintTo (const LiveModeCase& c, std::ostream* out)
{
    *out << (c.automation ? "automation" : "control") << ", blocks of " << c.block;
}

class ArdourLiveMode : public ArdourWithTheBundle, public ::testing::WithParamInterface<LiveModeCase>
{
};

// A track of 15 clicks through the plug-in at Mix 0, whose output is its input delayed by the latency it
// reports. Live Mode switched on (a shorter latency: one block and 3.5 ms) with no editor ever made: the
// plug-in tells Ardour of the new latency from its own thread, the only way it has, and Ardour compensates
// it, so that every click of the export lies where it lies in the input (offset 0). Before, the latency
// change waited for a call of Ardour's that a session without an editor never makes, and the clicks came out
// 434 samples early at blocks of 512 and 78 late at blocks of 1024.
TEST_P (ArdourLiveMode, AnExportWithLiveModeSwitchedOnLinesUpWithTheInput)
{
    const auto& c = GetParam();
    constexpr int first = 48000, spacing = 9973, count = 15;
    const auto length = first + spacing * count + 48000;
    juce::AudioBuffer<float> clicks (1, length);
    clicks.clear();
    std::vector<int> clickSamples;
    for (int k = 0; k < count; ++k)
    {
        clickSamples.push_back (first + spacing * k);
        clicks.setSample (0, clickSamples.back(), 0.5f);
    }
    const auto clickFile = folder.getChildFile ("clicks.wav");
    ASSERT_TRUE (vantrelo::host::writeWav (clickFile, clicks, rate));

    auto document = vantrelo::host::makeKitDocument ({});
    auto* mix = document.createNewChildElement ("PARAM");
    mix->setAttribute ("id", "mix");
    mix->setAttribute ("value", 0.0);
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (document, state);
    ASSERT_TRUE (ardour.writePreset ("dry", state));

    vantrelo::test::ArdourExportSpec spec;
    spec.rate = rate;
    spec.block = c.block;
    spec.length = length;
    spec.latencyChanges = true;
    vantrelo::test::ArdourTrack track { "Clicks", clickFile, { "dry" }, {}, {} };
    if (c.automation)
        track.automation = { { 1, "Live Mode", { { 0, 1.0f } } } };
    else
        track.controls = { { 1, "Live Mode", 1.0f } };
    spec.tracks = { track };
    const auto result = vantrelo::test::runArdourExport (ardour, bundle, spec, "live");
    ASSERT_TRUE (result.done) << result.output() << "\nruns aborted by Ardour:\n" << result.abortedRuns.joinIntoString ("\n");
    ASSERT_EQ (result["block"], juce::String (c.block)) << result.output();
    // One block and 3.5 ms (168 samples at 48 kHz), as Ardour knows it.
    EXPECT_EQ (result["latency after the change Clicks 1"], juce::String (c.block + 168)) << result.output();
    ASSERT_EQ (result.tracks.count ("Clicks"), 1u) << result.output();

    // Each click's offset in the export, against the nearest exported click.
    const auto exported = vantrelo::test::nonZeroSamples (result.tracks.at ("Clicks"));
    juce::StringArray offsets;
    for (const auto click : clickSamples)
    {
        auto nearest = std::min_element (exported.begin(), exported.end(), [click] (int a, int b) { return std::abs (a - click) < std::abs (b - click); });
        offsets.add (nearest == exported.end() ? juce::String ("none") : juce::String (*nearest - click));
    }
    std::cout << "click offsets (" << (c.automation ? "automation" : "control") << ", blocks of " << c.block << "): "
              << offsets.joinIntoString (" ") << ", " << result.abortedRuns.size() << " runs aborted by Ardour and run again" << std::endl;
    EXPECT_EQ (exported, clickSamples) << "offsets: " << offsets.joinIntoString (" ") << "\n" << result.output();
}

INSTANTIATE_TEST_SUITE_P (SwitchedOn, ArdourLiveMode,
                          ::testing::Values (LiveModeCase { false, 512 }, LiveModeCase { false, 1024 }, LiveModeCase { false, 4096 },
                                             LiveModeCase { true, 512 }, LiveModeCase { true, 1024 }),
                          [] (const ::testing::TestParamInfo<LiveModeCase>& info)
                          { return std::string (info.param.automation ? "Automation" : "Control") + "Blocks" + std::to_string (info.param.block); });
} // namespace
