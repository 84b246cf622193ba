// The look-and-feels' exact numbers: the alpha of single layers of knobs and buttons, read back from
// rendered pixels that only that layer covers, for the property and state combinations that steer them;
// the live-mode button's image area; the popup menus' sizes.
#include "editor/AnimatedKnobSlider.h"
#include "editor/EditorLookAndFeels.h"
#include "editor/LiveModeDrawableButton.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
namespace keys = vantrelo::ButtonProperties;

// The component alone on a transparent picture of its own size.
juce::Image render (juce::Component& component)
{
    // Constructing with clearImage true starts every pixel fully transparent, so any alpha read
    // back comes only from what the component paints. Passing true to paintEntireComponent ignores
    // the component's own alpha level, so only the colours the look-and-feel chooses set the
    // pixels.
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

// Colour family that a sampled pixel must belong to. none accepts any colour, for pixels expected
// to be empty or where blended layers give no single hue.
enum class Hue
{
    none,
    gold,
    red,
    blue
};

// Whether an unpremultiplied pixel has the expected hue (gold 0xd5bf7a, the reds of the knob tint and the
// live mode, the test's blue accent).
bool hasHue (juce::Colour c, Hue hue)
{
    // Each family is a channel inequality. For the gold 0xd5bf7a, red 213 > green 191 > blue 122 >
    // 80.
    const int r = c.getRed(), gr = c.getGreen(), b = c.getBlue();
    switch (hue)
    {
        case Hue::none: return true;
        case Hue::gold: return r > gr && gr > b && b > 80;
        case Hue::red: return r > gr + 40 && std::abs (gr - b) < 30;
        case Hue::blue: return b > r + 60;
    }
    // Reached only by a value outside the four enumerators, which then matches no hue.
    return false;
}

// The expected alphas are the layer's opacity times 255, rounded. For example, 0.4 × 255 = 102 for
// the resting thumb, and 0.4 × 0.5 × 255 = 51 for the half-hovered pill outline, so the outline's
// alpha scales with the hover amount.
TEST (KnobLookAndFeel, LiftsTintsAndShowsThePillByTheKnobsAmounts)
{
    // A 73-pixel knob at 100 %, value 0: the thumb's centre pixel (25, 51) lies inside the thumb alone, and
    // the pixel (19, 36) on the pill's left edge inside its outline alone.
    struct Case
    {
        const char* what;
        bool animated;
        float hover, active;
        juce::Point<int> pixel;
        int alpha;
        Hue hue;
    };

    const juce::Point<int> thumb (25, 51), pillEdge (19, 36);
    const Case cases[] = {
        { "thumb at rest: 0.4 of full", true, 0.0f, 0.0f, thumb, 102, Hue::gold },
        { "thumb half hovered", true, 0.5f, 0.0f, thumb, 179, Hue::gold }, // 0.4f + 0.6f × 0.5f is just above 0.7
        { "thumb hovered", true, 1.0f, 0.0f, thumb, 255, Hue::gold },
        { "thumb of the overlay's knob", true, 1.0f, 1.0f, thumb, 255, Hue::red },
        { "amounts beyond 0..1 are limited", true, 3.0f, -2.0f, thumb, 255, Hue::gold },
        { "amounts that are not numbers count as 0", true, std::numeric_limits<float>::quiet_NaN(),
          std::numeric_limits<float>::infinity(), thumb, 102, Hue::gold },
        { "a plain slider is fully lit", false, 0.0f, 0.0f, thumb, 255, Hue::gold },
        { "no pill at rest", true, 0.0f, 0.0f, pillEdge, 0, Hue::none },
        { "no pill at 0.001", true, 0.001f, 0.0f, pillEdge, 0, Hue::none },
        { "pill outline when hovered: 0.4 of full", true, 1.0f, 0.0f, pillEdge, 102, Hue::gold },
        { "pill outline half hovered", true, 0.5f, 0.0f, pillEdge, 51, Hue::gold },
        { "pill outline of the overlay's knob", true, 1.0f, 1.0f, pillEdge, 102, Hue::red },
        { "a plain slider shows its pill", false, 0.0f, 0.0f, pillEdge, 102, Hue::gold },
    };

    vantrelo::KnobLookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        vantrelo::AnimatedKnobSlider animated;
        juce::Slider plain;
        // Both sliders exist in every case, but only the one chosen here is styled and rendered.
        juce::Slider& knob = c.animated ? static_cast<juce::Slider&> (animated) : plain;
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setRange (0.0, 1.0);
        knob.setValue (0.0);
        // A fixed text makes any value text the look-and-feel might draw the same in every case,
        // so it cannot move the sampled pixels.
        knob.textFromValueFunction = [] (double) { return juce::String ("0"); };
        knob.setLookAndFeel (&lookAndFeel);
        knob.setSize (73, 73);
        // Set on the animated slider even when the plain one is rendered. In those cases the
        // amounts go unused, and the plain slider is expected fully lit.
        animated.hoverAmount = c.hover;
        animated.activeAmount = c.active;

        // getPixelAt returns an unpremultiplied colour, so the hue check sees the layer's own
        // colour at any alpha.
        const auto pixel = render (knob).getPixelAt (c.pixel.x, c.pixel.y);
        EXPECT_EQ (pixel.getAlpha(), c.alpha);
        // On failure, the ARGB text of the pixel is printed.
        EXPECT_TRUE (hasHue (pixel, c.hue)) << pixel.toDisplayString (true);
        // Detaching before the slider is destroyed leaves the shared look-and-feel with no
        // component referring to it.
        knob.setLookAndFeel (nullptr);
    }
}

