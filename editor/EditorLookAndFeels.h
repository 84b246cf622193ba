#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrelo
{
// The look-and-feels the editor owns and lends to its controls. They keep no state of their own besides
// the popup's scale: every decision comes from the control (its class, its component ID) and from the
// component properties below, read anew on every paint. Message thread only.

// The keys of the component properties that steer the button look-and-feel, with their meaning and the
// value the look-and-feel assumes when a key is absent. Doubles are used as float; colours are 32-bit ARGB.
namespace ButtonProperties
{
inline constexpr const char* buttonCornerSize = "buttonCornerSize";             // double, 2: corner radius in base pixels
inline constexpr const char* plainButtonText = "plainButtonText";               // bool, false: regular instead of bold text
inline constexpr const char* toggleOnAlpha = "toggleOnAlpha";                   // double, 1: base alpha of a toggling button that is on
inline constexpr const char* toggleOffAlpha = "toggleOffAlpha";                 // double, 0.4: base alpha of a toggling button that is off
inline constexpr const char* disabledVisualAlpha = "disabledVisualAlpha";       // double, 0.34: extra alpha factor while disabled
inline constexpr const char* browserBinAction = "browserBinAction";             // bool, false: dark red BIN action
inline constexpr const char* browserPrimaryAction = "browserPrimaryAction";     // bool, false: the browser's primary action
inline constexpr const char* browserActionAvailable = "browserActionAvailable"; // bool, true: false dims the (still enabled) button
inline constexpr const char* browserCloseAction = "browserCloseAction";         // bool, false: a cross instead of text
inline constexpr const char* matrixExactAccent = "matrixExactAccent";           // bool, false: with matrixSlotButton, a slot button
inline constexpr const char* matrixSlotButton = "matrixSlotButton";             // bool, false: with matrixExactAccent, a slot button
inline constexpr const char* matrixSlotMuted = "matrixSlotMuted";               // bool, false: the slot is muted
inline constexpr const char* matrixSlotHasContent = "matrixSlotHasContent";     // bool, false: the slot holds a sample
inline constexpr const char* matrixAccentArgb = "matrixAccentArgb";             // int, 0: accent colour replacing the defaults; 0 none
inline constexpr const char* matrixFilledFillAlpha = "matrixFilledFillAlpha";   // double, 0.8 on / 0.62 off: a slot button's content fill
inline constexpr const char* uiScale = "uiScale";                               // double, 1: the editor's UI scale factor (1..2)
} // namespace ButtonProperties

// The component IDs that change a button's drawing.
namespace ButtonIds
{
inline constexpr const char* uiScaleButton = "uiScaleButton";   // the 8 × 8 base-pixel button in the editor's corner
inline constexpr const char* liveModeButton = "liveModeButton"; // the live/studio mode button
} // namespace ButtonIds

// [any thread] A knob's value text, tidied for its value pill: white space trimmed, and the first number
// in it (an optional sign, digits, at most one decimal point or comma) written with one decimal, without
// a trailing ".0", without a plus sign and without a negative zero ("12.34 %" gives "12.3 %", "5.0 ms"
// "5 ms", "-0.04 dB" "0 dB", "1,26" "1.3"). A text without such a number comes back trimmed.
juce::String tidyKnobValueText (const juce::String& text);

// The rotary knobs: a track arc, a value arc with its thumb, and, while the knob is hovered, a pill with
// its value. An AnimatedKnobSlider's hover amount lifts the colours and its active amount tints them red;
// any other slider is drawn fully lit and untinted.
class KnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // [message thread] Called by the framework while it paints a rotary slider.
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

// Push, toggle and icon buttons (and the live-mode button's background), styled by their component ID and
// by the ButtonProperties the editor sets on each button.
class ControlButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // [message thread] Called by the framework while it paints a button; the colour argument is ignored.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    // [message thread] Called by the framework while it paints a text button.
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
};

// The sample browser's popup menus (PLACES and the path bar's menu): a dark rounded panel with upper-case
// items, scaled by the editor's UI scale.
class SampleBrowserPopupLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // [message thread] Sets the menus' colours.
    SampleBrowserPopupLookAndFeel();

    // [message thread] Called by the framework while it lays out and paints a popup menu.
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;

    float scale = 1.0f; // the editor's UI scale factor (used limited to 1..2)
};
} // namespace vantrelo
