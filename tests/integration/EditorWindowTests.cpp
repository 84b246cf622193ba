// The plug-in's editor shown by the headless host the way a Linux VST3 host shows it: the view embedded
// in an X11 window, the host's run loop serving the plug-in's descriptors and timers, a screenshot of
// the window, then the view removed and the module unloaded. Needs an X display (scripts/test.sh runs
// the tests under xvfb-run).
#include "HostSession.h"
#include "ProcessRun.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace
{
const juce::File bundle { VANTRELO_BUNDLE_PATH };
const juce::File host { VANTRELO_HOST_PATH };
const juce::File artifacts { VANTRELO_TEST_ARTIFACTS_DIR };

// The editor's size at each UI scale preset (100, 150 and 200 %), as the view reports it and the
// host's window takes it.
struct ScaleCase
{
    int preset;
    int width, height;
};
void PrintTo (const ScaleCase& c, std::ostream* out)
{
    *out << "preset " << c.preset << ", " << c.width << " x " << c.height;
}

const ScaleCase scaleCases[] = {
    { 0, 700, 400 },
    { 1, 1050, 600 },
    { 2, 1400, 800 },
};

// The fewest calls the host must make into the plug-in's run-loop handlers before a run ends. JUCE's
// timers (the editor's refresh timer among them) reach the plug-in's message thread as messages on the
// descriptor it registers with the host's run loop, so a host that never served it would make none;
// the editor's 16 ms refresh timer alone makes this many in half a second. A run lasts until the view
// is painted and the host has made that many calls, however long a busy machine takes.
constexpr int fewestRunLoopCalls = 30;

using HostRun = vantrelo::test::ProcessRun;

HostRun runHost (const juce::StringArray& arguments)
{
    juce::StringArray command { host.getFullPathName() };
    command.addArray (arguments);
    return vantrelo::test::runProcess (command);
}

// The facts of a finished editor session, as runHost gives them.
HostRun resultOf (const vantrelo::test::HostSession& session)
{
    return { session.exitCode, session.output, session.facts };
}

// "428x400" as a rectangle of that size.
juce::Rectangle<int> parseSize (const juce::String& text)
{
    return { text.upToFirstOccurrenceOf ("x", false, false).getIntValue(), text.fromFirstOccurrenceOf ("x", false, false).getIntValue() };
}

int distinctColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}

// The checks every editor run must pass: the view attached, sized and painted, the plug-in's timers
// driven by the host's loop, and everything given back at the end.
void expectCleanEditorRun (const HostRun& run, const juce::File& screenshot, juce::Rectangle<int> expectedSize)
{
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run["platform type X11EmbedWindowID"], "supported");

    const auto viewSize = parseSize (run["view size"]);
    EXPECT_EQ (viewSize, expectedSize) << run.output;
    EXPECT_EQ (parseSize (run["window size"]), viewSize) << "the host's window follows the view's size";

    const auto image = juce::ImageFileFormat::loadFrom (screenshot);
    ASSERT_TRUE (image.isValid()) << screenshot.getFullPathName() << "\n" << run.output;
    EXPECT_EQ (image.getBounds(), viewSize);
    EXPECT_GT (distinctColours (image), 16) << "the screenshot shows a painted editor, not a blank window";

    const auto runLoopCalls = run["event handler callbacks"].getIntValue() + run["timer callbacks"].getIntValue();
    EXPECT_GE (runLoopCalls, fewestRunLoopCalls) << run.output;

    EXPECT_EQ (run["removed"], "ok");
    EXPECT_EQ (run["left registered after removal"], "0 event handlers, 0 timers");
    EXPECT_EQ (run["frame references held by the plug-in"], "0");
    EXPECT_TRUE (run.output.contains ("\nunloaded\n")) << run.output;
    EXPECT_EQ (run["X errors"], "0") << run.output;
}

class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "needs an X display: run the tests under xvfb-run, as scripts/test.sh does";
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("vantrelo-editor-window-" + juce::Uuid().toString());
};

class EditorWindowAtScale : public EditorWindow, public ::testing::WithParamInterface<ScaleCase>
{
};

