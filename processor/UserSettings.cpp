#include "processor/UserSettings.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace
{
// Paths from outside (the settings file, the browser) are used only when they are absolute: never
// resolved against the working folder, and "~" (which depends on $HOME) does not count.
bool isAbsolutePathText (const juce::String& text)
{
   #if JUCE_WINDOWS
    return juce::File::isAbsolutePath (text);
   #else
    return text.startsWithChar ('/');
   #endif
}

// Opening a FIFO or a device named like the settings file would block the caller.
bool isRegularFile (const juce::File& file)
{
    if (file == juce::File())
        return false;

    std::error_code error;
    return std::filesystem::is_regular_file (std::filesystem::path (file.getFullPathName().toStdString()), error);
}

bool isUsableFolder (const juce::File& folder)
{
    return folder != juce::File() && ! folder.isRoot() && folder.isDirectory();
}

int clampPreset (int preset) noexcept
{
    return juce::jlimit (0, UserSettings::maxUiScalePreset, preset);
}
} // namespace

//==============================================================================
UserSettings& UserSettings::getProcessWide()
{
    static UserSettings processWide;
    return processWide;
}

//==============================================================================
juce::File UserSettings::getApplicationDataFolder()
{
    juce::File folder;

    // An absolute $XDG_CONFIG_HOME wins; a relative one is ignored, as the XDG rules say.
    // (juce::File::userApplicationDataDirectory itself only looks at ~/.config.)
    const auto* configHome = std::getenv ("XDG_CONFIG_HOME");

    if (configHome != nullptr && isAbsolutePathText (juce::String (juce::CharPointer_UTF8 (configHome))))
    {
        folder = juce::File (juce::String (juce::CharPointer_UTF8 (configHome)));
    }
    else
    {
        if (! isUsableFolder (juce::File::getSpecialLocation (juce::File::userHomeDirectory)))
            return {};

        folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    }

    if (folder == juce::File() || folder.isRoot())
        return {};

    if (folder.isDirectory())
        return folder;

    // A missing application-data folder may be created, but only inside an existing folder: never a
    // chain of folders from the root.
    return isUsableFolder (folder.getParentDirectory()) ? folder : juce::File();
}

juce::File UserSettings::getUiSettingsFile()
{
    const auto base = getApplicationDataFolder();

    if (base == juce::File())
        return {};

    const auto folder = base.getChildFile (vendorFolderName).getChildFile (productFolderName);
    [[maybe_unused]] const auto created = folder.createDirectory();
    return folder.getChildFile (settingsFileName);
}

juce::PropertiesFile::Options UserSettings::getFileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = {};
    options.filenameSuffix = {};
    options.folderName = {};
    options.osxLibrarySubFolder = {};
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // The file object lives only for the call that opens it and is saved explicitly at its end, so
    // it never starts a save timer (which would need the message thread).
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

int UserSettings::parseUiScalePreset (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();

    while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    const auto negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    // Any magnitude above the largest preset clamps the same way, so stop counting there.
    int value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min (1000, value * 10 + (int) (*p - '0'));

    return clampPreset (negative ? -value : value);
}

int UserSettings::readUiScalePreset (const juce::File& settingsFile, int currentPreset)
{
    if (! isRegularFile (settingsFile))
        return currentPreset;

    const juce::PropertiesFile properties (settingsFile, getFileOptions());

    if (! properties.containsKey (uiScalePresetKey))
        return clampPreset (currentPreset);

    return parseUiScalePreset (properties.getValue (uiScalePresetKey));
}

