/*
 * Tests the sample validation step, which turns a list of requested paths into a LoadReport of
 * accepted files, per-reason skip counts, duplicate count, decoded byte total and one summary
 * message. Most tests build real fixture files in a TempFolder and pass their paths to
 * validateSampleFiles. Other tests call the text helpers (formatDuration, formatMegabytes,
 * formatFileCount, formatSkipSummary), the report helpers recordSkippedFile and copyLoadReport,
 * and sampleReader::checkReader directly. checkReader gets a fake reader whose header fields are
 * set by hand, so each limit can be reached without writing huge files.
 */
#include "samples/SampleReader.h"
#include "samples/SampleValidation.h"
#include "tests/support/SampleTestFiles.h"
#include "tests/support/StallBound.h"

#include <gtest/gtest.h>

#include <clocale>
#include <sys/stat.h>

using namespace vantrelo;
using namespace vantrelo::sampleValidation;
using vantrelo::test::TempFolder;

namespace
{
// Builds the per-file message from the file name alone, not the full path; the cases pass names
// such as "take" or "kick.wav" even when the path has folders.
juce::String skipped (const juce::String& name, const juce::String& tail)
{
    return "Skipped: \"" + name + "\"" + tail;
}

// Writes 441 frames of a 440 Hz sine at 44.1 kHz, which is 0.01 s and well inside every limit.
// ASSERT_TRUE here only returns from this helper, so a failed write does not stop the calling
// test.
void writeShortWav (const juce::File& file, double rate = 44100.0, int channels = 1)
{
    ASSERT_TRUE (test::writeAudioFile (file, test::makeSine (channels, 441, rate, 440.0, 0.5f), rate, 16));
}

// Has one value for each LoadReport counter a single file can raise, so countOf can pick the
// counter a case expects.
enum class Reason
{
    accepted,
    unreadable,
    unsupported,
    tooLong,
    tooLarge
};

// Maps a Reason to its LoadReport field. Accepted files have no counter, so the size of
// acceptedFiles stands in for one.
int countOf (const LoadReport& r, Reason reason)
{
    switch (reason)
    {
        case Reason::unreadable:   return r.unreadableCount;
        case Reason::unsupported:  return r.unsupportedCount;
        case Reason::tooLong:      return r.tooLongCount;
        case Reason::tooLarge:     return r.tooLargeCount;
        case Reason::accepted:
        default:                   return r.acceptedFiles.size();
    }
}
} // namespace

