// The BIN: its order, what staging files tells, its actions (ADD SEL, ADD ALL, REMOVE, CLEAR, LOAD BIN),
// and files dragged onto the editor's window, over the open browser and over the matrix.
#include "tests/editor/EditorTestSupport.h"

#include "browser/BrowserFolderListing.h"
#include "platform/FileNameBytes.h"
#include "samples/SampleValidation.h"

#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

// The platform's dispatch of one pending message (JUCE's own loop runs it); the tests run no loop of their
// own, so the drop that the window hands on asynchronously is delivered through it.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using vantrelo::test::EditorTest;
using Editor = NewProjectAudioProcessorEditor;

void click (juce::Component& component)
{
    auto* button = dynamic_cast<juce::Button*> (&component);
    ASSERT_NE (button, nullptr);
    ASSERT_TRUE (button->onClick != nullptr);
    button->onClick();
}

juce::StringArray namesOf (const juce::StringArray& paths)
{
    juce::StringArray names;
    for (const auto& path : paths)
        names.add (juce::File (path).getFileName());
    return names;
}

class EditorBin : public vantrelo::test::EditorOnAFolderTest
{
protected:
    vantrelo::SampleBrowserController& browser() { return editor->getSampleBrowser(); }
    juce::String browserToast() { return access().browserToast().text; }
    juce::String mainToast() { return access().mainToast().text; }

    // A short click as a valid sample file.
    juce::String sample (const juce::String& relativePath)
    {
        const auto file = tree.getChildFile (relativePath);
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        juce::AudioBuffer<float> buffer (1, 480);
        buffer.clear();
        buffer.setSample (0, 10, 0.8f);
        return vantrelo::test::writeWav24 (file, buffer).getFullPathName();
    }

    // n samples "folder/sNN.wav" (no tags).
    juce::StringArray samples (const juce::String& folder, int n)
    {
        juce::StringArray paths;
        for (int i = 0; i < n; ++i)
            paths.add (sample (folder + "/s" + juce::String (i).paddedLeft ('0', 2) + ".wav"));
        return paths;
    }

    juce::String textFile (const juce::String& relativePath)
    {
        const auto file = tree.getChildFile (relativePath);
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (file.replaceWithText ("not a sample"));
        return file.getFullPathName();
    }

    void openBrowserAt (const juce::String& folder)
    {
        editor->openSampleBrowser();
        editor->navigateBrowserTo (folder, true, -1);
    }

    int currentColumn()
    {
        for (int k = 0; k < 4; ++k)
            if (browser().getState().columnFolders[(size_t) k] == browser().getState().currentFolder)
                return k;
        return -1;
    }

    int rowOf (int column, const juce::String& name)
    {
        const auto& entries = browser().getState().columnEntries[(size_t) column];
        for (size_t i = 0; i < entries.size(); ++i)
            if (juce::File (entries[i].path).getFileName() == name)
                return (int) i;
        return -1;
    }

    bool loadIntoSlot (const juce::StringArray& files)
    {
        vantrelo::LoadReport report;
        return processor->loadSamplesIntoActiveSlot (files, &report, true);
    }

};

//==============================================================================
TEST (BinOrder, TaggedNamesByVelocityThenRoundRobinThenPathUntaggedAfterThemAsGiven)
{
    struct Case
    {
        const char* what;
        juce::StringArray given, expected;
    };

    const Case cases[] = {
        { "a round-robin tag before none within a velocity; the untagged name last",
          { "/k/Kick_V3_RR2.wav", "/k/Kick_V1.wav", "/k/Kick_V3_RR1.wav", "/k/Snare.wav", "/k/Kick_V1_RR1.wav" },
          { "/k/Kick_V1_RR1.wav", "/k/Kick_V1.wav", "/k/Kick_V3_RR1.wav", "/k/Kick_V3_RR2.wav", "/k/Snare.wav" } },
        { "untagged names keep their given order",
          { "/k/zeta.wav", "/k/Alpha.wav", "/k/mid.wav" }, { "/k/zeta.wav", "/k/Alpha.wav", "/k/mid.wav" } },
        { "untagged names mixed in go after every tagged one, in their order",
          { "/k/Snare.wav", "/k/Kick_V2.wav", "/k/Hat.wav", "/k/Kick_V1.wav" },
          { "/k/Kick_V1.wav", "/k/Kick_V2.wav", "/k/Snare.wav", "/k/Hat.wav" } },
        { "equal tags by code point, upper case first",
          { "/k/b_V2.wav", "/k/a_V2.wav", "/k/B_V2.wav" }, { "/k/B_V2.wav", "/k/a_V2.wav", "/k/b_V2.wav" } },
        { "velocity 0 is a tag; a round robin below 1 is none",
          { "/k/plain.wav", "/k/K_V1_RR0.wav", "/k/K_V1_RR1.wav", "/k/K_V0.wav" },
          { "/k/K_V0.wav", "/k/K_V1_RR1.wav", "/k/K_V1_RR0.wav", "/k/plain.wav" } },
        { "a folder's tag does not count", { "/kit_v9/Snare.wav", "/kit/Kick_V4.wav" }, { "/kit/Kick_V4.wav", "/kit_v9/Snare.wav" } },
        { "nothing to order", {}, {} },
    };

    for (const auto& c : cases)
    {
        auto paths = c.given;
        Editor::sortFilesByVelocityAndRoundRobin (paths);
        EXPECT_EQ (paths, c.expected) << c.what;
    }
}

