// The editor driven for real: the headless host shows the built bundle's editor in its X window, on an X
// server of the test's own, and xdotool, another process, moves the pointer and clicks through the X
// server's input extension, as a user's mouse would. The editor's geometry comes from an editor opened in
// this process at the same UI scale; the host reports where its window is, records the plug-in's output
// and takes screenshots.
#include "tests/editor/EditorTestSupport.h"

#include "HostSession.h"
#include "PluginHost.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <map>

namespace
{
const juce::File bundle { VANTRELO_BUNDLE_PATH };
const juce::File host { VANTRELO_HOST_PATH };
const juce::File artifacts { VANTRELO_TEST_ARTIFACTS_DIR };
constexpr double rate = 48000.0;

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
        if (vantrelo::test::readProcessLine (server, pidLine))
            pid = pidLine.trim().getIntValue();
        if (vantrelo::test::readProcessLine (server, numberLine) && numberLine.trim().containsOnly ("0123456789") && numberLine.trim().isNotEmpty())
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

    // What runs a command with DISPLAY naming this server.
    juce::StringArray prefix() const { return { "env", "DISPLAY=" + name() }; }

    // A command run with DISPLAY naming this server.
    juce::StringArray command (const juce::StringArray& arguments) const
    {
        auto c = prefix();
        c.addArray (arguments);
        return c;
    }

private:
    juce::ChildProcess server;
    int pid = 0;
    juce::String number;
};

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
const juce::StringArray parkPointer { "mousemove", "--sync", "1599", "1199" };

// xdotool's moves warp the pointer at once, while its button presses queue behind the server's other
// input and may come out where the pointer was one move earlier. So each move waits until the pointer is
// there (--sync) and is made twice, a pixel apart, before a button goes down or up; the moves after a
// button come in a call of their own.
juce::StringArray moveTo (juce::Point<int> p)
{
    return { "mousemove", "--sync", juce::String (p.x + 1), juce::String (p.y), "mousemove", "--sync", juce::String (p.x), juce::String (p.y) };
}

// Moves the pointer to a point of the screen and clicks the left button there; the pointer stays (keys
// typed next go to the window under it).
juce::String clickAndStay (const PrivateDisplay& display, juce::Point<int> screenPoint)
{
    auto arguments = moveTo (screenPoint);
    arguments.addArray ({ "click", "1" });
    return xdotool (display, arguments);
}

// Clicks at a point of the screen and parks the pointer again.
juce::String clickAt (const PrivateDisplay& display, juce::Point<int> screenPoint)
{
    const auto clicked = clickAndStay (display, screenPoint);
    return clicked.isNotEmpty() ? clicked : xdotool (display, parkPointer);
}

// Presses the left button at one point of the screen, moves the pointer to another and releases it
// there, then parks the pointer.
juce::String dragFromTo (const PrivateDisplay& display, juce::Point<int> from, juce::Point<int> to)
{
    auto press = moveTo (from);
    press.addArray ({ "mousedown", "1" });
    auto release = moveTo (to);
    release.addArray ({ "mouseup", "1" });
    for (const auto& step : { press, release, parkPointer })
        if (const auto failed = xdotool (display, step); failed.isNotEmpty())
            return failed;
    return {};
}

// Asks the host for pictures of its window until one satisfies `done`; that picture, or an invalid one
// when the run ended first.
juce::Image pictureWhen (vantrelo::test::HostSession& session, const juce::File& file, const std::function<bool (const juce::Image&)>& done)
{
    while (session.ask ("screenshot " + file.getFullPathName(), "screenshot taken").isNotEmpty())
        if (const auto picture = juce::ImageFileFormat::loadFrom (file); picture.isValid() && done (picture))
            return picture;
    return {};
}

