/*
 * Answers most folder queries from the framework's special locations. Two are worked out here:
 * downloadsFolder parses the XDG user-dirs file itself, and volumesFolder probes a fixed list of
 * mount folders in order.
 */
#include "platform/PlatformPlaces.h"

namespace vantrelo::platform
{
juce::String rootFolder()
{
    return juce::File::getSeparatorString();
}

juce::String homeFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
}

juce::String desktopFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getFullPathName();
}

juce::String documentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName();
}

juce::String downloadsFolder()
{
    const auto home = homeFolder();
    auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    // An unset or relative XDG_CONFIG_HOME falls back to ~/.config.
    if (! juce::File::isAbsolutePath (configHome))
        configHome = home + "/.config";

    const juce::File userDirs (configHome + "/user-dirs.dirs");
    if (userDirs.existsAsFile())
    {
        juce::StringArray lines;
        userDirs.readLines (lines);
        // Each line is a copy, so trimming it leaves the array alone. The first XDG_DOWNLOAD_DIR
        // line with an absolute value wins, so "$HOME/Downloads" becomes home + "/Downloads".
        for (auto line : lines)
        {
            line = line.trim();
            if (! line.startsWith ("XDG_DOWNLOAD_DIR"))
                continue;

            auto value = line.fromFirstOccurrenceOf ("=", false, false).trim().unquoted();
            if (value.startsWith ("$HOME"))
                value = home + value.substring (5);

            if (juce::File::isAbsolutePath (value))
                return juce::File (value).getFullPathName();
        }
    }

    // With no home folder known the answer is empty, not "/Downloads" at the root.
    return home.isEmpty() ? juce::String() : home + "/Downloads";
}

juce::String volumesFolder()
{
    // USER falls back to the logon name. When both are empty, only /media and /mnt are tried.
    const auto user = juce::SystemStats::getEnvironmentVariable ("USER", juce::SystemStats::getLogonName());
    juce::StringArray candidates;
    if (user.isNotEmpty())
        candidates.add ("/run/media/" + user);
    if (user.isNotEmpty())
        candidates.add ("/media/" + user);
    candidates.add ("/media");
    candidates.add ("/mnt");

    for (const auto& candidate : candidates)
        if (juce::File (candidate).isDirectory())
            return candidate;

    return {};
}
} // namespace vantrelo::platform
