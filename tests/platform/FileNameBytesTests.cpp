// Names that are not UTF-8: how the browser takes them in (each invalid byte escaped, its bytes back on
// the way out), how they are shown (U+FFFD, the name cut at the bytes), and that the loader refuses
// them with the reason instead of opening another file.
#include "platform/FileNameBytes.h"
#include "samples/SampleValidation.h"
#include "browser/BrowserFolderListing.h"
#include "tests/support/SampleTestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <string>

using namespace vantrelo;
using vantrelo::test::TempFolder;

namespace
{
const char* const replacement = "\xef\xbf\xbd";

juce::String utf8 (const std::string& validBytes)
{
    return juce::String (juce::CharPointer_UTF8 (validBytes.c_str()));
}

// A juce::String holding exactly these bytes, as the framework's own readers make one from a name
// that is not UTF-8 (its characters are then undefined). Only for bytes whose every invalid byte the
// framework counts as one character: for others its construction writes past what it allocates.
juce::String holdingBytes (const std::string& bytes)
{
    return juce::String::fromUTF8 (bytes.c_str());
}

void writeShortWav (const juce::File& file)
{
    ASSERT_TRUE (test::writeAudioFile (file, test::makeSine (1, 441, 44100.0, 440.0, 0.5f), 44100.0, 16));
}

// A short WAV file under a name of any bytes, in folder.
void writeShortWavNamed (const juce::File& folder, const std::string& name)
{
    const auto plain = folder.getChildFile ("plain.wav");
    writeShortWav (plain);
    const auto target = std::string (folder.getFullPathName().toRawUTF8()) + "/" + name;
    ASSERT_EQ (std::rename (plain.getFullPathName().toRawUTF8(), target.c_str()), 0);
}

struct NameCase
{
    std::string bytes;   // the name on disk
    std::string shown;   // what the user sees, UTF-8
    bool wellFormed;
};

const NameCase nameCases[] = {
    { "Kick.wav", "Kick.wav", true },
    { "Tom_\xe9\xbc\x93_V3.wav", "Tom_\xe9\xbc\x93_V3.wav", true },          // CJK
    { "\xd7\xaa\xd7\x95\xd7\xa3.wav", "\xd7\xaa\xd7\x95\xd7\xa3.wav", true }, // Hebrew
    { "Caf\xe9 Snare.wav", std::string ("Caf") + replacement + " Snare.wav", false },     // Latin-1
    { "bad\xff\xfe.wav", std::string ("bad") + replacement + replacement + ".wav", false },
    { "Adir\xff" "bad", std::string ("Adir") + replacement + "bad", false },
    { "end\xe2\x82", std::string ("end") + replacement + replacement, false },          // cut sequence
    { "\xc0\xaf.wav", std::string (replacement) + replacement + ".wav", false },         // overlong '/'
    { "\xed\xa0\x80", std::string (replacement) + replacement + replacement, false },     // a surrogate
    { "\xed\xb3\xa9", std::string (replacement) + replacement + replacement, false },     // an escape's bytes
    { "\xf4\x90\x80\x80", std::string (replacement) + replacement + replacement + replacement, false },
    { "\xff", replacement, false },
    // Control characters and line or paragraph separators: well-formed, shown as U+FFFD so that the name
    // shows whole on its one line.
    { "two\nlines.wav", std::string ("two") + replacement + "lines.wav", true },
    { "cr\r.wav", std::string ("cr") + replacement + ".wav", true },
    { "tab\t.wav", std::string ("tab") + replacement + ".wav", true },
    { "vt\x0b" "ff\x0c.wav", std::string ("vt") + replacement + "ff" + replacement + ".wav", true },
    { "fs\x1cgs\x1drs\x1eus\x1f.wav", std::string ("fs") + replacement + "gs" + replacement + "rs" + replacement + "us" + replacement + ".wav", true },
    { "del\x7f.wav", std::string ("del") + replacement + ".wav", true },
    { "next\xc2\x85line.wav", std::string ("next") + replacement + "line.wav", true },
    { "line\xe2\x80\xa8sep.wav", std::string ("line") + replacement + "sep.wav", true },
    { "para\xe2\x80\xa9sep.wav", std::string ("para") + replacement + "sep.wav", true },
    { "para\xe2\x80\xa9\xff.wav", std::string ("para") + replacement + replacement + ".wav", false },
    { "nbsp\xc2\xa0zwsp\xe2\x80\x8b.wav", "nbsp\xc2\xa0zwsp\xe2\x80\x8b.wav", true }, // neither breaks a line
};
} // namespace

