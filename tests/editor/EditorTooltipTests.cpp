// The editor's tooltips (what lies under the mouse, the delay, the bubble's place) and its status toasts
// (their fades, their wrapped and cut texts), with reference pictures of a bubble and of a toast.
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/GoldenImages.h"
#include "tests/editor/ScriptedConnection.h"

#include "browser/BrowserFolderListing.h"
#include "editor/TextWrap.h"
#include "editor/UiScale.h"
#include "processor/UserSettings.h"

#include <functional>

namespace
{
using vantrelo::test::EditorTest;
using EditorTooltips = EditorTest;
using EditorToasts = EditorTest;

const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

//==============================================================================
// The state machine over ticks.

TEST_F (EditorTooltips, DelayKeysAndSuppressionOverTicks)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess access (*editor);
    const auto& layout = access.layout();

    juce::Point<int> mouse;
    auto buttons = juce::ModifierKeys();
    access.seams().mousePosition = [&] { return editor->localPointToGlobal (mouse); };
    access.seams().modifiers = [&] { return buttons; };

    const auto knob = access.knob (0).getBounds().getCentre();
    const auto knobArea = access.knob (0).getBounds().getUnion (access.caption (0).getBounds());
    const auto caption = access.caption (0).getBounds().getCentre();
    const auto otherKnob = access.knob (1).getBounds().getCentre();
    const auto nothing = layout.scope.getCentre(); // the scope has no tooltip

    struct Step
    {
        const char* what;
        juce::Point<int> at;
        bool buttonHeld;
        int ticks;
        const char* key;   // after the ticks
        bool shown;        // after the ticks
        bool shownOneTickEarlier; // after all but the last tick
    };

    // The first tick on an element finds its key with 0 s; every further tick adds 1/60 s in single
    // precision, where 90 of them make 1.4999993 s: the bubble shows on the 92nd tick.
    const Step steps[] = {
        { "nothing under the mouse", nothing, false, 120, "", false, false },
        { "resting on the INPUT knob: not before 1.5 s", knob, false, 91, "knob.input", false, false },
        { "then the bubble shows", knob, false, 1, "knob.input", true, false },
        { "and stays", knob, false, 30, "knob.input", true, true },
        { "a held button hides it at once", knob, true, 1, "", false, true },
        { "and keeps it hidden", knob, true, 200, "", false, false },
        { "after the release the clock starts again", knob, false, 91, "knob.input", false, false },
        { "to show after 1.5 s again", knob, false, 1, "knob.input", true, false },
        { "another knob: another key, the clock restarts", otherKnob, false, 91, "knob.threshold", false, false },
        { "its bubble after its own 1.5 s", otherKnob, false, 1, "knob.threshold", true, false },
        { "back to the INPUT knob, resting 1.4 s", knob, false, 85, "knob.input", false, false },
        { "onto its caption: the same key, the clock runs on", caption, false, 7, "knob.input", true, false },
        { "leaving every element hides the bubble", nothing, false, 1, "", false, true },
        { "outside the editor: nothing", { -5, -5 }, false, 100, "", false, false },
    };

    for (const auto& step : steps)
    {
        mouse = step.at;
        buttons = step.buttonHeld ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();

        for (int i = 0; i < step.ticks; ++i)
        {
            if (i == step.ticks - 1)
            {
                EXPECT_EQ (access.tooltips().getBubble().isVisible(), step.shownOneTickEarlier) << step.what;
            }
            access.tick();
        }

        EXPECT_EQ (access.tooltips().getHoverKey(), juce::String (step.key)) << step.what;
        EXPECT_EQ (access.tooltips().getBubble().isVisible(), step.shown) << step.what;
        EXPECT_EQ (access.tooltips().getBubbleBounds().isEmpty(), ! step.shown) << step.what;
        EXPECT_EQ (access.tooltips().getBubble().getText().isEmpty(), ! step.shown) << step.what;
    }

