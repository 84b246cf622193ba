// The editor driven for real: the headless host shows the built bundle's editor in its X window, on an X
// server of the test's own, and xdotool, another process, moves the pointer and clicks through the X
// server's input extension, as a user's mouse would. The editor's geometry comes from an editor opened in
// this process at the same UI scale; the host reports where its window is, records the plug-in's output
// and takes screenshots.
#include "tests/editor/EditorTestSupport.h"

#include "PluginHost.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <csignal>
#include <map>

namespace
{
const juce::File bundle { VANTRELO_BUNDLE_PATH };
const juce::File host { VANTRELO_HOST_PATH };
const juce::File artifacts { VANTRELO_TEST_ARTIFACTS_DIR };
constexpr double rate = 48000.0;

// Reads a child process's output a byte at a time (the read blocks until one arrives) up to the end of a
// line; false at the end of the output.
bool readLine (juce::ChildProcess& process, juce::String& line)
{
    juce::MemoryOutputStream bytes;
    char c = 0;
    while (process.readProcessOutput (&c, 1) == 1)
    {
        if (c == '\n')
        {
            line = bytes.toUTF8();
            return true;
        }
        bytes.writeByte (c);
    }
    line = bytes.toUTF8();
    return line.isNotEmpty();
}

// An X server of the test's own (Xvfb, no window manager), so that no other test's window lies over the
// host's where the pointer clicks. It picks a free display number itself (-displayfd) and keeps its state
// (the pointer's place among it) when its last client leaves (-noreset); a shell that replaces itself
// with it tells its process id first, by which it is ended when the object goes.
class PrivateDisplay final
{
public:
    PrivateDisplay()
    {
        if (! server.start ({ "sh", "-c", "echo $$; exec Xvfb -displayfd 1 -screen 0 1600x1200x24 -nolisten tcp -noreset" },
                            juce::ChildProcess::wantStdOut))
            return;
        juce::String pidLine, numberLine;
        if (readLine (server, pidLine))
            pid = pidLine.trim().getIntValue();
        if (readLine (server, numberLine) && numberLine.trim().containsOnly ("0123456789") && numberLine.trim().isNotEmpty())
            number = numberLine.trim();
    }

    ~PrivateDisplay()
    {
        if (pid > 0)
            ::kill ((pid_t) pid, SIGTERM);
        server.waitForProcessToFinish (10000);
    }

    bool isRunning() const { return number.isNotEmpty(); }
    juce::String name() const { return ":" + number; }

    // A command run with DISPLAY naming this server.
    juce::StringArray command (const juce::StringArray& arguments) const
    {
        juce::StringArray c { "env", "DISPLAY=" + name() };
        c.addArray (arguments);
        return c;
    }

private:
    juce::ChildProcess server;
    int pid = 0;
    juce::String number;
};

// The host's editor command running on the private display, its output read line by line while it runs.
class HostSession final
{
public:
    HostSession (const PrivateDisplay& display, const juce::StringArray& arguments)
    {
        juce::StringArray c { host.getFullPathName(), "editor", bundle.getFullPathName() };
        c.addArray (arguments);
        started = process.start (display.command (c));
    }

    // The value of the first "name: value" line with that name from here on, or empty at the end of the
    // output.
    juce::String waitFor (const juce::String& name)
    {
        juce::String line;
        while (started && readLine (process, line))
        {
            output << line << "\n";
            if (line.startsWith (name + ": "))
                return line.fromFirstOccurrenceOf (": ", false, false);
        }
        return {};
    }

    // Reads the rest of the output and waits for the end; the facts of the whole output by name.
    void finish()
    {
        if (started)
        {
            output << process.readAllProcessOutput();
            process.waitForProcessToFinish (60000);
            exitCode = (int) process.getExitCode();
        }
        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.contains (": "))
                facts[line.upToFirstOccurrenceOf (": ", false, false)] = line.fromFirstOccurrenceOf (": ", false, false);
    }

