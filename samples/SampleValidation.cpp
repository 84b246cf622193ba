/*
 * Turns a list of sample paths into a LoadReport, judging each file from its header alone and
 * building the user's status text. validateSampleFiles walks the list once. It refuses paths that
 * are not well-formed UTF-8 and drops duplicates through two hash sets. It then checks existence,
 * extension and the reader's header through sampleReader, and each refusal goes through
 * recordSkippedFile, which keeps the first per-file message. After the loop the summed decoded
 * size is checked against the batch limit and the message is kept or replaced; the small tail,
 * reason and format helpers supply the wording for both stages.
 */
#include "samples/SampleValidation.h"
#include "samples/SampleReader.h"

#include "platform/FileNameBytes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <locale>
#include <new>
#include <sstream>
#include <string_view>
#include <unordered_set>

namespace vantrelo::sampleValidation
{
namespace
{
juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

// One refused entry: which counter and which tail.
struct Refusal
{
    // A pointer to one of LoadReport's int counters, so refusalFor can choose which count a
    // refusal raises while the caller applies it to its own report with report.*counter.
    int LoadReport::* counter = nullptr;
    juce::String tail;
};

// tooLargeToLoad and tooLargeDecoded raise the same tooLargeCount but get different wording;
// validateSampleFiles never passes ok here, and ok falls in with unreadable.
Refusal refusalFor (const sampleReader::ReaderFacts& facts)
{
    using sampleReader::ReaderCheck;

    switch (facts.check)
    {
        case ReaderCheck::tooLong:          return { &LoadReport::tooLongCount, tooLongTail (facts.durationSeconds) };
        case ReaderCheck::tooLargeToLoad:   return { &LoadReport::tooLargeCount, tooLargeToLoadTail() };
        case ReaderCheck::tooLargeDecoded:  return { &LoadReport::tooLargeCount, tooLargeDecodedTail (facts.decodedBytes) };
        case ReaderCheck::unreadable:
        case ReaderCheck::ok:
        default:                            return { &LoadReport::unreadableCount, unreadableTail() };
    }
}

// Hashes the text's UTF-8 bytes (juce::String::hash decodes character by character, several times slower).
struct StringHash
{
    size_t operator() (const juce::String& text) const noexcept
    {
        // toRawUTF8 gives the text's UTF-8 bytes up to the terminating null, so Strings that are
        // equal as text hash alike, as the set's equality needs.
        return std::hash<std::string_view>() (std::string_view (text.toRawUTF8()));
    }
};

int64_t saturatingAdd (int64_t a, int64_t b) noexcept
{
    // For a non-negative b, max - b cannot overflow; a sum past the maximum stays at the maximum,
    // which still exceeds maxBatchDecodedBytes.
    return a > std::numeric_limits<int64_t>::max() - b ? std::numeric_limits<int64_t>::max() : a + b;
}
} // namespace

juce::String fileNameOf (const juce::String& path)
{
    // lastIndexOfChar gives -1 when there is no separator, so +1 makes the whole path the name; a
    // path ending in the separator gives an empty name.
    return path.substring (path.lastIndexOfChar (juce::File::getSeparatorChar()) + 1);
}

juce::String extensionOf (const juce::String& path)
{
    const auto name = fileNameOf (path);
    const auto dot = name.lastIndexOfChar ('.');
    // The dot is searched for in the file name only, so a dot in a folder name is never taken for
    // an extension; "kick." gives "." and ".wav" alone gives ".wav".
    return dot >= 0 ? name.substring (dot).toLowerCase() : juce::String();
}

bool hasSupportedExtension (const juce::String& path)
{
    // Compared against the lower-cased extension, so "KICK.WAV" passes; a name without a dot gives
    // an empty extension, which is not in the list.
    static const juce::StringArray supported { ".wav", ".aif", ".aiff", ".flac", ".mp3" };
    return supported.contains (extensionOf (path));
}

juce::String skipMessage (const juce::String& path, const juce::String& tail)
{
    return "Skipped: " + quoted (fileNameBytes::displayName (path)) + tail;
}

juce::String invalidNameTail (const juce::String& path)
{
    // For a path that fails fileNameBytes::isWellFormed as a whole, a well-formed file name means
    // the bad bytes lie in a folder's name.
    return fileNameBytes::isNameWellFormed (path) ? " is in a folder whose name is not valid UTF-8."
                                                  : " has a name that is not valid UTF-8.";
}

juce::String invalidNameReason (int count)
{
    return count == 1 ? "with a name that is not valid UTF-8" : "with names that are not valid UTF-8";
}

juce::String invalidFolderReason()
{
    return "in a folder whose name is not valid UTF-8";
}

juce::String controlCharacterTail (const juce::String& path)
{
    // Only the file name is checked; when it has no control character, the folder part is the one
    // named in the message.
    return fileNameBytes::holdsControlCharacter (fileNameOf (path)) ? " has a control character or line break in its name."
                                                                    : " is in a folder whose name has a control character or line break.";
}

juce::String controlNameReason (int count)
{
    return count == 1 ? "with a control character or line break in its name" : "with control characters or line breaks in their names";
}

juce::String controlFolderReason()
{
    return "in a folder whose name has a control character or line break";
}

juce::String unreadableTail()    { return " could not be read."; }
juce::String unsupportedTail()   { return " is not a supported sample file."; }
juce::String tooLargeToLoadTail() { return " is too large to load."; }

juce::String tooLongTail (double durationSeconds)
{
    // For 45.2 s this gives " is 00:46. Max 00:30."
    return " is " + formatDuration (durationSeconds) + ". Max " + formatDuration (sampleReader::maxDurationSeconds) + ".";
}

juce::String tooLargeDecodedTail (int64_t decodedBytes)
{
    // 63.5 MiB decoded gives " is 63.5 MB decoded. Max 50 MB."
    return " is " + formatMegabytes (decodedBytes) + " decoded. Max " + formatMegabytes (sampleReader::maxDecodedBytes) + ".";
}

void recordSkippedFile (LoadReport& report, const juce::String& message, int& reasonCounter)
{
    // Duplicates never come here, so after validation every entry is counted once: skipped,
    // duplicate or accepted.
    ++report.skippedCount;
    ++reasonCounter;

    // validateSampleFiles later replaces this message unless no file was accepted and exactly one
    // was refused.
    if (report.message.isEmpty())
        report.message = message;
}

juce::String formatDuration (double seconds)
{
    const auto up = std::ceil (seconds);
    // Values beyond the int range (or NaN) are clamped before the conversion.
    const int n = ! (up >= 1.0) ? 0 : (up >= (double) std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : (int) up);
    // Minutes are not wrapped into hours: 91 s gives "01:31" and 3600 s gives "60:00".
    return juce::String::formatted ("%02d:%02d", n / 60, n % 60);
}

juce::String formatMegabytes (int64_t bytes)
{
    // Negative sizes print as 0.0; dividing by 1048576 makes "MB" a MiB here, so 52428800 bytes
    // prints as 50.
    const auto x = (double) std::max<int64_t> (0, bytes) / 1048576.0;

    std::ostringstream out;
    // The classic locale keeps the decimal separator a '.', whatever the global locale is.
    out.imbue (std::locale::classic());

    // 5 MiB gives "5.0" and 512 MiB gives "512"; 9.96 MiB is below 10 yet prints "10.0" after
    // rounding to one decimal.
    if (x < 10.0)
        out << std::fixed << std::setprecision (1) << x;
    else
        out << std::setprecision (6) << x;  // general format: six significant digits, no trailing zeros

    return juce::String (out.str()) + " MB";
}

juce::String formatFileCount (int n)
{
    return juce::String (n) + (n == 1 ? " file" : " files");
}

juce::String formatSkipSummary (const LoadReport& report)
{
    // Reasons appear in this fixed order, not in the order the files were refused.
    juce::StringArray parts;

    if (report.tooLongCount > 0)      parts.add (formatFileCount (report.tooLongCount) + " too long");
    if (report.tooLargeCount > 0)     parts.add (formatFileCount (report.tooLargeCount) + " too large");
    if (report.unreadableCount > 0)   parts.add (formatFileCount (report.unreadableCount) + " unreadable");
    if (report.unsupportedCount > 0)  parts.add (formatFileCount (report.unsupportedCount) + " unsupported");
    if (report.invalidNameCount > 0)  parts.add (formatFileCount (report.invalidNameCount) + " " + invalidNameReason (report.invalidNameCount));
    if (report.invalidFolderCount > 0) parts.add (formatFileCount (report.invalidFolderCount) + " " + invalidFolderReason());
    if (report.controlNameCount > 0)  parts.add (formatFileCount (report.controlNameCount) + " " + controlNameReason (report.controlNameCount));
    if (report.controlFolderCount > 0) parts.add (formatFileCount (report.controlFolderCount) + " " + controlFolderReason());

    // With no reason counter above zero, only the total of skipped files is shown.
    if (parts.isEmpty())
        return formatFileCount (report.skippedCount);

    return parts.joinIntoString (", ");
}

LoadReport& copyLoadReport (LoadReport& destination, const LoadReport& source)
{
    destination = source;
    return destination;
}

LoadReport validateSampleFiles (const juce::StringArray& files)
{
    LoadReport report;
    report.requestedCount = files.size();

    // A new manager for each call, so calls on different threads share no format manager.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // Every entry seen so far, also the refused ones, so that a list of any length is checked in
    // time linear in its length. Absolute paths name files and are compared as files (juce::File
    // equality is equality of the full path names); anything else is compared as text.
    std::unordered_set<juce::String, StringHash> seenFiles, seenTexts;

    for (const auto& path : files)
    {
        // The lambda captures the current path, so each refusal's message names the entry being
        // checked.
        const auto skip = [&] (int LoadReport::* counter, const juce::String& tail)
        {
            recordSkippedFile (report, skipMessage (path, tail), report.*counter);
        };

        // Bytes that are not UTF-8 (or the browser's escapes of them) name no file that the framework
        // can open, and the framework's text functions must not read them as a path.
        if (! fileNameBytes::isWellFormed (path))
        {
            // This comes before the duplicate check, so two identical malformed paths are both
            // counted as skipped rather than one as a duplicate.
            skip (fileNameBytes::isNameWellFormed (path) ? &LoadReport::invalidFolderCount : &LoadReport::invalidNameCount, invalidNameTail (path));
            continue;
        }

        // Paths that do not name a file (empty or relative) are compared as text.
        const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
        // An absolute path is keyed by its full path name, so spellings that juce::File turns into
        // the same name count once; other paths go to a separate text set and never match an
        // absolute one.
        const auto isNew = file != juce::File() ? seenFiles.insert (file.getFullPathName()).second
                                                : seenTexts.insert (path).second;

        if (! isNew)
        {
            // A duplicate is neither skipped nor accepted and adds nothing to the summary's
            // counts.
            ++report.duplicateCount;
            continue;
        }

        // Relative and empty paths end here as unreadable, as do folders and missing files.
        if (file == juce::File() || ! file.existsAsFile())
        {
            skip (&LoadReport::unreadableCount, unreadableTail());
            continue;
        }

        // Extension is checked after existence, so a missing file with an odd extension counts as
        // unreadable, not unsupported.
        if (! hasSupportedExtension (path))
        {
            skip (&LoadReport::unsupportedCount, unsupportedTail());
            continue;
        }

        const auto reader = sampleReader::openReader (formats, file);

        if (reader == nullptr)
        {
            skip (&LoadReport::unreadableCount, unreadableTail());
            continue;
        }

        const auto facts = sampleReader::checkReader (*reader);

        if (facts.check != sampleReader::ReaderCheck::ok)
        {
            const auto refusal = refusalFor (facts);
            skip (refusal.counter, refusal.tail);
            continue;
        }

        // Files under the per-file limit can still exceed the batch limit together, so every
        // accepted size is summed.
        report.totalDecodedBytes = saturatingAdd (report.totalDecodedBytes, facts.decodedBytes);
        // The path is kept as given, not the full path name used for duplicate checks.
        report.acceptedFiles.add (path);
    }

    const auto accepted = report.acceptedFiles.size();

    // The batch limit replaces any other message; acceptedFiles stays filled and binTooLarge marks
    // the whole list.
    if (report.totalDecodedBytes > sampleReader::maxBatchDecodedBytes)
    {
        report.binTooLarge = true;
        report.message = "BIN too large: " + formatMegabytes (report.totalDecodedBytes) + " decoded. Max "
                       + formatMegabytes (sampleReader::maxBatchDecodedBytes) + ".";
    }
    else if (accepted == 0)
    {
        // An empty list gives "No supported sample files."; a single refusal keeps its own
        // message; two or more give e.g. "Skipped 3 files. 2 files too long, 1 file unsupported."
        if (report.message.isEmpty())
            report.message = "No supported sample files.";
        else if (report.skippedCount != 1)
            report.message = "Skipped " + formatFileCount (report.skippedCount) + ". " + formatSkipSummary (report) + ".";
    }
    else if (report.skippedCount == 0)
    {
        report.message = "Ready: " + formatFileCount (accepted) + ".";
    }
    else
    {
        // For example "Ready: 4 files. Skipped 1 file unsupported."
        report.message = "Ready: " + formatFileCount (accepted) + ". Skipped " + formatSkipSummary (report) + ".";
    }

    return report;
}
} // namespace vantrelo::sampleValidation
