/*
 * Tests for the user settings: where the UI settings file is placed given HOME and
 * XDG_CONFIG_HOME, how the scale preset is parsed, clamped and saved, and how favourite
 * sample-browser folders are toggled, capped, normalised, reloaded and saved from several threads.
 * They also cover how a processor applies the saved scale at construction and publishes it to the
 * process-wide settings. A global gtest environment moves HOME and XDG_CONFIG_HOME into a
 * temporary tree for the whole executable, and each fixture then points them at its own temporary
 * tree before any settings call. The fixture writes and reads the XML settings layout directly, so
 * the format checks do not rely on the code under test. Tests that change the process-wide preset
 * set it back to 0 at the end, and the first-load check runs in a death-test child process.
 */
#include "processor/NewProjectAudioProcessor.h"
#include "processor/UserSettings.h"
#include "tests/support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace
{
//==============================================================================
// Environment variables, set and put back.
class ScopedEnvironmentVariable
{
public:
    // Records the variable's current value, if any, before overwriting it, so the destructor can
    // put back exactly what was there. That includes unsetting a variable that did not exist;
    // passing nullopt unsets it.
    ScopedEnvironmentVariable (const char* variableName, std::optional<juce::String> value)
        : name (variableName)
    {
        // getenv returns null for an unset variable, which leaves previous as nullopt, so
        // destruction unsets the variable instead of setting it to an empty string.
        if (const auto* old = std::getenv (variableName))
            previous = juce::String (juce::CharPointer_UTF8 (old));

        set (value);
    }

    // Restores the value seen at construction; nested scopes on the same variable therefore unwind
    // in reverse order of creation.
    ~ScopedEnvironmentVariable() { set (previous); }

    // nullopt removes the variable, while any string, even an empty one, sets it with overwrite
    // enabled. The "empty XDG_CONFIG_HOME" rows depend on an empty value staying distinct from an
    // unset one.
    void set (const std::optional<juce::String>& value)
    {
        if (value.has_value())
            ::setenv (name, value->toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

private:
    // Only the pointer is stored, so the name must outlive this object; every caller here passes a
    // string literal.
    const char* name;
    // nullopt means the variable was absent when this object was constructed.
    std::optional<juce::String> previous;

    // A copy would restore the variable a second time, possibly after a later object had already
    // changed it.
    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironmentVariable)
};

// Deleted from inside the child by the test that uses EXPECT_EXIT, because std::_Exit skips
// TearDown and this tree would otherwise be left on disk.
juce::File sandboxRoot; // for the child processes of death tests, which exit without tearing down

// Every test in this executable runs with HOME and XDG_CONFIG_HOME inside a temporary folder, so no
// test (not even one that only constructs a processor) reads or writes the real user's settings.
class SettingsSandboxEnvironment final : public ::testing::Environment
{
public:
    // Builds a uniquely named temporary root with a home folder inside it. HOME points at that
    // folder and XDG_CONFIG_HOME at home/.config, which is not created here.
    void SetUp() override
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("vantrelo-test-home-" + juce::Uuid().toString());
        // Copied into the global so that code with no access to this environment object can still
        // find and delete the tree.
        sandboxRoot = root;
        (void) root.getChildFile ("home").createDirectory();
        home = std::make_unique<ScopedEnvironmentVariable> ("HOME", root.getChildFile ("home").getFullPathName());
        configHome = std::make_unique<ScopedEnvironmentVariable> ("XDG_CONFIG_HOME",
                                                                  root.getChildFile ("home/.config").getFullPathName());
    }

    // Resets configHome before home, the reverse of SetUp, so both variables hold their earlier
    // values again before the folder they pointed into is deleted.
    void TearDown() override
    {
        configHome.reset();
        home.reset();
        (void) root.deleteRecursively();
    }

private:
    juce::File root;
    std::unique_ptr<ScopedEnvironmentVariable> home, configHome;
};

// Registering during static initialisation means gtest runs SetUp before any test and takes
// ownership of the object; the returned pointer is never used.
[[maybe_unused]] auto* const settingsSandbox = ::testing::AddGlobalTestEnvironment (new SettingsSandboxEnvironment());

//==============================================================================
// Each test gets its own HOME and XDG_CONFIG_HOME (set before the settings are first used: the
// settings look the variables up on every call, nothing is cached).
class UserSettingsTest : public ::testing::Test
{
protected:
    // Each test gets a separate tree with home and config folders. A fatal assertion here makes
    // gtest skip the test body, so no test runs with the variables pointing at folders that do not
    // exist.
    void SetUp() override
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("vantrelo-settings-" + juce::Uuid().toString());
        ASSERT_TRUE (root.getChildFile ("home").createDirectory());
        ASSERT_TRUE (root.getChildFile ("config").createDirectory());
        // The members unset both variables at construction, after saving the sandbox values; these
        // calls set them for this test, and destruction brings the sandbox values back.
        home.set (root.getChildFile ("home").getFullPathName());
        configHome.set (root.getChildFile ("config").getFullPathName());
    }

    // Only deletes the tree; the environment variables are restored afterwards by the member
    // destructors.
    void TearDown() override { (void) root.deleteRecursively(); }

    juce::File configFolder() const { return root.getChildFile ("config"); }
    // Matches the path that getUiSettingsFile is expected to return when XDG_CONFIG_HOME is an
    // absolute path.
    juce::File settingsFile() const { return configFolder().getChildFile ("TARNEL_DSP/Ostrani/ui_settings.properties"); }

    // juce::File::createDirectory also creates missing parent folders, so a nested path such as
    // "a/b" works. EXPECT is used because ASSERT cannot appear in a function that returns a value.
    juce::File makeFolder (const juce::String& relativePath) const
    {
        const auto folder = root.getChildFile ("folders").getChildFile (relativePath);
        EXPECT_TRUE (folder.createDirectory());
        return folder;
    }

    // Writes the settings file the way the plug-in's format defines it, independently of the code
    // under test.
    void writeSettings (const std::vector<std::pair<juce::String, juce::String>>& values) const
    {
        // Layout: a PROPERTIES root with one VALUE child per key, carrying the key in "name" and
        // the value in "val".
        juce::XmlElement document ("PROPERTIES");

        for (const auto& [key, value] : values)
        {
            auto* element = document.createNewChildElement ("VALUE");
            element->setAttribute ("name", key);
            element->setAttribute ("val", value);
        }

        // A fatal assertion inside a helper only returns from the helper; the calling test carries
        // on.
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (document.writeTo (settingsFile()));
    }

    // Replaces the file with arbitrary bytes, which is used to plant malformed or non-XML content.
    void writeRawSettings (const std::string& bytes) const
    {
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (settingsFile().replaceWithData (bytes.data(), bytes.size()));
    }

    // The file's values by key; empty when it is missing or not a "PROPERTIES" document.
    std::map<juce::String, juce::String> readSettings() const
    {
        std::map<juce::String, juce::String> values;

        // A parse failure gives null and a different root tag is ignored, so both read as no
        // values. If a name appears twice, the later element wins.
        if (const auto document = juce::XmlDocument::parse (settingsFile()); document != nullptr && document->hasTagName ("PROPERTIES"))
            for (const auto* element : document->getChildWithTagNameIterator ("VALUE"))
                values[element->getStringAttribute ("name")] = element->getStringAttribute ("val");

        return values;
    }

    // Full path names in list order, for comparison with getExistingFavouriteFolders and, once
    // joined with "\n", with the saved favourites value.
    static juce::StringArray pathsOf (const std::vector<juce::File>& folders)
    {
        juce::StringArray paths;

        for (const auto& folder : folders)
            paths.add (folder.getFullPathName());

        return paths;
    }

    juce::File root;
    // Constructed with nullopt, so each test starts with both variables unset until SetUp assigns
    // them.
    ScopedEnvironmentVariable home { "HOME", std::nullopt };
    ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", std::nullopt };
};

