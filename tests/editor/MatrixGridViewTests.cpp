// The matrix grid view driven alone, without an editor or a window: its context (the strip it lies in, the
// scale, the repaint seam, the owner told of edits), hit tests wherever the owner places the strip, the
// handles and the auditions through its mouse interface, the edits a press makes on the processor, and its
// paint, which matches the editor's.
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/GoldenImages.h"
#include "tests/editor/ScriptedConnection.h"

#include "browser/MatrixGridView.h"

namespace
{
using vantrelo::MatrixGridView;
using vantrelo::test::EditorTest;
using vantrelo::test::ScriptedConnection;
using Cells = std::array<vantrelo::MatrixCellInfo, vantrelo::matrixCellCount>;
using P = juce::Point<float>;
using Rects = std::vector<juce::Rectangle<int>>;

const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

// A grid on a processor's scripted connection, in a strip and at a scale the test sets, recording what it
// asks of its owner.
class MatrixGridAlone : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        processor = makeProcessor();
        connection = std::make_unique<ScriptedConnection> (*processor);
        grid = std::make_unique<MatrixGridView> (MatrixGridView::Context { *connection,
                                                                           [this] { return strip; },
                                                                           [this] { return scale; },
                                                                           [this] (juce::Rectangle<int> area) { repaints.push_back (area); },
                                                                           [this] { ++edits; } });
    }

    void TearDown() override
    {
        grid.reset();
        connection.reset();
        processor.reset();
        EditorTest::TearDown();
    }

    // Scripts the cells: rows 0..4 of each listed layer filled and enabled, every other cell empty.
    void fillLayers (std::initializer_list<int> layers)
    {
        Cells cells {};
        for (const auto layer : layers)
        {
            for (int row = 0; row < vantrelo::matrixRows; ++row)
            {
                auto& cell = cells[(size_t) vantrelo::cellIndex (layer, row)];
                cell.hasSample = cell.enabled = true;
                cell.path = "/kit/l" + juce::String (layer) + "r" + juce::String (row) + ".wav";
            }
        }
        connection->cells = cells;
    }

    float boundary (int i) const
    {
        const auto g = grid->geometry();
        return g.x + g.gap + (float) i * (g.cellWidth + g.gap);
    }

    P cellCentre (int layer, int row) const
    {
        const auto g = grid->geometry();
        return { boundary (layer) + 0.5f * g.cellWidth, g.y + g.gap + (float) row * (g.cellHeight + g.gap) + 0.5f * g.cellHeight };
    }

    juce::Rectangle<int> strip { 0, 70, 700, 66 };
    float scale = 1.0f;
    Rects repaints;
    int edits = 0;
    std::unique_ptr<NewProjectAudioProcessor> processor;
    std::unique_ptr<ScriptedConnection> connection;
    std::unique_ptr<MatrixGridView> grid;
};

