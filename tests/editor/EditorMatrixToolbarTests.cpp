// The matrix toolbar: the buttons kept in step with the active slot, the slot buttons' selection and mute
// double click, TRIM re-decoding the slot's files, AUTO/MAN, V, R and UNDO, and hiding under the overlays.
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/ScriptedConnection.h"
#include "tests/support/EngineTestSupport.h"

#include "editor/EditorLookAndFeels.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using vantrelo::test::EditorTest;
using vantrelo::test::ScriptedConnection;
using Editor = NewProjectAudioProcessorEditor;
namespace ButtonProperties = vantrelo::ButtonProperties;

struct ToolbarEditor
{
    explicit ToolbarEditor (NewProjectAudioProcessor& processor)
        : connection (processor), editor (std::make_unique<Editor> (processor, connection)), access (*editor)
    {
        access.seams().milliseconds = [this] { return nowMs; };
    }

    // A click as the framework delivers it: the button toggles itself (where it does) before its action.
    void click (juce::Button& button)
    {
        if (button.getClickingTogglesState())
            button.setToggleState (! button.getToggleState(), juce::dontSendNotification);
        ASSERT_TRUE (button.onClick != nullptr);
        button.onClick();
    }

    // The WAVE cell's overview read from a scripted one of that many points.
    void showWaveform (int points)
    {
        connection.waveformPoints = points;
        EXPECT_TRUE (access.matrixGrid().updateWaveformOverview());
        EXPECT_EQ (access.matrixGrid().getWaveformPointCount(), points);
        connection.waveformPoints.reset();
    }

    double nowMs = 1000.0;
    ScriptedConnection connection;
    std::unique_ptr<Editor> editor;
    EditorTestAccess access;
};

// A decaying tone after a run of silence, as a 24-bit WAV file: trimming removes the silence.
juce::File writeSampleWithLeadingSilence (const juce::File& file, int silentFrames, float peak)
{
    juce::AudioBuffer<float> buffer (1, silentFrames + 4800);
    buffer.clear();
    for (int i = 0; i < 4800; ++i)
        buffer.setSample (0, silentFrames + i, peak * std::exp (-(float) i / 600.0f) * std::sin (0.07f * (float) (i + 20)));

    return vantrelo::test::writeWav24 (file, buffer);
}

class MatrixToolbar : public EditorTest
{
};

