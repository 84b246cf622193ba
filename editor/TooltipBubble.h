#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrelo
{
// The editor's own tooltip bubble: a hidden child until the editor shows a tooltip, never taking a click
// meant for the control beneath it, buffered to an image and repainted only when its text changes.
// Message thread only.
class TooltipBubble : public juce::Component
{
public:
    // [message thread]
    TooltipBubble();
    // [message thread]
    ~TooltipBubble() override;

    // [message thread] The text's lines (wrapped to the bubble's width) in a dark rounded box.
    void paint (juce::Graphics&) override;

    // [message thread] Stores the text and repaints the whole bubble when it differs.
    void setText (const juce::String& newText);
    // [message thread]
    const juce::String& getText() const noexcept { return text; }

    float scale = 1.0f; // the editor's UI scale factor

private:
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipBubble)
};
} // namespace vantrelo
