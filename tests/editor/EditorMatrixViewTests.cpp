// The matrix grid view: the grid's geometry and cell hit tests at every scale, the velocity-range handles
// (their columns, hit test and drag), auditioning from the grid, flashing changed cells, and the grid's paint.
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/GoldenImages.h"
#include "tests/editor/ScriptedConnection.h"

#include <initializer_list>

namespace
{
using vantrelo::test::EditorTest;
using vantrelo::test::ScriptedConnection;
using Editor = NewProjectAudioProcessorEditor;
using Cells = std::array<vantrelo::MatrixCellInfo, vantrelo::matrixCellCount>;

struct MatrixEditor
{
    explicit MatrixEditor (NewProjectAudioProcessor& processor, int scaleIndex = 0)
        : connection (processor), editor (std::make_unique<Editor> (processor, connection)), access (*editor)
    {
        editor->setUiScaleIndex (scaleIndex, false);
        connection.cells = Cells {};
    }

    // Fills rows 0..4 of each layer listed (a path per cell), enabled.
    void fillLayers (std::initializer_list<int> layers)
    {
        for (const auto layer : layers)
            for (int row = 0; row < vantrelo::matrixRows; ++row)
                setCell (layer, row, "/kit/l" + juce::String (layer) + "r" + juce::String (row) + ".wav");
    }

    void setCell (int layer, int row, const juce::String& path, bool enabled = true)
    {
        auto& cell = (*connection.cells)[(size_t) vantrelo::cellIndex (layer, row)];
        cell = {};
        cell.hasSample = path.isNotEmpty();
        cell.path = path;
        cell.enabled = enabled;
    }

    vantrelo::MatrixGridGeometry grid() const { return Editor::computeMatrixGrid (access.layout().matrixStrip, access.scale()); }
    float boundary (int i) const { const auto g = grid(); return g.x + g.gap + (float) i * (g.cellWidth + g.gap); }
    juce::Point<float> cellCentre (int layer, int row) const
    {
        const auto g = grid();
        return { boundary (layer) + 0.5f * g.cellWidth, g.y + g.gap + (float) row * (g.cellHeight + g.gap) + 0.5f * g.cellHeight };
    }

    ScriptedConnection connection;
    std::unique_ptr<Editor> editor;
    EditorTestAccess access;
};

class MatrixView : public EditorTest
{
};

//==============================================================================
// The grid at each scale: the strip, the first cell, the pitch and the grid's size.
TEST_F (MatrixView, GridGeometryAtEachScale)
{
    struct Case
    {
        int scaleIndex;
        juce::Rectangle<int> strip;
        float firstCellX, firstCellY, cellWidth, cellHeight, gap, gridWidth, gridHeight;
    };

    const Case cases[] = {
        { 0, { 0, 70, 700, 66 }, 8.0f, 76.0f, 14.904f, 9.2f, 2.0f, 204.848f, 58.0f },
        { 1, { 0, 105, 1050, 99 }, 12.0f, 114.0f, 22.356f, 13.8f, 3.0f, 307.272f, 87.0f },
        { 2, { 0, 140, 1400, 132 }, 16.0f, 152.0f, 29.808f, 18.4f, 4.0f, 409.696f, 116.0f },
    };

    auto processor = makeProcessor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scaleIndex);
        MatrixEditor m (*processor, c.scaleIndex);
        EXPECT_EQ (m.access.layout().matrixStrip, c.strip);
        const auto g = m.grid();
        EXPECT_NEAR (g.x + g.gap, c.firstCellX, 1.0e-4f);
        EXPECT_NEAR (g.y + g.gap, c.firstCellY, 1.0e-4f);
        EXPECT_NEAR (g.cellWidth, c.cellWidth, 1.0e-4f);
        EXPECT_NEAR (g.cellHeight, c.cellHeight, 1.0e-4f);
        EXPECT_NEAR (g.gap, c.gap, 1.0e-6f);
        EXPECT_NEAR (g.width, c.gridWidth, 1.0e-3f);
        EXPECT_NEAR (g.height, c.gridHeight, 1.0e-4f);
    }
}

