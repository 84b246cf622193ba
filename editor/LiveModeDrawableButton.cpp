/*
 * Names the live-mode button and draws its image on the button background, inset from each edge by
 * 0.18 of the smaller side, never less than 2 pixels.
 */
#include "editor/LiveModeDrawableButton.h"

namespace vantrelo
{
LiveModeDrawableButton::LiveModeDrawableButton()
    : juce::DrawableButton ("Live Mode", juce::DrawableButton::ImageOnButtonBackground)
{
}

juce::Rectangle<float> LiveModeDrawableButton::getImageBounds() const
{
    const auto bounds = getLocalBounds().toFloat();
    // For example, a 40 × 30 button gets an inset of 5.4 and a 29.2 × 19.2 image area.
    const auto inset = juce::jmax (2.0f, 0.18f * juce::jmin (bounds.getWidth(), bounds.getHeight()));
    return { inset, inset, juce::jmax (0.0f, bounds.getWidth() - 2.0f * inset), juce::jmax (0.0f, bounds.getHeight() - 2.0f * inset) };
}
} // namespace vantrelo