//==============================================================================
// The cells lie where the owner's strip and scale put them, read at every test: the grid keeps no copy.
TEST_F (MatrixGridAlone, CellsFollowTheOwnersStripAndScale)
{
    struct Case
    {
        const char* what;
        juce::Rectangle<int> strip;
        float scale;
        P point;
        int layer, row; // -1: a miss
    };

    // At 100 % the first cell starts 8 px right of and 6 px below the strip's corner, cells 14.904 × 9.2 px
    // with gaps of 2 px; at 200 % twice that; a strip 1400 × 132 at 100 % has cells 36.288 × 22.4 px.
    const Case cases[] = {
        { "a moved strip: cell (3, 2)", { 100, 200, 700, 66 }, 1.0f, { 163.7f, 232.4f }, 3, 2 },
        { "the same point in the strip at the top", { 0, 70, 700, 66 }, 1.0f, { 163.7f, 232.4f }, -1, -1 },
        { "a moved strip: its first cell's corner", { 100, 200, 700, 66 }, 1.0f, { 108.5f, 206.5f }, 0, 0 },
        { "a moved strip: the gap before its first cell", { 100, 200, 700, 66 }, 1.0f, { 107.0f, 207.0f }, -1, -1 },
        { "200 %: the last cell", { 0, 140, 1400, 132 }, 2.0f, { 397.9f, 251.6f }, 11, 4 },
        { "the same strip at 100 %: larger cells", { 0, 140, 1400, 132 }, 1.0f, { 397.9f, 251.6f }, 10, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        strip = c.strip;
        scale = c.scale;
        int layer = 7, row = 7;
        EXPECT_EQ (grid->hitTestCell (c.point, layer, row), c.layer >= 0);
        EXPECT_EQ (juce::Point<int> (layer, row), juce::Point<int> (c.layer, c.row));
    }
}

// A handle pressed, dragged and released through the mouse interface: the press takes the nearer handle,
// the drag moves it and stores the range, the release lets it go; every repaint is the strip's. A press
// beyond the grid and its handles is not the grid's and asks for nothing.
TEST_F (MatrixGridAlone, HandleDragThroughTheMouse)
{
    fillLayers ({ 3, 4, 5, 6 });
    processor->setSlotVelocityRange (0, 0.0f, 1.0f);
    const auto bandY = (float) strip.getY() + 2.0f;

    EXPECT_FALSE (grid->mouseDown ({ 1.0f, 1.0f }, leftButton, 1));
    EXPECT_FALSE (grid->mouseDown ({ (float) strip.getRight() - 2.0f, (float) strip.getBottom() - 2.0f }, leftButton, 1));
    EXPECT_TRUE (repaints.empty());
    EXPECT_FALSE (grid->isDraggingHandle());

    EXPECT_TRUE (grid->mouseDown ({ boundary (7) - 1.0f, bandY }, leftButton, 1));
    EXPECT_TRUE (grid->isDraggingHandle());
    EXPECT_EQ (grid->getHandleColumns(), std::make_pair (3, 7));

    EXPECT_TRUE (grid->mouseDrag ({ boundary (5) + 1.0f, bandY + 30.0f }, leftButton)); // far below the band: still the handle's
    EXPECT_EQ (grid->getHandleColumns(), std::make_pair (3, 5));
    EXPECT_FLOAT_EQ (processor->getSlotVelocityRangeEnd (0), 0.5f);

    grid->mouseUp ({ boundary (5), bandY + 30.0f }, {});
    EXPECT_FALSE (grid->isDraggingHandle());
    EXPECT_FALSE (grid->mouseDrag ({ boundary (4), bandY }, {}));
    EXPECT_EQ (grid->getHandleColumns(), std::make_pair (3, 5));

    ASSERT_FALSE (repaints.empty());
    EXPECT_TRUE (std::all_of (repaints.begin(), repaints.end(), [this] (auto area) { return area == strip; }));
    EXPECT_EQ (edits, 0);
}

// A press on a playable cell auditions it; dragging with the left button down auditions each cell it
// enters once; moving without the button, or onto an empty cell, plays nothing; the release forgets.
TEST_F (MatrixGridAlone, AuditionsThroughTheMouse)
{
    fillLayers ({ 2, 3, 4 });

    struct Step
    {
        const char* what;
        enum { press, drag, release } kind;
        int layer, row;
        bool button;
        int auditions; // so far
        juce::Point<int> auditioned;
    };

    const Step steps[] = {
        { "a press on a playable cell", Step::press, 2, 0, true, 1, { 2, 0 } },
        { "dragged within it", Step::drag, 2, 0, true, 1, { 2, 0 } },
        { "dragged into the next", Step::drag, 3, 1, true, 2, { 3, 1 } },
        { "dragged onto an empty cell", Step::drag, 7, 1, true, 2, { -1, -1 } },
        { "back: plays again", Step::drag, 3, 1, true, 3, { 3, 1 } },
        { "moved without the button", Step::drag, 4, 4, false, 3, { 3, 1 } },
        { "released", Step::release, 4, 4, false, 3, { -1, -1 } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        const auto p = cellCentre (step.layer, step.row);
        const auto mods = step.button ? leftButton : juce::ModifierKeys();
        if (step.kind == Step::press)
            EXPECT_TRUE (grid->mouseDown (p, mods, 1));
        else if (step.kind == Step::drag)
            EXPECT_FALSE (grid->mouseDrag (p, mods)); // no drag of a cell in auto mode
        else
            grid->mouseUp (p, mods);

        EXPECT_EQ ((int) connection->auditions.size(), step.auditions);
        EXPECT_EQ (grid->getAuditionedCell(), step.auditioned);
    }

    for (const auto& [layer, row] : { std::pair { 2, 0 }, std::pair { 3, 1 } })
        EXPECT_FLOAT_EQ (grid->getCellFlashes()[(size_t) vantrelo::cellIndex (layer, row)], 1.0f);
    EXPECT_EQ (edits, 0);
}

// An edit a press makes on the processor tells the owner once, before the strip repaints: Alt clears the
// slot (auto mode); a double click in manual mode disables a cell. A press that changes nothing tells
// nothing; a press on a muted slot's cell is the grid's but does nothing.
TEST_F (MatrixGridAlone, PressesThatEditTellTheOwner)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vantrelo-grid-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    juce::AudioBuffer<float> tone (1, 2400);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.5f * std::exp (-(float) i / 300.0f) * std::sin (0.07f * (float) i));
    const auto file = vantrelo::test::writeWav24 (folder.getChildFile ("hit.wav"), tone);

    struct Case
    {
        const char* what;
        bool manual, muted;
        juce::ModifierKeys mods;
        int clicks;
        bool filledAfter, enabledAfter;
        int edits;
    };

    const Case cases[] = {
        { "Alt clears the slot", false, false, juce::ModifierKeys::altModifier, 1, false, false, 1 },
        { "a double click disables the cell in manual mode", true, false, {}, 2, true, false, 1 },
        { "a double click in auto mode auditions", false, false, {}, 2, true, true, 0 },
        { "Alt on a muted slot does nothing", false, true, juce::ModifierKeys::altModifier, 1, true, true, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (vantrelo::test::restoreKit (*processor, { { 0, 2, 1, file } }));
        if (c.manual)
        {
            ASSERT_TRUE (processor->setSlotMode (0, 1).isEmpty());
        }
        processor->setSlotMuted (0, c.muted);
        edits = 0;
        repaints.clear();

        EXPECT_TRUE (grid->mouseDown (cellCentre (2, 1), c.mods.withFlags (juce::ModifierKeys::leftButtonModifier), c.clicks));
        grid->mouseUp (cellCentre (2, 1), c.mods);

        const auto cell = processor->getMatrixCell (0, 2, 1);
        EXPECT_EQ (cell.hasSample, c.filledAfter);
        EXPECT_EQ (cell.hasSample && cell.enabled, c.enabledAfter);
        EXPECT_EQ (edits, c.edits);
        if (c.edits > 0)
        {
            EXPECT_NE (std::find (repaints.begin(), repaints.end(), strip), repaints.end());
        }
        processor->setSlotMuted (0, false);
    }

    folder.deleteRecursively();
}

// The grid painted alone, in its owner's strip, is the picture the editor's grid paints.
TEST_F (MatrixGridAlone, PaintsTheEditorsPicture)
{
    fillLayers ({ 1, 2, 3, 4, 5, 6, 7, 8 });
    auto cells = *connection->cells;
    for (const auto& [layer, row] : { std::pair { 3, 2 }, std::pair { 7, 1 } })
    {
        auto& cell = cells[(size_t) vantrelo::cellIndex (layer, row)];
        cell.path = "/kit/off.wav";
        cell.enabled = false;
    }
    cells[(size_t) vantrelo::cellIndex (5, 4)] = {};
    connection->cells = cells;
    processor->setSlotVelocityRange (0, 0.25f, 0.75f); // columns 3..6
    grid->setCellFlash (vantrelo::cellIndex (4, 0), 1.0f);
    grid->setCellFlash (vantrelo::cellIndex (5, 2), 0.5f);
    grid->setAltOverMatrix (true);
    EXPECT_EQ (repaints, Rects { strip });

    juce::Image image (juce::Image::ARGB, strip.getWidth() / 2, strip.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff15171c));
        g.addTransform (juce::AffineTransform::translation ((float) -strip.getX(), (float) -strip.getY()));
        grid->paint (g, strip);
    }
    vantrelo::test::expectMatchesGoldenImage (image, "matrix_grid_100");
}

