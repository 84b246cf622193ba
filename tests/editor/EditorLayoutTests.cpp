// The UI scale: the scale helpers, the layout at 100, 150 and 200 %, and choosing a scale in the
// call-out, which every open editor follows.
#include "editor/UiScale.h"
#include "platform/PlatformWindowSystem.h"
#include "tests/editor/EditorTestSupport.h"

// The framework's own rule of whether its process is the one in the foreground (its call-outs and menus
// close themselves when it is not), which the framework keeps in a header of its own.
#include <juce_gui_basics/detail/juce_WindowingHelpers.h>

#include <functional>

namespace
{
using vantrelo::test::EditorTest;
using Rect = juce::Rectangle<int>;

TEST (UiScaleHelpers, RoundHalvesToEven)
{
    struct Case
    {
        float value;
        int expected;
    };

    const Case cases[] = {
        { 34.5f, 34 }, { 109.5f, 110 }, { 0.5f, 0 }, { 1.5f, 2 }, { 2.5f, 2 }, { 22.5f, 22 }, { -0.5f, 0 },
        { -1.5f, -2 }, { -2.5f, -2 }, { 34.49f, 34 }, { 34.51f, 35 }, { 12.0f, 12 }, { -3.7f, -4 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (vantrelo::roundToIntEven (c.value), c.expected) << c.value;
}

TEST (UiScaleHelpers, ScaleByAFactorLimitedToOneToTwo)
{
    struct Case
    {
        float factor;
        float base;
        int scaledInt;
        float scaledFloat, stroke;
    };

    const Case cases[] = {
        { 1.5f, 23.0f, 34, 34.5f, 34.0f },  // a half rounds to even
        { 1.5f, 73.0f, 110, 109.5f, 110.0f },
        { 1.5f, 1.0f, 2, 1.5f, 2.0f },      // a stroke of base 1 at 150 %
        { 1.0f, 0.2f, 0, 0.2f, 1.0f },      // never thinner than 1
        { 3.0f, 10.0f, 20, 20.0f, 20.0f },  // factor above 2
        { 0.5f, 10.0f, 10, 10.0f, 10.0f },  // factor below 1
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (vantrelo::scaleIntByFactor (c.factor, (int) c.base), c.scaledInt) << c.factor << " " << c.base;
        EXPECT_FLOAT_EQ (vantrelo::scaleFloatByFactor (c.factor, c.base), c.scaledFloat) << c.factor << " " << c.base;
        EXPECT_FLOAT_EQ (vantrelo::scaleStrokeByFactor (c.factor, c.base), c.stroke) << c.factor << " " << c.base;
    }

    juce::Component component;
    EXPECT_FLOAT_EQ (vantrelo::getComponentUiScale (component), 1.0f);
    component.getProperties().set ("uiScale", 1.5);
    EXPECT_FLOAT_EQ (vantrelo::getComponentUiScale (component), 1.5f);
    component.getProperties().set ("uiScale", 3.0);
    EXPECT_FLOAT_EQ (vantrelo::getComponentUiScale (component), 2.0f);
}

TEST (UiScaleHelpers, TheLargestScaleThatFitsTheDisplay)
{
    struct Case
    {
        int preferred;
        Rect userArea;
        int expected;
    };

    const Case cases[] = {
        { 2, {}, 2 },                          // no display known
        { 2, { 0, 0, 1920, 1050 }, 2 },
        { 2, { 0, 0, 1400, 800 }, 2 },         // exactly
        { 2, { 0, 0, 1366, 728 }, 1 },
        { 2, { 0, 0, 1400, 799 }, 1 },
        { 1, { 0, 0, 1049, 1200 }, 0 },
        { 2, { 0, 0, 800, 600 }, 0 },
        { 0, { 0, 0, 640, 360 }, 0 },          // 100 % even when it does not fit
    };

    for (const auto& c : cases)
        EXPECT_EQ (NewProjectAudioProcessorEditor::largestUiScaleIndexThatFits (c.preferred, c.userArea), c.expected)
            << c.preferred << " in " << c.userArea.toString();
}

TEST (MatrixGridGeometry, FitsTheStripAndNarrowsItsCellsWhenTheStripIsNarrow)
{
    struct Case
    {
        Rect strip;
        float scale;
        float x, y, width, height, cellWidth, cellHeight, gap;
    };

    const Case cases[] = {
        { { 0, 70, 700, 66 }, 1.0f, 6.0f, 74.0f, 204.848f, 58.0f, 14.904f, 9.2f, 2.0f },
        { { 0, 140, 1400, 132 }, 2.0f, 12.0f, 148.0f, 409.696f, 116.0f, 29.808f, 18.4f, 4.0f },
        { { 0, 140, 1400, 132 }, 5.0f, 12.0f, 148.0f, 409.696f, 116.0f, 29.808f, 18.4f, 4.0f }, // factor limited to 2
        { { 10, 0, 100, 66 }, 1.0f, 16.0f, 4.0f, 94.0f, 58.0f, 68.0f / 12.0f, 9.2f, 2.0f },      // narrower than 1.62 allows
        { { 0, 0, 10, 66 }, 1.0f, 6.0f, 4.0f, 38.0f, 58.0f, 1.0f, 9.2f, 2.0f },                  // never below 1 pixel
        { { 0, 0, 700, 4 }, 1.0f, 6.0f, 4.0f, 12.0f * 3.62f + 2.0f, 0.0f, 1.62f, 1.0f, 2.0f },   // no height left
    };

    for (const auto& c : cases)
    {
        const auto grid = NewProjectAudioProcessorEditor::computeMatrixGrid (c.strip, c.scale);
        const auto where = c.strip.toString() + " at " + juce::String (c.scale);
        EXPECT_FLOAT_EQ (grid.x, c.x) << where;
        EXPECT_FLOAT_EQ (grid.y, c.y) << where;
        EXPECT_NEAR (grid.width, c.width, 1e-3f) << where;
        EXPECT_FLOAT_EQ (grid.height, c.height) << where;
        EXPECT_NEAR (grid.cellWidth, c.cellWidth, 1e-4f) << where;
        EXPECT_FLOAT_EQ (grid.cellHeight, c.cellHeight) << where;
        EXPECT_FLOAT_EQ (grid.gap, c.gap) << where;
    }
}

//==============================================================================
using EditorLayout = EditorTest;

TEST_F (EditorLayout, OpensAtThePresetsSize)
{
    struct Case
    {
        int preset;
        int width, height;
    };

    for (const auto& c : { Case { 0, 700, 400 }, Case { 1, 1050, 600 }, Case { 2, 1400, 800 } })
    {
        auto processor = makeProcessor();
        UserSettings::getProcessWide().publishUiScalePreset (c.preset);
        auto editor = openEditor (*processor);
        EXPECT_EQ (editor->getUiScaleIndex(), c.preset);
        EXPECT_EQ (editor->getWidth(), c.width) << "preset " << c.preset;
        EXPECT_EQ (editor->getHeight(), c.height) << "preset " << c.preset;
    }
}

// The scale that fits is judged on the display the editor's window is on (the one holding the most of
// it), not on the main display: a tick at preset 2 with two displays of the seams, the editor's window
// on one or the other.
TEST_F (EditorLayout, TheScaleFitsTheDisplayTheEditorIsOn)
{
    auto display = [] (juce::Rectangle<int> area, bool isMain)
    {
        juce::Displays::Display d;
        d.totalArea = area;
        d.userArea = area.withTrimmedBottom (40);
        d.isMain = isMain;
        d.scale = 1.0;
        d.dpi = 96.0;
        return d;
    };

    struct Case
    {
        const char* what;
        juce::Rectangle<int> main, other;
        juce::Point<int> editorAt;
        int expected;
    };

    const Case cases[] = {
        { "on the large main display", { 0, 0, 1920, 1080 }, { 1920, 0, 800, 600 }, { 100, 100 }, 2 },
        { "on the small other display", { 0, 0, 1920, 1080 }, { 1920, 0, 800, 600 }, { 1930, 10 }, 0 },
        { "mostly on the small other display", { 0, 0, 1920, 1080 }, { 1920, 0, 1100, 700 }, { 1600, 0 }, 1 },
        { "on the large other display", { 0, 0, 800, 600 }, { 800, 0, 1920, 1080 }, { 900, 50 }, 2 },
        { "mostly on the small main display", { 0, 0, 800, 600 }, { 800, 0, 1920, 1080 }, { -300, 0 }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeProcessor();
        UserSettings::getProcessWide().publishUiScalePreset (2);
        auto editor = openEditor (*processor);
        ASSERT_NE (editor, nullptr);
        EditorTestAccess access (*editor);
        const juce::Array<juce::Displays::Display> displays { display (c.main, true), display (c.other, false) };
        access.seams().displays = [&displays]() -> const juce::Array<juce::Displays::Display>& { return displays; };

        editor->setTopLeftPosition (c.editorAt);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_NE (editor->getPeer(), nullptr);
        vantrelo::test::syncFrameworkDisplay(); // the window is mapped before the first tick looks

        // A tick that rescales does nothing else; the next one finds the new size fitting.
        access.tick();
        access.tick();
        EXPECT_EQ (editor->getUiScaleIndex(), c.expected);
        editor->removeFromDesktop();
    }
}

TEST_F (EditorLayout, WorkedValuesAtEveryScale)
{
    struct Row
    {
        const char* item;
        std::function<Rect (EditorTestAccess&)> get;
        Rect at100, at150, at200;
    };

    const auto bounds = [] (auto member) { return [member] (EditorTestAccess& a) { return (a.*member)().getBounds(); }; };

    const Row rows[] = {
        { "editor", [] (EditorTestAccess& a) { return a.editor.getLocalBounds(); }, { 0, 0, 700, 400 }, { 0, 0, 1050, 600 }, { 0, 0, 1400, 800 } },
        { "matrix strip", [] (EditorTestAccess& a) { return a.layout().matrixStrip; }, { 0, 70, 700, 66 }, { 0, 105, 1050, 99 }, { 0, 140, 1400, 132 } },
        { "VEL CURVE panel", [] (EditorTestAccess& a) { return a.layout().velocityCurvePanel; }, { 250, 76, 116, 54 }, { 375, 114, 174, 81 }, { 500, 152, 232, 108 } },
        { "indicator strip", [] (EditorTestAccess& a) { return a.layout().indicatorStrip; }, { 371, 76, 318, 54 }, { 557, 114, 477, 81 }, { 742, 152, 636, 108 } },
        { "RR MODE cell", [] (EditorTestAccess& a) { return a.layout().rrModeCell; }, { 371, 76, 76, 25 }, { 557, 114, 114, 37 }, { 742, 152, 153, 50 } },
        { "NAME cell", [] (EditorTestAccess& a) { return a.layout().nameCell; }, { 611, 105, 76, 25 }, { 917, 157, 114, 37 }, { 1225, 210, 153, 50 } },
        { "NAME text field, under the cell's caption", [] (EditorTestAccess& a) { return a.nameEditor().getBounds(); }, { 615, 117, 68, 9 }, { 923, 175, 102, 13 }, { 1233, 234, 137, 18 } },
        { "SAMPLES", bounds (&EditorTestAccess::samplesButton), { 586, 24, 76, 23 }, { 879, 36, 114, 34 }, { 1171, 48, 153, 46 } },
        { "LINK button", bounds (&EditorTestAccess::linkButton), { 506, 24, 76, 23 }, { 759, 36, 114, 34 }, { 1010, 48, 153, 46 } },
        { "live-mode button", bounds (&EditorTestAccess::liveModeButton), { 479, 24, 23, 23 }, { 719, 36, 34, 34 }, { 956, 48, 46, 46 } },
        { "TRIM", bounds (&EditorTestAccess::trimButton), { 214, 76, 31, 9 }, { 321, 114, 46, 14 }, { 428, 152, 62, 18 } },
        { "UNDO", bounds (&EditorTestAccess::undoButton), { 214, 87, 31, 9 }, { 321, 131, 46, 14 }, { 428, 174, 62, 18 } },
        { "AUTO", bounds (&EditorTestAccess::autoButton), { 214, 98, 31, 9 }, { 321, 148, 46, 14 }, { 428, 197, 62, 18 } },
        { "V", bounds (&EditorTestAccess::velocityPriorityButton), { 214, 110, 15, 9 }, { 321, 164, 22, 14 }, { 428, 219, 30, 18 } },
        { "R", bounds (&EditorTestAccess::roundRobinPriorityButton), { 230, 110, 15, 9 }, { 345, 164, 22, 14 }, { 460, 219, 30, 18 } },
        { "slot 1", [] (EditorTestAccess& a) { return a.slotButton (0).getBounds(); }, { 214, 121, 7, 9 }, { 321, 181, 10, 14 }, { 428, 242, 14, 18 } },
        { "slot 4", [] (EditorTestAccess& a) { return a.slotButton (3).getBounds(); }, { 238, 121, 7, 9 }, { 357, 181, 10, 14 }, { 476, 242, 14, 18 } },
        { "scope", [] (EditorTestAccess& a) { return a.layout().scope; }, { 0, 136, 700, 136 }, { 0, 204, 1050, 204 }, { 0, 272, 1400, 272 } },
        { "INPUT knob", [] (EditorTestAccess& a) { return a.knob (0).getBounds(); }, { 34, 296, 73, 73 }, { 50, 443, 110, 110 }, { 68, 591, 146, 146 } },
        { "INPUT caption", [] (EditorTestAccess& a) { return a.caption (0).getBounds(); }, { 24, 361, 93, 24 }, { 36, 542, 139, 36 }, { 48, 722, 186, 48 } },
        { "OUTPUT knob", [] (EditorTestAccess& a) { return a.knob (6).getBounds(); }, { 592, 296, 73, 73 }, { 884, 443, 110, 110 }, { 1184, 591, 146, 146 } },
        { "meters", [] (EditorTestAccess& a) { return a.layout().meters; }, { 648, 278, 46, 108 }, { 972, 417, 69, 162 }, { 1296, 556, 92, 216 } },
        { "UI-scale button", bounds (&EditorTestAccess::uiScaleButton), { 690, 390, 8, 8 }, { 1035, 585, 12, 12 }, { 1380, 780, 16, 16 } },
    };

    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess access (*editor);

    for (const auto index : { 0, 1, 2 })
    {
        editor->setUiScaleIndex (index, false);

        for (const auto& row : rows)
        {
            const auto expected = index == 0 ? row.at100 : (index == 1 ? row.at150 : row.at200);
            EXPECT_EQ (row.get (access), expected) << row.item << " at index " << index << ": " << row.get (access).toString();
        }

        // At 100 % the captions overlap the bottom of the knobs by 8 pixels.
        if (index == 0)
        {
            EXPECT_EQ (access.knob (3).getBottom(), 400 - 31);
            EXPECT_EQ (access.caption (3).getY(), 400 - 39);
        }

        // Every scaled control carries the factor for its look-and-feel.
        EXPECT_EQ ((double) access.slotButton (2).getProperties()["uiScale"], (double) access.scale());
        EXPECT_EQ ((double) access.knob (1).getProperties()["uiScale"], (double) access.scale());
        EXPECT_FLOAT_EQ (access.caption (0).getFont().getHeight(), 10.0f * access.scale());
    }
}

//==============================================================================
// Choosing a scale in the call-out.
using UiScaleCallout = EditorTest;

TEST_F (UiScaleCallout, ChoosingAScaleResizesSavesOnceAndOtherEditorsFollowWithoutSaving)
{
    auto firstProcessor = makeProcessor();
    auto secondProcessor = makeProcessor();
    auto first = openEditor (*firstProcessor);
    auto second = openEditor (*secondProcessor);
    EditorTestAccess access (*first), otherAccess (*second);
    ASSERT_FALSE (settingsFile().exists());

    const auto choose = [&] (int row)
    {
        access.uiScaleButton().onClick();
        ASSERT_TRUE (access.isCalloutOpen());
        auto* content = access.calloutContent();
        ASSERT_NE (content, nullptr);
        EXPECT_EQ (content->getWidth(), vantrelo::roundToIntEven (76.0f * access.scale()));
        EXPECT_EQ (content->getHeight(), vantrelo::roundToIntEven (78.0f * access.scale()));
        releaseMouseAt (*content, content->getRowBounds (row).getCentre());
        EXPECT_FALSE (access.isCalloutOpen());
        EXPECT_EQ (access.callout(), nullptr);
        finishDismissedModalComponents();
    };

    choose (1);
    EXPECT_EQ (first->getUiScaleIndex(), 1);
    EXPECT_EQ (first->getBounds(), Rect (0, 0, 1050, 600));
    ASSERT_TRUE (settingsFile().existsAsFile());
    EXPECT_TRUE (settingsFile().loadFileAsString().contains ("name=\"uiScalePreset\" val=\"1\""));
    EXPECT_EQ (UserSettings::getProcessWide().getUiScalePreset(), 1);

    // Nothing writes the file again: neither the same choice nor the other editor following.
    ASSERT_TRUE (settingsFile().deleteFile());
    choose (1);
    EXPECT_EQ (first->getBounds(), Rect (0, 0, 1050, 600));

    EXPECT_EQ (second->getWidth(), 700);
    const auto ticks = otherAccess.tickCount();
    otherAccess.tick();
    EXPECT_EQ (otherAccess.tickCount(), ticks + 1);
    EXPECT_EQ (second->getUiScaleIndex(), 1);
    EXPECT_EQ (second->getBounds(), Rect (0, 0, 1050, 600));
    EXPECT_EQ (otherAccess.layout().scope, Rect (0, 204, 1050, 204));
    EXPECT_FALSE (settingsFile().exists());

    // Back to 100 %: saved again, and followed.
    choose (0);
    EXPECT_EQ (first->getBounds(), Rect (0, 0, 700, 400));
    EXPECT_TRUE (settingsFile().loadFileAsString().contains ("name=\"uiScalePreset\" val=\"0\""));
    otherAccess.tick();
    EXPECT_EQ (second->getBounds(), Rect (0, 0, 700, 400));
}

TEST_F (UiScaleCallout, TheButtonOpensAndClosesTheCallout)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess access (*editor);

    access.uiScaleButton().onClick();
    ASSERT_TRUE (access.isCalloutOpen());
    auto* box = access.callout();
    ASSERT_NE (box, nullptr);
    // A child of the editor, not a window of its own, inside it above the button, which it leaves uncovered.
    EXPECT_FALSE (box->isOnDesktop());
    EXPECT_EQ (box->getParentComponent(), editor.get());
    EXPECT_TRUE (editor->getLocalBounds().contains (box->getBounds())) << box->getBounds().toString();
    EXPECT_FALSE (box->getBounds().intersects (access.uiScaleButton().getBounds())) << box->getBounds().toString();
    EXPECT_EQ (access.calloutContent()->selectedRow, 0);

    // A second open while open does nothing.
    editor->toggleUiScaleCallout (true);
    EXPECT_EQ (access.callout(), box);

    access.uiScaleButton().onClick();
    EXPECT_FALSE (access.isCalloutOpen());
    EXPECT_EQ (access.callout(), nullptr);
    EXPECT_EQ (editor->getUiScaleIndex(), 0);
}

TEST_F (UiScaleCallout, AClickOutsideClosesTheCalloutAndClearsTheEditorsState)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess access (*editor);

    access.uiScaleButton().onClick();
    auto* box = access.callout();
    ASSERT_NE (box, nullptr);
    const juce::Component::SafePointer<juce::Component> content (access.calloutContent());

    // The framework dismisses the box on a click elsewhere; it goes with its content at the next turn of
    // the message loop, and the content reports it.
    box->inputAttemptWhenModal();
    finishDismissedModalComponents();
    EXPECT_EQ (content.getComponent(), nullptr);
    EXPECT_FALSE (access.isCalloutOpen());
    EXPECT_EQ (access.callout(), nullptr);
    EXPECT_EQ (editor->getUiScaleIndex(), 0);
    EXPECT_FALSE (settingsFile().exists());

    // It opens again.
    access.uiScaleButton().onClick();
    EXPECT_TRUE (access.isCalloutOpen());
}

// The call-out (a window of its own) closes itself once its process is no longer the one the user works
// in. A plug-in's editor never takes the keyboard focus from its host on a press, so the plug-in counts as
// in the foreground while the host's window around its view has the focus, and not while another window has
// it; the call-out and the framework's menus stay open over the host's window.
TEST_F (UiScaleCallout, AnEditorInAHostsWindowIsInTheForegroundWhileThatWindowHasTheKeys)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess access (*editor);

    // The host's window with the editor's own window inside it, and a window of another program.
    juce::Component host, elsewhere;
    for (auto* window : { &host, &elsewhere })
    {
        window->setBounds (editor->getBounds());
        window->setOpaque (true);
        window->addToDesktop (0);
        window->setVisible (true);
        ASSERT_NE (window->getPeer(), nullptr);
    }
    editor->setVisible (true);
    editor->addToDesktop (0, host.getPeer()->getNativeHandle());
    const juce::ErasedScopeGuard detach ([&] { editor->removeFromDesktop(); }); // before the host's window goes
    vantrelo::test::syncFrameworkDisplay(); // every window mapped

    access.uiScaleButton().onClick();
    auto* box = access.callout();
    ASSERT_NE (box, nullptr);

    struct Case
    {
        const char* what;
        juce::Component* focused;
        bool foreground;
    };
    const Case cases[] = {
        { "the host's window", &host, true },
        { "another program's window", &elsewhere, false },
        { "the host's window again", &host, true },
    };
    vantrelo::platform::WindowSystemAccess keys;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (keys.takeKeyboardFocus (c.focused->getPeer()->getNativeHandle()));
        EXPECT_EQ (juce::detail::WindowingHelpers::isEmbeddedInForegroundProcess (box), c.foreground);
    }
    keys.giveBackKeyboardFocus();
    editor->toggleUiScaleCallout (false);
}

