// The tooltip controller on its own, without an editor or a window: the elements it finds in the order
// they were added, per view; the delay over ticks with its restarts; the bubble's place from the context's
// bounds and scale; the rows of a list; a matrix cell's text.
#include "editor/TooltipController.h"

#include "browser/BrowserFolderListing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using vantrelo::TooltipController;
using View = TooltipController::View;

// A controller over a 700 × 400 area with plain components, and the context's answers the test steers.
struct Rig
{
    Rig()
    {
        TooltipController::Context context;
        context.scale = [this] { return scale; };
        context.bounds = [] { return juce::Rectangle<int> (0, 0, 700, 400); };
        context.suppressed = [this] (juce::Point<int>) { return suppressed; };
        context.browserOpen = [this] { return browserOpen; };
        context.clickCount = [this] { return clicks; };
        controller = std::make_unique<TooltipController> (std::move (context));

        for (auto* c : { &button, &hidden, &knob, &caption, &browserButton })
            c->setVisible (true);
        button.setBounds (10, 10, 40, 20);
        hidden.setBounds (10, 10, 40, 20);
        hidden.setVisible (false);
        knob.setBounds (100, 100, 50, 50);
        caption.setBounds (100, 150, 50, 12);
        browserButton.setBounds (10, 10, 40, 20);
    }

    float scale = 1.0f;
    bool suppressed = false, browserOpen = false;
    int clicks = 0;
    juce::Component button, hidden, knob, caption, browserButton;
    std::unique_ptr<TooltipController> controller;
};

juce::String keyAt (const TooltipController& c, juce::Point<int> p)
{
    const auto hit = c.findAt (p);
    return hit ? hit->key : juce::String();
}

TEST (TooltipController, FindsTheFirstElementThatAnswersInItsView)
{
    Rig rig;
    auto& c = *rig.controller;
    juce::Rectangle<int> cell { 300, 300, 30, 30 };
    juce::String cellText = "first";

    c.addControl (View::main, rig.hidden, "hidden", "never: not visible");
    c.addControl (View::main, rig.button, "button", "A button.");
    c.addControl (View::main, rig.knob, "covered", "never: the button above wins where both lie");
    c.addKnob (rig.knob, rig.caption, vantrelo::knobTable[1]);
    c.addArea ([&] { return cell; }, "cell", [&] { return cellText; });
    c.addControl (View::browser, rig.browserButton, "browser.button", "In the browser.");

    struct Case
    {
        juce::Point<int> at;
        bool browserOpen;
        const char* key;
        juce::Rectangle<int> bounds;
    };
    const Case cases[] = {
        { { 20, 20 }, false, "button", { 10, 10, 40, 20 } },
        { { 120, 120 }, false, "covered", { 100, 100, 50, 50 } },     // added before the knob
        { { 120, 155 }, false, "knob.threshold", { 100, 100, 50, 62 } }, // the caption: the knob's key and union
        { { 310, 310 }, false, "cell", { 300, 300, 30, 30 } },
        { { 5, 5 }, false, "", {} },
        { { 20, 20 }, true, "browser.button", { 10, 10, 40, 20 } },
        { { 310, 310 }, true, "", {} },                               // the main view's elements do not count
    };

    for (const auto& k : cases)
    {
        rig.browserOpen = k.browserOpen;
        const auto hit = c.findAt (k.at);
        EXPECT_EQ (hit ? hit->key : juce::String(), juce::String (k.key)) << k.at.toString();
        if (hit)
        {
            EXPECT_EQ (hit->bounds, k.bounds) << k.key;
        }
    }

    rig.browserOpen = false;
    EXPECT_EQ (c.findAt ({ 120, 155 })->text, juce::String (vantrelo::knobTable[1].tooltip));

    // Areas and texts are read when asked.
    cell = { 400, 50, 10, 10 };
    cellText = "second";
    EXPECT_EQ (keyAt (c, { 310, 310 }), "");
    EXPECT_EQ (c.findAt ({ 405, 55 })->text, "second");

    // A hidden knob has no tooltip, nor has its caption.
    rig.knob.setVisible (false);
    EXPECT_EQ (keyAt (c, { 120, 155 }), "");
}