    bool started = false;
    int exitCode = -1;
    juce::String output;
    std::map<juce::String, juce::String> facts;

private:
    juce::ChildProcess process;
};

// "0x200001 at 12,34": where the window's top-left corner is on the screen.
juce::Point<int> windowPosition (const juce::String& fact)
{
    const auto at = fact.fromFirstOccurrenceOf (" at ", false, false);
    return { at.upToFirstOccurrenceOf (",", false, false).getIntValue(), at.fromFirstOccurrenceOf (",", false, false).getIntValue() };
}

// Runs xdotool on the display; empty when it worked, else what went wrong.
juce::String xdotool (const PrivateDisplay& display, const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    juce::ChildProcess process;
    if (! process.start (display.command (command)))
        return "xdotool did not start";
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    return process.getExitCode() == 0 ? juce::String() : "xdotool failed: " + output;
}

// The screen's far corner, past the largest editor: where the pointer rests, so that no hover (and no
// tooltip) shows in the pictures.
const juce::StringArray parkPointer { "mousemove", "1599", "1199" };

// Moves the pointer to a point of the screen, clicks the left button there, and parks the pointer again.
juce::String clickAt (const PrivateDisplay& display, juce::Point<int> screenPoint)
{
    juce::StringArray arguments { "mousemove", juce::String (screenPoint.x), juce::String (screenPoint.y), "click", "1" };
    arguments.addArray (parkPointer);
    return xdotool (display, arguments);
}

// A decaying tone at a frequency of its own, which starts away from zero.
juce::AudioBuffer<float> tone (double hz, float peak)
{
    juce::AudioBuffer<float> buffer (1, (int) (0.25 * rate));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto t = (double) i / rate;
        buffer.setSample (0, i, peak * (float) (std::exp (-t * 14.0) * std::cos (2.0 * juce::MathConstants<double>::pi * hz * t + 0.3)));
    }
    return buffer;
}

// The normalised correlation of the first channel of `output` from `start` with the sample, over the
// sample's length (1 for the sample at any gain).
double correlation (const juce::AudioBuffer<float>& output, int start, const juce::AudioBuffer<float>& sample)
{
    double xy = 0.0, xx = 0.0, yy = 0.0;
    const auto n = juce::jmin (sample.getNumSamples(), output.getNumSamples() - start);
    for (int i = 0; i < n; ++i)
    {
        const double x = output.getSample (0, start + i), y = sample.getSample (0, i);
        xy += x * y;
        xx += x * x;
        yy += y * y;
    }
    return xx > 0.0 && yy > 0.0 ? xy / std::sqrt (xx * yy) : 0.0;
}

int firstNonZeroFrame (const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int c = 0; c < b.getNumChannels(); ++c)
            if (! juce::exactlyEqual (b.getSample (c, i), 0.0f))
                return i;
    return -1;
}

bool writeHostState (const juce::XmlElement& document, const juce::File& file)
{
    const auto state = vantrelo::host::wrapStateForHost (document);
    return file.replaceWithData (state.getData(), state.getSize());
}

// The plug-in's own state document inside a state file the host wrote (`--state-out`), or nullptr.
std::unique_ptr<juce::XmlElement> readHostState (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    const auto wrapped = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    const auto* component = wrapped != nullptr ? wrapped->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock state;
    if (component == nullptr || ! state.fromBase64Encoding (component->getAllSubText().trim()))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

// The "parameter edit: ..." lines of a host's output, in order.
juce::StringArray parameterEdits (const juce::String& output)
{
    juce::StringArray edits;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("parameter edit: "))
            edits.add (line.fromFirstOccurrenceOf (": ", false, false));
    return edits;
}