// The plug-in's own state document inside a state file a host saved (the "VST3PluginState" wrapper),
// or null.
std::unique_ptr<juce::XmlElement> pluginDocumentIn (const juce::File& stateFile)
{
    juce::MemoryBlock bytes;
    if (! stateFile.loadFileAsData (bytes))
        return nullptr;
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    if (wrapper == nullptr || ! wrapper->hasTagName ("VST3PluginState"))
        return nullptr;
    auto* component = wrapper->getChildByName ("IComponent");
    juce::MemoryBlock state;
    if (component == nullptr || ! state.fromBase64Encoding (component->getAllSubText()))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

// What a saved kit holds of slot 1: its mode and the file of every filled cell of its manual table by
// (layer, row), read from the plug-in's state document.
struct SavedSlot
{
    int mode = -1;
    std::map<std::pair<int, int>, juce::String> manualCells;
};

SavedSlot firstSlotOf (const juce::XmlElement& document)
{
    SavedSlot saved;
    if (auto* matrix = document.getChildByName ("matrixState"))
    {
        for (auto* slot : matrix->getChildWithTagNameIterator ("slot"))
        {
            if (slot->getIntAttribute ("index", -1) != 0)
                continue;
            saved.mode = slot->getIntAttribute ("mode", -1);
            for (auto* table : slot->getChildWithTagNameIterator ("state"))
                if (table->getStringAttribute ("name") == "manual")
                    for (auto* cell : table->getChildWithTagNameIterator ("cell"))
                        saved.manualCells[{ cell->getIntAttribute ("col"), cell->getIntAttribute ("row") }] = cell->getStringAttribute ("path");
        }
    }
    return saved;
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

    // The click once the view is painted; the run goes on until the sound it starts has played in
    // full (frames the host's audio thread counts, however slowly a busy machine runs it).
    const auto output = folder.getChildFile ("output.wav");
    vantrelo::test::HostSession session (host, bundle, folder, display.prefix(),
                                         { "--scale", juce::String (GetParam()), "--rate", "48000", "--state-in", state.getFullPathName(),
                                           "--output-wav", output.getFullPathName() });
    const auto window = session.waitFor ("window");
    ASSERT_TRUE (window.isNotEmpty()) << session.output;
    ASSERT_TRUE (session.waitFor ("painted").isNotEmpty()) << session.output;
    // "F audio frames, C run-loop calls": the output is silent up to here at least.
    const auto beforeClick = session.ask ("status", "status");
    ASSERT_TRUE (beforeClick.isNotEmpty()) << session.output;
    const auto framesBeforeClick = (int) beforeClick.getLargeIntValue();

    const auto target = vantrelo::test::windowPosition (window) + cellCentre (clicked.layer, clicked.row);
    const auto clickError = clickAt (display, target);
    ASSERT_TRUE (clickError.isEmpty()) << clickError;
    const auto sound = session.waitFor ("sound");
    ASSERT_TRUE (sound.isNotEmpty()) << "the click at " << target.toString() << " auditioned nothing\n" << session.output;
    const auto soundFrame = sound.fromFirstOccurrenceOf ("frame ", false, false).getIntValue();
    const auto sampleFrames = tone (clicked.hz, 1.0f).getNumSamples();
    ASSERT_TRUE (session.ask ("frames " + juce::String (soundFrame + 2 * sampleFrames), "frames").isNotEmpty()) << session.output;
    session.finish();
    ASSERT_EQ (session.exitCode, 0) << session.output;
    EXPECT_EQ (session["X errors"], "0");

    double readRate = 0.0;
    juce::String error;
    const auto recorded = vantrelo::host::readAudioFile (output, readRate, error);
    ASSERT_TRUE (error.isEmpty()) << error;
    ASSERT_GE (recorded.getNumSamples(), soundFrame + sampleFrames) << session.output;

    const auto start = firstNonZeroFrame (recorded);
    ASSERT_GE (start, 0) << "the click at " << target.toString() << " auditioned nothing\n" << session.output;
    EXPECT_EQ (start, soundFrame) << "the host saw the same first sound";
    EXPECT_GE (start, framesBeforeClick) << "the output is silent until the click";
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

    // A picture once the view is painted, the click, then pictures until the browser has opened over
    // its panel (its fade takes a number of the editor's ticks, however long they take to come).
    const auto closed = folder.getChildFile ("closed.png");
    const auto open = folder.getChildFile ("open.png");
    vantrelo::test::HostSession session (host, bundle, folder, display.prefix(),
                                         { "--scale", juce::String (GetParam()), "--state-in", state.getFullPathName() });
    const auto window = session.waitFor ("window");
    ASSERT_TRUE (window.isNotEmpty()) << session.output;
    ASSERT_TRUE (session.waitFor ("painted").isNotEmpty()) << session.output;
    ASSERT_TRUE (session.ask ("screenshot " + closed.getFullPathName(), "screenshot taken").isNotEmpty()) << session.output;
    const auto before = juce::ImageFileFormat::loadFrom (closed);
    ASSERT_TRUE (before.isValid()) << session.output;
    ASSERT_EQ (before.getBounds(), editor->getLocalBounds());

    const auto button = access->samplesButton().getBounds();
    const auto clickError = clickAt (display, vantrelo::test::windowPosition (window) + button.getCentre());
    ASSERT_TRUE (clickError.isEmpty()) << clickError;

    // The panel's pixels, and the others apart from the button itself, changed between the pictures.
    const auto panel = access->layout().overlay;
    struct Changes
    {
        int panelPixels = 0, panelChanged = 0, restPixels = 0, restChanged = 0;
        juce::Rectangle<int> restChangedArea;
        bool showOpenBrowser() const { return panelChanged > panelPixels / 2 && restChanged < restPixels / 50; }
    };
    const auto changesIn = [&] (const juce::Image& after)
    {
        Changes c;
        for (int y = 0; y < before.getHeight(); ++y)
        {
            for (int x = 0; x < before.getWidth(); ++x)
            {
                const auto changed = before.getPixelAt (x, y) != after.getPixelAt (x, y);
                if (panel.contains (x, y))
                {
                    ++c.panelPixels;
                    c.panelChanged += changed ? 1 : 0;
                }
                else if (! button.expanded (editor->scaledInt (4)).contains (x, y))
                {
                    ++c.restPixels;
                    if (changed)
                    {
                        ++c.restChanged;
                        c.restChangedArea = c.restChangedArea.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                                                        : c.restChangedArea.getUnion ({ x, y, 1, 1 });
                    }
                }
            }
        }
        return c;
    };
    juce::Image after;
    Changes changes;
    while (session.ask ("screenshot " + open.getFullPathName(), "screenshot taken").isNotEmpty())
    {
        after = juce::ImageFileFormat::loadFrom (open);
        ASSERT_TRUE (after.isValid() && after.getBounds() == before.getBounds()) << session.output;
        changes = changesIn (after);
        if (changes.showOpenBrowser())
            break;
    }
    session.finish();
    ASSERT_EQ (session.exitCode, 0) << session.output;
    EXPECT_EQ (session["X errors"], "0");
    ASSERT_TRUE (after.isValid()) << session.output;

    ASSERT_TRUE (artifacts.createDirectory());
    const auto kept = artifacts.getChildFile ("browser-open-preset" + juce::String (GetParam()) + ".png");
    ASSERT_TRUE (open.copyFileTo (kept));
    ASSERT_TRUE (closed.copyFileTo (artifacts.getChildFile ("browser-closed-preset" + juce::String (GetParam()) + ".png")));

    EXPECT_GT (changes.panelChanged, changes.panelPixels / 2) << "the browser covers its panel: " << kept.getFullPathName();
    EXPECT_LT (changes.restChanged, changes.restPixels / 50)
        << "the rest of the editor stays; changed within " << changes.restChangedArea.toString() << ": " << kept.getFullPathName();
}

//==============================================================================
// A small kit built by hand and saved: SAMPLES opens the browser on a folder of samples, ADD ALL stages
// them, LOAD BIN loads them into slot 1; AUTO switches the slot to manual, a filled cell is dragged
// onto an empty one, and a name is typed into the NAME cell. Each of the edits tells the host that the
// plug-in's state changed (setDirty: a host marks its project modified, so that quitting asks to save),
// and nothing before the first does (opening the editor, the browser, staging files in the BIN). The
// state the host writes at the end holds all of it; a second run restores it and saves it again, unchanged.
TEST_P (EditorInput, AKitBuiltByClicksIsSavedAndRestored)
{
    const auto samples = folder.getChildFile ("Snares");
    ASSERT_TRUE (samples.createDirectory());
    juce::StringArray files;
    for (int layer = 1; layer <= 3; ++layer)
    {
        const auto file = samples.getChildFile ("Snare_V" + juce::String (layer) + ".wav");
        ASSERT_TRUE (vantrelo::host::writeWav (file, tone (150.0 + 100.0 * layer, 0.2f + 0.2f * (float) layer), rate));
        files.add (file.getFullPathName());
    }
    auto document = vantrelo::host::makeKitDocument ({});
    document.setAttribute ("lastDirectory", samples.getFullPathName());
    const auto state = folder.getChildFile ("empty.state");
    ASSERT_TRUE (writeHostState (document, state));

    // Where the samples land, as this process's processor places them: a filled cell of the slot's
    // manual table to drag, and an empty one to drop it on.
    ASSERT_TRUE (processor->loadSamplesIntoActiveSlot (files, nullptr, true));
    ASSERT_TRUE (processor->setSlotMode (0, 1).isEmpty());
    std::map<std::pair<int, int>, juce::String> expected;
    juce::Point<int> source { -1, -1 }, target { -1, -1 };
    for (int row = 0; row < 5; ++row)
    {
        for (int layer = 0; layer < 12; ++layer)
        {
            const auto cell = processor->getMatrixCell (0, layer, row);
            if (cell.hasSample)
                expected[{ layer, row }] = cell.path;
            if (cell.hasSample && source.x < 0)
                source = { layer, row };
            if (! cell.hasSample && row == 4 && target.x < 0)
                target = { layer, row };
        }
    }
    ASSERT_EQ (expected.size(), (size_t) files.size());
    ASSERT_TRUE (source.x >= 0 && target.x >= 0);
    expected[{ target.x, target.y }] = expected[{ source.x, source.y }];
    expected.erase ({ source.x, source.y });

    access->layOutBrowserIn (access->layout().overlay);
    const auto inEditor = [this] (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()); };
    const auto samplesButton = inEditor (access->samplesButton());
    const auto addAll = inEditor (access->browserWidget ("ADD ALL"));
    const auto loadBin = inEditor (access->browserWidget ("LOAD BIN"));
    const auto autoButton = inEditor (access->autoButton());
    const auto sourceCentre = cellCentre (source.x, source.y);
    const juce::Rectangle<int> sourceCell (sourceCentre.x - 2, sourceCentre.y - 2, 5, 5);
    const auto name = juce::String ("Top Snare 2");

    const auto saved = folder.getChildFile ("kit.state");
    {
        vantrelo::test::HostSession session (host, bundle, folder, display.prefix(),
                                             { "--scale", juce::String (GetParam()), "--state-in", state.getFullPathName(), "--state-out",
                                               saved.getFullPathName() });
        const auto window = session.waitFor ("window");
        ASSERT_TRUE (window.isNotEmpty()) << session.output;
        const auto origin = vantrelo::test::windowPosition (window);
        ASSERT_TRUE (session.waitFor ("painted").isNotEmpty()) << session.output;
        const auto pictureFile = folder.getChildFile ("kit.png");
        ASSERT_TRUE (session.ask ("screenshot " + pictureFile.getFullPathName(), "screenshot taken").isNotEmpty()) << session.output;
        const auto first = juce::ImageFileFormat::loadFrom (pictureFile);
        ASSERT_TRUE (first.isValid()) << session.output;

        // Each button clicked once the picture shows what the click before it did: the browser open and
        // its fade ended (two pictures alike), then the BIN filled.
        const auto overlay = access->layout().overlay;
        const auto binArea = inEditor (access->binList());
        const auto keepStuck = [&] (const juce::String& step)
        { pictureFile.copyFileTo (artifacts.getChildFile ("kit-" + step + "-preset" + juce::String (GetParam()) + ".png")); };
        auto clicked = clickAt (display, origin + samplesButton.getCentre());
        ASSERT_TRUE (clicked.isEmpty()) << clicked;
        juce::Image previous;
        const auto browser = pictureWhen (session, pictureFile, [&] (const juce::Image& picture)
        {
            const auto settled = previous.isValid() && vantrelo::test::differingPixels (previous, picture, overlay) == 0;
            previous = picture.createCopy();
            return settled && vantrelo::test::differingPixels (first, picture, overlay) > overlay.getWidth() * overlay.getHeight() / 2;
        });
        if (! browser.isValid())
            keepStuck ("browser-not-open");
        ASSERT_TRUE (browser.isValid()) << "the browser did not open\n" << session.output;

        clicked = clickAt (display, origin + addAll.getCentre());
        ASSERT_TRUE (clicked.isEmpty()) << clicked;
        const auto staged = pictureWhen (session, pictureFile, [&] (const juce::Image& picture) { return vantrelo::test::differingPixels (browser, picture, binArea) > 0; });
        if (! staged.isValid())
            keepStuck ("bin-empty");
        ASSERT_TRUE (staged.isValid()) << "ADD ALL staged nothing\n" << session.output;
        EXPECT_EQ (session.ask ("dirty 0", "dirty"), "0") << "nothing the state holds has changed yet\n" << session.output;
        // Each edit below tells the host once more that the state changed.
        int stateChanges = 0;
        const auto expectStateChangeTold = [&] (const char* edit)
        {
            const auto told = session.ask ("dirty " + juce::String (stateChanges + 1), "dirty");
            ASSERT_TRUE (told.isNotEmpty()) << edit << "\n" << session.output;
            stateChanges = told.getIntValue();
        };

        clicked = clickAt (display, origin + loadBin.getCentre());
        ASSERT_TRUE (clicked.isEmpty()) << clicked;
        // The loaded cell filled, and the toolbar back where the browser was.
        const auto loaded = pictureWhen (session, pictureFile, [&] (const juce::Image& picture)
        {
            return vantrelo::test::differingPixels (first, picture, sourceCell) == sourceCell.getWidth() * sourceCell.getHeight()
                   && vantrelo::test::differingPixels (first, picture, autoButton) == 0;
        });
        if (! loaded.isValid())
            keepStuck ("not-loaded");
        ASSERT_TRUE (loaded.isValid()) << "the samples did not load, or the browser did not close\n" << session.output;
        expectStateChangeTold ("LOAD BIN");

        // V and R, which a slot in manual mode disables (a hover over AUTO leaves them as they are).
        const auto priorityButtons = inEditor (access->velocityPriorityButton()).getUnion (inEditor (access->roundRobinPriorityButton()));
        // AUTO clicked until V and R show the slot in manual mode. Under load a click on it just after
        // the browser has closed is at times not taken (the button shows no press at all); it is clicked
        // again then, at most three times, and the attempts are recorded.
        int autoClicks = 0;
        juce::Image manual;
        for (; autoClicks < 3 && ! manual.isValid(); ++autoClicks)
        {
            const auto switched = clickAt (display, origin + autoButton.getCentre());
            ASSERT_TRUE (switched.isEmpty()) << switched;
            int pictures = 0;
            manual = pictureWhen (session, pictureFile, [&] (const juce::Image& picture)
            { return vantrelo::test::differingPixels (loaded, picture, priorityButtons) > 0 || ++pictures >= 50; });
            if (manual.isValid() && vantrelo::test::differingPixels (loaded, manual, priorityButtons) == 0)
                manual = {};
        }
        RecordProperty ("autoClicks", autoClicks);
        if (! manual.isValid())
            keepStuck ("still-auto");
        ASSERT_TRUE (manual.isValid()) << "AUTO did not switch the slot to manual\n" << session.output;
        expectStateChangeTold ("AUTO to manual");
        // The drag, until the picture shows the cell moved: a release the server places where the pointer
        // was before (the source cell) moves nothing, and the drag is made again (at most three times).
        const auto targetCentre = cellCentre (target.x, target.y);
        const juce::Rectangle<int> targetCell (targetCentre.x - 2, targetCentre.y - 2, 5, 5);
        int drags = 0;
        juce::Image moved;
        for (; drags < 3 && ! moved.isValid(); ++drags)
        {
            const auto dragged = dragFromTo (display, origin + sourceCentre, origin + targetCentre);
            ASSERT_TRUE (dragged.isEmpty()) << dragged;
            int pictures = 0;
            moved = pictureWhen (session, pictureFile, [&] (const juce::Image& picture)
            { return vantrelo::test::differingPixels (manual, picture, targetCell) == targetCell.getWidth() * targetCell.getHeight() || ++pictures >= 50; });
            if (moved.isValid() && vantrelo::test::differingPixels (manual, moved, targetCell) != targetCell.getWidth() * targetCell.getHeight())
                moved = {};
        }
        RecordProperty ("drags", drags);
        if (! moved.isValid())
            keepStuck ("not-moved");
        ASSERT_TRUE (moved.isValid()) << "the drag moved nothing\n" << session.output;
        expectStateChangeTold ("a cell moved");
        // The name typed into the NAME cell's field and committed with Return, the pointer over the
        // editor all along.
        const auto opened = clickAndStay (display, origin + access->layout().nameCell.getCentre());
        ASSERT_TRUE (opened.isEmpty()) << opened;
        const auto typed = xdotool (display, { "type", "--delay", "20", name });
        ASSERT_TRUE (typed.isEmpty()) << typed;
        const auto returned = xdotool (display, { "key", "Return" });
        ASSERT_TRUE (returned.isEmpty()) << returned;
        // The browser opened again once all that is handled (the editor takes the input in order).
        const auto handled = clickAt (display, origin + samplesButton.getCentre());
        ASSERT_TRUE (handled.isEmpty()) << handled;
        ASSERT_TRUE (pictureWhen (session, pictureFile, [&] (const juce::Image& picture)
                     { return vantrelo::test::differingPixels (loaded, picture, overlay) > overlay.getWidth() * overlay.getHeight() / 2; })
                         .isValid())
            << session.output;
        expectStateChangeTold ("the name typed");

        session.finish();
        ASSERT_EQ (session.exitCode, 0) << session.output;
        EXPECT_EQ (session["X errors"], "0");
        ASSERT_TRUE (session["wrote state"].isNotEmpty()) << session.output;
    }

    const auto document1 = pluginDocumentIn (saved);
    ASSERT_NE (document1, nullptr);
    const auto slot1 = firstSlotOf (*document1);
    EXPECT_EQ (slot1.mode, 1) << "AUTO switched slot 1 to manual";
    EXPECT_EQ (slot1.manualCells, expected) << "the loaded samples, one cell moved from " << source.toString() << " to " << target.toString();
    EXPECT_EQ (document1->getStringAttribute ("lastDirectory"), samples.getFullPathName());
    EXPECT_EQ (document1->getStringAttribute ("instanceLinkName"), name) << "typed into the NAME cell";

    // Restored and saved again: the same kit.
    const auto again = folder.getChildFile ("again.state");
    {
        vantrelo::test::HostSession session (host, bundle, folder, display.prefix(),
                                             { "--scale", juce::String (GetParam()), "--state-in", saved.getFullPathName(), "--state-out",
                                               again.getFullPathName() });
        ASSERT_TRUE (session.waitFor ("painted").isNotEmpty()) << session.output;
        session.finish();
        ASSERT_EQ (session.exitCode, 0) << session.output;
        EXPECT_TRUE (session["restored state"].isNotEmpty()) << session.output;
    }
    const auto document2 = pluginDocumentIn (again);
    ASSERT_NE (document2, nullptr);
    const auto slot2 = firstSlotOf (*document2);
    EXPECT_EQ (slot2.mode, 1);
    EXPECT_EQ (slot2.manualCells, expected);
    EXPECT_EQ (document2->getStringAttribute ("lastDirectory"), samples.getFullPathName());
    EXPECT_EQ (document2->getStringAttribute ("instanceLinkName"), name);
    EXPECT_TRUE (document2->isEquivalentTo (document1.get(), false)) << "saved again unchanged:\n"
                                                                      << document1->toString() << "\n" << document2->toString();
}