// Runs each path on its own through validateSampleFiles and checks which single counter it raises
// and which exact message it produces.
TEST (SampleValidation, EveryReasonForASingleFile)
{
    TempFolder temp;
    const auto sep = juce::File::getSeparatorString();

    // Fixtures.
    temp.file ("exists.ogg").replaceWithText ("OggS");
    // A directory with an audio extension must be refused as unreadable, not opened.
    temp.file ("folder.wav").createDirectory();
    temp.file ("noextension").replaceWithText ("RIFF");
    // The dot in the folder name must not lend an extension to "take", which has none and is
    // therefore unsupported.
    temp.file ("dir.v2").createDirectory();
    temp.file ("dir.v2").getChildFile ("take").replaceWithText ("RIFF");
    temp.file ("junk.wav").replaceWithText ("this is not audio at all, only text");
    temp.file ("empty.wav").create();
    // A named pipe with a .wav name. isRegularFile is expected to refuse it, so validation never
    // blocks on open.
    ASSERT_EQ (0, ::mkfifo (temp.path ("pipe.wav").toRawUTF8(), 0600));
    // An upper-case extension is still accepted.
    writeShortWav (temp.file ("upper.WAV"));
    writeShortWav (temp.file ("wav-data.aif"));
    ASSERT_TRUE (test::writeAudioFile (temp.file ("lower.aif"), test::makeSine (1, 441, 44100.0, 440.0, 0.5f), 44100.0, 16,
                                       test::FileKind::aiff));
    // A valid header with zero frames counts as unreadable.
    ASSERT_TRUE (test::writeSparseWav (temp.file ("no-frames.wav"), 1, 44100, 0));
    // 30000 frames at 1000 Hz is exactly 30 s, the longest allowed, and decodes to 30000 × 4 =
    // 120000 bytes.
    ASSERT_TRUE (test::writeSparseWav (temp.file ("thirty.wav"), 1, 1000, 30000));
    // 3000001 frames at 100 kHz is 30.00001 s. The duration rounds up, giving "00:31".
    ASSERT_TRUE (test::writeSparseWav (temp.file ("long.wav"), 1, 100000, 3000001));
    ASSERT_TRUE (test::writeSparseWav (temp.file ("longer.wav"), 1, 1000, 45200));
    // 2 channels × 6553600 frames × 4 bytes = 52428800 bytes, exactly 50 MiB, and it is accepted.
    // One more frame in fifty-plus.wav is refused, though its text still rounds to "50 MB".
    ASSERT_TRUE (test::writeSparseWav (temp.file ("fifty.wav"), 2, 384000, 6553600));
    ASSERT_TRUE (test::writeSparseWav (temp.file ("fifty-plus.wav"), 2, 384000, 6553601));
    // 16646144 frames × 4 bytes = 66584576 bytes, which formats as "63.5 MB".
    ASSERT_TRUE (test::writeSparseWav (temp.file ("big.wav"), 1, 1000000, 16646144));
    // 2147483648 frames is one more than the largest 32-bit int. The message then carries no size:
    // the file is "too large to load".
    ASSERT_TRUE (test::writeSparseWav (temp.file ("frames.wav"), 1, 100000000, 2147483648LL));

    // Each case gives a path, the one counter it should raise and the full report message.
    const struct
    {
        juce::String path;
        Reason reason;
        juce::String message;
    } cases[] = {
        // Existence comes before the extension: a missing .ogg is unreadable, an existing one unsupported.
        { temp.path ("missing.ogg"), Reason::unreadable, skipped ("missing.ogg", " could not be read.") },
        { temp.path ("exists.ogg"), Reason::unsupported, skipped ("exists.ogg", " is not a supported sample file.") },
        { temp.path ("folder.wav"), Reason::unreadable, skipped ("folder.wav", " could not be read.") },
        { temp.path ("noextension"), Reason::unsupported, skipped ("noextension", " is not a supported sample file.") },
        { temp.path ("dir.v2") + sep + "take", Reason::unsupported, skipped ("take", " is not a supported sample file.") },
        { temp.path ("junk.wav"), Reason::unreadable, skipped ("junk.wav", " could not be read.") },
        { temp.path ("empty.wav"), Reason::unreadable, skipped ("empty.wav", " could not be read.") },
        { temp.path ("no-frames.wav"), Reason::unreadable, skipped ("no-frames.wav", " could not be read.") },
        // A FIFO is never opened (opening it would wait for a writer forever).
        { temp.path ("pipe.wav"), Reason::unreadable, skipped ("pipe.wav", " could not be read.") },
        { "", Reason::unreadable, skipped ("", " could not be read.") },
        { "relative" + sep + "kick.wav", Reason::unreadable, skipped ("kick.wav", " could not be read.") },
        { temp.path ("upper.WAV"), Reason::accepted, "Ready: 1 file." },
        { temp.path ("lower.aif"), Reason::accepted, "Ready: 1 file." },
        // The extension picks the format: WAV data named .aif is not AIFF.
        { temp.path ("wav-data.aif"), Reason::unreadable, skipped ("wav-data.aif", " could not be read.") },
        { temp.path ("thirty.wav"), Reason::accepted, "Ready: 1 file." },
        { temp.path ("long.wav"), Reason::tooLong, skipped ("long.wav", " is 00:31. Max 00:30.") },
        { temp.path ("longer.wav"), Reason::tooLong, skipped ("longer.wav", " is 00:46. Max 00:30.") },
        { temp.path ("fifty.wav"), Reason::accepted, "Ready: 1 file." },
        { temp.path ("fifty-plus.wav"), Reason::tooLarge, skipped ("fifty-plus.wav", " is 50 MB decoded. Max 50 MB.") },
        { temp.path ("big.wav"), Reason::tooLarge, skipped ("big.wav", " is 63.5 MB decoded. Max 50 MB.") },
        { temp.path ("frames.wav"), Reason::tooLarge, skipped ("frames.wav", " is too large to load.") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // A one-entry list, so the report message is that file's own skip message, or "Ready: 1
        // file." when it is accepted.
        const auto report = validateSampleFiles (juce::StringArray (c.path));

        EXPECT_EQ (1, report.requestedCount);
        EXPECT_EQ (1, countOf (report, c.reason));
        EXPECT_EQ (c.reason == Reason::accepted ? 0 : 1, report.skippedCount);
        // Both sides add the accepted size, so this checks that skippedCount equals the sum of the
        // four reason counters.
        EXPECT_EQ (report.skippedCount + report.acceptedFiles.size(),
                   report.unreadableCount + report.unsupportedCount + report.tooLongCount
                       + report.tooLargeCount + report.acceptedFiles.size());
        EXPECT_EQ (0, report.duplicateCount);
        EXPECT_FALSE (report.binTooLarge);
        EXPECT_FALSE (report.failed);
        EXPECT_EQ (c.message, report.message);

        if (c.reason == Reason::accepted)
        {
            EXPECT_EQ (c.path, report.acceptedFiles[0]);
        }
        else
        {
            // A refused file adds nothing to the decoded byte total.
            EXPECT_EQ (0, report.totalDecodedBytes);
        }
    }

    // Only a plain existing file passes. A pipe, a directory and a missing path all fail.
    EXPECT_TRUE (sampleReader::isRegularFile (temp.file ("upper.WAV")));
    EXPECT_FALSE (sampleReader::isRegularFile (temp.file ("pipe.wav")));
    EXPECT_FALSE (sampleReader::isRegularFile (temp.file ("folder.wav")));
    EXPECT_FALSE (sampleReader::isRegularFile (temp.file ("missing.ogg")));

    // 50 MiB from the two-channel file and 120000 bytes from the 30 s mono file, both at 4 bytes
    // per sample per channel.
    EXPECT_EQ (52428800, validateSampleFiles (juce::StringArray (temp.path ("fifty.wav"))).totalDecodedBytes);
    EXPECT_EQ (120000, validateSampleFiles (juce::StringArray (temp.path ("thirty.wav"))).totalDecodedBytes);
}

// Duplicates are found by file identity. A repeat is counted in duplicateCount, not in
// skippedCount, and is not added to acceptedFiles twice.
TEST (SampleValidation, DuplicatesAreTheSameFileNotTheSameLetters)
{
    TempFolder temp;
    // Creating both names as separate files needs a case-sensitive file system; on one that
    // ignores case the second write would hit the same file.
    writeShortWav (temp.file ("Kick.wav"));
    writeShortWav (temp.file ("kick.wav"));

    // The same path twice: the second is a duplicate, not a skip.
    auto report = validateSampleFiles ({ temp.path ("Kick.wav"), temp.path ("Kick.wav") });
    // Two entries are requested. One is accepted, one is a duplicate and none are skipped.
    EXPECT_EQ (2, report.requestedCount);
    EXPECT_EQ (1, report.duplicateCount);
    EXPECT_EQ (0, report.skippedCount);
    EXPECT_EQ (juce::StringArray (temp.path ("Kick.wav")), report.acceptedFiles);
    EXPECT_EQ (juce::String ("Ready: 1 file."), report.message);

    // Two names that differ only in letter case are two files on a case-sensitive file system.
    report = validateSampleFiles ({ temp.path ("Kick.wav"), temp.path ("kick.wav") });
    // Names that differ only in case give two accepted files and no duplicates.
    EXPECT_EQ (0, report.duplicateCount);
    EXPECT_EQ (2, report.acceptedFiles.size());
    EXPECT_EQ (juce::String ("Ready: 2 files."), report.message);

    // A refused entry still counts as seen; a repeated empty path is a duplicate too.
    report = validateSampleFiles ({ temp.path ("gone.wav"), temp.path ("gone.wav"), "", "" });
    // Four entries: the first "gone.wav" and the first "" are each unreadable, and each second
    // copy is a duplicate. That gives 2 unreadable and 2 duplicates, and only the unreadable ones
    // count as skipped.
    EXPECT_EQ (4, report.requestedCount);
    EXPECT_EQ (2, report.duplicateCount);
    EXPECT_EQ (2, report.unreadableCount);
    EXPECT_EQ (2, report.skippedCount);
    EXPECT_EQ (juce::String ("Skipped 2 files. 2 files unreadable."), report.message);
}

// A 100005-entry list must finish within the stall bound, so the duplicate check cannot compare
// each entry with every earlier one.
TEST (SampleValidation, LongListsAreCheckedInTimeLinearInTheirLength)
{
    TempFolder temp;
    writeShortWav (temp.file ("kick.wav"));
    const auto kick = temp.path ("kick.wav");

    // One file, 50,000 missing ones, the file again 50,000 times under two spellings, and entries
    // compared as text.
    juce::StringArray files (kick);
    for (int i = 0; i < 50000; ++i)
        files.add (temp.path ("gone-" + juce::String (i) + ".wav"));
    for (int i = 0; i < 50000; ++i)
        files.add (i % 2 == 0 ? kick : temp.path ("sub/../kick.wav"));
    // The second copies of the relative path and the empty path are duplicates by equal text.
    files.addArray ({ "relative.wav", "relative.wav", "", "" });

    LoadReport report;
    const auto seconds = test::secondsToRun ([&] { report = validateSampleFiles (files); });

    EXPECT_LT (seconds, test::stallBoundSeconds);
    EXPECT_EQ (juce::StringArray (kick), report.acceptedFiles);
    // 1 + 50000 + 50000 + 4 = 100005 entries requested.
    EXPECT_EQ (100005, report.requestedCount);
    // 50000 repeats of kick plus one repeat each of "relative.wav" and "", giving 50002.
    EXPECT_EQ (50002, report.duplicateCount);
    // 50000 missing files plus the first "relative.wav" and the first "", giving 50002.
    EXPECT_EQ (50002, report.unreadableCount);
    EXPECT_EQ (50002, report.skippedCount);
    EXPECT_EQ (juce::String ("Ready: 1 file. Skipped 50002 files unreadable."), report.message);
}

// Checks the summary message for lists that mix accepted files and skip reasons.
TEST (SampleValidation, SummaryTexts)
{
    TempFolder temp;
    writeShortWav (temp.file ("a.wav"));
    // Only the last extension counts, so this is a WAV file and is accepted.
    writeShortWav (temp.file ("b.flac.wav"));
    temp.file ("c.txt").replaceWithText ("x");
    // 31 s and 40 s at 1000 Hz, both over the 30 s limit.
    ASSERT_TRUE (test::writeSparseWav (temp.file ("long1.wav"), 1, 1000, 31000));
    ASSERT_TRUE (test::writeSparseWav (temp.file ("long2.wav"), 1, 1000, 40000));
    ASSERT_TRUE (test::writeSparseWav (temp.file ("big.wav"), 1, 1000000, 16646144));

    const struct
    {
        juce::StringArray files;
        juce::String message;
    } cases[] = {
        { {}, "No supported sample files." },
        { { temp.path ("long1.wav"), temp.path ("long2.wav"), temp.path ("c.txt") },
          "Skipped 3 files. 2 files too long, 1 file unsupported." },
        { { temp.path ("a.wav"), temp.path ("b.flac.wav"), temp.path ("missing.wav") },
          "Ready: 2 files. Skipped 1 file unreadable." },
        { { temp.path ("c.txt"), temp.path ("missing.wav"), temp.path ("big.wav"), temp.path ("long1.wav"), temp.path ("a.wav") },
          "Ready: 1 file. Skipped 1 file too long, 1 file too large, 1 file unreadable, 1 file unsupported." },
        // With no file accepted, one skip keeps its own message: the first one of the list.
        { { temp.path ("c.txt") }, skipped ("c.txt", " is not a supported sample file.") },
    };

    // requestedCount must match the list length for every case, including the empty list.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        const auto report = validateSampleFiles (c.files);
        EXPECT_EQ (c.message, report.message);
        EXPECT_EQ (c.files.size(), report.requestedCount);
    }

    // An empty list skips nothing and accepts nothing; its message is "No supported sample files."
    // as in the first case.
    const auto empty = validateSampleFiles ({});
    EXPECT_EQ (0, empty.requestedCount);
    EXPECT_EQ (0, empty.skippedCount);
    EXPECT_EQ (0, empty.totalDecodedBytes);
    EXPECT_TRUE (empty.acceptedFiles.isEmpty());
}