    // The knob and its caption share one hover rectangle, and the bubble stands below it.
    mouse = knob;
    for (int i = 0; i < 92; ++i)
        access.tick();
    ASSERT_TRUE (access.tooltips().getBubble().isVisible());
    EXPECT_EQ (access.tooltips().getHoverBounds(), knobArea);
    EXPECT_EQ (access.tooltips().getBubble().getBounds(), access.tooltips().computeBubbleBounds (access.tooltips().getBubble().getText(), knobArea));
    EXPECT_TRUE (access.tooltips().getBubble().getText().startsWith ("Input gain.\n"));
    EXPECT_EQ (editor->getChildComponent (editor->getNumChildComponents() - 1), &access.tooltips().getBubble());
}

// Keys of elements across the editor, the logo and the meters included; places without an element give none.
TEST_F (EditorTooltips, KeysOfTheEditorsElements)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess access (*editor);
    const auto& layout = access.layout();

    struct Case
    {
        juce::Rectangle<int> element;
        const char* key;
    };

    const Case cases[] = {
        { access.samplesButton().getBounds(), "button.samples" },
        { access.liveModeButton().getBounds(), "button.live" },
        { access.linkButton().getBounds(), "button.link" },
        { access.trimButton().getBounds(), "button.autoTrim" },
        { access.undoButton().getBounds(), "button.matrixUndo" },
        { access.slotButton (2).getBounds(), "button.matrixSlot.2" },
        { access.uiScaleButton().getBounds(), "button.uiScale" },
        { access.knob (6).getBounds(), "knob.output" },
        { access.caption (4).getBounds(), "knob.leveling" },
        { layout.velocityCurvePanel, "velocityCurve" },
        { layout.rrModeCell, "indicator.rrMode" },
        { layout.lpfCell, "indicator.lpf" },
        { layout.linkCell, "indicator.linkMode" },
        { layout.nameCell, "indicator.name" },
        { layout.waveCell, "wave" },
        { layout.meters.withTrimmedLeft (layout.meters.getWidth() - 4), "meters" }, // its right edge: the OUTPUT knob's column covers the rest
        { juce::Rectangle<int> (17, 11, 156, 46), "logo" },
        { layout.scope, "" },
    };

    for (const auto& c : cases)
    {
        const auto hit = access.tooltips().findAt (c.element.getCentre());
        EXPECT_EQ (hit ? hit->key : juce::String(), juce::String (c.key)) << c.key;
        if (hit && hit->key.startsWith ("button."))
        {
            EXPECT_EQ (hit->bounds, c.element) << c.key;
        }
    }

    // While the browser is open only its own elements count.
    access.setBrowserOpen (true);
    EXPECT_FALSE (access.tooltips().findAt (access.samplesButton().getBounds().getCentre()).has_value());
}

