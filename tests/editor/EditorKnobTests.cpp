// The knobs: the click gesture against drags (input routed through a real window, as the framework
// delivers it), the parameter gestures around both, the eased hover and active amounts, and the value
// text shown in the value pill.
#include "editor/AnimatedKnobSlider.h"
#include "editor/EditorLookAndFeels.h"
#include "tests/editor/EditorTestSupport.h"

using vantrelo::ParameterIds;

namespace
{
using vantrelo::AnimatedKnobSlider;
using vantrelo::test::EditorTest;

constexpr int levelingKnob = 4;

// Counts the begin and end of every change gesture of one parameter, as a host sees them.
struct GestureCounter final : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override
    {
        if (starting)
        {
            ++begun;
            maxOpen = juce::jmax (maxOpen, begun - ended);
        }
        else
        {
            ++ended;
        }
    }

    juce::AudioProcessorParameter& parameter;
    int begun = 0, ended = 0, maxOpen = 0;
};

// The mouse, moved and pressed through the window's peer: the framework finds the component under it,
// tracks the drag and sends the component its events, exactly as for the system's own mouse events.
class WindowMouse
{
public:
    explicit WindowMouse (juce::Component& window) : peer (*window.getPeer()) {}

    void moveTo (juce::Point<float> p) { send (p, {}); }
    void press (juce::Point<float> p) { send (p, juce::ModifierKeys::leftButtonModifier); }
    void dragTo (juce::Point<float> p) { send (p, juce::ModifierKeys::leftButtonModifier); }
    void release (juce::Point<float> p) { send (p, {}); }
    // Lets more than the double-click time pass, so that the next press is a press of its own.
    void pause() { time += 1000; }

private:
    void send (juce::Point<float> p, juce::ModifierKeys mods)
    {
        time += 20;
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    juce::ComponentPeer& peer;
    juce::int64 time = juce::Time::currentTimeMillis();
};

class EditorKnob : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        processor = makeProcessor();
        editor = openEditor (*processor);
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_NE (editor->getPeer(), nullptr);
        mouse = std::make_unique<WindowMouse> (*editor);
    }

    void TearDown() override
    {
        mouse.reset();
        editor.reset();
        processor.reset();
        EditorTest::TearDown();
    }

    AnimatedKnobSlider& knob (int k)
    {
        auto* animated = dynamic_cast<AnimatedKnobSlider*> (&EditorTestAccess (*editor).knob (k));
        EXPECT_NE (animated, nullptr);
        return *animated;
    }

    // A point of the knob in the window's coordinates.
    juce::Point<float> inWindow (int k, juce::Point<float> offsetFromCentre)
    {
        return knob (k).getBounds().getCentre().toFloat() + offsetFromCentre;
    }

    std::unique_ptr<NewProjectAudioProcessor> processor;
    std::unique_ptr<NewProjectAudioProcessorEditor> editor;
    std::unique_ptr<WindowMouse> mouse;
};

TEST_F (EditorKnob, AClickWithoutDragCallsTheKnobsClickOnceAndEveryPressIsOneParameterGesture)
{
    using P = juce::Point<float>;

    struct Case
    {
        const char* what;
        std::vector<P> dragPath; // offsets from the press point, in order; the release is at the last one
        bool click;
    };

    const Case cases[] = {
        { "press and release in place", {}, true },
        { "a wobble within 3 px", { P (1, 0), P (2, 1), P (0, 2), P (1, 1) }, true },
        { "exactly 3 px away", { P (3, 0) }, true },
        { "2.83 px away (rounds to 3)", { P (2, 2) }, true },
        { "2.5 px away (rounds to 2)", { P (0, 2.5f) }, true },
        { "3.5 px away (rounds to 4)", { P (3.5f, 0) }, false },
        { "3.61 px away (rounds to 4)", { P (3, 2) }, false },
        { "4 px away and back", { P (2, 0), P (4, 0), P (2, 0), P (0, 0) }, false },
        { "a drag of 40 px", { P (0, -10), P (0, -20), P (0, -40) }, false },
    };

    auto& leveling = knob (levelingKnob);
    int clicks = 0;
    AnimatedKnobSlider* clicked = nullptr;
    leveling.onKnobClick = [&] (AnimatedKnobSlider& k)
    {
        ++clicks;
        clicked = &k;
    };

    auto* parameter = processor->getParameterTree().getParameter (ParameterIds::leveling);
    ASSERT_NE (parameter, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GestureCounter gestures (*parameter);
        clicks = 0;
        clicked = nullptr;
        const auto start = inWindow (levelingKnob, {});

        mouse->pause();
        mouse->moveTo (start);
        mouse->press (start);
        EXPECT_TRUE (leveling.clickCandidate);
        EXPECT_EQ (gestures.begun, 1);

        auto last = start;
        for (const auto offset : c.dragPath)
            mouse->dragTo (last = start + offset);

        mouse->release (last);

        EXPECT_EQ (clicks, c.click ? 1 : 0);
        EXPECT_EQ (clicked, c.click ? &leveling : nullptr);
        EXPECT_FALSE (leveling.clickCandidate);
        EXPECT_EQ (gestures.begun, 1);
        EXPECT_EQ (gestures.ended, 1);
        EXPECT_EQ (gestures.maxOpen, 1);
    }
}