class EditorInput : public vantrelo::test::EditorTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "needs an X display for the editor opened here: run the tests under xvfb-run";
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (display.isRunning()) << "Xvfb did not start";
        // The pointer starts at the screen's centre, over the editor.
        const auto parked = xdotool (display, parkPointer);
        ASSERT_TRUE (parked.isEmpty()) << parked;

        // An editor of this process at the preset the host runs: its layout is the plug-in editor's.
        processor = makeProcessor();
        editor = openEditor (*processor);
        ASSERT_NE (editor, nullptr);
        editor->setUiScaleIndex (GetParam(), false);
        access = std::make_unique<EditorTestAccess> (*editor);
    }

    void TearDown() override
    {
        access.reset();
        editor.reset();
        processor.reset();
        folder.deleteRecursively();
        EditorTest::TearDown();
    }

    // The centre of a matrix cell in the editor, rounded to a pixel.
    juce::Point<int> cellCentre (int layer, int row) const
    {
        const auto g = NewProjectAudioProcessorEditor::computeMatrixGrid (access->layout().matrixStrip, access->scale());
        return { juce::roundToInt (g.x + g.gap + (float) layer * (g.cellWidth + g.gap) + 0.5f * g.cellWidth),
                 juce::roundToInt (g.y + g.gap + (float) row * (g.cellHeight + g.gap) + 0.5f * g.cellHeight) };
    }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vantrelo-editor-input-" + juce::Uuid().toString());
    PrivateDisplay display;
    std::unique_ptr<NewProjectAudioProcessor> processor;
    std::unique_ptr<NewProjectAudioProcessorEditor> editor;
    std::unique_ptr<EditorTestAccess> access;
};

//==============================================================================
// Two cells of slot 1 hold tones of their own; a click on one of them, with silence at the input,
// auditions it: the output is silent until that cell's sample starts, and from there it is that sample
// (at the gain and polarity the audition gives it), not the other cell's.
TEST_P (EditorInput, AClickOnAFilledCellAuditionsIt)
{
    struct KitTone
    {
        int layer, row;
        double hz;
    };
    const KitTone kit[] = { { 4, 1, 190.0 }, { 7, 3, 530.0 } };
    const auto& clicked = kit[GetParam() % 2];
    const auto& other = kit[1 - GetParam() % 2];

    std::vector<vantrelo::host::KitCell> cells;
    for (const auto& k : kit)
    {
        const auto file = folder.getChildFile ("tone" + juce::String (k.hz) + ".wav");
        ASSERT_TRUE (vantrelo::host::writeWav (file, tone (k.hz, 0.5f), rate));
        cells.push_back ({ 0, k.layer, k.row, file });
    }
    const auto state = folder.getChildFile ("kit.state");
    ASSERT_TRUE (writeHostState (vantrelo::host::makeKitDocument (cells), state));

    const auto output = folder.getChildFile ("output.wav");
    HostSession session (display, { "--scale", juce::String (GetParam()), "--seconds", "3", "--rate", "48000", "--state-in",
                                     state.getFullPathName(), "--output-wav", output.getFullPathName() });
    const auto window = session.waitFor ("window");
    ASSERT_TRUE (window.isNotEmpty()) << session.output;

    // A moment for the editor's window to be mapped and painted inside the host's.
    juce::Thread::sleep (500);
    const auto target = windowPosition (window) + cellCentre (clicked.layer, clicked.row);
    const auto clickError = clickAt (display, target);
    session.finish();
    ASSERT_TRUE (clickError.isEmpty()) << clickError;
    ASSERT_EQ (session.exitCode, 0) << session.output;
    EXPECT_EQ (session.facts["X errors"], "0");

    double readRate = 0.0;
    juce::String error;
    const auto recorded = vantrelo::host::readAudioFile (output, readRate, error);
    ASSERT_TRUE (error.isEmpty()) << error;
    ASSERT_GT (recorded.getNumSamples(), (int) (2.0 * rate)) << session.output;

    const auto start = firstNonZeroFrame (recorded);
    ASSERT_GE (start, 0) << "the click at " << target.toString() << " auditioned nothing\n" << session.output;
    EXPECT_GT (start, (int) (0.4 * rate)) << "the output is silent until the click";
    // A sample whose first transient rises plays inverted while PHASE is off, as these do.
    EXPECT_LT (correlation (recorded, start, tone (clicked.hz, 1.0f)), -0.99) << "the clicked cell's sample starts at frame " << start;
    EXPECT_LT (std::abs (correlation (recorded, start, tone (other.hz, 1.0f))), 0.3) << "not the other cell's";
}

