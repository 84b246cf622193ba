// Opening and closing editors: the editor-open counter, the children and their settings, the parameter
// bindings, and what a closed editor leaves behind.
#include "tests/editor/EditorTestSupport.h"

#include <atomic>

using vantrelo::ParameterIds;

namespace
{
using vantrelo::test::EditorTest;

// Counts every parameter change the processor reports to the host.
struct HostChangeCounter final : juce::AudioProcessorListener
{
    // Each report counts as one change, whatever the parameter index or value; the count is read
    // only after the listener has been removed.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    // Whole-processor change reports are ignored, so only parameter-value reports reach the count.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::atomic<int> changes { 0 };
};

using EditorLifecycle = EditorTest;

// Every open adds one and every close takes one away; the last block checks that the counter is
// floored at zero.
TEST_F (EditorLifecycle, TheEditorOpenCounterCountsEveryOpenEditorAndNeverGoesBelowZero)
{
    auto processor = makeProcessor();
    EXPECT_EQ (processor->getEditorOpenCount(), 0);

    auto first = openEditor (*processor);
    EXPECT_EQ (processor->getEditorOpenCount(), 1);
    auto second = openEditor (*processor);
    EXPECT_EQ (processor->getEditorOpenCount(), 2);
    first.reset();
    EXPECT_EQ (processor->getEditorOpenCount(), 1);
    second.reset();
    EXPECT_EQ (processor->getEditorOpenCount(), 0);

    // An editor that closes when the counter has already been brought to 0 leaves it there.
    auto third = openEditor (*processor);
    // This brings the counter to 0 while the third editor is still open. Its own close at the
    // reset below would then take the counter to -1 unless the decrement stops at zero.
    processor->editorClosed();
    EXPECT_EQ (processor->getEditorOpenCount(), 0);
    third.reset();
    EXPECT_EQ (processor->getEditorOpenCount(), 0);
}

TEST_F (EditorLifecycle, OpeningAnEditorChangesNoParameterAndTellsTheHostNothing)
{
    auto processor = makeProcessor();
    // Both parameters are looked up by ID, and the checks below stop the test before either is
    // dereferenced if it is missing.
    auto* phase = processor->getParameterTree().getParameter (ParameterIds::phaseInvert);
    auto* live = processor->getParameterTree().getParameter (ParameterIds::liveMode);
    ASSERT_NE (phase, nullptr);
    ASSERT_NE (live, nullptr);
    // Both parameters are set to 1 before opening, so the editor opens onto values away from the
    // defaults. A binding that pushed a button's own state back would then change a value and be
    // counted.
    phase->setValueNotifyingHost (1.0f);
    live->setValueNotifyingHost (1.0f);

    // A snapshot of every parameter's normalised value, in the order getParameters returns them,
    // compared index by index at the end.
    std::vector<float> before;
    for (auto* parameter : processor->getParameters())
        before.push_back (parameter->getValue());

    // The listener is added before the editor opens and removed only after it is reset, so
    // opening, one tick and closing are all covered.
    HostChangeCounter host;
    processor->addListener (&host);
    auto editor = openEditor (*processor);
    EditorTestAccess access (*editor);
    access.tick();
    editor.reset();
    processor->removeListener (&host);

    EXPECT_EQ (host.changes.load(), 0);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (processor->getParameters()[(int) i]->getValue(), before[i]) << processor->getParameters()[(int) i]->getName (64);
}

TEST_F (EditorLifecycle, TheBoundButtonsMirrorTheirParameters)
{
    auto processor = makeProcessor();
    // The values are set before the editor exists, so the toggle states checked below must come
    // from the bindings' initial read.
    processor->getParameterTree().getParameter (ParameterIds::phaseInvert)->setValueNotifyingHost (1.0f);
    processor->getParameterTree().getParameter (ParameterIds::liveMode)->setValueNotifyingHost (1.0f);
    processor->setSampleAutoTrim (true);

    auto editor = openEditor (*processor);
    EditorTestAccess access (*editor);
    EXPECT_TRUE (access.phaseButton().getToggleState());
    // The phase button mirrors its parameter even though the first layout hides it.
    EXPECT_FALSE (access.phaseButton().isVisible());
    EXPECT_TRUE (access.liveModeButton().getToggleState());
    EXPECT_TRUE (access.trimButton().getToggleState());
    // The framework tooltip was chosen before the binding: the studio text.
    EXPECT_TRUE (access.liveModeButton().getTooltip().startsWith ("Studio Mode is active."));

    // A knob follows its parameter.
    auto* mix = processor->getParameterTree().getParameter (ParameterIds::mix);
    // The value is given normalised. The knob holds the real value, e.g. convertFrom0to1 (0.25),
    // so both sides go through the same conversion.
    mix->setValueNotifyingHost (0.25f);
    EXPECT_FLOAT_EQ ((float) access.knob (5).getValue(), mix->convertFrom0to1 (0.25f));
}

TEST_F (EditorLifecycle, ChildrenAreAddedInOrderWithTheirTextsAndVisibility)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess access (*editor);

