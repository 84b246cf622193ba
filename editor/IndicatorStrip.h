#pragma once

#include "editor/EditorLayoutRectangles.h"
#include "processor/ParameterIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <functional>
#include <tuple>

namespace vantrelo
{
class EditorConnection;

// The indicator strip (eight cells with the discrete and secondary settings at a glance: RR MODE, RR RESET,
// PHASE, LINK, HPF, LPF, WAVE, NAME) and the VEL CURVE panel beside it (the response of "velocityCurve"):
// their paint, the presses on their cells and the HPF, LPF and VEL CURVE drags. A plain part of the editor,
// not a component: the editor hands it presses, drags and releases over its areas and lets it paint into
// its own context; it reads and sets the parameters through the connection, and asks for repaints and for
// what belongs to the editor (the instance link's refresh, the NAME field) through its context. Message
// thread only.
class IndicatorStrip
{
public:
    // What the strip works with.
    struct Context
    {
        EditorConnection& connection;
        const EditorLayoutRectangles& layout;        // the editor's rectangles, as it lays them out
        std::function<float()> scale;                // the editor's UI scale factor
        std::function<void (juce::Rectangle<int>)> repaint; // the editor's repaint of an area (through its seams)
        std::function<void()> refreshInstanceLinks;  // before a press on LINK switches the link
        std::function<void()> beginNameEdit;         // a press on NAME opens the name's text field
    };

    // [message thread]
    explicit IndicatorStrip (Context);

    // [any thread] The velocity curve: x (limited to 0..1) through a curve amount cv (limited to -1..1);
    // above the diagonal for cv > 0 (1 - (1 - x)^p), below it for cv < 0 (x^p), with p = 1 + 4 |cv|; the
    // diagonal itself while |cv| < 0.0001.
    static float applyVelocityCurve (float x, float cv) noexcept;

    // [any thread] The cells' value texts from the parameters' values (as the parameter tree holds them; a
    // choice's index is its value rounded; non-finite values read as 0).
    static juce::String roundRobinModeText (float rrMode);
    static juce::String roundRobinResetText (float rrReset);
    static juce::String onOffText (bool on);
    static juce::String highPassText (float hz);
    static juce::String lowPassText (float hz);

    // What the strip shows of the editor around it.
    struct Surroundings
    {
        const juce::Image& background;   // the artwork at the editor's size (the cached strip is painted on it)
        bool layered = false;            // painting into a transparency layer (no cached picture then)
        bool nameEditActive = false;     // the NAME field is open (the cell shows no name, highlighted)
        const std::array<float, 256>& waveformPoints; // the WAVE cell's overview of the active slot
        int waveformPointCount = 0;
    };

    // [message thread] Paints the strip into its rectangle and the VEL CURVE panel into its own.
    void paintStrip (juce::Graphics&, juce::Rectangle<int> strip, const Surroundings&);
    void paintVelocityCurvePanel (juce::Graphics&, juce::Rectangle<int> panel);

    // [message thread] The cell under a point (RR MODE, RR RESET, PHASE, LINK, NAME, HPF, LPF; WAVE takes no
    // presses), empty when none.
    juce::Rectangle<int> hitTestCells (juce::Point<float>) const;

    // [message thread] A press: on a cell (a choice steps on, PHASE toggles, LINK switches the link, NAME
    // opens its field; HPF and LPF begin a drag, a double click sets the default) or on the VEL CURVE panel
    // (begins a drag; a double click sets the straight curve). False when the point is on neither.
    bool mouseDown (juce::Point<float>, bool doubleClick);
    // [message thread] A drag: the running HPF, LPF or VEL CURVE drag follows it; false when none runs.
    bool mouseDrag (juce::Point<float>);
    // [message thread] The release (or the editor closing): ends the gesture a drag began.
    void endGestures();
    // [message thread] Whether a drag of HPF, LPF or VEL CURVE runs.
    bool isDragging() const noexcept { return filterDragMode != 0 || curveDragActive; }

private:
    float readParameter (ParameterId) const;
    float readNormalisedParameter (ParameterId) const;
    int scaledInt (int base) const noexcept;
    void cycleChoiceParameter (ParameterId);
    void paintCellFrame (juce::Graphics&, juce::Rectangle<int> cell, bool highlighted);
    void paintIndicatorCell (juce::Graphics&, juce::Rectangle<int> cell, const juce::String& label, const juce::String& value, bool highlighted);
    void paintFilterIndicatorCell (juce::Graphics&, juce::Rectangle<int> cell, const juce::String& label, const juce::String& value, ParameterId);
    void paintWaveCell (juce::Graphics&, juce::Rectangle<int> cell, bool inverted, const std::array<float, 256>& points, int pointCount);

    Context context;

    int filterDragMode = 0; // 0 none, 1 HPF, 2 LPF
    float filterDragStartX = 0.0f, filterDragStartValue = 0.0f;
    bool curveDragActive = false;
    float curveDragStartY = 0.0f, curveDragStartValue = 0.0f;

    // The VEL CURVE panel's glow, blurred once per curve, size and scale.
    struct CachedGlow
    {
        std::tuple<float, juce::Rectangle<int>, float> key { -2.0f, {}, 0.0f }; // curve, panel, scale
        juce::Image image;
        juce::Point<int> origin;
    };
    CachedGlow velocityCurveGlow;

    // The strip as last painted over the artwork, with what it showed; painted again only when that changes
    // (the band of a flashing row, repainted every tick while the flash fades, crosses it).
    struct StripCache
    {
        struct Content
        {
            bool phaseOn = false, linkOn = false, nameEditActive = false;
            std::array<juce::String, 5> texts; // RR MODE, RR RESET, HPF, LPF, NAME
            std::array<float, 2> filterPositions {};
            int waveformPointCount = 0;
            std::array<float, 256> waveformPoints {};
            juce::Rectangle<int> strip;
            float scale = 0.0f;

            // Equal values, the floats compared exactly (any change repaints).
            bool operator== (const Content& other) const noexcept
            {
                const auto sameFloats = [] (const float* a, const float* b, size_t n)
                {
                    return std::equal (a, a + n, b, [] (float x, float y) { return juce::exactlyEqual (x, y); });
                };
                return phaseOn == other.phaseOn && linkOn == other.linkOn && nameEditActive == other.nameEditActive
                       && texts == other.texts && waveformPointCount == other.waveformPointCount && strip == other.strip
                       && juce::exactlyEqual (scale, other.scale)
                       && sameFloats (filterPositions.data(), other.filterPositions.data(), filterPositions.size())
                       && sameFloats (waveformPoints.data(), other.waveformPoints.data(), waveformPoints.size());
            }
        };

        Content content;
        juce::Image image;
    };
    StripCache stripCache;

    JUCE_DECLARE_NON_COPYABLE (IndicatorStrip)
};
} // namespace vantrelo
