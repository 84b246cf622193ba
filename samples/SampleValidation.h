#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vantrelo
{
// The result of validating a list of sample files: what was accepted, why the rest was refused,
// and one status text for the user. A plain value.
struct LoadReport
{
    juce::StringArray acceptedFiles;  // accepted paths, exactly as given, in input order
    int requestedCount = 0;           // entries in the input list, duplicates included
    int skippedCount = 0;             // entries refused for any reason (not duplicates)
    int duplicateCount = 0;           // entries naming the same file as an earlier entry
    int unsupportedCount = 0;         // refused for their extension
    int unreadableCount = 0;          // no existing regular file, no reader can open or describe it, or
                                      // its header is one no real sample has (sampleReader::checkReader)
    int tooLongCount = 0;             // longer than 30 s
    int tooLargeCount = 0;            // decoded size too large
    int invalidNameCount = 0;         // a file name that is not well-formed UTF-8 (bytes that are not
                                      // UTF-8, escaped by the browser): no file of the framework's opens
                                      // it, and the saved state could not hold it
    int invalidFolderCount = 0;       // a well-formed file name in a folder whose name is not (refused
                                      // for the same reasons)
    int controlNameCount = 0;         // a file name holding a control character or a line or paragraph
                                      // separator (fileNameBytes::isControlCharacter): refused by the
                                      // routes that stage files (the BIN's adds), never by validation
    int controlFolderCount = 0;       // a file name without one in a folder whose name holds one (refused
                                      // by the same routes)
    bool binTooLarge = false;         // the accepted entries together decode to more than 512 MiB
    bool failed = false;              // set by the loader when placing the files fails; never by validation
    int keptUnloadedCount = 0;        // set by a BIN load: files of the slot that did not load, kept in it
                                      // as cells waiting for their files
    int64_t totalDecodedBytes = 0;    // decoded sizes of the accepted entries, saturating
    juce::String message;             // the status text for the user
};

namespace sampleValidation
{
// [any thread] Checks every entry from its header alone (nothing is decoded) and fills a new
// report: duplicates, existence, extension, readability, duration and decoded size per file, then
// the decoded size of all accepted files, then the status text. A path that is not well-formed UTF-8 is
// refused first, before anything reads its text as a path. Entries naming the same file
// (juce::File equality, case-sensitive where the file system is) count once.
LoadReport validateSampleFiles (const juce::StringArray& files);

// [any thread] Counts one refused entry under the given reason; the first message of a list is kept.
void recordSkippedFile (LoadReport& report, const juce::String& message, int& reasonCounter);

// [any thread] "mm:ss" of a duration rounded up to whole seconds ("00:31" for 30.00001 s).
juce::String formatDuration (double seconds);

// [any thread] "5.0 MB" below 10 MiB (one decimal), "63.5 MB" or "50 MB" from 10 MiB on (six
// significant digits, no trailing zeros); always in the classic locale.
juce::String formatMegabytes (int64_t bytes);

// [any thread] "1 file", "0 files", "3 files".
juce::String formatFileCount (int n);

// [any thread] The reasons of a report, e.g. "2 files too long, 1 file unsupported"; files refused for
// their own names and for their folders' names are counted apart, as are those whose names or whose
// folders' names hold a control character.
juce::String formatSkipSummary (const LoadReport& report);

// [any thread] Makes destination a full copy of source and returns it.
LoadReport& copyLoadReport (LoadReport& destination, const LoadReport& source);

// [any thread] The message for one refused file: "Skipped: \"name\"" + tail; the name as
// fileNameBytes::displayName shows it.
juce::String skipMessage (const juce::String& path, const juce::String& tail);

// [any thread] The file name of a path (no folders) and its lower-cased extension with the dot
// (empty when the file name has no '.').
juce::String fileNameOf (const juce::String& path);
juce::String extensionOf (const juce::String& path);

// [any thread] True for ".wav", ".aif", ".aiff", ".flac" and ".mp3", in any letter case.
bool hasSupportedExtension (const juce::String& path);

// [any thread] Tails of the per-file messages.
juce::String unreadableTail();
juce::String unsupportedTail();
juce::String tooLongTail (double durationSeconds);
juce::String tooLargeToLoadTail();
juce::String tooLargeDecodedTail (int64_t decodedBytes);
juce::String invalidNameTail (const juce::String& path);
juce::String controlCharacterTail (const juce::String& path);

// [any thread] The reason of files refused for their names, after their count: "with a name that is not
// valid UTF-8", "with names that are not valid UTF-8".
juce::String invalidNameReason (int count);

// [any thread] The reason of files refused for their folder's name, after their count: "in a folder whose
// name is not valid UTF-8".
juce::String invalidFolderReason();

// [any thread] The reason of files refused for a control character or a line break in their names, after
// their count: "with a control character or line break in its name", "with control characters or line
// breaks in their names".
juce::String controlNameReason (int count);

// [any thread] The reason of files refused for a control character or a line break in their folder's
// name, after their count: "in a folder whose name has a control character or line break".
juce::String controlFolderReason();
} // namespace sampleValidation
} // namespace vantrelo