TEST (FileNameBytes, EveryNameComesBackAsItsBytesAndShowsSafely)
{
    for (const auto& c : nameCases)
    {
        SCOPED_TRACE (c.shown);
        const auto name = fileNameBytes::fromNative (c.bytes.c_str());
        EXPECT_EQ (fileNameBytes::toNative (name), c.bytes);
        EXPECT_EQ (fileNameBytes::isWellFormed (name), c.wellFormed);
        EXPECT_EQ (fileNameBytes::displayText (name), utf8 (c.shown));

        // The name as the listing makes it, under a folder: the display name is the name alone.
        const auto folder = fileNameBytes::fromNative ("/tmp/f1\xe9");
        const auto path = folder + "/" + name;
        EXPECT_EQ (fileNameBytes::toNative (path), "/tmp/f1\xe9/" + c.bytes);
        EXPECT_EQ (fileNameBytes::displayName (path), utf8 (c.shown));
        EXPECT_EQ (fileNameBytes::isNameWellFormed (path), c.wellFormed);
        EXPECT_EQ (browserFiles::rowText (path, false), utf8 (c.shown));
        EXPECT_EQ (browserFiles::rowText (path, true), utf8 ("\xe2\x9c\x93 " + c.shown));
        EXPECT_EQ (browserFiles::fileTooltipLine (path), utf8 ("File: " + c.shown));
    }

    // A string holding the raw bytes (as the framework's directory reader makes it) shows the name alone:
    // nothing of the parent folder leaks in.
    for (const auto* name : { "Adir\xff" "bad", "Caf\xe9 Kit" })
    {
        const auto raw = holdingBytes (std::string ("/tmp/f1/") + name);
        const auto shown = fileNameBytes::displayText (fileNameBytes::fromNative (name));
        EXPECT_EQ (fileNameBytes::displayName (raw), shown);
        EXPECT_EQ (browserFiles::fileTooltipLine (raw), "File: " + shown);
        EXPECT_FALSE (fileNameBytes::isWellFormed (raw));
    }

    // Two names that differ in their bytes stay two names.
    EXPECT_NE (fileNameBytes::fromNative ("\xe9"), fileNameBytes::fromNative ("\xed\xb3\xa9"));
    EXPECT_EQ (fileNameBytes::displayName ("no separator"), "no separator");
    EXPECT_EQ (fileNameBytes::displayName ("/ends/with/"), "");
}

// The one rule for what a name may not hold: the C0 and C1 controls, DEL, and the line and paragraph
// separators; nothing next to them.
TEST (FileNameBytes, ControlCharactersAreTheControlsAndTheLineAndParagraphSeparators)
{
    struct Case
    {
        juce::juce_wchar first, last;
        bool control;
    };
    const Case cases[] = {
        { 0x00, 0x1f, true }, { 0x20, 0x7e, false }, { 0x7f, 0x9f, true }, { 0xa0, 0x2027, false },
        { 0x2028, 0x2029, true }, { 0x202a, 0xd7ff, false }, { 0xe000, 0x10ffff, false },
    };
    for (const auto& c : cases)
        for (auto ch = c.first; ch <= c.last; ++ch)
            ASSERT_EQ (fileNameBytes::isControlCharacter (ch), c.control) << std::hex << (int) ch;

    const auto separator = utf8 ("\xe2\x80\xa9");
    EXPECT_FALSE (fileNameBytes::holdsControlCharacter (utf8 ("Kick \xd7\xa9\xe2\x80\x8b.wav")));
    EXPECT_TRUE (fileNameBytes::holdsControlCharacter ("Kick" + separator + "In"));
    EXPECT_TRUE (fileNameBytes::holdsControlCharacter ("\n"));
    EXPECT_FALSE (fileNameBytes::holdsControlCharacter (fileNameBytes::fromNative ("Caf\xe9"))); // an escape is none
    EXPECT_EQ (fileNameBytes::withoutControlCharacters ("Kick" + separator + "In\t\x1c"), "KickIn");
    EXPECT_EQ (fileNameBytes::withoutControlCharacters (utf8 ("Tom \xd7\xa9")), utf8 ("Tom \xd7\xa9"));
    EXPECT_EQ (fileNameBytes::toNative (fileNameBytes::withoutControlCharacters (fileNameBytes::fromNative ("a\nb\xe9"))), "ab\xe9");
}

