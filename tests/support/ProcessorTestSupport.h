#pragma once

#include "processor/NewProjectAudioProcessor.h"

#include <atomic>
#include <memory>
#include <ostream>

namespace vantrelo
{
// A parameter in a test's messages: its id.
inline std::ostream& operator<< (std::ostream& out, ParameterId id)
{
    return out << id.id();
}
} // namespace vantrelo

namespace vantrelo::test
{
// A processor on the heap (it is large), optionally prepared.
inline std::unique_ptr<NewProjectAudioProcessor> makeProcessor()
{
    return std::make_unique<NewProjectAudioProcessor>();
}

// Sets a parameter by id to a value in its own units, as a host would (normalised, notifying).
inline void setParameter (NewProjectAudioProcessor& p, vantrelo::ParameterId id, float value)
{
    auto* param = p.getParameterTree().getParameter (id);
    jassert (param != nullptr);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// A host transport the test moves on; its fields may be changed from another thread while a processor reads
// them. A negative time: the position carries no time; hasPosition false: the host gives no position.
class TestPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition.load())
            return {};
        PositionInfo info;
        info.setIsPlaying (playing.load());
        if (const auto time = timeInSamples.load(); time >= 0)
            info.setTimeInSamples (time);
        return info;
    }

    std::atomic<bool> hasPosition { true };
    std::atomic<bool> playing { false };
    std::atomic<int64_t> timeInSamples { 0 };
};
} // namespace vantrelo::test