// A button of the given size at 100 %, styled by its properties and state, rendered, and one pixel read.
struct ButtonCase
{
    const char* what;
    int width, height;
    std::function<void (juce::Button&)> style;
    juce::Point<int> pixel;
    int alpha;
    Hue hue;
    int tolerance = 0; // for pixels where two layers meet
};

// Each case gets a fresh button, so no state or property carries over between cases.
// drawableButton picks the live-mode button, and otherwise a text button labelled REMOVE is used.
void checkButtonPixels (const std::vector<ButtonCase>& cases, bool drawableButton)
{
    vantrelo::ControlButtonLookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::unique_ptr<juce::Button> button;
        if (drawableButton)
            button = std::make_unique<vantrelo::LiveModeDrawableButton>();
        else
            button = std::make_unique<juce::TextButton> ("REMOVE");

        button->setLookAndFeel (&lookAndFeel);
        // The size is set before styling, so a styler that sets state or toggles works on a button
        // already at its final bounds.
        button->setSize (c.width, c.height);
        c.style (*button);

        const auto pixel = render (*button).getPixelAt (c.pixel.x, c.pixel.y);
        // A tolerance of 0 makes this an exact comparison. Cases give 1 only where two layers
        // blend and rounding can shift the result.
        EXPECT_NEAR (pixel.getAlpha(), c.alpha, c.tolerance);
        EXPECT_TRUE (hasHue (pixel, c.hue)) << pixel.toDisplayString (true);
        button->setLookAndFeel (nullptr);
    }
}

auto props (std::initializer_list<std::pair<const char*, juce::var>> values, std::function<void (juce::Button&)> then = {})
{
    // The initializer_list's backing array lives only until the call returns, while the returned
    // lambda is used later. The pairs are therefore copied into a vector the lambda owns.
    std::vector<std::pair<const char*, juce::var>> copy (values);
    return [copy, then] (juce::Button& b)
    {
        // Properties are set before the optional action runs, so state changes such as hover or
        // toggling happen on a button that already carries them.
        for (const auto& [key, value] : copy)
            b.getProperties().set (key, value);
        if (then)
            then (b);
    };
}

void hover (juce::Button& b)
{
    // Setting the state directly puts the button in its hover look without any mouse event.
    b.setState (juce::Button::buttonOver);
}

void press (juce::Button& b)
{
    b.setState (juce::Button::buttonDown);
}