TEST (BinMessages, CapacityAndMatrixTexts)
{
    EXPECT_EQ (Editor::formatBinCapacityMessage (1), "BIN has 1 slot left. Remove samples or load fewer files.");
    EXPECT_EQ (Editor::formatBinCapacityMessage (12), "BIN has 12 slots left. Remove samples or load fewer files.");
    EXPECT_EQ (Editor::formatBinCapacityMessage (0), "BIN is full. Maximum 60 samples.");
    EXPECT_EQ (Editor::formatBinCapacityMessage (-3), "BIN is full. Maximum 60 samples.");

    vantrelo::LoadReport none, skipped, tooLarge, rejected;
    skipped.acceptedFiles = { "/a.wav", "/b.wav", "/c.wav" };
    skipped.skippedCount = 3;
    skipped.tooLongCount = 2;
    skipped.unsupportedCount = 1;
    tooLarge.binTooLarge = true;
    rejected.skippedCount = 1;
    rejected.message = "Skipped: \"x.txt\" is not a supported sample file.";

    struct Case
    {
        const vantrelo::LoadReport& validation;
        const vantrelo::LoadReport& load;
        int added, already;
        const char* expected;
    };

    const Case cases[] = {
        { none, none, 0, 2, "No new samples. 2 samples already in matrix." },
        { skipped, none, 0, 1, "No new samples. 1 sample already in matrix. Skipped 2 files too long, 1 file unsupported." },
        { none, tooLarge, 0, 0, "Sample set too large." },
        { none, none, 1, 2, "Added 1 sample to matrix. 2 samples already in matrix." },
        { skipped, none, 4, 0, "Added 4 samples to matrix. Skipped 2 files too long, 1 file unsupported." },
        { rejected, none, 0, 0, "Skipped: \"x.txt\" is not a supported sample file." },
        { none, none, 0, 0, "No new samples added." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Editor::formatMatrixAddResult (c.validation, c.load, c.added, c.already), c.expected);

    // Skips without a reason counted are told by their number.
    vantrelo::LoadReport unexplained;
    unexplained.acceptedFiles = { "/a.wav" };
    unexplained.skippedCount = 1;
    EXPECT_EQ (Editor::formatBinStatusMessage (unexplained, "Loaded", -1), "Loaded 1 file. Skipped 1 file.");
}

//==============================================================================
// What staging files does to the BIN and tells in the browser toast.
TEST_F (EditorBin, AddingFilesTellsTheOutcome)
{
    const auto pool = samples ("pool", 70);
    const auto notes = textFile ("pool/notes.txt");
    const auto first = [&] (int n) { juce::StringArray list; for (int i = 0; i < n; ++i) list.add (pool[i]); return list; };
    const auto range = [&] (int from, int n) { juce::StringArray list; for (int i = from; i < from + n; ++i) list.add (pool[i]); return list; };

    struct Case
    {
        const char* what;
        juce::StringArray bin, added;
        const char* toast;
        bool result;
        int binAfter;
    };

    const Case cases[] = {
        { "staged, with the skipped files told", first (1), juce::StringArray { pool[1], notes, pool[2] },
          "Added 2 files to BIN. Skipped 1 file unsupported.", true, 3 },
        { "all already in the BIN", first (2), juce::StringArray { pool[1], pool[0] }, "Already in BIN.", false, 2 },
        { "nothing new, some skipped: nothing told as added", first (2), juce::StringArray { pool[0], notes },
          "Already in BIN. Skipped 1 file unsupported.", false, 2 },
        { "nothing accepted: the validation's text", first (2), juce::StringArray { notes },
          "Skipped: \"notes.txt\" is not a supported sample file.", false, 2 },
        { "more than the limit at once", {}, first (61), "BIN has 60 slots left. Remove samples or load fewer files.", false, 0 },
        { "a nearly full BIN", first (55), range (55, 10), "BIN has 5 slots left. Remove samples or load fewer files.", false, 55 },
        { "a full BIN", first (60), range (60, 1), "BIN is full. Maximum 60 samples.", false, 60 },
        { "filling the BIN exactly", first (55), range (55, 5), "Added 5 files to BIN.", true, 60 },
        { "nothing given", first (1), {}, "", false, 1 },
    };

    browser().setAutoPreview (false);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        browser().getBin().replaceFiles (c.bin);
        access().browserToast() = {};
        EXPECT_EQ (editor->addFilesToBin (c.added), c.result);
        EXPECT_EQ (browserToast(), c.toast);
        EXPECT_EQ (browser().getBin().getFiles().size(), c.binAfter);
    }
}

TEST_F (EditorBin, AddedFilesTakeTheirPlaceInTagOrderAndTheFirstIsSelected)
{
    const auto v3 = sample ("kit/Kick_V3.wav"), v1 = sample ("kit/Kick_V1.wav"), v2 = sample ("kit/Kick_V2.wav");
    browser().getBin().replaceFiles ({ v1, v3 });

    EXPECT_TRUE (editor->addFilesToBin ({ v2 }));
    EXPECT_EQ (namesOf (browser().getBin().getFiles()), (juce::StringArray { "Kick_V1.wav", "Kick_V2.wav", "Kick_V3.wav" }));
    EXPECT_EQ (browser().getBin().getSelectedRow(), 1);
    EXPECT_EQ (access().binList().getSelectedRow(), 1);
    EXPECT_EQ (browser().getState().activeBrowserList, -1);
}

TEST_F (EditorBin, AFileWhoseNameDiffersOnlyInCaseIsAlreadyInTheBin)
{
    const auto lower = sample ("kit/kick.wav"), upper = sample ("kit/KICK.wav");
    browser().getBin().replaceFiles ({ lower });

    EXPECT_FALSE (editor->addFilesToBin ({ upper }));
    EXPECT_EQ (browserToast(), "Already in BIN.");
    EXPECT_EQ (browser().getBin().getFiles(), juce::StringArray { lower });
}

