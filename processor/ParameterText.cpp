/*
 * Formats host parameter values as display text and reads typed text back into values. The two
 * helpers write floats through a stream fixed to the classic locale, so the decimal mark stays a
 * dot whatever the system locale is. The per-parameter formatters scale or clamp the value first
 * and then append a unit. The parsers read with the string's float conversion and then clamp to
 * each parameter's range.
 */
#include "processor/ParameterText.h"

#include <locale>
#include <sstream>

namespace vantrelo::parameterText
{
juce::String shortForm (float value)
{
    std::ostringstream stream;
    stream.imbue (std::locale::classic());
    stream << value;
    return juce::String (stream.str());
}

juce::String oneDecimal (float value)
{
    std::ostringstream stream;
    stream.imbue (std::locale::classic());
    stream.setf (std::ios::fixed, std::ios::floatfield);
    stream.precision (1);
    stream << value;
    return juce::String (stream.str());
}

juce::String thresholdText (float value)
{
    return shortForm (juce::jlimit (0.0f, 100.0f, value * 100.0f));
}

juce::String sensitivityText (float value)
{
    // Maps 0..0.8 onto 0..100: a value of 0.4 shows as 50, and anything above 0.8 shows as 100.
    return shortForm (juce::jlimit (0.0f, 100.0f, value / 0.8f * 100.0f));
}

juce::String retriggerText (float value)
{
    return shortForm (value) + " ms";
}

juce::String percentText (float value)
{
    return shortForm (value * 100.0f) + " %";
}

juce::String decibelText (float value)
{
    return oneDecimal (value) + " dB";
}

juce::String velocityCurveText (float value)
{
    return juce::String (juce::roundToInt (value * 100.0f));
}

juce::String highPassText (float value)
{
    return juce::String (juce::roundToInt (value)) + "Hz";
}

juce::String lowPassText (float value)
{
    // Hertz shown as kilohertz: 12500 gives "12.5kHz".
    return oneDecimal (value * 0.001f) + "kHz";
}

juce::String linkWindowText (float value)
{
    return oneDecimal (value) + " ms";
}

float plainNumber (const juce::String& text)
{
    return text.getFloatValue();
}

float percentToUnit (const juce::String& text)
{
    // Typed text is a percentage: "40" gives 0.4, and "250" is clamped to 1.
    return juce::jlimit (0.0f, 1.0f, text.getFloatValue() * 0.01f);
}

float percentToCurve (const juce::String& text)
{
    return juce::jlimit (-1.0f, 1.0f, text.getFloatValue() * 0.01f);
}

float highPassFromText (const juce::String& text)
{
    return juce::jlimit (24.0f, 2000.0f, text.getFloatValue());
}

float linkWindowFromText (const juce::String& text)
{
    return juce::jlimit (2.0f, 40.0f, text.getFloatValue());
}
} // namespace vantrelo::parameterText
