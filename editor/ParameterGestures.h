#pragma once

#include "processor/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vantrelo
{
class EditorConnection;

// [message thread] Sets a parameter (normalised value) as one gesture of its own, so that the host records
// one edit; nothing when the tree has no such parameter.
void setParameterInGesture (juce::AudioProcessorValueTreeState&, ParameterId, float normalised);

// [message thread] Switches the instance link off: "instanceLinkMode" to OFF and "instanceLinkEnable" off,
// each only when it is not so already; true when either changed.
bool forceInstanceLinkOff (EditorConnection&);
} // namespace vantrelo
