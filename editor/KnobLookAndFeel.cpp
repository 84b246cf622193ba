// The knobs' look: arcs, thumb and value pill, and the value text's clean-up for the pill.
#include "editor/AnimatedKnobSlider.h"
#include "editor/ColourAlpha.h"
#include "editor/EditorLookAndFeels.h"
#include "editor/UiScale.h"

#include <charconv>
#include <cmath>

namespace vantrelo
{
namespace
{
// Only the ASCII digits 0 to 9 count, so a number written in other scripts' digits is not found
// and the text is left as it stands.
bool isDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

bool isSign (juce::juce_wchar c) noexcept
{
    return c == '+' || c == '-';
}

// Both a point and a comma are taken as the decimal separator, so "1,5 kHz" is recognised; the
// comma is turned into a point before parsing, so it comes out as "1.5 kHz".
bool isSeparator (juce::juce_wchar c) noexcept
{
    return c == '.' || c == ',';
}

// The number written with one decimal, halves to even on its exact binary value; without ".0", and "0"
// for a negative zero. Empty when it cannot be written.
juce::String formatOneDecimal (double value)
{
    // Fixed notation of the largest finite double needs 309 integer digits plus a sign, a point
    // and one decimal, so 400 chars hold any finite value; infinity and NaN come out as short
    // words.
    char buffer[400];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, 1);

    if (result.ec != std::errc())
        return {};

    juce::String text (buffer, (size_t) (result.ptr - buffer));

    // For example, 3.04 is written "3.0" and shown as "3", while -0.04 is written "-0.0", then cut
    // to "-0" and returned as "0".
    if (text.endsWith (".0"))
        text = text.dropLastCharacters (2);

    return text == "-0" ? juce::String ("0") : text;
}
} // namespace

// Finds the first number in the text and rewrites it with formatOneDecimal, keeping what comes
// before and after it. For example, "Gain: -6.00 dB" skips "Gain: ", takes "-6.00", formats it as
// "-6" and returns "Gain: -6 dB".
juce::String tidyKnobValueText (const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto length = trimmed.length();

    int start = 0;
    while (start < length && ! isDigit (trimmed[start]) && ! isSign (trimmed[start]))
        ++start;

    // A text with no digit and no sign, such as "Off", is returned trimmed but otherwise
    // unchanged.
    if (start == length)
        return trimmed;

    auto end = start;
    // Only one leading sign is taken. In "+-3" the "-" ends the scan before any digit, so the text
    // is returned as it was.
    if (isSign (trimmed[end]))
        ++end;

    bool sawDigit = false, sawSeparator = false;
    // Digits and at most one separator extend the number; the first other character, or a second
    // separator, ends it and begins the kept suffix.
    for (; end < length; ++end)
    {
        const auto c = trimmed[end];

        if (isDigit (c))
            sawDigit = true;
        else if (isSeparator (c) && ! sawSeparator)
            sawSeparator = true;
        else
            break;
    }

    // A sign with no digit after it, such as a lone "-", is left as it was.
    if (! sawDigit)
        return trimmed;

    const auto number = trimmed.substring (start, end).replaceCharacter (',', '.');
    const auto formatted = formatOneDecimal (number.getDoubleValue());

    // Empty only when to_chars reports an error; the original text is then shown.
    if (formatted.isEmpty())
        return trimmed;

    return trimmed.substring (0, start) + formatted + trimmed.substring (end);
}

