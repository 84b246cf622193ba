// The matrix toolbar's controller driven alone, on buttons of the test's own and a matrix grid view, without
// an editor or a window: what the buttons show of the active slot, the slot buttons' double click on the
// given clock, UNDO flashing what came back in the grid, and hiding with the repaint of where it was.
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/ScriptedConnection.h"

#include "browser/MatrixToolbarController.h"
#include "editor/EditorLookAndFeels.h"

namespace
{
using vantrelo::MatrixGridView;
using vantrelo::MatrixToolbarController;
using vantrelo::test::EditorTest;
using vantrelo::test::ScriptedConnection;
using Cells = std::array<vantrelo::MatrixCellInfo, vantrelo::matrixCellCount>;
using Rects = std::vector<juce::Rectangle<int>>;
namespace ButtonProperties = vantrelo::ButtonProperties;

class MatrixToolbarAlone : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        processor = makeProcessor();
        connection = std::make_unique<ScriptedConnection> (*processor);
        grid = std::make_unique<MatrixGridView> (MatrixGridView::Context { *connection, [this] { return strip; }, [] { return 1.0f; },
                                                                           [this] (juce::Rectangle<int> area) { repaints.push_back (area); }, {} });
        toolbar = std::make_unique<MatrixToolbarController> (
            MatrixToolbarController::Buttons { trim, autoMode, velocity, roundRobin, undo, { &slots[0], &slots[1], &slots[2], &slots[3] } },
            MatrixToolbarController::Context { *connection, *grid, [this] { return nowMs; }, [this] { return scale; },
                                               [this] (juce::Rectangle<int> area) { repaints.push_back (area); }, [this] { return waveCell; },
                                               [this] (const juce::String& text) { toasts.add (text); } });
        toolbar->connect();
    }

    void TearDown() override
    {
        toolbar.reset();
        grid.reset();
        connection.reset();
        processor.reset();
        EditorTest::TearDown();
    }

    bool repainted (juce::Rectangle<int> area) const { return std::find (repaints.begin(), repaints.end(), area) != repaints.end(); }

    juce::TextButton trim, autoMode, velocity, roundRobin, undo;
    std::array<juce::TextButton, 4> slots;
    juce::Rectangle<int> strip { 0, 70, 700, 66 }, waveCell { 500, 100, 40, 20 };
    float scale = 1.0f;
    double nowMs = 5000.0;
    Rects repaints;
    juce::StringArray toasts;
    std::unique_ptr<NewProjectAudioProcessor> processor;
    std::unique_ptr<ScriptedConnection> connection;
    std::unique_ptr<MatrixGridView> grid;
    std::unique_ptr<MatrixToolbarController> toolbar;
};