//==============================================================================
TEST_F (UserSettingsTest, JuceApplicationDataFolderFollowsHomeOnEveryCall)
{
    configHome.set (std::nullopt);

    // HOME is changed twice with XDG_CONFIG_HOME unset. If either JUCE or UserSettings kept the
    // first result, the second pass would fail.
    for (const auto* name : { "first", "second" })
    {
        const auto homeFolder = root.getChildFile (name);
        ASSERT_TRUE (homeFolder.createDirectory());
        home.set (homeFolder.getFullPathName());

        // JUCE's own answer is checked too, so a failure shows whether the library or UserSettings
        // departs from HOME/.config.
        EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory),
                   homeFolder.getChildFile (".config"));
        EXPECT_EQ (UserSettings::getApplicationDataFolder(), homeFolder.getChildFile (".config"));
    }
}

TEST_F (UserSettingsTest, SettingsFileLocation)
{
    const auto homeFolder = root.getChildFile ("home");

    // For each row, the XDG_CONFIG_HOME value to set and the folder that should hold the plug-in's
    // subfolders.
    struct Row
    {
        const char* what;
        std::optional<juce::String> configHomeValue;
        juce::File expectedBase;
    };

    // An absolute XDG_CONFIG_HOME is used even when it does not exist yet. Unset, empty and
    // relative values all fall back to HOME/.config.
    const Row rows[] = {
        { "absolute XDG_CONFIG_HOME", configFolder().getFullPathName(), configFolder() },
        { "XDG_CONFIG_HOME not created yet", root.getChildFile ("fresh").getFullPathName(), root.getChildFile ("fresh") },
        { "no XDG_CONFIG_HOME", std::nullopt, homeFolder.getChildFile (".config") },
        { "empty XDG_CONFIG_HOME", juce::String(), homeFolder.getChildFile (".config") },
        { "relative XDG_CONFIG_HOME is ignored", juce::String ("relative/config"), homeFolder.getChildFile (".config") },
    };

    for (const auto& row : rows)
    {
        // Labels any failure with the row, since every row runs in the same test.
        SCOPED_TRACE (row.what);
        configHome.set (row.configHomeValue);

        const auto file = UserSettings::getUiSettingsFile();
        EXPECT_EQ (file, row.expectedBase.getChildFile ("TARNEL_DSP").getChildFile ("Ostrani").getChildFile ("ui_settings.properties"));
        // getUiSettingsFile creates the parent folders as a side effect but never the file itself.
        EXPECT_TRUE (file.getParentDirectory().isDirectory()) << "the folders are created";
        EXPECT_FALSE (file.exists()) << "the file itself is not";
    }
}

