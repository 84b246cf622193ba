// The BIN's model alone, without a window or an editor: staging with its hand-off to the whole BIN's
// check, repeats within a request, the remembered row through remove, clear and replacement, the files a
// slot contributes, and the texts of its toasts.
#include "browser/BinModel.h"

#include "tests/support/SampleTestFiles.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using vantrelo::BinModel;
using vantrelo::LoadReport;

class BinModelFiles : public ::testing::Test
{
protected:
    // A short click as a valid sample file.
    juce::String sample (const juce::String& name)
    {
        const auto file = temp.file (name);
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (vantrelo::test::writeAudioFile (file, vantrelo::test::makeBuffer (1, 480, [] (int, int i) { return i == 10 ? 0.8f : 0.0f; }), 48000.0, 24));
        return file.getFullPathName();
    }

    vantrelo::test::TempFolder temp;
};

//==============================================================================
// The whole BIN with the new files goes to the caller's check, in BIN order after the staged ones; its
// refusal is told and leaves the BIN as it was.
TEST_F (BinModelFiles, TheWholeBinIsCheckedBeforeFilesAreStaged)
{
    const auto v2 = sample ("Kick_V2.wav"), v1 = sample ("Kick_V1.wav"), v3 = sample ("Kick_V3.wav");
    BinModel bin;
    bin.replaceFiles ({ v2 });

    std::vector<juce::StringArray> checked;
    LoadReport refusal;
    refusal.binTooLarge = true;
    refusal.message = "Sample set too large.";
    const auto refuse = [&] (const juce::StringArray& whole) { checked.push_back (whole); return refusal; };

    auto outcome = bin.add ({ v3, v1 }, refuse);
    ASSERT_EQ (checked.size(), 1u);
    EXPECT_EQ (checked[0], (juce::StringArray { v2, v3, v1 }));
    EXPECT_FALSE (outcome.added);
    EXPECT_EQ (outcome.toast, "Sample set too large.");
    EXPECT_EQ (bin.getFiles(), juce::StringArray { v2 });

    // Passed: the files take their places in BIN order; the first of the request is told by its row.
    outcome = bin.add ({ v3, v1 }, [&] (const juce::StringArray& whole) { checked.push_back (whole); return LoadReport {}; });
    EXPECT_TRUE (outcome.added);
    EXPECT_EQ (outcome.toast, "Added 2 files to BIN.");
    EXPECT_EQ (bin.getFiles(), (juce::StringArray { v1, v2, v3 }));
    EXPECT_EQ (outcome.firstAddedRow, 2);

    // An empty request neither checks nor tells anything.
    checked.clear();
    outcome = bin.add ({}, refuse);
    EXPECT_TRUE (checked.empty());
    EXPECT_FALSE (outcome.added);
    EXPECT_TRUE (outcome.toast.isEmpty());
}

// A path given twice in one request, in any letter case, is staged once and not counted again.
TEST_F (BinModelFiles, RepeatsWithinARequestCountOnceIgnoringCase)
{
    const auto lower = sample ("kit/snare.wav"), upper = sample ("kit/SNARE.wav"), other = sample ("kit/tom.wav");
    BinModel bin;

    const auto outcome = bin.add ({ lower, upper, other, lower }, {});
    EXPECT_TRUE (outcome.added);
    EXPECT_EQ (outcome.toast, "Added 2 files to BIN.");
    EXPECT_EQ (bin.getFiles(), (juce::StringArray { lower, other }));
    EXPECT_TRUE (bin.contains (upper));
}

// The active slot's files as the BIN holds them: absolute paths of existing sample files, once each
// ignoring case, in BIN order.
TEST_F (BinModelFiles, TheSlotsFilesForTheBin)
{
    const auto plain = sample ("plain.wav"), v2 = sample ("Kick_V2.wav"), v1 = sample ("Kick_V1.wav");
    const auto notes = temp.path ("notes.txt");
    ASSERT_TRUE (juce::File (notes).replaceWithText ("not a sample"));

    EXPECT_EQ (BinModel::filesForBin ({ plain, temp.path ("gone.wav"), "Kick_V1.wav", v2, notes, v2.toUpperCase(), v1 }),
               (juce::StringArray { v1, v2, plain }));
    EXPECT_TRUE (BinModel::filesForBin ({}).isEmpty());
}

