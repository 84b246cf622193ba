#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrelo
{
// The look-and-feels the editor owns and lends to its controls. Message thread only.

// The rotary knobs.
class KnobLookAndFeel : public juce::LookAndFeel_V4
{
};

// Push, toggle and icon buttons; styled by the component properties the editor sets on each button.
class ControlButtonLookAndFeel : public juce::LookAndFeel_V4
{
};

// The sample browser's popup menus.
class SampleBrowserPopupLookAndFeel : public juce::LookAndFeel_V4
{
public:
    float scale = 1.0f; // the editor's UI scale factor
};
} // namespace vantrelo