//==============================================================================
// The browser's BIN buttons.
TEST_F (EditorBin, AddSelectedAndAddAllStageFromTheCurrentFolder)
{
    const auto a = sample ("kit/a.wav"), b = sample ("kit/b.wav");
    sample ("kit/.hidden.wav");
    textFile ("kit/notes.txt");
    sample ("kit/sub/deep.wav");
    openBrowserAt (tree.getChildFile ("kit").getFullPathName());
    browser().setAutoPreview (false);

    // ADD SEL: the selected file rows of the active column; the column stays the active list.
    const auto k = currentColumn();
    ASSERT_GE (k, 0);
    access().browserColumn (k).selectRow (rowOf (k, "b.wav"));
    access().browserColumn (k).selectRow (rowOf (k, "sub"), false, false);
    ASSERT_EQ (browser().getState().activeBrowserList, k);
    click (access().browserWidget ("ADD SEL"));
    EXPECT_EQ (browser().getBin().getFiles(), juce::StringArray { b });
    EXPECT_EQ (browser().getState().activeBrowserList, k);
    EXPECT_EQ (browserToast(), "Added 1 file to BIN.");

    // With nothing selected in the column, the selected file is staged (here: already in).
    access().browserColumn (k).deselectAllRows();
    browser().setActiveList (k);
    browser().setSelectedFile (b);
    click (access().browserWidget ("ADD SEL"));
    EXPECT_EQ (browserToast(), "Already in BIN.");

    // ADD ALL: every supported, visible file of the folder, not its folders (untagged: after those staged).
    click (access().browserWidget ("ADD ALL"));
    EXPECT_EQ (browser().getBin().getFiles(), (juce::StringArray { b, a }));
    EXPECT_EQ (browserToast(), "Added 1 file to BIN.");
    EXPECT_FALSE ((bool) access().browserWidget ("ADD ALL").getProperties()["browserActionAvailable"]);
}

TEST_F (EditorBin, ReturnOnAFileStagesIt)
{
    const auto a = sample ("kit/a.wav");
    openBrowserAt (tree.getChildFile ("kit").getFullPathName());
    browser().setAutoPreview (false);
    const auto k = currentColumn();

    editor->browserReturnKeyPressed (k, rowOf (k, "a.wav"));
    EXPECT_EQ (browser().getBin().getFiles(), juce::StringArray { a });
    EXPECT_EQ (browser().getState().activeBrowserList, k);
    EXPECT_EQ (browser().getState().selectedBrowserFile, a);
}

