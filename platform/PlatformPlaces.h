#pragma once

#include <juce_core/juce_core.h>

// Small stand-ins for the operating system's well-known folders, as the sample browser's PLACES menu and
// its column chain see them. Each function returns a full path, or an empty path when the system has no
// such folder; none of them checks that the folder exists (the caller does, when it offers it).
namespace vantrelo::platform
{
// [any thread] The top of every folder chain: "/" here (a drive root on Windows).
juce::String rootFolder();

// [any thread] The user's home folder ($HOME, the user profile on Windows).
juce::String homeFolder();

// [any thread] The desktop and documents folders (the XDG user folders, read by the framework).
juce::String desktopFolder();
juce::String documentsFolder();

// [any thread] The download folder: XDG_DOWNLOAD_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (or
// ~/.config/user-dirs.dirs) with $HOME expanded, else ~/Downloads.
juce::String downloadsFolder();

// [any thread] Where removable volumes appear: the first existing of /run/media/$USER, /media/$USER,
// /media and /mnt; empty when none exists.
juce::String volumesFolder();
} // namespace vantrelo::platform
