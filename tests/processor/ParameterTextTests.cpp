/*
 * Checks the parameter layout and the text shown for parameters against fixed tables. It first
 * checks each parameter's id, host name, empty label and version hint in layout order, then the
 * range, skew and default of each ranged parameter. It then checks the text a host sees for
 * defaults, the parameterText formatting functions and that the parameters use them, and how typed
 * text is parsed back to a value. It also checks the processor's static parsers before the range
 * clamps their result, and the threshold decibel table with the sensitivity curve. The helpers
 * below go through the processor's parameter tree and convert between real values and the 0..1
 * values a host uses.
 */
#include "processor/NewProjectAudioProcessor.h"
#include "processor/ParameterText.h"
#include "tests/support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

using vantrelo::ParameterIds;

namespace
{
using vantrelo::test::makeProcessor;

// Looks a parameter up by id in the processor's tree; a missing id is reported with its id text.
juce::RangedAudioParameter& parameter (NewProjectAudioProcessor& p, vantrelo::ParameterId id)
{
    auto* param = p.getParameterTree().getParameter (id);
    EXPECT_NE (param, nullptr) << id.id();
    return *param;
}

// Converts a real value to the normalised form first because getText takes a 0..1 value; a length
// of 0 returns the parameter's own text unshortened.
juce::String textOf (NewProjectAudioProcessor& p, vantrelo::ParameterId id, float value)
{
    auto& param = parameter (p, id);
    return param.getText (param.convertTo0to1 (value), 0);
}

// getValueForText gives a normalised value, so the result has already been clamped by the range;
// for example, retrigger "1" comes back as 8, the range start.
float valueOfText (NewProjectAudioProcessor& p, vantrelo::ParameterId id, const char* text)
{
    auto& param = parameter (p, id);
    return param.convertFrom0to1 (param.getValueForText (text));
}

// Hosts address parameters by index, so order matters as well as ids; the id "detail" is shown to
// the user as "Threshold".
TEST (Parameters, LayoutHasTheTwentyOneParametersInOrder)
{
    struct Expected
    {
        const char* id;
        const char* name;
    };
    const Expected expected[] = {
        { "detail", "Threshold" },
        { "sensitivity", "Sensitivity" },
        { "retrigger", "ReTrigger" },
        { "leveling", "Leveling" },
        { "mix", "Mix" },
        { "output", "Output" },
        { "phaseInvert", "Phase Invert" },
        { "bypass", "Bypass" },
        { "liveMode", "Live Mode" },
        { "velocityCurve", "Velocity Curve" },
        { "velocityRangeStart", "Velocity Range Start" },
        { "velocityRangeEnd", "Velocity Range End" },
        { "rrMode", "RR Mode" },
        { "rrReset", "RR Reset" },
        { "inputHPF", "Input HPF" },
        { "inputLPF", "Input LPF" },
        { "sidechainGate", "Sidechain Gate" },
        { "instanceLinkEnable", "Instance Link Enable" },
        { "instanceLinkWindowMs", "Instance Link Window" },
        { "instanceLinkMode", "Instance Link Mode" },
        { "inputGain", "Input Gain" },
    };

    auto p = makeProcessor();
    const auto& params = p->getParameters();
    // ASSERT stops the test here, because the loop indexes both params and expected up to 21.
    ASSERT_EQ (params.size(), 21);
    for (int i = 0; i < 21; ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), expected[i].id) << i;
        EXPECT_EQ (ranged->getName (100), expected[i].name) << i;
        // Labels are empty; units such as " ms" or " dB" come from each parameter's own text
        // instead, as the tests below show.
        EXPECT_EQ (ranged->getLabel(), juce::String()) << i;
        EXPECT_EQ (ranged->getVersionHint(), 0) << i;
    }
    // The tree's state ValueTree has this type, which is the type of the root of any saved state.
    EXPECT_EQ (p->getParameterTree().state.getType().toString(), "PARAMETERS");
}