TEST_P (EditorWindowAtScale, OpensPaintsAndClosesCleanly)
{
    const auto scale = GetParam();
    const auto screenshot = folder.getChildFile ("editor.png");
    vantrelo::test::HostSession session (host, bundle, folder, {},
                                         { "--scale", juce::String (scale.preset), "--screenshot", screenshot.getFullPathName() });
    ASSERT_TRUE (session.waitFor ("painted").isNotEmpty()) << session.output;
    ASSERT_TRUE (session.ask ("calls " + juce::String (fewestRunLoopCalls), "calls").isNotEmpty()) << session.output;
    session.finish();
    const auto run = resultOf (session);

    EXPECT_TRUE (run["ui scale preset"].startsWith (juce::String (scale.preset) + " ")) << run.output;
    EXPECT_EQ (run["ui scale preset in the plug-in's state"], juce::String (scale.preset))
        << "the plug-in took the preset from the settings file the host wrote";
    expectCleanEditorRun (run, screenshot, { scale.width, scale.height });
}

INSTANTIATE_TEST_SUITE_P (Presets, EditorWindowAtScale, ::testing::ValuesIn (scaleCases),
                          [] (const auto& info) { return "preset" + std::to_string (info.param.preset); });

// The host unmaps its window for part of the run and keeps the view attached, as a host does that closes a
// plug-in's window, then maps it again: the run ends as cleanly as any, the editor paints the window again,
// and the host reports the CPU time of each stretch.
TEST_F (EditorWindow, HiddenForPartOfTheRunAndShownAgain)
{
    const auto screenshot = folder.getChildFile ("editor.png");
    const auto run = runHost ({ "editor", bundle.getFullPathName(), "--scale", "0", "--seconds", "2", "--hide-from", "0.6",
                                "--hide-until", "1.2", "--generate", "clicks", "--playing", "--screenshot",
                                screenshot.getFullPathName() });

    expectCleanEditorRun (run, screenshot, { scaleCases[0].width, scaleCases[0].height });
    EXPECT_TRUE (run["hidden"].contains ("window unmapped, view attached")) << run.output;
    EXPECT_TRUE (run["shown again"].startsWith ("at ")) << run.output;
    for (const juce::String stretch : { "cpu showing", "cpu hidden", "cpu showing again" })
    {
        EXPECT_TRUE (run[stretch].contains ("GUI thread") && run[stretch].contains ("audio thread")) << stretch << "\n" << run.output;
        EXPECT_TRUE (run[stretch + " GUI thread wakeups"].contains (" a second)")) << stretch << "\n" << run.output;
    }
    EXPECT_GT (run["audio"].getIntValue(), 0) << "the audio played on while the window was hidden: " << run.output;
}

// The scope's rectangle at 100 %: below the matrix strip, above the knob row.
const juce::Rectangle<int> scopeAt100 { 0, 136, 700, 136 };

bool isMarkerColour (juce::Colour c)
{
    return c.getRed() > 190 && c.getGreen() > 50 && c.getGreen() < 140 && c.getBlue() < 110;
}

bool isEnvelopeColour (juce::Colour c)
{
    return c.getRed() > 190 && c.getGreen() > 190 && c.getBlue() > 170;
}

// The columns of a picture where a hit marker stands (at least six marker pixels in the scope's height).
std::vector<int> markerColumnsOf (const juce::Image& picture)
{
    std::vector<int> columns;
    for (int x = scopeAt100.getX(); x < scopeAt100.getRight(); ++x)
    {
        int markerPixels = 0;
        for (int y = scopeAt100.getY(); y < scopeAt100.getBottom(); ++y)
            markerPixels += isMarkerColour (picture.getPixelAt (x, y)) ? 1 : 0;
        if (markerPixels >= 6)
            columns.push_back (x);
    }
    return columns;
}

// How far from the scope's newest column a marker must stand in the picture whose markers are checked: a
// hit reaching the scope's edge may show its marker before its envelope has come in.
constexpr int newestColumns = 70;
// And from its oldest column, past which the envelope of an old hit may have scrolled already.
constexpr int oldestColumns = 8;

// Where a host offers the plug-in its run loop, and from when: only through a view's frame while the view
// is attached (most hosts; one that shows no editor offers none), also through its component handler from
// the first view on (Ardour 7.3), or through its context from the start.
struct RunLoopOfferCase
{
    const char* offer;
    bool beforeView, afterRemoval; // whether the host offers its run loop then
};
void PrintTo (const RunLoopOfferCase& c, std::ostream* out)
{
    *out << c.offer;
}

const RunLoopOfferCase runLoopOfferCases[] = {
    { "frame", false, false },
    { "handler", false, true },
    { "context", true, true },
};

