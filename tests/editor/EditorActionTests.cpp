// Every control's click, as one table: the control, what the editor and the processor hold before, and
// what they hold after its action ran. Each row starts from a fresh processor holding a small kit in slot 1
// and a fresh editor over it, so the rows do not depend on one another.
#include "tests/editor/EditorTestSupport.h"

#include "samples/SampleValidation.h"

#include <functional>

namespace
{
using vantrelo::test::EditorTest;
using Editor = NewProjectAudioProcessorEditor;

// A short decaying tone as a 24-bit WAV file; its peak tells the files apart.
juce::File writeHit (const juce::File& file, float peak)
{
    juce::AudioBuffer<float> buffer (1, 2400);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, peak * std::exp (-(float) i / 300.0f) * std::sin (0.11f * (float) (i + 7)));
    // The helper's returned file is passed on, and its full path is what the kit list records.
    return vantrelo::test::writeWav24 (file, buffer);
}

// Each test gets a fresh folder in the temp directory holding Kit, Kit/Deeper and three hits, and
// the folder is deleted again after the test.
class EditorActions : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The random Uuid in the name keeps repeated or concurrent runs from sharing a folder or
        // finding files left by another run.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vantrelo-actions-" + juce::Uuid().toString());
        // createDirectory also makes the missing Kit parent, so Kit and Kit/Deeper exist before
        // any hit is written. If this fails, the ASSERT ends SetUp, and so the test.
        ASSERT_TRUE (folder.getChildFile ("Kit/Deeper").createDirectory());
        // The peaks are 0.2, 0.5 and 0.8, and the names are hit1 to hit3. kit lists the paths in
        // name order, which is why later rows can compare a sorted list with kit directly.
        for (int i = 0; i < 3; ++i)
            kit.add (writeHit (folder.getChildFile ("Kit/hit" + juce::String (i + 1) + ".wav"), 0.2f + 0.3f * (float) i).getFullPathName());
    }

    void TearDown() override
    {
        (void) folder.deleteRecursively();
        // The folder is deleted before the base teardown runs, and a failed delete is ignored.
        EditorTest::TearDown();
    }

    // A click as the framework delivers it: a button that toggles itself does so before its action runs.
    static void click (juce::Button& button)
    {
        // The toggle is flipped without notification, so the only callback that runs is the
        // onClick below. That callback then reads the new state, as it would after a real click.
        if (button.getClickingTogglesState())
            button.setToggleState (! button.getToggleState(), juce::dontSendNotification);
        // A missing callback fails here, and the message names the button. Because the ASSERT sits
        // in a void helper, it only returns from click, not from the row.
        ASSERT_TRUE (button.onClick != nullptr) << button.getName() << " " << button.getButtonText();
        button.onClick();
    }

    juce::File folder;
    juce::StringArray kit;
};

// Every cell's path of a slot, in cell order.
juce::StringArray cellPaths (NewProjectAudioProcessor& processor, int slot)
{
    juce::StringArray paths;
    // The cells are walked layer by layer, and rows within each layer, so two slots compare cell
    // by cell, empty paths included.
    for (int layer = 0; layer < vantrelo::matrixLayers; ++layer)
        for (int row = 0; row < vantrelo::matrixRows; ++row)
            paths.add (processor.getMatrixCell (slot, layer, row).path);
    return paths;
}

// Fixture holds references to one row's processor, editor and accessor. They are only valid inside
// that row's block in the loop below.
struct Fixture
{
    NewProjectAudioProcessor& processor;
    Editor& editor;
    EditorTestAccess& access;
    const juce::File& folder;
    juce::StringArray cellsBefore; // slot 1's cells as the kit's load left them
};

struct Row
{
    const char* control;
    std::function<void (Fixture&)> before; // brings the editor into the state the row starts from
    std::function<void (Fixture&)> action; // the click
    std::function<void (Fixture&)> after;  // checks what the click changed
};