TEST_F (EditorKnob, TheLevelingKnobsClickShowsAndHidesTheVelocityOverlay)
{
    EditorTestAccess access (*editor);
    const auto clickOn = [this] (int k)
    {
        mouse->pause();
        mouse->moveTo (inWindow (k, {}));
        mouse->press (inWindow (k, {}));
        mouse->release (inWindow (k, {}));
    };

    ASSERT_EQ (access.velocityOverlayKnob(), nullptr);
    clickOn (levelingKnob);
    EXPECT_EQ (access.velocityOverlayKnob(), &knob (levelingKnob));
    for (int tick = 0; tick < 40; ++tick)
        access.tick();
    EXPECT_GT (access.scopeView().getVelocityOverlayAmount(), 0.99f);

    clickOn (0); // INPUT has no click action
    EXPECT_EQ (access.velocityOverlayKnob(), &knob (levelingKnob));

    clickOn (levelingKnob);
    EXPECT_EQ (access.velocityOverlayKnob(), nullptr);
    for (int tick = 0; tick < 80; ++tick)
        access.tick();
    EXPECT_LT (access.scopeView().getVelocityOverlayAmount(), 0.01f);
}

TEST_F (EditorKnob, AClickLeavesTheValueAndADragMovesIt)
{
    auto& mix = knob (5);
    const auto before = mix.getValue();
    const auto centre = inWindow (5, {});

    mouse->moveTo (centre);
    mouse->press (centre);
    mouse->release (centre);
    EXPECT_EQ (mix.getValue(), before);

    mouse->pause();
    mouse->press (centre);
    mouse->dragTo (centre + juce::Point<float> (0, 30));
    mouse->release (centre + juce::Point<float> (0, 30));
    EXPECT_LT (mix.getValue(), before);
    EXPECT_FLOAT_EQ ((float) mix.getValue(), (float) processor->getParameterTree().getRawParameterValue (ParameterIds::mix)->load());
}

TEST_F (EditorKnob, AKnobWithoutAClickActionStillTakesPressesAndDrags)
{
    auto& input = knob (0);
    ASSERT_FALSE ((bool) input.onKnobClick);
    const auto centre = inWindow (0, {});

    mouse->moveTo (centre);
    mouse->press (centre);
    mouse->release (centre);
    EXPECT_FALSE (input.clickCandidate);
}

TEST_F (EditorKnob, HoverEasesTowardTheMouseAndActiveTowardTheOverlay)
{
    auto& k = knob (2);
    const auto elsewhere = juce::Point<float> (5.0f, 5.0f); // over the editor's background
    mouse->moveTo (elsewhere);

    struct Step
    {
        const char* what;
        bool mouseOver, hoverAllowed, overlayShown;
        float hover, active;
        bool hoverChanged, activeChanged;
    };

    // rates: hover 0.12 up and 0.06 down, active 0.18 both ways
    const Step steps[] = {
        { "mouse elsewhere", false, true, false, 0.0f, 0.0f, false, false },
        { "mouse over", true, true, false, 0.12f, 0.0f, true, false },
        { "still over", true, true, true, 0.2256f, 0.18f, true, true },
        { "call-out open: no hover", true, false, true, 0.212064f, 0.3276f, true, true },
        { "mouse gone", false, true, false, 0.19934016f, 0.268632f, true, true },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        mouse->moveTo (s.mouseOver ? inWindow (2, { 3.0f, 3.0f }) : elsewhere);
        EXPECT_EQ (k.isMouseOverOrDragging(), s.mouseOver);
        EXPECT_EQ (k.animateKnobHover (s.hoverAllowed), s.hoverChanged);
        EXPECT_EQ (k.animateKnobActive (s.overlayShown), s.activeChanged);
        EXPECT_FLOAT_EQ (k.hoverAmount, s.hover);
        EXPECT_FLOAT_EQ (k.activeAmount, s.active);
    }

    // The area the tick repaints: the knob's bounds grown by 4 base pixels (the DEPTH knob at 100 %).
    EXPECT_EQ (k.getBounds(), juce::Rectangle<int> (220, 296, 73, 73));
    EXPECT_EQ (k.getAnimatedRepaintArea(), juce::Rectangle<int> (216, 292, 81, 81));

    // Dragging counts as over even when the pointer leaves the knob.
    mouse->moveTo (inWindow (2, {}));
    mouse->press (inWindow (2, {}));
    mouse->dragTo (elsewhere);
    EXPECT_TRUE (k.isMouseOverOrDragging());
    const auto before = k.hoverAmount;
    k.animateKnobHover (true);
    EXPECT_GT (k.hoverAmount, before);
    mouse->release (elsewhere);
}

