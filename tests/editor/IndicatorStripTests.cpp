// The indicator strip and the VEL CURVE panel driven alone, without an editor: on a processor's connection
// with rectangles of the test's own, its presses and the arithmetic of its drags.
#include "editor/IndicatorStrip.h"

#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using vantrelo::IndicatorStrip;

class IndicatorStripAlone : public vantrelo::test::EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        processor = makeProcessor();
        layout.matrixStrip = { 0, 70, 700, 66 };
        layout.velocityCurvePanel = { 250, 76, 116, 54 };
        layout.indicatorStrip = { 371, 76, 318, 54 };
        layout.rrModeCell = { 371, 76, 76, 25 };
        layout.rrResetCell = { 451, 76, 76, 25 };
        layout.phaseCell = { 531, 76, 76, 25 };
        layout.linkCell = { 611, 76, 76, 25 };
        layout.hpfCell = { 371, 105, 76, 25 };
        layout.lpfCell = { 451, 105, 120, 25 };
        layout.waveCell = { 575, 105, 32, 25 };
        layout.nameCell = { 611, 105, 76, 25 };
        strip = std::make_unique<IndicatorStrip> (IndicatorStrip::Context {
            *processor, layout, [this] { return scale; }, [this] (juce::Rectangle<int> area) { repaints.push_back (area); },
            [this] { ++linkRefreshes; }, [this] { ++nameEdits; } });
    }

    void TearDown() override
    {
        strip.reset();
        processor.reset();
        EditorTest::TearDown();
    }

    float normalised (const char* id) { return processor->getParameterTree().getParameter (id)->getValue(); }
    float curve() { return processor->getParameterTree().getRawParameterValue ("velocityCurve")->load(); }

    std::unique_ptr<NewProjectAudioProcessor> processor;
    vantrelo::EditorLayoutRectangles layout;
    float scale = 1.0f;
    std::vector<juce::Rectangle<int>> repaints;
    int linkRefreshes = 0, nameEdits = 0;
    std::unique_ptr<IndicatorStrip> strip;
};
} // namespace

// A filter drag moves the normalised value by the horizontal distance over the cell's width less 8 scaled
// pixels on each side, from where it started, limited to 0..1; a double click sets the default.
TEST_F (IndicatorStripAlone, FilterDragsFollowTheDistanceOverTheCellsInnerWidth)
{
    struct Case
    {
        const char* id;
        float scale;
        float start;     // normalised value before the press
        float distance;  // pixels dragged to the right
        float expected;  // normalised value after the drag
    };
    const Case cases[] = {
        { "inputHPF", 1.0f, 0.25f, 30.0f, 0.25f + 30.0f / 60.0f },  // 76 - 2 × 8
        { "inputHPF", 1.0f, 0.25f, -10.0f, 0.25f - 10.0f / 60.0f },
        { "inputHPF", 1.0f, 0.5f, 100.0f, 1.0f },                    // limited
        { "inputLPF", 1.0f, 0.5f, -26.0f, 0.5f - 26.0f / 104.0f },  // 120 - 2 × 8
        { "inputLPF", 2.0f, 0.5f, 26.0f, 0.5f + 26.0f / 88.0f },    // 120 - 2 × 16
        { "inputLPF", 1.5f, 0.1f, -50.0f, 0.0f },                    // limited
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.scale) + ", " + juce::String (c.distance) + " px");
        scale = c.scale;
        processor->getParameterTree().getParameter (c.id)->setValueNotifyingHost (c.start);
        const auto cell = juce::String (c.id) == "inputHPF" ? layout.hpfCell : layout.lpfCell;
        const auto from = cell.getCentre().toFloat();

        ASSERT_TRUE (strip->mouseDown (from, false));
        EXPECT_TRUE (strip->isDragging());
        repaints.clear();
        EXPECT_TRUE (strip->mouseDrag (from.translated (c.distance, 7.0f)));
        EXPECT_NEAR (normalised (c.id), c.expected, 1.0e-5f);
        EXPECT_EQ (repaints, std::vector<juce::Rectangle<int>> { layout.indicatorStrip });
        strip->endGestures();
        EXPECT_FALSE (strip->isDragging());
        EXPECT_FALSE (strip->mouseDrag (from)) << "no drag runs after the release";

        // A double click sets the default and begins no drag.
        ASSERT_TRUE (strip->mouseDown (from, true));
        EXPECT_FALSE (strip->isDragging());
        EXPECT_FLOAT_EQ (normalised (c.id), processor->getParameterTree().getParameter (c.id)->getDefaultValue());
    }
}

// A VEL CURVE drag moves the curve by twice the vertical distance over the panel's height (up is more),
// limited to -1..1; a double click straightens it.
TEST_F (IndicatorStripAlone, CurveDragFollowsTheVerticalDistanceOverThePanelsHeight)
{
    const auto from = layout.velocityCurvePanel.getCentre().toFloat();
    const auto height = (float) layout.velocityCurvePanel.getHeight();
    const struct
    {
        float up;
        float expected;
    } cases[] = { { height / 4.0f, 0.5f }, { -height / 8.0f, -0.25f }, { height, 1.0f }, { -height * 2.0f, -1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.up);
        ASSERT_TRUE (strip->mouseDown (from, true)); // straight first
        EXPECT_NEAR (curve(), 0.0f, 1.0e-6f);
        ASSERT_TRUE (strip->mouseDown (from, false));
        EXPECT_TRUE (strip->mouseDrag (from.translated (13.0f, -c.up)));
        EXPECT_NEAR (curve(), c.expected, 1.0e-4f);
        strip->endGestures();
    }
}

// Presses reach the cell under them; WAVE and everything outside the cells and the panel are left to others.
TEST_F (IndicatorStripAlone, PressesReachTheirCellsAndNothingElse)
{
    auto& tree = processor->getParameterTree();
    const auto rrMode = tree.getRawParameterValue ("rrMode")->load();
    const auto phase = tree.getRawParameterValue ("phaseInvert")->load();

    EXPECT_TRUE (strip->mouseDown (layout.rrModeCell.getCentre().toFloat(), false));
    EXPECT_NE (tree.getRawParameterValue ("rrMode")->load(), rrMode) << "RR MODE steps on";
    EXPECT_TRUE (strip->mouseDown (layout.phaseCell.getCentre().toFloat(), false));
    EXPECT_NE (tree.getRawParameterValue ("phaseInvert")->load(), phase) << "PHASE toggles";

    EXPECT_TRUE (strip->mouseDown (layout.linkCell.getCentre().toFloat(), false));
    EXPECT_EQ (linkRefreshes, 1) << "LINK reads the instance links before it switches";
    EXPECT_TRUE (strip->mouseDown (layout.nameCell.getCentre().toFloat(), false));
    EXPECT_EQ (nameEdits, 1) << "NAME opens the field";
    EXPECT_EQ (repaints.size(), 4u);
    for (const auto& area : repaints)
        EXPECT_EQ (area, layout.indicatorStrip);

    repaints.clear();
    for (const auto& outside : { layout.waveCell.getCentre(), juce::Point<int> (10, 10), layout.matrixStrip.getCentre().withX (100) })
    {
        EXPECT_TRUE (strip->hitTestCells (outside.toFloat()).isEmpty()) << outside.toString();
        EXPECT_FALSE (strip->mouseDown (outside.toFloat(), false)) << outside.toString();
    }
    EXPECT_TRUE (repaints.empty());
    EXPECT_FALSE (strip->isDragging());
}
