// The sample browser's controller without an editor: widgets of its own that no window shows, a
// processor as its connection, and a context that records what the controller asks of its editor.
#include "browser/SampleBrowserController.h"

#include "editor/EditorLookAndFeels.h"
#include "tests/support/SampleTestFiles.h"
#include "tests/support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using vantrelo::SampleBrowserController;

class SampleBrowserControllerAlone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (auto& list : columnLists)
            list = std::make_unique<juce::ListBox>();
        binList = std::make_unique<juce::ListBox>();
        binList->setMultipleSelectionEnabled (true);

        controller = std::make_unique<SampleBrowserController> (
            SampleBrowserController::Widgets { pathBar, back, up, preview, addSelected, addAll, remove, clear, loadBin, close, places,
                                               columnLists, binList },
            SampleBrowserController::Context { *processor,
                                               [this] (const juce::String& text) { toasts.add (text); },
                                               [] (juce::Rectangle<int>) {},
                                               [] (int base) { return base; },
                                               [this] { return open; },
                                               [this] { ++layOuts; },
                                               [this] { ++closesLoadingBin; },
                                               [this] { ++slotsCleared; },
                                               [this] (int slot, const std::function<bool()>& edit) { slotEdits.emplace_back (slot, edit()); },
                                               [this] { return press; } });
        controller->wireButtons();
    }

    bool available (const juce::Button& button) const
    {
        return (bool) button.getProperties()[vantrelo::ButtonProperties::browserActionAvailable];
    }

    // A short click as a valid sample file.
    juce::String sample (const juce::String& relativePath)
    {
        const auto file = temp.file (relativePath);
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (vantrelo::test::writeAudioFile (file, vantrelo::test::makeBuffer (1, 480, [] (int, int i) { return i == 10 ? 0.8f : 0.0f; }), 48000.0, 24));
        return file.getFullPathName();
    }

    vantrelo::test::TempFolder temp;
    std::unique_ptr<NewProjectAudioProcessor> processor = vantrelo::test::makeProcessor();
    vantrelo::SampleBrowserPathBar pathBar;
    juce::TextButton back, up, preview, addSelected, addAll, remove, clear, loadBin, close, places;
    std::array<std::unique_ptr<juce::ListBox>, 4> columnLists;
    std::unique_ptr<juce::ListBox> binList;
    std::unique_ptr<SampleBrowserController> controller;

    // What the controller asked of its editor, and what it told it.
    bool open = false;
    SampleBrowserController::PointerPress press; // the pointer's last press
    juce::StringArray toasts;
    int layOuts = 0, closesLoadingBin = 0, slotsCleared = 0;
    std::vector<std::pair<int, bool>> slotEdits; // the slot and what the edit returned
};

// Navigation and history with the buttons the controller wired; the widgets are laid out again only while
// the browser shows.
TEST_F (SampleBrowserControllerAlone, NavigatesWithItsOwnButtonsAndAsksForALayoutOnlyWhileOpen)
{
    const auto a = temp.file ("a"), b = a.getChildFile ("b");
    ASSERT_TRUE (b.createDirectory());

    controller->navigateTo (b.getFullPathName(), false, -1);
    EXPECT_EQ (controller->getState().currentFolder, b.getFullPathName());
    EXPECT_EQ (pathBar.getText(), b.getFullPathName());
    EXPECT_EQ (layOuts, 0);
    EXPECT_FALSE (available (back));
    EXPECT_TRUE (available (up));

    open = true;
    up.onClick();
    EXPECT_EQ (controller->getState().currentFolder, a.getFullPathName());
    EXPECT_EQ (controller->getState().browserHistory, juce::StringArray { b.getFullPathName() });
    EXPECT_EQ (layOuts, 1);
    EXPECT_TRUE (available (back));

    back.onClick();
    EXPECT_EQ (controller->getState().currentFolder, b.getFullPathName());
    EXPECT_TRUE (controller->getState().browserHistory.isEmpty());
    EXPECT_EQ (layOuts, 2);

    // The folder shown goes: UP tells it through the editor's toast and shows what is left.
    ASSERT_TRUE (b.deleteRecursively());
    up.onClick();
    EXPECT_EQ (controller->getState().currentFolder, a.getFullPathName());
    EXPECT_EQ (toasts, juce::StringArray { "Folder \"b\" no longer exists. Showing \"a\"." });
}

