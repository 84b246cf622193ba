// Presses, drags and releases on the editor's own surface, as a state machine driven by events built
// directly, and one pass routed through the real window: the filter and curve drags and their gestures,
// the matrix edits they make on the processor's tables with their undo steps, the logo and about panel.
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/EngineTestSupport.h"

#include "editor/UiScale.h"

#include <juce_audio_formats/juce_audio_formats.h>

using vantrelo::ParameterIds;

namespace
{
using vantrelo::test::DirectMouse;
using vantrelo::test::EditorTest;
using Editor = NewProjectAudioProcessorEditor;
using P = juce::Point<float>;

// Counts a parameter's gestures and how many were open at once.
class GestureCounter final : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    int open() const { return begun - ended; }
    int begun = 0, ended = 0;

private:
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }

    juce::AudioProcessorParameter& parameter;
};

juce::File writeTone (const juce::File& file, float peak)
{
    juce::AudioBuffer<float> buffer (1, 4800);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, peak * std::exp (-(float) i / 600.0f) * std::sin (0.07f * (float) i));
    return vantrelo::test::writeWav24 (file, buffer);
}

class EditorMouse : public EditorTest
{
protected:
    void open()
    {
        mouse.reset();
        access.reset();
        editor.reset();
        processor = makeProcessor();
        editor = openEditor (*processor);
        ASSERT_NE (editor, nullptr);
        access = std::make_unique<EditorTestAccess> (*editor);
        mouse = std::make_unique<DirectMouse> (*editor);
    }

    void TearDown() override
    {
        mouse.reset();
        access.reset();
        editor.reset();
        processor.reset();
        EditorTest::TearDown();
    }

    juce::RangedAudioParameter& parameter (vantrelo::ParameterId id) { return *processor->getParameterTree().getParameter (id); }

    std::unique_ptr<NewProjectAudioProcessor> processor;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<EditorTestAccess> access;
    std::unique_ptr<DirectMouse> mouse;
};

//==============================================================================
// HPF and LPF: a drag moves the normalised value by the horizontal movement over the cell's inner width,
// inside one gesture; a double click restores the default and leaves no gesture open.
TEST_F (EditorMouse, FilterCellsDragAndDoubleClick)
{
    struct Case
    {
        vantrelo::ParameterId id;
        float start;
        float moveInInnerWidths; // horizontal movement; a vertical one is added and must not count
        float expected;
    };

    const Case cases[] = {
        { ParameterIds::inputHPF, 0.0f, 1.0f, 1.0f },
        { ParameterIds::inputHPF, 0.2f, 0.5f, 0.7f },
        { ParameterIds::inputHPF, 0.6f, 1.0f, 1.0f }, // clamped at the end
        { ParameterIds::inputLPF, 0.9f, -0.25f, 0.65f },
        { ParameterIds::inputLPF, 0.3f, -2.0f, 0.0f },
    };

    open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id.id()) + " from " + juce::String (c.start) + " by " + juce::String (c.moveInInnerWidths));
        auto& p = parameter (c.id);
        p.setValueNotifyingHost (c.start);
        GestureCounter gestures (p);

        const auto cell = c.id == ParameterIds::inputHPF ? access->layout().hpfCell : access->layout().lpfCell;
        const auto inner = (float) (cell.getWidth() - 2 * editor->scaledInt (8));
        const auto from = cell.getCentre().toFloat();
        mouse->press (from);
        EXPECT_EQ (gestures.open(), 1);
        mouse->drag (from + P (0.5f * c.moveInInnerWidths * inner, 3.0f));
        mouse->drag (from + P (c.moveInInnerWidths * inner, -4.0f));
        EXPECT_NEAR (p.getValue(), c.expected, 1.0e-5f);
        mouse->release (from + P (c.moveInInnerWidths * inner, -4.0f));
        EXPECT_EQ (gestures.begun, 1);
        EXPECT_EQ (gestures.open(), 0);
    }

    // A double click restores 58 Hz; a drag after it does nothing until the next single press.
    auto& hpf = parameter (ParameterIds::inputHPF);
    hpf.setValueNotifyingHost (0.8f);
    GestureCounter gestures (hpf);
    const auto centre = access->layout().hpfCell.getCentre().toFloat();
    mouse->press (centre);
    mouse->release (centre);
    mouse->press (centre, {}, 2);
    EXPECT_NEAR (hpf.convertFrom0to1 (hpf.getValue()), 58.0f, 0.01f);
    EXPECT_EQ (gestures.open(), 0);
    const auto afterDoubleClick = hpf.getValue();
    mouse->drag (centre + P (40.0f, 0.0f));
    EXPECT_FLOAT_EQ (hpf.getValue(), afterDoubleClick);
    mouse->release (centre + P (40.0f, 0.0f));
    EXPECT_EQ (gestures.open(), 0);
}