// Only ranged numeric parameters are listed; the choice and on/off parameters are not part of this
// table.
TEST (Parameters, RangesAndDefaults)
{
    struct Row
    {
        vantrelo::ParameterId id;
        // An interval of 0 means a continuous range; a skew below 1, as on the two filters, gives
        // more of the control's travel to low frequencies.
        float start, end, interval, skew, defaultValue;
    };
    const Row rows[] = {
        { ParameterIds::detail, 0, 1, 0.001f, 1, 0.5f },
        { ParameterIds::sensitivity, 0, 0.8f, 0.001f, 1, 0.4f },
        { ParameterIds::retrigger, 8, 250, 1, 1, 15 },
        { ParameterIds::leveling, 0, 1, 0.001f, 1, 0 },
        { ParameterIds::mix, 0, 1, 0.001f, 1, 1 },
        { ParameterIds::output, -24, 12, 0.1f, 1, 0 },
        { ParameterIds::velocityCurve, -1, 1, 0.001f, 1, 0 },
        { ParameterIds::velocityRangeStart, 0, 1, 0.001f, 1, 0 },
        { ParameterIds::velocityRangeEnd, 0, 1, 0.001f, 1, 1 },
        { ParameterIds::inputHPF, 24, 2000, 0, 0.35f, 58 },
        { ParameterIds::inputLPF, 1000, 20000, 0, 0.35f, 20000 },
        { ParameterIds::sidechainGate, 0, 1, 0.001f, 1, 0 },
        { ParameterIds::instanceLinkWindowMs, 2, 40, 0.1f, 1, 14 },
        { ParameterIds::inputGain, -24, 24, 0.1f, 1, 0 },
    };

    auto p = makeProcessor();
    for (const auto& row : rows)
    {
        auto& param = parameter (*p, row.id);
        const auto& range = param.getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start) << row.id;
        EXPECT_FLOAT_EQ (range.end, row.end) << row.id;
        EXPECT_FLOAT_EQ (range.interval, row.interval) << row.id;
        EXPECT_FLOAT_EQ (range.skew, row.skew) << row.id;
        EXPECT_FALSE (range.symmetricSkew) << row.id;
        // The default is checked twice: once as the parameter's normalised default mapped back to
        // the range, and once as the raw atomic value that processing code reads.
        EXPECT_NEAR (param.convertFrom0to1 (param.getDefaultValue()), row.defaultValue, 1.0e-4f) << row.id;
        EXPECT_NEAR (p->getParameterTree().getRawParameterValue (row.id)->load(), row.defaultValue, 1.0e-4f) << row.id;
    }
}

TEST (Parameters, DefaultsAsTheHostShowsThem)
{
    // Each parameter's default in the form a host displays it; choice parameters show the name of
    // their default choice.
    const std::pair<vantrelo::ParameterId, const char*> rows[] = {
        { ParameterIds::detail, "50" },
        { ParameterIds::sensitivity, "50" },
        { ParameterIds::retrigger, "15 ms" },
        { ParameterIds::leveling, "0 %" },
        { ParameterIds::mix, "100 %" },
        { ParameterIds::output, "0.0 dB" },
        { ParameterIds::velocityCurve, "0" },
        { ParameterIds::inputHPF, "58Hz" },
        { ParameterIds::inputLPF, "20.0kHz" },
        { ParameterIds::sidechainGate, "0 %" },
        { ParameterIds::instanceLinkWindowMs, "14.0 ms" },
        { ParameterIds::inputGain, "0.0 dB" },
        { ParameterIds::rrMode, "Cycle" },
        { ParameterIds::rrReset, "Host Transport" },
        { ParameterIds::instanceLinkMode, "Off" },
        { ParameterIds::phaseInvert, "Off" },
        { ParameterIds::velocityRangeStart, "0.000" },
        { ParameterIds::velocityRangeEnd, "1.000" },
    };

    auto p = makeProcessor();
    for (const auto& [id, text] : rows)
    {
        auto& param = parameter (*p, id);
        // Sensitivity's default of 0.4 shows as "50", like the threshold's 0.5, because the
        // display is a percentage of the 0.8 range end.
        EXPECT_EQ (param.getText (param.getDefaultValue(), 0), juce::String (text)) << id;
    }
}