// The batch total may reach exactly 512 MiB. When it goes over, binTooLarge is set, acceptedFiles
// stays filled and the message reports the batch size.
TEST (SampleValidation, BatchLimitIsInclusiveAndKeepsTheList)
{
    TempFolder temp;
    juce::StringArray files;

    for (int i = 0; i < 11; ++i)
    {
        const auto file = temp.file ("fifty" + juce::String (i) + ".wav");
        // Each file is 2 × 6553600 × 4 = 52428800 bytes, so eleven of them make 576716800 bytes,
        // or 550 MiB.
        ASSERT_TRUE (test::writeSparseWav (file, 2, 384000, 6553600));
        files.add (file.getFullPathName());
    }

    // 550 MiB: too large as a whole, every file still listed; the text replaces any skip message.
    auto withMissing = files;
    // A missing file at the front is still counted as unreadable, but its skip message does not
    // appear.
    withMissing.insert (0, temp.path ("missing.wav"));
    auto report = validateSampleFiles (withMissing);
    EXPECT_TRUE (report.binTooLarge);
    // The missing entry is not among the accepted files; the eleven oversized ones all are.
    EXPECT_EQ (files, report.acceptedFiles);
    EXPECT_EQ (11LL * 52428800, report.totalDecodedBytes);
    EXPECT_EQ (1, report.unreadableCount);
    EXPECT_EQ (juce::String ("BIN too large: 550 MB decoded. Max 512 MB."), report.message);

    // Exactly 512 MiB: ten files of 50 MiB and one of 12 MiB is still allowed.
    ASSERT_TRUE (test::writeSparseWav (temp.file ("twelve.wav"), 1, 1000000, 3145728));
    // Ten 50 MiB files plus 3145728 × 4 = 12582912 bytes give 536870912 bytes, exactly 512 MiB.
    auto exact = files;
    // Drops the eleventh 50 MiB file, leaving ten, before the 12 MiB file is added.
    exact.removeRange (10, 1);
    exact.add (temp.path ("twelve.wav"));
    report = validateSampleFiles (exact);
    EXPECT_FALSE (report.binTooLarge);
    EXPECT_EQ (536870912, report.totalDecodedBytes);
    EXPECT_EQ (juce::String ("Ready: 11 files."), report.message);
}