// Points relative to a cell, in parts of its size and of the gap after it, at each scale.
TEST_F (MatrixView, CellHitTestsAtEachScale)
{
    struct Case
    {
        const char* what;
        int layer, row;   // the cell the point is placed from
        float fx, fy;     // x = cell x + fx × cellWidth (fx > 1: into the gap, in gaps), likewise y
        int hitLayer, hitRow; // -1: a miss
    };

    const Case cases[] = {
        { "top-left corner", 0, 0, 0.0f, 0.0f, 0, 0 },
        { "centre", 5, 2, 0.5f, 0.5f, 5, 2 },
        { "just inside the right and bottom edges", 3, 1, 0.999f, 0.999f, 3, 1 },
        { "the gap right of a cell", 3, 1, 1.5f, 0.5f, -1, -1 },
        { "the gap below a cell", 3, 1, 0.5f, 1.5f, -1, -1 },
        { "last cell", 11, 4, 0.5f, 0.5f, 11, 4 },
        { "the leading gap inside the grid", 0, 0, -0.5f, 0.5f, -1, -1 },
        { "right of the last layer, past the grid", 11, 0, 3.0f, 0.5f, -1, -1 },
        { "below the last row, past the grid", 0, 4, 0.5f, 1.9f, -1, -1 },
        { "above the grid, in the strip", 0, 0, 0.5f, -1.2f, -1, -1 },
    };

    auto processor = makeProcessor();
    for (const int scaleIndex : { 0, 1, 2 })
    {
        MatrixEditor m (*processor, scaleIndex);
        const auto g = m.grid();
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + " at scale " + juce::String (scaleIndex));
            const auto gapX = c.fx > 1.0f ? 1.0f + (c.fx - 1.0f) * g.gap / g.cellWidth : c.fx;
            const auto gapY = c.fy > 1.0f && c.fy < 1.8f ? 1.0f + (c.fy - 1.0f) * g.gap / g.cellHeight : c.fy;
            const juce::Point<float> p { m.boundary (c.layer) + gapX * g.cellWidth,
                                         g.y + g.gap + (float) c.row * (g.cellHeight + g.gap) + gapY * g.cellHeight };
            int layer = 7, row = 7;
            EXPECT_EQ (m.access.matrixGrid().hitTestCell (p, layer, row), c.hitLayer >= 0);
            EXPECT_EQ (layer, c.hitLayer);
            EXPECT_EQ (row, c.hitRow);
        }

        // Outside the strip nothing hits, even inside the grid's rectangle once the strip is left.
        int layer = 0, row = 0;
        EXPECT_FALSE (m.access.matrixGrid().hitTestCell ({ 5.0f, (float) m.access.layout().matrixStrip.getY() - 0.5f }, layer, row));
        EXPECT_EQ (layer, -1);
    }
}

//==============================================================================
// The handle columns from the stored range and the span of layers that may play.
TEST_F (MatrixView, HandleColumnsFromTheStoredRange)
{
    struct Case
    {
        const char* what;
        std::vector<int> filledLayers;
        float start, end;
        int low, high;
    };

    const Case cases[] = {
        { "no content: the whole grid", {}, 0.2f, 0.6f, 0, 12 },
        { "layers 3..6, the whole range", { 3, 4, 5, 6 }, 0.0f, 1.0f, 3, 7 },
        { "layers 3..6, 0.2..0.6: round(0.8) = 1, round(2.4) = 2", { 3, 4, 5, 6 }, 0.2f, 0.6f, 4, 5 },
        { "layers 3..6, 0.9..0.9 still covers a layer", { 3, 4, 5, 6 }, 0.9f, 0.9f, 6, 7 },
        { "halves round to even: 0.125 and 0.375 of 4", { 3, 4, 5, 6 }, 0.125f, 0.375f, 3, 5 },
        { "one layer", { 8 }, 0.0f, 1.0f, 8, 9 },
        { "one layer, any range", { 8 }, 0.7f, 0.8f, 8, 9 },
        { "a hole between filled layers counts", { 0, 11 }, 0.5f, 1.0f, 6, 12 },
    };

    auto processor = makeProcessor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MatrixEditor m (*processor);
        for (const auto layer : c.filledLayers)
            m.fillLayers ({ layer });
        processor->setSlotVelocityRange (processor->getActiveSlot(), c.start, c.end);
        m.access.matrixGrid().updateHandleColumns();
        EXPECT_EQ (m.access.matrixGrid().getHandleColumns(), std::make_pair (c.low, c.high));
    }
}

