#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vantrelo
{
// The rectangles of what the editor paints itself, in editor coordinates (empty until the first layout).
// The editor lays them out (NewProjectAudioProcessorEditorLayout.cpp) and its regions read them. Message
// thread only.
struct EditorLayoutRectangles
{
    juce::Rectangle<int> scope, matrixStrip, velocityCurvePanel, indicatorStrip;
    juce::Rectangle<int> rrModeCell, rrResetCell, phaseCell, linkCell; // top row of the indicators
    juce::Rectangle<int> hpfCell, lpfCell, waveCell, nameCell;         // bottom row
    juce::Rectangle<int> linkListArea, overlay, meters;
};
} // namespace vantrelo
