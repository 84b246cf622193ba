// The editor with a kit some of whose files did not load (a sample drive not mounted yet, a damaged file):
// the message it shows when it opens and after each restore, tick by tick, and its picture with the marked
// cells and the message.
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/GoldenImages.h"
#include "tests/support/MatrixTestKit.h"

namespace
{
using vantrelo::test::EditorTest;
using EditorUnloadedFiles = EditorTest;

juce::String cellXml (int column, int row, const juce::String& path)
{
    return "<cell col=\"" + juce::String (column) + "\" row=\"" + juce::String (row) + "\" path=\"" + path + "\"/>";
}

// A state whose slot 0 (auto mode) holds the given cells (layer, row, path).
using CellList = std::vector<std::tuple<int, int, juce::String>>;

juce::MemoryBlock stateWith (const CellList& cells)
{
    juce::String xml;
    for (const auto& [column, row, path] : cells)
        xml << cellXml (column, row, path);

    juce::MemoryBlock blob;
    if (const auto document = juce::parseXML ("<PARAMETERS><matrixState activeSlot=\"0\"><slot index=\"0\"><state name=\"auto\">" + xml
                                              + "</state></slot></matrixState></PARAMETERS>"))
        juce::AudioProcessor::copyXmlToBinary (*document, blob);
    return blob;
}

void restore (NewProjectAudioProcessor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

// The editor tells how many files did not load and why, naming the first, when it opens and after every
// restore made while it is open (in the browser's toast while the browser is open); a restore whose files
// all load tells nothing.
TEST_F (EditorUnloadedFiles, TheMessageComesWhenTheEditorOpensAndAfterEachRestore)
{
    vantrelo::test::TempFolder folder;
    const auto a = vantrelo::test::writeHit (folder, "a.wav", 0.4f);
    ASSERT_TRUE (folder.file ("junk.wav").replaceWithText ("RIFF but not really"));

    auto processor = makeProcessor();
    restore (*processor, stateWith ({ { 0, 0, a }, { 1, 0, folder.path ("gone.wav") }, { 2, 0, folder.path ("junk.wav") } }));

    auto editor = openEditor (*processor);
    EditorTestAccess access (*editor);
    auto& toast = access.mainToast();
    EXPECT_EQ (toast.text, "2 sample files could not be loaded (1 missing, 1 unreadable): \"gone.wav\"");
    EXPECT_TRUE (toast.active);

    // Ticks count it down; they do not show it again.
    for (int i = 0; i < 30; ++i)
        access.tick();
    EXPECT_GT (toast.alpha, 0.99f);
    const auto remaining = toast.remainingSeconds;
    EXPECT_LT (remaining, vantrelo::StatusToast::mainSeconds);

    // A restore whose files all load: nothing more is told.
    restore (*processor, stateWith ({ { 0, 0, a } }));
    access.tick();
    EXPECT_EQ (toast.text, "2 sample files could not be loaded (1 missing, 1 unreadable): \"gone.wav\"");
    EXPECT_LT (toast.remainingSeconds, remaining);

    // A restore that misses a file: told at the next tick, the toast shown anew.
    restore (*processor, stateWith ({ { 3, 1, folder.path ("other.wav") }, { 0, 0, a } }));
    access.tick();
    EXPECT_EQ (toast.text, "1 sample file could not be loaded (missing): \"other.wav\"");
    EXPECT_TRUE (toast.active);
    EXPECT_LT (toast.alpha, 0.5f);

    // While the browser is open, in the browser's toast.
    access.setBrowserOpen (true);
    restore (*processor, stateWith ({ { 0, 0, folder.path ("junk.wav") } }));
    access.tick();
    EXPECT_EQ (access.browserToast().text, "1 sample file could not be loaded (unreadable): \"junk.wav\"");
    access.setBrowserOpen (false);

    // The cell's file comes back and the state is restored again: nothing to tell, and a new editor
    // tells nothing either.
    vantrelo::test::writeHit (folder, "other.wav", 0.6f);
    restore (*processor, stateWith ({ { 3, 1, folder.path ("other.wav") }, { 0, 0, a } }));
    EXPECT_EQ (processor->getUnloadedSampleFiles().count(), 0);
    editor.reset();
    auto second = openEditor (*processor);
    EXPECT_TRUE (EditorTestAccess (*second).mainToast().text.isEmpty());
}

// The matrix strip at 100 % with the message fully in: a kick in four layers of two round robins whose
// cells (2, 0) and (8, 1) name a missing file and (11, 0) a damaged one, each marked in its cell.
TEST_F (EditorUnloadedFiles, PictureOfTheMarkedCellsAndTheMessage)
{
    vantrelo::test::TempFolder folder;
    CellList cells;
    const int columns[] = { 2, 5, 8, 11 };
    for (int layer = 0; layer < 4; ++layer)
    {
        for (int row = 0; row < 2; ++row)
        {
            const auto name = "Kick_V" + juce::String (layer + 1) + "_RR" + juce::String (row + 1) + ".wav";
            auto path = folder.path (name);
            if ((layer == 0 && row == 0) || (layer == 2 && row == 1))
                path = folder.path ("away/" + name);
            else if (layer == 3 && row == 0)
                EXPECT_TRUE (folder.file (name).replaceWithText ("RIFF but not really"));
            else
                vantrelo::test::writeHit (folder, name, 0.3f + 0.1f * (float) layer + 0.05f * (float) row);
            cells.emplace_back (columns[layer], row, path);
        }
    }

    auto processor = makeProcessor();
    restore (*processor, stateWith (cells));
    processor->setInstanceLinkName ("KICK IN"); // the NAME cell; a new instance's comes from its random id
    ASSERT_EQ (processor->getUnloadedSampleFiles().count(), 3);

    UserSettings::getProcessWide().publishUiScalePreset (0);
    auto editor = openEditor (*processor);
    EditorTestAccess access (*editor);
    ASSERT_EQ (access.mainToast().text, "3 sample files could not be loaded (2 missing, 1 unreadable): \"Kick_V1_RR1.wav\"");
    access.mainToast().alpha = 1.0f;

    const auto strip = access.layout().matrixStrip;
    vantrelo::test::expectMatchesGoldenImage (editor->createComponentSnapshot (strip, true, 1.0f), "matrix_unloaded_cells_100");
}
} // namespace
