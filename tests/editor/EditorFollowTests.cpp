// What the editor shows follows what changed outside it: the kit restored, loaded or edited by a host
// thread or another editor, parameters moved by the host, and the content layer coming back after an
// overlay's fade. Each is checked on what a window would show: painted once in full, then only where the
// editor asks to repaint.
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/ScriptedConnection.h"
#include "tests/support/EngineTestSupport.h"

#include "editor/EditorLookAndFeels.h"

#include <cmath>
#include <functional>
#include <thread>

using vantrelo::ParameterIds;

namespace
{
using vantrelo::test::EditorTest;
using vantrelo::test::ScriptedConnection;
using Editor = NewProjectAudioProcessorEditor;
namespace ButtonProperties = vantrelo::ButtonProperties;

// An editor of a processor through a connection the test can script, with the pointer far off it.
struct FollowingEditor
{
    explicit FollowingEditor (NewProjectAudioProcessor& processor)
        : connection (processor), editor (std::make_unique<Editor> (processor, connection)), access (*editor)
    {
        access.seams().mousePosition = [] { return juce::Point<int> (-10000, -10000); };
        access.seams().milliseconds = [] { return 1000.0; }; // two clicks on one slot button are a double click
    }

    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            access.tick();
    }

    ScriptedConnection connection;
    std::unique_ptr<Editor> editor;
    EditorTestAccess access;
};

// What a window shows of an editor: the whole editor painted once, then only the areas the editor asks to
// repaint (its children's own repaints are not followed: compare only what the editor paints itself).
struct Screen
{
    explicit Screen (FollowingEditor& f)
        : editor (*f.editor), repaints (f.access.recordRepaints()),
          image (editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f))
    {
        repaints.clear();
    }

    // Paints what was asked for since the last update.
    void update()
    {
        for (const auto area : repaints)
        {
            juce::Graphics g (image);
            g.reduceClipRegion (area);
            editor.paintEntireComponent (g, true);
        }
        repaints.clear();
    }

    Editor& editor;
    std::vector<juce::Rectangle<int>>& repaints;
    juce::Image image;
};

bool containsArea (const std::vector<juce::Rectangle<int>>& areas, juce::Rectangle<int> area)
{
    return std::any_of (areas.begin(), areas.end(), [area] (juce::Rectangle<int> r) { return r.contains (area); });
}

class EditorFollows : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vantrelo-follow-" + juce::Uuid().toString());
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override
    {
        (void) folder.deleteRecursively();
        EditorTest::TearDown();
    }

    // A short decaying tone as a 24-bit WAV file in the test's folder.
    juce::String writeSample (const juce::String& name)
    {
        juce::AudioBuffer<float> buffer (1, 4800);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, 0.7f * std::exp (-(float) i / 600.0f) * std::sin (0.07f * (float) i));
        return vantrelo::test::writeWav24 (folder.getChildFile (name), buffer).getFullPathName();
    }

    juce::File folder;
};

//==============================================================================
// The toolbar, the slot buttons and the BIN as the editor shows them.
struct ShownKit
{
    int litSlot = 0;
    std::array<bool, 4> muted {}, hasContent {};
    bool trim = false;
    juce::String mode = "AUTO";
    bool undo = false;
};

void expectShows (EditorTestAccess& access, const ShownKit& kit)
{
    for (int s = 0; s < 4; ++s)
    {
        const auto& properties = access.slotButton (s).getProperties();
        EXPECT_EQ (access.slotButton (s).getToggleState(), s == kit.litSlot) << "slot button " << s;
        EXPECT_EQ ((bool) properties[ButtonProperties::matrixSlotMuted], kit.muted[(size_t) s]) << "mute mark on " << s;
        EXPECT_EQ ((bool) properties[ButtonProperties::matrixSlotHasContent], kit.hasContent[(size_t) s]) << "content of " << s;
    }
    EXPECT_EQ (access.trimButton().getToggleState(), kit.trim) << "TRIM";
    EXPECT_EQ (access.autoButton().getButtonText(), kit.mode);
    EXPECT_EQ (access.undoButton().isEnabled(), kit.undo) << "UNDO";
}