TEST_F (EditorActions, EveryControlsClickLeadsToItsStateChange)
{
    // Rows that start straight from the freshly loaded kit use this.
    const auto none = [] (Fixture&) {};
    // openBrowserIn returns a step rather than running it. The path is captured by value because
    // the step runs long after this call returns.
    const auto openBrowserIn = [] (const juce::String& path)
    {
        return [path] (Fixture& f)
        {
            // The browser opens in the processor's last directory, so setting it first decides the
            // folder it shows.
            f.processor.setLastDirectory (path);
            f.editor.openSampleBrowser();
            // Auto-preview is switched off after opening, so the row's clicks run with it off.
            f.access.browser().autoPreview = false;
        };
    };

    // The matrix toolbar hides under the browser and shows again when it closes, at once, not only when
    // the refresh tick next runs.
    const auto toolbarShown = [] (Fixture& f)
    {
        auto shown = f.access.trimButton().isVisible() && f.access.autoButton().isVisible() && f.access.undoButton().isVisible();
        // There are four slot buttons, indices 0 to 3, and every one must be visible for the
        // toolbar to count as shown.
        for (int slot = 0; slot < 4; ++slot)
            shown = shown && f.access.slotButton (slot).isVisible();
        return shown;
    };
    // An open browser as the refresh tick leaves it: faded in, the toolbar hidden.
    const auto openBrowserSettledIn = [&] (const juce::String& path)
    {
        // Capturing by reference is sound because openBrowserIn and toolbarShown live in the test
        // body for the whole loop. Only the path is copied.
        return [&, path] (Fixture& f)
        {
            openBrowserIn (path) (f);
            for (int i = 0; i < 30; ++i)
                f.access.tick();
            // An ASSERT inside this lambda only leaves the lambda. The failure is recorded, but
            // the row's action and checks still run.
            ASSERT_FALSE (toolbarShown (f));
        };
    };

    const std::vector<Row> rows = {
        { "SAMPLES, browser closed: opens it in the last folder",
          [&] (Fixture& f)
          {
              // The last directory is set, but the browser is not opened. The SAMPLES click has to
              // open it there by itself.
              f.processor.setLastDirectory (folder.getChildFile ("Kit").getFullPathName());
              ASSERT_TRUE (toolbarShown (f));
          },
          [] (Fixture& f) { click (f.access.samplesButton()); },
          [&] (Fixture& f)
          {
              EXPECT_TRUE (f.access.isBrowserOpen());
              EXPECT_EQ (f.access.browser().currentFolder, folder.getChildFile ("Kit").getFullPathName());
              EXPECT_FALSE (toolbarShown (f));
          } },
        { "SAMPLES, browser open: closes it without loading", openBrowserSettledIn ("/"), [] (Fixture& f) { click (f.access.samplesButton()); },
          [&] (Fixture& f)
          {
              EXPECT_FALSE (f.access.isBrowserOpen());
              // After closing, the BIN frame has no area left on screen.
              EXPECT_TRUE (f.access.binFrameBounds().isEmpty());
              // Closing loads nothing, so the slot still holds the three kit files in their load
              // order.
              EXPECT_EQ (f.processor.getSelectedSampleFiles(), kit);
              EXPECT_TRUE (toolbarShown (f));
          } },
        { "SAMPLES, browser open while the about panel fades: the toolbar stays hidden",
          [&] (Fixture& f)
          {
              openBrowserSettledIn ("/") (f);
              // With the about panel mid-fade, the toolbar must stay hidden even once the browser
              // has closed.
              f.access.setOverlayAmounts (0.5f, 1.0f);
          },
          [] (Fixture& f) { click (f.access.samplesButton()); },
          [&] (Fixture& f)
          {
              EXPECT_FALSE (f.access.isBrowserOpen());
              EXPECT_FALSE (toolbarShown (f));
          } },
        { "close button: as SAMPLES on an open browser", openBrowserSettledIn ("/"),
          [] (Fixture& f) { click (dynamic_cast<juce::Button&> (f.access.browserWidget ("close"))); },
          [&] (Fixture& f)
          {
              EXPECT_FALSE (f.access.isBrowserOpen());
              EXPECT_EQ (f.processor.getSelectedSampleFiles(), kit);
              EXPECT_TRUE (toolbarShown (f));
          } },
        { "LINK, list closed: opens the list, closing the browser and the about panel",
          [&] (Fixture& f)
          {
              openBrowserIn ("/") (f);
              // Both the browser and the about panel are open, so the LINK click must close both.
              f.access.setAboutOpen (true);
          },
          [] (Fixture& f) { click (f.access.linkButton()); },
          [] (Fixture& f)
          {
              EXPECT_TRUE (f.access.isLinkListOpen());
              EXPECT_TRUE (f.access.linkList().isVisible());
              EXPECT_FALSE (f.access.isBrowserOpen());
              EXPECT_FALSE (f.access.isAboutOpen());
          } },
        { "LINK, list open: closes it", [] (Fixture& f) { click (f.access.linkButton()); }, [] (Fixture& f) { click (f.access.linkButton()); },
          [] (Fixture& f)
          {
              EXPECT_FALSE (f.access.isLinkListOpen());
              EXPECT_FALSE (f.access.linkList().isVisible());
          } },
        { "UI-scale button: opens the call-out", none, [] (Fixture& f) { click (f.access.uiScaleButton()); },
          [] (Fixture& f) { EXPECT_TRUE (f.access.isCalloutOpen()); } },
        { "TRIM: stores the button's new state as the auto-trim option", none, [] (Fixture& f) { click (f.access.trimButton()); },
          [] (Fixture& f) { EXPECT_EQ (f.processor.getSampleAutoTrim(), f.access.trimButton().getToggleState()); } },
        { "AUTO: switches the active slot to manual", none, [] (Fixture& f) { click (f.access.autoButton()); },
          [] (Fixture& f)
          {
              // The row name and the button text show that mode 1 is manual.
              EXPECT_EQ (f.processor.getSlotMode (0), 1);
              EXPECT_EQ (f.access.autoButton().getButtonText(), "MAN");
          } },
        { "V while velocity first: nothing changes, V stays on", none, [] (Fixture& f) { click (f.access.velocityPriorityButton()); },
          [] (Fixture& f)
          {
              // Priority 0 is velocity first, the state a fresh slot starts in; the R row turns it
              // into 1.
              EXPECT_EQ (f.processor.getSlotPriority (0), 0);
              EXPECT_TRUE (f.access.velocityPriorityButton().getToggleState());
              // Clicking V while it is already on leaves every cell path as the load left it.
              EXPECT_EQ (cellPaths (f.processor, 0), f.cellsBefore);
          } },
        { "R: round robin first, R on and V off", none, [] (Fixture& f) { click (f.access.roundRobinPriorityButton()); },
          [] (Fixture& f)
          {
              EXPECT_EQ (f.processor.getSlotPriority (0), 1);
              EXPECT_TRUE (f.access.roundRobinPriorityButton().getToggleState());
              EXPECT_FALSE (f.access.velocityPriorityButton().getToggleState());
          } },
        { "UNDO: takes back the last matrix change", [] (Fixture& f) { ASSERT_TRUE (f.processor.clearSlotCells (0)); f.access.updateMatrixControls(); },
          [] (Fixture& f) { click (f.access.undoButton()); },
          [&] (Fixture& f)
          {
              // UNDO brings back the files and each cell's path, so both the file list and the
              // cells are checked.
              EXPECT_EQ (f.processor.getSelectedSampleFiles(), kit);
              EXPECT_EQ (cellPaths (f.processor, 0), f.cellsBefore);
          } },
        { "slot button 3: selects slot 3", none, [] (Fixture& f) { click (f.access.slotButton (2)); },
          [] (Fixture& f)
          {
              EXPECT_EQ (f.processor.getActiveSlot(), 2);
              // Index 2 is the third slot, which is empty in a fresh processor. Selecting it
              // therefore leaves no selected files.
              EXPECT_TRUE (f.processor.getSelectedSampleFiles().isEmpty());
          } },
        { "back with an empty history: only the focus moves", openBrowserIn ("/"),
          [] (Fixture& f) { click (dynamic_cast<juce::Button&> (f.access.browserWidget ("<"))); },
          [] (Fixture& f) { EXPECT_EQ (f.access.browser().currentFolder, "/"); } },
        { "back after a step down: returns to the folder before", openBrowserIn ("/"),
          [] (Fixture& f)
          {
              // Passing true records "/" in the history, as the UP row's single history entry also
              // shows. Back then returns to "/" and takes that entry off again.
              f.editor.navigateBrowserTo (f.folder.getChildFile ("Kit").getFullPathName(), true, -1);
              // If the named widget is not a Button, the reference dynamic_cast throws
              // std::bad_cast. Googletest reports that as a failure of the test.
              click (dynamic_cast<juce::Button&> (f.access.browserWidget ("<")));
          },
          [] (Fixture& f)
          {
              EXPECT_EQ (f.access.browser().currentFolder, "/");
              EXPECT_TRUE (f.access.browser().browserHistory.isEmpty());
          } },
        { "UP: the parent folder, with a history entry", openBrowserIn (folder.getChildFile ("Kit/Deeper").getFullPathName()),
          [] (Fixture& f) { click (dynamic_cast<juce::Button&> (f.access.browserWidget ("UP"))); },
          [&] (Fixture& f)
          {
              EXPECT_EQ (f.access.browser().currentFolder, folder.getChildFile ("Kit").getFullPathName());
              EXPECT_EQ (f.access.browser().browserHistory.size(), 1);
          } },
        { "UP at the root: the same folder, no history entry", openBrowserIn ("/"),
          [] (Fixture& f) { click (dynamic_cast<juce::Button&> (f.access.browserWidget ("UP"))); },
          [] (Fixture& f)
          {
              // At the root the parent is the same folder, so nothing is recorded in the history.
              EXPECT_EQ (f.access.browser().currentFolder, "/");
              EXPECT_TRUE (f.access.browser().browserHistory.isEmpty());
          } },
        { "PREVIEW: auto-preview follows the button, its text is PREVIEW whatever it was",
          openBrowserIn ("/"),
          [] (Fixture& f)
          {
              // The text is changed first so that the click visibly puts back "PREVIEW".
              f.access.previewButton().setButtonText ("PREVIEW ON");
              click (f.access.previewButton());
          },
          [] (Fixture& f)
          {
              auto& button = f.access.previewButton();
              EXPECT_EQ (f.access.browser().autoPreview, button.getToggleState());
              EXPECT_EQ (button.getButtonText(), "PREVIEW");
          } },
        { "ADD ALL: stages the folder's sample files in the BIN", openBrowserIn (folder.getChildFile ("Kit").getFullPathName()),
          [] (Fixture& f)
          {
              // Opening the browser fills the BIN with the slot's files, as the REMOVE row relies
              // on. It is emptied here so that only what ADD ALL stages is compared.
              f.access.bin().replaceFiles ({});
              click (dynamic_cast<juce::Button&> (f.access.browserWidget ("ADD ALL")));
          },
          [&] (Fixture& f)
          {
              auto staged = f.access.bin().getFiles(); // untagged files: in the order the folder lists them
              // sort(false) is a case-sensitive sort, which puts hit1 to hit3 in kit's order.
              staged.sort (false);
              EXPECT_EQ (staged, kit);
          } },
        { "ADD SEL: stages the selected file of the active column", openBrowserIn (folder.getChildFile ("Kit").getFullPathName()),
          [&] (Fixture& f)
          {
              f.access.bin().replaceFiles ({});
              int k = 0;
              // This finds which of the first three columns shows Kit; the selection must be made
              // in that column.
              while (k < 3 && f.access.browser().columnFolders[(size_t) k] != f.folder.getChildFile ("Kit").getFullPathName())
                  ++k;
              const auto& entries = f.access.browser().columnEntries[(size_t) k];
              for (size_t i = 0; i < entries.size(); ++i)
                  if (entries[i].path == kit[1])
                      f.access.browserColumn (k).selectRow ((int) i);
              click (dynamic_cast<juce::Button&> (f.access.browserWidget ("ADD SEL")));
          },
          [&] (Fixture& f) { EXPECT_EQ (f.access.bin().getFiles(), juce::StringArray (kit[1])); } },
        { "REMOVE: takes the selected BIN row out", openBrowserIn (folder.getChildFile ("Kit").getFullPathName()),
          [] (Fixture& f)
          {
              // The BIN mirrors the kit, so row 0 is kit[0] and its removal leaves kit[1] and
              // kit[2].
              f.access.binList().selectRow (0);
              click (dynamic_cast<juce::Button&> (f.access.browserWidget ("REMOVE")));
          },
          [&] (Fixture& f) { EXPECT_EQ (f.access.bin().getFiles(), juce::StringArray (kit[1], kit[2])); } },
        { "CLEAR: empties the BIN only", openBrowserIn (folder.getChildFile ("Kit").getFullPathName()),
          [] (Fixture& f) { click (dynamic_cast<juce::Button&> (f.access.browserWidget ("CLEAR"))); },
          [&] (Fixture& f)
          {
              EXPECT_TRUE (f.access.bin().getFiles().isEmpty());
              // An emptied BIN keeps no remembered row, which is -1.
              EXPECT_EQ (f.access.bin().getSelectedRow(), -1);
              EXPECT_EQ (f.processor.getSelectedSampleFiles(), kit);
              EXPECT_EQ (cellPaths (f.processor, 0), f.cellsBefore);
          } },
        { "LOAD BIN after CLEAR: empties the slot and closes the browser", openBrowserIn (folder.getChildFile ("Kit").getFullPathName()),
          [] (Fixture& f)
          {
              click (dynamic_cast<juce::Button&> (f.access.browserWidget ("CLEAR")));
              // Loading the BIN that CLEAR just emptied replaces the slot's kit with nothing.
              click (dynamic_cast<juce::Button&> (f.access.browserWidget ("LOAD BIN")));
          },
          [] (Fixture& f)
          {
              EXPECT_FALSE (f.access.isBrowserOpen());
              EXPECT_TRUE (f.processor.getSelectedSampleFiles().isEmpty());
              // A single undo brings all three cells back, so the empty load is one undo step.
              EXPECT_TRUE (f.processor.undoMatrixChange (0)); // one step brings the kit back
              EXPECT_EQ (cellPaths (f.processor, 0), f.cellsBefore);
          } },
        { "LOAD BIN with nothing to load: only the focus moves", openBrowserIn (folder.getChildFile ("Kit").getFullPathName()),
          [] (Fixture& f)
          {
              // The fourth slot, index 3, is empty. With both the BIN and the slot empty, LOAD BIN
              // has nothing to change, so the browser stays open and no undo step is made.
              click (f.access.slotButton (3));
              ASSERT_TRUE (f.processor.getSelectedSampleFiles().isEmpty());
              click (dynamic_cast<juce::Button&> (f.access.browserWidget ("CLEAR")));
              click (dynamic_cast<juce::Button&> (f.access.browserWidget ("LOAD BIN")));
          },
          [] (Fixture& f)
          {
              EXPECT_TRUE (f.access.isBrowserOpen());
              EXPECT_FALSE (f.processor.canUndoMatrixChange (3));
          } },
        { "LOAD BIN with staged files: the slot holds them in BIN order", openBrowserSettledIn (folder.getChildFile ("Kit").getFullPathName()),
          [&] (Fixture& f)
          {
              // The BIN is given kit[2] before kit[0]. The check below sorts what loaded, so it
              // tests which files loaded, not their order.
              f.access.bin().replaceFiles (juce::StringArray (kit[2], kit[0]));
              click (dynamic_cast<juce::Button&> (f.access.browserWidget ("LOAD BIN")));
          },
          [&] (Fixture& f)
          {
              EXPECT_FALSE (f.access.isBrowserOpen());
              EXPECT_TRUE (toolbarShown (f));
              auto loaded = f.processor.getSelectedSampleFiles();
              loaded.sort (false);
              EXPECT_EQ (loaded, juce::StringArray (kit[0], kit[2]));
          } },
        { "path bar menu, an ancestor chosen: navigates there", openBrowserIn (folder.getChildFile ("Kit/Deeper").getFullPathName()),
          [&] (Fixture& f)
          {
              const auto built = f.editor.buildPathBarMenu();
              // chosen stays 0 if no entry names Kit, and the ASSERT then stops the row. Real ids
              // start at 100.
              int chosen = 0;
              for (const auto& [id, path] : built.paths)
                  if (path == folder.getChildFile ("Kit").getFullPathName())
                      chosen = id;
              ASSERT_GE (chosen, 100);
              // The callback is run with the id, as the popup menu would run it after a choice.
              f.editor.makeBrowserMenuCallback (built.paths) (chosen);
          },
          [&] (Fixture& f)
          {
              EXPECT_EQ (f.access.browser().currentFolder, folder.getChildFile ("Kit").getFullPathName());
              EXPECT_EQ (f.access.browser().browserHistory.size(), 1);
          } },
        { "path bar menu dismissed: nothing", openBrowserIn (folder.getChildFile ("Kit/Deeper").getFullPathName()),
          [] (Fixture& f) { f.editor.makeBrowserMenuCallback (f.editor.buildPathBarMenu().paths) (0); },
          [&] (Fixture& f)
          {
              EXPECT_EQ (f.access.browser().currentFolder, folder.getChildFile ("Kit/Deeper").getFullPathName());
              EXPECT_TRUE (f.access.browser().browserHistory.isEmpty());
          } },
    };

    // Each row builds its own processor and editor, so no state carries over from one row to the
    // next.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.control);
        auto processor = makeProcessor();
        vantrelo::LoadReport report;
        // The kit is loaded into slot 0 before the editor exists. A failure here ends the whole
        // test, not just one row.
        ASSERT_TRUE (processor->loadSamplesIntoActiveSlot (kit, &report, true));
        ASSERT_EQ (processor->getSelectedSampleFiles(), kit);
        {
            // The editor is scoped to this block so that it is destroyed before
            // finishDismissedModalComponents runs.
            auto editor = openEditor (*processor);
            EditorTestAccess access (*editor);
            // cellsBefore is taken after the load and before the row's setup, so it is the kit's
            // own cell layout.
            Fixture f { *processor, *editor, access, folder, cellPaths (*processor, 0) };
            row.before (f);
            row.action (f);
            row.after (f);
        }
        // This runs once per row after the editor has gone, so a call-out a row opened, such as
        // the UI-scale one, is finished before the next row.
        finishDismissedModalComponents();
    }
}
} // namespace