//==============================================================================
// Folders of thousands of files: an add looks at no more of them than the BIN has room for.
class EditorBinBigFolder : public EditorBin
{
protected:
    // n hard links "hit_NNNNN.wav" of one valid file of the given length, in a folder of their own.
    juce::File bigFolder (const juce::String& name, int n, int frames)
    {
        const auto folder = tree.getChildFile (name);
        const auto original = tree.getChildFile (name + ".original.wav");
        juce::AudioBuffer<float> buffer (1, frames);
        buffer.clear();
        buffer.setSample (0, 10, 0.8f);
        vantrelo::test::writeWav24 (original, buffer);
        EXPECT_TRUE (folder.createDirectory());
        for (int i = 0; i < n; ++i)
        {
            const auto link = folder.getChildFile ("hit_" + juce::String (i).paddedLeft ('0', 5) + ".wav");
            EXPECT_EQ (::link (original.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
        }
        return folder;
    }

    void selectEveryRow (int column)
    {
        auto& list = access().browserColumn (column);
        list.selectRangeOfRows (0, list.getListBoxModel()->getNumRows() - 1, true);
        browser().setActiveList (column);
    }
};

// 4,000 files of one second: together far beyond the decoded-size limit, while the 60 that could enter
// are well within it. Only the BIN's room can refuse them, and it is what the toast tells.
TEST_F (EditorBinBigFolder, AddAllAndAddSelOfThousandsOfFilesTellTheRoomLeft)
{
    const auto big = bigFolder ("big", 4000, 48000);
    openBrowserAt (big.getFullPathName());
    browser().setAutoPreview (false);
    const auto k = currentColumn();
    ASSERT_GE (k, 0);
    ASSERT_EQ (browser().getState().columnEntries[(size_t) k].size(), 4000u);

    struct Case
    {
        const char* what;
        int binBefore;
        bool addAll;
        const char* toast;
    };
    const Case cases[] = {
        { "ADD ALL, empty BIN", 0, true, "BIN has 60 slots left. Remove samples or load fewer files." },
        { "ADD SEL of every row, empty BIN", 0, false, "BIN has 60 slots left. Remove samples or load fewer files." },
        { "ADD ALL, 50 in the BIN", 50, true, "BIN has 10 slots left. Remove samples or load fewer files." },
        { "ADD SEL of every row, 50 in the BIN", 50, false, "BIN has 10 slots left. Remove samples or load fewer files." },
        { "ADD ALL, full BIN", 60, true, "BIN is full. Maximum 60 samples." },
    };

    const auto pool = samples ("pool", 60);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::StringArray before;
        for (int i = 0; i < c.binBefore; ++i)
            before.add (pool[i]);
        browser().getBin().replaceFiles (before);
        browser().setActiveList (k);
        access().browserToast() = {};
        if (c.addAll)
        {
            click (access().browserWidget ("ADD ALL"));
        }
        else
        {
            selectEveryRow (k);
            click (access().browserWidget ("ADD SEL"));
        }
        EXPECT_EQ (browserToast(), c.toast);
        EXPECT_EQ (browser().getBin().getFiles(), before);
        EXPECT_EQ (browser().getState().activeBrowserList, k);
    }
}

// Among thousands of files that cannot enter, the few that can are found, and the others are told.
TEST_F (EditorBinBigFolder, TheFewValidFilesOfABigFolderEnter)
{
    const auto folder = tree.getChildFile ("mixed");
    ASSERT_TRUE (folder.createDirectory());
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE (folder.getChildFile ("bad_" + juce::String (i).paddedLeft ('0', 5) + ".wav").replaceWithText ("not a sample"));
    const auto a = sample ("mixed/good_a.wav"), b = sample ("mixed/good_b.wav");

    openBrowserAt (folder.getFullPathName());
    browser().setAutoPreview (false);
    click (access().browserWidget ("ADD ALL"));
    EXPECT_EQ (browser().getBin().getFiles(), (juce::StringArray { a, b }));
    EXPECT_EQ (browserToast(), "Added 2 files to BIN. Skipped 3000 files unreadable.");

    // Again: nothing new, the same files skipped.
    click (access().browserWidget ("ADD ALL"));
    EXPECT_EQ (browser().getBin().getFiles(), (juce::StringArray { a, b }));
    EXPECT_EQ (browserToast(), "Already in BIN. Skipped 3000 files unreadable.");
}

//==============================================================================
// A name with a control character (newline, CR, tab, the C1 NEL) or a line or paragraph separator enters
// the BIN by no route: ADD ALL, ADD SEL, a double click and Return skip it and tell why, naming it with
// each such character shown as U+FFFD.
TEST_F (EditorBin, NamesWithControlCharactersEnterTheBinByNoRoute)
{
    struct Odd
    {
        const char* name;  // UTF-8
        const char* shown; // as the messages show it
    };
    const Odd odds[] = {
        { "two\nlines.wav", "two\xef\xbf\xbdlines.wav" },
        { "carriage\rreturn.wav", "carriage\xef\xbf\xbdreturn.wav" },
        { "tab\tbed.wav", "tab\xef\xbf\xbd" "bed.wav" },
        { "next\xc2\x85line.wav", "next\xef\xbf\xbdline.wav" },
        { "line\xe2\x80\xa8sep.wav", "line\xef\xbf\xbdsep.wav" },
        { "para\xe2\x80\xa9sep.wav", "para\xef\xbf\xbdsep.wav" },
    };
    const auto good = sample ("odd/good.wav");
    for (const auto& odd : odds)
        ASSERT_TRUE (juce::File (sample ("odd/" + juce::String::fromUTF8 (odd.name))).existsAsFile());

    openBrowserAt (tree.getChildFile ("odd").getFullPathName());
    browser().setAutoPreview (false);
    const auto k = currentColumn();
    ASSERT_EQ (browser().getState().columnEntries[(size_t) k].size(), 7u);

    click (access().browserWidget ("ADD ALL"));
    EXPECT_EQ (browser().getBin().getFiles(), juce::StringArray { good });
    EXPECT_EQ (browserToast(), "Added 1 file to BIN. Skipped 6 files with control characters or line breaks in their names.");

    for (const auto& odd : odds)
    {
        const auto name = juce::String::fromUTF8 (odd.name);
        SCOPED_TRACE (odd.shown);
        const auto row = rowOf (k, name);
        ASSERT_GE (row, 0);
        const auto refusal = "Skipped: \"" + juce::String::fromUTF8 (odd.shown) + "\" has a control character or line break in its name.";

        access().browserToast() = {};
        editor->browserItemDoubleClicked (k, row, true);
        EXPECT_EQ (browserToast(), refusal);

        access().browserToast() = {};
        editor->browserReturnKeyPressed (k, row);
        EXPECT_EQ (browserToast(), refusal);

        access().browserToast() = {};
        access().browserColumn (k).selectRow (row);
        browser().setActiveList (k);
        click (access().browserWidget ("ADD SEL"));
        EXPECT_EQ (browserToast(), refusal);

        EXPECT_EQ (browser().getBin().getFiles(), juce::StringArray { good });
    }

    // Two of them alone: the count says so.
    access().browserToast() = {};
    editor->addFilesToBin ({ tree.getFullPathName() + "/odd/" + juce::String::fromUTF8 (odds[0].name),
                             tree.getFullPathName() + "/odd/" + juce::String::fromUTF8 (odds[5].name) });
    EXPECT_EQ (browserToast(), "Skipped 2 files. 2 files with control characters or line breaks in their names.");

    // In a folder whose name holds one, every file is refused: by its own name where that holds one, else
    // by its folder's, as the messages for names that are not UTF-8 tell them apart.
    const auto folder = "set" + juce::String::fromUTF8 ("\xe2\x80\xa9") + "one";
    const auto snare = sample (folder + "/Snare.wav");
    sample (folder + "/Tom\n.wav");
    editor->navigateBrowserTo (tree.getChildFile (folder).getFullPathName(), true, -1);
    click (access().browserWidget ("ADD ALL"));
    EXPECT_EQ (browserToast(), "Skipped 2 files. 1 file with a control character or line break in its name, 1 file in a folder whose name "
                               "has a control character or line break.");
    editor->addFilesToBin ({ snare });
    EXPECT_EQ (browserToast(), "Skipped: \"Snare.wav\" is in a folder whose name has a control character or line break.");
    EXPECT_EQ (browser().getBin().getFiles(), juce::StringArray { good });
}

TEST_F (EditorBin, RemoveTakesTheSelectedRowsOrTheRememberedOne)
{
    const auto files = samples ("kit", 4);
    openBrowserAt (tree.getChildFile ("kit").getFullPathName());
    browser().setAutoPreview (false);
    browser().getBin().replaceFiles (files);
    access().binList().updateContent();

    // Two selected rows go; the row below them becomes the selected one.
    access().binList().selectRow (1);
    access().binList().selectRow (2, false, false);
    click (access().browserWidget ("REMOVE"));
    EXPECT_EQ (browser().getBin().getFiles(), (juce::StringArray { files[0], files[3] }));
    EXPECT_EQ (browser().getBin().getSelectedRow(), 1);
    EXPECT_EQ (access().binList().getSelectedRow(), 1);

    // Without selected rows: the remembered row, clamped.
    access().binList().deselectAllRows();
    browser().getBin().setSelectedRow (1);
    click (access().browserWidget ("REMOVE"));
    EXPECT_EQ (browser().getBin().getFiles(), juce::StringArray { files[0] });
    EXPECT_EQ (browser().getBin().getSelectedRow(), 0);

    // Nothing selected or remembered: nothing happens.
    access().binList().deselectAllRows();
    browser().getBin().setSelectedRow (-1);
    click (access().browserWidget ("REMOVE"));
    EXPECT_EQ (browser().getBin().getFiles(), juce::StringArray { files[0] });

    // The last row gone leaves no remembered row.
    browser().getBin().setSelectedRow (0);
    click (access().browserWidget ("REMOVE"));
    EXPECT_TRUE (browser().getBin().getFiles().isEmpty());
    EXPECT_EQ (browser().getBin().getSelectedRow(), -1);
    EXPECT_FALSE ((bool) access().browserWidget ("REMOVE").getProperties()["browserActionAvailable"]);
}

TEST_F (EditorBin, ClearEmptiesTheBinButNotTheSlot)
{
    const auto files = samples ("kit", 3);
    ASSERT_TRUE (loadIntoSlot (files));
    openBrowserAt (tree.getChildFile ("kit").getFullPathName());
    ASSERT_EQ (browser().getBin().getFiles().size(), 3);
    browser().setActiveList (2);

    click (access().browserWidget ("CLEAR"));
    EXPECT_TRUE (browser().getBin().getFiles().isEmpty());
    EXPECT_EQ (browser().getBin().getSelectedRow(), -1);
    EXPECT_EQ (browser().getState().activeBrowserList, 2);
    EXPECT_EQ (processor->getSelectedSampleFiles().size(), 3);
    EXPECT_TRUE (access().isBrowserOpen());
    // LOAD BIN stays available: loading the empty BIN would empty the slot.
    EXPECT_TRUE ((bool) access().browserWidget ("LOAD BIN").getProperties()["browserActionAvailable"]);
    EXPECT_FALSE ((bool) access().browserWidget ("CLEAR").getProperties()["browserActionAvailable"]);
}

//==============================================================================
// LOAD BIN.
TEST_F (EditorBin, LoadBinReplacesTheSlotAndClosesTheBrowser)
{
    const auto old = samples ("old", 2);
    ASSERT_TRUE (loadIntoSlot (old));
    const auto kick = sample ("kit/Kick_V2.wav"), soft = sample ("kit/Kick_V1.wav");
    openBrowserAt (tree.getChildFile ("kit").getFullPathName());
    browser().getBin().replaceFiles ({ kick, soft });

    click (access().browserWidget ("LOAD BIN"));
    EXPECT_FALSE (access().isBrowserOpen());
    auto loaded = processor->getSelectedSampleFiles();
    loaded.sort (false);
    EXPECT_EQ (loaded, (juce::StringArray { soft, kick }));
    EXPECT_EQ (browser().getBin().getFiles(), (juce::StringArray { soft, kick }));
    EXPECT_EQ (processor->getLastDirectory(), tree.getChildFile ("kit").getFullPathName());
}

// A kit restored while one of its files was away: the BIN shows that file with the slot's others, marked as
// the matrix marks its cell, and LOAD BIN keeps its cell in the slot, waiting for the file, so that the
// saved state still names it; only a user who removed it from the BIN drops it. The rest of the BIN loads
// as before.
TEST_F (EditorBin, LoadBinKeepsTheSlotsFilesThatDidNotLoadUnlessRemovedFromTheBin)
{
    const auto kick = sample ("kit/kick.wav"), snare = sample ("kit/snare.wav");
    const auto away = tree.getChildFile ("kit/away/tom.wav").getFullPathName(); // on a drive not mounted yet

    juce::MemoryBlock kit;
    const auto xml = "<PARAMETERS><matrixState activeSlot=\"0\"><slot index=\"0\"><state name=\"auto\"><cell col=\"0\" row=\"0\" path=\""
                     + kick + "\"/><cell col=\"5\" row=\"1\" path=\"" + away + "\"/></state></slot></matrixState></PARAMETERS>";
    const auto document = juce::parseXML (xml);
    ASSERT_NE (document, nullptr);
    juce::AudioProcessor::copyXmlToBinary (*document, kit);

    for (const auto removeIt : { false, true })
    {
        SCOPED_TRACE (removeIt ? "removed from the BIN" : "left in the BIN");
        processor->setStateInformation (kit.getData(), (int) kit.getSize());
        ASSERT_EQ (processor->getUnloadedSampleFiles().count(), 1);

        openBrowserAt (tree.getChildFile ("kit").getFullPathName());
        auto& bin = browser().getBin();
        EXPECT_EQ (bin.getFiles(), (juce::StringArray { kick, away }));
        EXPECT_TRUE (bin.isUnloadedEntry (away));
        EXPECT_FALSE (bin.isUnloadedEntry (kick));

        // Its row is marked as its cell is: a red corner at the row's top right, none on the other row.
        access().binList().updateContent();
        const auto cornerOf = [&] (int row)
        {
            const auto rowBox = access().binList().getRowPosition (row, true);
            const auto picture = access().binList().createComponentSnapshot (rowBox, true, 1.0f);
            return picture.getPixelAt (picture.getWidth() - 4, 2);
        };
        const auto marked = cornerOf (bin.getFiles().indexOf (away)), plain = cornerOf (bin.getFiles().indexOf (kick));
        EXPECT_GT (marked.getRed(), 150) << marked.toDisplayString (true);
        EXPECT_LT (marked.getGreen(), 120) << marked.toDisplayString (true);
        EXPECT_LT (plain.getRed(), 100) << plain.toDisplayString (true);

        if (removeIt)
        {
            access().binList().selectRow (bin.getFiles().indexOf (away));
            click (access().browserWidget ("REMOVE"));
            ASSERT_EQ (bin.getFiles(), juce::StringArray { kick });
        }

        ASSERT_TRUE (editor->addFilesToBin ({ snare }));
        // The texts count it as an entry of the BIN.
        EXPECT_EQ (Editor::formatBinCapacityMessage (vantrelo::BinModel::maxFiles - bin.size()),
                   removeIt ? "BIN has 58 slots left. Remove samples or load fewer files." : "BIN has 57 slots left. Remove samples or load fewer files.");

        click (access().browserWidget ("LOAD BIN"));
        EXPECT_FALSE (access().isBrowserOpen());

        auto loaded = processor->getSelectedSampleFiles();
        loaded.sort (false);
        EXPECT_EQ (loaded, (juce::StringArray { kick, snare }));
        EXPECT_EQ (processor->getActiveSlotUnloadedFiles(), removeIt ? juce::StringArray() : juce::StringArray { away });
        EXPECT_EQ (processor->getUnloadedSampleFiles().count(), removeIt ? 0 : 1);

        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        const auto text = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize())->toString();
        EXPECT_EQ (text.contains (away), ! removeIt);
        EXPECT_TRUE (text.contains (snare));

        // The file back: the next preparation loads it in the slot.
        if (! removeIt)
        {
            ASSERT_TRUE (juce::File (away).getParentDirectory().createDirectory());
            sample ("kit/away/tom.wav");
            processor->prepareToPlay (48000.0, 512);
            EXPECT_EQ (processor->getUnloadedSampleFiles().count(), 0);
            EXPECT_EQ (processor->getSelectedSampleFiles().size(), 3);
            ASSERT_TRUE (juce::File (away).deleteFile());
        }
    }
}