TEST (FileNameBytes, TheListingOpensFoldersAndListsFilesWhateverTheirBytes)
{
    TempFolder temp;
    const auto base = std::string (temp.getFolder().getFullPathName().toRawUTF8());
    for (const auto* folder : { "Adir\xff" "bad", "Caf\xe9 Kit" })
        ASSERT_EQ (::mkdir ((base + "/" + folder).c_str(), 0755), 0);
    writeShortWavNamed (temp.getFolder(), "bad\xff\xfe.wav");
    writeShortWavNamed (temp.getFolder(), "Caf\xe9 Snare.wav");
    writeShortWavNamed (temp.getFolder(), "Caf\xe9 Kit/Kick.wav");

    const auto entries = browserFiles::listFolder (temp.getFolder().getFullPathName());
    std::vector<std::string> shown;
    for (const auto& entry : entries)
        shown.push_back (fileNameBytes::displayName (entry.path).toStdString());
    EXPECT_EQ (shown, (std::vector<std::string> { std::string ("Adir") + replacement + "bad", std::string ("Caf") + replacement + " Kit",
                                                  std::string ("bad") + replacement + replacement + ".wav",
                                                  std::string ("Caf") + replacement + " Snare.wav" }));

    // The folder with a Latin-1 name opens, and its file is listed under it.
    ASSERT_EQ (entries.size(), 4u);
    EXPECT_TRUE (entries[1].isFolder);
    EXPECT_TRUE (browserFiles::isExistingFolder (entries[1].path));
    const auto inner = browserFiles::listFolder (entries[1].path);
    ASSERT_EQ (inner.size(), 1u);
    EXPECT_EQ (fileNameBytes::toNative (inner[0].path), base + "/Caf\xe9 Kit/Kick.wav");
    EXPECT_TRUE (browserFiles::isSupportedSampleFile (inner[0].path));
    EXPECT_TRUE (browserFiles::isSupportedSampleFile (entries[3].path));
}

TEST (FileNameBytes, TheLoaderRefusesANameThatIsNotUtf8AndNeverOpensAnotherFile)
{
    TempFolder temp;
    const auto base = std::string (temp.getFolder().getFullPathName().toRawUTF8());
    writeShortWavNamed (temp.getFolder(), "Caf\xe9 Snare.wav");
    // The file that the Latin-1 name's escaped text would name if it were read as UTF-8.
    writeShortWavNamed (temp.getFolder(), "Caf\xed\xb3\xa9 Snare.wav");
    ASSERT_EQ (::mkdir ((base + "/Caf\xe9 Kit").c_str(), 0755), 0);
    writeShortWavNamed (temp.getFolder(), "Caf\xe9 Kit/Kick.wav");
    writeShortWav (temp.file ("Good.wav"));

    const auto folder = temp.getFolder().getFullPathName();
    const auto latin1 = folder + "/" + fileNameBytes::fromNative ("Caf\xe9 Snare.wav");
    const auto inLatin1Folder = folder + "/" + fileNameBytes::fromNative ("Caf\xe9 Kit") + "/Kick.wav";
    const auto good = temp.path ("Good.wav");

    const auto one = sampleValidation::validateSampleFiles ({ latin1 });
    EXPECT_TRUE (one.acceptedFiles.isEmpty());
    EXPECT_EQ (one.invalidNameCount, 1);
    EXPECT_EQ (one.skippedCount, 1);
    EXPECT_EQ (one.message, utf8 (std::string ("Skipped: \"Caf") + replacement + " Snare.wav\" has a name that is not valid UTF-8."));

    const auto two = sampleValidation::validateSampleFiles ({ inLatin1Folder, good, holdingBytes (base + "/Caf\xe9 Snare.wav") });
    EXPECT_EQ (two.acceptedFiles, juce::StringArray { good });
    // Counted as the single file's message tells them apart: its own name, or its folder's.
    EXPECT_EQ (two.invalidNameCount, 1);
    EXPECT_EQ (two.invalidFolderCount, 1);
    EXPECT_EQ (sampleValidation::formatSkipSummary (two),
               "1 file with a name that is not valid UTF-8, 1 file in a folder whose name is not valid UTF-8");

    const auto three = sampleValidation::validateSampleFiles ({ inLatin1Folder });
    EXPECT_EQ (three.message, "Skipped: \"Kick.wav\" is in a folder whose name is not valid UTF-8.");
}
