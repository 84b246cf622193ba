#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrelo
{
// The live/studio detection-mode button: the live-mode artwork on the button's background (drawn by the
// button look-and-feel), inset from every edge. Message thread only.
class LiveModeDrawableButton : public juce::DrawableButton
{
public:
    // [message thread] A button named "Live Mode" drawing its image on its background.
    LiveModeDrawableButton();

    // [message thread] The image's area: the local bounds less max(2, 0.18 × the smaller side) on every side.
    juce::Rectangle<float> getImageBounds() const override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveModeDrawableButton)
};
} // namespace vantrelo