// LOAD BIN: the editor closes the browser loading the BIN only when there is something to load; the load
// itself runs inside the editor's slot edit, and the empty BIN's clearing is told apart.
TEST_F (SampleBrowserControllerAlone, LoadBinGoesThroughTheEditor)
{
    const auto kit = temp.file ("kit").getFullPathName();
    const auto soft = sample ("kit/Kick_V1.wav"), hard = sample ("kit/Kick_V2.wav");
    controller->setAutoPreview (false);
    controller->navigateTo (kit, false, -1);

    loadBin.onClick(); // neither the BIN nor the slot holds files
    EXPECT_EQ (closesLoadingBin, 0);

    ASSERT_TRUE (controller->addFiles ({ hard, soft }));
    EXPECT_EQ (toasts, juce::StringArray { "Added 2 files to BIN." });
    loadBin.onClick();
    EXPECT_EQ (closesLoadingBin, 1);

    vantrelo::LoadReport report;
    EXPECT_TRUE (controller->loadBinIntoMatrix (&report));
    ASSERT_EQ (slotEdits.size(), 1u);
    EXPECT_EQ (slotEdits[0], std::make_pair (0, true));
    EXPECT_EQ (slotsCleared, 0);
    auto loaded = processor->getSelectedSampleFiles();
    loaded.sort (false);
    EXPECT_EQ (loaded, (juce::StringArray { soft, hard }));
    EXPECT_EQ (processor->getLastDirectory(), kit);
    EXPECT_FALSE (controller->slotFilesChangedSinceRead());

    clear.onClick();
    EXPECT_TRUE (controller->getBin().isEmpty());
    EXPECT_TRUE (controller->loadBinIntoMatrix (nullptr));
    EXPECT_EQ (slotsCleared, 1);
    EXPECT_EQ (slotEdits.size(), 1u);
    EXPECT_TRUE (processor->getSelectedSampleFiles().isEmpty());
    EXPECT_TRUE (controller->slotFilesChangedSinceRead());
}

// The click that finds its folder gone leaves it, and the rest of that click does nothing: its click on the
// row now in the pressed place, and the later presses of a multiple click it began (numbered on from it).
// A new click, and keys, act again.
TEST_F (SampleBrowserControllerAlone, TheClickThatLeavesAVanishedFolderDoesNothingMore)
{
    const auto del = temp.file ("del"), deep = del.getChildFile ("deep"), aaa = del.getChildFile ("aaa");
    ASSERT_TRUE (aaa.createDirectory());
    sample ("del/deep/a.wav");
    for (auto& list : columnLists)
        list->setBounds (0, 0, 200, 100);
    const juce::Point<int> onName (10, 5); // a row's name, away from its star
    controller->setAutoPreview (false);
    controller->navigateTo (deep.getFullPathName(), false, -1);
    const auto k = [this]
    {
        for (int c = 0; c < 4; ++c)
            if (controller->getState().columnFolders[(size_t) c] == controller->getState().currentFolder)
                return c;
        return -1;
    };
    const auto column = k();
    ASSERT_GE (column, 0);
    ASSERT_TRUE (deep.deleteRecursively());

    press = { 5, 1, true }; // the press that selects the file's row
    controller->itemClicked (column, 0, false, false);
    EXPECT_EQ (controller->getState().currentFolder, del.getFullPathName());
    EXPECT_EQ (toasts, juce::StringArray { "Folder \"deep\" no longer exists. Showing \"del\"." });
    ASSERT_EQ (controller->getRowPath (k(), 0), aaa.getFullPathName());

    controller->listClicked (k(), 0, onName); // the same press's click: on "aaa" now
    press = { 6, 2, true };               // a double click's second press
    controller->itemClicked (k(), 0, false, false);
    controller->listClicked (k(), 0, onName);
    controller->itemDoubleClicked (k(), 0, true);
    EXPECT_EQ (controller->getState().currentFolder, del.getFullPathName());
    EXPECT_EQ (controller->getState().columnSelectedRows[(size_t) k()], -1);

    press = { 6, 2, false }; // keys after it
    controller->itemClicked (k(), 0, false, false);
    EXPECT_EQ (controller->getState().columnSelectedRows[(size_t) k()], 0);

    press = { 7, 1, true }; // a new click
    controller->listClicked (k(), 0, onName);
    EXPECT_EQ (controller->getState().currentFolder, aaa.getFullPathName());
    EXPECT_EQ (toasts.size(), 1);
}