// A cell whose file did not load holds no sample: a press or a drag over it auditions nothing, it is not
// flashed when it appears, and its layer is no content of the velocity range. In manual mode it can still
// be moved and cleared, as any cell.
TEST_F (MatrixGridAlone, CellsWhoseFileDidNotLoadAreNeitherAuditionedNorFlashed)
{
    fillLayers ({ 2 });
    const auto before = grid->snapshotSlot (0);
    auto cells = *connection->cells;
    auto& unloaded = cells[(size_t) vantrelo::cellIndex (6, 1)];
    unloaded.hasSample = true;
    unloaded.path = "/kit/gone.wav";
    unloaded.fileProblem = vantrelo::CellFileProblem::missing;
    connection->cells = cells;

    EXPECT_TRUE (grid->mouseDown (cellCentre (6, 1), leftButton, 1));
    EXPECT_FALSE (grid->mouseDrag (cellCentre (6, 0), leftButton));
    EXPECT_FALSE (grid->mouseDrag (cellCentre (6, 1), leftButton));
    grid->mouseUp (cellCentre (6, 1), {});
    EXPECT_TRUE (connection->auditions.empty());
    EXPECT_FALSE (grid->audition (cellCentre (6, 1), true));

    grid->clearFlashes();
    grid->flashChangedCells (before, 0);
    EXPECT_FLOAT_EQ (grid->getCellFlashes()[(size_t) vantrelo::cellIndex (6, 1)], 0.0f);

    int first = -1, end = -1;
    EXPECT_TRUE (grid->getLayerRangeWithContent (first, end));
    EXPECT_EQ (std::make_pair (first, end), std::make_pair (2, 3));
}

