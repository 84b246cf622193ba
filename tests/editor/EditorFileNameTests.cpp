// The sample browser over names of any bytes (folders and files whose names are not UTF-8): what the
// rows, the path bar and the toasts show, that such folders open, and that such files are refused with
// the reason instead of another file being loaded; names in scripts that the embedded typeface
// lacks, drawn with an installed font that has them; and names that mix right-to-left and left-to-right
// text, drawn everywhere without undefined behaviour and in the order of the Unicode bidirectional
// algorithm, checked against fribidi's.
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/GoldenImages.h"

#include "browser/BrowserFolderListing.h"
#include "editor/EditorLookAndFeels.h"
#include "editor/TooltipBubble.h"
#include "editor/UiScale.h"
#include "platform/FileNameBytes.h"

#include <algorithm>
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

// Names that begin in Hebrew or hold a Hebrew word followed by more text: files and a folder of the
// browser, and files of the BIN.
const std::vector<std::string> browserFileNames = {
    "A_\xd7\x95\xd7\x95\xd7\x95 \xd7\x9d\xd7\x9d\xd7\x9d snare.wav",                  // A_ווו םםם snare.wav
    "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d kick.wav", // שלום שלום kick.wav
    "A_\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d "
    "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d snare_V3.wav",  // A_שלום שלום שלום שלום שלום snare_V3.wav
    "\xd7\x95\xd7\x95\xd7\x95 \xd7\x9d\xd7\x9d\xd7\x9d kick.wav",                     // ווו םםם kick.wav
};
const std::string browserFolderName = "\xd7\xaa\xd7\x95\xd7\xa4\xd7\x99\xd7\x9d_dir"; // תופים_dir
const std::vector<std::string> binFileNames = {
    "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 123 abc_V3.wav",                                     // שלום 123 abc_V3.wav
    "\xd7\x90\xd7\x91\xd7\x92 \xd7\x93\xd7\x94\xd7\x95 kick.wav",                     // אבג דהו kick.wav
    "\xd7\xaa\xd7\x95\xd7\xa4\xd7\x99\xd7\x9d_dir.wav",                                  // תופים_dir.wav
};

// Names that end a paragraph of the bidirectional algorithm inside a line (U+2029, U+001C), open an
// override or an isolate that nothing closes, or mix Arabic letters and digits.
const std::vector<std::string> otherBidiNames = {
    "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\xe2\x80\xa9kick.wav", // שלום, PARAGRAPH SEPARATOR, kick.wav
    "kick\x1c\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d.wav",          // kick, INFORMATION SEPARATOR FOUR, שלום.wav
    "\xe2\x80\xae" "abc_V3.wav",                                 // RIGHT-TO-LEFT OVERRIDE, abc_V3.wav
    "\xe2\x81\xa7\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d kick.wav", // RIGHT-TO-LEFT ISOLATE, שלום kick.wav
    "\xd8\xb7\xd8\xa8\xd9\x84 \xd9\xa1\xd9\xa2 12 kick.wav",  // طبل ١٢ 12 kick.wav
};

// A text as the Unicode bidirectional algorithm shows it on one line, the paragraph's direction taken
// from its first strong character (as a desktop's text rendering does): its characters from left to
// right, and the runs that make it from left to right, each a piece of the text (in the order it is
// read) shown in one direction.
struct VisualText
{
    juce::String text;
    std::vector<juce::String> runs;
};