TEST_F (UserSettingsTest, NoApplicationDataFolderMeansNoFileAndNothingCreated)
{
    const auto missing = root.getChildFile ("missing");

    struct Row
    {
        const char* what;
        std::optional<juce::String> homeValue, configHomeValue;
    };

    // Each row leaves no usable base folder: a missing HOME, an empty HOME, the filesystem root as
    // HOME or as config folder, or a config folder whose parent is missing.
    const Row rows[] = {
        { "home does not exist", missing.getFullPathName(), std::nullopt },
        { "home does not exist, relative XDG_CONFIG_HOME", missing.getFullPathName(), juce::String ("cfg") },
        { "empty home", juce::String(), std::nullopt },
        { "home is the root", juce::String ("/"), std::nullopt },
        { "XDG_CONFIG_HOME inside a missing folder", root.getChildFile ("home").getFullPathName(),
          missing.getChildFile ("deeper/config").getFullPathName() },
        { "XDG_CONFIG_HOME is the root", root.getChildFile ("home").getFullPathName(), juce::String ("/") },
    };

    // Captured so the test can check that nothing was created relative to the working directory,
    // which is where an unresolved relative path would land.
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        home.set (row.homeValue);
        configHome.set (row.configHomeValue);

        // A default-constructed juce::File signals that there is no settings file at all.
        EXPECT_EQ (UserSettings::getUiSettingsFile(), juce::File());
        // With no file, readUiScalePreset returns the given fallback, here 0.
        EXPECT_EQ (UserSettings::readUiScalePreset (UserSettings::getUiSettingsFile(), 0), 0);

        UserSettings settings;
        std::atomic<int> preset { 0 };
        settings.loadFavouriteFolders (UserSettings::getUiSettingsFile());
        // The in-memory preset and favourites still change; only the writes to disk have nowhere
        // to go.
        settings.setUiScalePreset (preset, 2);
        EXPECT_EQ (settings.getUiScalePreset(), 2) << "the in-memory value still changes";
        // A toggle is still accepted and reported as an addition, even though its save writes
        // nothing.
        EXPECT_TRUE (settings.toggleFavouriteFolder (preset, makeFolder ("kept").getFullPathName()));
        settings.saveUiSettings (preset);

        // Each of these is a location a misresolved base folder could have produced; none may
        // exist.
        EXPECT_FALSE (missing.exists());
        EXPECT_FALSE (root.getChildFile ("home/.config").exists());
        EXPECT_FALSE (root.getChildFile ("home/TARNEL_DSP").exists());
        EXPECT_FALSE (juce::File ("/TARNEL_DSP").exists());
        EXPECT_FALSE (juce::File ("/.config/TARNEL_DSP").exists());
        EXPECT_FALSE (workingFolder.getChildFile ("TARNEL_DSP").exists());
    }
}

//==============================================================================
TEST_F (UserSettingsTest, PresetTextIsReadLikeAtoiAndClamped)
{
    // Parsing follows atoi: leading whitespace and a sign are accepted, trailing junk is ignored,
    // and text without leading digits gives 0. The result is then clamped to 0..2. For example
    // "1.9" gives 1, "7" gives 2, "-1" gives 0, and overflowing values clamp by their sign.
    const std::pair<const char*, int> rows[] = {
        { "0", 0 }, { "1", 1 }, { "2", 2 }, { "7", 2 }, { "-1", 0 }, { "+1", 1 }, { " 1", 1 }, { "\t2", 2 },
        { "2x", 2 }, { "1.9", 1 }, { "abc", 0 }, { "", 0 }, { "x1", 0 }, { "- 1", 0 },
        { "99999999999999999999", 2 }, { "-99999999999999999999", 0 },
    };

    for (const auto& [text, expected] : rows)
        EXPECT_EQ (UserSettings::parseUiScalePreset (text), expected) << '"' << text << '"';

    // The same table read through the file with fallback 1 shows that a key that is present but
    // non-numeric or empty parses to 0 rather than counting as missing.
    for (const auto& [text, expected] : rows)
    {
        writeSettings ({ { "uiScalePreset", text } });
        EXPECT_EQ (UserSettings::readUiScalePreset (settingsFile(), 1), expected) << "from the file: \"" << text << '"';
    }
}

TEST_F (UserSettingsTest, PresetFallsBackWhenTheFileHasNone)
{
    // The fallback is returned in four cases: no file, no key, unparsable XML, and a folder where
    // the file should be.
    EXPECT_EQ (UserSettings::readUiScalePreset (settingsFile(), 1), 1) << "no file";

    writeSettings ({ { "somethingElse", "2" } });
    EXPECT_EQ (UserSettings::readUiScalePreset (settingsFile(), 1), 1) << "no key";

    // The closing part of the tag is absent, so the XML parse fails.
    writeRawSettings ("<PROPERTIES><VALUE name=\"uiScalePreset\" val=\"2\"");
    EXPECT_EQ (UserSettings::readUiScalePreset (settingsFile(), 1), 1) << "malformed file";

    // The file written just above is deleted so that a directory can take its place.
    ASSERT_TRUE (settingsFile().deleteFile());
    ASSERT_TRUE (settingsFile().createDirectory());
    EXPECT_EQ (UserSettings::readUiScalePreset (settingsFile(), 1), 1) << "a folder in the file's place";
}