// The audio thread's span holds only enabled cells: a layer whose cells are all disabled is no content.
TEST_F (MatrixView, DisabledLayersAreOutsideTheSpan)
{
    auto processor = makeProcessor();
    MatrixEditor m (*processor);
    m.fillLayers ({ 2, 3, 4 });
    for (int row = 0; row < vantrelo::matrixRows; ++row)
        m.setCell (4, row, "/kit/off.wav", false);
    m.setCell (2, 0, "/kit/off.wav", false); // layer 2 still holds enabled cells in other rows

    int first = -1, end = -1;
    ASSERT_TRUE (m.access.matrixGrid().getLayerRangeWithContent (first, end));
    EXPECT_EQ (first, 2);
    EXPECT_EQ (end, 4);
}

TEST_F (MatrixView, HandleHitTestAtEachScale)
{
    struct Case
    {
        const char* what;
        float dx;     // from boundary(first), in base pixels (× s)
        float dy;     // from the strip's top edge, in base pixels (× s)
        bool hit, lowIsNearer;
    };

    // Layers 3..6 filled with the range 0.25..0.75: columns 4 and 6, boundaries at 3, 4, 6, 7.
    const Case cases[] = {
        { "6 px left of the first boundary", -6.0f, 2.0f, true, true },
        { "just beyond those 6 px", -6.2f, 2.0f, false, false },
        { "below the strip's band", 0.0f, 8.6f, false, false },
        { "inside the band's last row", 0.0f, 8.2f, true, true },
    };

    auto processor = makeProcessor();
    for (const int scaleIndex : { 0, 1, 2 })
    {
        MatrixEditor m (*processor, scaleIndex);
        m.fillLayers ({ 3, 4, 5, 6 });
        processor->setSlotVelocityRange (0, 0.25f, 0.75f);
        const auto s = m.access.scale();
        const auto stripTop = (float) m.access.layout().matrixStrip.getY();

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + " at scale " + juce::String (scaleIndex));
            bool low = ! c.lowIsNearer;
            EXPECT_EQ (m.access.matrixGrid().hitTestHandle ({ m.boundary (3) + c.dx * s, stripTop + c.dy * s }, &low), c.hit);
            EXPECT_EQ (low, c.lowIsNearer);
        }

        // Along the band: nearer to the high handle (boundary 6) or the low one (boundary 4); the tie picks low.
        const auto y = stripTop + 2.0f * s;
        struct Along
        {
            float x;
            bool hit, lowIsNearer;
        };
        const auto mid = 0.5f * (m.boundary (4) + m.boundary (6));
        for (const auto& a : { Along { m.boundary (4), true, true }, Along { m.boundary (6), true, false }, Along { mid, true, true },
                               Along { mid + 0.5f, true, false }, Along { m.boundary (7) + 5.9f * s, true, false },
                               Along { m.boundary (7) + 6.1f * s, false, false } })
        {
            SCOPED_TRACE (a.x);
            bool low = true;
            EXPECT_EQ (m.access.matrixGrid().hitTestHandle ({ a.x, y }, &low), a.hit);
            EXPECT_EQ (low, a.lowIsNearer);
        }

        // No content: no handle strip.
        m.connection.cells = Cells {};
        bool low = true;
        EXPECT_FALSE (m.access.matrixGrid().hitTestHandle ({ m.boundary (4), y }, &low));
        EXPECT_FALSE (low);
    }
}