// The visual order of each text as fribidi computes it (Debian's libfribidi-bin; scripts/setup-deps.sh
// installs it): its visual string, its visual-to-logical map and its levels.
std::vector<VisualText> fribidiVisualOrder (const std::vector<juce::String>& texts)
{
    const auto input = juce::File::createTempFile (".txt");
    juce::StringArray lines;
    for (const auto& t : texts)
        lines.add (t);
    EXPECT_TRUE (input.replaceWithText (lines.joinIntoString ("\n") + "\n", false, false, "\n"));

    juce::ChildProcess fribidi;
    std::vector<VisualText> result;
    if (! fribidi.start (juce::StringArray { "fribidi", "--nopad", "--nobreak", "--vtol", "--levels", input.getFullPathName() },
                         juce::ChildProcess::wantStdOut))
    {
        ADD_FAILURE() << "fribidi is not installed (Debian's libfribidi-bin)";
        return result;
    }
    const auto output = juce::StringArray::fromLines (fribidi.readAllProcessOutput());
    (void) input.deleteFile();
    EXPECT_EQ (fribidi.getExitCode(), 0u);

    for (size_t i = 0; i < texts.size(); ++i)
    {
        const auto& text = texts[i];
        const auto at = (int) (3 * i);
        if (output.size() < at + 3)
        {
            ADD_FAILURE() << "fribidi said too little: " << output.joinIntoString ("\n");
            break;
        }
        juce::StringArray visualToLogical, levels;
        visualToLogical.addTokens (output[at + 1], " ", {});
        visualToLogical.removeEmptyStrings();
        levels.addTokens (output[at + 2], " ", {});
        levels.removeEmptyStrings();
        EXPECT_EQ (visualToLogical.size(), text.length());
        EXPECT_EQ (levels.size(), text.length());

        VisualText visual { output[at], {} };
        int first = -1, last = -1, runLevel = -1;
        const auto closeRun = [&]
        {
            if (first >= 0)
                visual.runs.push_back (text.substring (juce::jmin (first, last), juce::jmax (first, last) + 1));
        };
        for (const auto& position : visualToLogical)
        {
            const auto logical = position.getIntValue();
            const auto level = levels[logical].getIntValue();
            const auto continues = first >= 0 && level == runLevel && logical == last + (level % 2 == 1 ? -1 : 1);
            if (! continues)
            {
                closeRun();
                first = logical;
                runLevel = level;
            }
            last = logical;
        }
        closeRun();
        result.push_back (visual);
    }
    return result;
}

