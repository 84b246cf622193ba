// The scope and the meters (their history, ballistics and paint are the ScopeView's), and the editor's
// reading of the parameters it paints.
#include "editor/NewProjectAudioProcessorEditor.h"

#include "editor/EditorAnimation.h"

void NewProjectAudioProcessorEditor::resizeHistory (int width)
{
    scopeView.resizeHistory (width);
}

float NewProjectAudioProcessorEditor::readParameter (vantrelo::ParameterId id) const
{
    if (const auto* value = connection.getParameterTree().getRawParameterValue (id))
        return vantrelo::finiteOrZero (value->load (std::memory_order_relaxed));
    return 0.0f;
}

//==============================================================================
void NewProjectAudioProcessorEditor::paintScope (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    scopeView.paintScope (g, bounds, getUiScaleFactor(), readParameter (vantrelo::ParameterIds::detail));
}

void NewProjectAudioProcessorEditor::paintMeters (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    scopeView.paintMeters (g, bounds, getUiScaleFactor());
}
