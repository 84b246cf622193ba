#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The plug-in's parameters by name: each one's id (what hosts and saved states see, never to change) and
// its name (what a host shows), in the order of the parameter layout
// (processor/NewProjectAudioProcessorParameters.cpp builds the layout from these, with each one's range,
// default and texts). Code that names a parameter names it through ParameterIds, so that a misspelt id
// fails to compile instead of reading 0: a ParameterId can only be one of the constants below.
// Constants only; any thread.
namespace vantrelo
{
class ParameterId
{
public:
    // [any thread] The id as hosts and saved states see it; it converts to the framework's id arguments.
    constexpr const char* id() const noexcept { return text; }
    operator juce::StringRef() const noexcept { return text; }
    operator juce::String() const { return text; }
    // [any thread] The name a host shows.
    constexpr const char* name() const noexcept { return hostName; }

    // [any thread]
    constexpr bool operator== (const ParameterId& other) const noexcept { return text == other.text; }
    constexpr bool operator!= (const ParameterId& other) const noexcept { return text != other.text; }

private:
    constexpr ParameterId (const char* idText, const char* nameText) noexcept : text (idText), hostName (nameText) {}

    const char* text;
    const char* hostName;

    friend struct ParameterIds;
};

struct ParameterIds
{
    static constexpr ParameterId detail { "detail", "Threshold" };
    static constexpr ParameterId sensitivity { "sensitivity", "Sensitivity" };
    static constexpr ParameterId retrigger { "retrigger", "ReTrigger" };
    static constexpr ParameterId leveling { "leveling", "Leveling" };
    static constexpr ParameterId mix { "mix", "Mix" };
    static constexpr ParameterId output { "output", "Output" };
    static constexpr ParameterId phaseInvert { "phaseInvert", "Phase Invert" };
    static constexpr ParameterId bypass { "bypass", "Bypass" };
    static constexpr ParameterId liveMode { "liveMode", "Live Mode" };
    static constexpr ParameterId velocityCurve { "velocityCurve", "Velocity Curve" };
    static constexpr ParameterId velocityRangeStart { "velocityRangeStart", "Velocity Range Start" };
    static constexpr ParameterId velocityRangeEnd { "velocityRangeEnd", "Velocity Range End" };
    static constexpr ParameterId rrMode { "rrMode", "RR Mode" };
    static constexpr ParameterId rrReset { "rrReset", "RR Reset" };
    static constexpr ParameterId inputHPF { "inputHPF", "Input HPF" };
    static constexpr ParameterId inputLPF { "inputLPF", "Input LPF" };
    static constexpr ParameterId sidechainGate { "sidechainGate", "Sidechain Gate" };
    static constexpr ParameterId instanceLinkEnable { "instanceLinkEnable", "Instance Link Enable" };
    static constexpr ParameterId instanceLinkWindowMs { "instanceLinkWindowMs", "Instance Link Window" };
    static constexpr ParameterId instanceLinkMode { "instanceLinkMode", "Instance Link Mode" };
    static constexpr ParameterId inputGain { "inputGain", "Input Gain" };

    // Every parameter, in the layout's order.
    static constexpr std::array<ParameterId, 21> all {
        detail, sensitivity, retrigger, leveling, mix, output, phaseInvert, bypass, liveMode, velocityCurve,
        velocityRangeStart, velocityRangeEnd, rrMode, rrReset, inputHPF, inputLPF, sidechainGate,
        instanceLinkEnable, instanceLinkWindowMs, instanceLinkMode, inputGain,
    };
};
} // namespace vantrelo