class CallsIntoTheHost : public EditorWindow, public ::testing::WithParamInterface<RunLoopOfferCase>
{
};

// Every call the plug-in makes into the host's component handler reaches the host promptly, whatever
// the host does meanwhile: on the host's thread wherever the host offers its run loop, and from the
// plug-in's own thread where it offers none (before any view, after the view was removed), never from
// inside one of the host's own calls into the controller (setComponentState, setParamNormalized,
// getParamNormalized). The calls here: the refresh a restore asks for, and the latency change that Live
// Mode switched by a parameter change makes (the host sets the parameter as its controls and automation
// do, and the processor switches at its next block), with no view, with the editor showing, with its
// window hidden, and after the view was removed, while the host makes no further call into the plug-in.
// The host prints each latency change as it arrives, with its thread.
TEST_P (CallsIntoTheHost, ReachTheHostInEveryStateOnItsThreadWhereItOffersOne)
{
    const auto& c = GetParam();
    const auto kit = folder.getChildFile ("kit");
    const auto made = runHost ({ "make-demo-kit", kit.getFullPathName() });
    ASSERT_EQ (made.exitCode, 0) << made.output;
    const auto state = kit.getChildFile ("demo-kit.state").getFullPathName();

    vantrelo::test::HostSession session (host, bundle, folder, {},
                                         { "--scale", "0", "--state-in", state, "--before-view", "600", "--generate", "clicks",
                                           "--host-run-loop", c.offer });
    const auto threadText = [] (bool offered) { return juce::String (offered ? "on the host's thread" : "from another thread"); };
    // Live Mode set by the host; the latency the host then hears of (at 48 kHz in blocks of 512: one block
    // and 3.5 ms in live mode, 23.2 ms and a block in studio mode), and on which thread.
    const auto switchLiveMode = [&] (bool live, bool offered, const char* stretch)
    {
        ASSERT_TRUE (session.ask (juce::String ("param Live Mode=") + (live ? "1" : "0"), "parameter set").isNotEmpty()) << session.output;
        const auto change = session.waitFor ("latency change");
        EXPECT_TRUE (change.startsWith (live ? "680 samples" : "1626 samples")) << stretch << ": " << change << "\n" << session.output;
        EXPECT_TRUE (change.endsWith (threadText (offered))) << stretch << ": " << change;
    };
    // A restore, and the refresh it asks for (restores close together may share one refresh, so the test
    // waits for one more than it saw).
    const auto restoreAndRefresh = [&]
    {
        const auto before = session.ask ("refreshes 0", "refreshes").getIntValue();
        ASSERT_TRUE (session.ask ("restore " + state, "restored state").isNotEmpty()) << session.output;
        ASSERT_TRUE (session.ask ("refreshes " + juce::String (before + 1), "refreshes").isNotEmpty()) << session.output;
    };

    // The restores happen in studio mode, the state's, so that they change no latency themselves.
    ASSERT_TRUE (session.waitFor ("restored state").isNotEmpty()) << session.output;
    ASSERT_TRUE (session.waitFor ("no editor").isNotEmpty()) << session.output;
    ASSERT_TRUE (session.waitFor ("latency change").startsWith ("1626 samples")) << "the latency the activation reports\n" << session.output;
    restoreAndRefresh();
    switchLiveMode (true, c.beforeView, "no view");

    ASSERT_TRUE (session.send ("open")) << session.output;
    ASSERT_TRUE (session.waitFor ("painted").isNotEmpty()) << session.output;
    switchLiveMode (false, true, "showing");
    restoreAndRefresh();

    ASSERT_TRUE (session.ask ("hide", "hidden").isNotEmpty()) << session.output;
    switchLiveMode (true, true, "hidden");
    ASSERT_TRUE (session.ask ("show", "shown").isNotEmpty()) << session.output;

    ASSERT_TRUE (session.ask ("remove", "removed") == "ok") << session.output;
    switchLiveMode (false, c.afterRemoval, "after the view was removed");
    restoreAndRefresh();
    session.finish();
    const auto run = resultOf (session);

    EXPECT_EQ (run["calls into the host from another thread"], "0") << run.output;
    EXPECT_FALSE (run.output.contains ("call into the host from another thread:")) << run.output;
    EXPECT_EQ (run["calls into the host from inside its own calls"], "0") << run.output;
    EXPECT_EQ (run["restarts from inside setComponentState"], "0") << run.output;
    EXPECT_EQ (run["calls into the host from the plug-in's own thread"] != "0", ! (c.beforeView && c.afterRemoval)) << run.output;
    EXPECT_EQ (run["left registered after release"], "0 event handlers, 0 timers") << run.output;
    EXPECT_EQ (run.exitCode, 0) << run.output;
}