// A matrix cell's key and text from the active slot's cell, and its hover rectangle from the grid.
TEST_F (EditorTooltips, MatrixCellsTellTheirSample)
{
    auto processor = makeProcessor();
    vantrelo::test::ScriptedConnection connection (*processor);
    auto editor = std::make_unique<NewProjectAudioProcessorEditor> (*processor, connection);
    EditorTestAccess access (*editor);

    const auto separator = juce::File::getSeparatorString();
    const auto path = separator + "Kits" + separator + "Snare Top.wav";
    vantrelo::MatrixCellInfo cell;
    cell.path = path;
    cell.hasSample = true;
    cell.enabled = false;
    cell.source = vantrelo::sourceByLevel;
    cell.peak = 0.5f;
    cell.rms = 0.0f;
    cell.sampleRate = 44100.0;
    cell.durationSeconds = 0.4567;
    connection.cell = cell;

    const auto [key, text, bounds] = access.matrixCellTooltip (2, 1);
    EXPECT_EQ (key, "matrix.cell.2.1");
    EXPECT_EQ (text, "File: Snare Top.wav\nVelocity: 3\nRound Robin: 2\nMapped: Auto\nState: Disabled\nPeak: -6.0 dB\nRMS: -inf dB\n"
                     "Sample Rate: 44.1 kHz\nLength: 0.46 s\nPath: " + path);

    // A path holding a line or paragraph separator (a state may name one) shows on its lines whole, each
    // such character as U+FFFD.
    const auto shown = juce::String::fromUTF8 ("Snare\xef\xbf\xbdTop.wav");
    connection.cell->path = separator + "Kits" + separator + juce::String::fromUTF8 ("Snare\xe2\x80\xa9Top.wav");
    EXPECT_EQ (access.matrixCellTooltip (2, 1).text, "File: " + shown + "\nVelocity: 3\nRound Robin: 2\nMapped: Auto\nState: Disabled\nPeak: -6.0 dB\n"
                                                     "RMS: -inf dB\nSample Rate: 44.1 kHz\nLength: 0.46 s\nPath: " + separator + "Kits" + separator + shown);
    connection.cell->path = path;

    // The cells lie left to right and top to bottom inside the matrix strip, one pitch apart.
    const auto first = access.matrixCellTooltip (0, 0).bounds;
    const auto right = access.matrixCellTooltip (1, 0).bounds;
    EXPECT_TRUE (access.layout().matrixStrip.contains (first));
    EXPECT_GT (right.getX(), first.getRight());
    EXPECT_EQ (bounds.getY() > first.getBottom(), true);

    // Under the mouse: the grid's cell hit test finds the cell, the gap between two cells has no tooltip.
    const auto keyAt = [&] (juce::Point<int> p)
    {
        const auto hit = access.tooltips().findAt (p);
        return hit ? hit->key : juce::String();
    };
    EXPECT_EQ (keyAt (bounds.getCentre()), "matrix.cell.2.1");
    EXPECT_EQ (keyAt (first.getCentre()), "matrix.cell.0.0");
    EXPECT_EQ (access.tooltips().findAt (first.getCentre())->bounds, first);
    const juce::Point<int> gap { (first.getRight() + right.getX()) / 2, first.getCentreY() };
    ASSERT_LT (first.getRight(), right.getX() - 1);
    EXPECT_EQ (keyAt (gap), "");

    connection.cell = vantrelo::MatrixCellInfo {};
    EXPECT_EQ (access.matrixCellTooltip (2, 1).key, "matrix.empty.2.1");
    EXPECT_EQ (access.matrixCellTooltip (2, 1).text, "Drop sample here: Velocity 3 / RR2");
    EXPECT_EQ (keyAt (right.getCentre()), "matrix.empty.1.0");
}

// Every drag and open overlay of the editor hides the bubble, even when the host reports no held button.
TEST_F (EditorTooltips, DragsAndOverlaysSuppressTheBubble)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess access (*editor);
    access.seams().modifiers = [] { return juce::ModifierKeys(); };
    const auto inside = access.layout().scope.getCentre();

    EXPECT_FALSE (access.isTooltipSuppressed (inside));
    EXPECT_TRUE (access.isTooltipSuppressed ({ -1, inside.y }));

    const struct
    {
        const char* what;
        juce::Rectangle<int> pressed; // where the drag begins
    } drags[] = { { "VEL CURVE drag", access.layout().velocityCurvePanel }, { "HPF drag", access.layout().hpfCell },
                  { "LPF drag", access.layout().lpfCell } };

    for (const auto& drag : drags)
    {
        ASSERT_TRUE (access.indicatorStrip().mouseDown (drag.pressed.getCentre().toFloat(), false)) << drag.what;
        EXPECT_TRUE (access.isTooltipSuppressed (inside)) << drag.what;
        access.indicatorStrip().endGestures();
        EXPECT_FALSE (access.isTooltipSuppressed (inside)) << drag.what;
    }
}