// VEL CURVE: upward movement raises the curve, the panel's height changing it by 2; a double click sets 0.
TEST_F (EditorMouse, CurveDragAndDoubleClick)
{
    open();
    auto& curve = parameter (ParameterIds::velocityCurve);
    GestureCounter gestures (curve);
    const auto panel = access->layout().velocityCurvePanel;
    const auto centre = panel.getCentre().toFloat();
    const auto h = (float) panel.getHeight();

    curve.setValueNotifyingHost (curve.convertTo0to1 (-0.5f));
    mouse->press (centre);
    EXPECT_EQ (gestures.open(), 1);
    mouse->drag (centre + P (30.0f, -0.25f * h)); // +0.5
    EXPECT_NEAR (curve.convertFrom0to1 (curve.getValue()), 0.0f, 1.0e-4f);
    mouse->drag (centre + P (0.0f, -h)); // +2, clamped
    EXPECT_NEAR (curve.convertFrom0to1 (curve.getValue()), 1.0f, 1.0e-4f);
    mouse->drag (centre + P (0.0f, 0.5f * h)); // -1
    EXPECT_NEAR (curve.convertFrom0to1 (curve.getValue()), -1.0f, 1.0e-4f);
    mouse->release (centre);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.open(), 0);

    curve.setValueNotifyingHost (curve.convertTo0to1 (0.7f));
    mouse->press (centre);
    mouse->release (centre);
    mouse->press (centre + P (0.0f, -10.0f), {}, 2);
    EXPECT_NEAR (curve.convertFrom0to1 (curve.getValue()), 0.0f, 1.0e-4f);
    mouse->release (centre);
    EXPECT_EQ (gestures.open(), 0);
}

// An editor closed in the middle of a drag ends the gesture it began.
TEST_F (EditorMouse, ClosingTheEditorMidDragEndsItsGesture)
{
    for (const auto id : { ParameterIds::inputHPF, ParameterIds::inputLPF, ParameterIds::velocityCurve })
    {
        SCOPED_TRACE (id.id());
        open();
        GestureCounter gestures (parameter (id));
        const auto area = id == ParameterIds::inputHPF ? access->layout().hpfCell : id == ParameterIds::inputLPF ? access->layout().lpfCell : access->layout().velocityCurvePanel;
        mouse->press (area.getCentre().toFloat());
        mouse->drag (area.getCentre().toFloat() + P (10.0f, -10.0f));
        EXPECT_EQ (gestures.open(), 1);
        mouse.reset();
        access.reset();
        editor.reset();
        EXPECT_EQ (gestures.open(), 0);
        EXPECT_EQ (gestures.begun, 1);
    }
}

// The logo opens the about panel (hiding the toolbar); the next press anywhere closes it.
TEST_F (EditorMouse, LogoOpensTheAboutPanelAndAPressClosesIt)
{
    open();
    const auto logo = editor->scaledRect ({ 17, 11, 156, 46 }).getCentre().toFloat();
    mouse->press (logo);
    EXPECT_TRUE (access->isAboutOpen());
    EXPECT_FALSE (access->trimButton().isVisible());
    mouse->release (logo);

    // The press that closes the panel does nothing else: not even a press on HPF.
    auto& hpf = parameter (ParameterIds::inputHPF);
    GestureCounter gestures (hpf);
    mouse->press (access->layout().hpfCell.getCentre().toFloat());
    EXPECT_FALSE (access->isAboutOpen());
    EXPECT_TRUE (access->trimButton().isVisible());
    EXPECT_EQ (gestures.begun, 0);
}

