#pragma once

#include "processor/ParameterIds.h"

#include <array>

namespace vantrelo
{
// The editor's row of knobs, left to right: each knob's parameter, its caption, its tooltip and what a
// click on it (without a drag) does. The editor makes its knobs, captions, attachments and tooltips from
// this table alone; adding a knob is adding a line here (and a parameter to ParameterIds). Constants only;
// any thread.
struct KnobSpec
{
    // What a click on the knob, without a drag, does.
    enum class Click
    {
        nothing,
        toggleVelocityOverlay, // shows or hides the scope's velocity overlay
    };

    ParameterId parameter;
    const char* caption;    // under the knob; its tooltip's key is "knob." and the caption in lower case
    const char* tooltip;
    Click click = Click::nothing;
};

inline constexpr std::array<KnobSpec, 7> knobTable { {
    { ParameterIds::inputGain, "INPUT", "Input gain.\nTrims the incoming signal before detection, meters, scope, and dry/wet mix." },
    { ParameterIds::detail, "THRESHOLD", "Trigger threshold.\nSets the level (threshold) below which the plugin will not trigger from the incoming signal." },
    { ParameterIds::sensitivity, "DEPTH", "Detection depth.\nHigher values accept weaker transient detail." },
    { ParameterIds::retrigger, "HOLD", "Retrigger hold time.\nPrevents repeated triggers after a hit." },
    { ParameterIds::leveling, "LEVELING", "Levels triggered sample dynamics.\nClick the knob to show/hide the velocity overlay.",
      KnobSpec::Click::toggleVelocityOverlay },
    { ParameterIds::mix, "MIX", "Dry/wet blend between input and triggered samples." },
    { ParameterIds::output, "OUTPUT", "Output gain after sample playback and mix." },
} };
} // namespace vantrelo