// Dragging a handle snaps it to the nearest boundary within its limits and writes the range back.
TEST_F (MatrixView, HandleDragSnapsAndStopsAtTheOtherHandle)
{
    struct Case
    {
        const char* what;
        std::vector<int> filledLayers;
        float start, end;
        bool low;
        float atBoundary; // the pointer's x in boundaries (fractions lie between two)
        int expectedLow, expectedHigh;
        float storedStart, storedEnd;
    };

    const Case cases[] = {
        { "low handle to layer 5", { 3, 4, 5, 6 }, 0.0f, 1.0f, true, 5.0f, 5, 7, 0.5f, 1.0f },
        { "high handle to layer 4", { 3, 4, 5, 6 }, 0.0f, 1.0f, false, 4.0f, 3, 4, 0.0f, 0.25f },
        { "high handle onto the low one stops a layer right of it", { 3, 4, 5, 6 }, 0.5f, 1.0f, false, 2.0f, 5, 6, 0.5f, 0.75f },
        { "low handle past the high one stops a layer left of it", { 3, 4, 5, 6 }, 0.0f, 0.5f, true, 9.0f, 4, 5, 0.25f, 0.5f },
        { "exactly between two boundaries snaps to the lower", { 3, 4, 5, 6 }, 0.0f, 1.0f, true, 4.5f, 4, 7, 0.25f, 1.0f },
        { "beyond the content the handle stays at its edge", { 3, 4, 5, 6 }, 0.0f, 1.0f, false, 11.0f, 3, 7, 0.0f, 1.0f },
        { "one layer: the low handle cannot move right", { 8 }, 0.0f, 1.0f, true, 9.0f, 8, 9, 0.0f, 1.0f },
        { "one layer: the high handle cannot move left", { 8 }, 0.0f, 1.0f, false, 8.0f, 8, 9, 0.0f, 1.0f },
    };

    auto processor = makeProcessor();
    for (const int scaleIndex : { 0, 2 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + " at scale " + juce::String (scaleIndex));
            MatrixEditor m (*processor, scaleIndex);
            for (const auto layer : c.filledLayers)
                m.fillLayers ({ layer });
            processor->setSlotVelocityRange (0, c.start, c.end);

            const auto whole = (int) std::floor (c.atBoundary);
            const auto x = m.boundary (whole) + (c.atBoundary - (float) whole) * (m.boundary (whole + 1) - m.boundary (whole));
            m.access.matrixGrid().dragHandle (c.low, { x, (float) m.access.layout().matrixStrip.getY() + 2.0f });

            EXPECT_EQ (m.access.matrixGrid().getHandleColumns(), std::make_pair (c.expectedLow, c.expectedHigh));
            EXPECT_FLOAT_EQ (processor->getSlotVelocityRangeStart (0), c.storedStart);
            EXPECT_FLOAT_EQ (processor->getSlotVelocityRangeEnd (0), c.storedEnd);
        }
    }
}