// A press outside the open browser only closes it, as its close button does (drop highlight, BIN frame and
// row hover gone at once, the toolbar back): a press on the logo opens no about panel; the next one does.
TEST_F (EditorMouse, APressOutsideTheBrowserOnlyClosesIt)
{
    open();
    editor->openSampleBrowser();
    for (int i = 0; i < 20; ++i)
        access->tick(); // the fade in
    ASSERT_TRUE (access->isBrowserOpen());
    EXPECT_FALSE (access->trimButton().isVisible());

    const auto logo = editor->scaledRect ({ 17, 11, 156, 46 }).getCentre();
    ASSERT_FALSE (access->browserPanelBounds().contains (logo));
    access->browser().hoverColumn = 0;
    access->browser().hoverRow = 1;
    access->browser().hoverOnStar = true;
    access->setBinFrameBounds ({ 10, 10, 40, 40 });

    mouse->press (logo.toFloat());
    EXPECT_FALSE (access->isBrowserOpen());
    EXPECT_FALSE (access->isAboutOpen());
    EXPECT_TRUE (access->trimButton().isVisible());
    EXPECT_EQ (access->browser().hoverColumn, -1);
    EXPECT_EQ (access->browser().hoverRow, -1);
    EXPECT_FALSE (access->browser().hoverOnStar);
    EXPECT_TRUE (access->binFrameBounds().isEmpty());
    EXPECT_FALSE (access->browserDropHighlight());
    mouse->release (logo.toFloat());

    mouse->press (logo.toFloat());
    EXPECT_TRUE (access->isAboutOpen());
}

//==============================================================================
// The velocity-range handles dragged with the mouse over a processor whose slot 1 holds samples in layers
// 3 to 6: a press on the handle strip above the grid takes the nearer handle, every movement snaps it to
// the nearest layer boundary and stores the slot's range at once (in quarters: four layers), neither
// handle passes the other, and once released a movement moves no handle. At 100 % and 200 %.
TEST_F (EditorMouse, VelocityRangeHandlesDraggedAcrossTheColumns)
{
    enum Action
    {
        press,
        move,
        release
    };

    struct Step
    {
        const char* what;
        Action action;
        float atBoundary; // the pointer's x in layer boundaries (fractions lie between two)
        float start, end; // the slot's stored range afterwards
    };

    const Step steps[] = {
        { "a press on the low handle takes it", press, 3.0f, 0.0f, 1.0f },
        { "one column right", move, 4.0f, 0.25f, 1.0f },
        { "most of the way to the next boundary snaps to it", move, 4.7f, 0.5f, 1.0f },
        { "short of halfway to the next boundary it stays", move, 5.45f, 0.5f, 1.0f },
        { "one more column", move, 6.0f, 0.75f, 1.0f },
        { "onto the high handle stops a column left of it", move, 7.0f, 0.75f, 1.0f },
        { "past the content it stays there", move, 10.0f, 0.75f, 1.0f },
        { "back across every column, past the content's start", move, 0.5f, 0.0f, 1.0f },
        { "to the middle", move, 5.0f, 0.5f, 1.0f },
        { "released", release, 5.0f, 0.5f, 1.0f },
        { "a press nearer the high handle takes it", press, 6.8f, 0.5f, 1.0f },
        { "the high handle one column left", move, 6.2f, 0.5f, 0.75f },
        { "the high handle into the low one stops a column right of it", move, 4.0f, 0.5f, 0.75f },
        { "released there", release, 4.0f, 0.5f, 0.75f },
        { "a movement after the release moves no handle", move, 3.0f, 0.5f, 0.75f },
    };

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vantrelo-handles-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    std::vector<vantrelo::test::KitCell> kit;
    for (int layer = 3; layer <= 6; ++layer)
        kit.push_back ({ 0, layer, 0, writeTone (folder.getChildFile ("layer" + juce::String (layer) + ".wav"), 0.1f * (float) layer) });

    for (const int scaleIndex : { 0, 2 })
    {
        open();
        ASSERT_TRUE (vantrelo::test::restoreKit (*processor, kit));
        editor->setUiScaleIndex (scaleIndex, false);
        const auto grid = Editor::computeMatrixGrid (access->layout().matrixStrip, access->scale());
        const auto stroke = (float) std::max (1, vantrelo::roundToIntEven (access->scale()));
        const auto y = std::round (grid.y) - stroke / 2.0f; // the middle of the handle strip
        const auto boundary = [&grid] (int i) { return grid.x + grid.gap + (float) i * (grid.cellWidth + grid.gap); };
        const auto x = [&boundary] (float at)
        {
            const auto whole = (int) std::floor (at);
            return boundary (whole) + (at - (float) whole) * (boundary (whole + 1) - boundary (whole));
        };

        for (const auto& step : steps)
        {
            SCOPED_TRACE (juce::String (step.what) + " at scale " + juce::String (scaleIndex));
            const P at (x (step.atBoundary), y);
            switch (step.action)
            {
                case press: mouse->press (at); break;
                case move: mouse->drag (at); break;
                case release: mouse->release (at); break;
            }
            EXPECT_FLOAT_EQ (processor->getSlotVelocityRangeStart (0), step.start);
            EXPECT_FLOAT_EQ (processor->getSlotVelocityRangeEnd (0), step.end);
        }
    }
    folder.deleteRecursively();
}