TEST_F (UserSettingsTest, SavedFileHasTheDocumentedFormatAndRoundTrips)
{
    // The names include spaces and a name given as UTF-8 bytes with a nested subfolder, to check
    // that such paths survive saving and reloading.
    const std::vector<juce::File> folders { makeFolder ("kicks"), makeFolder ("snares and rims"), makeFolder (juce::String::fromUTF8 ("\xc3\xbc" "n" "\xc3\xaf" "code/toms")) };

    {
        UserSettings settings;
        std::atomic<int> preset { 0 };
        // The file does not exist yet, so this load finds nothing.
        settings.loadFavouriteFolders (UserSettings::getUiSettingsFile());

        for (const auto& folder : folders)
            EXPECT_TRUE (settings.toggleFavouriteFolder (preset, folder.getFullPathName()));

        // Moving from 0 to 1 changes the value, which triggers a save; each accepted toggle above
        // has already saved as well.
        settings.setUiScalePreset (preset, 1);
        EXPECT_EQ (preset.load(), 1);
        EXPECT_EQ (settings.getUiScalePreset(), 1);
    }

    const auto document = juce::XmlDocument::parse (settingsFile());
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (document->hasTagName ("PROPERTIES"));
    // Exactly two VALUE elements: the preset and the favourites, with no extra keys.
    EXPECT_EQ (document->getNumChildElements(), 2);

    const auto values = readSettings();
    EXPECT_EQ (values.at ("uiScalePreset"), "1");
    // Favourites are saved as one value, joined by newlines in the order they were added.
    EXPECT_EQ (values.at ("sampleBrowserFavoriteFolders"), pathsOf (folders).joinIntoString ("\n"));

    // A fresh object reloads the file from disk, proving the round trip does not depend on memory
    // shared with the first object.
    UserSettings reloaded;
    reloaded.loadFavouriteFolders (UserSettings::getUiSettingsFile());
    EXPECT_EQ (reloaded.getExistingFavouriteFolders(), pathsOf (folders));
    EXPECT_EQ (UserSettings::readUiScalePreset (UserSettings::getUiSettingsFile(), 0), 1);
}

TEST_F (UserSettingsTest, SavingKeepsUnknownKeys)
{
    // The empty "another" value is planted to show that empty values survive a save.
    writeSettings ({ { "uiScalePreset", "0" }, { "someFutureKey", "keep me" }, { "another", "" } });

    UserSettings settings;
    std::atomic<int> preset { 0 };
    // The save merges into the existing file, so unknown keys stay. It also writes the favourites
    // key, empty here because none were loaded.
    settings.setUiScalePreset (preset, 2);

    const auto values = readSettings();
    EXPECT_EQ (values.at ("uiScalePreset"), "2");
    EXPECT_EQ (values.at ("someFutureKey"), "keep me");
    // Checked by count because an empty value cannot be told apart from a missing key by its text.
    EXPECT_EQ (values.count ("another"), 1u);
    EXPECT_EQ (values.at ("sampleBrowserFavoriteFolders"), "");
}

TEST_F (UserSettingsTest, ChoosingThePresetInForceWritesNothing)
{
    UserSettings settings;
    std::atomic<int> preset { 0 };

    // A write happens only when the chosen value differs from the atomic passed in (one instance's
    // value) or from the object's own preset. Here both are already 0.
    settings.setUiScalePreset (preset, 0);
    EXPECT_FALSE (settingsFile().exists()) << "0 is already the preset of the instance and the process";

    // Out-of-range input is clamped before it is stored: 5 becomes 2 in the atomic and in the
    // file.
    settings.setUiScalePreset (preset, 5);
    EXPECT_EQ (preset.load(), 2);
    EXPECT_EQ (readSettings().at ("uiScalePreset"), "2");

    ASSERT_TRUE (settingsFile().deleteFile());
    // Both the atomic and the object already hold 2, so nothing is written even though the file
    // was deleted.
    settings.setUiScalePreset (preset, 2);
    EXPECT_FALSE (settingsFile().exists());

    // Another instance still at 0 differs from the process: choosing 2 there writes.
    std::atomic<int> otherInstance { 0 };
    // otherInstance still holds 0 and differs, so the same choice now writes the file.
    settings.setUiScalePreset (otherInstance, 2);
    EXPECT_EQ (otherInstance.load(), 2);
    EXPECT_TRUE (settingsFile().existsAsFile());
}

