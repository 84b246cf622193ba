#include "processor/NewProjectAudioProcessor.h"
#include "processor/EngineMath.h"
#include "processor/ParameterText.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using ToText = std::function<juce::String (float, int)>;
using FromText = std::function<float (const juce::String&)>;

ToText toText (juce::String (*fn) (float))
{
    return [fn] (float value, int) { return fn (value); };
}

FromText fromText (float (*fn) (const juce::String&))
{
    return [fn] (const juce::String& text) { return fn (text); };
}

std::unique_ptr<juce::AudioParameterFloat> floatParameter (const char* id,
                                                           const char* name,
                                                           juce::NormalisableRange<float> range,
                                                           float defaultValue,
                                                           ToText valueToText,
                                                           FromText textToValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 },
                                                        name,
                                                        range,
                                                        defaultValue,
                                                        juce::AudioParameterFloatAttributes()
                                                            .withLabel (juce::String())
                                                            .withCategory (juce::AudioProcessorParameter::genericParameter)
                                                            .withStringFromValueFunction (std::move (valueToText))
                                                            .withValueFromStringFunction (std::move (textToValue)));
}

std::unique_ptr<juce::AudioParameterFloat> plainFloatParameter (const char* id, const char* name, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 },
                                                        name,
                                                        juce::NormalisableRange<float> { 0.0f, 1.0f, 0.001f, 1.0f },
                                                        defaultValue);
}

std::unique_ptr<juce::AudioParameterBool> boolParameter (const char* id, const char* name)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, name, false);
}

std::unique_ptr<juce::AudioParameterChoice> choiceParameter (const char* id, const char* name, juce::StringArray choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 0 }, name, choices, defaultIndex);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout NewProjectAudioProcessor::buildParameterLayout()
{
    namespace pt = vantrelo::parameterText;
    using Range = juce::NormalisableRange<float>;

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> list;
    list.push_back (floatParameter ("detail", "Threshold", Range { 0.0f, 1.0f, 0.001f, 1.0f }, 0.5f, toText (pt::thresholdText), fromText (thresholdFromText)));
    list.push_back (floatParameter ("sensitivity", "Sensitivity", Range { 0.0f, 0.8f, 0.001f, 1.0f }, 0.4f, toText (pt::sensitivityText), fromText (sensitivityFromText)));
    list.push_back (floatParameter ("retrigger", "ReTrigger", Range { 8.0f, 250.0f, 1.0f, 1.0f }, 15.0f, toText (pt::retriggerText), fromText (pt::plainNumber)));
    list.push_back (floatParameter ("leveling", "Leveling", Range { 0.0f, 1.0f, 0.001f, 1.0f }, 0.0f, toText (pt::percentText), fromText (pt::percentToUnit)));
    list.push_back (floatParameter ("mix", "Mix", Range { 0.0f, 1.0f, 0.001f, 1.0f }, 1.0f, toText (pt::percentText), fromText (pt::percentToUnit)));
    list.push_back (floatParameter ("output", "Output", Range { -24.0f, 12.0f, 0.1f, 1.0f }, 0.0f, toText (pt::decibelText), fromText (pt::plainNumber)));
    list.push_back (boolParameter ("phaseInvert", "Phase Invert"));
    list.push_back (boolParameter ("bypass", "Bypass"));
    list.push_back (boolParameter ("liveMode", "Live Mode"));
    list.push_back (floatParameter ("velocityCurve", "Velocity Curve", Range { -1.0f, 1.0f, 0.001f, 1.0f }, 0.0f, toText (pt::velocityCurveText), fromText (pt::percentToCurve)));
    list.push_back (plainFloatParameter ("velocityRangeStart", "Velocity Range Start", 0.0f));
    list.push_back (plainFloatParameter ("velocityRangeEnd", "Velocity Range End", 1.0f));
    list.push_back (choiceParameter ("rrMode", "RR Mode", { "Cycle", "Random", "Random No-Repeat" }, 0));
    list.push_back (choiceParameter ("rrReset", "RR Reset", { "Off", "Host Transport", "Threshold Timeout" }, 1));
    list.push_back (floatParameter ("inputHPF", "Input HPF", Range { 24.0f, 2000.0f, 0.0f, 0.35f }, 58.0f, toText (pt::highPassText), fromText (pt::highPassFromText)));
    list.push_back (floatParameter ("inputLPF", "Input LPF", Range { 1000.0f, 20000.0f, 0.0f, 0.35f }, 20000.0f, toText (pt::lowPassText), fromText (frequencyFromText)));
    list.push_back (floatParameter ("sidechainGate", "Sidechain Gate", Range { 0.0f, 1.0f, 0.001f, 1.0f }, 0.0f, toText (pt::percentText), fromText (pt::percentToUnit)));
    list.push_back (boolParameter ("instanceLinkEnable", "Instance Link Enable"));
    list.push_back (floatParameter ("instanceLinkWindowMs", "Instance Link Window", Range { 2.0f, 40.0f, 0.1f, 1.0f }, 14.0f, toText (pt::linkWindowText), fromText (pt::linkWindowFromText)));
    list.push_back (choiceParameter ("instanceLinkMode", "Instance Link Mode", { "Hard", "Off" }, 1));
    list.push_back (floatParameter ("inputGain", "Input Gain", Range { -24.0f, 24.0f, 0.1f, 1.0f }, 0.0f, toText (pt::decibelText), fromText (pt::plainNumber)));

    return { list.begin(), list.end() };
}

