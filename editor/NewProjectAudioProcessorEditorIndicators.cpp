// The VEL CURVE panel and the indicator strip (their texts, paint and mouse handling are the
// IndicatorStrip's): the editor's entry points.
#include "editor/NewProjectAudioProcessorEditor.h"

//==============================================================================
float NewProjectAudioProcessorEditor::applyVelocityCurve (float x, float cv) noexcept
{
    // The editor and the IndicatorStrip share one velocity-curve function: x and cv are passed
    // through unchanged and the strip's static result is returned as is.
    return vantrelo::IndicatorStrip::applyVelocityCurve (x, cv);
}

juce::String NewProjectAudioProcessorEditor::roundRobinModeText (float rrMode)
{
    // Like the other text helpers below, this forwards its argument unchanged to the
    // IndicatorStrip's static function of the same role.
    return vantrelo::IndicatorStrip::roundRobinModeText (rrMode);
}

juce::String NewProjectAudioProcessorEditor::roundRobinResetText (float rrReset)
{
    return vantrelo::IndicatorStrip::roundRobinResetText (rrReset);
}

juce::String NewProjectAudioProcessorEditor::onOffText (bool on)
{
    return vantrelo::IndicatorStrip::onOffText (on);
}

juce::String NewProjectAudioProcessorEditor::highPassText (float hz)
{
    return vantrelo::IndicatorStrip::highPassText (hz);
}

juce::String NewProjectAudioProcessorEditor::lowPassText (float hz)
{
    return vantrelo::IndicatorStrip::lowPassText (hz);
}

//==============================================================================
void NewProjectAudioProcessorEditor::paintVelocityCurvePanel (juce::Graphics& g, juce::Rectangle<int> panel)
{
    indicatorStrip.paintVelocityCurvePanel (g, panel);
}

void NewProjectAudioProcessorEditor::paintIndicatorStrip (juce::Graphics& g, juce::Rectangle<int> strip)
{
    // The strip is given one bundle: the scaled background, whether the content layer is layered,
    // whether a name edit is active, and the matrix grid's waveform points with their count, all
    // read at paint time.
    indicatorStrip.paintStrip (g, strip, { scaledBackground, contentLayerIsLayered, nameEditActive, matrixGrid.getWaveformPoints(),
                                           matrixGrid.getWaveformPointCount() });
}