//==============================================================================
// The matrix edits of presses on the processor's own tables, and their undo steps.
class MatrixEdits : public EditorMouse
{
protected:
    // Three samples in slot 0 (auto arrangement), in the mode asked for.
    void load (bool manual)
    {
        open();
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vantrelo-edits-" + juce::Uuid().toString());
        folder.createDirectory();
        juce::StringArray files;
        for (int i = 1; i <= 3; ++i)
            files.add (writeTone (folder.getChildFile ("hit" + juce::String (i) + ".wav"), 0.25f * (float) i).getFullPathName());
        processor->setActiveSlot (0);
        if (manual)
            processor->setSlotMode (0, 1);
        ASSERT_TRUE (processor->loadSamplesIntoActiveSlot (files, nullptr, true));
        folder.deleteRecursively();
        access->updateMatrixControls();
    }

    struct Table
    {
        std::vector<vantrelo::MatrixCellInfo> cells;
        bool operator== (const Table& other) const
        {
            for (size_t i = 0; i < cells.size(); ++i)
                if (cells[i].hasSample != other.cells[i].hasSample || cells[i].path != other.cells[i].path || cells[i].enabled != other.cells[i].enabled)
                    return false;
            return true;
        }
    };

    Table table()
    {
        Table t;
        for (int i = 0; i < vantrelo::matrixCellCount; ++i)
            t.cells.push_back (processor->getMatrixCell (0, i % 12, i / 12));
        return t;
    }

    int filledCount()
    {
        int n = 0;
        for (const auto& c : table().cells)
            n += c.hasSample ? 1 : 0;
        return n;
    }

    juce::Point<int> firstCell (bool filled)
    {
        for (int i = 0; i < vantrelo::matrixCellCount; ++i)
            if (processor->getMatrixCell (0, i % 12, i / 12).hasSample == filled)
                return { i % 12, i / 12 };
        return { -1, -1 };
    }

    P centreOf (juce::Point<int> cell)
    {
        const auto g = Editor::computeMatrixGrid (access->layout().matrixStrip, access->scale());
        return { g.x + g.gap + (float) cell.x * (g.cellWidth + g.gap) + 0.5f * g.cellWidth,
                 g.y + g.gap + (float) cell.y * (g.cellHeight + g.gap) + 0.5f * g.cellHeight };
    }
};