TEST (SampleValidation, FormatDuration)
{
    // Seconds round up to whole seconds, minutes may go past 99, and negative or NaN input gives
    // "00:00". For example, 59.5 rounds up to 60 s and prints as "01:00".
    const struct
    {
        double seconds;
        const char* text;
    } cases[] = {
        { 30.0, "00:30" }, { 30.00001, "00:31" }, { 45.2, "00:46" }, { 6000.5, "100:01" },
        { 0.0, "00:00" },  { 0.2, "00:01" },      { -5.0, "00:00" }, { 59.5, "01:00" },
        { std::nan (""), "00:00" },
    };

    // The streamed seconds name the failing case in the output.
    for (const auto& c : cases)
        EXPECT_EQ (juce::String (c.text), formatDuration (c.seconds)) << c.seconds;
}

TEST (SampleValidation, FormatMegabytesInEveryLocale)
{
    // Sizes are in MiB. Below 10 MiB one decimal is kept, so 10485759 shows as "10.0". From 10 MiB
    // the value has up to six significant digits with trailing zeros dropped, in exponent form
    // once it is that large. Negative sizes print as "0.0 MB".
    const struct
    {
        int64_t bytes;
        const char* text;
    } cases[] = {
        { 0, "0.0 MB" },           { 5242880, "5.0 MB" },      { 10485759, "10.0 MB" },
        { 10485760, "10 MB" },     { 52428800, "50 MB" },      { 66584576, "63.5 MB" },
        { 123456717, "117.738 MB" }, { -5, "0.0 MB" },         { 536870912, "512 MB" },
        { 576716800, "550 MB" },   { 1048576LL * 1234567, "1.23457e+06 MB" },
    };

    // Runs every case under whatever locale is current when it is called.
    const auto check = [&]
    {
        for (const auto& c : cases)
            EXPECT_EQ (juce::String (c.text), formatMegabytes (c.bytes)) << c.bytes;
    };

    // First pass, under the locale the test process starts with.
    check();

    // A host may run with a locale whose decimal separator is a comma; the texts stay the same.
    const juce::String previous (std::setlocale (LC_ALL, nullptr));

    // Each locale name is tried in turn; one that is not installed is skipped.
    for (const auto* name : { "de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8" })
    {
        // A locale the C library does not have is skipped, so its cases are not run.
        if (std::setlocale (LC_ALL, name) == nullptr)
            continue;

        // The C++ global locale is set too when possible. A name it rejects throws runtime_error,
        // and the cases still run under the C locale alone.
        try
        {
            std::locale::global (std::locale (name));
        }
        catch (const std::runtime_error&)
        {
        }

        SCOPED_TRACE (name);
        check();
    }

    // Resets the C++ global locale to classic and the C locale to the saved name, so later tests
    // are not affected.
    std::locale::global (std::locale::classic());
    std::setlocale (LC_ALL, previous.toRawUTF8());
}

