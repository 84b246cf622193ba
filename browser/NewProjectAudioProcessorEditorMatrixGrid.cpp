// The matrix grid's geometry inside the matrix strip, and the VEL CURVE panel's place right of it.
#include "editor/NewProjectAudioProcessorEditor.h"

#include "editor/UiScale.h"

NewProjectAudioProcessorEditor::MatrixGridGeometry NewProjectAudioProcessorEditor::computeMatrixGrid (juce::Rectangle<int> area,
                                                                                                    float scale) noexcept
{
    const auto s = vantrelo::clampUiScaleFactor (scale);
    MatrixGridGeometry grid;
    grid.gap = 2.0f * s;
    grid.height = juce::jmax (0.0f, (float) area.getHeight() - 8.0f * s);
    grid.cellHeight = juce::jmax (1.0f, (grid.height - 12.0f * s) / 5.0f);
    grid.cellWidth = 1.62f * grid.cellHeight;
    grid.width = 12.0f * (grid.cellWidth + grid.gap) + grid.gap;

    // A strip narrower than the cells' aspect allows gets narrower cells.
    if (const auto available = juce::jmax (1.0f, (float) area.getWidth() - 6.0f * s); grid.width > available)
    {
        grid.cellWidth = juce::jmax (1.0f, (available - 13.0f * grid.gap) / 12.0f);
        grid.width = 12.0f * (grid.cellWidth + grid.gap) + grid.gap;
    }

    grid.x = (float) area.getX() + 6.0f * s;
    grid.y = (float) area.getY() + 4.0f * s;
    return grid;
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
