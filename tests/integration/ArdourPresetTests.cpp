// The built Vantrelo.vst3 in Ardour 7 (Debian's `ardour`), driven headless by ardour7-lua on the "None
// (Dummy)" backend: a preset saved and loaded again through Ardour's own preset calls. Ardour 7.3 holds a
// lock of its own while it restores a preset and takes it again when the plug-in asks it to refresh its
// parameters, so a plug-in that asks from inside the restore freezes it for good.
//
// Everything Ardour writes (its configuration, its plug-in cache, the presets, the session) goes to a
// temporary home of the test's own. Ardour and its scanner run with no display named, as on a server:
// neither they nor the plug-in may open a connection to an X server (strace records every connect they
// try), whatever server the machine runs.
#include "ArdourSupport.h"
#include "ProcessRun.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>

namespace
{
const juce::File bundle { VANTRELO_BUNDLE_PATH };
const juce::File host { VANTRELO_HOST_PATH };
const juce::File ardourLua { VANTRELO_ARDOUR_LUA };
const juce::File ardourScanner { VANTRELO_ARDOUR_VST3_SCANNER };
const juce::File script { VANTRELO_ARDOUR_PRESET_SCRIPT };
const juce::File kitSessionScript { VANTRELO_ARDOUR_KIT_SESSION_SCRIPT };

// How long Ardour may take for the whole script: a run takes a few seconds; a recall that never returns
// takes all of it.
constexpr int ardourSecondsBound = 240;

// The component's state in a host's saved state (the "VST3PluginState" document of `make-demo-kit`).
juce::MemoryBlock componentStateOf (const juce::File& hostState)
{
    juce::MemoryBlock bytes, state;
    if (hostState.loadFileAsData (bytes))
        if (const auto document = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize()))
            if (auto* component = document->getChildByName ("IComponent"))
                state.fromBase64Encoding (component->getAllSubText());
    return state;
}

// The component's state in a .vstpreset file: the chunk the list names "Comp".
juce::MemoryBlock componentStateOfPreset (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() < 48 || std::memcmp (bytes.getData(), "VST3", 4) != 0)
        return {};
    juce::MemoryInputStream in (bytes, false);
    in.setPosition (40);
    in.setPosition (in.readInt64());
    char id[4] {};
    if (in.read (id, 4) != 4 || std::memcmp (id, "List", 4) != 0)
        return {};
    for (auto count = in.readInt(); count > 0 && ! in.isExhausted(); --count)
    {
        char chunk[4] {};
        in.read (chunk, 4);
        const auto offset = in.readInt64();
        const auto size = in.readInt64();
        if (std::memcmp (chunk, "Comp", 4) == 0 && offset >= 0 && size >= 0 && (juce::uint64) (offset + size) <= bytes.getSize())
            return { (const char*) bytes.getData() + offset, (size_t) size };
    }
    return {};
}

// The plug-in's own document in a component state (the state JUCE's client writes ends with data of its
// own, after the document).
juce::ValueTree documentOf (const juce::MemoryBlock& componentState)
{
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize()))
        return juce::ValueTree::fromXml (*xml);
    return {};
}

// The cells a plug-in document names, as "slot table col,row file", and the files of its active slot
// that loaded (its "selectedSampleFiles"), by file name.
juce::StringArray kitCellsOf (const juce::ValueTree& document)
{
    juce::StringArray cells;
    for (const auto& matrix : document)
        if (matrix.hasType ("matrixState"))
            for (const auto& slot : matrix)
                for (const auto& table : slot)
                    for (const auto& cell : table)
                        cells.add (slot["index"].toString() + " " + table["name"].toString() + " " + cell["col"].toString() + ","
                                   + cell["row"].toString() + " " + juce::File (cell["path"].toString()).getFileName());
    return cells;
}

juce::StringArray loadedFilesOf (const juce::ValueTree& document)
{
    juce::StringArray files;
    for (const auto& path : juce::StringArray::fromLines (document["selectedSampleFiles"].toString()))
        if (path.isNotEmpty())
            files.add (juce::File (path).getFileName());
    return files;
}

float parameterValue (const juce::ValueTree& document, const juce::String& id)
{
    const auto param = document.getChildWithProperty ("id", id);
    return param.isValid() ? (float) param.getProperty ("value") : std::numeric_limits<float>::quiet_NaN();
}

