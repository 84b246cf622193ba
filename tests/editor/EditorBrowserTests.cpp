// The sample browser: navigation over a folder tree (columns, history, UP, what is listed), hostile
// folders, the file-system calls of an idle refresh tick, places and favourites, the layout and its look.
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/GoldenImages.h"

#include "browser/BrowserFolderListing.h"
#include "platform/PlatformPlaces.h"
#include "processor/UserSettings.h"

#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using vantrelo::test::EditorTest;
namespace files = vantrelo::browserFiles;

// The names a column lists, in order.
juce::StringArray namesOf (const std::vector<files::Entry>& entries)
{
    juce::StringArray names;
    for (const auto& entry : entries)
        names.add (juce::File (entry.path).getFileName());
    return names;
}

int rowOf (const std::vector<files::Entry>& entries, const juce::String& name)
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (juce::File (entries[i].path).getFileName() == name)
            return (int) i;
    return -1;
}

// A click on a button, as its click delivers it.
void click (juce::Component& component)
{
    auto* button = dynamic_cast<juce::Button*> (&component);
    ASSERT_NE (button, nullptr);
    ASSERT_TRUE (button->onClick != nullptr);
    button->onClick();
}

void touch (const juce::File& file)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("x"));
}

class EditorBrowser : public vantrelo::test::EditorOnAFolderTest
{
protected:
    vantrelo::SampleBrowserController& browser() { return editor->getSampleBrowser(); }
    const std::vector<files::Entry>& column (int k) { return browser().getState().columnEntries[(size_t) k]; }
    juce::String columnFolder (int k) { return browser().getState().columnFolders[(size_t) k]; }
    // The column listing the current folder (the last one when the chain has four folders or more).
    int currentColumn()
    {
        for (int k = 0; k < 4; ++k)
            if (columnFolder (k) == browser().getState().currentFolder)
                return k;
        return -1;
    }

};

//==============================================================================
TEST_F (EditorBrowser, FourColumnsFollowTheChainAndFolderClicksOpenTheNextColumn)
{
    // F1 > F2 > F3 > F4, with siblings to click in columns 1 and 3.
    const auto f1 = tree.getChildFile ("F1"), f2 = f1.getChildFile ("F2"), f3 = f2.getChildFile ("F3"), f4 = f3.getChildFile ("F4");
    touch (f4.getChildFile ("inner/deep.wav"));
    touch (f2.getChildFile ("Other/other.wav"));
    touch (f4.getChildFile ("hit.wav"));

    editor->openSampleBrowser();
    editor->navigateBrowserTo (f4.getFullPathName(), true, -1);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (columnFolder (k), (juce::StringArray { f1.getFullPathName(), f2.getFullPathName(), f3.getFullPathName(), f4.getFullPathName() })[k]);

    // Each column selects the next folder of the chain; the list shows it.
    EXPECT_EQ (browser().getState().columnSelectedRows[0], rowOf (column (0), "F2"));
    EXPECT_EQ (access().browserColumn (0).getSelectedRow(), rowOf (column (0), "F2"));
    EXPECT_EQ (namesOf (column (3)), (juce::StringArray { "inner", "hit.wav" }));

    // A folder opened in column 1 stays there; its children fill column 2, column 3 is empty.
    editor->browserItemClicked (1, rowOf (column (1), "Other"), false, true);
    EXPECT_EQ (columnFolder (0), f1.getFullPathName());
    EXPECT_EQ (columnFolder (2), f2.getChildFile ("Other").getFullPathName());
    EXPECT_EQ (namesOf (column (2)), juce::StringArray { "other.wav" });
    EXPECT_TRUE (column (3).empty());
    EXPECT_EQ (access().pathBar().getText(), f2.getChildFile ("Other").getFullPathName());

    // Back returns to F4; a folder opened in column 3 shifts the columns left.
    click (access().browserWidget ("<"));
    EXPECT_EQ (browser().getState().currentFolder, f4.getFullPathName());
    editor->browserItemClicked (3, rowOf (column (3), "inner"), false, true);
    EXPECT_EQ (columnFolder (0), f2.getFullPathName());
    EXPECT_EQ (columnFolder (3), f4.getChildFile ("inner").getFullPathName());
    EXPECT_EQ (browser().getState().browserHistory[browser().getState().browserHistory.size() - 1], f4.getFullPathName());

    // UP goes to the parent and pushes history.
    click (access().browserWidget ("UP"));
    EXPECT_EQ (browser().getState().currentFolder, f4.getFullPathName());
    EXPECT_EQ (browser().getState().browserHistory[browser().getState().browserHistory.size() - 1], f4.getChildFile ("inner").getFullPathName());

    // "<" with an empty history does nothing, and shows unavailable.
    browser().setHistory ({});
    editor->updateBrowserActionStates();
    EXPECT_FALSE ((bool) access().browserWidget ("<").getProperties()["browserActionAvailable"]);
    click (access().browserWidget ("<"));
    EXPECT_EQ (browser().getState().currentFolder, f4.getFullPathName());
}