TEST (SampleValidation, FileCountsAndSkipSummary)
{
    // Zero takes the plural form, like any count other than one.
    EXPECT_EQ (juce::String ("0 files"), formatFileCount (0));
    EXPECT_EQ (juce::String ("1 file"), formatFileCount (1));
    EXPECT_EQ (juce::String ("3 files"), formatFileCount (3));

    LoadReport report;
    report.skippedCount = 2;
    // With no per-reason counts set, the summary is just the skipped total.
    EXPECT_EQ (juce::String ("2 files"), formatSkipSummary (report));

    report.unsupportedCount = 1;
    report.tooLongCount = 2;
    // Only non-zero reasons appear, in the fixed order, each with its own singular or plural.
    EXPECT_EQ (juce::String ("2 files too long, 1 file unsupported"), formatSkipSummary (report));
}

// recordSkippedFile bumps both skippedCount and the counter it is given, and keeps only the first
// message it sees.
TEST (SampleValidation, RecordSkippedFileKeepsTheFirstMessage)
{
    LoadReport report;
    recordSkippedFile (report, "first", report.unreadableCount);
    recordSkippedFile (report, "second", report.tooLongCount);
    EXPECT_EQ (2, report.skippedCount);
    EXPECT_EQ (1, report.unreadableCount);
    EXPECT_EQ (1, report.tooLongCount);
    EXPECT_EQ (juce::String ("first"), report.message);

    // The destination starts with values that must all be overwritten, including failed and a
    // stale accepted file.
    LoadReport copy;
    copy.failed = true;
    copy.acceptedFiles.add ("stale");
    report.acceptedFiles.add ("x.wav");
    report.totalDecodedBytes = 7;
    auto& result = copyLoadReport (copy, report);
    // copyLoadReport returns a reference to its first argument, the destination.
    EXPECT_EQ (&copy, &result);
    EXPECT_EQ (report.acceptedFiles, copy.acceptedFiles);
    EXPECT_EQ (report.message, copy.message);
    EXPECT_EQ (7, copy.totalDecodedBytes);
    // failed is copied too, so it goes from true to false.
    EXPECT_FALSE (copy.failed);
    EXPECT_EQ (2, copy.skippedCount);
}