// What the refresh tick hands the grid repaints the strip only when it changes something.
TEST_F (MatrixGridAlone, TickPartsRepaintOnChange)
{
    struct Step
    {
        const char* what;
        std::function<void (MatrixGridView&)> act;
        bool repaints;
    };

    const Step steps[] = {
        { "Alt over the matrix", [] (MatrixGridView& g) { g.setAltOverMatrix (true); }, true },
        { "Alt still held", [] (MatrixGridView& g) { g.setAltOverMatrix (true); }, false },
        { "Alt released", [] (MatrixGridView& g) { g.setAltOverMatrix (false); }, true },
        { "a drop over the matrix", [] (MatrixGridView& g) { g.setDropHighlight (true); }, true },
        { "the drop still there", [] (MatrixGridView& g) { g.setDropHighlight (true); }, false },
        { "the matrix's first dimensions", [] (MatrixGridView& g) { g.followDimensions ({ 12, 5 }); }, true },
        { "the same dimensions", [] (MatrixGridView& g) { g.followDimensions ({ 12, 5 }); }, false },
        { "the handles' hover eases in", [] (MatrixGridView& g) { g.easeHandleHover (true); }, true },
        { "no hover, none shown", [] (MatrixGridView& g) { for (int i = 0; i < 60; ++i) g.easeHandleHover (false); }, true },
        { "no hover still", [] (MatrixGridView& g) { g.easeHandleHover (false); }, false },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        repaints.clear();
        step.act (*grid);
        EXPECT_EQ (! repaints.empty(), step.repaints);
        EXPECT_TRUE (std::all_of (repaints.begin(), repaints.end(), [this] (auto area) { return area == strip; }));
    }
    EXPECT_TRUE (grid->isDropHighlighted());
}

// The message about files that did not load: how many, why, and the first one's name as a name is shown.
TEST (MatrixGridTexts, UnloadedFilesMessage)
{
    const auto path = juce::File::getSeparatorString() + "kits" + juce::File::getSeparatorString();
    const struct
    {
        int missing, unreadable;
        const char* first;
        const char* text;
    } cases[] = {
        { 0, 0, "", "" },
        { 1, 0, "Kick_V1_RR1.wav", "1 sample file could not be loaded (missing): \"Kick_V1_RR1.wav\"" },
        { 2, 0, "Kick_V1_RR1.wav", "2 sample files could not be loaded (missing): \"Kick_V1_RR1.wav\"" },
        { 0, 1, "snare.aif", "1 sample file could not be loaded (unreadable): \"snare.aif\"" },
        { 2, 1, "tom.flac", "3 sample files could not be loaded (2 missing, 1 unreadable): \"tom.flac\"" },
    };

    for (const auto& c : cases)
    {
        vantrelo::UnloadedSampleFiles files;
        files.missing = c.missing;
        files.unreadable = c.unreadable;
        files.firstPath = juce::String (c.first).isEmpty() ? juce::String() : path + c.first;
        EXPECT_EQ (MatrixGridView::unloadedFilesMessage (files), juce::String (c.text));
    }

    // A name whose bytes are not UTF-8 shows each such byte as U+FFFD.
    vantrelo::UnloadedSampleFiles files;
    files.missing = 1;
    files.firstPath = path + juce::String (juce::CharPointer_UTF8 ("caf\xed\xb3\xa9.wav"));
    EXPECT_EQ (MatrixGridView::unloadedFilesMessage (files),
               juce::String (juce::CharPointer_UTF8 ("1 sample file could not be loaded (missing): \"caf\xef\xbf\xbd.wav\"")));
}
} // namespace