// A browser list's rows: a name too wide for its row tells it, a name that fits tells nothing (and ends
// the search), and only rows of both the list and its names count.
TEST_F (EditorTooltips, BrowserRowsTellNamesThatDoNotFit)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess access (*editor);

    struct Rows final : juce::ListBoxModel
    {
        int getNumRows() override { return 4; }
        void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    } model;

    juce::ListBox list ({}, &model);
    list.setRowHeight (19);
    list.setBounds (50, 60, 200, 200);
    list.updateContent();

    const juce::Font font (juce::FontOptions (10.0f, juce::Font::plain));
    const auto room = list.getVisibleRowWidth();
    // A folder name that fits a file row (room less 18) but not a folder row (room less 42).
    juce::String between = "f";
    while (juce::GlyphArrangement::getStringWidth (font, between + "o") <= (float) (room - 30))
        between << "o";

    // Paths written Windows-style below, turned into this system's own.
    const auto native = [] (juce::String path) { return path.replace ("C:\\", juce::File::getSeparatorString()).replace ("\\", juce::File::getSeparatorString()); };
    const juce::StringArray paths { native ("C:\\Kits\\kick.wav"), native ("C:\\Kits\\" + juce::String::repeatedString ("very long name ", 6) + ".wav"),
                                    native ("C:\\" + between), native ("C:\\" + between), native ("C:\\extra.wav") };
    const std::vector<bool> folders { false, false, true, false };

    struct Case
    {
        int y;             // in the list
        bool onRow;
        const char* key;   // empty: no tooltip
    };

    const Case cases[] = {
        { 5, true, "" },                                                                 // fits
        { 19 + 5, true, "browser.column.file.1.C:\\Kits\\very long name very long name very long name very long name very long name very long name .wav" },
        { 38 + 5, true, "browser.column.file.2.C:\\" },                                 // a folder: 42 of room
        { 57 + 5, true, "" },                                                            // the same name as a file fits
        { 76 + 5, false, "" },                                                           // beyond the model's rows
        { 150, false, "" },
    };

    for (const auto& c : cases)
    {
        const auto [onRow, hit] = access.tooltips().findListRow (list, { 60, 60 + c.y }, paths, folders, "browser.column.file");
        EXPECT_EQ (onRow, c.onRow) << c.y;
        const auto key = native (c.key);
        if (key.isEmpty())
        {
            EXPECT_FALSE (hit.has_value()) << c.y;
            continue;
        }
        ASSERT_TRUE (hit.has_value()) << c.y;
        const auto row = c.y / 19;
        EXPECT_TRUE (hit->key.startsWith (key)) << hit->key;
        EXPECT_EQ (hit->key, "browser.column.file." + juce::String (row) + "." + paths[row]);
        EXPECT_EQ (hit->text, vantrelo::browserFiles::lastComponent (paths[row]));
        EXPECT_EQ (hit->bounds, juce::Rectangle<int> (50, 60 + row * 19, room, 19));
    }

    // Without names no row counts.
    EXPECT_FALSE (access.tooltips().findListRow (list, { 60, 65 }, {}, {}, "browser.bin.file").onRow);
}

//==============================================================================
// The bubble's place.

TEST_F (EditorTooltips, TheBubbleFlipsAndShiftsAtTheEdgesAtEveryScale)
{
    struct Case
    {
        int preset;
        juce::Rectangle<int> target;
        juce::Rectangle<int> bubble;
        const char* what;
    };

    // A short text takes one line and the least width, 108 pixels at every scale; height = 12s + 7s + 6s,
    // the gap to the element 7s, the margin to the editor's edges 6s.
    const Case cases[] = {
        { 0, { 100, 100, 40, 20 }, { 100, 127, 108, 25 }, "below, at its left edge" },
        { 0, { 690, 100, 10, 20 }, { 586, 127, 108, 25 }, "shifted left at the right edge" },
        { 0, { 100, 380, 40, 20 }, { 100, 348, 108, 25 }, "above at the bottom edge" },
        { 0, { 690, 390, 10, 10 }, { 586, 358, 108, 25 }, "both at the corner" },
        { 0, { -40, -90, 10, 10 }, { 6, 6, 108, 25 }, "kept inside at the top left" },
        { 1, { 100, 100, 40, 20 }, { 100, 130, 108, 37 }, "150 %: 18 + 10 + 9 high, 10 below (10.5 to even)" },
        { 1, { 1040, 590, 10, 10 }, { 933, 543, 108, 37 }, "150 %: the corner" },
        { 2, { 100, 100, 40, 20 }, { 100, 134, 108, 50 }, "200 %: still 108 wide" },
        { 2, { 1380, 100, 20, 20 }, { 1280, 134, 108, 50 }, "200 %: 12 from the right edge" },
        { 2, { 100, 780, 40, 20 }, { 100, 716, 108, 50 }, "200 %: above at the bottom" },
    };

    for (const auto& c : cases)
    {
        auto processor = makeProcessor();
        UserSettings::getProcessWide().publishUiScalePreset (c.preset);
        auto editor = openEditor (*processor);
        EditorTestAccess access (*editor);
        ASSERT_EQ (editor->getUiScaleIndex(), c.preset);
        EXPECT_EQ (access.tooltips().computeBubbleBounds ("Hi", c.target), c.bubble) << c.what;
    }
}