//==============================================================================
// Keys belong to the host: after a click on the scope, a knob or a button, Return, space and letters change
// no parameter and no mode. The pointer stays where it clicked while the keys go out, so that the display
// hands them to the editor's window (the window under the pointer inside the host's window, which has the
// keyboard focus), as a host's window that hands keys on would. Two runs of the same clicks, one with keys after every click and one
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
        vantrelo::test::HostSession session (host, bundle, folder, display.prefix(), { "--scale", juce::String (GetParam()), "--seconds", "120", "--state-in", state.getFullPathName(),
                                        "--state-out", stateOut.getFullPathName(), "--until-file", stop.getFullPathName() });
        const auto window = session.waitFor ("window");
        EXPECT_TRUE (window.isNotEmpty()) << session.output;
        EXPECT_TRUE (session.waitFor ("view mapped").isNotEmpty()) << session.output;
        const auto origin = vantrelo::test::windowPosition (window);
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
// The keyboard stays the host's: a press anywhere on the editor (its surface, knobs, buttons, the matrix,
// the indicator strip, the about panel, the LINK list, the sample browser's rows and buttons, the UI-scale
// call-out) leaves the display's keyboard focus in the host's window, where the host put it at the start,
// and a key typed after each press, with the pointer away from the editor, reaches the host's window (a
// host's shortcuts). The host answers "focus" once the plug-in has handled the press. A press that opens
// a panel is followed once the host's pictures show it open, and the call-out's row chooses another
// scale, which the plug-in's state holds at the end: each press met what it aimed at.
TEST_P (EditorInput, PressesLeaveTheKeyboardWithTheHost)
{
    const auto samples = folder.getChildFile ("Library");
    for (const auto* sub : { "Kicks", "Snares" })
        ASSERT_TRUE (samples.getChildFile (sub).createDirectory());
    const auto sampleFile = samples.getChildFile ("Kick_Deep.wav");
    ASSERT_TRUE (vantrelo::host::writeWav (sampleFile, tone (200.0, 0.5f), rate));
    auto document = vantrelo::host::makeKitDocument ({ { 0, 2, 0, sampleFile } });
    document.setAttribute ("lastDirectory", samples.getFullPathName());
    const auto state = folder.getChildFile ("focus.state");
    ASSERT_TRUE (writeHostState (document, state));

    // Where each press goes, in the editor, from this process's editor at the same scale: the browser
    // laid out in its panel, and the call-out opened (a window of its own, placed from the editor's
    // corner, which is the screen's corner in the host as here).
    const auto inEditor = [this] (const juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()); };
    const auto centreOf = [&] (const juce::Component& c) { return inEditor (c).getCentre(); };
    const auto firstRowOf = [&] (const juce::ListBox& list)
    {
        const auto area = inEditor (list);
        return juce::Point<int> (area.getCentreX(), area.getY() + list.getRowHeight() / 2);
    };
    access->layOutBrowserIn (access->layout().overlay);
    editor->toggleUiScaleCallout (true);
    ASSERT_NE (access->calloutContent(), nullptr);
    const auto& content = *access->calloutContent();
    const auto chosenScale = (GetParam() + 1) % 3;
    const auto calloutRow = content.localPointToGlobal (content.getRowBounds (chosenScale).getCentre()) - editor->getScreenPosition();
    editor->toggleUiScaleCallout (false);
    finishDismissedModalComponents();
    const auto s = access->scale();
    const auto& layout = access->layout();
    const auto linkRow = juce::Point<int> (layout.linkListArea.getCentreX(), layout.linkListArea.getY() + juce::roundToInt (10.0f * s));

    struct Press
    {
        const char* what;
        juce::Point<int> point;
        juce::Rectangle<int> opens {}; // where the host's pictures show a panel opened by the press
    };
    const Press presses[] = {
        { "the empty scope", layout.scope.getCentre() },
        { "the INPUT knob", centreOf (access->knob (0)) },
        { "the LEVELING knob", centreOf (access->knob (4)) },
        { "a filled matrix cell", cellCentre (2, 0) },
        { "an empty matrix cell", cellCentre (7, 3) },
        { "the live-mode button", centreOf (access->liveModeButton()) },
        { "the TRIM button", centreOf (access->trimButton()) },
        { "the V button", centreOf (access->velocityPriorityButton()) },
        { "the RR MODE cell", layout.rrModeCell.getCentre() },
        { "the HPF cell", layout.hpfCell.getCentre() },
        { "slot button 2", centreOf (access->slotButton (1)) },
        { "slot button 1", centreOf (access->slotButton (0)) },
        { "the logo, opening the about panel", juce::Point<int> (juce::roundToInt (95.0f * s), juce::roundToInt (34.0f * s)), layout.overlay },
        { "the about panel", access->aboutCard().getCentre().roundToInt() },
        { "the LINK button, opening its list", centreOf (access->linkButton()), layout.linkListArea },
        { "the LINK list", linkRow },
        { "SAMPLES, opening the browser", centreOf (access->samplesButton()), layout.overlay },
        { "a row of the browser's first column", firstRowOf (access->browserColumn (0)) },
        { "the BIN", firstRowOf (access->binList()) },
        { "the browser's UP button", centreOf (access->browserWidget ("UP")) },
        { "the browser's close button", centreOf (access->browserWidget ("close")) },
        { "the UI-scale button, opening the call-out", centreOf (access->uiScaleButton()) },
        { "the call-out's row of another scale", calloutRow },
    };
    static_assert (std::size (presses) <= 26, "one letter a press");

    vantrelo::test::HostSession session (host, bundle, folder, display.prefix(),
                                         { "--scale", juce::String (GetParam()), "--state-in", state.getFullPathName() });
    const auto window = session.waitFor ("window");
    ASSERT_TRUE (window.isNotEmpty()) << session.output;
    ASSERT_TRUE (session.waitFor ("painted").isNotEmpty()) << session.output;
    const auto pictureFile = folder.getChildFile ("focus.png");
    const auto hostWindow = window.upToFirstOccurrenceOf (" ", false, false);
    const auto origin = vantrelo::test::windowPosition (window);
    ASSERT_EQ (session.ask ("focus", "focus"), hostWindow) << "the host's window has the keyboard before any press\n" << session.output;

    for (size_t i = 0; i < std::size (presses); ++i)
    {
        const auto& press = presses[i];
        SCOPED_TRACE (press.what);
        juce::Image before;
        if (! press.opens.isEmpty())
            before = pictureWhen (session, pictureFile, [] (const juce::Image&) { return true; });
        const auto clicked = clickAt (display, origin + press.point);
        ASSERT_TRUE (clicked.isEmpty()) << clicked;
        ASSERT_EQ (session.ask ("focus", "focus"), hostWindow) << "after a press on " << press.what << " at " << press.point.toString()
                                                               << "\n" << session.output;
        if (! press.opens.isEmpty())
        {
            const auto area = press.opens;
            ASSERT_TRUE (pictureWhen (session, pictureFile, [&] (const juce::Image& picture)
                                      { return vantrelo::test::differingPixels (before, picture, area) > area.getWidth() * area.getHeight() / 4; })
                             .isValid())
                << session.output;
        }
        const auto key = juce::String::charToString ((juce::juce_wchar) ('a' + i));
        const auto typed = xdotool (display, { "key", key });
        ASSERT_TRUE (typed.isEmpty()) << typed;
        EXPECT_EQ (session.waitFor ("host key"), key) << session.output;
    }

    session.finish();
    ASSERT_EQ (session.exitCode, 0) << session.output;
    EXPECT_EQ (session["X errors"], "0");
    EXPECT_EQ (session["keyboard focus"], "") << "the focus never entered the view\n" << session.output;
    EXPECT_EQ (session["ui scale preset in the plug-in's state"], juce::String (chosenScale)) << "the call-out's row was pressed";
}

