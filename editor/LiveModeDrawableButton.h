#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrelo
{
// The live/studio detection-mode button: the live-mode artwork on the button's background. Message
// thread only.
class LiveModeDrawableButton : public juce::DrawableButton
{
public:
    LiveModeDrawableButton() : juce::DrawableButton ("Live Mode", juce::DrawableButton::ImageOnButtonBackground) {}

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveModeDrawableButton)
};
} // namespace vantrelo