TEST_F (EditorTooltips, LongTextsWrapWithinTheWidthLimit)
{
    const juce::String text = "Trigger threshold.\nSets the level (threshold) below which the plugin will not trigger from the incoming signal.";

    for (const auto preset : { 0, 2 })
    {
        auto processor = makeProcessor();
        UserSettings::getProcessWide().publishUiScalePreset (preset);
        auto editor = openEditor (*processor);
        EditorTestAccess access (*editor);
        const auto s = preset == 2 ? 2 : 1;

        const auto bubble = access.tooltips().computeBubbleBounds (text, { 300 * s, 200 * s, 10, 10 });
        const juce::Font font (juce::FontOptions (9.0f * (float) s, juce::Font::plain));
        const auto lines = vantrelo::wrapTextToWidth (text, font, bubble.getWidth() - 18 * s);
        EXPECT_LE (bubble.getWidth(), 208 * s);
        EXPECT_GE (lines.size(), 3);
        EXPECT_EQ (bubble.getHeight(), lines.size() * 12 * s + 13 * s) << preset;
        EXPECT_TRUE (access.tooltips().computeBubbleBounds ({}, { 0, 0, 10, 10 }).isEmpty());
    }
}

// The bubble is as wide as its widest line and the two paddings it draws its text between, at every scale:
// each line, wrapped as the bubble wraps it, fits the width it is drawn in (at 150 % the two paddings of
// round(9 s) are one pixel more than round(18 s)).
TEST_F (EditorTooltips, TheTextFitsItsBubbleAtEveryScale)
{
    const juce::String texts[] = {
        "Change UI scale.",
        "Open or close the sample browser.",
        "Show matrix layer slot 2.\nDouble-click to mute/unmute this slot.",
        "Trigger threshold.\nSets the level (threshold) below which the plugin will not trigger from the incoming signal.",
    };

    for (const auto preset : { 0, 1, 2 })
    {
        auto processor = makeProcessor();
        UserSettings::getProcessWide().publishUiScalePreset (preset);
        auto editor = openEditor (*processor);
        EditorTestAccess access (*editor);
        const auto s = access.scale();
        const auto px = [s] (float base) { return vantrelo::roundToIntEven (base * s); };
        const juce::Font font (juce::FontOptions (9.0f * s, juce::Font::plain));

        for (const auto& text : texts)
        {
            SCOPED_TRACE (juce::String (preset) + ": " + text);
            const auto bubble = access.tooltips().computeBubbleBounds (text, { 100, 100, 10, 10 });
            const auto drawnWidth = bubble.getWidth() - 2 * px (9.0f);
            const auto lines = vantrelo::wrapTextToWidth (text, font, juce::jmax (px (40.0f), drawnWidth));
            EXPECT_EQ (lines.size() * px (12.0f) + px (7.0f) + px (6.0f), bubble.getHeight());
            for (const auto& line : lines)
                EXPECT_LE (vantrelo::textWidthRoundedUp (line, font), drawnWidth) << line;
        }
    }
    UserSettings::getProcessWide().publishUiScalePreset (0);
}