//==============================================================================
void UserSettings::loadFavouriteFolders (const juce::File& settingsFile)
{
    const std::lock_guard lock (settingsMutex);

    if (favouritesLoaded)
        return;

    favouritesLoaded = true;
    auto& folders = getFavouriteFolders();

    if (isRegularFile (settingsFile))
    {
        const juce::PropertiesFile properties (settingsFile, getFileOptions());

        juce::StringArray lines;
        lines.addLines (properties.getValue (favouriteFoldersKey));

        for (const auto& line : lines)
        {
            const auto trimmed = line.trim();

            if (! isAbsolutePathText (trimmed))
                continue;

            // Normalised ("." and ".." resolved, no trailing separator). A folder that is missing now
            // (an unmounted drive) stays in the list, hidden until it comes back.
            const auto path = juce::File (trimmed).getFullPathName();

            if (! folders.contains (path))
                folders.add (path);
        }
    }

    if (! folders.isEmpty())
        ++favouritesChangeCounter;
}

juce::StringArray UserSettings::getExistingFavouriteFolders() const
{
    juce::StringArray all;

    {
        const std::lock_guard lock (settingsMutex);
        all = favouriteFolders;
    }

    // The file-system checks run outside the lock: a slow drive must not stall other callers.
    juce::StringArray existing;

    for (const auto& path : all)
    {
        const juce::File folder (path);

        if (folder.isDirectory())
            existing.add (folder.getFullPathName());
    }

    return existing;
}

bool UserSettings::isFavouriteFolder (const juce::String& folderPath) const
{
    if (! isAbsolutePathText (folderPath) || ! juce::File (folderPath).isDirectory())
        return false;

    const std::lock_guard lock (settingsMutex);
    return favouriteFolders.contains (folderPath);
}

bool UserSettings::toggleFavouriteFolder (std::atomic<int>& instancePreset, const juce::String& folderPath)
{
    // The file keeps one path per line, so a path holding a line break could not be stored.
    if (! isAbsolutePathText (folderPath) || folderPath.containsAnyOf ("\r\n")
        || ! juce::File (folderPath).isDirectory())
        return false;

    bool nowFavourite = false;

    {
        const std::lock_guard lock (settingsMutex);
        auto& folders = getFavouriteFolders();

        if (! folders.contains (folderPath))
        {
            while (folders.size() >= maxFavouriteFolders)
                folders.remove (0);

            folders.add (folderPath);
            nowFavourite = true;
        }
        else
        {
            folders.removeString (folderPath);
        }
    }

    ++favouritesChangeCounter;
    saveUiSettings (instancePreset);
    return nowFavourite;
}

//==============================================================================
int UserSettings::getUiScalePreset() const noexcept
{
    return clampPreset (processUiScalePreset.load());
}

void UserSettings::publishUiScalePreset (int preset) noexcept
{
    processUiScalePreset.store (clampPreset (preset));
}

void UserSettings::setUiScalePreset (std::atomic<int>& instancePreset, int preset)
{
    const auto p = clampPreset (preset);

    // The comparison, the change and the write form one step, so two threads choosing different
    // presets leave memory and file agreeing on the one that came last.
    const std::lock_guard saveLock (saveMutex);

    if (p == getUiScalePreset() && p == instancePreset.load())
        return;

    instancePreset.store (p);
    processUiScalePreset.store (p);
    writeSettingsFile (p);
}

void UserSettings::saveUiSettings (const std::atomic<int>& instancePreset)
{
    const std::lock_guard saveLock (saveMutex);
    writeSettingsFile (instancePreset.load());
}

void UserSettings::writeSettingsFile (int preset)
{
    const auto file = getUiSettingsFile();

    if (file == juce::File() || (file.exists() && ! isRegularFile (file)))
        return;

    // Opening loads the values the file already holds, so keys we do not know are written back.
    juce::PropertiesFile properties (file, getFileOptions());
    properties.setValue (uiScalePresetKey, juce::String (preset));

    juce::String joined;

    {
        const std::lock_guard lock (settingsMutex);
        joined = getFavouriteFolders().joinIntoString ("\n");
    }

    properties.setValue (favouriteFoldersKey, joined);

    // Writes only when a value changed; a failed write is dropped and the values stay in memory.
    [[maybe_unused]] const auto saved = properties.saveIfNeeded();
}
