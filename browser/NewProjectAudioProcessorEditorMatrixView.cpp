// The editor's side of the matrix grid view (vantrelo::MatrixGridView, browser/MatrixGridView.h): what the
// grid is given, and the editor's member functions that forward to it. Everything here runs on the message
// thread.
#include "editor/NewProjectAudioProcessorEditor.h"

vantrelo::MatrixGridView::Context NewProjectAudioProcessorEditor::makeMatrixGridContext()
{
    return { connection,
             [this] { return layout.matrixStrip; },
             [this] { return getUiScaleFactor(); },
             [this] (juce::Rectangle<int> area) { repaintArea (area); },
             // An edit from the grid: the toolbar and the WAVE cell follow the slot.
             [this]
             {
                 updateMatrixControls();
                 repaintArea (layout.waveCell);
             } };
}

bool NewProjectAudioProcessorEditor::hitTestMatrixCell (juce::Point<float> point, int& layer, int& row) const
{
    return matrixGrid.hitTestCell (point, layer, row);
}

NewProjectAudioProcessorEditor::CellPathSnapshot NewProjectAudioProcessorEditor::snapshotMatrixSlot (int slot)
{
    return matrixGrid.snapshotSlot (slot);
}

void NewProjectAudioProcessorEditor::flashChangedCells (const CellPathSnapshot& snapshot, int slot)
{
    matrixGrid.flashChangedCells (snapshot, slot);
}
