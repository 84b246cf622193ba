#pragma once

#include "editor/EditorAnimation.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace vantrelo
{
// A timed status message of the editor: shown by a text, faded in while it counts down, then faded out
// and emptied. Message thread only.
struct StatusToast
{
    juce::String text;            // empty while no toast is up
    float alpha = 0.0f;           // current opacity, 0..1
    float remainingSeconds = 0.0f; // time left before the fade-out starts
    bool active = false;          // counting down (fading in or holding)

    static constexpr float mainSeconds = 2.2f;
    static constexpr float browserSeconds = 2.4f;

    // [message thread] Shows a text for the given time, fading in again from 0; an empty text changes
    // nothing. True when the toast changed.
    bool show (const juce::String& newText, float seconds)
    {
        if (newText.isEmpty())
            return false;

        text = newText;
        remainingSeconds = seconds;
        alpha = 0.0f;
        active = true;
        return true;
    }

    // [message thread] One refresh tick of tickSeconds: counts down, eases the opacity toward 1 (rate 0.26)
    // while active and toward 0 (rate 0.12) after, empties the toast once it has faded below 0.01. True
    // when the opacity moved by more than 0.001 (its area needs a repaint).
    bool tick (float tickSeconds)
    {
        const auto old = alpha;

        if (active)
        {
            remainingSeconds = juce::jmax (remainingSeconds - tickSeconds, 0.0f);
            if (remainingSeconds <= 0.0f)
                active = false;
        }

        easeAmount (alpha, active, 0.26f, 0.12f);

        if (! active && alpha < 0.01f)
        {
            alpha = 0.0f;
            text.clear();
        }

        return std::abs (alpha - old) > 0.001f;
    }
};
} // namespace vantrelo