// A quick click (pressed and released between two ticks, as a tap on a touchpad gives) changes what lies
// under the pointer: the tooltip is found anew, and the one of the control clicked does not show later
// over what is there now.
TEST_F (EditorTooltips, AQuickClickFindsWhatLiesUnderThePointerAnew)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess access (*editor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    vantrelo::test::syncFrameworkDisplay(); // the window is mapped before the first tick looks
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    const auto at = access.samplesButton().getBounds().getCentre();
    access.seams().mousePosition = [&] { return editor->localPointToGlobal (at); };
    access.seams().modifiers = [] { return juce::ModifierKeys(); }; // no tick sees the button held

    for (int i = 0; i < 60; ++i)
        access.tick();
    ASSERT_EQ (access.tooltips().getHoverKey(), "button.samples");
    ASSERT_FALSE (access.tooltips().getBubble().isVisible());

    auto time = juce::Time::currentTimeMillis();
    for (const auto mods : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time += 20);
    ASSERT_TRUE (access.isBrowserOpen());

    // 1.5 s after the first look the bubble of the control clicked would show; the clock started again.
    for (int i = 0; i < 60; ++i)
    {
        access.tick();
        ASSERT_FALSE (access.tooltips().getBubble().isVisible()) << "tick " << i;
    }
    const auto now = access.tooltips().findAt (at);
    EXPECT_EQ (access.tooltips().getHoverKey(), now.has_value() ? now->key : juce::String());
    finishDismissedModalComponents();
}

//==============================================================================
// Word wrap.

TEST (WrapTextToWidth, GreedyLinesOfWholeWords)
{
    const juce::Font font (juce::FontOptions (10.0f, juce::Font::plain));
    const auto widthOf = [&] (const char* text) { return vantrelo::textWidthRoundedUp (text, font); };

    struct Case
    {
        const char* text;
        int width;
        std::vector<juce::String> lines;
    };

    const Case cases[] = {
        { "one two three", 1000, { "one two three" } },
        { "one two three", widthOf ("one two"), { "one two", "three" } },
        { "one two three", widthOf ("one two") - 1, { "one", "two", "three" } },
        { "a\nb\r\nc\rd", 1000, { "a", "b", "c", "d" } },
        { "a\n\n b", 1000, { "a", "", "b" } },
        { "  padded\t", 1000, { "padded" } },
        { "two  spaces", 1000, { "two  spaces" } },
        { "x Unbreakablewordwiderthanthelimit y", widthOf ("x y"), { "x", "Unbreakablewordwiderthanthelimit", "y" } },
    };

    for (const auto& c : cases)
    {
        const auto lines = vantrelo::wrapTextToWidth (c.text, font, c.width);
        EXPECT_EQ (std::vector<juce::String> (lines.begin(), lines.end()), c.lines) << c.text;
    }
}

TEST (FormatDecibels, InfinityFloorAndOneDecimal)
{
    const std::pair<float, const char*> cases[] = {
        { 0.0f, "-inf dB" }, { 1.0e-9f, "-inf dB" }, { 1.0e-7f, "-120.0 dB" }, { 1.0f, "0.0 dB" }, { 0.5f, "-6.0 dB" }, { 2.0f, "6.0 dB" },
    };
    for (const auto& [level, text] : cases)
        EXPECT_EQ (vantrelo::formatDecibels (level), juce::String (text)) << level;
}

//==============================================================================
// Toasts.