TEST_F (MatrixEdits, PressesOnCells)
{
    enum class Result
    {
        unchanged,
        slotCleared,
        cellCleared,
        cellDisabled
    };

    struct Case
    {
        const char* what;
        bool manual, alt, filled, muted, doubleClick;
        Result result;
    };

    const Case cases[] = {
        { "auto, Alt on a filled cell clears the slot", false, true, true, false, false, Result::slotCleared },
        { "auto, Alt on an empty cell clears the slot", false, true, false, false, false, Result::slotCleared },
        { "manual, Alt on a filled cell clears that cell", true, true, true, false, false, Result::cellCleared },
        { "manual, Alt on an empty cell clears the slot", true, true, false, false, false, Result::slotCleared },
        { "manual, double click on a filled cell disables it", true, false, true, false, true, Result::cellDisabled },
        { "manual, double click on an empty cell", true, false, false, false, true, Result::unchanged },
        { "auto, double click on a filled cell only auditions", false, false, true, false, true, Result::unchanged },
        { "auto, a press on a filled cell only auditions", false, false, true, false, false, Result::unchanged },
        { "muted, Alt on a filled cell", false, true, true, true, false, Result::unchanged },
        { "muted, manual, Alt on a filled cell", true, true, true, true, false, Result::unchanged },
        { "muted, manual, double click on a filled cell", true, false, true, true, true, Result::unchanged },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        load (c.manual);
        processor->setSlotMuted (0, c.muted);
        const auto before = table();
        const auto filledBefore = filledCount();
        ASSERT_GT (filledBefore, 1);
        const auto cell = firstCell (c.filled);
        ASSERT_GE (cell.x, 0);
        const auto undoBefore = processor->canUndoMatrixChange (0);

        const auto mods = c.alt ? juce::ModifierKeys (juce::ModifierKeys::altModifier) : juce::ModifierKeys();
        if (c.doubleClick)
        {
            mouse->press (centreOf (cell), mods, 1);
            mouse->release (centreOf (cell));
        }
        mouse->press (centreOf (cell), mods, c.doubleClick ? 2 : 1);
        mouse->release (centreOf (cell));

        const auto after = table();
        const auto index = (size_t) vantrelo::cellIndex (cell.x, cell.y);
        switch (c.result)
        {
            case Result::unchanged:
                EXPECT_TRUE (after == before);
                EXPECT_EQ (processor->canUndoMatrixChange (0), undoBefore);
                break;
            case Result::slotCleared:
                EXPECT_EQ (filledCount(), 0);
                break;
            case Result::cellCleared:
                EXPECT_EQ (filledCount(), filledBefore - 1);
                EXPECT_FALSE (after.cells[index].hasSample);
                break;
            case Result::cellDisabled:
                EXPECT_EQ (filledCount(), filledBefore);
                EXPECT_FALSE (after.cells[index].enabled);
                break;
        }

        // Every edit is one undo step, which UNDO takes back.
        if (c.result != Result::unchanged)
        {
            EXPECT_TRUE (access->undoButton().isEnabled());
            access->undoButton().onClick();
            EXPECT_TRUE (table() == before);
        }
        processor->setSlotMuted (0, false);
    }
}

// Alt on the strip outside the cells clears the slot, even a muted one; the red frame announces it.
TEST_F (MatrixEdits, AltOutsideTheCellsClearsTheSlot)
{
    for (const bool muted : { false, true })
    {
        SCOPED_TRACE (muted);
        load (false);
        processor->setSlotMuted (0, muted);
        const auto before = table();
        const auto strip = access->layout().matrixStrip;
        mouse->press ({ (float) strip.getX() + 2.0f, (float) strip.getBottom() - 2.0f }, juce::ModifierKeys::altModifier);
        mouse->release ({ (float) strip.getX() + 2.0f, (float) strip.getBottom() - 2.0f });
        EXPECT_EQ (filledCount(), 0);
        access->undoButton().onClick();
        EXPECT_TRUE (table() == before);
        processor->setSlotMuted (0, false);
    }
}