// A host restores another instance's state (slot 3 active in manual mode, slot 2 muted, auto trim on)
// on its own thread while the window is open on slot 1 with the browser showing the BIN.
TEST_F (EditorFollows, ARestoreWhileTheWindowIsOpenShowsTheRestoredKit)
{
    const auto sample = writeSample ("snare.wav");

    auto source = makeProcessor();
    source->setActiveSlot (3);
    ASSERT_TRUE (source->loadSamplesIntoActiveSlot (juce::StringArray (sample), nullptr, true));
    ASSERT_TRUE (source->setSlotMode (3, 1).isEmpty());
    source->setSlotMuted (2, true);
    source->setSampleAutoTrim (true);
    juce::MemoryBlock state;
    source->getStateInformation (state);

    auto processor = makeProcessor();
    processor->setActiveSlot (1);
    FollowingEditor f (*processor);
    f.editor->openSampleBrowser();
    f.ticks (5);
    expectShows (f.access, { 1, {}, {}, false, "AUTO", false });
    EXPECT_TRUE (f.access.bin().getFiles().isEmpty());

    auto& repaints = f.access.recordRepaints();
    repaints.clear();
    std::thread host ([&] { processor->setStateInformation (state.getData(), (int) state.getSize()); });
    host.join();
    f.ticks (30);

    ASSERT_EQ (processor->getActiveSlot(), 3);
    ASSERT_TRUE (processor->isSlotMuted (2));
    ASSERT_TRUE (processor->getSampleAutoTrim());
    expectShows (f.access, { 3, { false, false, true, false }, { false, false, false, true }, true, "MAN", false });
    EXPECT_EQ (f.access.bin().getFiles().joinIntoString ("\n"), sample) << "the BIN shows the restored slot's files";
    EXPECT_TRUE (containsArea (repaints, f.access.layout().matrixStrip)) << "the matrix, NAME, LINK and WAVE are repainted";

    // AUTO/MAN does what it says: one click puts the restored manual slot into auto mode.
    f.editor->closeSampleBrowser (false);
    f.access.autoButton().onClick();
    EXPECT_EQ (processor->getSlotMode (3), 0);
    EXPECT_EQ (f.access.autoButton().getButtonText(), "AUTO");
}

// Changes made by another editor of the same processor or by a loader on a host thread show within a few
// ticks; the editor's own clicks show at once, as before.
TEST_F (EditorFollows, ChangesMadeElsewhereShowInTheToolbar)
{
    const auto sample = writeSample ("kick.wav");
    auto processor = makeProcessor();
    FollowingEditor f (*processor);
    FollowingEditor other (*processor);

    struct Case
    {
        const char* what;
        std::function<void()> change;
        ShownKit shown;
    };

    const Case cases[] = {
        { "another editor selects slot 2 and mutes it with a double click",
          [&]
          {
              other.access.slotButton (2).onClick();
              other.access.slotButton (2).onClick();
          },
          { 2, { false, false, true, false }, {}, false, "AUTO", false } },
        { "another editor switches TRIM on",
          [&]
          {
              other.access.trimButton().setToggleState (true, juce::dontSendNotification);
              other.access.trimButton().onClick();
          },
          { 2, { false, false, true, false }, {}, true, "AUTO", false } },
        { "a loader on a host thread fills the active slot",
          [&]
          {
              std::thread host ([&] { processor->loadSamplesIntoActiveSlot (juce::StringArray (sample), nullptr, true); });
              host.join();
          },
          { 2, { false, false, true, false }, { false, false, true, false }, true, "AUTO", true } },
        { "another editor switches the slot to manual mode", [&] { other.access.autoButton().onClick(); },
          { 2, { false, false, true, false }, { false, false, true, false }, true, "MAN", true } },
        { "another editor undoes twice", [&]
          {
              other.access.undoButton().onClick();
              other.access.undoButton().onClick();
          },
          { 2, { false, false, true, false }, {}, true, "AUTO", false } },
    };

    f.ticks (5);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.change();
        f.ticks (3);
        expectShows (f.access, c.shown);
    }
}