//==============================================================================
// Clicks on the slot buttons at given times: each selects its slot; two on one slot within 360 ms mute or
// unmute it, and a third starts a new pair.
TEST_F (MatrixToolbar, SlotClicksSelectAndADoubleClickMutes)
{
    struct Click
    {
        int slot;
        double atMs;
        int activeSlot;
        std::array<bool, 4> muted;
    };

    struct Case
    {
        const char* what;
        std::vector<Click> clicks;
    };

    const Case cases[] = {
        { "two quick clicks on slot 2 mute it; a third does not unmute it; two more do",
          { { 1, 0, 1, { false, false, false, false } }, { 1, 200, 1, { false, true, false, false } },
            { 1, 300, 1, { false, true, false, false } }, { 1, 500, 1, { false, false, false, false } } } },
        { "slot 1 then slot 2 quickly selects slot 2 and mutes nothing",
          { { 0, 0, 0, { false, false, false, false } }, { 1, 100, 1, { false, false, false, false } } } },
        { "exactly 360 ms apart is still a double click", { { 3, 0, 3, { false, false, false, false } }, { 3, 360, 3, { false, false, false, true } } } },
        { "361 ms apart is not", { { 2, 0, 2, { false, false, false, false } }, { 2, 361, 2, { false, false, false, false } } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeProcessor();
        ToolbarEditor t (*processor);
        const auto start = t.nowMs;
        for (const auto& click : c.clicks)
        {
            t.nowMs = start + click.atMs;
            t.click (t.access.slotButton (click.slot));
            EXPECT_EQ (processor->getActiveSlot(), click.activeSlot) << click.atMs;
            for (int s = 0; s < 4; ++s)
            {
                EXPECT_EQ (processor->isSlotMuted (s), click.muted[(size_t) s]) << "slot " << s << " at " << click.atMs;
                EXPECT_EQ (t.access.slotButton (s).getToggleState(), s == click.activeSlot);
                EXPECT_EQ ((bool) t.access.slotButton (s).getProperties()[ButtonProperties::matrixSlotMuted], click.muted[(size_t) s]);
            }
        }
    }
}

// Muting clears every flash and the audition highlight at once; a slot click clears the waveform copy.
TEST_F (MatrixToolbar, MutingClearsFlashes)
{
    auto processor = makeProcessor();
    ToolbarEditor t (*processor);
    for (int i = 0; i < 60; i += 7)
        t.access.matrixGrid().setCellFlash (i, 1.0f);
    t.showWaveform (200);

    t.click (t.access.slotButton (0));
    EXPECT_EQ (t.access.matrixGrid().getWaveformPointCount(), 0);
    EXPECT_GT (t.access.matrixGrid().getCellFlashes()[7], 0.0f); // one click mutes nothing
    t.nowMs += 100.0;
    t.click (t.access.slotButton (0));
    ASSERT_TRUE (processor->isSlotMuted (0));
    for (const auto f : t.access.matrixGrid().getCellFlashes())
        EXPECT_EQ (f, 0.0f);
    EXPECT_EQ (t.access.matrixGrid().getAuditionedCell(), juce::Point<int> (-1, -1));
}

//==============================================================================
// V and R follow the slot's mode, priority and tag-placed cells; the accents follow the active slot.
TEST_F (MatrixToolbar, ControlsFollowTheActiveSlot)
{
    struct Case
    {
        const char* what;
        int mode, priority;
        bool tagged;
        bool priorityEnabled, vOn, rOn;
        const char* autoText;
    };

    const Case cases[] = {
        { "auto, velocity first", 0, 0, false, true, true, false, "AUTO" },
        { "auto, round robins first", 0, 1, false, true, false, true, "AUTO" },
        { "auto with tag-placed cells", 0, 0, true, false, true, false, "AUTO" },
        { "manual", 1, 1, false, false, false, false, "MAN" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeProcessor();
        processor->setActiveSlot (2);
        processor->setSlotPriority (2, c.priority);
        processor->setSlotMode (2, c.mode);
        ToolbarEditor t (*processor);
        if (c.tagged)
        {
            std::array<vantrelo::MatrixCellInfo, vantrelo::matrixCellCount> cells;
            cells[3].hasSample = true;
            cells[3].path = "/kit/snare_v4.wav";
            cells[3].source = vantrelo::sourceTagged;
            t.connection.cells = cells;
        }
        t.access.updateMatrixControls();

        auto& v = t.access.velocityPriorityButton();
        auto& r = t.access.roundRobinPriorityButton();
        EXPECT_EQ (v.isEnabled(), c.priorityEnabled);
        EXPECT_EQ (r.isEnabled(), c.priorityEnabled);
        EXPECT_DOUBLE_EQ ((double) v.getProperties()[ButtonProperties::disabledVisualAlpha], c.priorityEnabled ? 1.0 : 0.34);
        EXPECT_FLOAT_EQ (v.getAlpha(), 1.0f);
        EXPECT_EQ (v.getToggleState(), c.vOn);
        EXPECT_EQ (r.getToggleState(), c.rOn);
        EXPECT_EQ (t.access.autoButton().getButtonText(), juce::String (c.autoText));
        EXPECT_TRUE (t.access.autoButton().isEnabled());
        EXPECT_TRUE (t.access.trimButton().isEnabled());

        // Slot 3's accent on the toolbar; each slot button its own, bright only for the active slot.
        for (auto* button : { &t.access.trimButton(), &t.access.autoButton(), &t.access.undoButton(), &v, &r })
            EXPECT_EQ ((juce::uint32) (int) button->getProperties()[ButtonProperties::matrixAccentArgb], 0xff91ee85u);
        const juce::uint32 expected[] = { 0xff5a2424, 0xff3f3a24, 0xff91ee85, 0xff3d2641 };
        for (int s = 0; s < 4; ++s)
        {
            const auto& properties = t.access.slotButton (s).getProperties();
            EXPECT_EQ ((juce::uint32) (int) properties[ButtonProperties::matrixAccentArgb], expected[s]) << s;
            EXPECT_DOUBLE_EQ ((double) properties[ButtonProperties::matrixFilledFillAlpha], s == 2 ? 0.8 : 0.62);
            EXPECT_TRUE ((bool) properties[ButtonProperties::matrixExactAccent]);
        }
    }
}

// AUTO/MAN switches the slot's mode as one undo step; UNDO takes it back; V on a slot that already has
// priority 0 changes nothing and V stays on.
TEST_F (MatrixToolbar, ModePriorityAndUndo)
{
    auto processor = makeProcessor();
    ToolbarEditor t (*processor);
    EXPECT_FALSE (t.access.undoButton().isEnabled());

    t.showWaveform (100);
    t.click (t.access.autoButton());
    EXPECT_EQ (processor->getSlotMode (0), 1);
    EXPECT_EQ (t.access.autoButton().getButtonText(), "MAN");
    EXPECT_EQ (t.access.matrixGrid().getWaveformPointCount(), 0);
    EXPECT_TRUE (t.access.undoButton().isEnabled());
    EXPECT_FALSE (t.access.velocityPriorityButton().isEnabled());

    t.click (t.access.undoButton());
    EXPECT_EQ (processor->getSlotMode (0), 0);
    EXPECT_EQ (t.access.autoButton().getButtonText(), "AUTO");
    EXPECT_FALSE (t.access.undoButton().isEnabled());

    // V while velocity first: the click turns V off, the action turns it back on.
    t.click (t.access.velocityPriorityButton());
    EXPECT_TRUE (t.access.velocityPriorityButton().getToggleState());
    EXPECT_EQ (processor->getSlotPriority (0), 0);

    t.click (t.access.roundRobinPriorityButton());
    EXPECT_EQ (processor->getSlotPriority (0), 1);
    EXPECT_TRUE (t.access.roundRobinPriorityButton().getToggleState());
    EXPECT_FALSE (t.access.velocityPriorityButton().getToggleState());
}

//==============================================================================
// TRIM decodes every file of the active slot again with the new setting; with no files it only stores
// the flag.
TEST_F (MatrixToolbar, TrimDecodesTheSlotsFilesAgain)
{
    auto processor = vantrelo::test::makePreparedProcessor (48000.0, 512);
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vantrelo-trim-" + juce::Uuid().toString());
    folder.createDirectory();
    juce::StringArray files;
    for (int i = 1; i <= 3; ++i)
        files.add (writeSampleWithLeadingSilence (folder.getChildFile ("hit" + juce::String (i) + ".wav"), 1200, 0.25f * (float) i).getFullPathName());

    processor->setSampleAutoTrim (false);
    processor->setActiveSlot (1);
    ASSERT_TRUE (processor->loadSamplesIntoActiveSlot (files, nullptr, true));

    const auto trimStarts = [&]
    {
        std::map<juce::String, int> starts;
        for (int i = 0; i < vantrelo::matrixCellCount; ++i)
            if (const auto cell = processor->getMatrixCell (1, i % 12, i / 12); cell.hasSample)
                starts[cell.path] = cell.trimStart;
        return starts;
    };

    const auto untrimmed = trimStarts();
    ASSERT_EQ (untrimmed.size(), 3u);

    ToolbarEditor t (*processor);
    EXPECT_FALSE (t.access.trimButton().getToggleState());
    t.click (t.access.trimButton());
    EXPECT_TRUE (processor->getSampleAutoTrim());
    EXPECT_TRUE (t.access.trimButton().getToggleState());

    const auto trimmed = trimStarts();
    ASSERT_EQ (trimmed.size(), 3u);
    for (const auto& [path, start] : trimmed)
        EXPECT_GT (start, untrimmed.at (path)) << path;
    EXPECT_TRUE (t.access.statusToastText().isEmpty());

    // An empty slot: only the flag changes.
    processor->setActiveSlot (3);
    processor->refreshActiveSlotView();
    t.click (t.access.trimButton());
    EXPECT_FALSE (processor->getSampleAutoTrim());
    EXPECT_EQ (trimStarts(), trimmed);

    // The files gone: the re-decode fails, the flag stays as clicked and the message waits for the toast.
    processor->setActiveSlot (1);
    processor->refreshActiveSlotView();
    folder.deleteRecursively();
    t.click (t.access.trimButton());
    EXPECT_TRUE (processor->getSampleAutoTrim());
    EXPECT_TRUE (t.access.trimButton().getToggleState());
    EXPECT_TRUE (t.access.statusToastText().isNotEmpty());
}

//==============================================================================
// The toolbar hides while the about panel or the browser covers the matrix, repainting where it was.
TEST_F (MatrixToolbar, HidesUnderTheOverlays)
{
    auto processor = makeProcessor();
    ToolbarEditor t (*processor);
    auto& repaints = t.access.recordRepaints();

    struct Step
    {
        const char* what;
        bool aboutOpen, browserOpen;
        bool visible;
    };

    const Step steps[] = {
        { "nothing open", false, false, true },
        { "about panel open", true, false, false },
        { "about panel closed, still fading", false, false, false },
        { "the browser open", false, true, false },
        { "everything closed", false, false, true },
    };

    juce::Rectangle<int> toolbar;
    for (auto* b : { &t.access.trimButton(), &t.access.slotButton (3) })
        toolbar = toolbar.isEmpty() ? b->getBounds() : toolbar.getUnion (b->getBounds());
    const auto grown = toolbar.expanded (2);

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        t.access.setAboutOpen (step.aboutOpen);
        t.access.setBrowserOpen (step.browserOpen);
        if (step.aboutOpen)
            t.access.setOverlayAmounts (1.0f, 0.0f);

        // A few ticks: the about panel fades out over several of them.
        for (int i = 0; i < (step.visible ? 40 : 1); ++i)
            t.access.tick();

        EXPECT_EQ (t.access.trimButton().isVisible(), step.visible);
        EXPECT_EQ (t.access.slotButton (2).isVisible(), step.visible);
        EXPECT_EQ (t.access.undoButton().isVisible(), step.visible);
    }

    // Each of the two changes (hidden, shown again) repainted the toolbar's area grown by 2 pixels.
    EXPECT_EQ (std::count (repaints.begin(), repaints.end(), grown), 2);
}
} // namespace