TEST_F (UserSettingsTest, CorruptFileCountsAsAbsentAndIsReplacedOnSave)
{
    // Several kinds of content that are not a valid PROPERTIES document, including truncated XML,
    // a wrong root tag, raw bytes and an empty file.
    const std::string contents[] = {
        "not xml at all",
        "<PROPERTIES><VALUE name=\"sampleBrowserFavoriteFolders\" val=\"/tmp\"",
        "<OTHER><VALUE name=\"uiScalePreset\" val=\"2\"/></OTHER>",
        std::string ("PROP\x01\x02\xff\0\0\x10", 10),
        std::string ("CPRP\x01\x02\xff\0\0\x10", 10),
        std::string (300, '\xff'),
        "",
    };

    const auto folder = makeFolder ("after corruption");

    // Each iteration overwrites the file that the previous iteration's toggle saved.
    for (const auto& text : contents)
    {
        writeRawSettings (text);

        UserSettings settings;
        std::atomic<int> preset { 0 };
        settings.loadFavouriteFolders (settingsFile());
        EXPECT_TRUE (settings.getExistingFavouriteFolders().isEmpty());
        // A failed load counts as no change, so the counter stays 0.
        EXPECT_EQ (settings.getFavouritesChangeCounter(), 0);
        EXPECT_EQ (UserSettings::readUiScalePreset (settingsFile(), 0), 0);

        // The toggle's save replaces the corrupt file with a whole document holding both keys,
        // with the preset at the atomic's 0.
        EXPECT_TRUE (settings.toggleFavouriteFolder (preset, folder.getFullPathName()));
        const auto values = readSettings();
        EXPECT_EQ (values.at ("sampleBrowserFavoriteFolders"), folder.getFullPathName());
        EXPECT_EQ (values.at ("uiScalePreset"), "0");
    }
}

//==============================================================================
TEST_F (UserSettingsTest, FavouritesKeepAtMost48DroppingTheOldest)
{
    UserSettings settings;
    std::atomic<int> preset { 0 };
    std::vector<juce::File> folders;

    // Names padded to two digits, f00 to f48, give 49 folders, one more than the cap.
    for (int i = 0; i < 49; ++i)
        folders.push_back (makeFolder ("f" + juce::String (i).paddedLeft ('0', 2)));

    for (const auto& folder : folders)
        EXPECT_TRUE (settings.toggleFavouriteFolder (preset, folder.getFullPathName()));

    // Adding the 49th drops the oldest, f00, which leaves f01 to f48 in the order they were added.
    const auto expected = pathsOf (std::vector<juce::File> (folders.begin() + 1, folders.end()));
    EXPECT_EQ (settings.getExistingFavouriteFolders(), expected);
    EXPECT_FALSE (settings.isFavouriteFolder (folders.front().getFullPathName()));
    EXPECT_EQ (readSettings().at ("sampleBrowserFavoriteFolders"), expected.joinIntoString ("\n"));
}

TEST_F (UserSettingsTest, AFileWithMoreThan48LoadsAllAndTheNextAdditionTrims)
{
    std::vector<juce::File> folders;

    for (int i = 0; i < 50; ++i)
        folders.push_back (makeFolder ("g" + juce::String (i).paddedLeft ('0', 2)));

    // 50 favourites written straight into the file, more than the cap allows.
    writeSettings ({ { "sampleBrowserFavoriteFolders", pathsOf (folders).joinIntoString ("\n") } });

    UserSettings settings;
    std::atomic<int> preset { 0 };
    settings.loadFavouriteFolders (settingsFile());
    // A load does not trim; all 50 remain.
    EXPECT_EQ (settings.getExistingFavouriteFolders(), pathsOf (folders));

    const auto newest = makeFolder ("newest");
    EXPECT_TRUE (settings.toggleFavouriteFolder (preset, newest.getFullPathName()));

    // The next addition trims: 50 plus 1 makes 51, so the three oldest, g00 to g02, are dropped,
    // leaving g03 to g49 (47 folders) plus the newest, which is 48 in total.
    std::vector<juce::File> expected (folders.begin() + 3, folders.end());
    expected.push_back (newest);
    EXPECT_EQ (settings.getExistingFavouriteFolders(), pathsOf (expected));
}

TEST_F (UserSettingsTest, ToggleAddsRemovesAndRefusesWhatIsNotAFolder)
{
    UserSettings settings;
    std::atomic<int> preset { 0 };
    const auto folder = makeFolder ("drums");

    // toggleFavouriteFolder returns true when it adds and false when it removes or refuses. Each
    // accepted toggle bumps the change counter and saves.
    EXPECT_TRUE (settings.toggleFavouriteFolder (preset, folder.getFullPathName()));
    EXPECT_TRUE (settings.isFavouriteFolder (folder.getFullPathName()));
    EXPECT_EQ (settings.getFavouritesChangeCounter(), 1);

    EXPECT_FALSE (settings.toggleFavouriteFolder (preset, folder.getFullPathName()));
    EXPECT_FALSE (settings.isFavouriteFolder (folder.getFullPathName()));
    EXPECT_TRUE (settings.getExistingFavouriteFolders().isEmpty());
    EXPECT_EQ (settings.getFavouritesChangeCounter(), 2);
    // Removing the last favourite saves an empty value rather than removing the key.
    EXPECT_EQ (readSettings().at ("sampleBrowserFavoriteFolders"), "");

    // Removed so the refused toggles below can be shown to save nothing.
    ASSERT_TRUE (settingsFile().deleteFile());

    const auto regularFile = root.getChildFile ("folders/kick.wav");
    ASSERT_TRUE (regularFile.replaceWithText ("x"));

    // Refused paths: a regular file, a missing folder, an empty string, relative forms including
    // "." and "~", and a path with a newline, which the newline-separated saved list could not
    // hold as one entry.
    const juce::String refused[] = {
        regularFile.getFullPathName(),
        root.getChildFile ("folders/missing").getFullPathName(),
        "",
        "folders",
        ".",
        "~",
        folder.getFullPathName() + "\nsecond line",
    };

    for (const auto& path : refused)
    {
        EXPECT_FALSE (settings.toggleFavouriteFolder (preset, path)) << path;
        EXPECT_FALSE (settings.isFavouriteFolder (path)) << path;
    }

    EXPECT_TRUE (settings.getExistingFavouriteFolders().isEmpty());
    // Refused toggles neither count as changes nor save.
    EXPECT_EQ (settings.getFavouritesChangeCounter(), 2) << "refused toggles leave the counter alone";
    EXPECT_FALSE (settingsFile().exists()) << "and save nothing";
}

