// The built Vantrelo.vst3 loaded from disk through JUCE's VST3 hosting, as a DAW loads it.
#include "PluginHost.h"
#include "ProcessRun.h"
#include "VantreloVersion.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <string>

namespace
{
using namespace vantrelo::host;

const juce::File bundle { VANTRELO_BUNDLE_PATH };

class LoadedBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        loaded = loadPlugin (bundle, 48000.0, 512, error);
        ASSERT_NE (loaded.instance, nullptr) << error;
    }

    juce::AudioPluginInstance& plugin() { return *loaded.instance; }

    juce::AudioProcessorParameter& param (const char* name)
    {
        auto* p = findParameter (plugin(), name);
        EXPECT_NE (p, nullptr) << name;
        return *p;
    }

    LoadedPlugin loaded;
};

TEST_F (LoadedBundle, IdentityAndBuses)
{
    const auto& d = loaded.description;
    EXPECT_EQ (d.name, "Vantrelo");
    EXPECT_EQ (d.manufacturerName, "Tarnel Audio Software Developers");
    EXPECT_EQ (d.version, VANTRELO_VERSION_STRING);
    EXPECT_EQ (d.category, "Fx|Drum");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_TRUE (bundle.getChildFile ("Contents/x86_64-linux/Vantrelo.so").existsAsFile());

    ASSERT_EQ (plugin().getBusCount (true), 2);
    ASSERT_EQ (plugin().getBusCount (false), 1);
    auto* in = plugin().getBus (true, 0);
    auto* side = plugin().getBus (true, 1);
    auto* out = plugin().getBus (false, 0);
    EXPECT_EQ (in->getName(), "Input");
    EXPECT_EQ (in->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (in->isEnabled());
    EXPECT_EQ (side->getName(), "Sidechain");
    EXPECT_EQ (side->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_FALSE (side->isEnabled());
    EXPECT_EQ (out->getName(), "Output");
    EXPECT_EQ (out->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (out->isEnabled());
    EXPECT_FALSE (plugin().acceptsMidi());
    EXPECT_FALSE (plugin().producesMidi());
}

TEST_F (LoadedBundle, LayoutsAcceptedAndRefused)
{
    using Set = juce::AudioChannelSet;
    struct Row
    {
        Set in, out;
        std::optional<Set> side;
        bool accepted;
    };
    const Row rows[] = {
        { Set::mono(), Set::mono(), Set::disabled(), true },
        { Set::stereo(), Set::stereo(), Set::disabled(), true },
        { Set::mono(), Set::stereo(), Set::disabled(), false },
        { Set::stereo(), Set::stereo(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), Set::create5point1(), false },
    };
    for (const auto& row : rows)
        EXPECT_EQ (layoutAccepted (plugin(), row.in, row.out, row.side), row.accepted)
            << row.in.getDescription() << " / " << row.out.getDescription() << " / " << row.side->getDescription();
}

TEST_F (LoadedBundle, ParametersInOrderWithDefaultsAndTexts)
{
    struct Row
    {
        const char* name;
        const char* defaultText;
    };
    const Row rows[] = {
        { "Threshold", "50" },
        { "Sensitivity", "50" },
        { "ReTrigger", "15 ms" },
        { "Leveling", "0 %" },
        { "Mix", "100 %" },
        { "Output", "0.0 dB" },
        { "Phase Invert", "Off" },
        { "Bypass", "Off" },
        { "Live Mode", "Off" },
        { "Velocity Curve", "0" },
        { "Velocity Range Start", "0.000" },
        { "Velocity Range End", "1.000" },
        { "RR Mode", "Cycle" },
        { "RR Reset", "Host Transport" },
        { "Input HPF", "58Hz" },
        { "Input LPF", "20.0kHz" },
        { "Sidechain Gate", "0 %" },
        { "Instance Link Enable", "Off" },
        { "Instance Link Window", "14.0 ms" },
        { "Instance Link Mode", "Off" },
        { "Input Gain", "0.0 dB" },
        { "Bypass", "Off" }, // the host's own bypass, added by the VST3 client
    };

    const auto& params = plugin().getParameters();
    ASSERT_EQ (params.size(), 22);
    for (int i = 0; i < 22; ++i)
    {
        EXPECT_EQ (params[i]->getName (256), juce::String (rows[i].name)) << i;
        EXPECT_EQ (params[i]->getText (params[i]->getDefaultValue(), 256), juce::String (rows[i].defaultText)) << i;
    }
    EXPECT_EQ (plugin().getBypassParameter(), params[21]);
}

TEST_F (LoadedBundle, TextToValueThroughTheHost)
{
    struct Row
    {
        const char* name;
        const char* text;
        const char* shownAfter;
    };
    const Row rows[] = {
        { "Threshold", "75%", "75" },
        { "Threshold", "-19db", "50" },
        { "Threshold", "-60 dB", "100" },
        { "Threshold", "+3 dB", "0" },
        { "Sensitivity", "100 %", "100" },
        { "Sensitivity", "150", "100" },
        { "Velocity Curve", "-50", "-50" },
        { "Input LPF", "5 kHz", "5.0kHz" },
        { "Input LPF", "500", "1.0kHz" },
        { "Input HPF", "10", "24Hz" },
        { "Instance Link Window", "50", "40.0 ms" },
        { "Instance Link Window", "1.5", "2.0 ms" },
        { "Output", "-6", "-6.0 dB" },
        { "Mix", "25", "25 %" },
    };
    for (const auto& row : rows)
    {
        auto& p = param (row.name);
        const auto value = p.getValueForText (row.text);
        EXPECT_EQ (p.getText (value, 256), juce::String (row.shownAfter)) << row.name << " \"" << row.text << "\"";
    }
}

TEST_F (LoadedBundle, LatencyStudioAndLive)
{
    struct Row
    {
        bool live;
        double rate;
        int block;
        int latency;
    };
    const Row rows[] = {
        { false, 44100.0, 512, 1535 },  { false, 48000.0, 512, 1626 }, { false, 88200.0, 256, 2302 },
        { false, 96000.0, 1024, 3251 }, { false, 352800.0, 64, 8249 }, { true, 48000.0, 512, 680 },
        { true, 44100.0, 64, 218 },     { true, 48000.0, 8192, 8360 }, { true, 48000.0, 256, 424 },
        { true, 44100.0, 0, 155 },      { false, 44100.0, 0, 1024 },   { false, 48000.0, 1114, 2228 },
        { false, 48000.0, 2048, 3162 }, { false, 44100.0, 1024, 2047 }, { false, 96000.0, 4096, 6323 },
    };
    for (const auto& row : rows)
    {
        param ("Live Mode").setValueNotifyingHost (row.live ? 1.0f : 0.0f);
        plugin().prepareToPlay (row.rate, row.block);
        runHostLoopUntilPluginMessagesRan();
        EXPECT_EQ (plugin().getLatencySamples(), row.latency) << (row.live ? "live " : "studio ") << row.rate << " " << row.block;
        plugin().releaseResources();
    }
}

// Live mode switched while the host plays: the plug-in reports the new latency from its audio callback
// (the one host notification it makes there), and the host has it once its message loop has run the
// plug-in's messages (through the run-loop timer the plug-in registers), before the next block.
TEST_F (LoadedBundle, LiveModeSwitchedWhilePlayingReachesTheHost)
{
    param ("Live Mode").setValueNotifyingHost (0.0f);
    plugin().prepareToPlay (48000.0, 512);
    runHostLoopUntilPluginMessagesRan();
    ASSERT_EQ (plugin().getLatencySamples(), 1114 + 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto runBlock = [&]
    {
        buffer.clear();
        plugin().processBlock (buffer, midi);
        runHostLoopUntilPluginMessagesRan();
    };
    runBlock();

    for (const auto& [live, latency] : { std::pair { true, 680 }, std::pair { false, 1114 + 512 }, std::pair { true, 680 } })
    {
        param ("Live Mode").setValueNotifyingHost (live ? 1.0f : 0.0f);
        runBlock();
        EXPECT_EQ (plugin().getLatencySamples(), latency) << (live ? "live" : "studio");
        runBlock();
    }
    plugin().releaseResources();
}

TEST_F (LoadedBundle, StateRoundTripKeepsParameters)
{
    param ("Threshold").setValueNotifyingHost (param ("Threshold").getValueForText ("70"));
    juce::MemoryBlock state;
    plugin().getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    juce::String error;
    auto other = loadPlugin (bundle, 48000.0, 512, error);
    ASSERT_NE (other.instance, nullptr) << error;
    other.instance->setStateInformation (state.getData(), (int) state.getSize());
    auto* threshold = findParameter (*other.instance, "Threshold");
    ASSERT_NE (threshold, nullptr);
    EXPECT_EQ (threshold->getText (threshold->getValue(), 256), "70");
}

TEST_F (LoadedBundle, BypassAndDryPathAreDelayedByTheLatency)
{
    const int total = 8192;
    juce::AudioBuffer<float> input (2, total);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < total; ++i)
            input.setSample (c, i, random.nextFloat() - 0.5f);

    for (const auto bypass : { true, false })
    {
        param ("Mix").setValueNotifyingHost (0.0f);
        ProcessOptions options;
        options.sampleRate = 48000.0;
        options.blockSize = 480;
        options.hostBypass = bypass;
        const auto output = process (plugin(), input, options);
        const auto latency = plugin().getLatencySamples();
        ASSERT_EQ (latency, 1114 + 480);
        int mismatches = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = latency; i < total; ++i)
                mismatches += output.getSample (c, i) != input.getSample (c, i - latency) ? 1 : 0;
        EXPECT_EQ (mismatches, 0) << (bypass ? "bypassed" : "processed");
    }
}
// The host's bypass switched on and off mid-stream, in every kind of block: the output stays the input
// delayed by exactly the reported latency through every switch, with no gap and no stale audio.
TEST_F (LoadedBundle, BypassSwitchedMidStreamKeepsTheInputDelayedByTheLatency)
{
    const int total = 48000 * 2;
    juce::AudioBuffer<float> input (2, total);
    juce::Random random (11);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < total; ++i)
            input.setSample (c, i, (i % 9600 < 2400 ? 0.8f : 0.05f) * (random.nextFloat() - 0.5f));

    const struct
    {
        const char* name;
        int blockSize;
        bool random;
    } cases[] = { { "1", 1, false }, { "37", 37, false }, { "512", 512, false }, { "random", 1024, true } };

    for (const auto& c : cases)
    {
        param ("Mix").setValueNotifyingHost (0.0f);
        ProcessOptions options;
        options.sampleRate = 48000.0;
        options.blockSize = c.blockSize;
        options.randomBlockSizes = c.random;
        options.playing = true;
        options.bypassSwitches = { 5000, 17000, 17300, 40000, 61000, 61001, 80000 };
        const auto output = process (plugin(), input, options);
        const auto latency = plugin().getLatencySamples();
        ASSERT_EQ (latency, 1114 + c.blockSize);
        int mismatches = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
                mismatches += juce::exactlyEqual (output.getSample (ch, i), i < latency ? 0.0f : input.getSample (ch, i - latency)) ? 0 : 1;
        EXPECT_EQ (mismatches, 0) << "blocks of " << c.name;
    }

    // The switches do reach the plug-in: fully wet with nothing loaded, only the bypassed stretches
    // carry the input.
    param ("Mix").setValueNotifyingHost (1.0f);
    ProcessOptions options;
    options.playing = true;
    options.bypassSwitches = { 5120, 17408, 25600, 40448 };
    const auto output = process (plugin(), input, options);
    const auto latency = plugin().getLatencySamples();
    for (const int i : { 10000, 30000 })
        EXPECT_EQ (output.getSample (0, i), input.getSample (0, i - latency)) << "bypassed at " << i;
    EXPECT_EQ (output.getMagnitude (0, 20000, 2000), 0.0f) << "processed, wet only";
    EXPECT_EQ (output.getMagnitude (0, 50000, 2000), 0.0f) << "processed again";
}

// The host keeps the plug-in's own state blob inside its own document ("VST3PluginState", the
// component's state in "IComponent"). These two open and make that wrapping.
std::unique_ptr<juce::XmlElement> pluginDocument (const juce::MemoryBlock& hostState)
{
    const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock component;
    if (head == nullptr || head->getChildByName ("IComponent") == nullptr
        || ! component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText()))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

// A state with samples in two slots, saved from one instance of the bundle and restored into a
// second one (the first is gone, as when a project is reopened), saves again to the same bytes and
// plays the same output.
TEST (BundleState, SamplesSurviveASaveAndARestoreIntoAnotherInstance)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vantrelo-bundle-state-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    juce::StringArray files;
    for (const auto& [name, amplitude] : { std::pair ("kick_v2.wav", 0.4f), std::pair ("kick_v9.wav", 0.9f), std::pair ("snare.wav", 0.6f) })
    {
        juce::AudioBuffer<float> hit (1, 4410);
        for (int i = 0; i < hit.getNumSamples(); ++i)
            hit.setSample (0, i, amplitude * std::exp (-(float) i / 400.0f) * std::sin (0.05f * (float) i));
        files.add (folder.getChildFile (name).getFullPathName());
        ASSERT_TRUE (writeWav (folder.getChildFile (name), hit, 48000.0));
    }

    // Slot 0 in auto mode and slot 1 in manual mode, two cells each.
    juce::XmlElement document ("PARAMETERS");
    auto* matrix = document.createNewChildElement ("matrixState");
    matrix->setAttribute ("activeSlot", 1);
    for (int slot = 0; slot < 2; ++slot)
    {
        auto* s = matrix->createNewChildElement ("slot");
        s->setAttribute ("index", slot);
        s->setAttribute ("mode", slot);
        auto* cells = s->createNewChildElement ("state");
        cells->setAttribute ("name", slot == 0 ? "auto" : "manual");
        for (int i = 0; i < 2; ++i)
        {
            auto* cell = cells->createNewChildElement ("cell");
            cell->setAttribute ("col", 3 * i + slot);
            cell->setAttribute ("row", slot);
            cell->setAttribute ("path", files[i + slot]);
        }
    }
    juce::MemoryBlock authored;
    juce::AudioProcessor::copyXmlToBinary (document, authored);

    juce::AudioBuffer<float> input (2, 48000);
    input.clear();
    for (int start = 2400; start + 4800 < input.getNumSamples(); start += 9600)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 2400; ++i)
                input.setSample (c, start + i, 0.8f * std::exp (-(float) i / 300.0f) * std::sin (0.07f * (float) i));
    const ProcessOptions options;

    juce::String error;
    auto first = loadPlugin (bundle, options.sampleRate, options.blockSize, error);
    ASSERT_NE (first.instance, nullptr) << error;
    const auto authoredForHost = wrapStateForHost (authored);
    first.instance->setStateInformation (authoredForHost.getData(), (int) authoredForHost.getSize());
    juce::MemoryBlock saved;
    first.instance->getStateInformation (saved);
    const auto firstOutput = process (*first.instance, input, options);
    first.instance.reset();

    const auto xml = pluginDocument (saved);
    ASSERT_NE (xml, nullptr);
    const auto* savedMatrix = xml->getChildByName ("matrixState");
    ASSERT_NE (savedMatrix, nullptr);
    juce::StringArray savedCells;
    for (auto* slot : savedMatrix->getChildWithTagNameIterator ("slot"))
        for (auto* list : slot->getChildIterator())
            for (auto* cell : list->getChildIterator())
                savedCells.add (slot->getStringAttribute ("index") + " " + list->getStringAttribute ("name") + " "
                                + cell->getStringAttribute ("col") + "," + cell->getStringAttribute ("row") + " "
                                + juce::File (cell->getStringAttribute ("path")).getFileName());
    EXPECT_EQ (savedCells, juce::StringArray ({ "0 auto 0,0 kick_v2.wav", "0 auto 3,0 kick_v9.wav",
                                                "1 manual 1,1 kick_v9.wav", "1 manual 4,1 snare.wav" }));

    auto second = loadPlugin (bundle, options.sampleRate, options.blockSize, error);
    ASSERT_NE (second.instance, nullptr) << error;
    second.instance->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock savedAgain;
    second.instance->getStateInformation (savedAgain);
    EXPECT_EQ (savedAgain, saved);

    const auto secondOutput = process (*second.instance, input, options);
    int differences = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            differences += juce::exactlyEqual (firstOutput.getSample (c, i), secondOutput.getSample (c, i)) ? 0 : 1;
    EXPECT_EQ (differences, 0);

    folder.deleteRecursively();
}

