#pragma once

#include "browser/BinModel.h"
#include "browser/SampleBrowserPathBar.h"
#include "browser/SampleBrowserState.h"
#include "processor/EditorConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class EditorTestAccess;

namespace vantrelo
{
// The sample browser's rules, as a plain part of the editor (not a component): navigation over the folder
// chain with its history, back and UP, the four columns' data, the PLACES and path-bar menus' items and
// choices, favourites, clicks and keys on the lists, the hover, the action states of its buttons, the BIN
// (a BinModel) with its actions and LOAD BIN, and the interest of a file drag. The widgets it drives are
// the editor's children, which it only refers to; the editor lays them out, paints the rows and fades the
// browser in and out. Message thread only, except the static helpers.
class SampleBrowserController
{
public:
    static constexpr int numColumns = SampleBrowserState::numColumns;

    // The editor's children the browser drives (the lists exist once the editor has made its children).
    struct Widgets
    {
        SampleBrowserPathBar& pathBar;
        juce::Button& backButton;
        juce::Button& upButton;
        juce::Button& previewButton;
        juce::Button& addSelectedButton;
        juce::Button& addAllButton;
        juce::Button& removeButton;
        juce::Button& clearButton;
        juce::Button& loadBinButton;
        juce::Button& closeButton;
        juce::Button& placesButton;
        std::array<std::unique_ptr<juce::ListBox>, numColumns>& columnLists;
        std::unique_ptr<juce::ListBox>& binList;
    };

    // A press of the pointer, as the framework delivers it: its number among all presses so far (the
    // desktop's click counter), how many presses of a multiple click it makes (2 for a double click's
    // second), and whether its button is still held.
    struct PointerPress
    {
        int number = 0; // 0: no press known
        int clicks = 0;
        bool buttonDown = false;
    };

    // What the browser asks of the editor that owns it.
    struct Context
    {
        EditorConnection& connection;
        std::function<void (const juce::String&)> toast;         // shows a text in the browser's toast
        std::function<void (juce::Rectangle<int>)> repaint;       // an area of the editor (through its seams)
        std::function<int (int)> scaled;                          // a base length at the editor's UI scale
        std::function<bool()> isOpen;                             // the editor shows the browser
        std::function<void()> layOut;                             // lays the open browser's widgets out again
        std::function<void()> closeLoadingBin;                    // LOAD BIN: the editor loads the BIN and closes
        std::function<void()> slotCleared;                        // the active slot was emptied
        // Runs an edit of a slot's samples; when it returns true, the editor shows what changed.
        std::function<void (int slot, const std::function<bool()>& edit)> editSlot;
        // The pointer's last press (empty: none known).
        std::function<PointerPress()> lastPress;
    };

    // The PLACES and path-bar menus: their items with the folder each stands for, captured when built.
    struct Menu
    {
        juce::PopupMenu menu;
        std::map<int, juce::String> paths; // item id → folder
    };

    // [message thread]
    SampleBrowserController (Widgets, Context);

    // [message thread] Sets the click actions of the browser's buttons (back, UP, PREVIEW and the BIN's).
    void wireButtons();

    //==============================================================================
    // Navigation. The file system is read when a column is built; hover, paint and the action states read
    // what was recorded then.

    // [message thread] The chain of folders from the top down to a folder (the home folder's when the
    // folder does not exist).
    static juce::StringArray getAncestorFolders (const juce::String& folder);
    // [message thread] The folder the browser opens at: the one it showed, the last loaded one, the root
    // or the home folder, the first that exists.
    juce::String findStartFolder() const;
    // [message thread] What opening the browser sets up: the BIN as the active slot's files, an empty
    // history, the start folder shown.
    void prepareOpening (const juce::String& startFolder);
    // [message thread] The BIN's list shows the BIN and its remembered row.
    void showBinList();
    // [message thread] Makes an existing folder current; column: the column the request came from (0..2),
    // or -1 to show the folder in the last column.
    void navigateTo (const juce::String& folder, bool pushHistory, int column);
    // [message thread] Back: the newest folder of the history that still exists.
    void goBack();
    // [message thread] UP: the parent of the current folder.
    void goUp();
    // [message thread] When the current folder has gone (deleted while shown), shows its nearest existing
    // parent instead and says so in the browser toast; true then. False (nothing done) while it exists.
    bool leaveVanishedFolder();
    // [message thread] Refills the four columns from the chain.
    void rebuildColumns();
    // [message thread] Lets the columns' entries and the history go (the browser has faded out); the
    // current folder stays for the next opening.
    void releaseColumns();
    // [message thread] Forgets the hover (the browser closed).
    void clearHover();

    // [message thread] What the browser holds: the folder, the columns, history, hover, favourites.
    const SampleBrowserState& getState() const noexcept { return state; }
    // [message thread] The PREVIEW toggle: whether a selected file is previewed.
    void setAutoPreview (bool shouldPreview) noexcept { state.autoPreview = shouldPreview; }
    // [message thread] The list the keys and ADD SEL go to (-1 the BIN, 0..3 a column).
    void setActiveList (int list) noexcept { state.activeBrowserList = list; }
    // [message thread] The file ADD SEL stages when the active column has no file row selected.
    void setSelectedFile (const juce::String& path) { state.selectedBrowserFile = path; }
    // [message thread] The folders back leads to, newest last.
    void setHistory (const juce::StringArray& folders) { state.browserHistory = folders; }

    //==============================================================================
    // The lists (list 0..3 a column, -1 the BIN).

