/*
 * Wraps the POSIX calls the sample browser makes (stat, opendir/readdir, faccessat) behind small
 * checks, converting each path to its native bytes with fileNameBytes::toNative and each listed
 * name back with fromNative. Every function that reaches the file system first bumps one
 * process-wide counter, which fileSystemCalls reads. listFolder reads a folder in one pass and
 * takes each entry's kind from readdir's d_type, calling stat only for links and unknown kinds. It
 * then sorts folders and files separately by name and returns the folders followed by the files.
 * The text helpers at the end make no file-system calls.
 */
#include "browser/BrowserFolderListing.h"

#include "platform/FileNameBytes.h"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrelo::browserFiles
{
namespace
{
// Relaxed ordering is enough because the value is only a tally and orders no other memory.
std::atomic<uint64_t> callCount { 0 };

void countCall() noexcept
{
    callCount.fetch_add (1, std::memory_order_relaxed);
}

enum class Kind
{
    other,
    folder,
    regularFile
};

// stat follows symbolic links, so a link to a folder reports folder; any failure (missing path,
// dangling link, no permission) reports other.
Kind kindOf (const juce::String& path)
{
    countCall();
    struct stat info {};
    if (::stat (fileNameBytes::toNative (path).c_str(), &info) != 0)
        return Kind::other;
    if (S_ISDIR (info.st_mode))
        return Kind::folder;
    return S_ISREG (info.st_mode) ? Kind::regularFile : Kind::other;
}

// Adds a separator only when the folder lacks a trailing one, so "/" and "kick.wav" give
// "/kick.wav", not "//kick.wav".
juce::String childPath (const juce::String& folder, const char* name)
{
    const auto child = fileNameBytes::fromNative (name);
    return folder.endsWith (juce::File::getSeparatorString()) ? folder + child : folder + juce::File::getSeparatorString() + child;
}
} // namespace

uint64_t fileSystemCalls() noexcept
{
    return callCount.load (std::memory_order_relaxed);
}

bool isHiddenEntry (const juce::String& path)
{
    return lastComponent (path).startsWithChar ('.');
}

bool hasSupportedExtension (const juce::String& path)
{
    const auto name = lastComponent (path);
    const auto dot = name.lastIndexOfChar ('.');
    if (dot < 0)
        return false;

    // The substring keeps the dot, so "Kick.WAV" gives ".wav"; a name with no dot is rejected
    // above.
    const auto extension = name.substring (dot).toLowerCase();
    return extension == ".wav" || extension == ".aif" || extension == ".aiff" || extension == ".flac" || extension == ".mp3";
}

bool isSupportedSampleFile (const juce::String& path)
{
    // The empty-path and extension checks come first, so an unsupported name costs no stat call.
    return path.isNotEmpty() && hasSupportedExtension (path) && kindOf (path) == Kind::regularFile;
}

bool isExistingFolder (const juce::String& path)
{
    return path.isNotEmpty() && kindOf (path) == Kind::folder;
}

bool isSearchableFolder (const juce::String& path)
{
    if (! isExistingFolder (path))
        return false;

    countCall();
    // A folder that exists costs two counted calls here: stat in isExistingFolder, then this one.
    // X_OK on a folder tests search permission.
    return ::faccessat (AT_FDCWD, fileNameBytes::toNative (path).c_str(), X_OK, AT_EACCESS) == 0; // with the rights the process acts with
}

std::vector<Entry> listFolder (const juce::String& folder, bool* readable)
{
    std::vector<Entry> folders, files;
    // Cleared before the early returns, so a caller never sees true for a folder that was not
    // opened.
    if (readable != nullptr)
        *readable = false;
    if (folder.isEmpty())
        return folders;

    countCall();
    auto* directory = ::opendir (fileNameBytes::toNative (folder).c_str());
    if (directory == nullptr)
        return folders;
    if (readable != nullptr)
        *readable = true;

    while (const auto* child = ::readdir (directory))
    {
        // One test drops hidden entries together with "." and "..".
        if (child->d_name[0] == '.') // hidden entries, "." and ".."
            continue;

        auto kind = Kind::other;
        switch (child->d_type)
        {
            case DT_DIR: kind = Kind::folder; break;
            case DT_REG: kind = Kind::regularFile; break;
            case DT_LNK:
            case DT_UNKNOWN: kind = Kind::other; break;
            // Other kinds are skipped before any path is built or any lookup is made.
            default: continue; // FIFOs, devices, sockets
        }

        // Only a supported name is worth a look-up of a file's kind.
        auto path = childPath (folder, child->d_name);
        // Only entries already known to be regular files are filtered here. Links and unknown
        // kinds carry other, so they pass this test and are checked again after the lookup.
        if (kind == Kind::regularFile && ! hasSupportedExtension (path))
            continue;

        if (child->d_type == DT_LNK || child->d_type == DT_UNKNOWN)
            kind = kindOf (path); // follows links; a dangling link is neither

        if (kind == Kind::folder)
            folders.push_back ({ std::move (path), true });
        else if (kind == Kind::regularFile && hasSupportedExtension (path))
            files.push_back ({ std::move (path), false });
    }

    ::closedir (directory);

    // Each group sorted by name ignoring case (ties by the exact name, so that Kick.wav and kick.wav keep
    // one order); the names are taken once, not at every comparison.
    const auto sortByName = [&folder] (std::vector<Entry>& group)
    {
        // The length of the folder plus its separator; for "/a", 3 characters are dropped from
        // "/a/x.wav", leaving "x.wav".
        const auto prefix = folder.length() + (folder.endsWith (juce::File::getSeparatorString()) ? 0 : 1);
        std::vector<std::pair<juce::String, size_t>> keys;
        keys.reserve (group.size());
        for (size_t i = 0; i < group.size(); ++i)
            keys.emplace_back (group[i].path.substring (prefix), i);

        std::sort (keys.begin(), keys.end(), [] (const auto& a, const auto& b)
                   {
                       const auto order = a.first.compareIgnoreCase (b.first);
                       // Names equal ignoring case, such as "Kick.wav" and "kick.wav", are ordered
                       // by the exact comparison, so their order does not depend on readdir's.
                       return order != 0 ? order < 0 : a.first < b.first;
                   });

        std::vector<Entry> sorted;
        sorted.reserve (group.size());
        for (const auto& key : keys)
            sorted.push_back (std::move (group[key.second]));
        group = std::move (sorted);
    };
    sortByName (folders);
    sortByName (files);
    // The files go after the folders, which gives the folders-first order.
    folders.insert (folders.end(), std::make_move_iterator (files.begin()), std::make_move_iterator (files.end()));
    return folders;
}
juce::String lastComponent (const juce::String& path)
{
    return path.fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
}

juce::String rowCheckMark()
{
    // Built from explicit UTF-8 bytes, so the mark does not depend on how the source file is
    // encoded.
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x9c\x93"));
}

juce::String rowText (const juce::String& path, bool checked)
{
    const auto name = fileNameBytes::displayName (path);
    return checked ? rowCheckMark() + " " + name : name;
}

bool canBeFavourite (const juce::String& folder)
{
    return fileNameBytes::isWellFormed (folder) && ! fileNameBytes::holdsControlCharacter (folder);
}

juce::String fileTooltipLine (const juce::String& path)
{
    return "File: " + fileNameBytes::displayName (path);
}
} // namespace vantrelo::browserFiles
