#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantrelo
{
// One of the editor's seven rotary knobs: a slider with two eased animation amounts, which the editor's
// refresh tick moves (animateKnobHover, animateKnobActive) and the knob look-and-feel draws, and a click
// gesture: a press and release that never moved more than 3 px from the press point calls onKnobClick.
// Message thread only.
class AnimatedKnobSlider : public juce::Slider
{
public:
    // [message thread]
    AnimatedKnobSlider() = default;
    // [message thread] Releases onKnobClick before the slider goes.
    ~AnimatedKnobSlider() override;

    // [message thread] The click gesture around the slider's own mouse handling (which begins and ends the
    // parameter gesture): a press starts a click candidate, a drag further than 3 px (rounded, halves to
    // even) from the press point ends it for good, and a release of a candidate calls onKnobClick.
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // [message thread] One refresh tick's step of hoverAmount: toward 1 at rate 0.12 while hover is allowed
    // (no UI-scale call-out open) and the mouse is over or dragging the knob (children not included),
    // else toward 0 at rate 0.06. Returns whether it moved by more than 0.001: then the tick repaints
    // getAnimatedRepaintArea (through the editor's own repaint, which its tests watch).
    bool animateKnobHover (bool hoverAllowed);
    // [message thread] One refresh tick's step of activeAmount: toward 1 while the scope shows this knob's
    // velocity overlay, else toward 0, at rate 0.18 both ways; returns as animateKnobHover.
    bool animateKnobActive (bool overlayShown);
    // [message thread] The area of the parent that shows the knob's animation: its bounds grown by 4 base
    // pixels (at its "uiScale") on every side.
    juce::Rectangle<int> getAnimatedRepaintArea() const;

    // [any thread] The editor's easing rule: amount := amount + (target - amount) × rate, target 1 or 0.
    // Returns whether the amount moved by more than 0.001 (a change worth a repaint).
    static bool easeAmount (float& amount, bool towardOne, float rate) noexcept;

    float hoverAmount = 0.0f;  // 0..1, eased while the mouse is over the knob; lifts its colours, shows the value pill
    float activeAmount = 0.0f; // 0..1, eased while the scope shows this knob's velocity overlay; tints it red
    std::function<void (AnimatedKnobSlider&)> onKnobClick; // a click without drag; empty by default
    bool clickCandidate = false; // from mouse-down until the pointer has moved more than 3 px away

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnimatedKnobSlider)
};
} // namespace vantrelo
