// The processor's editor. Defined here, with the editor, so that the processor's code includes no
// editor header.
#include "editor/NewProjectAudioProcessorEditor.h"
#include "processor/NewProjectAudioProcessor.h"

// [message thread] The processor's editor; the caller owns it.
juce::AudioProcessorEditor* NewProjectAudioProcessor::createEditor()
{
    return new NewProjectAudioProcessorEditor (*this);
}

NewProjectAudioProcessorEditor::NewProjectAudioProcessorEditor (NewProjectAudioProcessor& owner)
    : NewProjectAudioProcessorEditor (static_cast<juce::AudioProcessor&> (owner), static_cast<vantrelo::EditorConnection&> (owner))
{
}