TEST (ControlButtonLookAndFeel, BrowserAndToolbarButtonLayers)
{
    // A 53 × 20 button: its outline alone covers the pixel (0, 10); its fill alone covers (2, 3), outside
    // the text's area.
    const juce::Point<int> outline (0, 10), fill (2, 3);
    // Each alpha is the product of the layer's factors times 255, rounded. For example, 0.48 ×
    // 0.85 = 104.04 → 104, the unavailable outline 0.48 × 0.85 × 0.58 × 255 ≈ 60.3 → 60, the hover
    // fill 0.10 × 255 = 25.5 → 26, and the disabled toggling-off outline 0.48 × 0.32 × 0.34 × 255
    // ≈ 13.3 → 13.
    const std::vector<ButtonCase> cases = {
        { "plain outline: 0.48 × 0.85", 53, 20, props ({}), outline, 104, Hue::gold },
        { "no fill at rest", 53, 20, props ({}), fill, 0, Hue::none },
        { "hover fill 0.10", 53, 20, props ({}, hover), fill, 26, Hue::gold },
        { "pressed fill 0.18", 53, 20, props ({}, press), fill, 46, Hue::gold },
        { "BIN action: dark red outline", 53, 20, props ({ { keys::browserBinAction, true } }), outline, 104, Hue::red },
        { "unavailable outline: × 0.58", 53, 20, props ({ { keys::browserBinAction, true }, { keys::browserActionAvailable, false } }), outline, 60, Hue::red },
        { "unavailable hover fill: × 0.72", 53, 20, props ({ { keys::browserActionAvailable, false } }, hover), fill, 18, Hue::gold },
        { "primary fill 0.09", 53, 20, props ({ { keys::browserBinAction, true }, { keys::browserPrimaryAction, true } }), fill, 23, Hue::red },
        { "primary fill hovered 0.18", 53, 20, props ({ { keys::browserPrimaryAction, true } }, hover), fill, 46, Hue::red },
        { "primary fill pressed 0.24", 53, 20, props ({ { keys::browserPrimaryAction, true } }, press), fill, 61, Hue::red },
        { "primary fill unavailable", 53, 20, props ({ { keys::browserPrimaryAction, true }, { keys::browserActionAvailable, false } }), fill, 17, Hue::red },
        { "accent replaces the colours", 53, 20, props ({ { keys::matrixAccentArgb, (int) 0xff3080c0u } }), outline, 104, Hue::blue },
        { "toggling, off: 0.48 × 0.32", 53, 20, props ({ { keys::toggleOffAlpha, 0.32 } }, [] (juce::Button& b) { b.setClickingTogglesState (true); }), outline, 39, Hue::gold },
        { "toggling, off, disabled at 0.34", 53, 20,
          props ({ { keys::toggleOffAlpha, 0.32 }, { keys::disabledVisualAlpha, 0.34 } },
                 [] (juce::Button& b) { b.setClickingTogglesState (true); b.setEnabled (false); }),
          outline, 13, Hue::gold },
        { "toggling, on: 0.48 × 0.85", 53, 20,
          props ({ { keys::toggleOnAlpha, 0.85 } }, [] (juce::Button& b) { b.setClickingTogglesState (true); b.setToggleState (true, juce::dontSendNotification); }),
          outline, 104, Hue::gold },
        { "on without clicking toggles counts as off: default 0.4", 53, 20,
          props ({}, [] (juce::Button& b) { b.setToggleState (true, juce::dontSendNotification); }), outline, 104, Hue::gold },
        { "disabled with the default 0.34", 53, 20, props ({}, [] (juce::Button& b) { b.setEnabled (false); }), outline, 35, Hue::gold },
        // 0.48 × min(1, 0.95 + 0.15) = 122 over half the hover fill's 26 (unlimited, 0.48 × 1.1 would give 141)
        { "the hover lift of the outline is limited to 1", 53, 20, props ({ { keys::toggleOnAlpha, 0.95 } },
          [] (juce::Button& b) { b.setClickingTogglesState (true); b.setToggleState (true, juce::dontSendNotification); hover (b); }), outline, 128, Hue::gold, 1 },
    };

    // false selects the text button for every case.
    checkButtonPixels (cases, false);
}