// A click in the column of a folder deleted with the folder shown below it (A/subA shown, A deleted) does
// what a click in the shown folder's own column does: it leaves for the nearest folder that exists, tells
// it, and does nothing more, on a file's row as on a folder's. A column whose folder still exists takes its
// click as ever.
TEST_F (SampleBrowserControllerAlone, AClickInAColumnWhoseFolderIsGoneLeavesIt)
{
    struct Case
    {
        const char* name;
        const char* rootName;
        const char* rowName; // the row clicked in A's column
    };
    for (const auto& c : { Case { "a file's row", "onFile", "a2.wav" }, Case { "a folder's row", "onFolder", "subA" } })
    {
        SCOPED_TRACE (c.name);
        const auto root = temp.file (c.rootName), a = root.getChildFile ("A"), subA = a.getChildFile ("subA");
        ASSERT_TRUE (subA.createDirectory());
        ASSERT_TRUE (root.getChildFile ("B").createDirectory());
        sample (juce::String (c.rootName) + "/A/a2.wav");
        sample (juce::String (c.rootName) + "/A/subA/s.wav");
        controller->setAutoPreview (false);
        controller->navigateTo (subA.getFullPathName(), false, -1);
        toasts.clear();

        const auto columnOf = [this] (const juce::File& folder)
        {
            for (int k = 0; k < 4; ++k)
                if (controller->getState().columnFolders[(size_t) k] == folder.getFullPathName())
                    return k;
            return -1;
        };
        const auto column = columnOf (a);
        ASSERT_GE (column, 0);
        auto row = -1;
        for (int r = 0; r < controller->getRowCount (column); ++r)
            if (controller->getRowPath (column, r) == a.getChildFile (c.rowName).getFullPathName())
                row = r;
        ASSERT_GE (row, 0);
        ASSERT_TRUE (a.deleteRecursively());

        press = { press.number + 1, 1, true };
        controller->itemClicked (column, row, false, false);
        controller->listClicked (column, row, { 10, 5 }); // the same press's click
        EXPECT_EQ (controller->getState().currentFolder, root.getFullPathName());
        EXPECT_EQ (toasts, juce::StringArray { "Folder \"subA\" no longer exists. Showing \"" + root.getFileName() + "\"." });
        EXPECT_TRUE (controller->getState().selectedBrowserFile.isEmpty());
        const auto rootColumn = columnOf (root);
        ASSERT_GE (rootColumn, 0);
        EXPECT_EQ (controller->getState().columnSelectedRows[(size_t) rootColumn], -1);

        // The folder left for takes its clicks as ever: B is selected and opened.
        press = { press.number + 1, 1, true };
        ASSERT_EQ (controller->getRowPath (rootColumn, 0), root.getChildFile ("B").getFullPathName());
        controller->itemClicked (rootColumn, 0, false, true);
        EXPECT_EQ (controller->getState().currentFolder, root.getChildFile ("B").getFullPathName());
        EXPECT_EQ (toasts.size(), 1);
    }
}
} // namespace