// Calls the formatting functions directly, outside the parameters, then checks that the parameters
// give the same text.
TEST (Parameters, ValueToText)
{
    namespace pt = vantrelo::parameterText;
    struct Row
    {
        // Each row names the formatting function it tests, so one loop can cover all of them.
        juce::String (*function) (float);
        float value;
        const char* text;
    };
    // Worked cases: threshold 1.5 clamps to "100"; sensitivity 0.3 / 0.8 gives 37.5; velocity
    // curve -0.125 gives "-12" and 0.015 gives "2"; the low pass shows 5250 Hz as "5.3kHz".
    const Row rows[] = {
        { pt::thresholdText, 0.5f, "50" },
        { pt::thresholdText, 0.123f, "12.3" },
        { pt::thresholdText, 1.5f, "100" },
        { pt::sensitivityText, 0.4f, "50" },
        { pt::sensitivityText, 0.3f, "37.5" },
        { pt::sensitivityText, 0.001f, "0.125" },
        { pt::sensitivityText, 0.8f, "100" },
        { pt::retriggerText, 15.0f, "15 ms" },
        { pt::retriggerText, 250.0f, "250 ms" },
        { pt::percentText, 0.5f, "50 %" },
        { pt::percentText, 0.333f, "33.3 %" },
        { pt::percentText, 1.0f, "100 %" },
        { pt::decibelText, 0.0f, "0.0 dB" },
        { pt::decibelText, -3.5f, "-3.5 dB" },
        { pt::decibelText, 12.0f, "12.0 dB" },
        { pt::velocityCurveText, -0.5f, "-50" },
        { pt::velocityCurveText, -0.125f, "-12" },
        { pt::velocityCurveText, 0.015f, "2" },
        { pt::highPassText, 58.0f, "58Hz" },
        { pt::highPassText, 57.5f, "58Hz" },
        { pt::highPassText, 58.5f, "58Hz" },
        { pt::highPassText, 2000.0f, "2000Hz" },
        { pt::lowPassText, 20000.0f, "20.0kHz" },
        { pt::lowPassText, 5250.0f, "5.3kHz" },
        { pt::lowPassText, 1000.0f, "1.0kHz" },
        { pt::linkWindowText, 14.0f, "14.0 ms" },
        { pt::linkWindowText, 2.5f, "2.5 ms" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (row.function (row.value), juce::String (row.text)) << row.value;

    // The parameters show their values through these functions.
    auto p = makeProcessor();
    // Each call goes through textOf, so this line and the five below it check that the parameter's
    // getText reaches the matching function above.
    EXPECT_EQ (textOf (*p, ParameterIds::sensitivity, 0.3f), "37.5");
    EXPECT_EQ (textOf (*p, ParameterIds::leveling, 0.333f), "33.3 %");
    EXPECT_EQ (textOf (*p, ParameterIds::output, -3.5f), "-3.5 dB");
    EXPECT_EQ (textOf (*p, ParameterIds::inputLPF, 5250.0f), "5.3kHz");
    EXPECT_EQ (textOf (*p, ParameterIds::velocityCurve, -0.5f), "-50");
    EXPECT_EQ (textOf (*p, ParameterIds::retrigger, 100.0f), "100 ms");
}

// Parses typed text through the host interface, so each result is clamped and snapped by the
// parameter's range.
TEST (Parameters, TextToValueThroughTheHostInterface)
{
    struct Row
    {
        vantrelo::ParameterId id;
        const char* text;
        float value;
    };
    // The threshold accepts plain numbers or percentages (75 gives 0.75) and also decibels read
    // from the threshold table. Decibels beyond the table clamp (-60 gives 1, +3 gives 0), and
    // unreadable text such as "loud" ends at 0.
    const Row rows[] = {
        { ParameterIds::detail, "75", 0.75f },
        { ParameterIds::detail, "75%", 0.75f },
        { ParameterIds::detail, "-8.5 dB", 0.0f },
        { ParameterIds::detail, "-19db", 0.5f },
        { ParameterIds::detail, "-46 dB", 1.0f },
        { ParameterIds::detail, "-60 dB", 1.0f },
        { ParameterIds::detail, "+3 dB", 0.0f },
        { ParameterIds::detail, "loud", 0.0f },
        { ParameterIds::detail, "-20 dB", 0.529f },
        { ParameterIds::sensitivity, "50", 0.4f },
        { ParameterIds::sensitivity, "100 %", 0.8f },
        { ParameterIds::sensitivity, "150", 0.8f },
        { ParameterIds::sensitivity, "-20", 0.0f },
        { ParameterIds::retrigger, "40 ms", 40.0f },
        { ParameterIds::retrigger, "1", 8.0f },
        { ParameterIds::leveling, "50 %", 0.5f },
        { ParameterIds::mix, "25", 0.25f },
        { ParameterIds::output, "-6 dB", -6.0f },
        { ParameterIds::inputGain, "30", 24.0f },
        { ParameterIds::velocityCurve, "-50", -0.5f },
        { ParameterIds::velocityCurve, "300", 1.0f },
        { ParameterIds::inputLPF, "5 kHz", 5000.0f },
        { ParameterIds::inputLPF, "5kHz", 5000.0f },
        { ParameterIds::inputLPF, "500", 1000.0f },
        { ParameterIds::inputLPF, " 12000 ", 12000.0f },
        { ParameterIds::inputHPF, "10", 24.0f },
        { ParameterIds::inputHPF, "120", 120.0f },
        { ParameterIds::instanceLinkWindowMs, "50", 40.0f },
        { ParameterIds::instanceLinkWindowMs, "1.5", 2.0f },
        { ParameterIds::sidechainGate, "10 %", 0.1f },
    };

    auto p = makeProcessor();
    // The 1e-3 tolerance covers the round trip through the normalised value and interval snapping,
    // for example -20 dB giving about 0.5286.
    for (const auto& row : rows)
        EXPECT_NEAR (valueOfText (*p, row.id, row.text), row.value, 1.0e-3f) << row.id << " \"" << row.text << "\"";
}

// Calls the static parsers directly, so out-of-range results are not yet clamped by a parameter
// range.
TEST (Parameters, TextFunctionsBeforeTheFrameworkLimitsThem)
{
    // -20 dB is 1 dB past the -19 dB point at 0.5; on this stretch 3.5 dB spans 0.1 of the
    // control, so the result is 0.5 + 0.1 / 3.5, about 0.5286.
    EXPECT_NEAR (NewProjectAudioProcessor::thresholdFromText ("-20 dB"), 0.5f + (1.0f / 3.5f) * 0.1f, 1.0e-6f);
    EXPECT_FLOAT_EQ (NewProjectAudioProcessor::thresholdFromText ("-19 DB"), 0.5f);
    EXPECT_FLOAT_EQ (NewProjectAudioProcessor::thresholdFromText ("  42 %  "), 0.42f);
    EXPECT_FLOAT_EQ (NewProjectAudioProcessor::sensitivityFromText ("50 %"), 0.4f);
    // Suffixes match regardless of case, and "kHz" multiplies by 1000.
    EXPECT_FLOAT_EQ (NewProjectAudioProcessor::frequencyFromText ("2.5 KHZ"), 2500.0f);
    // Unreadable frequency text gives 1000, which is the low pass range start.
    EXPECT_FLOAT_EQ (NewProjectAudioProcessor::frequencyFromText ("abc"), 1000.0f);
}

TEST (Parameters, ThresholdTableAndSensitivityCurve)
{
    // Inputs outside 0..1 clamp to the table ends: -1 gives -8.5 dB, as 0 does, and 2 gives -46
    // dB, as 1 does.
    const std::pair<float, float> table[] = {
        { 0.0f, -8.5f }, { 0.5f, -19.0f }, { 0.25f, -13.0f }, { 0.95f, -42.0f }, { 1.0f, -46.0f }, { -1.0f, -8.5f }, { 2.0f, -46.0f },
    };
    for (const auto& [x, db] : table)
        EXPECT_NEAR (NewProjectAudioProcessor::thresholdToDecibels (x), db, 1.0e-5f) << x;

    // The curve runs from 0.22 at 0 to 1.0 at the range end of 0.8, with 0.6936 at the 0.4
    // default.
    EXPECT_NEAR (NewProjectAudioProcessor::sensitivityCurve (0.4f), 0.6936f, 1.0e-4f);
    EXPECT_FLOAT_EQ (NewProjectAudioProcessor::sensitivityCurve (0.0f), 0.22f);
    EXPECT_FLOAT_EQ (NewProjectAudioProcessor::sensitivityCurve (0.8f), 1.0f);

    // The text conversion is the inverse of the table.
    for (int i = 0; i <= 100; ++i)
    {
        const auto x = (float) i / 100.0f;
        const auto db = NewProjectAudioProcessor::thresholdToDecibels (x);
        // Prints the decibel value with 6 decimals and parses it back, checking at 101 points that
        // the parser inverts the table to within 1e-4.
        EXPECT_NEAR (NewProjectAudioProcessor::thresholdFromText (juce::String (db, 6) + " dB"), x, 1.0e-4f) << x;
    }
}
} // namespace