TEST (ControlButtonLookAndFeel, TheUiScaleButtonDrawsItsTriangleAndAHoverFillOnly)
{
    // 8 × 8: the pixel (1, 4) is inside the button but outside the triangle (2,6)-(6,6)-(6,2); (5, 5) is
    // inside the triangle.
    auto id = [] (std::function<void (juce::Button&)> then = {})
    {
        // The component ID alone marks the button as the UI scale button. The optional action then
        // sets its state.
        return [then] (juce::Button& b)
        {
            b.setComponentID (vantrelo::ButtonIds::uiScaleButton);
            if (then)
                then (b);
        };
    };

    // The triangle at 0.85 gives 0.85 × 255 = 216.75 → 217. The corner shows that the button
    // paints nothing there when at rest.
    const juce::Point<int> beside (1, 4), triangle (5, 5), corner (0, 0);
    const std::vector<ButtonCase> cases = {
        { "no outline, no fill", 8, 8, id(), beside, 0, Hue::none },
        { "no outline at the edge", 8, 8, id(), { 0, 4 }, 0, Hue::none },
        { "hover fill 0.10", 8, 8, id (hover), beside, 26, Hue::gold },
        { "pressed fill 0.18", 8, 8, id (press), beside, 46, Hue::gold },
        { "triangle at 0.85", 8, 8, id(), triangle, 217, Hue::gold },
        { "triangle hovered", 8, 8, id (hover), triangle, 255, Hue::gold },
        { "nothing in the corner", 8, 8, id(), corner, 0, Hue::none },
    };

    checkButtonPixels (cases, false);
}

TEST (ControlButtonLookAndFeel, SlotButtonLayers)
{
    // 20 × 20 at 100 %, corner 1: the pixel (4, 4) is inside the inner rectangle and away from the mute
    // slash (on the diagonal x + y = 20).
    auto slot = [] (std::initializer_list<std::pair<const char*, juce::var>> values, std::function<void (juce::Button&)> then = {})
    {
        // The three slot properties come first, and the case's own pairs are appended after them.
        // Setting the pairs in order means a repeated key takes the later value.
        std::vector<std::pair<const char*, juce::var>> all { { keys::matrixExactAccent, true }, { keys::matrixSlotButton, true },
                                                             { keys::buttonCornerSize, 1.0 } };
        all.insert (all.end(), values.begin(), values.end());
        return [all, then] (juce::Button& b)
        {
            // Slot buttons toggle on click, so the toggle state set by on counts as the active
            // slot.
            b.setClickingTogglesState (true);
            for (const auto& [key, value] : all)
                b.getProperties().set (key, value);
            if (then)
                then (b);
        };
    };

    auto on = [] (juce::Button& b) { b.setToggleState (true, juce::dontSendNotification); };
    const juce::Point<int> inside (4, 4), outline (0, 10);
    // Fill alphas follow the same rounding: 0.62 × 255 = 158.1 → 158, 0.5 × 255 = 127.5 → 128, and
    // disabled 0.62 × 0.34 × 255 ≈ 53.8 → 54. For the muted loaded slot, the shade 0.30 over the
    // fill 0.62 × 0.46 ≈ 0.285 gives 0.30 + 0.285 × 0.70 ≈ 0.4996, which is 127 of 255.
    const std::vector<ButtonCase> cases = {
        { "empty: no fill", 20, 20, slot ({}), inside, 0, Hue::none },
        { "empty and muted: no fill, no shade", 20, 20, slot ({ { keys::matrixSlotMuted, true } }), inside, 0, Hue::none },
        { "loaded: fill 0.62", 20, 20, slot ({ { keys::matrixSlotHasContent, true } }), inside, 158, Hue::gold },
        { "loaded and active: fill 0.8", 20, 20, slot ({ { keys::matrixSlotHasContent, true } }, on), inside, 204, Hue::gold },
        { "the toolbar's fill alpha", 20, 20, slot ({ { keys::matrixSlotHasContent, true }, { keys::matrixFilledFillAlpha, 0.5 } }), inside, 128, Hue::gold },
        { "a fill alpha of 0.001 draws nothing", 20, 20, slot ({ { keys::matrixSlotHasContent, true }, { keys::matrixFilledFillAlpha, 0.001 } }), inside, 0, Hue::none },
        { "loaded and muted: fill × 0.46 under the shade 0.30", 20, 20,
          slot ({ { keys::matrixSlotHasContent, true }, { keys::matrixSlotMuted, true } }), inside, 127, Hue::none, 1 },
        { "loaded, disabled at 0.34", 20, 20, slot ({ { keys::matrixSlotHasContent, true } }, [] (juce::Button& b) { b.setEnabled (false); }), inside, 54, Hue::gold },
        { "hovered empty: hover fill 0.14", 20, 20, slot ({}, hover), inside, 36, Hue::gold },
        { "pressed empty: hover fill 0.24", 20, 20, slot ({}, press), inside, 61, Hue::gold },
        { "accent fill", 20, 20, slot ({ { keys::matrixSlotHasContent, true }, { keys::matrixAccentArgb, (int) 0xff3080c0u } }), inside, 158, Hue::blue },
        { "outline 0.88 × 0.88", 20, 20, slot ({}), outline, 197, Hue::gold },
        { "muted outline 0.62 × 0.88", 20, 20, slot ({ { keys::matrixSlotMuted, true } }), outline, 139, Hue::gold },
    };

    checkButtonPixels (cases, false);

    // The mute slash is drawn whenever the slot is muted, empty or not.
    vantrelo::ControlButtonLookAndFeel lookAndFeel;
    for (const bool muted : { false, true })
    {
        juce::TextButton button;
        button.setLookAndFeel (&lookAndFeel);
        button.setSize (20, 20);
        // slot returns a styler, and it is applied to the button at once.
        slot ({ { keys::matrixSlotMuted, muted } }) (button);
        const auto image = render (button);
        int onDiagonal = 0;
        // This sums the alpha along the two pixel diagonals x + y = 19 and x + y = 20, for x from
        // 4 to 15, which keeps clear of the outline at the edges. Any painted pixel there counts
        // as a slash, and an unmuted empty slot must leave all of them transparent.
        for (int x = 4; x < 16; ++x)
            onDiagonal += image.getPixelAt (x, 19 - x).getAlpha() + image.getPixelAt (x, 20 - x).getAlpha();
        EXPECT_EQ (onDiagonal > 0, muted) << "muted " << muted;
        button.setLookAndFeel (nullptr);
    }
}

