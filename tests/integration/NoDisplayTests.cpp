// The built bundle in the command-line host with no display named (DISPLAY unset or empty, as in a render
// job or a headless host on a server): neither the host nor the plug-in opens a connection to any X
// server, not even to the ":0" that nobody named; the plug-in plays, saves and restores its state and
// calls into the host as it does with a display; and a host that asks for its editor gets none. Every run
// is traced by strace, which records each connect that the host, the plug-in and their threads make,
// whether a server answers or not: no X server needs to be there, or not to be there, for the test.
#include "ProcessRun.h"

#include <gtest/gtest.h>

namespace
{
using vantrelo::test::TracedRun;

const juce::File bundle { VANTRELO_BUNDLE_PATH };
const juce::File host { VANTRELO_HOST_PATH };

// The environments that name no display.
const juce::StringArray noDisplayNamed[] = { { "-u", "DISPLAY" }, { "DISPLAY=" } };

class NoDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (juce::File ("/usr/bin/strace").existsAsFile()) << "needs strace (scripts/setup-deps.sh installs it)";
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    // The host run with these arguments in that environment, traced.
    TracedRun runHost (const juce::StringArray& environment, const juce::StringArray& arguments)
    {
        juce::StringArray command { host.getFullPathName() };
        command.addArray (arguments);
        return vantrelo::test::runTracingXConnections (environment, command, folder.getChildFile ("trace-" + juce::String (++runs) + ".txt"));
    }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("vantrelo-no-display-" + juce::Uuid().toString());
    int runs = 0;
};

// A display that no server serves here: the first number from 4000 on without a socket of that name.
juce::String displayWithoutServer()
{
    int number = 4000;
    while (juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists())
        ++number;
    return ":" + juce::String (number);
}

// A host asks for the editor's view (createView), as before it opens a window for it. With no display
// named, nothing tries to reach an X server and the host gets no view. The same run with a display named
// (one no server serves) shows that the trace sees a connection when there is one to see.
TEST_F (NoDisplay, AHostAskingForTheEditorGetsNoneAndNoConnectionIsOpened)
{
    for (const auto& environment : noDisplayNamed)
    {
        const auto traced = runHost (environment, { "info", bundle.getFullPathName(), "--ask-editor" });
        SCOPED_TRACE (environment.joinIntoString (" "));
        ASSERT_TRUE (traced.traced) << traced.run.output;
        EXPECT_EQ (0, traced.run.exitCode) << traced.run.output;
        EXPECT_EQ (juce::String ("Vantrelo"), traced.run["name"]) << traced.run.output;
        EXPECT_EQ (juce::String ("none"), traced.run["editor"]) << traced.run.output;
        EXPECT_TRUE (traced.xConnections.isEmpty()) << traced.xConnections.joinIntoString ("\n");
    }

    const auto named = runHost ({ "DISPLAY=" + displayWithoutServer() }, { "info", bundle.getFullPathName(), "--ask-editor" });
    ASSERT_TRUE (named.traced) << named.run.output;
    EXPECT_EQ (0, named.run.exitCode) << named.run.output;
    EXPECT_EQ (juce::String ("none"), named.run["editor"]) << "no server, no editor\n" << named.run.output;
    EXPECT_FALSE (named.xConnections.isEmpty()) << "with a display named, the trace shows no attempt to reach it";
}

// The impulse kit played and its state saved, then that state restored with Live Mode switched on (a
// latency change the host must hear of): with no display named, exactly the same outputs and latencies as
// with the display the tests run with (the saved state differs between any two runs, by the instance's
// own identity, so its restore is what is compared), no call into the host from another thread than its
// own, and no connection to an X server.
TEST_F (NoDisplay, AudioStatesAndHostCallsAreAsWithADisplay)
{
    const auto kit = folder.getChildFile ("kit");
    const auto made = vantrelo::test::runProcess ({ host.getFullPathName(), "make-impulse-kit", kit.getFullPathName() });
    ASSERT_EQ (0, made.exitCode) << made.output;

    struct Result
    {
        juce::MemoryBlock output, liveOutput;
        juce::String latency, liveLatency;
    };
    const auto play = [&] (const juce::StringArray& environment, const juce::String& name, bool expectNoConnection)
    {
        Result result;
        const auto out = folder.getChildFile (name + ".wav"), state = folder.getChildFile (name + ".state"),
                   liveOut = folder.getChildFile (name + "-live.wav");
        const auto first = runHost (environment, { "process", bundle.getFullPathName(), "--generate", "clicks", "--seconds", "2", "--rate",
                                                   "48000", "--block", "512", "--playing", "--param", "Mix=100", "--state-in",
                                                   kit.getChildFile ("impulse-kit.state").getFullPathName(), "--out",
                                                   out.getFullPathName(), "--state-out", state.getFullPathName() });
        const auto live = runHost (environment, { "process", bundle.getFullPathName(), "--generate", "clicks", "--seconds", "2", "--rate",
                                                  "48000", "--block", "512", "--playing", "--state-in", state.getFullPathName(), "--live",
                                                  "--out", liveOut.getFullPathName() });
        for (const auto* traced : { &first, &live })
        {
            EXPECT_TRUE (traced->traced) << traced->run.output;
            EXPECT_EQ (0, traced->run.exitCode) << traced->run.output;
            EXPECT_EQ (juce::String ("0"), traced->run["calls into the host from another thread"]) << traced->run.output;
            if (expectNoConnection)
                EXPECT_TRUE (traced->xConnections.isEmpty()) << traced->xConnections.joinIntoString ("\n");
        }
        const auto firstOutput = first.run["first non-zero output sample"].getIntValue();
        EXPECT_GE (firstOutput, 7115 + 512) << first.run.output;
        EXPECT_LE (firstOutput, 7117 + 512) << first.run.output;
        EXPECT_TRUE (state.existsAsFile()) << first.run.output;
        EXPECT_TRUE (out.loadFileAsData (result.output) && liveOut.loadFileAsData (result.liveOutput));
        result.latency = first.run["latency"];
        result.liveLatency = live.run["latency"];
        return result;
    };

    const auto withDisplay = play ({}, "with-display", false);
    for (const auto& environment : noDisplayNamed)
    {
        SCOPED_TRACE (environment.joinIntoString (" "));
        const auto without = play (environment, "without-display", true);
        EXPECT_TRUE (without.output == withDisplay.output);
        EXPECT_TRUE (without.liveOutput == withDisplay.liveOutput);
        EXPECT_EQ (without.latency, withDisplay.latency);
        EXPECT_EQ (without.liveLatency, withDisplay.liveLatency);
        EXPECT_NE (without.latency, without.liveLatency) << "Live Mode changes the latency";
    }
}
} // namespace