//==============================================================================
void KnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    constexpr juce::uint32 gold = 0xd5bf7a, trackRed = 0x653a3a, arcRed = 0x7f3f3f;
    constexpr float halfPi = juce::MathConstants<float>::halfPi;

    // 1. The animation amounts; a plain slider is fully lit and untinted.
    float hover = 1.0f, active = 0.0f;
    // Only an AnimatedKnobSlider carries hover and active amounts. Any other slider keeps hover 1
    // and active 0, so it is drawn fully lit in gold.
    if (const auto* knob = dynamic_cast<const AnimatedKnobSlider*> (&slider))
    {
        // A non-finite amount becomes 0 and any other is clamped to 0..1, so the alpha bytes and
        // colour blends below stay in range.
        auto amount = [] (float value) { return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f; };
        hover = amount (knob->hoverAmount);
        active = amount (knob->activeAmount);
    }

    // 2. Geometry.
    const auto s = getComponentUiScale (slider);
    const juce::Rectangle<float> area ((float) x + 2.0f * s, (float) y + 2.0f * s,
                                       juce::jmax (0.0f, (float) width - 4.0f * s),
                                       juce::jmax (0.0f, (float) height - 4.0f * s));
    const auto cx = area.getCentreX(), cy = area.getCentreY();
    // For example, a 60 × 60 knob at scale 1 has a 56 × 56 area, a radius of 28 − 6 = 22 and a
    // thumb distance of 22 − 10 = 12.
    const auto radius = juce::jmax (0.0f, juce::jmin (area.getWidth(), area.getHeight()) / 2.0f - 6.0f * s);
    const auto thumbDistance = juce::jmax (0.0f, radius - 10.0f * s);

    // 3. Colours.
    const auto lift = 0.4f + 0.6f * hover;
    // lift runs from 0.4 to 1. At hover 0 the track alpha is 34 and the arc alpha 102; at hover 1
    // they are 85 and 255.
    const auto trackAlpha = roundToIntEven (85.0f * lift);
    const auto arcAlpha = roundToIntEven (255.0f * lift);
    // active blends each colour from gold (0) to its red (1) at the same alpha.
    const auto trackColour = rgbWithAlphaByte (gold, trackAlpha).interpolatedWith (rgbWithAlphaByte (trackRed, trackAlpha), active);
    const auto arcColour = rgbWithAlphaByte (gold, arcAlpha).interpolatedWith (rgbWithAlphaByte (arcRed, arcAlpha), active);

    // 4. Track.
    juce::Path track;
    track.addCentredArc (cx, cy, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (trackColour);
    // The stroke is the scale rounded to whole pixels, never thinner than 1.
    g.strokePath (track, juce::PathStrokeType ((float) juce::jmax (1, roundToIntEven (s))));

    // 5. Value arc.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    juce::Path valueArc;
    valueArc.addCentredArc (cx, cy, radius, radius, 0.0f, rotaryStartAngle, angle, true);
    g.setColour (arcColour);
    g.strokePath (valueArc, juce::PathStrokeType ((float) juce::jmax (1, roundToIntEven (2.0f * s))));

    // 6. Thumb.
    const auto thumbRadius = 2.75f * s;
    // JUCE arc angles start at 12 o'clock and run clockwise, while cos and sin start at 3 o'clock.
    // Subtracting a quarter turn lines the thumb up with the arc's end: angle 0 puts it straight
    // above the centre.
    const auto tx = cx + thumbDistance * std::cos (angle - halfPi);
    const auto ty = cy + thumbDistance * std::sin (angle - halfPi);
    // The thumb is filled with the value arc's colour, the last one set.
    g.fillEllipse (tx - thumbRadius, ty - thumbRadius, 2.0f * thumbRadius, 2.0f * thumbRadius);

    // 7. Value pill.
    if (hover <= 0.001f)
        return;

    // The pill shows the slider's own value text, tidied to at most one decimal.
    const auto valueText = tidyKnobValueText (slider.getTextFromValue (slider.getValue()));
    // A 34 × 16 box at scale 1, centred on the knob.
    const juce::Rectangle<float> pill (cx - 17.0f * s, cy - 8.0f * s, 34.0f * s, 16.0f * s);

    // The outline fades in with hover, up to 0.4 opacity, and turns red as active rises.
    g.setColour (withAlphaFactor (juce::Colour (0xffd5bf7au).interpolatedWith (juce::Colour (0xff7f3f3fu), active), 0.4f * hover));
    g.drawRoundedRectangle (pill, 4.0f * s, (float) juce::jmax (1, roundToIntEven (s)));

    g.setColour (withAlphaFactor (juce::Colour (0xffd5bf7au).interpolatedWith (juce::Colours::white, active), hover));
    g.setFont (juce::Font (juce::FontOptions (10.0f * s, juce::Font::plain)));
    const juce::Rectangle<int> textArea (roundToIntEven (pill.getX()), roundToIntEven (pill.getY()),
                                         roundToIntEven (pill.getWidth()), roundToIntEven (pill.getHeight()));
    // One line, with a minimum horizontal scale of 1, so the text is never squeezed narrower to
    // fit the pill.
    g.drawFittedText (valueText, textArea, juce::Justification::centred, 1, 1.0f);
}
} // namespace vantrelo