    // Every child, in the order added; the phase button is hidden by the first layout, and the live-mode
    // and LINK buttons are brought to the front by it, below the tooltip bubble, which stays on top.
    auto expected = access.childrenInAddOrder();
    // childrenInAddOrder lists all 49 children in the order they were added; this is the reference
    // for both the z-order and the rows below.
    ASSERT_EQ (expected.size(), 49u);
    std::vector<juce::Component*> zOrder (expected.begin(), expected.end());
    // Each of the three is removed and then appended in this order. The last appended is
    // frontmost, so the tooltip bubble ends above the LINK button, which ends above the live-mode
    // button.
    zOrder.erase (std::find (zOrder.begin(), zOrder.end(), &access.liveModeButton()));
    zOrder.erase (std::find (zOrder.begin(), zOrder.end(), &access.linkButton()));
    zOrder.erase (std::find (zOrder.begin(), zOrder.end(), &access.tooltips().getBubble()));
    zOrder.push_back (&access.liveModeButton());
    zOrder.push_back (&access.linkButton());
    zOrder.push_back (&access.tooltips().getBubble());

    // getChildComponent (0) is the back-most child, so the loop walks from back to front against
    // the rebuilt order.
    ASSERT_EQ (editor->getNumChildComponents(), 49);
    for (int i = 0; i < 49; ++i)
        EXPECT_EQ (editor->getChildComponent (i), zOrder[(size_t) i]) << "child " << i;

    struct Row
    {
        int index; // in the add order
        const char* text;
        const char* name;
        bool visible;
    };

    // Each index counts in the add order. The text is the button text for a Button, the label text
    // for a Label, and empty for any other child.
    const Row rows[] = {
        { 0, "INPUT", "", true },       { 3, "HOLD", "", true },        { 6, "OUTPUT", "", true },
        { 14, "SAMPLES", "Load Sample", true }, { 15, "", "", true },   { 16, "TRIM", "AUTO TRIM", true },
        { 17, "AUTO", "AUTO", true },   { 18, "V", "V", true },         { 19, "R", "R", true },
        { 20, "UNDO", "UNDO", true },   { 21, "1", "", true },          { 24, "4", "", true },
        { 25, "Live Mode", "Live Mode", true },  { 26, "LINK", "LINK", true },   { 27, "", "", false },
        { 28, "LOAD SAMPLES", "", false }, { 30, "LOAD BIN", "LOAD", false }, { 31, "", "CANCEL", false },
        { 32, "<", "<", false },        { 33, "UP", "UP", false },      { 34, "PLACES", "PLACES", false },
        { 35, "PREVIEW", "PREVIEW", false }, { 36, "ADD SEL", "ADD >", false }, { 37, "ADD ALL", "ADD ALL", false },
        { 38, "REMOVE", "< REMOVE", false }, { 39, "CLEAR", "CLEAR", false }, { 40, "BIN", "", false },
        { 41, "", "SampleBrowserColumn0", false }, { 44, "", "SampleBrowserColumn3", false },
        { 45, "", "SampleBrowserBin", false }, { 46, "", "InstanceLinkList", false }, { 47, "", "", false },
        { 48, "", "", false },
    };