TEST (ControlButtonLookAndFeel, TheLiveModeButtonsBackground)
{
    auto live = [] (bool isOn, std::function<void (juce::Button&)> then = {})
    {
        // The component ID marks the live-mode button. It is made a toggling button, so the given
        // on/off state is the one the look-and-feel reads.
        return [isOn, then] (juce::Button& b)
        {
            b.setComponentID (vantrelo::ButtonIds::liveModeButton);
            b.setClickingTogglesState (true);
            b.setToggleState (isOn, juce::dontSendNotification);
            if (then)
                then (b);
        };
    };

    // 23 × 23, corner 2 (the default): (2, 11) lies inside the fill, away from the image's inset.
    const juce::Point<int> fill (2, 11), outline (0, 11);
    // As before, alpha is the factor times 255, rounded: 0.48 × 0.4 × 255 ≈ 48.96 → 49, 0.14 → 36,
    // 0.22 → 56 and 0.28 → 71.
    const std::vector<ButtonCase> cases = {
        { "off: outline 0.48 × 0.4", 23, 23, live (false), outline, 49, Hue::gold },
        { "off: no fill", 23, 23, live (false), fill, 0, Hue::none },
        { "off, hovered: gold hover fill", 23, 23, live (false, hover), fill, 26, Hue::gold },
        { "on: red fill 0.14", 23, 23, live (true), fill, 36, Hue::red },
        { "on, hovered: 0.22", 23, 23, live (true, hover), fill, 56, Hue::red },
        { "on, pressed: 0.28", 23, 23, live (true, press), fill, 71, Hue::red },
    };

    // true renders the live-mode drawable button, so its own image sits over the background being
    // checked.
    checkButtonPixels (cases, true);
}