//==============================================================================
// The NAME field takes typed text in a host's window and gives the keys back where they were before the
// click, however it closes: a click on NAME opens it, the editor's window takes the display's keyboard
// focus (the host sees it enter its view) although the pointer rests outside the editor, the typed name
// reaches the field, and Return (which keeps the name), Escape (which drops it) or a click on the scope
// (which keeps it) closes it; the focus is then where the host hears its keys, which a key then reaches.
// Two hosts: one whose window hears its keys itself, and one as a GTK host under a window manager with
// click-to-focus (Ardour's plug-in windows): its keys go to a focus window inside its window, and each
// press first gives its top-level window the focus for a moment, as the window manager does, before the
// host moves it into its focus window; a field that took the focus in that moment gave it back to the
// top-level window, where no key is heard. The last name kept is in the plug-in's state at the end, and
// no parameter was edited.
TEST_P (EditorInput, TheNameFieldTakesTypedTextAndGivesTheKeysBack)
{
    struct Host
    {
        const char* what;
        juce::StringArray arguments;
    };
    const Host hosts[] = { { "a window that hears its keys itself", {} },
                           { "a GTK window with its focus window, under click-to-focus", { "--click-to-focus" } } };
    struct Edit
    {
        const char* typed;
        const char* closedBy; // a key, or "click" for a click on the scope
    };
    const Edit edits[] = { { "kick2", "Return" }, { "snare", "Escape" }, { "tom3", "click" } };

    for (const auto& h : hosts)
    {
        SCOPED_TRACE (h.what);
        juce::StringArray arguments { "--scale", juce::String (GetParam()) };
        arguments.addArray (h.arguments);
        vantrelo::test::HostSession session (host, bundle, folder, display.prefix(), arguments);
        const auto window = session.waitFor ("window");
        ASSERT_TRUE (window.isNotEmpty()) << session.output;
        const auto origin = vantrelo::test::windowPosition (window);
        const auto keysWindow = session.waitFor ("keys window");
        ASSERT_TRUE (keysWindow.isNotEmpty()) << session.output;
        ASSERT_TRUE (session.waitFor ("view mapped").isNotEmpty()) << session.output;
        ASSERT_EQ (session.ask ("focus", "focus"), keysWindow) << "the host hears its keys before any click\n" << session.output;

        for (const auto& edit : edits)
        {
            SCOPED_TRACE (edit.closedBy);
            const auto clickError = clickAt (display, origin + access->layout().nameCell.getCentre());
            ASSERT_TRUE (clickError.isEmpty()) << clickError;
            ASSERT_EQ (session.waitFor ("keyboard focus"), "in the view") << session.output;

            const auto typeError = xdotool (display, { "type", edit.typed });
            EXPECT_TRUE (typeError.isEmpty()) << typeError;
            const auto closeError = juce::String (edit.closedBy) == "click" ? clickAt (display, origin + access->layout().scope.getCentre())
                                                                            : xdotool (display, { "key", edit.closedBy });
            EXPECT_TRUE (closeError.isEmpty()) << closeError;
            // Where it was before the click: a key reaches the host again (not one typed into the field
            // before it).
            ASSERT_EQ (session.ask ("focus", "focus"), keysWindow) << session.output;
            EXPECT_EQ (session.waitFor ("keyboard focus"), "left the view") << session.output;
            const auto spaceError = xdotool (display, { "key", "space" });
            EXPECT_TRUE (spaceError.isEmpty()) << spaceError;
            EXPECT_EQ (session.waitFor ("host key"), "space") << session.output;
        }

        session.finish();
        ASSERT_EQ (session.exitCode, 0) << session.output;
        EXPECT_EQ (session.facts["X errors"], "0");
        EXPECT_EQ (session.facts["instance name in the plug-in's state"], "tom3") << session.output;
        EXPECT_EQ (session.facts["parameter edits from the plug-in"], "0") << session.output;
    }
}

