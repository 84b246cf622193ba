#pragma once

#include "processor/NewProjectAudioProcessor.h"

#include <memory>

namespace vantrelo::test
{
// A processor on the heap (it is large), optionally prepared.
inline std::unique_ptr<NewProjectAudioProcessor> makeProcessor()
{
    return std::make_unique<NewProjectAudioProcessor>();
}

// Sets a parameter by id to a value in its own units, as a host would (normalised, notifying).
inline void setParameter (NewProjectAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.getParameterTree().getParameter (id);
    jassert (param != nullptr);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}
} // namespace vantrelo::test
