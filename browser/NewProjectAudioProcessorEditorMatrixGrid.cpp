// The matrix grid's geometry inside the matrix strip (the grid view's), and the VEL CURVE panel's place right of it.
#include "editor/NewProjectAudioProcessorEditor.h"

#include "editor/UiScale.h"

NewProjectAudioProcessorEditor::MatrixGridGeometry NewProjectAudioProcessorEditor::computeMatrixGrid (juce::Rectangle<int> area,
                                                                                                    float scale) noexcept
{
    return vantrelo::MatrixGridView::computeGeometry (area, scale);
}

juce::Rectangle<int> NewProjectAudioProcessorEditor::computeVelocityCurvePanelBounds (juce::Rectangle<int> area, float scale) noexcept
{
    using vantrelo::roundToIntEven;
    const auto s = vantrelo::clampUiScaleFactor (scale);
    const auto grid = computeMatrixGrid (area, s);
    const auto gridRight = roundToIntEven (grid.x + grid.width - grid.gap);

    // The matrix toolbar's column sits between the grid and the panel, a gap on either side.
    return { gridRight + roundToIntEven (31.0f * s) + 2 * roundToIntEven (5.0f * s), area.getY() + roundToIntEven (6.0f * s),
             roundToIntEven (116.0f * s), juce::jmax (roundToIntEven (40.0f * s), area.getHeight() - roundToIntEven (12.0f * s)) };
}
