// The buttons' look: every decision from the button's component ID and its component properties.
#include "editor/ColourAlpha.h"
#include "editor/EditorLookAndFeels.h"
#include "editor/UiScale.h"

namespace vantrelo
{
namespace
{
namespace keys = ButtonProperties;

// Moves the origin in by the same amount on every side but clamps width and height at 0, so 10 × 4
// reduced by 3 gives 4 × 0 rather than a negative size.
juce::Rectangle<float> reducedNotBelowZero (juce::Rectangle<float> r, float by) noexcept
{
    return { r.getX() + by, r.getY() + by, juce::jmax (0.0f, r.getWidth() - 2.0f * by), juce::jmax (0.0f, r.getHeight() - 2.0f * by) };
}

// The property keys as identifiers, made once: an identifier made from text looks the text up in the
// process's string pool every time, and every paint of a button reads a dozen of them.
struct KeyIdentifiers
{
    const juce::Identifier buttonCornerSize { keys::buttonCornerSize }, plainButtonText { keys::plainButtonText },
        toggleOnAlpha { keys::toggleOnAlpha }, toggleOffAlpha { keys::toggleOffAlpha }, browserBinAction { keys::browserBinAction },
        browserPrimaryAction { keys::browserPrimaryAction }, browserActionAvailable { keys::browserActionAvailable },
        browserCloseAction { keys::browserCloseAction }, matrixExactAccent { keys::matrixExactAccent },
        matrixSlotButton { keys::matrixSlotButton }, matrixSlotMuted { keys::matrixSlotMuted },
        matrixSlotHasContent { keys::matrixSlotHasContent }, matrixAccentArgb { keys::matrixAccentArgb },
        matrixFilledFillAlpha { keys::matrixFilledFillAlpha }, disabledVisualAlpha { keys::disabledVisualAlpha };
};

const KeyIdentifiers& keyIdentifiers()
{
    // A function-local static, built once on the first paint and kept until static destruction.
    static const KeyIdentifiers identifiers;
    return identifiers;
}

// What the look-and-feel reads of a button: its properties (with their defaults), its ID and its state.
struct ButtonStyle
{
    // Every property is read afresh on each construction, and each paint call builds one, so a
    // changed property shows on the next repaint with no cache to clear.
    explicit ButtonStyle (const juce::Button& button)
    {
        const auto& p = button.getProperties();
        const auto& k = keyIdentifiers();
        // number reads the var through double into float; an absent key yields the fallback, so a
        // button without toggleOffAlpha uses 0.4.
        auto number = [&p] (const juce::Identifier& key, double fallback) { return (float) (double) p.getWithDefault (key, fallback); };
        auto flag = [&p] (const juce::Identifier& key, bool fallback) { return (bool) p.getWithDefault (key, fallback); };

        s = getComponentUiScale (button);
        cornerSize = number (k.buttonCornerSize, 2.0);
        plainText = flag (k.plainButtonText, false);
        onAlpha = number (k.toggleOnAlpha, 1.0);
        offAlpha = number (k.toggleOffAlpha, 0.4);
        binAction = flag (k.browserBinAction, false);
        primary = flag (k.browserPrimaryAction, false);
        available = flag (k.browserActionAvailable, true);
        closeAction = flag (k.browserCloseAction, false);
        // A button counts as a slot only when both matrix flags are set; either one alone leaves
        // it on the ordinary paths.
        slot = flag (k.matrixExactAccent, false) && flag (k.matrixSlotButton, false);
        muted = flag (k.matrixSlotMuted, false);
        hasContent = flag (k.matrixSlotHasContent, false);
        // Stored as an int var: a colour whose alpha byte is 0x80 or above is negative there and
        // comes back as the same 32 bits; 0 means no override.
        accentArgb = (juce::uint32) (int) p.getWithDefault (k.matrixAccentArgb, 0);

        toggles = button.getClickingTogglesState();
        // on is false for any button that does not toggle on click, whatever its toggle state.
        on = toggles && button.getToggleState();
        filledFillAlpha = number (k.matrixFilledFillAlpha, on ? 0.8 : 0.62);
        // While the button is enabled this is 1, so disabledVisualAlpha only affects a disabled
        // button.
        dis = button.isEnabled() ? 1.0f : number (k.disabledVisualAlpha, 0.34);

        const auto& id = button.getComponentID();
        uiScaleButton = id == ButtonIds::uiScaleButton;
        live = id == ButtonIds::liveModeButton;
    }