TEST_F (UserSettingsTest, TwoSpellingsOfOneFolderAreTwoFavouritesUntilReloaded)
{
    UserSettings settings;
    std::atomic<int> preset { 0 };
    const auto folder = makeFolder ("Loops");
    const auto plain = folder.getFullPathName();
    // Points at the same folder with a trailing separator added.
    const auto withSeparator = plain + "/";

    EXPECT_TRUE (settings.toggleFavouriteFolder (preset, plain));
    // In memory, entries are compared as given, so the second spelling adds another entry instead
    // of removing the first.
    EXPECT_TRUE (settings.toggleFavouriteFolder (preset, withSeparator));
    EXPECT_TRUE (settings.isFavouriteFolder (withSeparator));
    // juce::File drops a trailing separator, so both entries are reported under the plain full
    // path name.
    EXPECT_EQ (settings.getExistingFavouriteFolders(), juce::StringArray (plain, plain)) << "listed by full path name";

    UserSettings reloaded;
    reloaded.loadFavouriteFolders (settingsFile());
    // On reload each line is normalised, and the two spellings merge into one favourite.
    EXPECT_EQ (reloaded.getExistingFavouriteFolders(), juce::StringArray (plain)) << "normalised and merged at load";
}

TEST_F (UserSettingsTest, LoadNormalisesKeepsMissingFoldersAndTakesOnlyAbsolutePaths)
{
    const auto kept = makeFolder ("kept");
    const auto unmounted = root.getChildFile ("unmounted/samples");
    const auto nested = makeFolder ("a/b");

    // The lines cover surrounding spaces, a folder that does not exist, "." and ".." segments with
    // a trailing separator, a duplicate, relative and "~" paths, and a blank line.
    const juce::String lines[] = {
        "  " + kept.getFullPathName() + "  ",
        unmounted.getFullPathName(),
        root.getChildFile ("folders").getFullPathName() + "/a/./x/../b/",
        kept.getFullPathName(),
        "relative/folder",
        "~/somewhere",
        "",
    };

    juce::String text;

    // The line endings cycle by index: 0 gets CRLF, 1 gets CR, 2 gets LF, and the pattern repeats,
    // so all three separators are exercised.
    for (int i = 0; i < (int) std::size (lines); ++i)
        text << lines[i] << (i % 3 == 0 ? "\r\n" : (i % 3 == 1 ? "\r" : "\n"));

    writeSettings ({ { "sampleBrowserFavoriteFolders", text }, { "uiScalePreset", "1" } });

    UserSettings settings;
    std::atomic<int> preset { 1 };
    settings.loadFavouriteFolders (settingsFile());

    // A load that finds content counts as one change.
    EXPECT_EQ (settings.getFavouritesChangeCounter(), 1);
    // The third line resolves to folders/a/b, which is nested, and the fourth merges into kept.
    // The relative, "~" and blank lines are dropped, and the missing folder is kept but not
    // listed.
    EXPECT_EQ (settings.getExistingFavouriteFolders(), pathsOf ({ kept, nested })) << "the missing folder is hidden";
    EXPECT_FALSE (settings.isFavouriteFolder (unmounted.getFullPathName()));

    // A save (here: a new favourite) writes the hidden folder back instead of erasing it.
    const auto added = makeFolder ("added");
    // The save keeps the missing folder in its original position between kept and nested.
    EXPECT_TRUE (settings.toggleFavouriteFolder (preset, added.getFullPathName()));
    EXPECT_EQ (readSettings().at ("sampleBrowserFavoriteFolders"),
               pathsOf ({ kept, unmounted, nested, added }).joinIntoString ("\n"));

    // The drive comes back: the folder shows again, in its place.
    ASSERT_TRUE (unmounted.createDirectory());
    // The listing checks existence at the time of the call, so the folder reappears without
    // another load.
    EXPECT_EQ (settings.getExistingFavouriteFolders(), pathsOf ({ kept, unmounted, nested, added }));
    EXPECT_TRUE (settings.isFavouriteFolder (unmounted.getFullPathName()));
}