TEST (StatusToast, FadesInHoldsAndFadesOutInTicks)
{
    struct Case
    {
        float seconds;
        int holdTicks; // ticks until it stops counting down (2.2 s and 2.4 s less 1/60 s a tick in single
                       // precision leave a remainder for one more tick)
    };

    for (const auto c : { Case { vantrelo::StatusToast::mainSeconds, 133 }, Case { vantrelo::StatusToast::browserSeconds, 145 } })
    {
        vantrelo::StatusToast toast;
        EXPECT_FALSE (toast.show ({}, c.seconds));
        ASSERT_TRUE (toast.show ("Loaded", c.seconds));
        EXPECT_EQ (toast.alpha, 0.0f);

        int ticks = 0, withinOfOne = -1;
        while (toast.active)
        {
            toast.tick (1.0f / 60.0f);
            ++ticks;
            if (withinOfOne < 0 && toast.alpha > 0.99f)
                withinOfOne = ticks;
        }
        EXPECT_EQ (withinOfOne, 16);
        EXPECT_EQ (ticks, c.holdTicks);

        int fadeTicks = 1; // the tick that ends the countdown fades already
        while (toast.text.isNotEmpty())
        {
            EXPECT_TRUE (toast.tick (1.0f / 60.0f)); // every fading tick moves it
            ++fadeTicks;
        }
        EXPECT_EQ (fadeTicks, 37);
        EXPECT_EQ (toast.alpha, 0.0f);
        EXPECT_FALSE (toast.tick (1.0f / 60.0f)); // hidden: nothing moves
    }
}

TEST_F (EditorToasts, ShowRestartsTheFadeAndRepaintsTheArea)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess access (*editor);
    auto& repaints = access.recordRepaints();
    const auto strip = access.layout().matrixStrip;

    editor->showStatusToast ("");
    EXPECT_TRUE (repaints.empty());
    EXPECT_TRUE (access.mainToast().text.isEmpty());

    editor->showStatusToast ("First");
    EXPECT_EQ (repaints, (std::vector<juce::Rectangle<int>> { strip.expanded (8) }));

    // Each tick that moves its opacity repaints its area; once it holds, nothing.
    const auto repaintsArea = [&] { return std::find (repaints.begin(), repaints.end(), strip.expanded (8)) != repaints.end(); };
    repaints.clear();
    access.tick();
    EXPECT_TRUE (repaintsArea());
    for (int i = 0; i < 59; ++i)
        access.tick();
    EXPECT_GT (access.mainToast().alpha, 0.99f);
    repaints.clear();
    access.tick();
    EXPECT_FALSE (repaintsArea());

    // A second text during the toast: its fade-in and its full time again.
    editor->showStatusToast ("Second");
    EXPECT_EQ (access.mainToast().text, "Second");
    EXPECT_EQ (access.mainToast().alpha, 0.0f);
    EXPECT_FLOAT_EQ (access.mainToast().remainingSeconds, 2.2f);

    // The browser's toast is its own.
    editor->showBrowserToast ("Added 3 files");
    EXPECT_EQ (access.browserToast().text, "Added 3 files");
    EXPECT_FLOAT_EQ (access.browserToast().remainingSeconds, 2.4f);
    EXPECT_EQ (access.mainToast().text, "Second");

    // A callback that reports after its editor has gone does nothing.
    const auto report = editor->makeStatusToastCallback (NewProjectAudioProcessorEditor::ToastTarget::main);
    report ("While open");
    EXPECT_EQ (access.mainToast().text, "While open");
    editor.reset();
    report ("After close");
}

TEST_F (EditorToasts, LongTextsKeepThreeLinesAndCutWithAnEllipsis)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess access (*editor);
    const juce::Rectangle<int> area { 0, 0, 400, 200 };

    // Five wrapped lines: the first three show.
    const auto five = access.layoutStatusToast (area, "one\ntwo\nthree\nfour\nfive");
    EXPECT_EQ (std::vector<juce::String> (five.lines.begin(), five.lines.end()), (std::vector<juce::String> { "one", "two", "three" }));
    EXPECT_EQ (five.box.getHeight(), 3 * 13 + 2 * 8);
    EXPECT_EQ (five.box.getWidth(), 120); // the least width
    EXPECT_EQ (five.box.getCentre(), area.getCentre());

    // A word wider than the box is cut with an ellipsis that fits.
    const auto wide = access.layoutStatusToast (area, juce::String::repeatedString ("W", 80) + " tail");
    ASSERT_EQ (wide.lines.size(), 2);
    EXPECT_TRUE (wide.lines[0].endsWith (ellipsis));
    EXPECT_LE (vantrelo::textWidthRoundedUp (wide.lines[0], wide.font), wide.text.getWidth());
    EXPECT_EQ (wide.lines[1], "tail");
    EXPECT_EQ (wide.box.getWidth(), 300); // the area's width less 16, at most 300
}