    for (const auto& row : rows)
    {
        auto* child = expected[(size_t) row.index];
        juce::String text;
        // A child that is neither a Button nor a Label keeps an empty text, so its row expects "".
        if (auto* button = dynamic_cast<juce::Button*> (child))
            text = button->getButtonText();
        else if (auto* label = dynamic_cast<juce::Label*> (child))
            text = label->getText();

        EXPECT_EQ (text, juce::String (row.text)) << "child " << row.index;
        EXPECT_EQ (child->getName(), juce::String (row.name)) << "child " << row.index;
        EXPECT_EQ (child->isVisible(), row.visible) << "child " << row.index;
    }

    EXPECT_EQ (access.uiScaleButton().getComponentID(), "uiScaleButton");
    EXPECT_EQ (access.trimButton().getComponentID(), "autoTrimButton");
    EXPECT_EQ (access.liveModeButton().getComponentID(), "liveModeButton");
    EXPECT_EQ (access.phaseButton().getComponentID(), "phaseButton");
    // UNDO starts disabled, since nothing has been done yet when the editor opens.
    EXPECT_FALSE (access.undoButton().isEnabled());

    // Which buttons toggle on a click.
    const std::pair<juce::Button*, bool> toggles[] = {
        { &access.samplesButton(), false }, { &access.uiScaleButton(), false }, { &access.trimButton(), true },
        { &access.autoButton(), false },    { &access.velocityPriorityButton(), true },
        { &access.roundRobinPriorityButton(), true }, { &access.slotButton (0), true }, { &access.slotButton (3), true },
        { &access.liveModeButton(), true }, { &access.linkButton(), false }, { &access.phaseButton(), true },
    };
    // The trailing underscore keeps the bound name apart from the array called toggles.
    for (const auto& [button, toggles_] : toggles)
        EXPECT_EQ (button->getClickingTogglesState(), toggles_) << button->getName();

    // The editor's timer runs from the moment it opens; other tests drive it by hand through tick.
    EXPECT_TRUE (access.isTimerRunning());
    EXPECT_EQ (access.knob (0).getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
}

TEST_F (EditorLifecycle, FiftyOpenAndCloseCyclesWithTheCalloutAndAPopupMenuOpenLeaveNoWindowBehind)
{
    auto processor = makeProcessor();
    auto& desktop = juce::Desktop::getInstance();
    // The top-level windows before any cycle; each cycle must return to exactly this count.
    const auto windowsBefore = desktop.getNumComponents();

    for (int cycle = 0; cycle < 50; ++cycle)
    {
        auto editor = openEditor (*processor);
        EditorTestAccess access (*editor);
        // The editor is put on the desktop so that it counts as a window, alongside the menu.
        editor->addToDesktop (0);
        editor->setVisible (true);

        access.uiScaleButton().onClick();
        ASSERT_TRUE (access.isCalloutOpen());
        // A SafePointer reads as null once the box is deleted, so checking it after the reset
        // cannot touch freed memory.
        const juce::Component::SafePointer<juce::Component> box (access.callout());
        ASSERT_NE (box, nullptr);

        juce::PopupMenu menu;
        menu.addItem (1, "an item");
        // The asynchronous menu opens a window of its own, hence two more desktop components. The
        // call-out box is a child of the editor and adds none.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&access.samplesButton()));
        ASSERT_EQ (desktop.getNumComponents(), windowsBefore + 2) << "the editor and the menu (the call-out box is inside the editor)";

        access.tick();
        // Resetting the editor must close the open menu window and delete the call-out box in the
        // same cycle.
        editor.reset();
        ASSERT_EQ (desktop.getNumComponents(), windowsBefore) << "cycle " << cycle;
        ASSERT_EQ (box, nullptr) << "the call-out box goes with the editor, cycle " << cycle;
    }

    // Fifty opens matched by fifty closes leave the counter at zero.
    EXPECT_EQ (processor->getEditorOpenCount(), 0);
}
} // namespace