// What LOAD BIN tells when it keeps back the browser: the files of the slot it kept though they did not load.
TEST (BinMessages, LoadTellsTheFilesKeptThatDidNotLoad)
{
    vantrelo::LoadReport report;
    report.acceptedFiles = { "/a.wav" };
    report.skippedCount = 1;
    report.unreadableCount = 1;
    report.keptUnloadedCount = 2;
    EXPECT_EQ (Editor::formatBinStatusMessage (report, "Loaded", -1), "Loaded 1 file. Kept 2 files that did not load. Skipped 1 file unreadable.");
}

TEST_F (EditorBin, LoadBinWithSkippedFilesKeepsTheBrowserOpenWithItsReport)
{
    const auto good = sample ("kit/good.wav"), spoilt = sample ("kit/spoilt.wav");
    openBrowserAt (tree.getChildFile ("kit").getFullPathName());
    browser().getBin().replaceFiles ({ good, spoilt });
    ASSERT_TRUE (juce::File (spoilt).replaceWithText ("no longer a sample")); // spoilt after it was staged

    click (access().browserWidget ("LOAD BIN"));
    EXPECT_TRUE (access().isBrowserOpen());
    EXPECT_EQ (browserToast(), "Loaded 1 file. Skipped 1 file unreadable.");
    EXPECT_EQ (processor->getSelectedSampleFiles(), juce::StringArray { good });
}

