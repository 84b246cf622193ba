// The editor's side of the matrix toolbar (vantrelo::MatrixToolbarController,
// browser/MatrixToolbarController.h): the buttons it sets and what it is given, and the editor's member
// functions that forward to it. Message thread only.
#include "editor/NewProjectAudioProcessorEditor.h"

vantrelo::MatrixToolbarController::Buttons NewProjectAudioProcessorEditor::makeMatrixToolbarButtons()
{
    return { trimButton, autoButton, velocityPriorityButton, roundRobinPriorityButton, undoButton,
             { &slotButtons[0], &slotButtons[1], &slotButtons[2], &slotButtons[3] } };
}

vantrelo::MatrixToolbarController::Context NewProjectAudioProcessorEditor::makeMatrixToolbarContext()
{
    return { connection,
             matrixGrid,
             [this] { return seams.getMilliseconds(); },
             [this] { return getUiScaleFactor(); },
             [this] (juce::Rectangle<int> area) { repaintArea (area); },
             [this] { return layout.waveCell; },
             [this] (const juce::String& text) { showStatusToast (text); } };
}

void NewProjectAudioProcessorEditor::connectMatrixToolbar()
{
    matrixToolbar.connect();

    // The NAME cell's text field: Return and a loss of focus store the name, Escape discards it.
    instanceNameEditor.onReturnKey = [this] { commitInstanceNameEdit(); };
    instanceNameEditor.onFocusLost = [this] { commitInstanceNameEdit(); };
    instanceNameEditor.onEscapeKey = [this] { cancelInstanceNameEdit(); };
}

void NewProjectAudioProcessorEditor::updateMatrixControls()
{
    matrixToolbar.update();
}

void NewProjectAudioProcessorEditor::setMatrixToolbarVisible (bool visible)
{
    matrixToolbar.setVisible (visible);
}

void NewProjectAudioProcessorEditor::afterMatrixEdit (const CellPathSnapshot& snapshot, int slot)
{
    matrixToolbar.afterEdit (snapshot, slot);
}