class ArdourPresets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (juce::File ("/usr/bin/strace").existsAsFile()) << "needs strace (scripts/setup-deps.sh installs it)";
        ASSERT_TRUE (ardourLua.existsAsFile() && ardourScanner.existsAsFile())
            << "needs Ardour 7 (Debian's ardour package, which scripts/setup-deps.sh installs): "
            << ardourLua.getFullPathName() << ", " << ardourScanner.getFullPathName();
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::StringArray withEnvironment (const juce::StringArray& command) const { return ardour.withEnvironment (command, bundle); }

    // Ardour's plug-in cache, which ardour7-lua reads without scanning, made by Ardour's scanner with no
    // display named (which reaches for no X server). Ardour takes an entry for outdated unless it is newer
    // than the module, to the second: a module built within the second before the scan (a build just before
    // the test) would be left out.
    void indexBundle()
    {
        const auto scan = vantrelo::test::runTracingXConnections ({}, withEnvironment ({ ardourScanner.getFullPathName(), "-q", "-f", bundle.getFullPathName() }),
                                                                  folder.getChildFile ("scan-connections.txt"));
        const auto& scanned = scan.run;
        ASSERT_TRUE (scan.traced) << scanned.output;
        ASSERT_EQ (scanned.exitCode, 0) << scanned.output;
        EXPECT_TRUE (scan.xConnections.isEmpty()) << "the scan, with no display named:\n" << scan.xConnections.joinIntoString ("\n");
        const auto dated = ardour.dateCacheEntry (bundle);
        ASSERT_TRUE (dated.isEmpty()) << dated << "\n" << scanned.output;
    }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("vantrelo-ardour-" + juce::Uuid().toString());
    const vantrelo::test::ArdourHome ardour { folder };
    const juce::File presets = ardour.presets();
};

// A kit loaded through a preset, parameters set through Ardour's controls and saved as preset "x"; then
// the kit removed and the parameters changed; then "x" loaded again, all before any editor exists. Every
// load returns (a plug-in that asks Ardour 7.3 to refresh its parameters from inside the restore freezes
// the first one), Ardour's parameter values and its controls' values are those of the preset as the
// recall returns, and the plug-in's state saved after the recall is the preset's, byte for byte: the kit,
// the parameters and everything else.
TEST_F (ArdourPresets, RecallReturnsAndRestoresTheSavedState)
{
    const auto kit = folder.getChildFile ("kit");
    const auto made = vantrelo::test::runProcess ({ host.getFullPathName(), "make-demo-kit", kit.getFullPathName() });
    ASSERT_EQ (made.exitCode, 0) << made.output;
    const auto kitState = componentStateOf (kit.getChildFile ("demo-kit.state"));
    ASSERT_GT (kitState.getSize(), 0u);
    ASSERT_TRUE (ardour.writePreset ("kit", kitState));

    indexBundle();
    if (HasFatalFailure())
        return;

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto session = vantrelo::test::runTracingXConnections (
        {},
        withEnvironment ({ "timeout", "--kill-after=10", juce::String (ardourSecondsBound), ardourLua.getFullPathName(),
                           script.getFullPathName(), folder.getChildFile ("session").getFullPathName(), presets.getFullPathName(),
                           kit.getChildFile ("Kick_V1_RR1.wav").getFullPathName() }),
        folder.getChildFile ("session-connections.txt"));
    const auto& ardour = session.run;
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    ASSERT_TRUE (session.traced) << ardour.output;

    ASSERT_NE (ardour.exitCode, 124) << "Ardour did not finish within " << ardourSecondsBound << " s, last step: "
                                     << ardour["loading"] << " (a preset load that never returns)\n" << ardour.output;
    ASSERT_EQ (ardour["plugin"], "Vantrelo") << ardour.output;
    EXPECT_TRUE (ardour["loaded kit"].startsWith ("true")) << ardour.output;
    EXPECT_TRUE (ardour["loaded fresh"].startsWith ("true")) << ardour.output;
    EXPECT_TRUE (ardour["loaded x"].startsWith ("true")) << ardour.output;
    ASSERT_EQ (ardour["done"], "yes") << ardour.output;
    const juce::String settingA { "Mix=0.250000, Leveling=0.500000, Phase Invert=1.000000, RR Mode=1.000000" };
    EXPECT_EQ (ardour["host values"], settingA) << ardour.output;
    EXPECT_EQ (ardour["control values"], settingA) << ardour.output;
    // Every recall here is made before any editor exists (ardour7-lua opens none), while the plug-in's
    // messages run on a thread of its own: the values are the preset's as the recall returns, read by
    // Ardour itself, with no refresh asked by the plug-in from another thread than Ardour's.
    EXPECT_EQ (ardour["host values as the recall returns"], settingA) << ardour.output;
    EXPECT_EQ (ardour["control values as the recall returns"], settingA) << ardour.output;

    // The preset holds what the script set: the kit and setting A.
    const auto saved = componentStateOfPreset (presets.getChildFile ("x.vstpreset"));
    const auto document = documentOf (saved);
    ASSERT_TRUE (document.isValid()) << "x.vstpreset";
    EXPECT_TRUE (document.getProperty ("selectedSampleFiles").toString().contains (kit.getFullPathName()));
    EXPECT_FLOAT_EQ (parameterValue (document, "mix"), 0.25f);
    EXPECT_FLOAT_EQ (parameterValue (document, "leveling"), 0.5f);
    EXPECT_FLOAT_EQ (parameterValue (document, "phaseInvert"), 1.0f);
    EXPECT_FLOAT_EQ (parameterValue (document, "rrMode"), 2.0f);

    // The state after the recall is the preset's.
    const auto after = componentStateOfPreset (presets.getChildFile ("after.vstpreset"));
    EXPECT_GT (after.getSize(), 0u);
    EXPECT_TRUE (after == saved) << "after the recall:\n" << documentOf (after).toXmlString() << "\nthe preset:\n"
                                 << document.toXmlString();

    // Ardour played the plug-in, saved and recalled its presets with no display named, and nothing in it
    // reached for an X server.
    EXPECT_TRUE (session.xConnections.isEmpty()) << "the session, with no display named:\n" << session.xConnections.joinIntoString ("\n");

    std::cout << "Ardour run: " << juce::String (seconds, 1) << " s" << std::endl;
}

