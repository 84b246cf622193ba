/*
 * Builds the plugin's parameter layout, turns typed text back into parameter values, and caches
 * the tree's raw value pointers. Each float parameter gets a range, a default and a pair of text
 * conversions; the text readers lower-case and trim their input and strip a unit suffix before
 * clamping to the parameter's range. cacheParameterPointers looks up every id that
 * buildParameterLayout registers, so it needs a tree built from that layout.
 */
#include "processor/NewProjectAudioProcessor.h"
#include "processor/EngineMath.h"
#include "processor/ParameterIds.h"
#include "processor/ParameterText.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using vantrelo::ParameterId;
using vantrelo::ParameterIds;
using ToText = std::function<juce::String (float, int)>;
using FromText = std::function<float (const juce::String&)>;

// Adapts a one-argument formatter to the (value, maximum length) form the parameter attributes
// take; the length is ignored.
ToText toText (juce::String (*fn) (float))
{
    return [fn] (float value, int) { return fn (value); };
}

FromText fromText (float (*fn) (const juce::String&))
{
    return [fn] (const juce::String& text) { return fn (text); };
}

// Every parameter here is created with version hint 0. The label is left empty, so any unit shown
// comes only from the value-to-text function.
std::unique_ptr<juce::AudioParameterFloat> floatParameter (ParameterId id,
                                                           juce::NormalisableRange<float> range,
                                                           float defaultValue,
                                                           ToText valueToText,
                                                           FromText textToValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id.id(), 0 },
                                                        id.name(),
                                                        range,
                                                        defaultValue,
                                                        juce::AudioParameterFloatAttributes()
                                                            .withLabel (juce::String())
                                                            .withCategory (juce::AudioProcessorParameter::genericParameter)
                                                            .withStringFromValueFunction (std::move (valueToText))
                                                            .withValueFromStringFunction (std::move (textToValue)));
}

// A 0..1 range in steps of 0.001, with no skew and the default text conversion.
std::unique_ptr<juce::AudioParameterFloat> plainFloatParameter (ParameterId id, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id.id(), 0 },
                                                        id.name(),
                                                        juce::NormalisableRange<float> { 0.0f, 1.0f, 0.001f, 1.0f },
                                                        defaultValue);
}

// Switch parameters all start off.
std::unique_ptr<juce::AudioParameterBool> boolParameter (ParameterId id)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id.id(), 0 }, id.name(), false);
}

std::unique_ptr<juce::AudioParameterChoice> choiceParameter (ParameterId id, juce::StringArray choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id.id(), 0 }, id.name(), choices, defaultIndex);
}
} // namespace

// The layout takes the parameters in the order they are pushed here.
juce::AudioProcessorValueTreeState::ParameterLayout NewProjectAudioProcessor::buildParameterLayout()
{
    namespace pt = vantrelo::parameterText;
    using Range = juce::NormalisableRange<float>;

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> list;
    list.push_back (floatParameter (ParameterIds::detail, Range { 0.0f, 1.0f, 0.001f, 1.0f }, 0.5f, toText (pt::thresholdText), fromText (thresholdFromText)));
    list.push_back (floatParameter (ParameterIds::sensitivity, Range { 0.0f, 0.8f, 0.001f, 1.0f }, 0.4f, toText (pt::sensitivityText), fromText (sensitivityFromText)));
    list.push_back (floatParameter (ParameterIds::retrigger, Range { 8.0f, 250.0f, 1.0f, 1.0f }, 15.0f, toText (pt::retriggerText), fromText (pt::plainNumber)));
    list.push_back (floatParameter (ParameterIds::leveling, Range { 0.0f, 1.0f, 0.001f, 1.0f }, 0.0f, toText (pt::percentText), fromText (pt::percentToUnit)));
    list.push_back (floatParameter (ParameterIds::mix, Range { 0.0f, 1.0f, 0.001f, 1.0f }, 1.0f, toText (pt::percentText), fromText (pt::percentToUnit)));
    list.push_back (floatParameter (ParameterIds::output, Range { -24.0f, 12.0f, 0.1f, 1.0f }, 0.0f, toText (pt::decibelText), fromText (pt::plainNumber)));
    list.push_back (boolParameter (ParameterIds::phaseInvert));
    list.push_back (boolParameter (ParameterIds::bypass));
    list.push_back (boolParameter (ParameterIds::liveMode));
    list.push_back (floatParameter (ParameterIds::velocityCurve, Range { -1.0f, 1.0f, 0.001f, 1.0f }, 0.0f, toText (pt::velocityCurveText), fromText (pt::percentToCurve)));
    list.push_back (plainFloatParameter (ParameterIds::velocityRangeStart, 0.0f));
    list.push_back (plainFloatParameter (ParameterIds::velocityRangeEnd, 1.0f));
    // Choice defaults are indices into each list: round-robin mode starts at Cycle, reset at Host
    // Transport, and link mode at Off.
    list.push_back (choiceParameter (ParameterIds::rrMode, { "Cycle", "Random", "Random No-Repeat" }, 0));
    list.push_back (choiceParameter (ParameterIds::rrReset, { "Off", "Host Transport", "Threshold Timeout" }, 1));
    // Interval 0 makes the filter ranges continuous. A skew of 0.35 gives low frequencies more of
    // the normalised travel: the 58 Hz default sits near 0.24, since (34/1976)^0.35 ≈ 0.24.
    list.push_back (floatParameter (ParameterIds::inputHPF, Range { 24.0f, 2000.0f, 0.0f, 0.35f }, 58.0f, toText (pt::highPassText), fromText (pt::highPassFromText)));
    // The default is the top of the range. Typed text goes through frequencyFromText, which also
    // accepts values given in kHz.
    list.push_back (floatParameter (ParameterIds::inputLPF, Range { 1000.0f, 20000.0f, 0.0f, 0.35f }, 20000.0f, toText (pt::lowPassText), fromText (frequencyFromText)));
    list.push_back (floatParameter (ParameterIds::sidechainGate, Range { 0.0f, 1.0f, 0.001f, 1.0f }, 0.0f, toText (pt::percentText), fromText (pt::percentToUnit)));
    list.push_back (boolParameter (ParameterIds::instanceLinkEnable));
    list.push_back (floatParameter (ParameterIds::instanceLinkWindowMs, Range { 2.0f, 40.0f, 0.1f, 1.0f }, 14.0f, toText (pt::linkWindowText), fromText (pt::linkWindowFromText)));
    list.push_back (choiceParameter (ParameterIds::instanceLinkMode, { "Hard", "Off" }, 1));
    list.push_back (floatParameter (ParameterIds::inputGain, Range { -24.0f, 24.0f, 0.1f, 1.0f }, 0.0f, toText (pt::decibelText), fromText (pt::plainNumber)));

    return { list.begin(), list.end() };
}

