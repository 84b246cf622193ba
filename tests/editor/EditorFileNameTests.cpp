// The sample browser over names of any bytes (folders and files whose names are not UTF-8): what the
// rows, the path bar and the toasts show, that such folders open, and that such files are refused with
// the reason instead of another file being loaded; and names in scripts that the embedded typeface
// lacks, drawn with an installed font that has them.
#include "tests/editor/EditorTestSupport.h"

#include "browser/BrowserFolderListing.h"
#include "editor/TooltipBubble.h"
#include "platform/FileNameBytes.h"

#include <cstdio>
#include <string>

#include <sys/stat.h>

namespace
{
namespace files = vantrelo::browserFiles;
namespace names = vantrelo::fileNameBytes;

const std::string replacement = "\xef\xbf\xbd";

juce::String utf8 (const std::string& validBytes)
{
    return juce::String (juce::CharPointer_UTF8 (validBytes.c_str()));
}

void click (juce::Component& component)
{
    auto* button = dynamic_cast<juce::Button*> (&component);
    ASSERT_NE (button, nullptr);
    ASSERT_TRUE (button->onClick != nullptr);
    button->onClick();
}

class EditorFileNames : public vantrelo::test::EditorOnAFolderTest
{
protected:
    vantrelo::SampleBrowserState& browser() { return access().browser(); }
    vantrelo::BinModel& bin() { return access().bin(); }
    juce::String browserToast() { return access().browserToast().text; }
    std::string base() const { return tree.getFullPathName().toStdString(); }

    // A short click as a valid sample file, under a name of any bytes (relative to the tree).
    void sampleNamed (const std::string& relativeBytes)
    {
        juce::AudioBuffer<float> buffer (1, 480);
        buffer.clear();
        buffer.setSample (0, 10, 0.8f);
        const auto plain = vantrelo::test::writeWav24 (tree.getChildFile ("plain.wav"), buffer);
        ASSERT_EQ (std::rename (plain.getFullPathName().toRawUTF8(), (base() + "/" + relativeBytes).c_str()), 0);
    }

    void folderNamed (const std::string& relativeBytes) { ASSERT_EQ (::mkdir ((base() + "/" + relativeBytes).c_str(), 0755), 0); }

    int currentColumn()
    {
        for (int k = 0; k < 4; ++k)
            if (browser().columnFolders[(size_t) k] == browser().currentFolder)
                return k;
        return -1;
    }

    // The rows of the current folder's column as they read.
    std::vector<std::string> shownRows()
    {
        std::vector<std::string> rows;
        for (const auto& entry : browser().columnEntries[(size_t) currentColumn()])
            rows.push_back (files::rowText (entry.path, false).toStdString());
        return rows;
    }