//==============================================================================
// Tooltips follow the window when the host moves it, as a host moves its plug-in window (`xdotool
// windowmove`) while its view stays attached inside: the editor's window sees no event of its own then.
// First the window moves away from under the pointer, which rests on a matrix cell with its tooltip shown:
// the pointer is outside the window now, and no tooltip of ours may show (one that named the cell that lay
// under the pointer at the window's old place stayed). Then the pointer rests on another cell inside the
// window, with its tooltip shown, and the window moves by one cell under it: the tooltip is the cell's now
// under the pointer, not the one the pointer lay on before the move. Each check comes once the editor has
// taken a whole refresh tick after the move: a state restored by the host (a sample in a far cell, then
// none) shows in the picture from the tick that follows the restore, the tick that places the tooltip too.
TEST_P (EditorInput, TooltipsFollowTheWindowTheHostMoves)
{
    const auto sampleFile = folder.getChildFile ("tone.wav");
    ASSERT_TRUE (vantrelo::host::writeWav (sampleFile, tone (200.0, 0.5f), rate));
    const auto filled = folder.getChildFile ("filled.state"), empty = folder.getChildFile ("empty.state");
    constexpr int farLayer = 11, farRow = 0;
    ASSERT_TRUE (writeHostState (vantrelo::host::makeKitDocument ({ { 0, farLayer, farRow, sampleFile } }), filled));
    ASSERT_TRUE (writeHostState (vantrelo::host::makeKitDocument ({}), empty));

    // The cells and their bubbles, from this process's editor at the same scale: A, where the pointer
    // rests as the window moves away from under it; B, where it rests inside as the window moves by one
    // cell to the right; C, the cell left of B, under the pointer after that move.
    auto& tips = access->tooltips();
    struct Cell
    {
        juce::Point<int> centre;
        juce::String key;
        juce::Rectangle<int> bubble;
    };
    const auto cell = [&] (int layer, int row)
    {
        const auto centre = cellCentre (layer, row);
        const auto hit = tips.findAt (centre);
        return Cell { centre, hit ? hit->key : juce::String(), hit ? tips.computeBubbleBounds (hit->text, hit->bounds) : juce::Rectangle<int>() };
    };
    const auto a = cell (5, 2), b = cell (7, 2), c = cell (6, 2);
    for (const auto* each : { &a, &b, &c })
        ASSERT_TRUE (each->key.startsWith ("matrix") && ! each->bubble.isEmpty()) << each->key << " " << each->bubble.toString();
    const auto pitch = b.centre.x - c.centre.x;
    // What B's bubble covers and C's does not, and the other way round.
    const auto onlyB = juce::Rectangle<int>::leftTopRightBottom (c.bubble.getRight(), b.bubble.getY(), b.bubble.getRight(), b.bubble.getBottom());
    const auto onlyC = juce::Rectangle<int>::leftTopRightBottom (c.bubble.getX(), c.bubble.getY(), b.bubble.getX(), c.bubble.getBottom());
    ASSERT_TRUE (c.bubble.getY() == b.bubble.getY() && onlyB.getWidth() > 2 && onlyC.getWidth() > 2) << b.bubble.toString() << " " << c.bubble.toString();
    ASSERT_FALSE (a.bubble.intersects (onlyB)) << "B's bubble is told from A's" << a.bubble.toString();
    // The far cell the restores fill and empty lies clear of every bubble.
    const auto farCentre = cellCentre (farLayer, farRow);
    const juce::Rectangle<int> far (farCentre.x - 2, farCentre.y - 2, 5, 5);
    for (const auto* each : { &a, &b, &c })
        ASSERT_FALSE (each->bubble.intersects (far));
    // The window moves from the screen's corner to below the matrix (so that A's place on the screen lies
    // outside it), staying on the screen.
    const juce::Point<int> moved { editor->scaledInt (40), access->layout().matrixStrip.getBottom() + editor->scaledInt (8) };
    ASSERT_GT (moved.y, a.centre.y);
    ASSERT_LE (moved.x + pitch + editor->getWidth(), 1600);
    ASSERT_LE (moved.y + editor->getHeight(), 1200);

    vantrelo::test::HostSession session (host, bundle, folder, display.prefix(), { "--scale", juce::String (GetParam()) });
    const auto window = session.waitFor ("window");
    ASSERT_TRUE (window.isNotEmpty()) << session.output;
    ASSERT_EQ (vantrelo::test::windowPosition (window), juce::Point<int>()) << "the window opens at the screen's corner";
    const auto windowId = window.upToFirstOccurrenceOf (" ", false, false);
    ASSERT_TRUE (session.waitFor ("painted").isNotEmpty()) << session.output;
    const auto pictureFile = folder.getChildFile ("tooltip.png");
    // The editor with the pointer parked away from it: no bubble.
    const auto plain = pictureWhen (session, pictureFile, [] (const juce::Image&) { return true; });
    ASSERT_TRUE (plain.isValid() && plain.getBounds() == editor->getLocalBounds()) << session.output;

    // A bubble is one flat colour but for its outline and its text: most of an area it covers is that colour.
    const auto shows = [] (const juce::Image& picture, juce::Rectangle<int> area)
    {
        const auto bubble = juce::Colour (0xff171612);
        int same = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                same += picture.getPixelAt (x, y) == bubble ? 1 : 0;
        return same > area.getWidth() * area.getHeight() / 2;
    };
    for (const auto* each : { &a, &b, &c })
        ASSERT_FALSE (shows (plain, each->bubble)) << each->bubble.toString();
    const auto untouched = [&] (const juce::Image& picture, juce::Rectangle<int> area) { return vantrelo::test::differingPixels (plain, picture, area) == 0; };
    const auto moveWindowTo = [&] (juce::Point<int> p) { return xdotool (display, { "windowmove", "--sync", windowId, juce::String (p.x), juce::String (p.y) }); };
    // The last picture taken stays in the build folder.
    const auto keep = [&] (const juce::String& step)
    { return artifacts.createDirectory() && pictureFile.copyFileTo (artifacts.getChildFile ("tooltip-" + step + "-preset" + juce::String (GetParam()) + ".png")); };

    // A: the window moves away from under the resting pointer.
    auto moveError = xdotool (display, moveTo (a.centre));
    ASSERT_TRUE (moveError.isEmpty()) << moveError;
    ASSERT_TRUE (pictureWhen (session, pictureFile, [&] (const juce::Image& p) { return shows (p, a.bubble); }).isValid()) << session.output;
    moveError = moveWindowTo (moved);
    ASSERT_TRUE (moveError.isEmpty()) << moveError;
    ASSERT_TRUE (session.ask ("restore " + filled.getFullPathName(), "restored state").isNotEmpty()) << session.output;
    const auto outside = pictureWhen (session, pictureFile, [&] (const juce::Image& p) { return ! untouched (p, far); });
    ASSERT_TRUE (outside.isValid()) << session.output;
    EXPECT_TRUE (keep ("pointer-outside"));
    EXPECT_FALSE (shows (outside, a.bubble)) << "no tooltip with the pointer outside the window, at " << a.centre.toString()
                                                << " on the screen; the window at " << moved.toString();

    // B, then C under the pointer as the window moves under it.
    moveError = xdotool (display, moveTo (moved + b.centre));
    ASSERT_TRUE (moveError.isEmpty()) << moveError;
    ASSERT_TRUE (pictureWhen (session, pictureFile, [&] (const juce::Image& p) { return shows (p, onlyB); }).isValid()) << session.output;
    const auto movedOnce = moved + juce::Point<int> (pitch, 0);
    moveError = moveWindowTo (movedOnce);
    ASSERT_TRUE (moveError.isEmpty()) << moveError;
    ASSERT_TRUE (session.ask ("restore " + empty.getFullPathName(), "restored state").isNotEmpty()) << session.output;
    const auto afterMove = pictureWhen (session, pictureFile, [&] (const juce::Image& p) { return untouched (p, far); });
    ASSERT_TRUE (afterMove.isValid()) << session.output;
    EXPECT_FALSE (shows (afterMove, onlyB)) << "the tooltip of the cell the pointer lay on before the window moved stayed";
    // The next bubble, B's or C's.
    const auto inside = pictureWhen (session, pictureFile, [&] (const juce::Image& p) { return shows (p, onlyB) || shows (p, onlyC); });
    ASSERT_TRUE (inside.isValid()) << session.output;
    EXPECT_TRUE (keep ("pointer-inside"));
    EXPECT_TRUE (shows (inside, onlyC) && ! shows (inside, onlyB)) << "the tooltip names the cell under the pointer";

    session.finish();
    ASSERT_EQ (session.exitCode, 0) << session.output;
    EXPECT_EQ (session["X errors"], "0");
}