INSTANTIATE_TEST_SUITE_P (RunLoopOffers, CallsIntoTheHost, ::testing::ValuesIn (runLoopOfferCases),
                          [] (const auto& info) { return juce::String (info.param.offer).toStdString(); });

// With no editor, the plug-in's message thread blocks until there is work: it waits in poll on its
// descriptors with no time limit, rather than sleeping a millisecond between looks for messages, and no
// thread of the plug-in sleeps for a time. (JUCE's timer thread, which the parameters' state keeps, waits
// with a limit of its own.) A thread is seen waiting or not by the call it is in, so the test asks until
// it sees one in poll and none sleeping (a busy machine may find one running now and then), a bounded
// number of times; a loop that sleeps between looks is never seen so.
TEST_F (EditorWindow, WithNoEditorThePlugInsMessageThreadWaitsForWork)
{
    const auto kit = folder.getChildFile ("kit");
    const auto made = runHost ({ "make-demo-kit", kit.getFullPathName() });
    ASSERT_EQ (made.exitCode, 0) << made.output;

    vantrelo::test::HostSession session (host, bundle, folder, {},
                                         { "--scale", "0", "--state-in", kit.getChildFile ("demo-kit.state").getFullPathName(), "--before-view", "600" });
    ASSERT_TRUE (session.waitFor ("no editor").isNotEmpty()) << session.output;
    // "N threads: P in poll with no time limit, ..., S sleeping for a time, R running"
    const auto waitsForWork = [] (const juce::String& threads)
    { return threads.fromFirstOccurrenceOf ("threads: ", false, false).getIntValue() >= 1 && threads.contains (" 0 sleeping for a time"); };
    juce::String threads;
    for (int ask = 0; ask < 500 && ! waitsForWork (threads); ++ask)
        threads = session.ask ("threads", "threads");
    EXPECT_TRUE (waitsForWork (threads)) << "the last answer: " << threads;
    ASSERT_TRUE (session.send ("open")) << session.output;
    ASSERT_TRUE (session.waitFor ("painted").isNotEmpty()) << session.output;
    session.finish();
    EXPECT_EQ (session.exitCode, 0) << session.output;
}

