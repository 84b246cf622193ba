#pragma once

#include "editor/ScopeHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace vantrelo
{
// The scope (the detector's confidence over the last 1024 display frames, the threshold lines of "detail",
// the hit markers and the velocity overlay) and the input and output meters beside it: the history the scope
// shows, the meters' ballistics, the overlay's fade and their paint. A plain part of the editor, not a
// component: the editor hands it the display frames, the meters' peaks and the values it shows, asks it
// what changed, repaints the areas itself and lets it paint into its own context. Message thread only.
class ScopeView
{
public:
    // [message thread] The history the scope shows, one column per pixel of its width.
    ScopeHistory& getHistory() noexcept { return history; }
    const ScopeHistory& getHistory() const noexcept { return history; }
    // [message thread] Makes the history as wide as the scope (nothing happens at the current width).
    void resizeHistory (int width) { history.resize (width); }
    // [message thread] Adds display frames to the history, first sizing it to the scope's width.
    void addFrames (const engine::DisplayFrame* frames, int count, int scopeWidth);

    // [message thread] One refresh tick of the meters (entry 0 the input, 1 the output) toward the peaks
    // measured now, in dB; true when what they show moved.
    bool updateMeters (const std::array<float, 2>& measuredDb);
    // [message thread] The meters fall to the floor at once and their peak markers go (the window shows
    // again after a while hidden).
    void resetMeters();
    // [message thread] What the meters show: each level, each peak marker's level and its opacity.
    const std::array<float, 2>& getMeterLevelsDb() const noexcept { return meterLevelDb; }
    const std::array<float, 2>& getMeterPeaksDb() const noexcept { return meterPeakDb; }
    const std::array<float, 2>& getMeterPeakAlphas() const noexcept { return meterPeakAlpha; }

    // [message thread] One refresh tick of the velocity overlay's fade (in while shown); true when it moved.
    bool easeVelocityOverlay (bool shown);
    // [message thread] The overlay's visibility, 0..1.
    float getVelocityOverlayAmount() const noexcept { return velocityOverlayAmount; }

    // [message thread] Whether the threshold lines of detail (limited to 0..1) lie elsewhere than at the
    // last call that said so: true, and the new place remembered, when they moved by more than 0.001.
    bool thresholdLinesMoved (float detail);

    // [message thread] Paints the scope into its bounds at a UI scale factor, with the threshold lines of
    // detail, and the meters into theirs.
    void paintScope (juce::Graphics&, juce::Rectangle<int> bounds, float scale, float detail);
    void paintMeters (juce::Graphics&, juce::Rectangle<int> bounds, float scale) const;
    // [any thread] What a change of the meters' levels or peak markers repaints inside the meters' bounds:
    // the two bars with their markers' reach and a little room, not the captions below them nor the
    // neighbouring knob (whose bounds overlap the meters' own). Its left and right edges cut no fill.
    static juce::Rectangle<int> meterBarsArea (juce::Rectangle<int> bounds, float scale) noexcept;
    // [message thread] Lets go of the kept picture of the scope's fill and envelope: the next paint draws
    // every column again.
    void forgetEnvelopePicture() { envelopeCache.image = {}; }

private:
    void paintEnvelope (juce::Image&, float scale, int firstColumn, int lastColumn);
    void paintEnvelope (juce::Graphics&, juce::Rectangle<int> scope, float scale, int firstColumn, int lastColumn);
    void paintMeterBar (juce::Graphics&, juce::Rectangle<float> bar, float scale, int meter) const;

    ScopeHistory history;
    std::vector<float> heights;                                // the columns' heights, per paint
    juce::Path envelope, upperEdge, lowerEdge, overlay;        // kept, so painting reuses their storage

    // The scope's fill and envelope as last painted, scrolled with the history between paints.
    struct EnvelopeCache
    {
        juce::Image image;
        juce::Rectangle<int> bounds;
        float scale = 0.0f;
        uint64_t pushes = 0, generation = 0; // the history's counts when it was last brought up to date
    };
    EnvelopeCache envelopeCache;

    std::array<float, 2> meterLevelDb { -68.0f, -68.0f };
    std::array<float, 2> meterHoldSeconds {};
    std::array<float, 2> meterPeakDb { -68.0f, -68.0f };
    std::array<float, 2> meterPeakHoldSeconds {};
    std::array<float, 2> meterPeakAlpha {};
    float velocityOverlayAmount = 0.0f;
    float lastDetail = 0.0f; // "detail" at the last move of the threshold lines
};
} // namespace vantrelo