//==============================================================================
// The UI-scale call-out opened by a click on its button is drawn in the editor's own window, and around
// its rounded corners shows what lies behind it: no square corners of another colour (the black squares
// of a window of its own on an X server without a compositor). Between a picture before the click and one
// with the call-out, the pixels that changed within the call-out's bounds form its body, and none of them
// lies in the triangles that its rounded corners leave out of that body. The picture stays in the build
// folder.
TEST_P (EditorInput, TheUiScaleCalloutShowsWhatLiesBehindItsCorners)
{
    // Where the call-out lies and the radius of its corners, from the call-out of this process's editor.
    access->uiScaleButton().onClick();
    auto* box = access->callout();
    ASSERT_NE (box, nullptr);
    const auto boxArea = editor->getLocalArea (box, box->getLocalBounds());
    const auto contentArea = editor->getLocalArea (access->calloutContent(), access->calloutContent()->getLocalBounds());
    const auto radius = box->getLookAndFeel().getCallOutBoxCornerSize (*box);
    // A pixel (dx, dy) from a corner of the body, inward, lies outside the rounded corner by a pixel or
    // more (clear of its antialiased edge) while its centre's dx + dy + 1 stays within this.
    const auto clearOfTheCorner = (2.0f - std::sqrt (2.0f)) * radius - std::sqrt (2.0f);
    editor->toggleUiScaleCallout (false);
    finishDismissedModalComponents();
    ASSERT_TRUE (editor->getLocalBounds().contains (boxArea)) << "the call-out lies in the editor's window: " << boxArea.toString();

    const auto before = folder.getChildFile ("before.png");
    const auto open = folder.getChildFile ("callout.png");
    vantrelo::test::HostSession session (host, bundle, folder, display.prefix(), { "--scale", juce::String (GetParam()), "--generate", "silence" });
    const auto window = session.waitFor ("window");
    ASSERT_TRUE (window.isNotEmpty()) << session.output;
    ASSERT_TRUE (session.waitFor ("painted").isNotEmpty()) << session.output;
    ASSERT_TRUE (session.ask ("screenshot " + before.getFullPathName(), "screenshot taken").isNotEmpty()) << session.output;
    const auto behind = juce::ImageFileFormat::loadFrom (before);
    ASSERT_TRUE (behind.isValid() && behind.getBounds() == editor->getLocalBounds()) << session.output;

    const auto clickError = clickAt (display, vantrelo::test::windowPosition (window) + access->uiScaleButton().getBounds().getCentre());
    ASSERT_TRUE (clickError.isEmpty()) << clickError;
    const auto status = session.ask ("status", "status"); // "F audio frames, C run-loop calls"
    ASSERT_TRUE (status.isNotEmpty()) << session.output;
    // The click and the paint it brings take a few of the host's calls into the plug-in; the editor's
    // refresh timer alone makes 30 in half a second.
    const auto lastCall = status.fromFirstOccurrenceOf (", ", false, false).getLargeIntValue() + 3000;

    // The pixels of the call-out's bounds that differ from the picture before the click.
    const auto changedIn = [&] (const juce::Image& picture, juce::Rectangle<int> area)
    {
        std::vector<juce::Point<int>> changed;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (picture.getPixelAt (x, y) != behind.getPixelAt (x, y))
                    changed.push_back ({ x, y });
        return changed;
    };
    juce::Image picture;
    for (;;)
    {
        ASSERT_TRUE (session.ask ("screenshot " + open.getFullPathName(), "screenshot taken").isNotEmpty()) << session.output;
        picture = juce::ImageFileFormat::loadFrom (open);
        ASSERT_TRUE (picture.isValid() && picture.getBounds() == behind.getBounds()) << session.output;
        if (changedIn (picture, contentArea).size() > (size_t) contentArea.getWidth() * (size_t) contentArea.getHeight() / 2)
            break;
        const auto now = session.ask ("status", "status");
        ASSERT_TRUE (now.isNotEmpty()) << session.output;
        ASSERT_LT (now.fromFirstOccurrenceOf (", ", false, false).getLargeIntValue(), lastCall)
            << "the call-out never showed in the editor's window, at " << contentArea.toString() << ": " << open.getFullPathName();
    }
    session.finish();
    ASSERT_EQ (session.exitCode, 0) << session.output;
    EXPECT_EQ (session["X errors"], "0");

    ASSERT_TRUE (artifacts.createDirectory());
    const auto kept = artifacts.getChildFile ("ui-scale-callout-preset" + juce::String (GetParam()) + ".png");
    ASSERT_TRUE (open.copyFileTo (kept));

    // The body: the bounds of what changed. It holds the content and lies inside the call-out's bounds.
    juce::Rectangle<int> body;
    for (const auto& p : changedIn (picture, boxArea))
        body = body.isEmpty() ? juce::Rectangle<int> (p.x, p.y, 1, 1) : body.getUnion ({ p.x, p.y, 1, 1 });
    EXPECT_TRUE (body.contains (contentArea)) << body.toString() << ", " << kept.getFullPathName();
    ASSERT_TRUE (boxArea.contains (body)) << body.toString();

    // Each corner triangle of the body shows the picture before the click.
    const juce::Point<int> corners[] = { body.getTopLeft(), body.getTopRight() - juce::Point<int> (1, 0), body.getBottomLeft() - juce::Point<int> (0, 1),
                                         body.getBottomRight() - juce::Point<int> (1, 1) };
    for (const auto& corner : corners)
    {
        const auto inward = juce::Point<int> (corner.x == body.getX() ? 1 : -1, corner.y == body.getY() ? 1 : -1);
        auto differing = 0, pixels = 0;
        for (int dy = 0; (float) (dy + 1) <= clearOfTheCorner; ++dy)
        {
            for (int dx = 0; (float) (dx + dy + 1) <= clearOfTheCorner; ++dx)
            {
                const auto p = corner + juce::Point<int> (dx * inward.x, dy * inward.y);
                ++pixels;
                differing += picture.getPixelAt (p.x, p.y) != behind.getPixelAt (p.x, p.y) ? 1 : 0;
            }
        }
        EXPECT_GT (pixels, 0);
        EXPECT_EQ (differing, 0) << "of " << pixels << " pixels at the corner " << corner.toString() << " of " << body.toString() << ": "
                                 << kept.getFullPathName();
    }
}