TEST_F (EditorBrowser, ListsFoldersThenSupportedFilesInAnyCaseWithoutHiddenEntries)
{
    for (const auto* name : { "Kick.wav", "kick.wav", "SNARE.WAV", "tom.Aiff", "ride.aif", "crash.FLAC", "hat.mp3",
                              "notes.txt", "kick.wav.bak", ".hidden.wav", "noextension" })
        touch (tree.getChildFile (name));
    ASSERT_TRUE (tree.getChildFile ("zeta").createDirectory());
    ASSERT_TRUE (tree.getChildFile ("Alpha").createDirectory());
    ASSERT_TRUE (tree.getChildFile (".git").createDirectory());

    editor->openSampleBrowser();
    editor->navigateBrowserTo (tree.getFullPathName(), false, -1);
    const auto names = namesOf (column (currentColumn()));
    EXPECT_EQ (names, (juce::StringArray { "Alpha", "zeta", "crash.FLAC", "hat.mp3", "Kick.wav", "kick.wav", "ride.aif",
                                           "SNARE.WAV", "tom.Aiff" }));

    // Kick.wav and kick.wav are two files: selecting one previews and selects that one only.
    editor->browserItemClicked (currentColumn(), names.indexOf ("kick.wav"), false, false);
    EXPECT_EQ (browser().getState().selectedBrowserFile, tree.getChildFile ("kick.wav").getFullPathName());
    // It was previewed: it is no audio file, and the preview's error shows in the browser's toast.
    EXPECT_TRUE (access().browserToast().text.isNotEmpty());
    editor->rebuildBrowserColumns();
    EXPECT_EQ (browser().getState().columnSelectedRows[(size_t) currentColumn()], names.indexOf ("kick.wav"));

    // The same folder in another letter case is a different folder here, and does not exist.
    editor->navigateBrowserTo (tree.getFullPathName().toUpperCase(), true, -1);
    EXPECT_EQ (browser().getState().currentFolder, tree.getFullPathName());
}

TEST_F (EditorBrowser, TheRootListsItsChildrenLikeAnyFolder)
{
    editor->openSampleBrowser();
    editor->navigateBrowserTo ("/", false, -1);
    EXPECT_EQ (columnFolder (0), "/");
    const auto names = namesOf (column (0));
    EXPECT_TRUE (names.contains ("tmp")) << names.joinIntoString (" ");
    EXPECT_TRUE (names.contains ("usr"));
    EXPECT_FALSE (editor->getAncestorFolders ("/").isEmpty());
    EXPECT_EQ (editor->getAncestorFolders ("/")[0], "/");

    // UP is unavailable at the root.
    EXPECT_FALSE ((bool) access().browserWidget ("UP").getProperties()["browserActionAvailable"]);
}

TEST_F (EditorBrowser, SamplesButtonOpensAndClosesTheBrowserAndItStartsAtTheRoot)
{
    processor->setLastDirectory (tree.getChildFile ("gone").getFullPathName());
    click (access().samplesButton());
    EXPECT_TRUE (access().isBrowserOpen());
    EXPECT_EQ (browser().getState().currentFolder, "/");

    click (access().samplesButton());
    EXPECT_FALSE (access().isBrowserOpen());
    EXPECT_TRUE (access().binFrameBounds().isEmpty());

    // Once faded out, the columns and the history are let go; the folder stays for the next opening.
    for (int i = 0; i < 30; ++i)
        access().tick();
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE (column (k).empty());
    EXPECT_TRUE (browser().getState().browserHistory.isEmpty());
    click (access().samplesButton());
    EXPECT_EQ (browser().getState().currentFolder, "/");
    EXPECT_FALSE (column (0).empty());
}

TEST_F (EditorBrowser, AMenuThatOutlivesItsEditorDoesNothing)
{
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->openSampleBrowser();
    for (int i = 0; i < 30; ++i)
        access().tick(); // the fade in: the PLACES button shows

    // Shown menus are dismissed with their editor.
    editor->showPlacesMenu();
    editor->showPathBarMenu();
    const auto folder = browser().getState().currentFolder;
    auto late = editor->makeBrowserMenuCallback (editor->buildPlacesMenu().paths);
    editor.reset();
    finishDismissedModalComponents();

    // A choice that arrives now (add the current folder to the favourites) does nothing.
    late (8);
    EXPECT_FALSE (processor->isFavouriteFolder (folder));
}

//==============================================================================
TEST_F (EditorBrowser, HostileEntriesAreSkippedWithoutStalling)
{
    touch (tree.getChildFile ("good.wav"));
    ASSERT_EQ (::mkfifo (tree.getChildFile ("kick.wav").getFullPathName().toRawUTF8(), 0644), 0);
    const auto link = [this] (const char* target, const char* name)
    { ASSERT_EQ (::symlink (tree.getChildFile (target).getFullPathName().toRawUTF8(), tree.getChildFile (name).getFullPathName().toRawUTF8()), 0); };
    link ("nowhere.wav", "dangling.wav");
    link ("good.wav", "linked.wav");
    link ("sub", "linked folder");
    ASSERT_TRUE (tree.getChildFile ("sub").createDirectory());
    touch (tree.getChildFile ("two\nlines.wav"));
    const auto locked = tree.getChildFile ("locked");
    touch (locked.getChildFile ("inside.wav"));
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0), 0);

    editor->openSampleBrowser();
    editor->navigateBrowserTo (tree.getFullPathName(), false, -1);
    EXPECT_EQ (namesOf (column (currentColumn())), (juce::StringArray { "linked folder", "locked", "sub", "good.wav", "linked.wav", "two\nlines.wav" }));
    EXPECT_FALSE (editor->isSupportedSampleFile (tree.getChildFile ("kick.wav").getFullPathName()));

    // Clicking the file with a newline in its name selects it; the unreadable folder opens, empty unless
    // the tests run with the rights to read it anyway.
    editor->browserItemClicked (currentColumn(), 5, false, false);
    EXPECT_EQ (browser().getState().selectedBrowserFile, tree.getChildFile ("two\nlines.wav").getFullPathName());
    editor->browserItemClicked (currentColumn(), 1, false, true);
    EXPECT_EQ (browser().getState().currentFolder, locked.getFullPathName());
    if (::geteuid() != 0)
    {
        EXPECT_TRUE (column (currentColumn()).empty());
    }

    // A file that went after the listing is not selected when clicked.
    editor->navigateBrowserTo (tree.getFullPathName(), true, -1);
    ASSERT_TRUE (tree.getChildFile ("good.wav").deleteFile());
    editor->browserItemClicked (currentColumn(), rowOf (column (currentColumn()), "good.wav"), false, false);
    EXPECT_NE (browser().getState().selectedBrowserFile, tree.getChildFile ("good.wav").getFullPathName());
}