namespace
{
// Lower-case, trim, and drop one trailing suffix (then trim again) when present.
juce::String normalised (const juce::String& text)
{
    return text.toLowerCase().trim();
}

bool dropSuffix (juce::String& t, const char* suffix)
{
    if (! t.endsWith (suffix))
        return false;
    t = t.dropLastCharacters ((int) std::strlen (suffix)).trim();
    return true;
}

constexpr const auto& thresholdX = vantrelo::engine::thresholdTableX;
constexpr const auto& thresholdDb = vantrelo::engine::thresholdTableDb;
} // namespace

float NewProjectAudioProcessor::thresholdFromText (const juce::String& text)
{
    auto t = normalised (text);
    dropSuffix (t, "%");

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

    return juce::jlimit (0.0f, 1.0f, t.getFloatValue() * 0.01f);
}

float NewProjectAudioProcessor::sensitivityFromText (const juce::String& text)
{
    auto t = normalised (text);
    dropSuffix (t, "%");
    return juce::jlimit (0.0f, 0.8f, t.getFloatValue() * 0.01f * 0.8f);
}

float NewProjectAudioProcessor::frequencyFromText (const juce::String& text)
{
    auto t = normalised (text);
    const auto value = dropSuffix (t, "khz") ? t.getFloatValue() * 1000.0f : t.getFloatValue();
    return juce::jlimit (1000.0f, 20000.0f, value);
}

NewProjectAudioProcessor::ParameterPointers NewProjectAudioProcessor::cacheParameterPointers (juce::AudioProcessorValueTreeState& tree)
{
    auto get = [&tree] (const char* id)
    {
        auto* value = tree.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    };

    ParameterPointers p;
    p.detail = get ("detail");
    p.sensitivity = get ("sensitivity");
    p.retrigger = get ("retrigger");
    p.leveling = get ("leveling");
    p.mix = get ("mix");
    p.output = get ("output");
    p.phaseInvert = get ("phaseInvert");
    p.bypass = get ("bypass");
    p.liveMode = get ("liveMode");
    p.velocityCurve = get ("velocityCurve");
    p.velocityRangeStart = get ("velocityRangeStart");
    p.velocityRangeEnd = get ("velocityRangeEnd");
    p.rrMode = get ("rrMode");
    p.rrReset = get ("rrReset");
    p.inputHPF = get ("inputHPF");
    p.inputLPF = get ("inputLPF");
    p.sidechainGate = get ("sidechainGate");
    p.instanceLinkEnable = get ("instanceLinkEnable");
    p.instanceLinkWindowMs = get ("instanceLinkWindowMs");
    p.instanceLinkMode = get ("instanceLinkMode");
    p.inputGain = get ("inputGain");
    return p;
}