TEST (TooltipController, TheBubbleShowsAfterTheDelayAndPressesAndSuppressionRestartIt)
{
    Rig rig;
    auto& c = *rig.controller;
    juce::Component parent;
    parent.setBounds (0, 0, 700, 400);
    parent.addChildComponent (c.getBubble());
    c.addControl (View::main, rig.button, "button", "A button.");
    const juce::Point<int> on { 20, 20 }, off { 600, 300 };
    const auto tick = 1.0f / 60.0f;

    const auto ticks = [&] (juce::Point<int> at, int n)
    {
        for (int i = 0; i < n; ++i)
            c.tick (tick, at);
    };

    // 91 ticks reach 1.4999993 s in single precision: the 92nd shows the bubble.
    ticks (on, 91);
    EXPECT_EQ (c.getHoverKey(), "button");
    EXPECT_FALSE (c.getBubble().isVisible());
    ticks (on, 1);
    EXPECT_TRUE (c.getBubble().isVisible());
    EXPECT_EQ (c.getBubble().getText(), "A button.");
    EXPECT_EQ (c.getBubbleBounds(), c.computeBubbleBounds ("A button.", { 10, 10, 40, 20 }));
    EXPECT_EQ (c.getBubble().getBounds(), c.getBubbleBounds());
    EXPECT_EQ (c.getHoverBounds(), juce::Rectangle<int> (10, 10, 40, 20));

    // A press restarts the clock on the same element.
    ++rig.clicks;
    ticks (on, 1);
    EXPECT_FALSE (c.getBubble().isVisible());
    EXPECT_EQ (c.getHoverSeconds(), 0.0f);
    ticks (on, 90);
    EXPECT_FALSE (c.getBubble().isVisible());
    ticks (on, 1);
    EXPECT_TRUE (c.getBubble().isVisible());

    // Suppression hides it at once and keeps the clock still; afterwards it starts again.
    rig.suppressed = true;
    ticks (on, 1);
    EXPECT_FALSE (c.getBubble().isVisible());
    EXPECT_EQ (c.getHoverKey(), "");
    ticks (on, 200);
    EXPECT_EQ (c.getHoverKey(), "");
    rig.suppressed = false;
    ticks (on, 91);
    EXPECT_FALSE (c.getBubble().isVisible());
    ticks (on, 1);
    EXPECT_TRUE (c.getBubble().isVisible());

    // Leaving the element hides the bubble and forgets it.
    ticks (off, 1);
    EXPECT_FALSE (c.getBubble().isVisible());
    EXPECT_TRUE (c.getBubbleBounds().isEmpty());
    EXPECT_TRUE (c.getBubble().getText().isEmpty());
    EXPECT_EQ (c.getHoverKey(), "");
    parent.removeChildComponent (&c.getBubble());
}

TEST (TooltipController, TheBubbleStaysInsideTheBoundsAtTheContextsScale)
{
    Rig rig;
    auto& c = *rig.controller;
    struct Case
    {
        float scale;
        juce::Rectangle<int> target, bubble;
    };
    // One short line: 108 wide at every scale, 12s + 7s + 6s high, 7s below the target, 6s from the edges.
    const Case cases[] = {
        { 1.0f, { 100, 100, 40, 20 }, { 100, 127, 108, 25 } },
        { 1.0f, { 690, 390, 10, 10 }, { 586, 358, 108, 25 } },
        { 2.0f, { 100, 100, 40, 20 }, { 100, 134, 108, 50 } },
        { 2.0f, { 600, 350, 40, 20 }, { 580, 286, 108, 50 } }, // the area stays 700 × 400
    };
    for (const auto& k : cases)
    {
        rig.scale = k.scale;
        EXPECT_EQ (c.computeBubbleBounds ("Hi", k.target), k.bubble) << k.scale << " " << k.target.toString();
    }
    EXPECT_TRUE (c.computeBubbleBounds ({}, { 0, 0, 10, 10 }).isEmpty());
}

TEST (TooltipController, ListRowsTellNamesThatDoNotFitAtTheContextsScale)
{
    struct Rows final : juce::ListBoxModel
    {
        int getNumRows() override { return 2; }
        void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    } model;

    juce::ListBox list ({}, &model);
    list.setRowHeight (20);
    list.setBounds (0, 0, 200, 100);
    list.setVisible (true);
    list.updateContent();
    const auto room = list.getVisibleRowWidth();
    const auto sep = juce::File::getSeparatorString();

    // A name that fits the room less 18 pixels at 100 %, not the room less 36 at 200 % (a font twice as large).
    juce::String name = "a";
    const juce::Font font1 (juce::FontOptions (10.0f, juce::Font::plain));
    while (juce::GlyphArrangement::getStringWidth (font1, name + "a.wav") <= (float) (room - 18) / 2.0f + 1.0f)
        name << "a";
    const juce::StringArray paths { sep + name + ".wav", sep + "b.wav" };

    for (const auto scale : { 1.0f, 2.0f })
    {
        Rig rig;
        rig.scale = scale;
        auto& c = *rig.controller;
        c.addList (View::main, list, TooltipController::ListRows::of (paths, {}), "row", "list", "The list.");

        const auto row = c.findListRow (list, { 10, 5 }, paths, {}, "row");
        EXPECT_TRUE (row.onRow);
        EXPECT_EQ (row.hit.has_value(), scale > 1.0f) << scale;
        if (row.hit)
        {
            EXPECT_EQ (row.hit->key, "row.0." + paths[0]);
            EXPECT_EQ (row.hit->text, vantrelo::browserFiles::lastComponent (paths[0]));
            EXPECT_EQ (row.hit->bounds, juce::Rectangle<int> (0, 0, room, 20));
        }

        // Found under the pointer: the row when its name does not fit, none when it fits, the list below the rows.
        EXPECT_EQ (keyAt (c, { 10, 5 }), scale > 1.0f ? "row.0." + paths[0] : juce::String());
        EXPECT_EQ (keyAt (c, { 10, 25 }), "");
        EXPECT_EQ (keyAt (c, { 10, 70 }), "list");
    }
}