//==============================================================================
// What the buttons show of the active slot: its mode, whether the arrangement's priority can be chosen
// (not in manual mode, not once a tag placed a sample), the priority, each slot's selection, mute and content.
TEST_F (MatrixToolbarAlone, ButtonsShowTheActiveSlot)
{
    struct Case
    {
        const char* what;
        int activeSlot;
        bool manual, tagged, filled;
        int priority;
        int mutedSlot; // -1: none
        const char* modeText;
        bool priorityAvailable;
    };

    const Case cases[] = {
        { "an empty slot in auto mode", 0, false, false, false, 0, -1, "AUTO", true },
        { "round-robin priority, slot 3 muted", 2, false, false, true, 1, 3, "AUTO", true },
        { "a tagged sample: no priority choice", 1, false, true, true, 0, -1, "AUTO", false },
        { "manual mode: no priority choice", 3, true, false, true, 0, 0, "MAN", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor->setActiveSlot (c.activeSlot);
        ASSERT_TRUE (processor->setSlotMode (c.activeSlot, c.manual ? 1 : 0).isEmpty());
        processor->setSlotPriority (c.activeSlot, c.priority);
        for (int s = 0; s < 4; ++s)
            processor->setSlotMuted (s, s == c.mutedSlot);
        Cells cells {};
        if (c.filled)
        {
            auto& cell = cells[(size_t) vantrelo::cellIndex (4, 2)];
            cell.hasSample = cell.enabled = true;
            cell.path = "/kit/hit.wav";
            cell.source = c.tagged ? vantrelo::sourceTagged : vantrelo::sourceByLevel;
        }
        connection->cells = cells; // every slot's cells

        toolbar->update();
        EXPECT_EQ (toolbar->getKitStateSeen(), processor->getKitStateChangeCounter());
        EXPECT_EQ (autoMode.getButtonText(), c.modeText);
        EXPECT_EQ (velocity.isEnabled(), c.priorityAvailable);
        EXPECT_EQ (roundRobin.isEnabled(), c.priorityAvailable);
        EXPECT_EQ (velocity.getToggleState(), ! c.manual && c.priority == 0);
        EXPECT_EQ (roundRobin.getToggleState(), ! c.manual && c.priority == 1);
        for (int s = 0; s < 4; ++s)
        {
            SCOPED_TRACE (s);
            const auto& properties = slots[(size_t) s].getProperties();
            EXPECT_EQ (slots[(size_t) s].getToggleState(), s == c.activeSlot);
            EXPECT_EQ ((bool) properties[ButtonProperties::matrixSlotMuted], s == c.mutedSlot);
            EXPECT_EQ ((bool) properties[ButtonProperties::matrixSlotHasContent], c.filled);
        }
    }
}

// Two clicks on one slot button within 360 ms of the owner's clock mute the slot, and the grid forgets its
// flashes and its waveform; the grid and the WAVE cell repaint after every click.
TEST_F (MatrixToolbarAlone, SlotDoubleClickOnTheOwnersClock)
{
    connection->waveformPoints = 100;
    ASSERT_TRUE (grid->updateWaveformOverview());
    connection->waveformPoints.reset();
    grid->setCellFlash (7, 1.0f);

    slots[2].onClick();
    EXPECT_EQ (processor->getActiveSlot(), 2);
    EXPECT_FALSE (processor->isSlotMuted (2));
    EXPECT_EQ (grid->getWaveformPointCount(), 0);
    EXPECT_FLOAT_EQ (grid->getCellFlashes()[7], 1.0f);
    EXPECT_TRUE (repainted (strip));
    EXPECT_TRUE (repainted (waveCell));

    nowMs += 360.0;
    slots[2].onClick();
    EXPECT_TRUE (processor->isSlotMuted (2));
    EXPECT_FLOAT_EQ (grid->getCellFlashes()[7], 0.0f);

    nowMs += 1.0; // a third click starts a new pair
    slots[2].onClick();
    EXPECT_TRUE (processor->isSlotMuted (2));
    nowMs += 361.0;
    slots[2].onClick();
    EXPECT_TRUE (processor->isSlotMuted (2)) << "361 ms apart is no double click";
    EXPECT_TRUE (toasts.isEmpty());
}

// UNDO takes the slot's last change back and the cells that came back flash in the grid.
TEST_F (MatrixToolbarAlone, UndoFlashesWhatCameBack)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vantrelo-toolbar-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    juce::AudioBuffer<float> tone (1, 2400);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.5f * std::exp (-(float) i / 300.0f) * std::sin (0.07f * (float) i));
    ASSERT_TRUE (vantrelo::test::restoreKit (*processor, { { 0, 5, 3, vantrelo::test::writeWav24 (folder.getChildFile ("hit.wav"), tone) } }));

    toolbar->update();
    EXPECT_FALSE (undo.isEnabled());
    ASSERT_TRUE (processor->clearSlotCells (0));
    toolbar->update();
    EXPECT_TRUE (undo.isEnabled());

    repaints.clear();
    undo.onClick();
    EXPECT_TRUE (processor->getMatrixCell (0, 5, 3).hasSample);
    EXPECT_FLOAT_EQ (grid->getCellFlashes()[(size_t) vantrelo::cellIndex (5, 3)], 1.0f);
    EXPECT_FALSE (undo.isEnabled());
    EXPECT_TRUE (repainted (strip));
    EXPECT_TRUE (repainted (waveCell));
    folder.deleteRecursively();
}

// Hiding and showing again repaint the buttons' area grown by 2 px at the owner's scale; no change, no repaint.
TEST_F (MatrixToolbarAlone, HidingRepaintsWhereTheButtonsWere)
{
    trim.setBounds (230, 80, 31, 9);
    slots[3].setBounds (254, 120, 7, 9);
    for (auto* b : { (juce::Component*) &trim, (juce::Component*) &autoMode, (juce::Component*) &velocity, (juce::Component*) &roundRobin,
                     (juce::Component*) &undo, (juce::Component*) &slots[0], (juce::Component*) &slots[1], (juce::Component*) &slots[2],
                     (juce::Component*) &slots[3] })
        b->setVisible (true);
    const juce::Rectangle<int> buttons { 230, 80, 31, 49 };

    struct Step
    {
        float scale;
        bool visible;
        Rects repaints;
    };

    const Step steps[] = {
        { 1.0f, true, {} },
        { 1.0f, false, { buttons.expanded (2) } },
        { 1.0f, false, {} },
        { 2.0f, true, { buttons.expanded (4) } },
        { 1.5f, false, { buttons.expanded (3) } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.scale) + (step.visible ? " shown" : " hidden"));
        scale = step.scale;
        repaints.clear();
        toolbar->setVisible (step.visible);
        EXPECT_EQ (repaints, step.repaints);
        EXPECT_EQ (slots[1].isVisible(), step.visible);
        EXPECT_EQ (undo.isVisible(), step.visible);
    }
}
} // namespace