// The refresh tick lights a knob only while the pointer really is on it: the framework's hover ends with a
// mouse exit, which never arrives when the window is closed or hidden under the pointer, or when the
// pointer leaves while the window is not looking. Each row runs ticks with the framework's mouse over the
// knob and no exit, the real pointer (the seams') where the row puts it.
TEST_F (EditorKnob, TheTickLightsAKnobOnlyWhileThePointerIsReallyOnIt)
{
    auto& k = knob (2);
    auto access = EditorTestAccess (*editor);
    bool onWindow = true;
    juce::Point<int> pointer;
    access.seams().mousePosition = [&pointer] { return pointer; };
    access.seams().pointerOnWindow = [&onWindow] { return onWindow; };

    const auto onKnob = editor->localPointToGlobal (k.getBounds().getCentre());
    const auto offKnob = editor->localPointToGlobal (juce::Point<int> (5, 5));

    struct Row
    {
        const char* what;
        juce::Point<int> pointer;
        bool onWindow;
        bool lit; // the hover amount ends near 1, else near 0
    };
    const Row rows[] = {
        { "pointer on the knob", onKnob, true, true },
        { "window closed under the pointer", onKnob, false, false },
        { "window shown again, pointer on the knob", onKnob, true, true },
        { "pointer moved off the knob without an exit", offKnob, true, false },
    };

    mouse->moveTo (inWindow (2, {}));
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        pointer = row.pointer;
        onWindow = row.onWindow;
        for (int tick = 0; tick < 120; ++tick)
            access.tick();
        EXPECT_TRUE (k.isMouseOverOrDragging()) << "no exit arrived";
        if (row.lit)
            EXPECT_GT (k.hoverAmount, 0.99f);
        else
            EXPECT_LT (k.hoverAmount, 0.01f);
    }

    // A drag keeps the knob lit wherever the pointer goes.
    mouse->press (inWindow (2, {}));
    pointer = offKnob;
    onWindow = false;
    for (int tick = 0; tick < 120; ++tick)
        access.tick();
    EXPECT_GT (k.hoverAmount, 0.99f);
    mouse->release (inWindow (2, {}));
}

TEST (KnobEasing, StepsTowardTheTargetAndCountsOnlyChangesAboveAThousandth)
{
    struct Case
    {
        float from;
        bool towardOne;
        float rate, to;
        bool changed;
    };

    const Case cases[] = {
        { 0.0f, true, 0.12f, 0.12f, true },     { 1.0f, false, 0.2f, 0.8f, true },
        { 0.995f, true, 0.12f, 0.9956f, false }, // moved by 0.0006
        { 0.0f, false, 0.06f, 0.0f, false },    { 0.5f, true, 0.0f, 0.5f, false },
        { 0.0075f, false, 0.14f, 0.00645f, true }, // moved by 0.00105
    };

    for (const auto& c : cases)
    {
        auto amount = c.from;
        EXPECT_EQ (AnimatedKnobSlider::easeAmount (amount, c.towardOne, c.rate), c.changed) << c.from << " " << c.rate;
        EXPECT_FLOAT_EQ (amount, c.to) << c.from << " " << c.rate;
    }

    // At rate 0.12 an amount comes within 0.01 of 1 after 37 steps, not before.
    float amount = 0.0f;
    for (int step = 1; step <= 37; ++step)
    {
        AnimatedKnobSlider::easeAmount (amount, true, 0.12f);
        EXPECT_EQ (amount >= 0.99f, step == 37) << step;
    }
}

TEST (KnobValueText, TidiesTheFirstNumberToOneDecimal)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };

    const Case cases[] = {
        { "5.0 ms", "5 ms" },
        { "12.34 %", "12.3 %" },
        { "-0.04 dB", "0 dB" },      // no negative zero
        { "1,26", "1.3" },           // a decimal comma
        { "  +3.0 dB  ", "3 dB" },   // blanks trimmed, the plus sign dropped
        { "-inf dB", "-inf dB" },    // no digit after the sign
        { "  Off ", "Off" },         // no number at all
        { "", "" },
        { "-12.25 dB", "-12.2 dB" }, // an exact half goes to the even neighbour
        { "0.35", "0.3" },           // 0.35 is a little below a half in binary
        { "-3.96", "-4" },
        { "40", "40" },
        { "Gain 7.77x", "Gain 7.8x" },                  // text before and after the number stays
        { "1.2.3", "1.2.3" },                            // the run ends at the second separator
        { "2,5.5", "2.5.5" },
        { "5. ms", "5 ms" },                             // a separator without decimals
        { "+-3", "+-3" },                                // a sign alone is no number
        { "-", "-" },
        { "a-1.06b", "a-1.1b" },
        { "100 % wet", "100 % wet" },
        { "0.05 s and 2.25 s", "0.1 s and 2.25 s" },     // only the first number; 0.05 is above a half in binary
    };

    for (const auto& c : cases)
        EXPECT_EQ (vantrelo::tidyKnobValueText (c.text), juce::String (juce::CharPointer_UTF8 (c.expected))) << "\"" << c.text << "\"";
}
} // namespace