TEST (UiScaleCalloutContentRows, RowsAndTheRowUnderAPoint)
{
    struct Case
    {
        float scale;
        juce::Point<int> point;
        int row;
    };

    // 100 %: margin 8, rows of 18 from y 8; 200 %: margin 16, rows of 36.
    const Case cases[] = {
        { 1.0f, { 8, 8 }, 0 },   { 1.0f, { 7, 8 }, -1 },   { 1.0f, { 67, 8 }, 0 },  { 1.0f, { 68, 8 }, -1 },
        { 1.0f, { 30, 25 }, 0 }, { 1.0f, { 30, 26 }, 1 },  { 1.0f, { 30, 61 }, 2 }, { 1.0f, { 30, 62 }, -1 },
        { 1.0f, { 30, 7 }, -1 }, { 2.0f, { 16, 16 }, 0 },  { 2.0f, { 30, 52 }, 1 }, { 2.0f, { 30, 124 }, -1 },
    };

    for (const auto& c : cases)
    {
        vantrelo::UiScaleCalloutContent content (0, c.scale);
        EXPECT_EQ (content.getRowAt (c.point.x, c.point.y), c.row) << c.scale << " " << c.point.toString();
    }

    vantrelo::UiScaleCalloutContent content (2, 1.5f);
    EXPECT_EQ (content.getBounds(), Rect (0, 0, 114, 117));
    EXPECT_EQ (content.getRowBounds (2), Rect (12, 66, 90, 27));

    int dismissed = 0;
    {
        vantrelo::UiScaleCalloutContent counted (0, 1.0f);
        counted.onDismiss = [&dismissed] { ++dismissed; };
    }
    EXPECT_EQ (dismissed, 1);
}
} // namespace