// A kit restored by the command-line host that names damaged-ixml.wav (found by the WAV fuzz target: an
// iXML chunk whose text is lead bytes without their continuation bytes, and no format chunk) and an
// impulse with such an iXML chunk after its audio. Reading that text once read past its heap block, in
// the sanitizer build's bundle on every restore. The damaged file is left out by validation's own rule;
// the impulse plays on every hit, as in the impulse kit.
TEST (BundleState, SampleFilesWithTextThatIsNotUtf8RestoreThroughTheHost)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vantrelo-bundle-text-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());

    const auto fixture = juce::File (VANTRELO_TEST_FIXTURES_DIR).getChildFile ("damaged-ixml.wav");
    const auto damaged = folder.getChildFile ("damaged-ixml.wav");
    ASSERT_TRUE (fixture.copyFileTo (damaged));

    juce::AudioBuffer<float> impulse (1, 480);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    const auto impulseFile = folder.getChildFile ("impulse.wav");
    ASSERT_TRUE (writeWav (impulseFile, impulse, 48000.0));

    // The fixture's iXML chunk (its text is the 51 bytes after the chunk's header), appended with its
    // pad byte; the RIFF length grows by the chunk.
    juce::MemoryBlock fixtureBytes, wav;
    ASSERT_TRUE (fixture.loadFileAsData (fixtureBytes));
    ASSERT_TRUE (impulseFile.loadFileAsData (wav));
    ASSERT_EQ (71u, fixtureBytes.getSize());
    const char chunkHeader[] = { 'i', 'X', 'M', 'L', 51, 0, 0, 0 };
    wav.append (chunkHeader, sizeof (chunkHeader));
    wav.append (static_cast<const char*> (fixtureBytes.getData()) + 20, 51);
    wav.append ("", 1);
    const auto riffLength = (uint32_t) wav.getSize() - 8;
    for (int i = 0; i < 4; ++i)
        wav[4 + i] = (char) (uint8_t) (riffLength >> (8 * i));
    ASSERT_TRUE (impulseFile.replaceWithData (wav.getData(), wav.getSize()));

    const auto state = folder.getChildFile ("kit.state");
    const auto hostState = wrapStateForHost (makeKitDocument ({ { 0, 11, 0, impulseFile }, { 0, 10, 0, damaged } }));
    ASSERT_TRUE (state.replaceWithData (hostState.getData(), hostState.getSize()));

    const auto run = vantrelo::test::runProcess ({ VANTRELO_HOST_PATH, "process", bundle.getFullPathName(), "--generate", "clicks",
                                                   "--seconds", "2", "--rate", "48000", "--block", "512", "--playing",
                                                   "--param", "Mix=100", "--state-in", state.getFullPathName() });
    EXPECT_EQ (0, run.exitCode) << run.output;
    EXPECT_EQ (juce::String ("6001"), run["first non-zero input sample"]) << run.output;
    const auto firstOutput = run["first non-zero output sample"].getIntValue();
    EXPECT_GE (firstOutput, 7115 + 512) << run.output;
    EXPECT_LE (firstOutput, 7117 + 512) << run.output;
    EXPECT_GT (run["output peak"].getFloatValue(), 0.0f) << run.output;

    folder.deleteRecursively();
}