TEST_F (EditorBin, LoadingTheEmptyBinEmptiesTheSlotInOneUndoStepAndStopsThePreview)
{
    const auto files = samples ("kit", 3);
    ASSERT_TRUE (loadIntoSlot (files));
    const auto slot = processor->getActiveSlot();
    auto before = processor->getSelectedSampleFiles();
    openBrowserAt (tree.getChildFile ("kit").getFullPathName());
    click (access().browserWidget ("CLEAR"));
    processor->getPreview().playing.store (true); // as the audio thread marks a preview that plays

    click (access().browserWidget ("LOAD BIN"));
    EXPECT_FALSE (access().isBrowserOpen());
    EXPECT_TRUE (processor->getSelectedSampleFiles().isEmpty());
    EXPECT_EQ (processor->getMatrixDimensions(), std::make_pair (0, 0));
    EXPECT_FALSE (processor->getPreview().playing.load());

    ASSERT_TRUE (processor->undoMatrixChange (slot));
    auto after = processor->getSelectedSampleFiles();
    before.sort (false);
    after.sort (false);
    EXPECT_EQ (after, before);

    // With neither BIN nor slot holding files, LOAD BIN does nothing.
    editor->openSampleBrowser();
    click (access().browserWidget ("CLEAR"));
    ASSERT_TRUE (processor->clearSlotCells (slot));
    click (access().browserWidget ("LOAD BIN"));
    EXPECT_TRUE (access().isBrowserOpen());
}