TEST_F (UserSettingsTest, FavouritesAreLoadedOncePerObject)
{
    const auto first = makeFolder ("first");
    const auto second = makeFolder ("second");

    UserSettings settings;
    // There is no file yet, so nothing is loaded and the counter stays 0.
    settings.loadFavouriteFolders (settingsFile());
    EXPECT_EQ (settings.getFavouritesChangeCounter(), 0) << "nothing loaded, nothing changed";

    writeSettings ({ { "sampleBrowserFavoriteFolders", first.getFullPathName() } });
    // Ignored: an object loads only once, and the earlier load with no file already used that
    // chance.
    settings.loadFavouriteFolders (settingsFile());
    EXPECT_TRUE (settings.getExistingFavouriteFolders().isEmpty()) << "the first load counted, even without a file";

    UserSettings other;
    other.loadFavouriteFolders (settingsFile());
    writeSettings ({ { "sampleBrowserFavoriteFolders", second.getFullPathName() } });
    // The second call is ignored, so this object keeps the first file's single folder and its
    // counter stays at 1.
    other.loadFavouriteFolders (settingsFile());
    EXPECT_EQ (other.getExistingFavouriteFolders(), juce::StringArray (first.getFullPathName()));
    EXPECT_EQ (other.getFavouritesChangeCounter(), 1);
}

//==============================================================================
// Saves from several threads (a state restore on a host thread, the editor on the message thread)
// are serialised: the file never ends up holding an older state than memory, and is always whole.
// Every round starts all threads at once on one change each, so the last writes always contend.
TEST_F (UserSettingsTest, ConcurrentSavesLeaveTheLatestStateInTheFile)
{
    // Each round runs three togglers on distinct folders, three preset setters and two plain
    // savers, 150 rounds in all.
    constexpr int numTogglers = 3, numPresetSetters = 3, numSavers = 2, rounds = 150;

    UserSettings settings;
    std::atomic<int> preset { 0 };
    std::vector<juce::File> folders;

    for (int i = 0; i < numTogglers; ++i)
        folders.push_back (makeFolder ("t" + juce::String (i)));

    int stale = 0;

    for (int round = 0; round < rounds; ++round)
    {
        // A fresh flag for every round; the threads spin on it so that all of them start as close
        // together as possible.
        std::atomic<bool> go { false };
        std::vector<std::thread> threads;

        const auto startTogether = [&go]
        {
            while (! go.load())
                std::this_thread::yield();
        };

        for (int i = 0; i < numTogglers; ++i)
            threads.emplace_back ([&, i]
                                  {
                                      startTogether();
                                      settings.toggleFavouriteFolder (preset, folders[(size_t) i].getFullPathName());
                                  });

        for (int i = 0; i < numPresetSetters; ++i)
            threads.emplace_back ([&, i]
                                  {
                                      startTogether();
                                      // The values (round + i) % 3 stay within 0..2, so no
                                      // clamping is involved.
                                      settings.setUiScalePreset (preset, (round + i) % 3);
                                  });

        for (int i = 0; i < numSavers; ++i)
            threads.emplace_back ([&]
                                  {
                                      startTogether();
                                      settings.saveUiSettings (preset);
                                  });

        go.store (true);

        for (auto& thread : threads)
            thread.join();

        const auto values = readSettings();
        // Exactly two keys means the file was read as one complete document, not a partly written
        // one.
        ASSERT_EQ (values.size(), 2u) << "round " << round << ": the file is a whole document";

        // The file must match memory after the threads are joined: the preset must equal the
        // atomic and the favourites must equal the current list.
        if (values.at ("uiScalePreset") != juce::String (preset.load())
            || values.at ("sampleBrowserFavoriteFolders") != settings.getExistingFavouriteFolders().joinIntoString ("\n"))
            ++stale;
    }

    EXPECT_EQ (stale, 0) << "rounds whose file kept an older state than memory";
    EXPECT_EQ (settings.getUiScalePreset(), preset.load());
    // Each toggler flips its folder once per round, so the favourites are all present after an odd
    // number of rounds and none after an even number; 150 rounds end with none.
    EXPECT_EQ (settings.getExistingFavouriteFolders().size(), (rounds % 2 == 1) ? numTogglers : 0);
    // Only the settings file may remain in its folder.
    EXPECT_EQ (settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "no temporary files left behind";
}

//==============================================================================
// The processor applies the saved scale at construction and shares it with the whole process.
TEST_F (UserSettingsTest, NewInstanceAppliesTheSavedScale)
{
    struct Row
    {
        const char* what;
        std::optional<juce::String> presetText; // nullopt: no settings file
        int expected;
    };

    // The expected values follow the same parse and clamp rules as the direct parser, with 0 when
    // there is no file.
    const Row rows[] = {
        { "no file", std::nullopt, 0 },
        { "150 %", juce::String ("1"), 1 },
        { "200 %", juce::String ("2"), 2 },
        { "7 reads as 2", juce::String ("7"), 2 },
        { "-1 reads as 0", juce::String ("-1"), 0 },
        { "not a number", juce::String ("large"), 0 },
    };

    auto& processWide = UserSettings::getProcessWide();

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        (void) settingsFile().deleteFile();

        if (row.presetText.has_value())
            writeSettings ({ { "uiScalePreset", *row.presetText } });

        // The process-wide value is first set to something different from the expected one, so the
        // check proves that construction published the saved value.
        processWide.publishUiScalePreset (row.expected == 1 ? 2 : 1); // something else beforehand
        const auto processor = vantrelo::test::makeProcessor();
        // The processor reads the preset from the file while it is being constructed.
        EXPECT_EQ (processor->getInstanceUiScalePreset(), row.expected);
        EXPECT_EQ (processWide.getUiScalePreset(), row.expected);
    }
}