//==============================================================================
// The SAMPLES button clicked opens the sample browser over the matrix and the scope, on the folder the
// state names as the last one: the browser's panel changes between a picture taken before the click and
// one after it, the rest of the editor stays as it was. The picture with the browser open stays in the
// build folder.
TEST_P (EditorInput, TheSamplesButtonOpensTheBrowser)
{
    const auto samples = folder.getChildFile ("Library");
    for (const auto* sub : { "Kicks", "Snares", "Toms" })
        ASSERT_TRUE (samples.getChildFile (sub).createDirectory());
    for (const auto* name : { "Kick_Deep.wav", "Snare_Tight.wav", "Rim_V2.wav", "Tom_Low.wav" })
        ASSERT_TRUE (vantrelo::host::writeWav (samples.getChildFile (name), tone (200.0, 0.5f), rate));
    ASSERT_TRUE (vantrelo::host::writeWav (samples.getChildFile ("Kicks/Kick_Soft.wav"), tone (80.0, 0.3f), rate));

    auto document = vantrelo::host::makeKitDocument ({});
    document.setAttribute ("lastDirectory", samples.getFullPathName());
    const auto state = folder.getChildFile ("browser.state");
    ASSERT_TRUE (writeHostState (document, state));

    const auto closed = folder.getChildFile ("closed.png");
    const auto open = folder.getChildFile ("open.png");
    HostSession session (display, { "--scale", juce::String (GetParam()), "--seconds", "3", "--state-in", state.getFullPathName(),
                                    "--midway-screenshot", closed.getFullPathName(), "--screenshot", open.getFullPathName() });
    const auto window = session.waitFor ("window");
    ASSERT_TRUE (window.isNotEmpty()) << session.output;
    ASSERT_TRUE (session.waitFor ("midway screenshot").isNotEmpty()) << session.output;

    const auto button = access->samplesButton().getBounds();
    const auto clickError = clickAt (display, windowPosition (window) + button.getCentre());
    session.finish();
    ASSERT_TRUE (clickError.isEmpty()) << clickError;
    ASSERT_EQ (session.exitCode, 0) << session.output;
    EXPECT_EQ (session.facts["X errors"], "0");

    const auto before = juce::ImageFileFormat::loadFrom (closed);
    const auto after = juce::ImageFileFormat::loadFrom (open);
    ASSERT_TRUE (before.isValid() && after.isValid()) << session.output;
    ASSERT_EQ (before.getBounds(), after.getBounds());
    ASSERT_EQ (before.getBounds(), editor->getLocalBounds());

    ASSERT_TRUE (artifacts.createDirectory());
    const auto kept = artifacts.getChildFile ("browser-open-preset" + juce::String (GetParam()) + ".png");
    ASSERT_TRUE (open.copyFileTo (kept));
    ASSERT_TRUE (closed.copyFileTo (artifacts.getChildFile ("browser-closed-preset" + juce::String (GetParam()) + ".png")));

    // The panel's pixels, and the others apart from the button itself.
    const auto panel = access->layout().overlay;
    int panelPixels = 0, panelChanged = 0, restPixels = 0, restChanged = 0;
    juce::Rectangle<int> restChangedArea;
    for (int y = 0; y < before.getHeight(); ++y)
    {
        for (int x = 0; x < before.getWidth(); ++x)
        {
            const auto changed = before.getPixelAt (x, y) != after.getPixelAt (x, y);
            if (panel.contains (x, y))
            {
                ++panelPixels;
                panelChanged += changed ? 1 : 0;
            }
            else if (! button.expanded (editor->scaledInt (4)).contains (x, y))
            {
                ++restPixels;
                if (changed)
                {
                    ++restChanged;
                    restChangedArea = restChangedArea.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                                                : restChangedArea.getUnion ({ x, y, 1, 1 });
                }
            }
        }
    }
    EXPECT_GT (panelChanged, panelPixels / 2) << "the browser covers its panel: " << kept.getFullPathName();
    EXPECT_LT (restChanged, restPixels / 50) << "the rest of the editor stays; changed within " << restChangedArea.toString() << ": "
                                             << kept.getFullPathName();
}