// In manual mode a filled cell dragged onto another moves, or copies with Ctrl (at the release or the
// last movement); released outside the grid, in a gap or on its source it does nothing.
TEST_F (MatrixEdits, DragMoveAndCopy)
{
    struct Case
    {
        const char* what;
        bool ctrlAtLastMove, ctrlAtRelease;
        int releaseWhere; // 0 on the target, 1 outside the grid, 2 on the source
        bool moved, copied;
    };

    const Case cases[] = {
        { "a move", false, false, 0, true, false },
        { "Ctrl at the release copies", false, true, 0, false, true },
        { "Ctrl at the last movement copies", true, false, 0, false, true },
        { "released outside the grid", false, false, 1, false, false },
        { "released on its source", false, false, 2, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        load (true);
        const auto source = firstCell (true);
        const auto target = firstCell (false);
        const auto sourcePath = processor->getMatrixCell (0, source.x, source.y).path;
        const auto filledBefore = filledCount();

        mouse->press (centreOf (source));
        ASSERT_TRUE (access->matrixGrid().isCellDragActive()) << source.x << "," << source.y << " mode " << processor->getSlotMode (0);
        mouse->drag (centreOf (target), c.ctrlAtLastMove ? juce::ModifierKeys::ctrlModifier : 0);
        EXPECT_EQ (access->matrixGrid().getCellDragTarget(), target);
        const auto releaseAt = c.releaseWhere == 0 ? centreOf (target) : c.releaseWhere == 1 ? P (1.0f, 1.0f) : centreOf (source);
        mouse->release (releaseAt, c.ctrlAtRelease ? juce::ModifierKeys::ctrlModifier : 0);

        EXPECT_FALSE (access->matrixGrid().isCellDragActive());
        const auto atTarget = processor->getMatrixCell (0, target.x, target.y);
        const auto atSource = processor->getMatrixCell (0, source.x, source.y);
        EXPECT_EQ (atTarget.hasSample && atTarget.path == sourcePath, c.moved || c.copied);
        EXPECT_EQ (atSource.hasSample, ! c.moved);
        EXPECT_EQ (filledCount(), filledBefore + (c.copied ? 1 : 0));
        if (c.moved || c.copied)
        {
            EXPECT_GT (access->matrixGrid().getCellFlashes()[(size_t) vantrelo::cellIndex (target.x, target.y)], 0.9f);
        }
    }
}

//==============================================================================
// The same HPF drag routed through the real window: the framework finds the editor under the pointer and
// delivers the press, the drag and the release.
TEST_F (EditorMouse, FilterDragThroughTheWindow)
{
    open();
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    auto& hpf = parameter (ParameterIds::inputHPF);
    hpf.setValueNotifyingHost (0.1f);
    GestureCounter gestures (hpf);
    const auto cell = access->layout().hpfCell;
    const auto inner = (float) (cell.getWidth() - 2 * editor->scaledInt (8));
    const auto from = cell.getCentre().toFloat();

    juce::int64 time = juce::Time::currentTimeMillis();
    const auto send = [&] (P p, juce::ModifierKeys mods)
    {
        time += 20;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time);
    };

    send (from, {});
    send (from, juce::ModifierKeys::leftButtonModifier);
    send (from + P (0.3f * inner, 0.0f), juce::ModifierKeys::leftButtonModifier);
    send (from + P (0.5f * inner, 2.0f), juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (gestures.open(), 1);
    send (from + P (0.5f * inner, 2.0f), {});

    EXPECT_NEAR (hpf.getValue(), 0.6f, 1.0e-5f);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.open(), 0);
}
} // namespace