// A kit restored with a file missing (a sample drive not mounted yet): the built bundle's editor in the
// host's window marks that cell (a red corner) and tells of the file in a toast, which fades while the
// mark stays. The pictures stay in artifacts/.
TEST_P (EditorInput, ACellWhoseFileIsMissingIsMarkedAndTold)
{
    std::vector<vantrelo::host::KitCell> cells;
    for (const auto& [layer, hz] : { std::pair { 2, 190.0 }, std::pair { 4, 530.0 } })
    {
        const auto file = folder.getChildFile ("tone" + juce::String (hz) + ".wav");
        ASSERT_TRUE (vantrelo::host::writeWav (file, tone (hz, 0.5f), rate));
        cells.push_back ({ 0, layer, 0, file });
    }
    cells.push_back ({ 0, 6, 1, folder.getChildFile ("away").getChildFile ("gone.wav") });
    const auto state = folder.getChildFile ("kit.state");
    ASSERT_TRUE (writeHostState (vantrelo::host::makeKitDocument (cells), state));

    // Where the mark and the message lie, from the editor of this process.
    const auto s = access->scale();
    const auto g = NewProjectAudioProcessorEditor::computeMatrixGrid (access->layout().matrixStrip, s);
    const auto cellRight = g.x + g.gap + 7.0f * (g.cellWidth + g.gap) - g.gap, cellTop = g.y + g.gap + (g.cellHeight + g.gap);
    const juce::Point<int> inMark (juce::roundToInt (cellRight - 2.0f * s), juce::roundToInt (cellTop + 1.5f * s));
    const auto toast = access->layoutStatusToast (access->layout().matrixStrip, "1 sample file could not be loaded (missing): \"gone.wav\"");
    const auto marked = [&] (const juce::Image& picture)
    {
        const auto c = picture.getPixelAt (inMark.x, inMark.y);
        return c.getRed() > 150 && c.getGreen() < 110 && c.getBlue() < 110;
    };
    // The toast's text, drawn fully in near white: its pixels in the text's area.
    const auto textPixels = [&] (const juce::Image& picture)
    {
        int count = 0;
        for (int y = toast.text.getY(); y < toast.text.getBottom(); ++y)
            for (int x = toast.text.getX(); x < toast.text.getRight(); ++x)
                if (const auto c = picture.getPixelAt (x, y); c.getRed() > 220 && c.getGreen() > 215 && c.getBlue() > 200)
                    ++count;
        return count;
    };

    vantrelo::test::HostSession session (host, bundle, folder, display.prefix(),
                                         { "--scale", juce::String (GetParam()), "--rate", "48000", "--state-in", state.getFullPathName() });
    ASSERT_TRUE (session.waitFor ("window").isNotEmpty()) << session.output;
    ASSERT_TRUE (session.waitFor ("painted").isNotEmpty()) << session.output;

    const auto pictureFile = folder.getChildFile ("missing.png");
    ASSERT_TRUE (artifacts.createDirectory());
    const auto told = pictureWhen (session, pictureFile, [&] (const juce::Image& picture) { return marked (picture) && textPixels (picture) >= 40; });
    if (told.isValid())
        pictureFile.copyFileTo (artifacts.getChildFile ("missing-told-preset" + juce::String (GetParam()) + ".png"));
    ASSERT_TRUE (told.isValid()) << "no picture showed the mark and the message\n" << session.output;

    const auto faded = pictureWhen (session, pictureFile, [&] (const juce::Image& picture) { return textPixels (picture) < textPixels (told) / 4; });
    if (faded.isValid())
        pictureFile.copyFileTo (artifacts.getChildFile ("missing-faded-preset" + juce::String (GetParam()) + ".png"));
    ASSERT_TRUE (faded.isValid()) << "the message never faded\n" << session.output;
    EXPECT_TRUE (marked (faded)) << "the mark went with the message";

    session.finish();
    ASSERT_EQ (session.exitCode, 0) << session.output;
    EXPECT_EQ (session["X errors"], "0");
}