// The main toast shows over the matrix strip while the browser is not faded in; the browser's toast over
// its BIN list while the browser is, at the browser's opacity.
TEST_F (EditorToasts, EachToastIsDrawnOverItsOwnView)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess access (*editor);
    const auto strip = access.layout().matrixStrip;
    const juce::Rectangle<int> bin { strip.getX() + 20, strip.getY() + 10, 240, 120 };
    access.setBinFrameBounds (bin);

    const auto render = [&] { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); };

    struct Case
    {
        float browserAmount, mainAlpha, browserAlpha;
        bool mainDrawn, browserDrawn;
    };

    const Case cases[] = {
        { 0.0f, 1.0f, 0.0f, true, false },
        { 0.005f, 1.0f, 1.0f, true, false },  // the browser barely there: the main toast still shows
        { 0.5f, 1.0f, 0.0f, false, false },   // the browser fading in hides the main toast
        { 1.0f, 0.0f, 1.0f, false, true },
        { 1.0f, 0.0f, 0.001f, false, false }, // faded out
    };

    for (const auto& c : cases)
    {
        access.setOverlayAmounts (0.0f, c.browserAmount);
        access.mainToast() = {};
        access.browserToast() = {};
        const auto without = render();

        access.mainToast() = { "Main toast", c.mainAlpha, 1.0f, true };
        access.browserToast() = { "Browser toast", c.browserAlpha, 1.0f, true };
        const auto with = render();

        // The main toast's box is centred in the strip, the browser's in the BIN list: their centres differ.
        const auto mainCentre = juce::Rectangle<int> (60, 20).withCentre (strip.getCentre());
        const auto binCentre = juce::Rectangle<int> (60, 20).withCentre (bin.getCentre());
        EXPECT_EQ (vantrelo::test::differingPixels (without, with, mainCentre) > 0, c.mainDrawn) << c.browserAmount << " " << c.mainAlpha;
        EXPECT_EQ (vantrelo::test::differingPixels (without, with, binCentre) > 0, c.browserDrawn) << c.browserAmount << " " << c.browserAlpha;
    }
}

//==============================================================================
// Pictures.

TEST_F (EditorTooltips, PictureOfABubble)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess access (*editor);
    juce::Point<int> mouse = access.knob (1).getBounds().getCentre();
    access.seams().mousePosition = [&] { return editor->localPointToGlobal (mouse); };
    access.seams().modifiers = [] { return juce::ModifierKeys(); };
    for (int i = 0; i < 92; ++i)
        access.tick();

    auto& bubble = access.tooltips().getBubble();
    ASSERT_TRUE (bubble.isVisible());
    vantrelo::test::expectMatchesGoldenImage (bubble.createComponentSnapshot (bubble.getLocalBounds(), true, 1.0f), "tooltip_bubble_threshold");
}

TEST_F (EditorToasts, PictureOfAToast)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess access (*editor);

    juce::Image image (juce::Image::ARGB, 360, 120, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff2a2c30));
        access.drawStatusToast (g, image.getBounds(),
                                "Loaded 12 samples into slot 2. Three files were skipped because their sample rate could not be read, "
                                "and two more because they were empty. Open the browser to see which files were left out. "
                                "Samples already in the matrix were kept as they were, and the undo step holds the slot as it was.",
                                1.0f);
    }
    vantrelo::test::expectMatchesGoldenImage (image, "status_toast_five_lines_cut_to_three");
}
} // namespace