namespace
{
// The NAME cell: a press starts editing with the stored name; Return, a loss of focus or a press
// elsewhere stores the text (trimmed, at most 24 characters, the default name when empty), Escape
// discards it. Only while the field is open does JUCE's desktop hold a global mouse listener (its text
// editor's): any listener makes the desktop poll the pointer ten times a second, a round trip to the X
// server each, also while the host hides the window.
TEST_F (EditorMouse, NameEditing)
{
    enum class End
    {
        returnKey,
        focusLost,
        pressElsewhere,
        escape
    };

    struct Case
    {
        const char* what;
        const char* typed;
        End end;
        const char* stored; // nullptr: the default name
    };

    const Case cases[] = {
        { "Return stores", "KICK IN", End::returnKey, "KICK IN" },
        { "focus loss stores", "SNARE BOTTOM", End::focusLost, "SNARE BOTTOM" },
        { "a press elsewhere stores", "TOMS", End::pressElsewhere, "TOMS" },
        { "Escape discards", "NEVER", End::escape, "BEFORE" },
        { "longer than 24 characters is cut", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", End::returnKey, "ABCDEFGHIJKLMNOPQRSTUVWX" },
        { "empty becomes the default name", "   ", End::returnKey, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        open();
        processor->setInstanceLinkName ("BEFORE");
        const auto defaultName = InstanceLinkRegistry::defaultLinkName (processor->getInstanceLinkId());
        auto& desktop = juce::Desktop::getInstance();
        EXPECT_EQ (desktop.getNumGlobalMouseListeners(), 0);

        mouse->press (access->layout().nameCell.getCentre().toFloat());
        mouse->release (access->layout().nameCell.getCentre().toFloat());
        ASSERT_TRUE (access->isNameEditActive());
        auto& field = access->nameEditor();
        EXPECT_TRUE (field.isVisible());
        EXPECT_EQ (desktop.getNumGlobalMouseListeners(), 1);
        EXPECT_EQ (field.getText(), "BEFORE");

        field.setText (c.typed, false);
        switch (c.end)
        {
            case End::returnKey: field.onReturnKey(); break;
            case End::focusLost: field.onFocusLost(); break;
            case End::escape: field.onEscapeKey(); break;
            case End::pressElsewhere:
                mouse->press (access->layout().scope.getCentre().toFloat());
                mouse->release (access->layout().scope.getCentre().toFloat());
                break;
        }

        EXPECT_FALSE (access->isNameEditActive());
        EXPECT_FALSE (field.isVisible());
        EXPECT_EQ (desktop.getNumGlobalMouseListeners(), 0);
        EXPECT_EQ (processor->getInstanceLinkName(), c.stored != nullptr ? juce::String (c.stored) : defaultName);
    }
}

// The NAME field takes no control character and no line or paragraph separator, typed or pasted (the one
// rule of what a name may not hold): the name it stores is the one line it shows.
TEST_F (EditorMouse, TheNameFieldTakesNoControlCharacterOrLineBreak)
{
    const juce::juce_wchar characters[] = { 0x09, 0x0a, 0x0b, 0x0d, 0x1c, 0x7f, 0x85, 0x9f, 0x2028, 0x2029 };
    open();
    auto& field = access->nameEditor();
    for (const auto c : characters)
    {
        SCOPED_TRACE ("U+" + juce::String::toHexString ((int) c).paddedLeft ('0', 4).toUpperCase());
        mouse->press (access->layout().nameCell.getCentre().toFloat());
        mouse->release (access->layout().nameCell.getCentre().toFloat());
        ASSERT_TRUE (access->isNameEditActive());

        field.setText ({}, false);
        for (const auto typed : { (juce::juce_wchar) 'a', (juce::juce_wchar) 'b', c, (juce::juce_wchar) 'c', (juce::juce_wchar) 'd' })
            field.keyPressed (juce::KeyPress (0, {}, typed));
        EXPECT_EQ (field.getText(), "abcd");

        field.insertTextAtCaret ("x" + juce::String::charToString (c) + "y"); // as a paste does
        EXPECT_EQ (field.getText(), "abcdxy");

        field.onReturnKey();
        EXPECT_EQ (processor->getInstanceLinkName(), "abcdxy");
    }
}
} // namespace