// A pointer resting on a row whose name fits finds nothing, so every tick searches again: each search
// reads the one row under the pointer, whatever the list's length (a copy of a column of 20,000 rows per
// tick cost more than a whole idle tick should).
TEST (TooltipController, ATickReadsOnlyTheRowUnderThePointer)
{
    constexpr int numRows = 20000;
    struct Rows final : juce::ListBoxModel
    {
        int getNumRows() override { return numRows; }
        void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    } model;

    juce::ListBox list ({}, &model);
    list.setRowHeight (20);
    list.setBounds (0, 0, 300, 200);
    list.setVisible (true);
    list.updateContent();

    const auto sep = juce::File::getSeparatorString();
    int countCalls = 0;
    std::vector<int> pathRows, folderRows;
    TooltipController::ListRows rows;
    rows.count = [&] { ++countCalls; return numRows; };
    rows.path = [&] (int row) { pathRows.push_back (row); return sep + "kit" + sep + "hit" + juce::String (row) + ".wav"; };
    rows.isFolder = [&] (int row) { folderRows.push_back (row); return false; };

    Rig rig;
    auto& c = *rig.controller;
    c.addList (View::main, list, rows, "row", "list", "The list.");

    constexpr int ticks = 50;
    for (const auto row : { 3, 7 })
    {
        countCalls = 0;
        pathRows.clear();
        folderRows.clear();
        for (int i = 0; i < ticks; ++i)
            c.tick (1.0f / 60.0f, { 30, row * 20 + 10 });

        EXPECT_EQ (c.getHoverKey(), "") << row; // the name fits: no tooltip
        EXPECT_LE (countCalls, ticks) << row;
        EXPECT_LE ((int) pathRows.size(), ticks) << row;
        EXPECT_LE ((int) folderRows.size(), ticks) << row;
        EXPECT_FALSE (pathRows.empty()) << row;
        EXPECT_TRUE (std::all_of (pathRows.begin(), pathRows.end(), [row] (int r) { return r == row; })) << row;
        EXPECT_TRUE (std::all_of (folderRows.begin(), folderRows.end(), [row] (int r) { return r == row; })) << row;
    }
}

TEST (TooltipController, MatrixCellTexts)
{
    vantrelo::MatrixCellInfo cell;
    const juce::Rectangle<int> bounds { 1, 2, 3, 4 };

    const auto empty = TooltipController::matrixCellTooltip (cell, 11, 4, bounds);
    EXPECT_EQ (empty.key, "matrix.empty.11.4");
    EXPECT_EQ (empty.text, "Drop sample here: Velocity 12 / RR5");
    EXPECT_EQ (empty.bounds, bounds);

    cell.hasSample = true;
    cell.path = juce::File::getSeparatorString() + "k.wav";
    cell.enabled = true;
    cell.peak = 1.0f;
    cell.rms = 0.5f;
    cell.sampleRate = 48000.0;
    cell.durationSeconds = 1.0;

    const std::pair<int, const char*> sources[] = {
        { vantrelo::sourceTagged, "Tag" }, { vantrelo::sourceByLevel, "Auto" }, { vantrelo::sourceManual, "Manual" }, { 0, "None" },
    };
    for (const auto& [source, mapped] : sources)
    {
        cell.source = source;
        const auto hit = TooltipController::matrixCellTooltip (cell, 0, 1, bounds);
        EXPECT_EQ (hit.key, "matrix.cell.0.1");
        EXPECT_EQ (hit.text, "File: k.wav\nVelocity: 1\nRound Robin: 2\nMapped: " + juce::String (mapped)
                                 + "\nPeak: 0.0 dB\nRMS: -6.0 dB\nSample Rate: 48.0 kHz\nLength: 1.00 s\nPath: " + cell.path);
    }

    // A cell whose file did not load: why, its place and its path, no analysis values.
    vantrelo::MatrixCellInfo unloaded;
    unloaded.hasSample = true;
    unloaded.path = juce::File::getSeparatorString() + "kits" + juce::File::getSeparatorString() + "Kick_V1_RR1.wav";
    unloaded.source = vantrelo::sourceTagged;
    unloaded.fileProblem = vantrelo::CellFileProblem::missing;
    const auto missing = TooltipController::matrixCellTooltip (unloaded, 2, 0, bounds);
    EXPECT_EQ (missing.key, "matrix.cell.2.0");
    EXPECT_EQ (missing.text, "File: Kick_V1_RR1.wav\nNot loaded: the file is missing.\nVelocity: 3\nRound Robin: 1\nMapped: Tag\nPath: "
                                 + unloaded.path);
    EXPECT_EQ (missing.bounds, bounds);

    unloaded.fileProblem = vantrelo::CellFileProblem::unreadable;
    unloaded.enabled = false;
    EXPECT_EQ (TooltipController::matrixCellTooltip (unloaded, 2, 0, bounds).text,
               "File: Kick_V1_RR1.wav\nNot loaded: the file cannot be read.\nVelocity: 3\nRound Robin: 1\nMapped: Tag\nState: Disabled\nPath: "
                   + unloaded.path);
}
} // namespace