namespace
{
// Lower-case, trim, and drop one trailing suffix (then trim again) when present.
juce::String normalised (const juce::String& text)
{
    return text.toLowerCase().trim();
}

// Removes the suffix only when the text ends with it, trims again, and reports whether it did.
// Input is lower-cased first, so suffixes are passed in lower case; "dB" and "DB" both match "db".
bool dropSuffix (juce::String& t, const char* suffix)
{
    if (! t.endsWith (suffix))
        return false;
    t = t.dropLastCharacters ((int) std::strlen (suffix)).trim();
    return true;
}

// The decibel parser reads indices 0..10 of both tables, so each needs at least 11 entries.
constexpr const auto& thresholdX = vantrelo::engine::thresholdTableX;
constexpr const auto& thresholdDb = vantrelo::engine::thresholdTableDb;
} // namespace

float NewProjectAudioProcessor::thresholdFromText (const juce::String& text)
{
    auto t = normalised (text);
    dropSuffix (t, "%");

    // A decibel value is clamped to -46..-8.5 and mapped by linear interpolation on the first
    // segment whose upper entry is at or below it. A value that matches no segment gives 1.
    if (dropSuffix (t, "db"))
    {
        const auto d = juce::jlimit (-46.0f, -8.5f, t.getFloatValue());
        for (size_t i = 1; i <= 10; ++i)
        {
            if (d >= thresholdDb[i])
            {
                const auto x = thresholdX[i - 1]
                               + (d - thresholdDb[i - 1]) / (thresholdDb[i] - thresholdDb[i - 1]) * (thresholdX[i] - thresholdX[i - 1]);
                return juce::jlimit (0.0f, 1.0f, x);
            }
        }
        return 1.0f;
    }

    // A plain number is read as a percent: "50" or "50%" gives 0.5, "150" clamps to 1, and text
    // with no number reads as 0.
    return juce::jlimit (0.0f, 1.0f, t.getFloatValue() * 0.01f);
}

float NewProjectAudioProcessor::sensitivityFromText (const juce::String& text)
{
    auto t = normalised (text);
    dropSuffix (t, "%");
    // The percent is of the 0.8 maximum: "50%" gives 0.4, which is the default.
    return juce::jlimit (0.0f, 0.8f, t.getFloatValue() * 0.01f * 0.8f);
}

float NewProjectAudioProcessor::frequencyFromText (const juce::String& text)
{
    auto t = normalised (text);
    // "2.5 kHz" becomes "2.5 khz", then 2.5 after the suffix is dropped, then 2500. A bare "500"
    // clamps up to 1000.
    const auto value = dropSuffix (t, "khz") ? t.getFloatValue() * 1000.0f : t.getFloatValue();
    return juce::jlimit (1000.0f, 20000.0f, value);
}

NewProjectAudioProcessor::ParameterPointers NewProjectAudioProcessor::cacheParameterPointers (juce::AudioProcessorValueTreeState& tree)
{
    auto get = [&tree] (ParameterId id)
    {
        // An id missing from the tree stops a debug build at the assertion below.
        auto* value = tree.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    };

    ParameterPointers p;
    p.detail = get (ParameterIds::detail);
    p.sensitivity = get (ParameterIds::sensitivity);
    p.retrigger = get (ParameterIds::retrigger);
    p.leveling = get (ParameterIds::leveling);
    p.mix = get (ParameterIds::mix);
    p.output = get (ParameterIds::output);
    p.phaseInvert = get (ParameterIds::phaseInvert);
    p.bypass = get (ParameterIds::bypass);
    p.liveMode = get (ParameterIds::liveMode);
    p.velocityCurve = get (ParameterIds::velocityCurve);
    p.velocityRangeStart = get (ParameterIds::velocityRangeStart);
    p.velocityRangeEnd = get (ParameterIds::velocityRangeEnd);
    p.rrMode = get (ParameterIds::rrMode);
    p.rrReset = get (ParameterIds::rrReset);
    p.inputHPF = get (ParameterIds::inputHPF);
    p.inputLPF = get (ParameterIds::inputLPF);
    p.sidechainGate = get (ParameterIds::sidechainGate);
    p.instanceLinkEnable = get (ParameterIds::instanceLinkEnable);
    p.instanceLinkWindowMs = get (ParameterIds::instanceLinkWindowMs);
    p.instanceLinkMode = get (ParameterIds::instanceLinkMode);
    p.inputGain = get (ParameterIds::inputGain);
    return p;
}
