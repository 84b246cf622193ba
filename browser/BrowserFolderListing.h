#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <vector>

// What the sample browser reads of the file system, in one place: listing a folder (one pass, each
// entry's kind recorded once) and the checks a click makes before it acts. Every call that reaches the
// file system counts itself, so that a test can prove that a path (an idle refresh tick, a paint) makes
// none.
namespace vantrelo::browserFiles
{
// One entry of a listed folder, as it was when the folder was read.
struct Entry
{
    juce::String path;     // full path, bytes that are not UTF-8 escaped (platform/FileNameBytes.h)
    bool isFolder = false; // a folder (or a link to one); otherwise a supported regular sample file
};

// [any thread] The calls made so far into the file system by this namespace's functions (process-wide).
uint64_t fileSystemCalls() noexcept;

// [any thread] The part of a path after its last native separator (the whole path when it has none).
juce::String lastComponent (const juce::String& path);

// [any thread] The texts that show a file or folder to the user, safe for any bytes the path holds: a
// row of a browser column or of the BIN (a check mark first when the file is in the active slot), and
// the "File:" line of a matrix cell's tooltip. A row draws its mark and its name as texts of their
// own, the mark at the row's start and the name after it in its own reading order (a name that begins
// in a right-to-left script reads from the right), so that the two never mix.
juce::String rowText (const juce::String& path, bool checked);
juce::String rowCheckMark();
juce::String fileTooltipLine (const juce::String& path);

// [any thread] Whether a folder can be kept as a favourite: its path is well-formed UTF-8 and holds no
// control character (fileNameBytes::isControlCharacter). The saved settings hold text, one folder a line:
// a path with an escaped byte would not come back as the same folder, one with a line break as two.
bool canBeFavourite (const juce::String& folder);

// [any thread] Whether a name (or a path's last component) begins with '.'.
bool isHiddenEntry (const juce::String& path);

// [any thread] Whether a path's extension, in any letter case, is one of .wav, .aif, .aiff, .flac, .mp3
// (no file-system access).
bool hasSupportedExtension (const juce::String& path);

// [any thread] A supported sample file: an existing regular file (or a link to one) with a supported
// extension. FIFOs, devices, sockets and folders are not, whatever their names.
bool isSupportedSampleFile (const juce::String& path);

// [any thread] An existing folder (or a link to one).
bool isExistingFolder (const juce::String& path);

// [any thread] An existing folder whose entries can be looked up (search permission): in a folder that
// can only be read, names are listed but none of them can be opened.
bool isSearchableFolder (const juce::String& path);

// [any thread] The children of a folder that the browser shows: folders and supported regular files,
// without hidden entries, folders first, each group sorted by name ignoring case. One pass over the
// folder: an entry's kind comes from the listing itself and is looked up only for links and where the
// file system does not tell it. An unreadable or missing folder lists nothing; readable, when given, is set
// to whether the folder could be opened for reading. Names that are not UTF-8 are listed with their bytes
// escaped (fileNameBytes::fromNative); every function here that reaches the file system turns such a path
// back into its bytes.
std::vector<Entry> listFolder (const juce::String& folder, bool* readable = nullptr);
} // namespace vantrelo::browserFiles