    // The base alpha of the outline (k = the slot's or the toggling button's own base) with the hover lift.
    float baseAlpha (bool lifted, float slotBase) const noexcept
    {
        // A slot takes slotBase, a toggling button its on or off alpha, and anything else 0.85.
        // The lift adds 0.15 and the sum is clamped, so a hovered off toggle at 0.4 gives 0.55 and
        // an on toggle at 1 stays 1.
        const auto k = slot ? slotBase : toggles ? (on ? onAlpha : offAlpha) : 0.85f;
        return juce::jlimit (0.0f, 1.0f, (lifted ? 0.15f : 0.0f) + k);
    }

    float s = 1.0f, cornerSize = 2.0f, onAlpha = 1.0f, offAlpha = 0.4f, filledFillAlpha = 0.62f, dis = 1.0f;
    bool plainText = false, binAction = false, primary = false, available = true, closeAction = false;
    bool slot = false, muted = false, hasContent = false, toggles = false, on = false, uiScaleButton = false, live = false;
    juce::uint32 accentArgb = 0;
};
} // namespace

void ControlButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                     bool highlighted, bool down)
{
    const ButtonStyle style (button);
    const auto s = style.s;
    const auto lifted = highlighted || down;
    // The stroke width is the UI scale rounded half to even and never below 1: scale 1.25 gives 1
    // and 1.5 gives 2.
    const auto w = (float) juce::jmax (1, roundToIntEven (s));
    const auto width = (float) button.getWidth(), height = (float) button.getHeight();
    // Inset by half the stroke, so a stroke of width w centred on r0's edge stays inside the
    // button; at w = 2 a 40 × 20 button gives (1, 1, 38, 18).
    const juce::Rectangle<float> r0 (w / 2.0f, w / 2.0f, juce::jmax (0.0f, width - w), juce::jmax (0.0f, height - w));
    // r1 lies one full stroke inside r0 and takes the inner fills and the second outline; cr1
    // shrinks by w to keep the corners concentric.
    const auto r1 = reducedNotBelowZero (r0, w);
    const auto cr = s * style.cornerSize;
    const auto cr1 = juce::jmax (0.0f, cr - w);

    // The UI-scale button gets only a hover or press tint here and no outline; its triangle is
    // drawn by drawButtonText.
    if (style.uiScaleButton)
    {
        if (lifted)
        {
            g.setColour (rgbWithAlphaFraction (0xd5bf7a, down ? 0.18f : 0.10f));
            g.fillRoundedRectangle (r0, 2.0f * s);
        }

        return;
    }

    // An unavailable button stays enabled but is dimmed: its outlines drop to 58 % and its fills
    // to 72 %.
    const auto availOutline = style.available ? 1.0f : 0.58f;
    const auto availFill = style.available ? 1.0f : 0.72f;
    const auto a0 = style.baseAlpha (lifted, 0.88f);
    const auto liveOn = style.live && style.on;
    // Priority: an explicit matrixAccentArgb, then the BIN colour, then the live button's colour
    // while on, else the default accent.
    const auto accent = juce::Colour (style.accentArgb != 0 ? style.accentArgb
                                      : style.binAction     ? 0xff8f2f2fu
                                      : liveOn              ? 0xffe75959u
                                                            : 0xffd5bf7au);

    // At most one fill branch runs. A plain button that is neither hovered nor pressed gets no
    // fill at all.
    if (style.slot)
    {
        // A filledFillAlpha of 0.001 or less skips the content fill, so 0 hides it; a muted slot's
        // fill is cut to 46 %.
        if (style.hasContent && style.filledFillAlpha > 0.001f)
        {
            g.setColour (withAlphaFactor (accent, style.dis * style.filledFillAlpha * (style.muted ? 0.46f : 1.0f)));
            g.fillRoundedRectangle (r1, cr1);
        }

        if (lifted)
        {
            g.setColour (withAlphaFactor (accent, (down ? 0.24f : 0.14f) * availOutline * style.dis));
            g.fillRoundedRectangle (r1, cr1);
        }

        // Drawn after the content and hover fills: a dark veil over a muted slot that holds a
        // sample, lighter (0.22) when the slot is on.
        if (style.muted && style.hasContent)
        {
            g.setColour (rgbWithAlphaFraction (0x05070a, style.on ? 0.22f : 0.30f));
            g.fillRoundedRectangle (r1, cr1);
        }
    }
    else if (style.primary)
    {
        g.setColour (rgbWithAlphaFraction (0x8f2f2f, (down ? 0.24f : highlighted ? 0.18f : 0.09f) * availFill));
        g.fillRoundedRectangle (r0, cr);
    }
    else if (liveOn)
    {
        g.setColour (withAlphaFactor (accent, (down ? 0.28f : highlighted ? 0.22f : 0.14f) * availFill));
        g.fillRoundedRectangle (r0, cr);
    }
    else if (lifted)
    {
        g.setColour (withAlphaFactor (accent, (down ? 0.18f : 0.10f) * availFill));
        g.fillRoundedRectangle (r0, cr);
    }

    // Outline alpha is the per-kind factor × a0 × availability × disabled factor. For an enabled,
    // available, idle plain push button that is 0.48 × 0.85 ≈ 0.41, so alpha byte 104 for an
    // opaque accent.
    const auto k = style.slot ? (style.muted ? 0.62f : 0.88f) : liveOn ? 0.82f : style.primary ? 0.76f : 0.48f;
    g.setColour (withAlphaFactor (accent, k * a0 * availOutline * style.dis));
    g.drawRoundedRectangle (r0, cr, w);

    // A muted slot gets a diagonal from bottom-left to top-right, inset at least 2 base pixels, in
    // the accent blended 18 % toward a pale colour, brighter when hovered.
    if (style.slot && style.muted)
    {
        const auto m = juce::jmax (2.0f * s, w);
        const auto r2 = reducedNotBelowZero (r0, m);
        g.setColour (withAlphaFactor (accent.interpolatedWith (juce::Colour (0xfff6f1e2u), 0.18f), (highlighted ? 0.9f : 0.72f) * style.dis));
        // The line is never thinner than the outline stroke.
        g.drawLine (juce::Line<float> (r2.getBottomLeft(), r2.getTopRight()), juce::jmax (w, scaleStrokeByFactor (s, 1.15f)));
    }

    // Only the primary action gets this second, fainter outline on r1, inside the outer one.
    if (style.primary)
    {
        g.setColour (rgbWithAlphaFraction (0xc48768, a0 * 0.32f * availOutline * style.dis));
        g.drawRoundedRectangle (r1, cr1, w);
    }
}

void ControlButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    // Builds its own ButtonStyle, so the background and the text read the same properties on the
    // same paint.
    const ButtonStyle style (button);
    const auto s = style.s;
    const auto width = (float) button.getWidth(), height = (float) button.getHeight();

    // Unlike the background, primary is checked before binAction here, and an explicit accent
    // still overrides both.
    const auto colour = juce::Colour (style.accentArgb != 0       ? style.accentArgb
                                      : style.primary             ? 0xffe0a27eu
                                      : style.binAction           ? 0xffc48768u
                                      : style.live && style.on    ? 0xffe75959u
                                                                  : 0xffd5bf7au);
    const auto at = style.baseAlpha (highlighted || down, 0.95f);
    // For example, an enabled but unavailable plain push button, idle: 0.62 × 0.85 ≈ 0.53.
    const auto factor = (style.available ? 1.0f : 0.62f) * at * (style.slot && style.muted ? 0.56f : 1.0f) * style.dis;
    g.setColour (withAlphaFactor (colour, factor));

    // The UI-scale button shows a triangle over the lower-right half, 2 base pixels in from the
    // edges, and no text.
    if (style.uiScaleButton)
    {
        juce::Path triangle;
        triangle.addTriangle (2.0f * s, height - 2.0f * s, width - 2.0f * s, height - 2.0f * s, width - 2.0f * s, 2.0f * s);
        g.fillPath (triangle);
        return;
    }

    if (style.closeAction)
    {
        const auto inset = 6.0f * s;
        // The cross starts at a 6-base-pixel inset; the inner size clamps at 0, so on a button
        // narrower than 12 base pixels both strokes fall on one vertical line.
        const auto innerWidth = juce::jmax (0.0f, width - 12.0f * s), innerHeight = juce::jmax (0.0f, height - 12.0f * s);
        juce::Path cross;
        cross.startNewSubPath (inset, inset);
        cross.lineTo (inset + innerWidth, inset + innerHeight);
        cross.startNewSubPath (inset + innerWidth, inset);
        cross.lineTo (inset, inset + innerHeight);
        g.strokePath (cross, juce::PathStrokeType (scaleStrokeByFactor (s, 1.35f), juce::PathStrokeType::curved,
                                                   juce::PathStrokeType::rounded));
        return;
    }

    // Padding is 4 base pixels across and 1 down, rounded half to even; at scale 1.5 that is 6 and
    // 2 pixels.
    const auto px = roundToIntEven (4.0f * s), py = roundToIntEven (s);
    const juce::Rectangle<int> area (px, py, juce::jmax (0, button.getWidth() - 2 * px), juce::jmax (0, button.getHeight() - 2 * py));
    g.setFont (juce::Font (juce::FontOptions (scaleFloatByFactor (s, 10.0f), style.plainText ? juce::Font::plain : juce::Font::bold)));
    // Upper-cased and kept to one line; JUCE may squash it horizontally to 75 % before it
    // truncates.
    g.drawFittedText (button.getButtonText().toUpperCase(), area, juce::Justification::centred, 1, 0.75f);
}
} // namespace vantrelo