// The expected insets are 0.18 of the smaller side with a floor of 2, and the image size is the
// remainder, never below 0. For example, at 34 × 20 the inset is 0.18 × 20 = 3.6, giving a width
// of 34 − 7.2 = 26.8. At 3 × 10 the floor of 2 applies, so the width is 3 − 4, limited to 0, and
// the height is 10 − 4 = 6.
TEST (LiveModeDrawableButton, TheImageIsInsetByAFifthOfTheSmallerSideAtLeastTwoPixels)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<float> expected;
    };

    const Case cases[] = {
        { 23, 23, { 4.14f, 4.14f, 14.72f, 14.72f } },
        { 46, 46, { 8.28f, 8.28f, 29.44f, 29.44f } },
        { 34, 20, { 3.6f, 3.6f, 26.8f, 12.8f } },
        { 8, 8, { 2.0f, 2.0f, 4.0f, 4.0f } },  // at least 2
        { 3, 10, { 2.0f, 2.0f, 0.0f, 6.0f } }, // never negative
        { 0, 0, { 2.0f, 2.0f, 0.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        vantrelo::LiveModeDrawableButton button;
        button.setSize (c.width, c.height);
        const auto bounds = button.getImageBounds();
        // Bounds are floats, so they are compared within 1e-4 rather than exactly.
        EXPECT_NEAR (bounds.getX(), c.expected.getX(), 1.0e-4f) << c.width << " x " << c.height;
        EXPECT_NEAR (bounds.getY(), c.expected.getY(), 1.0e-4f) << c.width << " x " << c.height;
        EXPECT_NEAR (bounds.getWidth(), c.expected.getWidth(), 1.0e-4f) << c.width << " x " << c.height;
        EXPECT_NEAR (bounds.getHeight(), c.expected.getHeight(), 1.0e-4f) << c.width << " x " << c.height;
    }

    // A button that has never been sized is enough to check the name and style set at
    // construction.
    vantrelo::LiveModeDrawableButton button;
    EXPECT_EQ (button.getName(), "Live Mode");
    EXPECT_EQ (button.getStyle(), juce::DrawableButton::ImageOnButtonBackground);
}

TEST (SampleBrowserPopupLookAndFeel, SizesFollowTheScale)
{
    struct Case
    {
        float scale;
        int border, separatorWidth, separatorHeight, itemHeight, itemPadding;
        float fontHeight;
    };

    // At scale 1 the sizes are: border 2, separator 120 × 7, item height 22, padding 34 and font
    // 9. Each is multiplied by the scale (for example 22 × 1.5 = 33 and 34 × 1.5 = 51), and scale
    // 3 gives the same numbers as 2.
    const Case cases[] = {
        { 1.0f, 2, 120, 7, 22, 34, 9.0f },
        { 1.5f, 3, 180, 10, 33, 51, 13.5f }, // 7 × 1.5 = 10.5 rounds to 10
        { 2.0f, 4, 240, 14, 44, 68, 18.0f },
        { 3.0f, 4, 240, 14, 44, 68, 18.0f }, // limited to 2
    };

    for (const auto& c : cases)
    {
        vantrelo::SampleBrowserPopupLookAndFeel lookAndFeel;
        // A fresh look-and-feel for each case, with its scale set before any size is asked for.
        lookAndFeel.scale = c.scale;
        EXPECT_EQ (lookAndFeel.getPopupMenuBorderSize(), c.border) << c.scale;

        const auto font = lookAndFeel.getPopupMenuFont();
        EXPECT_FLOAT_EQ (font.getHeight(), c.fontHeight) << c.scale;
        EXPECT_TRUE (font.isBold()) << c.scale;

        int width = 0, height = 0;
        // With empty text and isSeparator true, this asks for the separator's size.
        lookAndFeel.getIdealPopupMenuItemSize ({}, true, 17, width, height);
        EXPECT_EQ (width, c.separatorWidth) << c.scale;
        EXPECT_EQ (height, c.separatorHeight) << c.scale;

        // An item is as high as the scale says whatever the menu's standard height, and as wide as its
        // upper-cased text plus the padding.
        const juce::String text ("Add current folder to Favorites");
        // The width is measured from the same font the look-and-feel reports, rounded up to whole
        // pixels as the expected item width does.
        const auto textWidth = (int) std::ceil (juce::GlyphArrangement::getStringWidth (font, text.toUpperCase()));
        // Three standard heights, one below, one near and one above the scaled height, check that
        // the item height ignores it.
        for (const auto standardHeight : { 0, 17, 60 })
        {
            lookAndFeel.getIdealPopupMenuItemSize (text, false, standardHeight, width, height);
            EXPECT_EQ (height, c.itemHeight) << c.scale << " " << standardHeight;
            EXPECT_EQ (width, textWidth + c.itemPadding) << c.scale << " " << standardHeight;
        }

        int lowerWidth = 0;
        // width still holds the last upper-case result. All three standard heights gave the same
        // width, so any of them would serve here.
        lookAndFeel.getIdealPopupMenuItemSize (text.toLowerCase(), false, 0, lowerWidth, height);
        EXPECT_EQ (lowerWidth, width) << "the width follows the upper-cased text";
    }
}
} // namespace