// The cells a host state file's plug-in document names, as "slot table col,row file enabled source", and
// its list of the active slot's loaded files (by file name).
struct SavedKit
{
    juce::StringArray cells, selectedFiles;
};

SavedKit savedKitIn (const juce::File& hostStateFile)
{
    SavedKit kit;
    juce::MemoryBlock bytes;
    if (! hostStateFile.loadFileAsData (bytes))
        return kit;
    const auto xml = pluginDocument (bytes);
    if (xml == nullptr)
        return kit;
    for (const auto& path : juce::StringArray::fromLines (xml->getStringAttribute ("selectedSampleFiles")))
        if (path.isNotEmpty())
            kit.selectedFiles.add (juce::File (path).getFileName());
    if (const auto* matrix = xml->getChildByName ("matrixState"))
        for (auto* slot : matrix->getChildWithTagNameIterator ("slot"))
            for (auto* list : slot->getChildWithTagNameIterator ("state"))
                for (auto* cell : list->getChildWithTagNameIterator ("cell"))
                    kit.cells.add (slot->getStringAttribute ("index") + " " + list->getStringAttribute ("name") + " "
                                   + cell->getStringAttribute ("col") + "," + cell->getStringAttribute ("row") + " "
                                   + juce::File (cell->getStringAttribute ("path")).getFileName() + " "
                                   + cell->getStringAttribute ("enabled", "1") + " " + cell->getStringAttribute ("source", "0"));
    return kit;
}