//==============================================================================
// A folder deleted while it is shown: the action that finds it gone shows its nearest existing parent (for
// "<", the folder back leads to) and says so; its buttons are lit only for what they can do; "<" spends no
// step on a deleted folder.
TEST_F (EditorBrowser, AFolderDeletedWhileShownLeadsToItsNearestParent)
{
    const auto a = tree.getChildFile ("a"), b = a.getChildFile ("b"), c = b.getChildFile ("c");
    const auto keep = tree.getChildFile ("keep"), other = tree.getChildFile ("other");
    const auto available = [this] (const char* name)
    { return (bool) access().browserWidget (name).getProperties()["browserActionAvailable"]; };

    struct Case
    {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        { "UP", [&] { click (access().browserWidget ("UP")); } },
        { "ADD ALL", [&] { click (access().browserWidget ("ADD ALL")); } },
        { "ADD SEL", [&] { click (access().browserWidget ("ADD SEL")); } },
        { "a click on its file", [&] { editor->browserItemClicked (currentColumn(), rowOf (column (currentColumn()), "x.wav"), false, false); } },
        { "a double click on its file", [&] { editor->browserItemDoubleClicked (currentColumn(), rowOf (column (currentColumn()), "x.wav"), true); } },
        { "\"<\" back to where c was opened from", [&] { click (access().browserWidget ("<")); } },
    };

    editor->openSampleBrowser();
    browser().setAutoPreview (false);
    for (const auto& step : cases)
    {
        SCOPED_TRACE (step.what);
        touch (c.getChildFile ("x.wav"));
        editor->navigateBrowserTo (c.getFullPathName(), true, -1);
        browser().setActiveList (currentColumn());
        access().browserColumn (currentColumn()).selectRow (rowOf (column (currentColumn()), "x.wav"));
        ASSERT_TRUE (b.deleteRecursively());

        // Nothing can be added from a folder that has gone; UP leads to what is left.
        editor->updateBrowserActionStates();
        EXPECT_FALSE (available ("ADD ALL"));
        EXPECT_FALSE (available ("ADD SEL"));
        EXPECT_TRUE (available ("UP"));

        access().browserToast() = {};
        step.act();
        EXPECT_EQ (browser().getState().currentFolder, a.getFullPathName());
        EXPECT_EQ (access().browserToast().text, "Folder \"c\" no longer exists. Showing \"a\".");
        EXPECT_TRUE (column (currentColumn()).empty());
        EXPECT_EQ (access().browserColumn (currentColumn()).getNumSelectedRows(), 0);
        EXPECT_TRUE (browser().getBin().getFiles().isEmpty());
        EXPECT_TRUE (browser().getState().selectedBrowserFile.isEmpty());
    }

    // Back: tree > keep > c > other, then c goes. One "<" returns to keep.
    touch (c.getChildFile ("x.wav"));
    ASSERT_TRUE (keep.createDirectory() && other.createDirectory());
    editor->navigateBrowserTo (tree.getFullPathName(), true, -1);
    browser().setHistory ({});
    for (const auto& folder : { keep, c, other })
        editor->navigateBrowserTo (folder.getFullPathName(), true, -1);
    ASSERT_EQ (browser().getState().browserHistory.size(), 3);
    ASSERT_TRUE (b.deleteRecursively());
    click (access().browserWidget ("<"));
    EXPECT_EQ (browser().getState().currentFolder, keep.getFullPathName());
    EXPECT_EQ (browser().getState().browserHistory, juce::StringArray { tree.getFullPathName() });

    // A history of deleted folders only: "<" is not lit.
    browser().setHistory ({ c.getFullPathName(), b.getFullPathName() });
    editor->updateBrowserActionStates();
    EXPECT_FALSE (available ("<"));
}