// The characters of a line of text as JUCE lays it out (as Graphics::drawText does), from left to right.
juce::String laidOutLeftToRight (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, 1.0e6f, false);
    std::vector<std::pair<float, juce::juce_wchar>> placed;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        placed.emplace_back (glyphs.getGlyph (i).getLeft(), glyphs.getGlyph (i).getCharacter());
    std::stable_sort (placed.begin(), placed.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    juce::String shown;
    for (const auto& glyph : placed)
        shown += juce::String::charToString (glyph.second);
    return shown;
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

    // Each script: two names of as many letters, which boxes would draw alike; the right-to-left ones
    // followed by more text, as names are.
    struct Script
    {
        const char* what;
        std::string name, other;
    };
    const Script scripts[] = {
        { "Hebrew", browserFileNames[3], "\xd7\x90\xd7\x91\xd7\x92 \xd7\x93\xd7\x94\xd7\x95 kick.wav" }, // ווו םםם kick.wav, אבג דהו kick.wav
        { "Arabic", "\xd8\xb7\xd8\xa8\xd9\x84 Kick_V3.wav", "\xd9\x83\xd8\xb3\xd8\xb1 Kick_V3.wav" },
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

//==============================================================================
// Names that mix right-to-left and left-to-right text. JUCE's layout shows a line in the order of the
// bidirectional algorithm (patched: scripts/patches/juce-bidi-visual-order.patch), the same order fribidi
// computes, for every text the editor draws: a name alone, the tooltip's "File:" line, a path.
TEST_F (EditorFileNames, MixedDirectionTextIsLaidOutInTheOrderOfTheBidirectionalAlgorithm)
{
    std::vector<juce::String> texts;
    for (const auto* names : { &browserFileNames, &binFileNames })
        for (const auto& name : *names)
        {
            texts.push_back (utf8 (name));
            texts.push_back (files::fileTooltipLine (tree.getFullPathName() + "/" + utf8 (name)));
        }
    texts.push_back (utf8 (browserFolderName));
    texts.push_back (tree.getFullPathName() + "/" + utf8 (browserFolderName));
    // A folder whose only strong character, a right-to-left one, is its last: the line reads from the right.
    texts.push_back (utf8 ("01 \xd7\x90")); // 01 א
    const auto reference = fribidiVisualOrder (texts);
    ASSERT_EQ (reference.size(), texts.size());

    // The row's font and the tooltip's at 100, 150 and 200 %.
    for (const auto height : { 10.0f, 15.0f, 20.0f, 9.0f, 13.5f, 18.0f })
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ (laidOutLeftToRight (juce::Font (juce::FontOptions (height)), texts[i]), reference[i].text)
                << texts[i] << " at a height of " << height;
}

// A row of the browser or the BIN draws its check mark at its start, as a text of its own, and the name
// after it in the order of the bidirectional algorithm: the same picture as the runs that fribidi finds,
// each drawn alone in one direction, placed from left to right.
TEST_F (EditorFileNames, ARowShowsItsCheckMarkFirstAndItsNameInReadingOrderAtEveryScale)
{
    for (const auto& name : browserFileNames)
        sampleNamed (name);
    folderNamed (browserFolderName);
    folderNamed ("bin");
    juce::StringArray binFiles;
    for (const auto& name : binFileNames)
    {
        sampleNamed ("bin/" + name);
        binFiles.add (tree.getFullPathName() + "/bin/" + utf8 (name));
    }
    // Two of the BIN's files are in the active slot: their rows show the check mark.
    vantrelo::LoadReport report;
    ASSERT_TRUE (processor->loadSamplesIntoActiveSlot ({ binFiles[0], binFiles[1] }, &report, true));

    editor->openSampleBrowser();
    editor->navigateBrowserTo (tree.getFullPathName(), false, -1);
    bin().replaceFiles (binFiles);
    const auto k = currentColumn();
    ASSERT_GE (k, 0);
    ASSERT_EQ (editor->getBrowserRowCount (k), 6);
    ASSERT_EQ (editor->getBrowserRowCount (-1), 3);

    // Every row: its list, its row, its name, its colour and whether it is checked.
    struct Row
    {
        int list, row;
        juce::String name;
        juce::Colour colour;
        bool checked;
    };
    std::vector<Row> rows;
    for (int r = 0; r < editor->getBrowserRowCount (k); ++r)
    {
        const auto& entry = browser().columnEntries[(size_t) k][(size_t) r];
        rows.push_back ({ k, r, names::displayName (entry.path), juce::Colour (entry.isFolder ? 0xffd8e3edu : 0xfff6f1e2u), false });
    }
    for (int r = 0; r < bin().getFiles().size(); ++r)
    {
        const auto& path = bin().getFiles()[r];
        const auto checked = processor->getSelectedSampleFiles().contains (path);
        rows.push_back ({ -1, r, names::displayName (path), juce::Colour (0xffc48768u), checked });
    }
    ASSERT_EQ (std::count_if (rows.begin(), rows.end(), [] (const Row& r) { return r.checked; }), 2);

    std::vector<juce::String> shownNames;
    for (const auto& r : rows)
        shownNames.push_back (r.name);
    const auto reference = fribidiVisualOrder (shownNames);
    ASSERT_EQ (reference.size(), rows.size());

    for (int index = 0; index < 3; ++index)
    {
        editor->setUiScaleIndex (index, false);
        const auto s = access().scale();
        const juce::Font font (juce::FontOptions (10.0f * s));
        const auto width = juce::roundToInt (640.0f * s), height = access().binList().getRowHeight();

        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& r = rows[i];
            SCOPED_TRACE (r.name + (r.checked ? " (checked)" : "") + " at " + juce::String (s * 100.0f) + " %");

            juce::Image row (juce::Image::RGB, width, height, true);
            {
                juce::Graphics g (row);
                editor->paintBrowserRow (r.list, r.row, g, width, height, false);
            }

            // The runs in a row from the row's text start (8 pixels at 100 %), each laid out alone and the
            // whole line placed in the row as a line of text is (its box centred in the row's height);
            // the check mark a line of its own before them.
            juce::Image expected (juce::Image::RGB, width, height, true);
            {
                juce::Graphics g (expected);
                g.setColour (r.colour);
                auto x = (float) vantrelo::roundToIntEven (8.0f * s);
                const auto drawLine = [&] (const std::vector<juce::String>& runs)
                {
                    juce::GlyphArrangement line;
                    auto at = 0.0f;
                    for (const auto& run : runs)
                    {
                        line.addLineOfText (font, run, at, 0.0f);
                        at += juce::GlyphArrangement::getStringWidth (font, run);
                    }
                    line.justifyGlyphs (0, line.getNumGlyphs(), x, 0.0f, (float) width - x, (float) height,
                                        juce::Justification::centredLeft);
                    line.draw (g);
                    x += at;
                };
                if (r.checked)
                {
                    drawLine ({ files::rowCheckMark() });
                    x += juce::GlyphArrangement::getStringWidth (font, " ");
                }
                drawLine (reference[i].runs);
            }

            // The text only: a folder's row ends in its arrow.
            const auto textArea = juce::Rectangle<int> (0, 0, width - vantrelo::roundToIntEven (42.0f * s), height);
            const auto comparison = vantrelo::test::compareWithGolden (row.getClippedImage (textArea), expected.getClippedImage (textArea));
            EXPECT_TRUE (comparison.matches()) << comparison.beyondTolerance << " pixels differ (fribidi: " << reference[i].text << ")";
        }
    }
}

// Every place that shows a name draws these (and names of other bidirectional classes) at every scale:
// the columns, the BIN, the path bar and its menu, the tooltips, a toast, the NAME cell and its editor.
// The sanitizer build runs this: drawing a right-to-left name followed by more text read outside a run
// of glyphs in JUCE 8.0.6, and a name holding U+001C past the levels of its first paragraph.
TEST_F (EditorFileNames, EveryPlaceThatShowsANameDrawsMixedDirectionNamesAtEveryScale)
{
    for (const auto* names : { &browserFileNames, &otherBidiNames })
        for (const auto& name : *names)
            sampleNamed (name);
    folderNamed (browserFolderName);
    sampleNamed (browserFolderName + "/" + browserFileNames[1]);
    juce::StringArray binFiles;
    for (const auto& name : binFileNames)
    {
        sampleNamed (name);
        binFiles.add (tree.getFullPathName() + "/" + utf8 (name));
    }
    vantrelo::LoadReport report;
    ASSERT_TRUE (processor->loadSamplesIntoActiveSlot ({ binFiles[0], binFiles[1] }, &report, true));
    const auto inFolder = tree.getFullPathName() + "/" + utf8 (browserFolderName);

    // Something was drawn: the picture is not all of one colour.
    const auto drewSomething = [] (const juce::Image& image)
    {
        const auto first = image.getPixelAt (0, 0);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) != first)
                    return true;
        return false;
    };

    for (int index = 0; index < 3; ++index)
    {
        editor->setUiScaleIndex (index, true); // the processor's preset too, which the refresh tick follows
        const auto s = access().scale();
        SCOPED_TRACE (juce::String (s * 100.0f) + " %");

        // The browser on the folder, then in the right-to-left folder (the path bar ends in its name), with
        // the BIN's rows; the NAME cell shows a name of the same kind.
        editor->openSampleBrowser();
        bin().replaceFiles (binFiles);
        processor->setInstanceLinkName (utf8 (binFileNames[0]));
        for (const auto& folder : { tree.getFullPathName(), inFolder })
        {
            editor->navigateBrowserTo (folder, false, -1);
            browser().autoPreview = false;
            access().setOverlayAmounts (0.0f, 1.0f);
            access().tick();
            ASSERT_EQ (editor->getWidth(), vantrelo::roundToIntEven (700.0f * s)) << "the display is too small for the scale";
            EXPECT_TRUE (drewSomething (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f)));
        }
        EXPECT_EQ (access().pathBar().getText(), inFolder);

        // The path bar's menu: each folder of the chain, the right-to-left one among them.
        vantrelo::SampleBrowserPopupLookAndFeel menuLook;
        menuLook.scale = s;
        int items = 0;
        const auto pathMenu = editor->buildPathBarMenu();
        for (juce::PopupMenu::MenuItemIterator it (pathMenu.menu); it.next(); ++items)
        {
            int w = 0, h = 0;
            menuLook.getIdealPopupMenuItemSize (it.getItem().text, false, 17, w, h);
            juce::Image item (juce::Image::RGB, juce::jmax (1, w), juce::jmax (1, h), true);
            juce::Graphics g (item);
            menuLook.drawPopupMenuItem (g, item.getBounds(), false, true, false, it.getItem().isTicked, false, it.getItem().text, {},
                                        nullptr, nullptr);
        }
        EXPECT_GT (items, 1);

        // Tooltips: a row's name and a cell's "File:" line; a toast that names a file.
        auto shownFiles = binFiles;
        for (const auto& name : otherBidiNames)
            shownFiles.add (tree.getFullPathName() + "/" + utf8 (name));
        for (const auto& path : shownFiles)
        {
            for (const auto& text : { files::rowText (path, false), files::fileTooltipLine (path) })
            {
                vantrelo::TooltipBubble tip;
                tip.scale = s;
                tip.setBounds (0, 0, juce::roundToInt (120.0f * s), juce::roundToInt (44.0f * s));
                tip.setText (text);
                juce::Image image (juce::Image::RGB, tip.getWidth(), tip.getHeight(), true);
                juce::Graphics g (image);
                tip.paintEntireComponent (g, true);
                EXPECT_TRUE (drewSomething (image));
            }
            juce::Image toast (juce::Image::RGB, juce::roundToInt (300.0f * s), juce::roundToInt (60.0f * s), true);
            juce::Graphics g (toast);
            access().drawStatusToast (g, toast.getBounds(), "Skipped: \"" + names::displayName (path) + "\" is already in the BIN.", 1.0f);
            EXPECT_TRUE (drewSomething (toast));
        }

        // The NAME cell's editor holding such a name.
        auto& nameEditor = access().nameEditor();
        nameEditor.setSize (juce::roundToInt (120.0f * s), juce::roundToInt (20.0f * s));
        for (const auto* names : { &binFileNames, &otherBidiNames })
            for (const auto& name : *names)
            {
                nameEditor.setText (utf8 (name), false);
                juce::Image image (juce::Image::RGB, nameEditor.getWidth(), nameEditor.getHeight(), true);
                juce::Graphics g (image);
                nameEditor.paintEntireComponent (g, true);
                EXPECT_TRUE (drewSomething (image));
            }
        nameEditor.clear();
    }
}