// The demo kit restored by the command-line host while two of its files are away (a sample drive not
// mounted yet, a renamed folder): the state the host saves names all twelve cells; restored from that
// state once the files are back, the whole kit loads and plays as the kit that never missed a file.
TEST (BundleState, SamplesMissingAtARestoreStayInTheSavedStateAndLoadOnceBack)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vantrelo-bundle-missing-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    const auto kit = folder.getChildFile ("kit"), away = folder.getChildFile ("away");
    const auto made = vantrelo::test::runProcess ({ VANTRELO_HOST_PATH, "make-demo-kit", kit.getFullPathName() });
    ASSERT_EQ (made.exitCode, 0) << made.output;
    ASSERT_TRUE (away.createDirectory());
    const juce::StringArray moved { "Kick_V1_RR1.wav", "Snare_V2_RR1.wav" };

    const auto process = [&] (const juce::File& stateIn, const juce::String& name)
    {
        return vantrelo::test::runProcess ({ VANTRELO_HOST_PATH, "process", bundle.getFullPathName(), "--generate", "clicks", "--seconds", "2",
                                             "--rate", "48000", "--block", "512", "--playing", "--state-in", stateIn.getFullPathName(),
                                             "--state-out", folder.getChildFile (name + ".state").getFullPathName(),
                                             "--out", folder.getChildFile (name + ".wav").getFullPathName() });
    };

    // The kit as made, every file there.
    const auto whole = process (kit.getChildFile ("demo-kit.state"), "whole");
    ASSERT_EQ (whole.exitCode, 0) << whole.output;
    const auto wholeKit = savedKitIn (folder.getChildFile ("whole.state"));
    ASSERT_EQ (wholeKit.cells.size(), 12) << wholeKit.cells.joinIntoString ("\n");
    ASSERT_EQ (wholeKit.selectedFiles.size(), 8);

    // Two files away: the saved state still names all twelve cells; the active slot's loaded files are seven.
    for (const auto& name : moved)
        ASSERT_TRUE (kit.getChildFile (name).moveFileTo (away.getChildFile (name)));
    const auto missing = process (kit.getChildFile ("demo-kit.state"), "missing");
    ASSERT_EQ (missing.exitCode, 0) << missing.output;
    const auto missingKit = savedKitIn (folder.getChildFile ("missing.state"));
    EXPECT_EQ (missingKit.cells.joinIntoString ("\n"), wholeKit.cells.joinIntoString ("\n"));
    EXPECT_EQ (missingKit.selectedFiles.size(), 7);
    EXPECT_FALSE (missingKit.selectedFiles.contains ("Kick_V1_RR1.wav"));

    // Saved again while they are still away: the same kit.
    const auto again = process (folder.getChildFile ("missing.state"), "again");
    ASSERT_EQ (again.exitCode, 0) << again.output;
    EXPECT_EQ (savedKitIn (folder.getChildFile ("again.state")).cells.joinIntoString ("\n"), wholeKit.cells.joinIntoString ("\n"));

    // The files back, the state saved while they were away restores the whole kit, which plays exactly as
    // the kit that never missed a file.
    for (const auto& name : moved)
        ASSERT_TRUE (away.getChildFile (name).moveFileTo (kit.getChildFile (name)));
    const auto back = process (folder.getChildFile ("again.state"), "back");
    ASSERT_EQ (back.exitCode, 0) << back.output;
    const auto backKit = savedKitIn (folder.getChildFile ("back.state"));
    EXPECT_EQ (backKit.cells.joinIntoString ("\n"), wholeKit.cells.joinIntoString ("\n"));
    EXPECT_EQ (backKit.selectedFiles.joinIntoString ("\n"), wholeKit.selectedFiles.joinIntoString ("\n"));

    juce::MemoryBlock wholeOutput, missingOutput, backOutput;
    ASSERT_TRUE (folder.getChildFile ("whole.wav").loadFileAsData (wholeOutput));
    ASSERT_TRUE (folder.getChildFile ("missing.wav").loadFileAsData (missingOutput));
    ASSERT_TRUE (folder.getChildFile ("back.wav").loadFileAsData (backOutput));
    EXPECT_FALSE (missingOutput == wholeOutput) << "the track plays the files that were away";
    EXPECT_GT (back["output peak"].getFloatValue(), 0.0f) << back.output;
    EXPECT_TRUE (backOutput == wholeOutput) << "the restored kit plays otherwise than the whole kit";

    folder.deleteRecursively();
}