//==============================================================================
// Auditioning from the grid: a playable cell inside the range of an unmuted slot plays once as the
// pointer enters it, or again when forced.
TEST_F (MatrixView, AuditionPlaysPlayableCellsOnce)
{
    auto processor = makeProcessor();
    MatrixEditor m (*processor);
    m.fillLayers ({ 2, 3, 4, 5 });
    m.setCell (3, 1, "/kit/off.wav", false);
    m.setCell (4, 2, {});
    processor->setSlotVelocityRange (0, 0.0f, 0.75f); // columns 2..4 inside

    struct Step
    {
        const char* what;
        int layer, row;
        bool force, playable;
        int auditions; // total so far
    };

    const Step steps[] = {
        { "a playable cell", 2, 0, false, true, 1 },
        { "the same cell again", 2, 0, false, true, 1 },
        { "the same cell forced", 2, 0, true, true, 2 },
        { "a disabled cell", 3, 1, false, false, 2 },
        { "back to the first cell plays it again", 2, 0, false, true, 3 },
        { "an empty cell", 4, 2, false, false, 3 },
        { "a cell outside the range", 5, 0, false, false, 3 },
        { "another playable cell", 4, 4, false, true, 4 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        m.access.matrixGrid().clearFlashes();
        EXPECT_EQ (m.access.matrixGrid().audition (m.cellCentre (step.layer, step.row), step.force), step.playable);
        EXPECT_EQ ((int) m.connection.auditions.size(), step.auditions);
        EXPECT_EQ (m.access.matrixGrid().getAuditionedCell(), step.playable ? juce::Point<int> (step.layer, step.row) : juce::Point<int> (-1, -1));
        if (step.playable)
        {
            const auto& last = m.connection.auditions.back();
            EXPECT_EQ (last[1], step.layer);
            EXPECT_EQ (last[2], step.row);
        }
    }

    // A flash marks the played cell.
    m.access.matrixGrid().clearFlashes();
    EXPECT_TRUE (m.access.matrixGrid().audition (m.cellCentre (2, 3), false));
    EXPECT_FLOAT_EQ (m.access.matrixGrid().getCellFlashes()[(size_t) vantrelo::cellIndex (2, 3)], 1.0f);

    // A muted slot plays nothing; a gap plays nothing.
    processor->setSlotMuted (0, true);
    EXPECT_FALSE (m.access.matrixGrid().audition (m.cellCentre (2, 1), true));
    processor->setSlotMuted (0, false);
    EXPECT_FALSE (m.access.matrixGrid().audition (m.cellCentre (2, 1) + juce::Point<float> (0.5f * m.grid().cellWidth + 0.5f * m.grid().gap, 0.0f), true));
    EXPECT_EQ (m.access.matrixGrid().getAuditionedCell(), juce::Point<int> (-1, -1));
}

// After an edit, the cells whose path changed flash; cells that became empty do not.
TEST_F (MatrixView, ChangedCellsFlash)
{
    auto processor = makeProcessor();
    MatrixEditor m (*processor);
    m.setCell (0, 0, "/kit/a.wav");
    m.setCell (1, 0, "/kit/b.wav");
    m.setCell (2, 0, "/kit/c.wav");
    const auto before = m.access.matrixGrid().snapshotSlot (0);
    EXPECT_EQ (before[0], "/kit/a.wav");
    EXPECT_TRUE (before[12].isEmpty());

    m.setCell (0, 0, "/kit/a.wav");   // unchanged
    m.setCell (1, 0, "/kit/B.wav");   // the case differs
    m.setCell (2, 0, {});             // emptied
    m.setCell (5, 3, "/kit/new.wav"); // newly filled
    m.access.matrixGrid().clearFlashes();
    auto& repaints = m.access.recordRepaints();
    m.access.matrixGrid().flashChangedCells (before, 0);

    for (int i = 0; i < vantrelo::matrixCellCount; ++i)
        EXPECT_EQ (m.access.matrixGrid().getCellFlashes()[(size_t) i] > 0.0f, i == 1 || i == vantrelo::cellIndex (5, 3)) << i;
    EXPECT_NE (std::find (repaints.begin(), repaints.end(), m.access.layout().matrixStrip), repaints.end());

    // Nothing changed: nothing flashes and nothing repaints.
    m.access.matrixGrid().clearFlashes();
    repaints.clear();
    m.access.matrixGrid().flashChangedCells (m.access.matrixGrid().snapshotSlot (0), 0);
    EXPECT_TRUE (repaints.empty());
}

//==============================================================================
// The grid's paint: filled cells tinted by their layer, a disabled cell's mark, cells outside the range
// shaded, a flash, the range line, and the Alt frame; and the same grid of a muted slot.
TEST_F (MatrixView, GridPictures)
{
    auto processor = makeProcessor();
    for (const auto& [name, scaleIndex, muted] : { std::tuple { "matrix_grid_100", 0, false }, std::tuple { "matrix_grid_200", 2, false },
                                                   std::tuple { "matrix_grid_muted_100", 0, true } })
    {
        SCOPED_TRACE (name);
        MatrixEditor m (*processor, scaleIndex);
        m.fillLayers ({ 1, 2, 3, 4, 5, 6, 7, 8 });
        m.setCell (3, 2, "/kit/off.wav", false);
        m.setCell (7, 1, "/kit/off.wav", false);
        m.setCell (5, 4, {});
        processor->setSlotVelocityRange (0, 0.25f, 0.75f); // columns 3..6
        processor->setSlotMuted (0, muted);
        m.access.matrixGrid().clearFlashes();
        m.access.matrixGrid().setCellFlash (vantrelo::cellIndex (4, 0), 1.0f);
        m.access.matrixGrid().setCellFlash (vantrelo::cellIndex (5, 2), 0.5f);
        m.access.matrixGrid().setAltOverMatrix (true);

        const auto strip = m.access.layout().matrixStrip;
        juce::Image image (juce::Image::ARGB, strip.getWidth() / 2, strip.getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff15171c));
            g.addTransform (juce::AffineTransform::translation ((float) -strip.getX(), (float) -strip.getY()));
            m.access.matrixGrid().paint (g, strip);
        }
        vantrelo::test::expectMatchesGoldenImage (image, name);
        processor->setSlotMuted (0, false);
    }
}
} // namespace