TEST_F (UserSettingsTest, FurtherInstanceResetsTheProcessScaleAndAnInstanceSaves)
{
    writeSettings ({ { "uiScalePreset", "1" }, { "keep", "this" } });
    auto& processWide = UserSettings::getProcessWide();

    const auto first = vantrelo::test::makeProcessor();
    // Construction published the file's 1 to the process-wide settings.
    EXPECT_EQ (processWide.getUiScalePreset(), 1);

    processWide.publishUiScalePreset (2); // as if another editor had chosen 200 % without saving
    const auto second = vantrelo::test::makeProcessor();
    // A new processor rereads the file and publishes its value, overwriting the 2 that was
    // published but never saved.
    EXPECT_EQ (processWide.getUiScalePreset(), 1);

    // Setting the preset on one instance updates that instance, the process-wide value and the
    // file, and keeps the other keys in the file.
    second->setUiScalePreset (2);
    EXPECT_EQ (second->getInstanceUiScalePreset(), 2);
    // The first processor keeps its own value; there is no push to existing instances.
    EXPECT_EQ (first->getInstanceUiScalePreset(), 1);
    EXPECT_EQ (processWide.getUiScalePreset(), 2);
    EXPECT_EQ (readSettings().at ("uiScalePreset"), "2");
    EXPECT_EQ (readSettings().at ("keep"), "this");

    const auto third = vantrelo::test::makeProcessor();
    // A processor built after the save starts from the saved 2.
    EXPECT_EQ (third->getInstanceUiScalePreset(), 2);
    // Puts the process-wide preset back to 0 so later tests start from the default.
    processWide.publishUiScalePreset (0);
}

TEST_F (UserSettingsTest, ProcessorWithoutApplicationDataFolderStartsAtZeroAndCreatesNothing)
{
    // HOME points at a folder that does not exist, so there is no application data folder.
    home.set (root.getChildFile ("no-home").getFullPathName());
    configHome.set (std::nullopt);

    UserSettings::getProcessWide().publishUiScalePreset (2);
    const auto processor = vantrelo::test::makeProcessor();
    // Without a file the fallback 0 applies and is published, replacing the 2 set just above.
    EXPECT_EQ (processor->getInstanceUiScalePreset(), 0);
    EXPECT_EQ (UserSettings::getProcessWide().getUiScalePreset(), 0);

    processor->setUiScalePreset (1);
    // The value is published process-wide, but the save writes nothing, so no folders appear.
    processor->saveUiSettings();
    EXPECT_EQ (UserSettings::getProcessWide().getUiScalePreset(), 1);
    EXPECT_FALSE (root.getChildFile ("no-home").exists());
    EXPECT_FALSE (juce::File ("/.config/TARNEL_DSP").exists());
    UserSettings::getProcessWide().publishUiScalePreset (0);
}

// The favourites are read once per process, by the first processor constructed: checked in a
// process of its own, so earlier tests cannot have loaded them already.
TEST_F (UserSettingsTest, FirstProcessorOfTheProcessLoadsTheFavourites)
{
    // In the threadsafe style the child reruns the test binary, running only this test, so its
    // process-wide settings start unloaded. The fixture and the global environment are set up
    // again in the child with new temporary trees.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const auto kept = makeFolder ("first process");
    const auto unmounted = root.getChildFile ("gone");
    // One folder that exists and one that was never created, so the hidden entry can be traced
    // through load and save.
    writeSettings ({ { "sampleBrowserFavoriteFolders", kept.getFullPathName() + "\n" + unmounted.getFullPathName() } });

    const auto runInChild = [&]
        {
            auto& settings = UserSettings::getProcessWide();
            // Recorded before construction so the check does not depend on the counter's starting
            // value.
            const auto before = settings.getFavouritesChangeCounter();
            auto processor = vantrelo::test::makeProcessor();

            // Loaded means only the existing folder is listed and constructing the processor
            // counted exactly one change.
            const auto loaded = settings.getExistingFavouriteFolders() == juce::StringArray (kept.getFullPathName())
                                && settings.getFavouritesChangeCounter() == before + 1;

            // A toggle from the processor saves the hidden folder too.
            const auto added = makeFolder ("added in child");
            const auto toggled = processor->toggleFavouriteFolder (added.getFullPathName());
            // operator[] yields an empty value for a missing key instead of throwing inside the
            // child.
            const auto saved = readSettings()["sampleBrowserFavoriteFolders"]
                               == pathsOf ({ kept, unmounted, added }).joinIntoString ("\n");

            // The processor is released and both temporary trees are deleted here, because
            // std::_Exit runs no destructors, TearDown or exit handlers.
            processor.reset();
            (void) root.deleteRecursively();
            (void) sandboxRoot.deleteRecursively();
            // The exit code alone carries the child's result back to the parent.
            std::_Exit (loaded && toggled && saved ? 0 : 1);
        };

    // The empty pattern matches any stderr output, so only the exit code decides the result.
    EXPECT_EXIT (runInChild(), ::testing::ExitedWithCode (0), "");
}
} // namespace