//==============================================================================
// A name holding a character that ends a line or a paragraph (a control character, or a line or
// paragraph separator) is shown whole on its one line, each such character as U+FFFD: a row of a column
// and of the BIN draws all of it, and one too long for its row is told in a tooltip; the path bar, its menu
// and the messages name all of it. Such a folder is no favourite: the saved list holds a folder a line.
TEST_F (EditorFileNames, NamesHoldingALineOrParagraphBreakAreShownWholeOnOneLine)
{
    struct Case
    {
        const char* what;
        std::string character;
    };
    const Case cases[] = {
        { "LINE FEED", "\n" },
        { "LINE TABULATION", "\x0b" },
        { "FORM FEED", "\x0c" },
        { "CARRIAGE RETURN", "\r" },
        { "INFORMATION SEPARATOR FOUR", "\x1c" },
        { "NEXT LINE", "\xc2\x85" },
        { "LINE SEPARATOR", "\xe2\x80\xa8" },
        { "PARAGRAPH SEPARATOR", "\xe2\x80\xa9" },
    };
    const auto fileName = [] (size_t i, const std::string& character) { return "pre" + character + "post" + std::to_string (i) + ".wav"; };
    const auto folderName = [] (size_t i, const std::string& character) { return "dir" + character + "sep" + std::to_string (i); };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        sampleNamed (fileName (i, cases[i].character));
        folderNamed (folderName (i, cases[i].character));
    }

    editor->openSampleBrowser();
    browser().autoPreview = false;
    editor->navigateBrowserTo (tree.getFullPathName(), false, -1);
    const auto k = currentColumn();
    ASSERT_GE (k, 0);
    const auto rowOfPath = [&] (const juce::String& path)
    {
        const auto& entries = browser().columnEntries[(size_t) k];
        for (size_t r = 0; r < entries.size(); ++r)
            if (entries[r].path == path)
                return (int) r;
        return -1;
    };

    // A row as the editor paints it, and the text it should show drawn as a row draws its name.
    const auto paintedRow = [&] (int list, int row, int width, int height)
    {
        juce::Image image (juce::Image::RGB, width, height, true);
        juce::Graphics g (image);
        editor->paintBrowserRow (list, row, g, width, height, false);
        return image;
    };
    const auto drawnName = [&] (const juce::String& text, juce::Colour colour, int width, int height, float s)
    {
        juce::Image image (juce::Image::RGB, width, height, true);
        juce::Graphics g (image);
        g.setColour (colour);
        g.setFont (juce::Font (juce::FontOptions (10.0f * s)));
        const auto left = (float) vantrelo::roundToIntEven (8.0f * s);
        g.drawText (text, juce::Rectangle<float> (left, 0.0f, (float) width - left - (float) vantrelo::roundToIntEven (10.0f * s), (float) height),
                    juce::Justification::centredLeft, true);
        return image;
    };

    for (const auto index : { 0, 2 })
    {
        editor->setUiScaleIndex (index, false);
        const auto s = access().scale();
        const auto width = juce::roundToInt (300.0f * s), height = access().binList().getRowHeight();
        for (size_t i = 0; i < std::size (cases); ++i)
        {
            const auto& c = cases[i];
            SCOPED_TRACE (juce::String (c.what) + " at " + juce::String (s * 100.0f) + " %");
            const auto path = tree.getFullPathName() + "/" + utf8 (fileName (i, c.character));
            const auto shown = utf8 (fileName (i, replacement));
            EXPECT_EQ (files::rowText (path, false), shown);
            EXPECT_EQ (files::fileTooltipLine (path), "File: " + shown);

            const auto row = rowOfPath (path);
            ASSERT_GE (row, 0);
            EXPECT_TRUE (vantrelo::test::samePixels (paintedRow (k, row, width, height), drawnName (shown, juce::Colour (0xfff6f1e2u), width, height, s)));
            bin().replaceFiles ({ path });
            EXPECT_TRUE (vantrelo::test::samePixels (paintedRow (-1, 0, width, height), drawnName (shown, juce::Colour (0xffc48768u), width, height, s)));
        }
    }
    editor->setUiScaleIndex (0, false);

    // A name too long for its row is told in a tooltip: the whole of it, not what comes before the break.
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].what);
        const auto longName = "a" + cases[i].character + std::string (40, 'b') + ".wav";
        struct OneRow final : juce::ListBoxModel
        {
            int getNumRows() override { return 1; }
            void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
        } model;
        juce::ListBox list ({}, &model);
        list.setRowHeight (19);
        list.setBounds (0, 0, 200, 100);
        list.updateContent();
        const auto [onRow, hit] = access().tooltips().findListRow (list, { 10, 5 }, { tree.getFullPathName() + "/" + utf8 (longName) }, { false },
                                                                   "browser.column.file");
        EXPECT_TRUE (onRow);
        ASSERT_TRUE (hit.has_value());
        auto expected = "a" + replacement;
        expected.append (40, 'b').append (".wav");
        EXPECT_EQ (hit->text, utf8 (expected));
    }

    // Each folder: the path bar and its menu name it whole; it cannot be a favourite.
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].what);
        const auto folder = tree.getFullPathName() + "/" + utf8 (folderName (i, cases[i].character));
        const auto shown = utf8 (folderName (i, replacement));
        editor->navigateBrowserTo (tree.getFullPathName(), false, -1);
        const auto row = rowOfPath (folder);
        ASSERT_GE (row, 0);
        EXPECT_FALSE (editor->hitTestFavouriteStar (k, row, editor->getFavouriteStarBounds (access().browserColumn (k).getWidth(), 19).getCentre()));

        editor->navigateBrowserTo (folder, false, -1);
        EXPECT_EQ (access().pathBar().getText(), tree.getFullPathName() + "/" + shown);
        juce::StringArray items;
        const auto pathMenu = editor->buildPathBarMenu();
        for (juce::PopupMenu::MenuItemIterator it (pathMenu.menu); it.next();)
            items.add (it.getItem().text);
        EXPECT_EQ (items[items.size() - 1], shown);
        const auto places = editor->buildPlacesMenu();
        EXPECT_EQ (places.paths.count (8), 0u) << "offered as a favourite";
    }
}

