#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantrelo
{
// One of the editor's seven rotary knobs: a slider with two eased animation amounts, which the editor's
// refresh tick moves and the knob look-and-feel draws, and a click gesture. Message thread only.
class AnimatedKnobSlider : public juce::Slider
{
public:
    AnimatedKnobSlider() = default;

    float hoverAmount = 0.0f;  // 0..1, while the mouse is over the knob
    float activeAmount = 0.0f; // 0..1, while the scope shows this knob's velocity overlay
    std::function<void (AnimatedKnobSlider&)> onKnobClick; // a click without drag; empty by default
    bool clickCandidate = false; // from mouse-down until the pointer has moved away

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnimatedKnobSlider)
};
} // namespace vantrelo
