#pragma once

#include <juce_core/juce_core.h>

// Value-to-text and text-to-value functions of the host parameters. [any thread]
namespace vantrelo::parameterText
{
// The default formatting of a standard output stream in the classic locale (6 significant digits).
juce::String shortForm (float value);
// Fixed notation with exactly one decimal, classic locale.
juce::String oneDecimal (float value);

juce::String thresholdText (float value);        // T1
juce::String sensitivityText (float value);      // T2
juce::String retriggerText (float value);        // T3
juce::String percentText (float value);          // T4
juce::String decibelText (float value);          // T5
juce::String velocityCurveText (float value);    // T6
juce::String highPassText (float value);         // T7
juce::String lowPassText (float value);          // T8
juce::String linkWindowText (float value);       // T9

float plainNumber (const juce::String& text);         // F0
float percentToUnit (const juce::String& text);       // F3
float percentToCurve (const juce::String& text);      // F4
float highPassFromText (const juce::String& text);    // F5
float linkWindowFromText (const juce::String& text);  // F7
} // namespace vantrelo::parameterText