// The demo kit in a session, saved while every file is there; the session opened and saved again while one
// of the kit's files is away (a sample drive not mounted yet); opened once more after the file came back,
// each in a run of its own. The state Ardour saved while the file was away names every cell of the kit, and
// the plug-in of the last run holds the whole kit again, the file that was away loaded.
TEST_F (ArdourPresets, ASessionSavedWhileASampleWasMissingHoldsTheWholeKitOnceItIsBack)
{
    const auto kit = folder.getChildFile ("kit"), away = folder.getChildFile ("away");
    const auto made = vantrelo::test::runProcess ({ host.getFullPathName(), "make-demo-kit", kit.getFullPathName() });
    ASSERT_EQ (made.exitCode, 0) << made.output;
    ASSERT_TRUE (ardour.writePreset ("kit", componentStateOf (kit.getChildFile ("demo-kit.state"))));
    indexBundle();
    if (HasFatalFailure())
        return;

    // One step of the script; the plug-in's state as the step left it (its probe preset's document).
    const auto runStep = [&] (const juce::String& step, const juce::String& probe)
    {
        const auto ardour = vantrelo::test::runProcess (withEnvironment ({ "timeout", "--kill-after=10", juce::String (ardourSecondsBound),
                                                                           ardourLua.getFullPathName(), kitSessionScript.getFullPathName(), step,
                                                                           folder.getChildFile ("session").getFullPathName(), "kit-session",
                                                                           presets.getFullPathName(), step == "create" ? "kit" : "-", probe }));
        EXPECT_NE (ardour.exitCode, 124) << "Ardour did not finish within " << ardourSecondsBound << " s\n" << ardour.output;
        EXPECT_EQ (ardour["plugin"], "Vantrelo") << ardour.output;
        EXPECT_EQ (ardour["saved"], "0") << ardour.output;
        EXPECT_EQ (ardour["done"], "yes") << ardour.output;
        return documentOf (componentStateOfPreset (presets.getChildFile (probe + ".vstpreset")));
    };

    const auto created = runStep ("create", "created");
    const auto wholeKit = kitCellsOf (created);
    ASSERT_EQ (wholeKit.size(), 12) << created.toXmlString();
    ASSERT_TRUE (loadedFilesOf (created).contains ("Kick_V1_RR1.wav")) << created.toXmlString();

    ASSERT_TRUE (away.createDirectory() && kit.getChildFile ("Kick_V1_RR1.wav").moveFileTo (away.getChildFile ("Kick_V1_RR1.wav")));
    const auto whileAway = runStep ("reopen", "while-away");
    EXPECT_EQ (kitCellsOf (whileAway).joinIntoString ("\n"), wholeKit.joinIntoString ("\n")) << "the state saved while the file was away";
    EXPECT_FALSE (loadedFilesOf (whileAway).contains ("Kick_V1_RR1.wav"));

    ASSERT_TRUE (away.getChildFile ("Kick_V1_RR1.wav").moveFileTo (kit.getChildFile ("Kick_V1_RR1.wav")));
    const auto back = runStep ("reopen", "back");
    EXPECT_EQ (kitCellsOf (back).joinIntoString ("\n"), wholeKit.joinIntoString ("\n"));
    EXPECT_EQ (loadedFilesOf (back).joinIntoString ("\n"), loadedFilesOf (created).joinIntoString ("\n"));
}
} // namespace