//==============================================================================
// The host moves parameters (automation, a control surface, its own controls): each indicator cell that
// shows one is repainted, and the window shows the new value.
TEST_F (EditorFollows, HostParameterChangesRepaintTheirIndicatorCells)
{
    auto processor = makeProcessor();
    processor->setSelectedLinkIds ({ 0x1234u }); // LINK shows ON while the mode is "Hard"
    vantrelo::test::setParameter (*processor, ParameterIds::instanceLinkMode, 0.0f);
    FollowingEditor f (*processor);
    const auto& layout = f.access.layout();
    f.ticks (5);
    Screen screen (f);

    using Cell = juce::Rectangle<int>;
    struct Case
    {
        vantrelo::ParameterId id;
        float normalised;
        std::vector<Cell> cells;
    };

    const Case cases[] = {
        { ParameterIds::rrMode, 1.0f, { layout.rrModeCell } },                 // CYCLE → NOREP
        { ParameterIds::rrReset, 0.0f, { layout.rrResetCell } },               // HOST → OFF
        { ParameterIds::inputHPF, 0.8f, { layout.hpfCell } },
        { ParameterIds::phaseInvert, 1.0f, { layout.phaseCell, layout.waveCell } }, // ON, and the WAVE cell's polarity
        { ParameterIds::inputLPF, 0.2f, { layout.lpfCell } },
        { ParameterIds::instanceLinkMode, 1.0f, { layout.linkCell } },         // "Off": LINK OFF
    };

    // The WAVE cell draws the active slot's sample: give it one, so its polarity shows.
    ASSERT_TRUE (processor->loadSamplesIntoActiveSlot (juce::StringArray (writeSample ("tom.wav")), nullptr, true));
    f.ticks (5);
    screen.update();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id.id());
        const auto before = screen.image.createCopy();
        auto* parameter = processor->getParameterTree().getParameter (c.id);
        ASSERT_NE (parameter, nullptr);
        parameter->setValueNotifyingHost (c.normalised);
        f.ticks (10);

        const auto asked = screen.repaints;
        screen.update();
        const auto fresh = f.editor->createComponentSnapshot (f.editor->getLocalBounds(), true, 1.0f);
        for (const auto& cell : c.cells)
        {
            EXPECT_TRUE (containsArea (asked, cell)) << "cell " << cell.toString() << " repainted";
            EXPECT_GT (vantrelo::test::differingPixels (before, screen.image, cell), 0) << "cell " << cell.toString() << " shows the new value";
        }
        EXPECT_EQ (vantrelo::test::differingPixels (fresh, screen.image, layout.indicatorStrip), 0) << "the strip shows what a full paint shows";
    }
}