    // [message thread]
    int getRowCount (int list) const noexcept;
    // [message thread] The full path a list's row shows (empty beyond its rows), and whether the row is a
    // folder (never in the BIN): one row, without copying the list.
    juce::String getRowPath (int list, int row) const;
    bool isFolderRow (int list, int row) const noexcept;
    // [message thread] A row chosen (selection, click): addToBin stages a file, openFolder opens a folder.
    // A click whose press found the column's folder gone only leaves it: the rest of that click (its
    // selection of the row the rebuilt column puts under the pointer, its click there, the presses of a
    // double click it begins) does nothing.
    void itemClicked (int list, int row, bool addToBin, bool openFolder);
    void itemDoubleClicked (int list, int row, bool addFileToBin);
    // [message thread] A click on a row: its favourite star toggles the folder, otherwise a folder opens.
    void listClicked (int list, int row, juce::Point<int> positionInRow);
    void returnKeyPressed (int list, int row);
    // [message thread] Gives the keyboard focus to the active list (or the deepest column with a selection),
    // while the editor's window holds the display's keyboard focus (never taking it from the host).
    void focusActiveList();
    // [message thread] Marks each button available or not for what it can do now.
    void updateActionStates();
    // [message thread] The folder row (and its star) under the mouse, in editor coordinates.
    void updateHover (juce::Point<int> mouse);
    // [message thread] Whether a point of a row lies on its favourite star (a folder that can be one).
    bool hitTestFavouriteStar (int list, int row, juce::Point<int> positionInRow) const;
    // [message thread] The favourite star's box in a row of the given size.
    juce::Rectangle<int> getFavouriteStarBounds (int rowWidth, int rowHeight) const;
    // [message thread] The refresh tick: while the browser shows, favourites changed elsewhere are read
    // again and the columns repainted.
    void followFavourites();

    //==============================================================================
    // The PLACES and path-bar menus.

    // [message thread]
    Menu buildPlacesMenu();
    Menu buildPathBarMenu() const;
    // [message thread] A menu's choice: toggles the current folder's favourite, or goes to a folder.
    void menuItemChosen (int id, const std::map<int, juce::String>& paths);

    //==============================================================================
    // The BIN.

    // [message thread]
    const BinModel& getBin() const noexcept { return bin; }
    BinModel& getBin() noexcept { return bin; }
    // [message thread] Validates files and stages those not in the BIN yet (at most 60 in all), telling the
    // outcome in the browser toast; the first added file becomes the BIN list's selected row. True when
    // at least one file was added.
    bool addFiles (const juce::StringArray& files);
    // [message thread] ADD SEL, ADD ALL, REMOVE, CLEAR and LOAD BIN.
    void addSelectedFiles();
    void addAllFiles();
    void removeSelectedRows();
    void clearBin();
    void loadBinClicked();
    // [message thread] Replaces the active slot's samples with the BIN's (an empty BIN empties the slot, one
    // undo step, and stops the preview); the load's report goes to reportOut when given. False when the
    // load failed; the BIN, the slot and the last folder then stay as they were.
    bool loadBinIntoMatrix (LoadReport* reportOut);
    // [message thread] The active slot's files as the BIN holds them (remembered as the BIN's source).
    juce::StringArray readActiveSlotFiles();
    // [message thread] The BIN refilled with the active slot's files.
    void refillFromActiveSlot();
    // [message thread] Whether the active slot's files differ from those the BIN last read.
    bool slotFilesChangedSinceRead() const;

    //==============================================================================
    // File drags onto the editor: their interest is decided once, when they enter, and kept until they
    // leave or drop.

    // [any thread] The dropped paths the editor takes, in the dropped order (repeats kept): absolute paths
    // with a sample file's extension that name a file (not a folder), each as a juce::File writes it. Those
    // no route may load (a control character or a line break in the path, no regular file) are among them,
    // to be refused with their reason where they land.
    static juce::StringArray keepDroppedSampleFiles (const juce::StringArray& files);
    // [message thread] The framework's question before a drag enters (and whenever the component under it
    // changes): decided anew outside a drag.
    bool isInterestedInFileDrag (const juce::StringArray& files);
    // [message thread] The decided interest, or a new decision for other files.
    bool isDragInteresting (const juce::StringArray& files);
    // [message thread] The drag entered the editor.
    void dragEntered (const juce::StringArray& files);
    // [message thread] The drag left or dropped.
    void forgetDrag();
    // [message thread] Files dropped over the open browser: staged in the BIN.
    void stageDroppedFiles (const juce::StringArray& kept);

private:
    friend class ::EditorTestAccess;

    void stageKeepingActiveList (const juce::StringArray& list, int activeList);
    void setActionAvailable (juce::Button&, bool available);
    void previewFile (const juce::String& path);
    void showFavouritesChanged();
    PointerPress lastPress() const;
    // Whether a press is one of the presses of the click that left a vanished folder.
    bool isPartOfLeavingClick (const PointerPress&) const;
    // Says in the browser toast that the folder gone no longer exists and which one shows now.
    void toastVanishedFolder (const juce::String& gone);

    Widgets widgets;
    Context context;
    SampleBrowserState state;
    BinModel bin;
    juce::StringArray binSourceFiles; // the active slot's files as the BIN last read them
    juce::StringArray binSourceUnloadedFiles; // and those of them that did not load
    juce::int64 favouritesCounterSeen = 0;
    // The press (its number) whose click left a vanished folder: the columns under the pointer are new
    // since it went down.
    std::optional<int> leavingPress;
    // Whether the last rebuild of the columns could read the current folder.
    bool currentFolderReadable = true;

    // A file drag's interest: decided by the query that precedes its entry, kept while it is over the editor.
    std::optional<bool> dragInterest;
    juce::StringArray dragFiles; // the files it was decided for
    bool dragIsInside = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleBrowserController)
};
} // namespace vantrelo
