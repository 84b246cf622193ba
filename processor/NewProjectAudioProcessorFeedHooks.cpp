// The audio engine's calls into the display feed and the developer debug log; those fill them in.
#include "processor/NewProjectAudioProcessor.h"

void NewProjectAudioProcessor::accumulateDisplay (float, float, float)
{
}

void NewProjectAudioProcessor::clearDisplayFeedback()
{
}

void NewProjectAudioProcessor::offerDetectionEvent (const char*)
{
}

void NewProjectAudioProcessor::clearDebugProbe()
{
}