    // Paints every row of a list (a column, or the BIN for -1) as the list box does.
    void paintRows (int list)
    {
        juce::Image image (juce::Image::ARGB, 240, 19, true);
        for (int row = 0; row < editor->getBrowserRowCount (list); ++row)
        {
            juce::Graphics g (image);
            editor->paintBrowserRow (list, row, g, image.getWidth(), image.getHeight(), row == 0);
        }
    }
};

//==============================================================================
TEST_F (EditorFileNames, NamesThatAreNotUtf8AreShownSafelyOpenAsFoldersAndAreRefusedAsFiles)
{
    folderNamed ("Adir\xff" "bad");
    folderNamed ("Caf\xe9 Kit");
    sampleNamed ("Caf\xe9 Kit/Kick.wav");
    sampleNamed ("bad\xff\xfe.wav");
    sampleNamed ("Caf\xe9 Snare.wav");
    // The file that the Latin-1 name's escaped text would name if it were taken as UTF-8: never loaded
    // in its place.
    sampleNamed ("Caf\xed\xb3\xa9 Snare.wav");

    editor->openSampleBrowser();
    editor->navigateBrowserTo (tree.getFullPathName(), false, -1);
    const auto k = currentColumn();
    ASSERT_GE (k, 0);
    EXPECT_EQ (shownRows(), (std::vector<std::string> { "Adir" + replacement + "bad", "Caf" + replacement + " Kit",
                                                        "bad" + replacement + replacement + ".wav",
                                                        "Caf" + replacement + " Snare.wav",
                                                        "Caf" + replacement + replacement + replacement + " Snare.wav" }));
    for (int list = 0; list < 4; ++list)
        paintRows (list);

    // A folder that is not UTF-8 cannot be a favourite (the settings hold text), so its row has no star.
    EXPECT_FALSE (editor->hitTestFavouriteStar (k, 0, { access().browserColumn (k).getWidth() - 30, 5 }));

    // Both folders open; the path bar shows the folder's name safely.
    editor->browserItemClicked (k, 0, false, true);
    EXPECT_EQ (names::toNative (browser().currentFolder), base() + "/Adir\xff" "bad");
    EXPECT_TRUE (browser().columnEntries[(size_t) currentColumn()].empty());
    EXPECT_EQ (access().pathBar().getText(), utf8 (base() + "/Adir" + replacement + "bad"));
    click (access().browserWidget ("<"));
    editor->browserItemClicked (k, 1, false, true);
    EXPECT_EQ (names::toNative (browser().currentFolder), base() + "/Caf\xe9 Kit");
    EXPECT_EQ (shownRows(), std::vector<std::string> { "Kick.wav" });
    paintRows (currentColumn());

    // A file in such a folder, and files named so, are refused with the reason, when clicked (the
    // preview) and when staged; the BIN stays empty.
    browser().autoPreview = true;
    editor->browserItemClicked (currentColumn(), 0, false, false);
    EXPECT_EQ (browserToast(), "Skipped: \"Kick.wav\" is in a folder whose name is not valid UTF-8.");
    click (access().browserWidget ("<"));
    browser().autoPreview = false;
    editor->browserItemDoubleClicked (k, 3, true);
    EXPECT_EQ (browserToast(), utf8 ("Skipped: \"Caf" + replacement + " Snare.wav\" has a name that is not valid UTF-8."));
    EXPECT_TRUE (bin().getFiles().isEmpty());
    EXPECT_TRUE (processor->getSelectedSampleFiles().isEmpty());

    // Staged together with a valid file, the valid one enters and the toast counts the other.
    sampleNamed ("Good.wav");
    editor->navigateBrowserTo (tree.getFullPathName(), false, -1);
    EXPECT_TRUE (editor->addFilesToBin ({ tree.getChildFile ("Good.wav").getFullPathName(), browser().columnEntries[(size_t) currentColumn()][2].path }));
    EXPECT_EQ (browserToast(), "Added 1 file to BIN. Skipped 1 file with a name that is not valid UTF-8.");
    EXPECT_EQ (bin().getFiles(), juce::StringArray { tree.getChildFile ("Good.wav").getFullPathName() });
    paintRows (-1);

    // ADD ALL in a folder whose own name is not UTF-8 counts its files as the single file's message tells
    // them: by the file's own name where that is not UTF-8, else by the folder's.
    folderNamed ("Set\xfe");
    sampleNamed ("Set\xfe/Snare.wav");
    sampleNamed ("Set\xfe/Tom\xff.wav");
    editor->navigateBrowserTo (names::fromNative ((base() + "/Set\xfe").c_str()), false, -1);
    EXPECT_EQ (shownRows(), (std::vector<std::string> { "Snare.wav", "Tom" + replacement + ".wav" }));
    click (access().browserWidget ("ADD ALL"));
    EXPECT_EQ (browserToast(), "Skipped 2 files. 1 file with a name that is not valid UTF-8, 1 file in a folder whose name is not valid UTF-8.");
    EXPECT_EQ (bin().getFiles(), juce::StringArray { tree.getChildFile ("Good.wav").getFullPathName() });
}

//==============================================================================
// Names in scripts that the embedded Inter lacks: Hebrew and Arabic, which DejaVu Sans has, and Chinese,
// which WenQuanYi Micro Hei has (scripts/setup-deps.sh installs both). A row, the BIN and a tooltip draw
// them with the installed font; without the fallback each missing glyph would be the same box.
TEST_F (EditorFileNames, AScriptThatInterLacksIsDrawnWithAnInstalledFontThatHasIt)
{
    const juce::Colour binText (0xffc48768u);
    // A row of the BIN as the editor paints it (100 %: the text at x 8 in the row's font).
    const auto row = [&] (const std::string& name)
    {
        bin().replaceFiles ({ tree.getFullPathName() + "/" + utf8 (name) });
        juce::Image image (juce::Image::RGB, 240, 19, true);
        juce::Graphics g (image);
        editor->paintBrowserRow (-1, 0, g, image.getWidth(), image.getHeight(), false);
        return image;
    };
    // The same text drawn in the same place with the row's font, with or without the fallback.
    const auto drawn = [&] (const std::string& name, bool fallback)
    {
        juce::Image image (juce::Image::RGB, 240, 19, true);
        juce::Graphics g (image);
        g.setColour (binText);
        g.setFont (juce::Font (juce::FontOptions (10.0f).withFallbackEnabled (fallback)));
        g.drawText (utf8 (name), 8, 0, 240 - 8 - 10, 19, juce::Justification::centredLeft, true);
        return image;
    };
    const auto bubble = [&] (const std::string& text)
    {
        vantrelo::TooltipBubble tip;
        tip.setBounds (0, 0, 200, 30);
        tip.setText (utf8 (text));
        juce::Image image (juce::Image::RGB, 200, 30, true);
        juce::Graphics g (image);
        tip.paintEntireComponent (g, true);
        return image;
    };

    // Inter first: a name it covers draws with Inter alone, as it would without the fallback.
    const juce::Font rowFont (juce::FontOptions (10.0f));
    ASSERT_NE (rowFont.getTypefacePtr(), nullptr);
    EXPECT_EQ (rowFont.getTypefacePtr()->getName(), "Inter");
    EXPECT_TRUE (vantrelo::test::samePixels (row ("Kick_V3.wav"), drawn ("Kick_V3.wav", false)));

    // Each script: two names of as many letters, which boxes would draw alike. The right-to-left names end
    // in their script: JUCE 8.0.6's shaping reads a glyph before its run (undefined behaviour, which the
    // sanitizer build stops at) when right-to-left text is followed by more text on its line.
    struct Script
    {
        const char* what;
        std::string name, other;
    };
    const Script scripts[] = {
        { "Hebrew", "Kick_\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "Kick_\xd7\x93\xd7\x92\xd7\x9c\xd7\x94" },
        { "Arabic", "Kick_\xd8\xb7\xd8\xa8\xd9\x84", "Kick_\xd9\x83\xd8\xb3\xd8\xb1" },
        { "Chinese", "Tom_\xe9\xbc\x93_V3.wav", "Tom_\xe9\x8d\x8b_V3.wav" },
    };
    for (const auto& script : scripts)
    {
        SCOPED_TRACE (script.what);
        const auto fallback = rowFont.findSuitableFontForText (utf8 (script.name));
        ASSERT_NE (fallback.getTypefacePtr(), nullptr);
        EXPECT_NE (fallback.getTypefacePtr()->getName(), "Inter") << "no installed font has the script";

        const auto picture = row (script.name);
        EXPECT_TRUE (vantrelo::test::samePixels (picture, drawn (script.name, true)));
        EXPECT_FALSE (vantrelo::test::samePixels (picture, drawn (script.name, false)));
        EXPECT_TRUE (vantrelo::test::samePixels (drawn (script.name, false), drawn (script.other, false))) << "without the fallback both are boxes";
        EXPECT_FALSE (vantrelo::test::samePixels (picture, row (script.other)));
        EXPECT_FALSE (vantrelo::test::samePixels (bubble ("File: " + script.name), bubble ("File: " + script.other)));
    }
}

TEST_F (EditorFileNames, AFolderThatIsNotUtf8IsNeverSavedAsTheLastFolder)
{
    folderNamed ("Caf\xe9 Kit");
    processor->setLastDirectory (tree.getFullPathName());
    processor->setLastDirectory (names::fromNative ((base() + "/Caf\xe9 Kit").c_str()));
    EXPECT_EQ (processor->getLastDirectory(), tree.getFullPathName());

    // The saved state restores (a state that is not UTF-8 would be refused whole).
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    auto restored = makeProcessor();
    restored->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored->getLastDirectory(), tree.getFullPathName());
}
} // namespace