// Two copies of the bundle in one host process, linked to each other: the snare instance's weak copy of
// the kick (bleed) is suppressed because the kick instance saw the same hit stronger, while each plays its own
// strong hits. With the link off, the bleed plays.
TEST (BundleLink, LinkedInstancesSuppressABleedHit)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vantrelo-bundle-link-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    const auto sampleFile = folder.getChildFile ("hit.wav");
    juce::AudioBuffer<float> sample (1, 2400);
    for (int i = 0; i < sample.getNumSamples(); ++i)
        sample.setSample (0, i, std::exp (-(float) i / 200.0f) * std::sin (0.09f * (float) i));
    ASSERT_TRUE (writeWav (sampleFile, sample, 48000.0));

    auto stateFor = [&] (const char* ownId, const char* linkedId)
    {
        auto document = makeKitDocument ({ { 0, 6, 0, sampleFile } });
        document.setAttribute ("instanceLinkId", ownId);
        document.setAttribute ("selectedInstanceLinkIds", linkedId);
        return wrapStateForHost (document);
    };

    // A burst of the given amplitude at each start.
    auto burstTrack = [] (std::initializer_list<std::pair<int, float>> hits)
    {
        juce::AudioBuffer<float> track (2, 48000);
        track.clear();
        for (const auto& [start, amplitude] : hits)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 2400; ++i)
                    track.setSample (c, start + i, amplitude * std::exp (-(float) i / 300.0f) * std::sin (0.07f * (float) i));
        return track;
    };

    // Kick track: a strong hit at 12000. Snare track: the kick's bleed (weak, same time) and a strong snare at 30000.
    const auto kickInput = burstTrack ({ { 12000, 0.8f } });
    const auto snareInput = burstTrack ({ { 12000, 0.3f }, { 30000, 0.8f } });

    for (const auto linked : { true, false })
    {
        juce::String error;
        auto kick = loadPlugin (bundle, 48000.0, 512, error);
        ASSERT_NE (kick.instance, nullptr) << error;
        auto snare = loadPlugin (bundle, 48000.0, 512, error);
        ASSERT_NE (snare.instance, nullptr) << error;

        const auto kickState = stateFor ("AB1111", "AB2222");
        const auto snareState = stateFor ("AB2222", "AB1111");
        kick.instance->setStateInformation (kickState.getData(), (int) kickState.getSize());
        snare.instance->setStateInformation (snareState.getData(), (int) snareState.getSize());

        for (auto* plugin : { kick.instance.get(), snare.instance.get() })
        {
            auto* mode = findParameter (*plugin, "Instance Link Mode");
            ASSERT_NE (mode, nullptr);
            mode->setValueNotifyingHost (mode->getValueForText (linked ? "Hard" : "Off"));
        }

        SimplePlayHead kickHead, snareHead;
        kickHead.playing = snareHead.playing = true;
        kick.instance->setPlayHead (&kickHead);
        snare.instance->setPlayHead (&snareHead);
        kick.instance->prepareToPlay (48000.0, 512);
        snare.instance->prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> kickOut (2, 48000), snareOut (2, 48000);
        juce::MidiBuffer midi;
        for (int start = 0; start < 48000; start += 512)
        {
            const auto n = std::min (512, 48000 - start);
            for (auto [plugin, input, output, head] : { std::tuple (kick.instance.get(), &kickInput, &kickOut, &kickHead),
                                                        std::tuple (snare.instance.get(), &snareInput, &snareOut, &snareHead) })
            {
                juce::AudioBuffer<float> block (2, n);
                for (int c = 0; c < 2; ++c)
                    block.copyFrom (c, 0, *input, c, start, n);
                plugin->processBlock (block, midi);
                for (int c = 0; c < 2; ++c)
                    output->copyFrom (c, start, block, c, 0, n);
                head->timeInSamples += n;
            }
        }
        kick.instance->releaseResources();
        snare.instance->releaseResources();
        kick.instance->setPlayHead (nullptr);
        snare.instance->setPlayHead (nullptr);

        // Output around the bleed hit (delayed by the latency) and around the snare hit.
        const auto latency = snare.instance->getLatencySamples();
        auto peakAround = [] (const juce::AudioBuffer<float>& b, int start) { return b.getMagnitude (start - 200, 3000); };
        EXPECT_GT (peakAround (kickOut, 12000 + latency), 0.1f);
        EXPECT_GT (peakAround (snareOut, 30000 + latency), 0.1f);
        if (linked)
            EXPECT_EQ (peakAround (snareOut, 12000 + latency), 0.0f) << "the bleed hit was played";
        else
            EXPECT_GT (peakAround (snareOut, 12000 + latency), 0.1f) << "without the link the bleed hit plays";
    }

    folder.deleteRecursively();
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);   // the host's message loop, one step
}

