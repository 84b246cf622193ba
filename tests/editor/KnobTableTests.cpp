// The editor's knobs made from the knob table (editor/KnobTable.h): each knob's caption, the parameter it
// is bound to, its tooltip and its click action come from the knob's line of the table.
#include "editor/KnobTable.h"
#include "tests/editor/EditorTestSupport.h"

#include <set>
#include <string>

namespace
{
using vantrelo::knobTable;
using vantrelo::KnobSpec;
using EditorKnobTable = vantrelo::test::EditorTest;

TEST_F (EditorKnobTable, EachKnobIsMadeFromItsLine)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess access (*editor);
    ASSERT_EQ ((size_t) NewProjectAudioProcessorEditor::numKnobs, knobTable.size());

    std::set<std::string> parameters;
    for (size_t k = 0; k < knobTable.size(); ++k)
    {
        const auto& spec = knobTable[k];
        SCOPED_TRACE (spec.caption);
        EXPECT_TRUE (parameters.insert (spec.parameter.id()).second); // one knob per parameter

        EXPECT_EQ (access.caption ((int) k).getText(), juce::String (spec.caption));

        // Bound to its parameter: the knob moves the parameter, and follows it.
        auto& knob = access.knob ((int) k);
        auto* parameter = processor->getParameterTree().getParameter (spec.parameter);
        ASSERT_NE (parameter, nullptr);
        const auto target = parameter->convertFrom0to1 (0.25f);
        knob.setValue (target, juce::sendNotificationSync);
        EXPECT_NEAR (parameter->getValue(), 0.25f, 0.01f);
        parameter->setValueNotifyingHost (0.75f);
        EXPECT_NEAR (knob.getValue(), parameter->convertFrom0to1 (0.75f), 0.01 * (knob.getMaximum() - knob.getMinimum()));

        // Its tooltip, on the knob and on its caption.
        for (const auto at : { knob.getBounds().getCentre(), access.caption ((int) k).getBounds().getCentre() })
        {
            const auto hit = access.tooltips().findAt (at);
            ASSERT_TRUE (hit.has_value());
            EXPECT_EQ (hit->key, "knob." + juce::String (spec.caption).toLowerCase());
            EXPECT_EQ (hit->text, juce::String (spec.tooltip));
        }

        // Only a knob whose line names a click action has one.
        auto* animated = dynamic_cast<vantrelo::AnimatedKnobSlider*> (&knob);
        ASSERT_NE (animated, nullptr);
        EXPECT_EQ (animated->onKnobClick != nullptr, spec.click != KnobSpec::Click::nothing);
    }

    // The knob whose line says so shows the velocity overlay on a click, and hides it on the next.
    for (size_t k = 0; k < knobTable.size(); ++k)
    {
        if (knobTable[k].click != KnobSpec::Click::toggleVelocityOverlay)
            continue;
        auto& knob = dynamic_cast<vantrelo::AnimatedKnobSlider&> (access.knob ((int) k));
        knob.onKnobClick (knob);
        EXPECT_EQ (access.velocityOverlayKnob(), &knob);
        knob.onKnobClick (knob);
        EXPECT_EQ (access.velocityOverlayKnob(), nullptr);
    }
}
} // namespace