// One click in a folder that has gone since it was listed (deleted, or renamed) does one thing: the browser
// leaves it for its nearest parent and says so. The press that found it gone does nothing more on the row
// that the rebuilt column now puts under the pointer: no folder opens and no favourite star toggles there;
// nor does the second press of a double click. The clicks go through the editor's window, as the user's do.
TEST_F (EditorBrowser, AClickInAFolderThatHasGoneOnlyLeavesIt)
{
    const auto w = tree.getChildFile ("w"), del = w.getChildFile ("del"), deep = del.getChildFile ("deep");
    const auto aaa = del.getChildFile ("aaa_folder");
    ASSERT_TRUE (aaa.createDirectory());

    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    editor->openSampleBrowser();
    access().setOverlayAmounts (0.0f, 1.0f);
    access().tick(); // the browser's widgets show

    juce::int64 time = juce::Time::currentTimeMillis();
    const auto send = [&] (juce::Point<int> p, juce::ModifierKeys mods, int after)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p.toFloat(), mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time += after);
    };
    // Presses at one point: 1 a click, 2 a double click; apart from any click before.
    const auto clickAt = [&] (juce::Point<int> p, int presses)
    {
        send (p, {}, 2000);
        for (int i = 0; i < presses; ++i)
        {
            send (p, juce::ModifierKeys::leftButtonModifier, 20);
            send (p, {}, 20);
        }
    };
    // A point of row 0 of the current folder's column, in the editor: on its name, or where a folder row's
    // star lies.
    const auto rowPoint = [&] (bool onStar)
    {
        const auto k = currentColumn();
        auto& list = access().browserColumn (k);
        const auto row = list.getRowPosition (0, true);
        const auto x = onStar ? editor->getFavouriteStarBounds (list.getViewport()->getViewWidth(), list.getRowHeight()).getCentreX()
                              : editor->scaledInt (20);
        return list.getPosition() + row.getPosition() + juce::Point<int> (x, row.getHeight() / 2);
    };

    struct Case
    {
        const char* what;
        bool renamed, onStar;
        int presses;
    };
    const Case cases[] = {
        { "deleted, a click on the file's name", false, false, 1 },
        { "deleted, a click where a folder row's star is", false, true, 1 },
        { "deleted, a double click on the file's name", false, false, 2 },
        { "renamed, a click on the file's name", true, false, 1 },
        { "renamed, a click where a folder row's star is", true, true, 1 },
        { "renamed, a double click where a folder row's star is", true, true, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto renamedTo = del.getChildFile ("zz_renamed");
        (void) renamedTo.deleteRecursively();
        touch (deep.getChildFile ("a.wav"));
        editor->navigateBrowserTo (deep.getFullPathName(), true, -1);
        ASSERT_EQ (namesOf (column (currentColumn())), juce::StringArray { "a.wav" });
        ASSERT_TRUE (access().browserColumn (currentColumn()).isShowing());

        if (c.renamed)
            ASSERT_TRUE (deep.moveFileTo (renamedTo));
        else
            ASSERT_TRUE (deep.deleteRecursively());
        access().browserToast() = {};
        clickAt (rowPoint (c.onStar), c.presses);

        EXPECT_EQ (browser().getState().currentFolder, del.getFullPathName());
        EXPECT_EQ (access().browserToast().text, "Folder \"deep\" no longer exists. Showing \"del\".");
        ASSERT_EQ (rowOf (column (currentColumn()), "aaa_folder"), 0);
        EXPECT_EQ (access().browserColumn (currentColumn()).getNumSelectedRows(), 0);
        EXPECT_FALSE (processor->isFavouriteFolder (aaa.getFullPathName()));
        EXPECT_TRUE (browser().getState().selectedBrowserFile.isEmpty());
        EXPECT_TRUE (browser().getBin().getFiles().isEmpty());
    }

    // Keys act at once (a row chosen from the keyboard is selected), and the next click is one of its own:
    // it toggles the star of the folder now under the pointer, or opens it.
    access().browserColumn (currentColumn()).selectRow (0);
    EXPECT_EQ (browser().getState().columnSelectedRows[(size_t) currentColumn()], 0);
    clickAt (rowPoint (true), 1);
    EXPECT_TRUE (processor->isFavouriteFolder (aaa.getFullPathName()));
    EXPECT_EQ (browser().getState().currentFolder, del.getFullPathName());
    clickAt (rowPoint (false), 1);
    EXPECT_EQ (browser().getState().currentFolder, aaa.getFullPathName());
    editor->removeFromDesktop();
}

// Runs the rest of a scope as a user without root's rights, which read and search any folder. False when
// the process cannot change its user (it then keeps the rights it has).
class WithoutRootRights
{
public:
    WithoutRootRights() : switched (::geteuid() == 0 && ::seteuid (65534) == 0) {}
    ~WithoutRootRights()
    {
        if (switched)
            (void) ::seteuid (0);
    }
    bool hasRootRights() const { return ::geteuid() == 0; }

private:
    bool switched;
};

// A folder that can be read but not searched lists names that cannot be opened: nothing to add there,
// and a click on such a file tells it as unreadable.
TEST_F (EditorBrowser, FilesOfAFolderThatCannotBeSearchedAreToldAsUnreadable)
{
    const auto locked = tree.getChildFile ("locked");
    touch (locked.getChildFile ("a.wav"));
    touch (locked.getChildFile ("b.wav"));
    ASSERT_EQ (::chmod (tree.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0744), 0); // read, no search, for others

    editor->openSampleBrowser();
    browser().setAutoPreview (false);
    const WithoutRootRights user;
    if (user.hasRootRights())
        GTEST_SKIP() << "cannot run without root's rights here";

    editor->navigateBrowserTo (locked.getFullPathName(), true, -1);
    const auto k = currentColumn();
    ASSERT_EQ (namesOf (column (k)), (juce::StringArray { "a.wav", "b.wav" }));
    const auto available = [this] (const char* name)
    { return (bool) access().browserWidget (name).getProperties()["browserActionAvailable"]; };
    EXPECT_FALSE (available ("ADD ALL"));

    browser().setActiveList (k);
    editor->browserItemClicked (k, rowOf (column (k), "b.wav"), false, false);
    EXPECT_EQ (access().browserToast().text, "Skipped: \"b.wav\" could not be read.");
    EXPECT_FALSE (available ("ADD SEL"));

    access().browserToast() = {};
    click (access().browserWidget ("ADD ALL"));
    EXPECT_EQ (access().browserToast().text, "Skipped 2 files. 2 files unreadable.");
    EXPECT_TRUE (browser().getBin().getFiles().isEmpty());
}