//==============================================================================
// Keys belong to the host: after a click on the scope, a knob or a button, Return, space and letters change
// no parameter and no mode. The pointer stays where it clicked while the keys go out, so that the display
// (which has no window manager: the keyboard follows the pointer) hands them to the editor's window, as a
// host's window hands them on. Two runs of the same clicks, one with keys after every click and one
// without, must end with the same parameter edits and the same state. After each click (and its keys) a
// click on the live-mode button, whose edit the host prints as it arrives, shows that the editor has
// handled everything before it; the run then ends on a file the test creates.
TEST_P (EditorInput, KeysAfterClicksChangeNothing)
{
    const auto sampleFile = folder.getChildFile ("tone.wav");
    ASSERT_TRUE (vantrelo::host::writeWav (sampleFile, tone (300.0, 0.5f), rate));
    const auto state = folder.getChildFile ("kit.state");
    ASSERT_TRUE (writeHostState (vantrelo::host::makeKitDocument ({ { 0, 2, 0, sampleFile } }), state));

    struct Target
    {
        const char* what;
        juce::Point<int> point;
        int edits; // the parameter edits of the click itself
    };
    const auto centreOf = [] (const juce::Component& c) { return c.getBounds().getCentre(); };
    const Target targets[] = {
        { "the empty scope", access->layout().scope.getCentre(), 0 },
        { "the INPUT knob", centreOf (access->knob (0)), 0 },
        { "the LEVELING knob", centreOf (access->knob (4)), 0 },
        { "the live-mode button", centreOf (access->liveModeButton()), 1 },
        { "the TRIM button", centreOf (access->trimButton()), 0 },
        { "slot button 2", centreOf (access->slotButton (1)), 0 },
        { "the V button", centreOf (access->velocityPriorityButton()), 0 },
    };
    const auto liveMode = centreOf (access->liveModeButton());

    struct Run
    {
        juce::StringArray edits;
        std::unique_ptr<juce::XmlElement> state;
    };
    auto run = [&] (bool withKeys) -> Run
    {
        const auto name = juce::String (withKeys ? "keys" : "clicks");
        const auto stop = folder.getChildFile (name + ".stop");
        const auto stateOut = folder.getChildFile (name + ".state");
        HostSession session (display, { "--scale", juce::String (GetParam()), "--seconds", "120", "--state-in", state.getFullPathName(),
                                        "--state-out", stateOut.getFullPathName(), "--until-file", stop.getFullPathName() });
        const auto window = session.waitFor ("window");
        EXPECT_TRUE (window.isNotEmpty()) << session.output;
        EXPECT_TRUE (session.waitFor ("view mapped").isNotEmpty()) << session.output;
        const auto origin = windowPosition (window);
        auto at = [origin] (juce::Point<int> p) { return juce::StringArray { "mousemove", juce::String (origin.x + p.x), juce::String (origin.y + p.y) }; };

        for (const auto& target : targets)
        {
            SCOPED_TRACE (target.what);
            auto clicks = at (target.point);
            clicks.addArray ({ "click", "1" });
            if (withKeys)
                clicks.addArray ({ "key", "Return", "Return", "Return", "space", "space", "a", "m", "r", "v", "1", "Tab", "Return" });
            clicks.addArray (at (liveMode));
            clicks.addArray ({ "click", "1" });
            const auto error = xdotool (display, clicks);
            EXPECT_TRUE (error.isEmpty()) << error;
            for (int edit = 0; edit <= target.edits; ++edit)
                EXPECT_TRUE (session.waitFor ("parameter edit").startsWith ("Live Mode")) << session.output;
        }
        EXPECT_TRUE (xdotool (display, parkPointer).isEmpty());
        EXPECT_TRUE (stop.create());
        session.finish();
        EXPECT_EQ (session.exitCode, 0) << session.output;
        EXPECT_EQ (session.facts["X errors"], "0");
        return { parameterEdits (session.output), readHostState (stateOut) };
    };

    const auto clicksOnly = run (false);
    const auto withKeys = run (true);

    // The clicks' own edits: the live-mode button's, one for each barrier and one for its own target.
    ASSERT_EQ (clicksOnly.edits.size(), (int) std::size (targets) + 1) << clicksOnly.edits.joinIntoString ("\n");
    EXPECT_EQ (withKeys.edits.joinIntoString ("\n"), clicksOnly.edits.joinIntoString ("\n"));

    ASSERT_NE (clicksOnly.state, nullptr);
    ASSERT_NE (withKeys.state, nullptr);
    // Each instance names itself (the restored state names no instance).
    for (auto* document : { clicksOnly.state.get(), withKeys.state.get() })
        for (const auto* attribute : { "instanceLinkId", "instanceLinkName" })
            document->removeAttribute (attribute);
    EXPECT_TRUE (withKeys.state->isEquivalentTo (clicksOnly.state.get(), false))
        << "with keys:\n" << withKeys.state->toString() << "\nclicks only:\n" << clicksOnly.state->toString();
}