//==============================================================================
// A preview plays while an overlay is open (the meters move under it, painted dimmed), then stops; when
// the overlay has faded out, the meters and their labels show as on an editor that never opened it.
TEST_F (EditorFollows, TheMetersComeBackWhenAnOverlayFadesOut)
{
    struct Case
    {
        const char* what;
        std::function<void (Editor&, EditorTestAccess&, bool)> setOpen;
        std::function<float (EditorTestAccess&)> amount;
    };

    const Case cases[] = {
        { "the sample browser",
          [] (Editor& e, EditorTestAccess&, bool open)
          {
              if (open)
                  e.openSampleBrowser();
              else
                  e.closeSampleBrowser (false);
          },
          [] (EditorTestAccess& a) { return a.browserAmount(); } },
        { "the about panel", [] (Editor&, EditorTestAccess& a, bool open) { a.setAboutOpen (open); },
          [] (EditorTestAccess& a) { return a.aboutAmount(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeProcessor();
        FollowingEditor f (*processor), untouched (*processor);
        for (auto* e : { &f, &untouched })
        {
            e->connection.inputPeak = 0.0f;
            e->connection.outputPeak = 0.0f;
            e->ticks (3);
        }
        Screen screen (f);
        const auto tickAndShow = [&]
        {
            f.access.tick();
            screen.update();
        };

        c.setOpen (*f.editor, f.access, true);
        for (int i = 0; i < 400 && c.amount (f.access) < 0.99f; ++i)
            tickAndShow();
        ASSERT_GE (c.amount (f.access), 0.99f);

        // The preview: both meters up for a moment, then silence until they rest at the floor.
        f.connection.inputPeak = 0.5f;
        f.connection.outputPeak = 0.7f;
        for (int i = 0; i < 10; ++i)
            tickAndShow();
        f.connection.inputPeak = 0.0f;
        f.connection.outputPeak = 0.0f;
        const auto resting = [&]
        {
            const auto& level = f.access.scopeView().getMeterLevelsDb();
            const auto& alpha = f.access.scopeView().getMeterPeakAlphas();
            return level[0] <= -68.0f && level[1] <= -68.0f && alpha[0] <= 0.0f && alpha[1] <= 0.0f;
        };
        for (int i = 0; i < 2000 && ! resting(); ++i)
            tickAndShow();
        ASSERT_TRUE (resting());

        // Closed: the fade out, and a second more.
        c.setOpen (*f.editor, f.access, false);
        for (int i = 0; i < 400 && c.amount (f.access) > 0.01f; ++i)
            tickAndShow();
        ASSERT_LE (c.amount (f.access), 0.01f);
        for (int i = 0; i < 60; ++i)
            tickAndShow();

        const auto meters = f.access.layout().meters;
        const auto reference = untouched.editor->createComponentSnapshot (untouched.editor->getLocalBounds(), true, 1.0f);
        EXPECT_EQ (vantrelo::test::differingPixels (reference, screen.image, meters), 0) << "the meters and their labels are back";
        // The rest of the content layer too.
        EXPECT_EQ (vantrelo::test::differingPixels (reference, screen.image, f.access.layout().scope), 0) << "the scope";
    }
}
} // namespace

// What the user staged in the open BIN stays while changes elsewhere leave the active slot's files as
// they were (a mute, a velocity range, another slot's load); it gives way to the slot's files once those
// change.
TEST_F (EditorFollows, TheStagedBinStaysUntilTheActiveSlotsFilesChange)
{
    const auto kick = writeSample ("kick.wav");
    const auto staged = writeSample ("staged.wav");
    const auto snare = writeSample ("snare.wav");

    auto processor = makeProcessor();
    ASSERT_TRUE (processor->loadSamplesIntoActiveSlot (juce::StringArray (kick), nullptr, true));
    FollowingEditor f (*processor);
    f.editor->openSampleBrowser();
    f.ticks (5);
    ASSERT_EQ (f.access.bin().getFiles().joinIntoString ("\n"), kick);

    f.access.bin().replaceFiles (juce::StringArray (kick, staged));
    processor->setSlotMuted (2, true);
    processor->setSlotVelocityRange (0, 0.2f, 0.8f);
    std::thread host ([&] {
        processor->setActiveSlot (1);
        processor->loadSamplesIntoActiveSlot (juce::StringArray (snare), nullptr, true);
        processor->setActiveSlot (0);
    });
    host.join();
    f.ticks (5);
    EXPECT_EQ (f.access.bin().getFiles().joinIntoString ("\n"), kick + "\n" + staged) << "the staged file stays";

    std::thread other ([&] { processor->loadSamplesIntoActiveSlot (juce::StringArray (snare), nullptr, true); });
    other.join();
    f.ticks (5);
    EXPECT_EQ (f.access.bin().getFiles().joinIntoString ("\n"), snare) << "the BIN shows the slot's new files";
}
