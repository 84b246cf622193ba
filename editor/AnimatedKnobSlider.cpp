/*
 * Wraps the slider's own mouse handling with a click test and steps two eased amounts once per
 * refresh tick. mouseDown arms clickCandidate, mouseDrag can only clear it, and mouseUp reads and
 * clears it after the slider's release, so each press yields at most one onKnobClick call.
 */
#include "editor/AnimatedKnobSlider.h"

#include "editor/UiScale.h"

#include <cmath>

namespace vantrelo
{
namespace
{
constexpr float hoverRiseRate = 0.12f, hoverFallRate = 0.06f, activeRate = 0.18f;
constexpr int clickSlopPixels = 3;
} // namespace

AnimatedKnobSlider::~AnimatedKnobSlider()
{
    // Drops the callback, and whatever it captured, before the base slider's teardown runs.
    onKnobClick = nullptr;
}

void AnimatedKnobSlider::mouseDown (const juce::MouseEvent& event)
{
    clickCandidate = true;
    juce::Slider::mouseDown (event);
}

void AnimatedKnobSlider::mouseDrag (const juce::MouseEvent& event)
{
    const auto distance = event.position.getDistanceFrom (event.mouseDownPosition);

    // The distance is rounded half to even before the test: 3.4 px rounds to 3 and the click
    // survives, while 3.5 px rounds to 4 and ends it.
    if (roundToIntEven (distance) > clickSlopPixels)
        clickCandidate = false;

    // A disabled knob does not pass the drag on, but the click test above still runs.
    if (isEnabled())
        juce::Slider::mouseDrag (event);
}

void AnimatedKnobSlider::mouseUp (const juce::MouseEvent& event)
{
    juce::Slider::mouseUp (event); // ends the parameter gesture before the click acts

    // Copied and cleared before the call, so a candidate fires at most once.
    const auto wasClick = clickCandidate;
    clickCandidate = false;

    if (wasClick && onKnobClick)
        onKnobClick (*this);
}

bool AnimatedKnobSlider::easeAmount (float& amount, bool towardOne, float rate) noexcept
{
    const auto old = amount;
    const auto target = towardOne ? 1.0f : 0.0f;
    amount = old + (target - old) * rate;
    // The amount still moves when this returns false: at 0.995 toward 1 with rate 0.12 it gains
    // 0.0006, which is not reported.
    return std::abs (amount - old) > 0.001f;
}

bool AnimatedKnobSlider::animateKnobHover (bool hoverAllowed)
{
    const auto towardOne = hoverAllowed && isMouseOverOrDragging (false);
    return easeAmount (hoverAmount, towardOne, towardOne ? hoverRiseRate : hoverFallRate);
}

bool AnimatedKnobSlider::animateKnobActive (bool overlayShown)
{
    return easeAmount (activeAmount, overlayShown, activeRate);
}

juce::Rectangle<int> AnimatedKnobSlider::getAnimatedRepaintArea() const
{
    return getBounds().expanded (scaleIntByFactor (getComponentUiScale (*this), 4));
}
} // namespace vantrelo