// A folder that cannot be read opens as an empty column and says so, as a file that cannot be read does,
// whichever way it is reached; a folder that can be read says nothing.
TEST_F (EditorBrowser, AFolderThatCannotBeReadSaysSo)
{
    const auto locked = tree.getChildFile ("locked"), open = tree.getChildFile ("open");
    touch (locked.getChildFile ("inside.wav"));
    touch (open.getChildFile ("x.wav"));
    ASSERT_EQ (::chmod (tree.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0), 0);

    editor->openSampleBrowser();
    browser().setAutoPreview (false);
    const WithoutRootRights user;
    if (user.hasRootRights())
        GTEST_SKIP() << "cannot run without root's rights here";

    const juce::String unreadable ("Folder \"locked\" could not be read.");
    editor->navigateBrowserTo (tree.getFullPathName(), true, -1);
    const auto k = currentColumn();

    struct Case
    {
        const char* what;
        std::function<void()> before, reach;
        bool unreadable;
    };
    const auto clickRow = [&] (const char* name) { editor->browserItemClicked (k, rowOf (column (k), name), false, true); };
    const Case cases[] = {
        { "a click on its row", [] {}, [&] { clickRow ("locked"); }, true },
        { "a click on a readable folder's row", [] {}, [&] { clickRow ("open"); }, false },
        { "\"<\" back to it", [&] { clickRow ("locked"); editor->navigateBrowserTo (open.getFullPathName(), true, -1); },
          [&] { click (access().browserWidget ("<")); }, true },
        { "PLACES, the last loaded folder", [&] { processor->setLastDirectory (locked.getFullPathName()); },
          [&]
          {
              const auto menu = editor->buildPlacesMenu();
              ASSERT_EQ (menu.paths.count (1), 1u);
              editor->browserMenuItemChosen (1, menu.paths);
          },
          true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        editor->navigateBrowserTo (tree.getFullPathName(), true, -1);
        ASSERT_EQ (currentColumn(), k);
        c.before();
        access().browserToast() = {};
        c.reach();
        EXPECT_EQ (access().browserToast().text, c.unreadable ? unreadable : juce::String());
        if (c.unreadable)
        {
            EXPECT_EQ (browser().getState().currentFolder, locked.getFullPathName());
            EXPECT_TRUE (column (currentColumn()).empty());
        }
    }
}

//==============================================================================
// Whatever was painted while the about panel or the browser showed is repainted when it goes: the window,
// painted only where the editor asked (and where a closed menu uncovered it), then looks as a whole paint
// of the editor does.
TEST_F (EditorBrowser, NothingOfAnOverlayStaysAfterItHasGone)
{
    ASSERT_TRUE (tree.getChildFile ("kit").createDirectory());
    juce::AudioBuffer<float> hit (1, 480);
    hit.clear();
    hit.setSample (0, 10, 0.8f);
    vantrelo::test::writeWav24 (tree.getChildFile ("kit/a.wav"), hit);

    EditorTestAccess recorder (*editor); // keeps the list the repaints are recorded into
    auto& repaints = recorder.recordRepaints();
    access().seams().mousePosition = [this] { return editor->localPointToGlobal (juce::Point<int> (-100, -100)); };
    access().seams().modifiers = [] { return juce::ModifierKeys(); };

    const auto wholePaint = [this]
    {
        juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), false, juce::SoftwareImageType());
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        return image;
    };
    auto window = wholePaint();
    // Paints into the window what the editor asked to repaint, or an area the window uncovered.
    const auto paintWindow = [&] (std::optional<juce::Rectangle<int>> uncovered)
    {
        juce::RectangleList<int> dirty;
        if (uncovered)
            dirty.add (*uncovered);
        for (const auto& area : repaints)
            dirty.add (area);
        repaints.clear();
        if (dirty.isEmpty())
            return;
        juce::Graphics g (window);
        g.reduceClipRegion (dirty);
        editor->paintEntireComponent (g, true);
    };
    const auto ticks = [&] (int n)
    {
        for (int i = 0; i < n; ++i)
        {
            access().tick();
            paintWindow (std::nullopt);
        }
    };

    const auto overlay = access().layout().overlay;
    // Where a menu below the path bar or the places button, once closed, uncovers the editor: across the
    // overlay's lower edge.
    const juce::Rectangle<int> belowMenu (overlay.getX() - 4, overlay.getBottom() - 30, 140, 60);

    struct Case
    {
        const char* what;
        std::function<void()> open, during, close;
    };
    const Case cases[] = {
        { "the BIN's toast, then the browser closed",
          [&] { editor->openSampleBrowser(); editor->navigateBrowserTo (tree.getChildFile ("kit").getFullPathName(), true, -1); },
          [&] { browser().setAutoPreview (false); click (access().browserWidget ("ADD ALL")); },
          [&] { click (access().browserWidget ("close")); } },
        { "a menu closed over the browser, then the browser closed",
          [&] { editor->openSampleBrowser(); },
          [&] { paintWindow (belowMenu); },
          [&] { click (access().browserWidget ("close")); } },
        { "a menu closed over the about panel, then the panel faded out",
          [&] { access().setAboutOpen (true); },
          [&] { paintWindow (belowMenu); },
          [&] { access().setAboutOpen (false); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.open();
        ticks (60);
        c.during();
        ticks (30);
        c.close();
        ticks (200);

        const auto whole = wholePaint();
        auto differing = 0;
        juce::Point<int> first;
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                if (whole.getPixelAt (x, y) != window.getPixelAt (x, y) && differing++ == 0)
                    first = { x, y };
        EXPECT_EQ (differing, 0) << "first at " << first.toString();
        window = whole;
    }
}

TEST_F (EditorBrowser, AFolderOfTwentyThousandFilesListsInOnePass)
{
    const auto big = tree.getChildFile ("big");
    ASSERT_TRUE (big.createDirectory());
    for (int i = 0; i < 20000; ++i)
    {
        const auto name = big.getChildFile ("hit" + juce::String (i).paddedLeft ('0', 5) + (i % 2 == 0 ? ".wav" : ".txt")).getFullPathName();
        if (auto* f = std::fopen (name.toRawUTF8(), "w"))
            std::fclose (f);
    }

    const auto before = files::fileSystemCalls();
    const auto entries = files::listFolder (big.getFullPathName());
    EXPECT_EQ (files::fileSystemCalls() - before, 1u); // the directory read, no look-up per entry
    ASSERT_EQ (entries.size(), 10000u);
    EXPECT_EQ (juce::File (entries.front().path).getFileName(), "hit00000.wav");
    EXPECT_EQ (juce::File (entries.back().path).getFileName(), "hit19998.wav");
}

TEST_F (EditorBrowser, AnIdleTickWithThePointerOnARowMakesNoFileSystemCalls)
{
    for (const auto* name : { "a", "b", "c" })
        ASSERT_TRUE (tree.getChildFile (name).createDirectory());
    touch (tree.getChildFile ("kick.wav"));

    editor->openSampleBrowser();
    editor->navigateBrowserTo (tree.getFullPathName(), false, -1);
    for (int i = 0; i < 20; ++i)
        access().tick(); // the fade in

    auto& list = access().browserColumn (currentColumn());
    const auto row = list.getRowPosition (1, true).translated (list.getX(), list.getY());
    access().seams().mousePosition = [this, row] { return editor->localPointToGlobal (row.getCentre()); };
    access().tick();
    EXPECT_EQ (browser().getState().hoverColumn, currentColumn());
    EXPECT_EQ (browser().getState().hoverRow, 1);

    const auto before = files::fileSystemCalls();
    for (int i = 0; i < 10; ++i)
        access().tick();
    auto image = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    juce::Graphics g (image);
    editor->paintEntireComponent (g, true);
    EXPECT_EQ (files::fileSystemCalls(), before);
}

//==============================================================================
TEST_F (EditorBrowser, PlacesFollowTheUserFolders)
{
    const auto home = juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    EXPECT_EQ (vantrelo::platform::homeFolder(), home.getFullPathName());
    EXPECT_EQ (vantrelo::platform::downloadsFolder(), home.getChildFile ("Downloads").getFullPathName());

    const auto localised = home.getChildFile (juce::CharPointer_UTF8 ("T\xc3\xa9l\xc3\xa9" "chargements"));
    ASSERT_TRUE (localised.createDirectory());
    ASSERT_TRUE (home.getChildFile (".config/user-dirs.dirs")
                     .replaceWithText (juce::String ("# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n")
                                       + "XDG_DOWNLOAD_DIR=\"$HOME/" + localised.getFileName() + "\"\n"));
    EXPECT_EQ (vantrelo::platform::downloadsFolder(), localised.getFullPathName());
    EXPECT_EQ (vantrelo::platform::rootFolder(), "/");

    const auto menu = editor->buildPlacesMenu();
    EXPECT_EQ (menu.paths.at (2), home.getFullPathName());
    EXPECT_EQ (menu.paths.at (4), localised.getFullPathName());
    EXPECT_EQ (menu.paths.at (7), "/");
    EXPECT_EQ (menu.paths.count (1), 0u); // no last loaded folder
}

TEST_F (EditorBrowser, VolumesAreTheFirstExistingOfTheUsualMountFolders)
{
    const auto user = "vantrelo-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
    const auto previous = juce::SystemStats::getEnvironmentVariable ("USER", {});
    ::setenv ("USER", user.toRawUTF8(), 1);

    const juce::File runMedia ("/run/media/" + user), media ("/media/" + user);
    const auto fallback = juce::File ("/media").isDirectory() ? juce::String ("/media") : (juce::File ("/mnt").isDirectory() ? juce::String ("/mnt") : juce::String());
    EXPECT_EQ (vantrelo::platform::volumesFolder(), fallback);

    if (::access ("/media", W_OK) == 0 && ::access ("/run", W_OK) == 0)
    {
        // Only what the test creates is removed again, the parent /run/media included when it made it.
        const auto runMediaParent = runMedia.getParentDirectory();
        const auto parentExisted = runMediaParent.isDirectory();
        ASSERT_TRUE (media.createDirectory());
        EXPECT_EQ (vantrelo::platform::volumesFolder(), media.getFullPathName());
        ASSERT_TRUE (runMedia.createDirectory());
        EXPECT_EQ (vantrelo::platform::volumesFolder(), runMedia.getFullPathName());
        (void) runMedia.deleteFile();
        (void) media.deleteFile();
        if (! parentExisted)
            (void) runMediaParent.deleteFile();
    }

    ::setenv ("USER", previous.toRawUTF8(), 1);
}

TEST_F (EditorBrowser, PathBarMenuListsTheChainWithTheCurrentFolderTicked)
{
    const auto deep = tree.getChildFile ("one/two/three");
    ASSERT_TRUE (deep.createDirectory());
    editor->openSampleBrowser();
    editor->navigateBrowserTo (deep.getFullPathName(), false, -1);

    const auto built = editor->buildPathBarMenu();
    juce::StringArray texts;
    juce::Array<bool> ticks;
    for (juce::PopupMenu::MenuItemIterator it (built.menu); it.next();)
    {
        texts.add (it.getItem().text);
        ticks.add (it.getItem().isTicked);
    }

    const auto chain = editor->getAncestorFolders (deep.getFullPathName());
    ASSERT_EQ (texts.size(), chain.size());
    EXPECT_EQ (texts[0], "/");
    EXPECT_EQ (texts[texts.size() - 3], "one");
    EXPECT_EQ (texts[texts.size() - 1], "three");
    for (int i = 0; i < ticks.size(); ++i)
        EXPECT_EQ (ticks[i], i == ticks.size() - 1);

    // Choosing "one" goes there with history; a choice for a folder deleted meanwhile does nothing.
    editor->browserMenuItemChosen (100 + texts.size() - 3, built.paths);
    EXPECT_EQ (browser().getState().currentFolder, tree.getChildFile ("one").getFullPathName());
    ASSERT_TRUE (deep.deleteRecursively());
    editor->browserMenuItemChosen (100 + texts.size() - 1, built.paths);
    EXPECT_EQ (browser().getState().currentFolder, tree.getChildFile ("one").getFullPathName());
}

TEST_F (EditorBrowser, FavouritesAddedAndRemovedAreSeenByAnotherInstance)
{
    const auto folder = tree.getChildFile ("Drums");
    ASSERT_TRUE (folder.createDirectory());
    editor->openSampleBrowser();
    editor->navigateBrowserTo (folder.getFullPathName(), false, -1);

    auto menu = editor->buildPlacesMenu();
    ASSERT_EQ (menu.paths.at (8), folder.getFullPathName());
    editor->browserMenuItemChosen (8, menu.paths);
    EXPECT_TRUE (processor->isFavouriteFolder (folder.getFullPathName()));

    // A second instance's editor offers it in PLACES and draws its row's star once its tick sees the change.
    auto otherProcessor = makeProcessor();
    auto other = openEditor (*otherProcessor);
    other->openSampleBrowser();
    other->navigateBrowserTo (tree.getFullPathName(), false, -1);
    const auto otherMenu = other->buildPlacesMenu();
    EXPECT_EQ (otherMenu.paths.at (1000), folder.getFullPathName());
    EXPECT_TRUE (other->getSampleBrowser().getState().favourites.contains (folder.getFullPathName()));
    juce::String addText;
    for (juce::PopupMenu::MenuItemIterator it (menu.menu); it.next();)
        if (it.getItem().itemID == 8)
            addText = it.getItem().text;
    EXPECT_EQ (addText, "Add current folder to Favorites");

    // Removed through the star of its row in the other editor; this editor's tick sees it.
    const auto treeColumn = currentColumn() - 1; // this editor shows Drums, the other its parent
    auto& list = EditorTestAccess (*other).browserColumn (treeColumn);
    const auto row = rowOf (other->getSampleBrowser().getState().columnEntries[(size_t) treeColumn], "Drums");
    const auto star = other->getFavouriteStarBounds (list.getViewport()->getViewWidth(), list.getRowHeight());
    other->browserListClicked (treeColumn, row, star.getCentre());
    EXPECT_FALSE (processor->isFavouriteFolder (folder.getFullPathName()));
    access().tick();
    EXPECT_FALSE (browser().getState().favourites.contains (folder.getFullPathName()));
    EXPECT_EQ (browser().getState().currentFolder, folder.getFullPathName()); // the star opened nothing
    EXPECT_EQ (other->getSampleBrowser().getState().currentFolder, tree.getFullPathName());
}

//==============================================================================
TEST_F (EditorBrowser, LayoutAtOneHundredPercent)
{
    access().layOutBrowserIn ({ 0, 70, 700, 202 });
    EXPECT_EQ (access().pathBar().getBounds(), juce::Rectangle<int> (8, 244, 684, 20));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (access().browserColumn (k).getBounds(), juce::Rectangle<int> (8 + 123 * k, 104, 119, 134)) << k;

    const struct
    {
        const char* name;
        juce::Rectangle<int> bounds;
    } widgets[] = {
        { "BIN", { 500, 104, 80, 18 } },      { "ADD SEL", { 380, 78, 56, 20 } }, { "ADD ALL", { 440, 78, 56, 20 } },
        { "REMOVE", { 500, 78, 53, 20 } },    { "CLEAR", { 557, 78, 53, 20 } },   { "LOAD BIN", { 614, 78, 53, 20 } },
        { "close", { 671, 78, 20, 20 } },     { "LOAD SAMPLES", { 8, 78, 92, 20 } }, { "<", { 104, 78, 26, 20 } },
        { "UP", { 134, 78, 38, 20 } },        { "PLACES", { 176, 78, 58, 20 } },  { "PREVIEW", { 238, 78, 70, 20 } },
    };
    for (const auto& w : widgets)
        EXPECT_EQ (access().browserWidget (w.name).getBounds(), w.bounds) << w.name;

    EXPECT_EQ (access().binList().getBounds(), juce::Rectangle<int> (500, 122, 192, 116));
    EXPECT_EQ (access().binFrameBounds(), juce::Rectangle<int> (497, 75, 198, 166));
}

TEST_F (EditorBrowser, LayoutAtTwoHundredPercentDoublesEveryLength)
{
    editor->setUiScaleIndex (2, false);
    ASSERT_EQ (editor->getWidth(), 1400) << "the display is too small for 200 %";

    std::vector<juce::Component*> widgets;
    for (const auto* name : { "BIN", "ADD SEL", "ADD ALL", "REMOVE", "CLEAR", "LOAD BIN", "close", "LOAD SAMPLES", "<", "UP", "PLACES", "PREVIEW" })
        widgets.push_back (&access().browserWidget (name));
    for (int k = 0; k < 4; ++k)
        widgets.push_back (&access().browserColumn (k));
    widgets.push_back (&access().binList());
    widgets.push_back (&access().pathBar());

    // The same panel at twice the size: every widget twice as far and as large as at 100 %.
    std::vector<juce::Rectangle<int>> atTwice;
    access().layOutBrowserIn ({ 0, 140, 1400, 404 });
    for (auto* widget : widgets)
        atTwice.push_back (widget->getBounds());
    const auto frameAtTwice = access().binFrameBounds();

    editor->setUiScaleIndex (0, false);
    access().layOutBrowserIn ({ 0, 70, 700, 202 });
    for (size_t i = 0; i < widgets.size(); ++i)
    {
        const auto b = widgets[i]->getBounds();
        EXPECT_EQ (atTwice[i], juce::Rectangle<int> (2 * b.getX(), 2 * b.getY(), 2 * b.getWidth(), 2 * b.getHeight())) << i;
    }
    const auto f = access().binFrameBounds();
    EXPECT_EQ (frameAtTwice, juce::Rectangle<int> (2 * f.getX(), 2 * f.getY(), 2 * f.getWidth(), 2 * f.getHeight()));
}

TEST_F (EditorBrowser, ANarrowPanelCutsTheTopRowWithoutNegativeWidths)
{
    for (const auto width : { 0, 40, 120, 260 })
    {
        access().layOutBrowserIn ({ 0, 70, width, 202 });
        for (const auto* name : { "LOAD SAMPLES", "<", "UP", "PLACES", "PREVIEW", "ADD SEL", "ADD ALL" })
            EXPECT_GE (access().browserWidget (name).getWidth(), 0) << name << " at " << width;
    }
}

TEST_F (EditorBrowser, ANarrowPanelCutsTheColumnsToTheirShareOfTheWidth)
{
    // Each column takes at least 64 pixels while any width is left; the last ones get what remains (down to
    // nothing), and no column reaches into the BIN.
    const struct
    {
        int panelWidth;
        std::array<int, 4> x, width;
    } cases[] = {
        { 700, { 8, 131, 254, 377 }, { 119, 119, 119, 119 } },
        { 300, { 8, 76, 144, 208 }, { 64, 64, 64, 0 } },     // columns 200 wide, BIN 80 wide at x 212
        { 120, { 8, 76, 112, 112 }, { 64, 36, 0, 0 } },      // columns 104 wide (the whole inner width), no BIN
    };

    for (const auto& c : cases)
    {
        access().layOutBrowserIn ({ 0, 70, c.panelWidth, 202 });
        for (int k = 0; k < 4; ++k)
        {
            const auto bounds = access().browserColumn (k).getBounds();
            EXPECT_EQ (bounds.getX(), c.x[(size_t) k]) << "column " << k << " of a panel " << c.panelWidth << " wide";
            EXPECT_EQ (bounds.getWidth(), c.width[(size_t) k]) << "column " << k << " of a panel " << c.panelWidth << " wide";
            if (! access().binList().getBounds().isEmpty())
            {
                EXPECT_LE (bounds.getRight(), access().binList().getX() - 4) << "column " << k << " of a panel " << c.panelWidth << " wide";
            }
        }
    }
}

TEST_F (EditorBrowser, OpenBrowserPicture)
{
    // A fixed tree in a folder of a fixed name, deep enough that the four columns show only its folders,
    // so that the picture is the same on every machine.
    const auto fixed = juce::File ("/tmp/vantrelo-browser-picture");
    (void) fixed.deleteRecursively();
    const auto kits = fixed.getChildFile ("Library/Kits");
    for (const auto* name : { "Kicks/Kick_V1.wav", "Kicks/Kick_V2.wav", "Kicks/Kick_V3_RR1.wav", "Snares/snare.wav", "Toms/tom.wav", "crash.wav" })
        touch (kits.getChildFile (name));
    ASSERT_TRUE (fixed.getChildFile ("Loops").createDirectory());

    const auto favourite = kits.getChildFile ("Snares").getFullPathName();
    processor->toggleFavouriteFolder (favourite);
    editor->openSampleBrowser();
    editor->navigateBrowserTo (kits.getChildFile ("Kicks").getFullPathName(), false, -1);
    browser().setAutoPreview (false); // the files are no audio: a preview would show its error in a toast
    access().browserColumn (3).selectRow (1);
    access().setOverlayAmounts (0.0f, 1.0f);
    access().tick();

    const auto picture = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    processor->toggleFavouriteFolder (favourite);
    (void) fixed.deleteRecursively();
    vantrelo::test::expectMatchesGoldenImage (picture, "browser_open_100");
}
} // namespace
