#include "processor/NewProjectAudioProcessor.h"

// [message thread] The processor's editor; the caller owns it.
juce::AudioProcessorEditor* NewProjectAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}
