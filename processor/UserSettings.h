#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <mutex>

// Per-user settings shared by every plug-in instance in one host process: the editor's UI scale
// preset and the sample browser's favourite folders. Both live in memory for the whole process and
// in a small properties file under the user's application-data folder:
//
//     <application data>/TARNEL_DSP/Ostrani/ui_settings.properties
//
// The file is a juce::PropertiesFile in XML format ("PROPERTIES" root, one "VALUE" element per key);
// keys this class does not know are kept when it writes the file back.
//
// The plug-in uses the one process-wide object (getProcessWide). A default-constructed object is a
// fresh, independent set of the same values; it reads and writes the same file.
//
// Locks: settingsMutex guards the favourite list and its loaded flag; saveMutex serialises writes of
// the file (and the preset change that triggers one), so saves from different threads never
// interleave and the last write always carries the latest values. Lock order: saveMutex, then
// settingsMutex. The preset and the favourites change counter are atomics.
class UserSettings final
{
public:
    static constexpr int maxFavouriteFolders = 48;
    static constexpr int maxUiScalePreset = 2; // 0 = 100 %, 1 = 150 %, 2 = 200 %

    static constexpr const char* vendorFolderName = "TARNEL_DSP";
    static constexpr const char* productFolderName = "Ostrani";
    static constexpr const char* settingsFileName = "ui_settings.properties";
    static constexpr const char* uiScalePresetKey = "uiScalePreset";
    static constexpr const char* favouriteFoldersKey = "sampleBrowserFavoriteFolders";

    UserSettings() = default;

    // [any thread] The object shared by all instances of this process.
    static UserSettings& getProcessWide();

    //==============================================================================
    // The file.

    // [any thread] The user's application-data folder: $XDG_CONFIG_HOME when it holds an absolute
    // path, else juce::File::userApplicationDataDirectory (~/.config). An empty File when there is
    // none usable: no home folder, or a folder whose parent does not exist (only the last level is
    // ever created).
    static juce::File getApplicationDataFolder();

    // [any thread] The settings file. Creates its two parent folders under the application-data
    // folder; an empty File (and nothing created) when there is no application-data folder.
    static juce::File getUiSettingsFile();

    // [any thread] The options the settings file is always opened with.
    static juce::PropertiesFile::Options getFileOptions();

    // [any thread] A preset text read the way atoi reads it (leading blanks, optional sign, digits up
    // to the first other character, no digits give 0), clamped to 0..2.
    static int parseUiScalePreset (const juce::String& text) noexcept;

    // [any thread] The preset saved in settingsFile, clamped to 0..2; currentPreset when the file is
    // not a regular file or holds no preset.
    static int readUiScalePreset (const juce::File& settingsFile, int currentPreset);

    //==============================================================================
    // The favourite folders.

    // [any thread] Reads the favourites from settingsFile, once per object: later calls do nothing,
    // even when the first found no file. Only absolute paths are taken; folders that are missing now
    // (an unmounted drive) are kept, hidden, and written back by the next save.
    void loadFavouriteFolders (const juce::File& settingsFile);

    // [any thread] The favourites that are existing folders now, oldest first.
    juce::StringArray getExistingFavouriteFolders() const;

    // [any thread] Whether folderPath is an existing folder and a favourite (exact text comparison).
    bool isFavouriteFolder (const juce::String& folderPath) const;

    // [any thread] Adds folderPath to the favourites (dropping the oldest beyond 48) or removes it, and
    // saves with instancePreset. Returns true when it is now a favourite; false, with nothing changed
    // and nothing saved, when folderPath is not an existing folder given by an absolute path.
    bool toggleFavouriteFolder (std::atomic<int>& instancePreset, const juce::String& folderPath);

    // [any thread] Raised whenever the favourites may have changed.
    juce::int64 getFavouritesChangeCounter() const noexcept { return favouritesChangeCounter.load(); }

    //==============================================================================
    // The UI scale preset.

    // [any thread] The preset all editors of the process show, 0..2.
    int getUiScalePreset() const noexcept;

    // [any thread] Sets the process-wide preset without saving (a new instance applying its preset).
    void publishUiScalePreset (int preset) noexcept;

    // [any thread] When preset (clamped to 0..2) differs from the process-wide preset or from
    // instancePreset, sets both and saves; otherwise does nothing.
    void setUiScalePreset (std::atomic<int>& instancePreset, int preset);

    //==============================================================================
    // [any thread] Writes instancePreset and the favourites into the settings file, keeping its other
    // keys. Writes only when a value changed; a write that fails is dropped silently.
    void saveUiSettings (const std::atomic<int>& instancePreset);

private:
    // Callers hold settingsMutex.
    juce::StringArray& getFavouriteFolders() noexcept { return favouriteFolders; }
    // Callers hold saveMutex.
    void writeSettingsFile (int preset);

    mutable std::mutex settingsMutex;
    juce::StringArray favouriteFolders; // oldest first
    bool favouritesLoaded = false;

    std::mutex saveMutex;

    std::atomic<juce::int64> favouritesChangeCounter { 0 };
    std::atomic<int> processUiScalePreset { 0 };

    JUCE_DECLARE_NON_COPYABLE (UserSettings)
};