namespace
{
// Bytes the process has allocated and not freed (the C library's count, which the loaded bundle shares).
int64_t heapInUse()
{
    const auto info = mallinfo2();
    return (int64_t) info.uordblks + (int64_t) info.hblkhd;
}
} // namespace

// A kit of 4 × 48 one-second stereo samples restored through the bundle: a hundred different states (as
// edits and undo steps reach a host) and twenty restores of the same state, with the audio thread and the
// message loop running in between, hold the kit's decoded audio once.
TEST (BundleMemory, RestoredSamplesCostTheirDecodedAudioOnce)
{
    {
        const auto before = heapInUse();
        std::vector<char> probe (16 << 20, 1);
        if (heapInUse() - before < (int64_t) probe.size())
            GTEST_SKIP() << "the allocator does not report its use";
    }

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vantrelo-bundle-memory-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    constexpr int perSlot = 48;
    constexpr double rate = 48000.0;
    std::vector<KitCell> kit;
    for (int slot = 0; slot < 4; ++slot)
        for (int i = 0; i < perSlot; ++i)
        {
            juce::AudioBuffer<float> sample (2, (int) rate);
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < sample.getNumSamples(); ++k)
                    sample.setSample (c, k, (0.05f + 0.015f * (float) i) * std::sin (0.01f * (float) (k * (i + 1))));
            const auto file = folder.getChildFile ("s" + juce::String (slot) + "_" + juce::String (i) + ".wav");
            ASSERT_TRUE (writeWav (file, sample, rate));
            kit.push_back ({ slot, i % 12, i / 12, file });
        }
    const int64_t kitAudio = 4 * perSlot * 2 * (int64_t) rate * (int64_t) sizeof (float);
    const auto fullState = wrapStateForHost (makeKitDocument (kit));

    juce::String error;
    auto loaded = loadPlugin (bundle, rate, 512, error);
    ASSERT_NE (loaded.instance, nullptr) << error;
    auto& plugin = *loaded.instance;
    plugin.prepareToPlay (rate, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    const auto runAWhile = [&]
    {
        for (int i = 0; i < 8; ++i)
        {
            block.clear();
            plugin.processBlock (block, midi);
        }
        while (juce::detail::dispatchNextMessageOnSystemQueue (true)) {}   // the host's pending messages
    };
    runAWhile();
    const auto baseline = heapInUse();

    const auto restore = [&] (const juce::MemoryBlock& state)
    {
        plugin.setStateInformation (state.getData(), (int) state.getSize());
        runAWhile();
    };
    const auto expectWithinBound = [&] (const std::string& when)
    {
        const auto held = heapInUse() - baseline;
        EXPECT_LE (held, kitAudio + kitAudio / 10)
            << when << ": " << (double) held / 1e6 << " MB held for a kit of " << (double) kitAudio / 1e6 << " MB";
    };

    restore (fullState);
    EXPECT_GE (heapInUse() - baseline, kitAudio) << "the kit is loaded";
    expectWithinBound ("after the first restore");

    // A hundred states that each leave out some cells and move others.
    for (int edit = 0; edit < 100; ++edit)
    {
        auto cells = kit;
        cells.erase (cells.begin() + (edit * 7) % (int) cells.size());
        auto& moved = cells[(size_t) ((edit * 13) % (int) cells.size())];
        moved.row = 4;
        restore (wrapStateForHost (makeKitDocument (cells)));
    }
    expectWithinBound ("after a hundred edited states");

    for (int i = 0; i < 20; ++i)
    {
        restore (fullState);
        expectWithinBound ("after restore " + std::to_string (i + 1));
    }

    plugin.releaseResources();
    loaded.instance.reset();
    folder.deleteRecursively();
}