//==============================================================================
// REMOVE: the given rows (any order, repeats and rows beyond the entries ignored), else the remembered
// one; the row that takes the first removed one's place is remembered.
TEST (BinModel, RemovingRowsAndTheRowRemembered)
{
    const juce::StringArray five { "/k/a.wav", "/k/b.wav", "/k/c.wav", "/k/d.wav", "/k/e.wav" };

    struct Case
    {
        const char* what;
        juce::StringArray before;
        int rememberedBefore;
        juce::Array<int> rows;
        bool removed;
        juce::StringArray after;
        int rememberedAfter;
    };

    const Case cases[] = {
        { "two rows given out of order, one twice", five, -1, { 3, 1, 3 }, true, { "/k/a.wav", "/k/c.wav", "/k/e.wav" }, 1 },
        { "rows beyond the entries are ignored", five, 4, { -1, 9, 0 }, true, { "/k/b.wav", "/k/c.wav", "/k/d.wav", "/k/e.wav" }, 0 },
        { "no rows: the remembered one", five, 2, {}, true, { "/k/a.wav", "/k/b.wav", "/k/d.wav", "/k/e.wav" }, 2 },
        { "the last row: the one above is remembered", five, 4, {}, true, { "/k/a.wav", "/k/b.wav", "/k/c.wav", "/k/d.wav" }, 3 },
        { "nothing given or remembered", five, -1, {}, false, five, -1 },
        { "only rows beyond the entries, nothing remembered", five, -1, { 5, 7 }, false, five, -1 },
        { "the only row: none remembered", { "/k/a.wav" }, 0, {}, true, {}, -1 },
        { "an empty BIN", {}, -1, { 0 }, false, {}, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BinModel bin;
        bin.replaceFiles (c.before);
        bin.setSelectedRow (c.rememberedBefore);
        EXPECT_EQ (bin.removeRows (c.rows), c.removed);
        EXPECT_EQ (bin.getFiles(), c.after);
        EXPECT_EQ (bin.getSelectedRow(), c.rememberedAfter);
    }
}

TEST (BinModel, ClearAndReplacementKeepTheRememberedRowAmongTheEntries)
{
    BinModel bin;
    bin.replaceFiles ({ "/k/a.wav", "/k/b.wav", "/k/c.wav" });
    bin.setSelectedRow (2);
    EXPECT_TRUE (bin.hasSelectedRow());

    // Fewer entries: the last one is remembered; as many or more: the row stays.
    bin.replaceFiles ({ "/k/a.wav", "/k/b.wav" });
    EXPECT_EQ (bin.getSelectedRow(), 1);
    bin.replaceFiles ({ "/k/x.wav", "/k/y.wav", "/k/z.wav" });
    EXPECT_EQ (bin.getSelectedRow(), 1);

    // A row outside the entries is none.
    bin.setSelectedRow (3);
    EXPECT_EQ (bin.getSelectedRow(), -1);
    EXPECT_FALSE (bin.hasSelectedRow());

    bin.setSelectedRow (0);
    bin.clear();
    EXPECT_TRUE (bin.isEmpty());
    EXPECT_EQ (bin.getSelectedRow(), -1);
}

//==============================================================================
// The status texts of staging and loading, and the breakdown of skipped files.
TEST (BinModel, StatusAndSkippedTexts)
{
    LoadReport plain, skipped, invalid, inInvalidFolder, controlNames, controlName, tooLarge, failedSilently, none;
    plain.acceptedFiles = { "/a.wav", "/b.wav" };
    skipped.acceptedFiles = { "/a.wav" };
    skipped.skippedCount = 4;
    skipped.tooLargeCount = 1;
    skipped.unreadableCount = 2;
    skipped.invalidNameCount = 1;
    invalid.acceptedFiles = { "/a.wav" };
    invalid.skippedCount = 2;
    invalid.invalidNameCount = 2;
    inInvalidFolder.acceptedFiles = { "/a.wav" };
    inInvalidFolder.skippedCount = 3;
    inInvalidFolder.invalidNameCount = 1;
    inInvalidFolder.invalidFolderCount = 2;
    controlNames.acceptedFiles = { "/a.wav" };
    controlNames.skippedCount = 3;
    controlNames.unsupportedCount = 1;
    controlNames.controlNameCount = 2;
    controlName.acceptedFiles = { "/a.wav" };
    controlName.skippedCount = 4;
    controlName.invalidNameCount = 1;
    controlName.controlNameCount = 1;
    controlName.controlFolderCount = 2;
    tooLarge.acceptedFiles = { "/a.wav" };
    tooLarge.binTooLarge = true;
    tooLarge.message = "Sample set too large.";
    failedSilently.acceptedFiles = { "/a.wav" };
    failedSilently.failed = true;

    struct Case
    {
        const LoadReport& report;
        const char* prefix;
        int count;
        juce::String expected;
    };

    const Case cases[] = {
        { plain, "Added", -1, "Added 2 files to BIN." },
        { plain, "added", 1, "added 1 file to BIN." },
        { plain, "Loaded", -1, "Loaded 2 files." },
        { skipped, "Loaded", -1, "Loaded 1 file. Skipped 1 file too large, 2 files unreadable, 1 file with a name that is not valid UTF-8." },
        { invalid, "Added", 3, "Added 3 files to BIN. Skipped 2 files with names that are not valid UTF-8." },
        { inInvalidFolder, "Added", -1,
          "Added 1 file to BIN. Skipped 1 file with a name that is not valid UTF-8, 2 files in a folder whose name is not valid UTF-8." },
        { controlNames, "Added", -1, "Added 1 file to BIN. Skipped 1 file unsupported, 2 files with control characters or line breaks in their names." },
        { controlName, "Added", -1,
          "Added 1 file to BIN. Skipped 1 file with a name that is not valid UTF-8, 1 file with a control character or line break in its "
          "name, 2 files in a folder whose name has a control character or line break." },
        { tooLarge, "Loaded", -1, "Sample set too large." },
        { failedSilently, "Loaded", -1, "No samples loaded." },
        { none, "Loaded", -1, "No samples loaded." },
        { plain, "Loaded", 0, "No samples loaded." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (BinModel::formatStatusMessage (c.report, c.prefix, c.count), c.expected);

    EXPECT_EQ (BinModel::formatSampleCount (1), "1 sample");
    EXPECT_EQ (BinModel::formatSampleCount (0), "0 samples");
    EXPECT_EQ (BinModel::formatSampleCount (60), "60 samples");
}
} // namespace