//==============================================================================
// Files dropped onto the matrix from another program, through the window system's drag and drop: a source
// of its own (vantrelo-xdnd-drop) serves them as text/uri-list over XDND, as a file manager does. A drop
// of only a file whose name holds a line break is refused and tells why; a drop of only a folder, which
// the editor does not take, does nothing; neither keeps the drops after them from landing: a mixed drop
// then adds its good file to the kit (the host is told, the saved state holds it) and tells what it
// skipped. The pictures of both messages stay in artifacts/.
TEST_P (EditorInput, FilesDroppedFromAnotherProgramLandAfterARefusedDrop)
{
    const auto drops = folder.getChildFile ("Drops");
    const auto good = drops.getChildFile ("Kick_Good.wav");
    const auto lineBreak = drops.getChildFile ("Line\nBreak.wav"), tab = drops.getChildFile ("Tab\tName.wav");
    ASSERT_TRUE (drops.createDirectory());
    for (const auto& file : { good, lineBreak, tab })
        ASSERT_TRUE (vantrelo::host::writeWav (file, tone (200.0, 0.5f), rate)) << file.getFullPathName();
    const auto state = folder.getChildFile ("empty.state"), saved = folder.getChildFile ("saved.state");
    ASSERT_TRUE (writeHostState (vantrelo::host::makeKitDocument ({}), state));

    // What the editor tells of each drop, from the editor of this process given the same files.
    const auto matrix = access->layout().matrixStrip.getCentre();
    const auto toldHere = [&] (const juce::StringArray& files)
    {
        editor->filesDropped (files, matrix.x, matrix.y);
        return access->statusToastText();
    };
    const auto refusedText = toldHere ({ lineBreak.getFullPathName() });
    EXPECT_TRUE (refusedText.startsWith ("Skipped: \"") && refusedText.endsWith ("\" has a control character or line break in its name."))
        << refusedText;
    const auto mixedText = toldHere ({ tab.getFullPathName(), good.getFullPathName() });
    EXPECT_EQ (mixedText, "Added 1 sample to matrix. Skipped 1 file with a control character or line break in its name.");

    // A picture shows a message when its text's pixels are those of the message drawn here over the
    // picture taken before the drops: the near-white ones in the text's box (another text, or none, differs
    // in most of them).
    const auto nearWhite = [] (juce::Colour c) { return c.getRed() > 220 && c.getGreen() > 215 && c.getBlue() > 200; };
    juce::Image before;
    const auto shows = [&] (const juce::Image& picture, const juce::String& text)
    {
        auto expected = before.createCopy();
        {
            juce::Graphics g (expected);
            access->drawStatusToast (g, access->layout().matrixStrip, text, 1.0f);
        }
        const auto box = access->layoutStatusToast (access->layout().matrixStrip, text).text;
        int textPixels = 0, differing = 0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
        {
            for (int x = box.getX(); x < box.getRight(); ++x)
            {
                const auto wanted = nearWhite (expected.getPixelAt (x, y));
                textPixels += wanted ? 1 : 0;
                differing += wanted != nearWhite (picture.getPixelAt (x, y)) ? 1 : 0;
            }
        }
        // The edges of the glyphs may fall either side of the threshold while the toast fades in.
        return textPixels >= 40 && differing <= textPixels / 10;
    };

    vantrelo::test::HostSession session (host, bundle, folder, display.prefix(),
                                         { "--scale", juce::String (GetParam()), "--state-in", state.getFullPathName(), "--state-out",
                                           saved.getFullPathName() });
    const auto window = session.waitFor ("window");
    ASSERT_TRUE (window.isNotEmpty()) << session.output;
    ASSERT_TRUE (session.waitFor ("painted").isNotEmpty()) << session.output;
    const auto pictureFile = folder.getChildFile ("drop.png");
    ASSERT_TRUE (session.ask ("screenshot " + pictureFile.getFullPathName(), "screenshot taken").isNotEmpty()) << session.output;
    before = juce::ImageFileFormat::loadFrom (pictureFile);
    ASSERT_TRUE (before.isValid() && before.getBounds() == editor->getLocalBounds()) << session.output;

    const auto at = vantrelo::test::windowPosition (window) + matrix;
    const auto dropFiles = [&] (const juce::Array<juce::File>& files)
    {
        juce::StringArray command = display.command ({ VANTRELO_XDND_DROP_PATH, juce::String (at.x), juce::String (at.y) });
        for (const auto& file : files)
            command.add (file.getFullPathName());
        juce::ChildProcess source;
        if (! source.start (command))
            return juce::String ("the drag source did not start");
        const auto output = source.readAllProcessOutput();
        source.waitForProcessToFinish (-1);
        return source.getExitCode() == 0 && output.contains ("finished:") ? juce::String() : "the drop did not finish: " + output;
    };

    ASSERT_TRUE (artifacts.createDirectory());
    const auto keep = [&] (const juce::String& name) { pictureFile.copyFileTo (artifacts.getChildFile (name + "-preset" + juce::String (GetParam()) + ".png")); };

    // The refused drop tells why.
    auto error = dropFiles ({ lineBreak });
    ASSERT_TRUE (error.isEmpty()) << error;
    const auto refused = pictureWhen (session, pictureFile, [&] (const juce::Image& picture) { return shows (picture, refusedText); });
    if (refused.isValid())
        keep ("drop-refused");
    ASSERT_TRUE (refused.isValid()) << "no picture showed: " << refusedText << "\n" << session.output;

    // A folder alone is not taken.
    error = dropFiles ({ drops });
    ASSERT_TRUE (error.isEmpty()) << error;

    // The mixed drop lands, tells what it skipped, and the host hears of the edit.
    error = dropFiles ({ tab, good });
    ASSERT_TRUE (error.isEmpty()) << error;
    const auto mixed = pictureWhen (session, pictureFile, [&] (const juce::Image& picture) { return shows (picture, mixedText); });
    if (mixed.isValid())
        keep ("drop-mixed");
    ASSERT_TRUE (mixed.isValid()) << "no picture showed: " << mixedText << "\n" << session.output;
    ASSERT_TRUE (session.waitFor ("plug-in state changed").isNotEmpty()) << session.output;

    session.finish();
    ASSERT_EQ (session.exitCode, 0) << session.output;
    EXPECT_EQ (session["X errors"], "0");
    const auto document = readHostState (saved);
    ASSERT_NE (document, nullptr) << session.output;
    juce::StringArray paths;
    std::function<void (const juce::XmlElement&)> collect = [&] (const juce::XmlElement& e)
    {
        if (e.hasAttribute ("path"))
            paths.add (e.getStringAttribute ("path"));
        for (auto* child : e.getChildIterator())
            collect (*child);
    };
    collect (*document);
    paths.removeDuplicates (false);
    EXPECT_EQ (paths, juce::StringArray { good.getFullPathName() }) << "the kit holds the good file alone";
}

INSTANTIATE_TEST_SUITE_P (Presets, EditorInput, ::testing::Values (0, 1, 2), [] (const auto& p) { return "preset" + std::to_string (p.param); });
} // namespace