//==============================================================================
// The one rule of what a name may not hold covers every character at which JUCE's layout of one line of
// text (as Graphics::drawText and the path bar lay a name out) ends the line: of "a", the character and
// "b", the "b" is laid out for every other character of the Basic Multilingual Plane.
TEST (ControlCharacterRule, CoversEveryCharacterAtWhichALineOfTextEnds)
{
    // Where a line ends does not depend on the typeface: without the fallback, no font is looked for.
    const juce::Font font (juce::FontOptions (10.0f).withFallbackEnabled (false));
    juce::String breaking;
    for (juce::juce_wchar c = 1; c < 0x10000; ++c)
    {
        if (c >= 0xd800 && c <= 0xdfff)
            continue;
        const auto text = "a" + juce::String::charToString (c) + "b";
        juce::GlyphArrangement glyphs;
        glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, 1.0e6f, false);
        auto endsLine = true;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            endsLine = endsLine && glyphs.getGlyph (i).getCharacter() != 'b';
        if (endsLine)
        {
            breaking << juce::String::toHexString ((int) c) << " ";
            EXPECT_TRUE (names::isControlCharacter (c)) << "U+" << juce::String::toHexString ((int) c).toUpperCase();
        }
    }
    // What the layout ends a line at (and the rule must hold): LF, VT, FF, CR, NEL, LS, PS.
    EXPECT_EQ (breaking, "a b c d 85 2028 2029 ");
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