namespace
{
// A reader whose header values a test sets directly.
struct HeaderOnlyReader final : public juce::AudioFormatReader
{
    // Base class gets a null stream, so only the header fields set here exist. The format name is
    // a label.
    HeaderOnlyReader (unsigned int channels, juce::int64 length, double rate, unsigned int bits)
        : juce::AudioFormatReader (nullptr, "header only")
    {
        numChannels = channels;
        lengthInSamples = length;
        sampleRate = rate;
        bitsPerSample = bits;
    }

    // Always fails, since only the header checks under test are reached and no sample is ever
    // read.
    bool readSamples (int* const*, int, int, juce::int64, int) override { return false; }
};
} // namespace

// Runs checkReader on hand-built headers. The cases pin down the checks in order: basic header
// sanity, then hard bounds on channels, bit width and rate, then duration, then decoded size, then
// the 32-bit frame limit.
TEST (SampleValidation, ReaderChecksInOrder)
{
    using sampleReader::ReaderCheck;
    // An infinite sample rate must be refused like zero, negative and NaN rates.
    const auto inf = std::numeric_limits<double>::infinity();

    const struct
    {
        unsigned int channels;
        juce::int64 length;
        double rate;
        unsigned int bits;
        ReaderCheck expected;
    } cases[] = {
        { 1, 100, 44100.0, 16, ReaderCheck::ok },
        { 0, 100, 44100.0, 16, ReaderCheck::unreadable },
        { 1, 0, 44100.0, 16, ReaderCheck::unreadable },
        { 1, -5, 44100.0, 16, ReaderCheck::unreadable },
        { 1, 100, 0.0, 16, ReaderCheck::unreadable },
        { 1, 100, -44100.0, 16, ReaderCheck::unreadable },
        { 1, 100, std::nan (""), 16, ReaderCheck::unreadable },
        { 1, 100, inf, 16, ReaderCheck::unreadable },
        { 1, 100, 44100.0, 0, ReaderCheck::unreadable },
        { 1, 100, 44100.0, 4, ReaderCheck::unreadable },
        // Headers no real sample has: more than 64 channels, samples wider than 64 bits (an AIFF
        // width of -240 reads as 4294967056), a rate below 1 kHz. They are refused before any other
        // limit, whatever the rest of the header says.
        { 64, 100, 44100.0, 64, ReaderCheck::ok },
        { 65, 100, 44100.0, 16, ReaderCheck::unreadable },
        { 22017, 2, 34.0, 8, ReaderCheck::unreadable },
        { 65535, 1LL << 40, 1000.0, 16, ReaderCheck::unreadable },
        { 1, 100, 44100.0, 65, ReaderCheck::unreadable },
        { 2, 88, 48000.0, 4294967056u, ReaderCheck::unreadable },
        { 1, 10, 999.0, 16, ReaderCheck::unreadable },
        { 1, 10, 999.999, 16, ReaderCheck::unreadable },
        { 1, 10, 1000.0, 16, ReaderCheck::ok },
        { 1, 30000, 1000.0, 8, ReaderCheck::ok },
        { 1, 30001, 1000.0, 8, ReaderCheck::tooLong },
        // Duration is checked before size: a long and huge file is too long.
        { 64, 1LL << 40, 1000.0, 16, ReaderCheck::tooLong },
        { 1, 2147483647, 1.0e9, 8, ReaderCheck::tooLargeDecoded },
        { 1, 2147483648LL, 1.0e9, 8, ReaderCheck::tooLargeToLoad },
        { 2, 6553600, 384000.0, 8, ReaderCheck::ok },
        { 2, 6553601, 384000.0, 8, ReaderCheck::tooLargeDecoded },
    };

    // When a case is accepted, decodedBytes must be channels × frames × 4, whatever bitsPerSample
    // is. For example, 2 × 6553600 × 4 = 52428800.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " ch, " + juce::String (c.length) + " frames, " + juce::String (c.rate) + " Hz");
        // The header is fixed at construction, and checkReader reads it without decoding any
        // samples.
        const HeaderOnlyReader reader (c.channels, c.length, c.rate, c.bits);
        const auto facts = sampleReader::checkReader (reader);
        EXPECT_EQ (c.expected, facts.check);

        if (c.expected == ReaderCheck::ok)
        {
            EXPECT_EQ ((int64_t) c.channels * c.length * 4, facts.decodedBytes);
        }
    }
}
