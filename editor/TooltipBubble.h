#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrelo
{
// The editor's own tooltip bubble: hidden until the editor shows a tooltip. Message thread only.
class TooltipBubble : public juce::Component
{
public:
    TooltipBubble() { setInterceptsMouseClicks (false, false); }

    float scale = 1.0f; // the editor's UI scale factor
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipBubble)
};
} // namespace vantrelo