TEST_F (EditorBin, LoadingTheEmptyBinWaitsForALoadInProgress)
{
    ASSERT_TRUE (loadIntoSlot (samples ("kit", 2)));
    openBrowserAt (tree.getChildFile ("kit").getFullPathName());
    click (access().browserWidget ("CLEAR"));

    // Another thread holds the loading lock for a while; the empty load must not finish before it lets go.
    std::atomic<bool> locked { false }, loadReturned { false }, returnedWhileLocked { false };
    std::thread loader ([&]
    {
        const auto lock = processor->lockSampleLoading();
        locked = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        returnedWhileLocked = loadReturned.load();
    });

    while (! locked)
        std::this_thread::yield();
    click (access().browserWidget ("LOAD BIN"));
    loadReturned = true;
    loader.join();

    EXPECT_FALSE (returnedWhileLocked.load());
    EXPECT_TRUE (processor->getSelectedSampleFiles().isEmpty());
}

//==============================================================================
// Files dragged onto the editor's window: the framework finds the editor under the files and hands it the
// drag's moves, its exit and its drop.
class EditorFileDrop : public EditorBin
{
protected:
    void SetUp() override
    {
        EditorBin::SetUp();
        editor->addToDesktop (0);
        editor->setVisible (true);
        peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
    }

    static juce::ComponentPeer::DragInfo drag (const juce::StringArray& files, juce::Point<int> at)
    {
        juce::ComponentPeer::DragInfo info;
        info.files = files;
        info.position = at;
        return info;
    }

