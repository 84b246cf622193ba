#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantrelo
{
// The sample browser's bar showing the current folder; a click (not a drag) calls onClick. Message
// thread only.
class SampleBrowserPathBar : public juce::Component
{
public:
    // [message thread]
    SampleBrowserPathBar() = default;

    std::function<void()> onClick;

    // [message thread] Shows a text, repainting only when it differs (case-sensitive).
    void setText (const juce::String& newText);
    // [message thread]
    const juce::String& getText() const noexcept { return text; }

    // [message thread]
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleBrowserPathBar)
};
} // namespace vantrelo