// A saved kit restored before the view opens, and the host's audio thread playing hits through it for
// as long as the editor is open: the kit sounds, the scope scrolls between a picture taken early and a
// later one, every hit that starts a voice has its marker, and each marker stands where the envelope
// rises for its hit.
TEST_F (EditorWindow, ShowsARestoredKitWhileAudioPlays)
{
    const auto kit = folder.getChildFile ("kit");
    const auto made = runHost ({ "make-demo-kit", kit.getFullPathName() });
    ASSERT_EQ (made.exitCode, 0) << made.output;

    // A picture once the view is painted and a few hits have played, and the last one once as much audio
    // again has played and the editor has been served as many times again: its scope has moved on.
    const auto midway = folder.getChildFile ("midway.png");
    const auto screenshot = folder.getChildFile ("editor.png");
    vantrelo::test::HostSession session (host, bundle, folder, {},
                                         { "--scale", "0", "--state-in", kit.getChildFile ("demo-kit.state").getFullPathName(), "--generate",
                                           "clicks", "--playing", "--screenshot", screenshot.getFullPathName() });
    constexpr int framesBetweenPictures = 36000; // 0.75 s, a hit every 0.5 s
    ASSERT_TRUE (session.waitFor ("painted").isNotEmpty()) << session.output;
    ASSERT_TRUE (session.ask ("frames " + juce::String (framesBetweenPictures), "frames").isNotEmpty()) << session.output;
    ASSERT_TRUE (session.ask ("screenshot " + midway.getFullPathName(), "screenshot taken").isNotEmpty()) << session.output;
    // "F audio frames, C run-loop calls"
    const auto status = session.ask ("status", "status");
    ASSERT_TRUE (status.isNotEmpty()) << session.output;
    const auto frames = status.getLargeIntValue();
    const auto calls = status.fromFirstOccurrenceOf (", ", false, false).getLargeIntValue();
    ASSERT_TRUE (session.ask ("frames " + juce::String (frames + framesBetweenPictures), "frames").isNotEmpty()) << session.output;
    ASSERT_TRUE (session.ask ("calls " + juce::String (calls + fewestRunLoopCalls), "calls").isNotEmpty()) << session.output;
    // The picture whose markers are checked: one with markers, none of them just arriving at the newest
    // edge nor leaving at the oldest.
    const auto lastFile = folder.getChildFile ("last.png");
    juce::Image last;
    while (session.ask ("screenshot " + lastFile.getFullPathName(), "screenshot taken").isNotEmpty())
    {
        last = juce::ImageFileFormat::loadFrom (lastFile);
        ASSERT_TRUE (last.isValid()) << session.output;
        const auto markers = markerColumnsOf (last);
        if (! markers.empty() && markers.back() < scopeAt100.getRight() - newestColumns && markers.front() >= scopeAt100.getX() + oldestColumns)
            break;
    }
    session.finish();
    const auto run = resultOf (session);

    EXPECT_TRUE (run["restored state"].isNotEmpty()) << run.output;
    // The restore asks the host to refresh its parameters once the host's calls have returned, never from
    // inside them (a host that holds a lock there would wait for itself).
    EXPECT_EQ (run["restarts from inside setComponentState"], "0") << run.output;
    EXPECT_GT (run["parameter refreshes asked by the plug-in"].getIntValue(), 0) << run.output;
    // "N blocks of 512 samples, output peak P"
    const auto audio = run["audio"];
    EXPECT_GT (audio.getIntValue(), 0) << run.output;
    EXPECT_GT (audio.fromLastOccurrenceOf ("output peak ", false, false).getFloatValue(), 0.0f)
        << "the restored kit plays on the clicks' hits: " << run.output;
    expectCleanEditorRun (run, screenshot, { scaleCases[0].width, scaleCases[0].height });

    const auto first = juce::ImageFileFormat::loadFrom (midway);
    ASSERT_TRUE (first.isValid() && last.isValid()) << run.output;

    int changed = 0;
    for (int y = scopeAt100.getY(); y < scopeAt100.getBottom(); ++y)
        for (int x = scopeAt100.getX(); x < scopeAt100.getRight(); ++x)
            if (first.getPixelAt (x, y) != last.getPixelAt (x, y))
                ++changed;
    EXPECT_GT (changed, 200) << "the scope moved between the two pictures";

    // Marker columns of the last picture, and the envelope's reach (its farthest pixel from the centre line)
    // per column: within a few pixels of each marker it stands far above its typical reach, the level
    // between hits, which a marker away from its hit would show.
    const auto centre = scopeAt100.getCentreY();
    const auto markerColumns = markerColumnsOf (last);
    std::vector<int> reachOf ((size_t) scopeAt100.getWidth(), 0);
    for (int x = scopeAt100.getX(); x < scopeAt100.getRight(); ++x)
        for (int y = scopeAt100.getY(); y < scopeAt100.getBottom(); ++y)
            if (isEnvelopeColour (last.getPixelAt (x, y)))
                reachOf[(size_t) x] = std::max (reachOf[(size_t) x], std::abs (y - centre));
    ASSERT_FALSE (markerColumns.empty()) << "the hits that started voices have markers";

    auto sorted = reachOf;
    std::sort (sorted.begin(), sorted.end());
    const auto typicalReach = sorted[sorted.size() / 2];

    bool allStandAtTheirHits = true;
    for (const auto column : markerColumns)
    {
        int reach = 0;
        for (int x = std::max (0, column - 4); x <= std::min (scopeAt100.getRight() - 1, column + 4); ++x)
            reach = std::max (reach, reachOf[(size_t) x]);
        EXPECT_GT (reach, std::max (8, 4 * typicalReach))
            << "the envelope rises at the marker in column " << column << " (typical reach " << typicalReach << ")";
        allStandAtTheirHits = allStandAtTheirHits && reach > std::max (8, 4 * typicalReach);
    }
    if (! allStandAtTheirHits && artifacts.createDirectory())
    {
        lastFile.copyFileTo (artifacts.getChildFile ("scope-markers-last.png"));
        midway.copyFileTo (artifacts.getChildFile ("scope-markers-midway.png"));
    }
}
} // namespace