    // A drop, delivered as the window delivers it: after the framework's next message.
    bool drop (const juce::StringArray& files, juce::Point<int> at)
    {
        const auto taken = peer->handleDragDrop (drag (files, at));
        for (int i = 0; i < 100 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
        return taken;
    }

    juce::Point<int> matrixPoint() { return access().layout().matrixStrip.getCentre(); }
    juce::Point<int> scopePoint() { return access().layout().scope.getCentre(); }

    juce::ComponentPeer* peer = nullptr;
};

TEST_F (EditorFileDrop, SampleFilesOverTheMatrixHighlightItUntilTheyLeave)
{
    const juce::StringArray files { sample ("kit/KICK.WAV"), tree.getChildFile ("kit").getFullPathName() };

    EXPECT_TRUE (peer->handleDragMove (drag (files, matrixPoint())));
    EXPECT_TRUE (access().matrixGrid().isDropHighlighted());
    EXPECT_FALSE (access().browserDropHighlight());

    // The interest was decided when the drag entered: moving on reads nothing of the file system.
    const auto calls = vantrelo::browserFiles::fileSystemCalls();
    peer->handleDragMove (drag (files, scopePoint()));
    EXPECT_FALSE (access().matrixGrid().isDropHighlighted());
    peer->handleDragMove (drag (files, access().layout().hpfCell.getCentre()));
    peer->handleDragMove (drag (files, matrixPoint()));
    EXPECT_TRUE (access().matrixGrid().isDropHighlighted());
    EXPECT_EQ (vantrelo::browserFiles::fileSystemCalls(), calls);

    peer->handleDragExit (drag (files, matrixPoint()));
    EXPECT_FALSE (access().matrixGrid().isDropHighlighted());
    EXPECT_FALSE (access().browserDropHighlight());
}

// A drag of nothing the editor takes is not taken, and ends with its drop: the next drag is asked afresh,
// without a drag leaving the window between them, and its drop lands.
TEST_F (EditorFileDrop, FoldersAndTextFilesAloneAreNotTaken)
{
    const juce::StringArray files { tree.getChildFile ("kit").getFullPathName(), textFile ("kit/notes.txt") };
    const auto a = sample ("kit/a.wav");

    EXPECT_FALSE (peer->handleDragMove (drag (files, matrixPoint())));
    EXPECT_FALSE (access().matrixGrid().isDropHighlighted());
    EXPECT_FALSE (drop (files, matrixPoint()));
    EXPECT_TRUE (processor->getSelectedSampleFiles().isEmpty());
    EXPECT_EQ (mainToast(), "");

    EXPECT_TRUE (peer->handleDragMove (drag ({ a }, matrixPoint())));
    EXPECT_TRUE (access().matrixGrid().isDropHighlighted());
    EXPECT_TRUE (drop ({ a }, matrixPoint()));
    EXPECT_EQ (processor->getSelectedSampleFiles(), juce::StringArray { a });
    EXPECT_EQ (mainToast(), "Added 1 sample to matrix.");
}

// Sample files no route may load (a control character or a line break in the name, a FIFO) are taken by
// the drag and refused by the drop onto the matrix with their reason, as the BIN refuses them; a drop of
// only such files leaves the next one working, and a mixed drop tells what it skipped.
TEST_F (EditorFileDrop, OverTheMatrixRefusedFilesAreTold)
{
    const auto good = sample ("kit/good.wav"), lineBreak = sample ("kit/two\nlines.wav"), tab = sample ("kit/a\tb.wav");
    const auto fifo = tree.getChildFile ("kit/pipe.wav").getFullPathName();
    ASSERT_EQ (::mkfifo (fifo.toRawUTF8(), 0644), 0);
    const auto lineBreakName = "\"" + vantrelo::fileNameBytes::displayName (lineBreak) + "\"";

    struct Case
    {
        const char* name;
        juce::StringArray files;
        juce::String toast;
        juce::StringArray loaded;
    };
    const Case cases[] = {
        { "a line break", { lineBreak }, "Skipped: " + lineBreakName + " has a control character or line break in its name.", {} },
        { "a FIFO", { fifo }, "Skipped: \"pipe.wav\" could not be read.", {} },
        { "two control characters", { lineBreak, tab, lineBreak },
          "Skipped 2 files. 2 files with control characters or line breaks in their names.", {} },
        { "a mixed drop", { tab, good, fifo }, "Added 1 sample to matrix. Skipped 1 file unreadable, 1 file with a control character or line break in its name.",
          { good } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        access().mainToast() = {};
        EXPECT_TRUE (peer->handleDragMove (drag (c.files, matrixPoint())));
        EXPECT_TRUE (access().matrixGrid().isDropHighlighted());
        EXPECT_TRUE (drop (c.files, matrixPoint()));
        EXPECT_FALSE (access().matrixGrid().isDropHighlighted());
        EXPECT_EQ (mainToast(), c.toast);
        EXPECT_EQ (processor->getSelectedSampleFiles(), c.loaded);
    }
}

TEST_F (EditorFileDrop, OverTheOpenBrowserFilesAreStagedAndTheOthersTold)
{
    const auto kick = sample ("kit/KICK.WAV");
    const auto folder = tree.getChildFile ("kit").getFullPathName();
    const auto notes = textFile ("kit/notes.txt");
    const auto fifo = tree.getChildFile ("kit/pipe.wav").getFullPathName();
    ASSERT_EQ (::mkfifo (fifo.toRawUTF8(), 0644), 0);
    const auto newline = sample ("kit/two\nlines.wav");
    ASSERT_TRUE (juce::File (newline).existsAsFile());
    const auto separator = sample ("kit/para" + juce::String::fromUTF8 ("\xe2\x80\xa9") + "sep.wav");
    ASSERT_TRUE (juce::File (separator).existsAsFile());

    // A relative path that names a sample from the folder the process runs in is not used either.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (tree.getChildFile ("kit").setAsCurrentWorkingDirectory());
    const juce::StringArray files { folder, notes, kick, "a.wav", fifo, newline, separator };
    sample ("kit/a.wav");

    openBrowserAt (folder);
    browser().setAutoPreview (false);
    const auto panel = access().browserPanelBounds();
    ASSERT_FALSE (panel.isEmpty());

    // Over the panel, also where the matrix lies under it.
    EXPECT_TRUE (peer->handleDragMove (drag (files, panel.getCentre())));
    EXPECT_TRUE (access().browserDropHighlight());
    peer->handleDragMove (drag (files, matrixPoint()));
    EXPECT_TRUE (access().browserDropHighlight());
    EXPECT_FALSE (access().matrixGrid().isDropHighlighted());

    EXPECT_TRUE (drop (files, matrixPoint()));
    (void) previous.setAsCurrentWorkingDirectory();
    EXPECT_FALSE (access().browserDropHighlight());
    EXPECT_EQ (browser().getBin().getFiles(), juce::StringArray { kick });
    EXPECT_EQ (browserToast(), "Added 1 file to BIN. Skipped 1 file unreadable, 2 files with control characters or line breaks in their names.");
    EXPECT_TRUE (processor->getSelectedSampleFiles().isEmpty());

    // The sample files among them are taken, to be staged or refused with their reason.
    EXPECT_EQ (Editor::keepDroppedSampleFiles (files), (juce::StringArray { kick, fifo, newline, separator }));
}

TEST_F (EditorFileDrop, OverTheMatrixFilesJoinTheActiveSlot)
{
    const auto a = sample ("one/a.wav"), b = sample ("one/b.wav"), c = sample ("two/c.wav");
    ASSERT_TRUE (loadIntoSlot ({ a, b }));

    // A mixed list keeps its one sample file.
    const juce::StringArray mixed { tree.getChildFile ("one").getFullPathName(), textFile ("two/notes.txt"), c, "c.wav" };
    EXPECT_TRUE (drop (mixed, matrixPoint()));
    EXPECT_EQ (mainToast(), "Added 1 sample to matrix.");
    auto loaded = processor->getSelectedSampleFiles();
    loaded.sort (false);
    EXPECT_EQ (loaded, (juce::StringArray { a, b, c }));

    // The BIN follows the slot, closed browser or not; the last folder is the first dropped file's.
    auto bin = browser().getBin().getFiles();
    bin.sort (false);
    EXPECT_EQ (bin, (juce::StringArray { a, b, c }));
    EXPECT_EQ (processor->getLastDirectory(), tree.getChildFile ("two").getFullPathName());
    EXPECT_FALSE (access().matrixGrid().isDropHighlighted());

    // Files already there are counted, not loaded again.
    const auto d = sample ("two/d.wav");
    EXPECT_TRUE (drop ({ a, d, b }, matrixPoint()));
    EXPECT_EQ (mainToast(), "Added 1 sample to matrix. 2 samples already in matrix.");
    EXPECT_EQ (processor->getSelectedSampleFiles().size(), 4);

    EXPECT_TRUE (drop ({ a, b }, matrixPoint()));
    EXPECT_EQ (mainToast(), "No new samples. 2 samples already in matrix.");
    EXPECT_EQ (processor->getSelectedSampleFiles().size(), 4);
    EXPECT_EQ (processor->getLastDirectory(), tree.getChildFile ("one").getFullPathName()); // from the drop before

    // Outside both targets nothing happens.
    access().mainToast() = {};
    const auto e = sample ("two/e.wav");
    EXPECT_TRUE (drop ({ e }, scopePoint()));
    EXPECT_EQ (processor->getSelectedSampleFiles().size(), 4);
    EXPECT_EQ (mainToast(), "");
}
} // namespace
