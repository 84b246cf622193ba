#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantrelo
{
// The sample browser's bar showing the current folder. Message thread only.
class SampleBrowserPathBar : public juce::Component
{
public:
    SampleBrowserPathBar() = default;

    std::function<void()> onClick;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleBrowserPathBar)
};
} // namespace vantrelo