//==============================================================================
// The NAME field takes typed text in a host's window: a click on NAME opens it, the editor's window takes
// the display's keyboard focus (the host sees it enter its view) although the pointer rests outside the
// editor, the typed name and Return reach the field, and the focus goes back to where it was. The name
// is in the plug-in's state at the end, and no parameter was edited.
TEST_P (EditorInput, TheNameFieldTakesTypedText)
{
    const auto stop = folder.getChildFile ("name.stop");
    HostSession session (display, { "--scale", juce::String (GetParam()), "--seconds", "120", "--until-file", stop.getFullPathName() });
    const auto window = session.waitFor ("window");
    ASSERT_TRUE (window.isNotEmpty()) << session.output;
    ASSERT_TRUE (session.waitFor ("view mapped").isNotEmpty()) << session.output;

    const auto clickError = clickAt (display, windowPosition (window) + access->layout().nameCell.getCentre());
    EXPECT_TRUE (clickError.isEmpty()) << clickError;
    EXPECT_EQ (session.waitFor ("keyboard focus"), "in the view") << session.output;

    const auto typeError = xdotool (display, { "type", "kick2" });
    EXPECT_TRUE (typeError.isEmpty()) << typeError;
    const auto returnError = xdotool (display, { "key", "Return" });
    EXPECT_TRUE (returnError.isEmpty()) << returnError;
    EXPECT_EQ (session.waitFor ("keyboard focus"), "left the view") << session.output;

    ASSERT_TRUE (stop.create());
    session.finish();
    ASSERT_EQ (session.exitCode, 0) << session.output;
    EXPECT_EQ (session.facts["X errors"], "0");
    EXPECT_EQ (session.facts["instance name in the plug-in's state"], "kick2") << session.output;
    EXPECT_EQ (session.facts["parameter edits from the plug-in"], "0") << session.output;
}

INSTANTIATE_TEST_SUITE_P (Presets, EditorInput, ::testing::Values (0, 1, 2), [] (const auto& p) { return "preset" + std::to_string (p.param); });
} // namespace
