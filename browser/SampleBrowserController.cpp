// The sample browser's state and rules: navigation over the folder chain, the four columns, history, UP,
// the PLACES and path-bar menus, favourites, clicks, keys, hover, the action states, the BIN's actions and
// LOAD BIN, and the interest of file drags. Message thread.
#include "browser/SampleBrowserController.h"

#include "browser/BrowserFolderListing.h"
#include "editor/EditorLookAndFeels.h"
#include "platform/FileNameBytes.h"
#include "platform/PlatformPlaces.h"
#include "samples/SampleValidation.h"
#include "samples/SlotMatrix.h"

namespace vantrelo
{
namespace
{
namespace files = browserFiles;

// Used to clamp the connection's active slot to 0..3 before the BIN is loaded into it.
constexpr int numSlots = 4; // the editor's slot buttons

// Every folder comparison in the browser ignores case: history entries, chain matching, column
// folders and menu ticks.
bool sameFolder (const juce::String& a, const juce::String& b)
{
    return a.compareIgnoreCase (b) == 0;
}

juce::String parentOf (const juce::String& folder)
{
    // The climbing loops below stop when this returns the folder itself, which is how they
    // recognise the top of the tree.
    return juce::File (folder).getParentDirectory().getFullPathName();
}

// The keyboard focus within the editor's window goes to the list only while the window holds the
// display's keyboard already: asking for it otherwise would take the window system's focus from the
// host's window, whose keys they are.
void focusIfWindowHasKeys (juce::Component& list)
{
    if (auto* peer = list.getPeer(); peer != nullptr && peer->isFocused())
        list.grabKeyboardFocus();
}

juce::String menuTextFor (const juce::String& folder)
{
    auto name = juce::File (folder).getFileName();
    if (name.isEmpty())
        name = folder;
    // Gives the last path component, for example "/Users/a/Kicks" gives "Kicks". A root has no
    // file name, so its full path is used instead, and "/" is the text of last resort.
    return name.isEmpty() ? juce::String ("/") : fileNameBytes::displayText (name);
}
} // namespace

//==============================================================================
SampleBrowserController::SampleBrowserController (Widgets w, Context c) : widgets (w), context (std::move (c)) {}

// Each handler captures this, so the controller has to outlive the buttons' callbacks. PREVIEW
// only mirrors its toggle into state.autoPreview; the other buttons run the matching action.
void SampleBrowserController::wireButtons()
{
    widgets.backButton.onClick = [this] { goBack(); };
    widgets.upButton.onClick = [this] { goUp(); };
    widgets.previewButton.onClick = [this]
    {
        state.autoPreview = widgets.previewButton.getToggleState();
        widgets.previewButton.setButtonText ("PREVIEW"); // the toggle state shows on/off; the text never changes
        focusActiveList();
    };
    widgets.addSelectedButton.onClick = [this] { addSelectedFiles(); };
    widgets.addAllButton.onClick = [this] { addAllFiles(); };
    widgets.removeButton.onClick = [this] { removeSelectedRows(); };
    widgets.clearButton.onClick = [this] { clearBin(); };
    widgets.loadBinButton.onClick = [this] { loadBinClicked(); };
}

//==============================================================================
int SampleBrowserController::getRowCount (int list) const noexcept
{
    // List -1 is the BIN and 0..numColumns-1 are the columns. Any other index has no rows.
    if (list == -1)
        return bin.size();
    if (list >= 0 && list < numColumns)
        return (int) state.columnEntries[(size_t) list].size();
    return 0;
}

juce::String SampleBrowserController::getRowPath (int list, int row) const
{
    if (list == -1)
        return bin.getFiles()[row];

    if (list >= 0 && list < numColumns)
        if (const auto& entries = state.columnEntries[(size_t) list]; row >= 0 && (size_t) row < entries.size())
            return entries[(size_t) row].path;
    return {};
}

bool SampleBrowserController::isFolderRow (int list, int row) const noexcept
{
    if (list >= 0 && list < numColumns)
        if (const auto& entries = state.columnEntries[(size_t) list]; row >= 0 && (size_t) row < entries.size())
            return entries[(size_t) row].isFolder;
    return false;
}

//==============================================================================
juce::StringArray SampleBrowserController::getAncestorFolders (const juce::String& folder)
{
    // A folder that does not exist is replaced by the home folder before climbing.
    auto current = folder;
    if (! files::isExistingFolder (current))
        current = platform::homeFolder();

    juce::StringArray chain;
    while (files::isExistingFolder (current))
    {
        // Each ancestor is inserted at the front, so the chain runs root first. For example,
        // "/Users/a/Kicks" gives "/", "/Users", "/Users/a", "/Users/a/Kicks".
        chain.insert (0, current);
        const auto parent = parentOf (current);
        if (sameFolder (parent, current))
            break;
        current = parent;
    }

    // The chain is never empty: if even the home folder does not exist, it is the only entry.
    if (chain.isEmpty())
        chain.add (platform::homeFolder());
    return chain;
}

juce::String SampleBrowserController::findStartFolder() const
{
    // Tried in order: the folder shown last, the last loaded folder, the root, then home. The
    // first that exists wins, and an empty string means none did.
    const juce::StringArray candidates { state.currentFolder, context.connection.getLastDirectory(), platform::rootFolder(),
                                         platform::homeFolder() };
    for (const auto& candidate : candidates)
        if (files::isExistingFolder (candidate))
            return candidate;
    return {};
}

void SampleBrowserController::prepareOpening (const juce::String& startFolder)
{
    // Recording the counter now means followFavourites reacts only to changes made after opening.
    favouritesCounterSeen = context.connection.getFavouritesChangeCounter();

    // The BIN starts as the active slot's files.
    bin.replaceFiles (readActiveSlotFiles(), binSourceUnloadedFiles);

    state.browserHistory.clear();
    // Column -1 places the start folder in the last visible column. Opening adds no history step.
    navigateTo (startFolder, false, -1);
}

void SampleBrowserController::showBinList()
{
    auto& list = *widgets.binList;
    list.setVisible (true);
    list.updateContent();
    list.deselectAllRows();
    // The BIN remembers its selected row across hiding the list, and it is selected again after
    // the content refresh.
    if (bin.getSelectedRow() >= 0)
        list.selectRow (bin.getSelectedRow());
}

void SampleBrowserController::navigateTo (const juce::String& folder, bool pushHistory, int column)
{
    // A folder that does not exist is ignored, leaving everything as it was.
    if (! files::isExistingFolder (folder))
        return;

    if (! sameFolder (folder, state.currentFolder))
    {
        // History grows only when the folder actually changes, and only with a previous folder
        // that still exists. Moving to a new folder drops the selected file.
        if (pushHistory && files::isExistingFolder (state.currentFolder))
            state.browserHistory.add (state.currentFolder);
        state.selectedBrowserFile.clear();
    }

    state.currentFolder = folder;
    const auto chain = getAncestorFolders (folder);
    const auto n = chain.size();

    // Column -1 or 3 slides the window of four columns so the new folder is the last one. For
    // example, with a chain of 6 the window starts at index 2 and shows chain[2..5].
    if (column < 0 || column > 2)
    {
        state.firstChainIndex = juce::jmax (0, n - 4);
    }
    else
    {
        // A folder opened from column 0..2 keeps its parent in that same column, so the new folder
        // appears one column to the right.
        auto parentIndex = -1;
        const auto parent = parentOf (folder);
        for (int i = 0; i < n; ++i)
            if (sameFolder (chain[i], parent))
                parentIndex = i;

        // For example, with chain "/", "/U", "/U/a", "/U/a/K" and K clicked in column 2, the
        // parent "/U/a" sits at index 2, so first is 2 - 2 = 0 and K lands in column 3. A parent
        // not found in the chain keeps the old start, and the result is clamped to 0..n-1.
        const auto first = parentIndex >= 0 ? parentIndex - column : state.firstChainIndex;
        state.firstChainIndex = juce::jlimit (0, juce::jmax (0, n - 1), first);
    }

    rebuildColumns();
    updateActionStates();
    // Layout runs only while the browser is open, so navigating before opening just rebuilds the
    // state.
    if (context.isOpen())
        context.layOut();

    // A folder that cannot be read opens as an empty column: the toast tells why, as it does for a file.
    if (! currentFolderReadable)
        context.toast ("Folder \"" + menuTextFor (folder) + "\" could not be read.");
}

// History entries are popped from the newest until one exists, and missing ones are discarded for
// good.
void SampleBrowserController::goBack()
{
    // A folder deleted since it was left costs no step: the newest that still exists is shown. The shown
    // folder deleted is told as UP tells it.
    const auto shown = state.currentFolder;
    auto& history = state.browserHistory;
    while (! history.isEmpty())
    {
        const auto folder = history[history.size() - 1];
        history.remove (history.size() - 1);
        if (files::isExistingFolder (folder))
        {
            const auto shownHasGone = shown.isNotEmpty() && ! files::isExistingFolder (shown);
            navigateTo (folder, false, -1);
            if (shownHasGone)
                toastVanishedFolder (shown);
            break;
        }
    }
    // This acts only when no existing folder was found. After a successful navigateTo the shown
    // folder exists, so leaveVanishedFolder returns false and does nothing.
    if (history.isEmpty())
        leaveVanishedFolder();
    updateActionStates();
    focusActiveList();
}

void SampleBrowserController::goUp()
{
    // If the shown folder has gone, its nearest surviving ancestor replaces the usual parent step.
    // At the root the parent is the folder itself, so navigateTo only rebuilds and adds no
    // history.
    if (! leaveVanishedFolder())
        navigateTo (parentOf (state.currentFolder), true, -1);
    focusActiveList();
}

// Returns true only when the shown folder no longer exists and the browser has moved away from it.
// Callers then stop, because the rows they were acting on belong to the old listing.
bool SampleBrowserController::leaveVanishedFolder()
{
    const auto gone = state.currentFolder;
    if (gone.isEmpty() || files::isExistingFolder (gone))
        return false;

    auto parent = gone;
    // Climbs one level at a time and stops at the first ancestor that exists, or at the top, where
    // parentOf returns the folder unchanged.
    for (auto up = parentOf (parent); ! sameFolder (up, parent); up = parentOf (parent))
    {
        parent = up;
        if (files::isExistingFolder (parent))
            break;
    }
    // If no ancestor exists, even the root, the browser falls back to the home folder.
    if (! files::isExistingFolder (parent))
        parent = platform::homeFolder();

    state.selectedBrowserFile.clear();
    navigateTo (parent, false, -1);
    toastVanishedFolder (gone);
    return true;
}

void SampleBrowserController::toastVanishedFolder (const juce::String& gone)
{
    context.toast ("Folder \"" + menuTextFor (gone) + "\" no longer exists. Showing \"" + menuTextFor (state.currentFolder) + "\".");
}

void SampleBrowserController::rebuildColumns()
{
    const auto chain = getAncestorFolders (state.currentFolder);
    const auto n = chain.size();
    // The stored start index is clamped into the new chain, and a negative index becomes 0.
    state.firstChainIndex = state.firstChainIndex >= 0 ? juce::jmin (state.firstChainIndex, juce::jmax (0, n - 1)) : 0;

    state.hoverColumn = -1;
    state.hoverRow = -1;
    state.hoverOnStar = false;
    // This stays true while the lists are refilled and reselected below. itemClicked,
    // itemDoubleClicked, listClicked and returnKeyPressed return early while it is set, so the
    // ListBox callbacks these updates fire are ignored.
    state.browserRebuilding = true;
    state.favourites = context.connection.getFavouriteFolders();
    currentFolderReadable = true; // unless its column finds otherwise

    for (int k = 0; k < numColumns; ++k)
    {
        auto& entries = state.columnEntries[(size_t) k];
        entries.clear();
        state.columnFolders[(size_t) k].clear();
        auto selected = -1;

        if (state.firstChainIndex + k < n)
        {
            const auto folder = chain[state.firstChainIndex + k];
            state.columnFolders[(size_t) k] = folder;
            // Only the last column, the shown folder's, reports whether its folder could be read.
            // Columns before it always feed the readable flag nullptr.
            const auto isCurrent = state.firstChainIndex + k + 1 >= n;
            entries = files::listFolder (folder, isCurrent ? &currentFolderReadable : nullptr);

            // A column ahead of the shown folder selects the row of the next folder in the chain.
            // The last column selects the remembered file, but only if it lives in that folder and
            // still passes the sample-file check.
            if (state.firstChainIndex + k + 1 < n)
            {
                const auto& next = chain[state.firstChainIndex + k + 1];
                for (size_t i = 0; i < entries.size() && selected < 0; ++i)
                    if (entries[i].isFolder && sameFolder (entries[i].path, next))
                        selected = (int) i;
            }
            else if (state.selectedBrowserFile.isNotEmpty()
                     && sameFolder (parentOf (state.selectedBrowserFile), folder)
                     && files::isSupportedSampleFile (state.selectedBrowserFile))
            {
                for (size_t i = 0; i < entries.size() && selected < 0; ++i)
                    if (! entries[i].isFolder && slotMatrix::isSameFile (entries[i].path, state.selectedBrowserFile))
                        selected = (int) i;
            }
        }

        // Columns past the end of the chain keep an empty folder, no entries and no selection.
        state.columnSelectedRows[(size_t) k] = selected;
        if (auto& list = widgets.columnLists[(size_t) k])
        {
            list->updateContent();
            list->deselectAllRows();
            if (selected >= 0)
                list->selectRow (selected, false, true);
            list->repaint();
        }
    }

    state.browserRebuilding = false;
    widgets.pathBar.setText (fileNameBytes::displayText (state.currentFolder));
}

// Frees the entries' memory as well as emptying them. Columns that are already empty are skipped,
// along with their list refresh.
void SampleBrowserController::releaseColumns()
{
    state.browserHistory.clear();
    for (int k = 0; k < numColumns; ++k)
    {
        if (state.columnEntries[(size_t) k].empty())
            continue;

        state.columnEntries[(size_t) k].clear();
        state.columnEntries[(size_t) k].shrink_to_fit();
        state.columnSelectedRows[(size_t) k] = -1;
        widgets.columnLists[(size_t) k]->updateContent();
    }
}

void SampleBrowserController::clearHover()
{
    state.hoverColumn = -1;
    state.hoverRow = -1;
    state.hoverOnStar = false;
}

//==============================================================================
void SampleBrowserController::previewFile (const juce::String& path)
{
    juce::String message;
    // A failed preview shows the connection's message as a toast; a successful one says nothing.
    if (! context.connection.previewFile (path, &message))
        context.toast (message);
}

SampleBrowserController::PointerPress SampleBrowserController::lastPress() const
{
    // With no press provider, a default-constructed press is returned. The check below treats its
    // number as unknown when it is not above zero.
    return context.lastPress ? context.lastPress() : PointerPress {};
}

bool SampleBrowserController::isPartOfLeavingClick (const PointerPress& press) const
{
    // The presses of one multiple click are numbered one after another: this one and the clicks - 1 before it.
    return leavingPress.has_value() && press.number > 0 && *leavingPress <= press.number
           && *leavingPress > press.number - juce::jmax (1, press.clicks);
}

void SampleBrowserController::itemClicked (int list, int row, bool addToBin, bool openFolder)
{
    if (state.browserRebuilding)
        return;

    // A selection made by a press of the click that left a vanished folder (a double click's second press
    // on the row now under the pointer) is taken back: that click has done what it does.
    if (list >= 0 && list < numColumns)
    {
        if (const auto press = lastPress(); press.buttonDown && isPartOfLeavingClick (press))
        {
            if (auto& box = widgets.columnLists[(size_t) list])
            {
                // Reselecting the row fires the list's selection callback, which leads back into
                // this method. Setting the rebuild flag for this scope makes that re-entry return
                // at once.
                const juce::ScopedValueSetter<bool> quiet (state.browserRebuilding, true);
                box->deselectAllRows();
                if (const auto selected = state.columnSelectedRows[(size_t) list]; selected >= 0)
                    box->selectRow (selected, false, true);
            }
            return;
        }
    }

    // The BIN's branch uses only row: it selects the row and may preview it, and addToBin and
    // openFolder have no effect here.
    if (list == -1)
    {
        state.activeBrowserList = -1;
        bin.setSelectedRow (row);
        if (state.autoPreview && bin.getSelectedRow() >= 0)
            previewFile (bin.getFiles()[bin.getSelectedRow()]);
        updateActionStates();
        return;
    }

    if (list < 0 || list >= numColumns)
        return;

    state.activeBrowserList = list;
    const auto& entries = state.columnEntries[(size_t) list];
    // Casting to unsigned turns a negative row into a huge value, so one comparison rejects both
    // ends. For example, -1 fails the check.
    if ((size_t) (unsigned) row >= entries.size())
        return;

    // The column's folder may have gone since it was listed, or the folder shown to its right (the columns
    // hold the shown folder's chain, so the shown folder has gone with any of them): the browser moves to
    // what is left of the shown folder, and that is all the click does (the rows under the pointer are
    // others now).
    const auto& columnFolder = state.columnFolders[(size_t) list];
    // Checked for the last column or for a column whose folder has gone. For an ordinary click on
    // an existing folder, leaveVanishedFolder returns false and the click goes on.
    if ((sameFolder (columnFolder, state.currentFolder) || ! files::isExistingFolder (columnFolder)) && leaveVanishedFolder())
    {
        // The press number is remembered so the rest of this multiple click is discarded by
        // isPartOfLeavingClick.
        leavingPress = lastPress().number;
        return;
    }

    state.columnSelectedRows[(size_t) list] = row;
    // The entry is a copy, not a reference, because navigateTo rebuilds the columns and clears the
    // vector it came from.
    const auto entry = entries[(size_t) row];

    if (entry.isFolder)
    {
        state.selectedBrowserFile.clear();
        if (openFolder)
        {
            // Columns 0..2 keep the parent in place; a folder opened from column 3 slides the
            // window so it becomes the last column.
            navigateTo (entry.path, true, list < 3 ? list : -1);
            return;
        }
        // A folder that is only selected, not opened, leaves the path bar showing the shown
        // folder.
        widgets.pathBar.setText (fileNameBytes::displayText (state.currentFolder));
    }
    else
    {
        // The file is checked again before anything acts on it: it may have gone since the listing, or
        // sit in a folder that can be read but not searched. It is then told as unreadable.
        if (! files::isSupportedSampleFile (entry.path))
        {
            namespace validation = sampleValidation;
            context.toast (validation::skipMessage (entry.path, validation::unreadableTail()));
            updateActionStates();
            return;
        }

        state.selectedBrowserFile = entry.path;
        widgets.pathBar.setText (fileNameBytes::displayText (state.currentFolder));
        if (state.autoPreview)
            previewFile (entry.path);

        if (addToBin)
        {
            addFiles ({ entry.path });
            // Adding to the BIN moves the active list through the BIN list's callbacks, so it is
            // set back to this column.
            state.activeBrowserList = list;
            updateActionStates();
            focusActiveList();
            return;
        }
    }

    updateActionStates();
}

void SampleBrowserController::itemDoubleClicked (int list, int row, bool addFileToBin)
{
    // Double clicks are ignored during a rebuild. In a column, they are also ignored when the
    // press belongs to the click that left a vanished folder.
    if (state.browserRebuilding || (list >= 0 && isPartOfLeavingClick (lastPress())))
        return;

    if (list == -1)
    {
        itemClicked (-1, row, addFileToBin, false);
        return;
    }

    if (row < 0 || row >= getRowCount (list))
        return;

    // A folder opens on a double click. A file is added to the BIN only when the caller asks;
    // otherwise the double click does nothing more.
    if (state.columnEntries[(size_t) list][(size_t) row].isFolder)
        itemClicked (list, row, false, true);
    else if (addFileToBin)
        itemClicked (list, row, true, false);
}

void SampleBrowserController::listClicked (int list, int row, juce::Point<int> positionInRow)
{
    if (list >= 0 && isPartOfLeavingClick (lastPress()))
        return;

    // The star is tested before the rebuild check, so a favourite toggles even while the lists are
    // being refilled. For the BIN, the star test always fails.
    if (hitTestFavouriteStar (list, row, positionInRow))
    {
        context.connection.toggleFavouriteFolder (state.columnEntries[(size_t) list][(size_t) row].path);
        showFavouritesChanged();
        return;
    }

    if (state.browserRebuilding)
        return;

    // Only folder rows open on a single click here; file rows are not handled by this method.
    if (list == -1)
        itemClicked (-1, row, false, false);
    else if (row >= 0 && row < getRowCount (list) && state.columnEntries[(size_t) list][(size_t) row].isFolder)
        itemClicked (list, row, false, true);
}

void SampleBrowserController::returnKeyPressed (int list, int row)
{
    if (state.browserRebuilding)
        return;

    // Return on a folder opens it and on a file adds it to the BIN. On a BIN row it only selects,
    // because the BIN branch of itemClicked ignores the add flag.
    if (list == -1)
        itemClicked (-1, row, true, false);
    else if (row >= 0 && row < getRowCount (list))
    {
        if (state.columnEntries[(size_t) list][(size_t) row].isFolder)
            itemClicked (list, row, false, true);
        else
            itemClicked (list, row, true, false);
    }
}

void SampleBrowserController::focusActiveList()
{
    if (! context.isOpen())
        return;

    auto& columnLists = widgets.columnLists;
    const auto active = state.activeBrowserList;
    // The active list is used only if it exists and is showing. Otherwise the rightmost showing
    // column with a selection is tried, then column 0, and if none of these is showing nothing
    // gets focus.
    auto* list = active == -1 ? widgets.binList.get() : (active >= 0 && active < numColumns ? columnLists[(size_t) active].get() : nullptr);
    if (list == nullptr || ! list->isShowing())
    {
        list = nullptr;
        for (int k = numColumns - 1; k >= 0 && list == nullptr; --k)
            if (state.columnSelectedRows[(size_t) k] >= 0 && columnLists[(size_t) k]->isShowing())
                list = columnLists[(size_t) k].get();
        if (list == nullptr && columnLists[0]->isShowing())
            list = columnLists[0].get();
    }

    if (list != nullptr)
        focusIfWindowHasKeys (*list);
}

void SampleBrowserController::showFavouritesChanged()
{
    state.favourites = context.connection.getFavouriteFolders();
    // Recording the counter here stops followFavourites from repainting a second time for this
    // same change.
    favouritesCounterSeen = context.connection.getFavouritesChangeCounter();
    for (auto& l : widgets.columnLists)
        l->repaint();
    focusActiveList();
}

void SampleBrowserController::followFavourites()
{
    // Acts only while open and only when the connection's counter differs from the last one seen.
    // It then reloads the favourites and repaints each column's area through the context.
    if (const auto favourites = context.connection.getFavouritesChangeCounter(); context.isOpen() && favourites != favouritesCounterSeen)
    {
        favouritesCounterSeen = favourites;
        state.favourites = context.connection.getFavouriteFolders();
        for (auto& list : widgets.columnLists)
            if (list != nullptr)
                context.repaint (list->getBounds());
    }
}

//==============================================================================
void SampleBrowserController::setActionAvailable (juce::Button& button, bool available)
{
    // Buttons are never disabled, so an unavailable action still reaches its onClick, and the
    // handlers cope with having nothing to do. Availability lives only in the button property and
    // the painting that reads it.
    button.setEnabled (true);
    // The repaint happens only when the value changes or the property is first set. Without the
    // contains test, a first call with true would match the default of true and never store the
    // property.
    if ((bool) button.getProperties().getWithDefault (ButtonProperties::browserActionAvailable, true) != available
        || ! button.getProperties().contains (ButtonProperties::browserActionAvailable))
    {
        button.getProperties().set (ButtonProperties::browserActionAvailable, available);
        button.repaint();
    }
}

void SampleBrowserController::updateActionStates()
{
    const auto currentIsFolder = files::isExistingFolder (state.currentFolder);
    const auto currentIsSearchable = currentIsFolder && files::isSearchableFolder (state.currentFolder);
    const auto parent = parentOf (state.currentFolder);

    // Files as recorded by the listing; "not in the BIN" as the sample code compares files.
    const auto fileNotInBin = [&] (const browserFiles::Entry& entry) { return ! entry.isFolder && ! bin.contains (entry.path); };

    // A folder deleted while shown, or one that cannot be searched, offers nothing to add.
    auto addSelected = false;
    // Add Selected becomes available when a selected row of the active column is a file not yet in
    // the BIN. Failing that, it uses the remembered selected file.
    if (currentIsSearchable && state.activeBrowserList >= 0 && state.activeBrowserList < numColumns)
    {
        const auto& entries = state.columnEntries[(size_t) state.activeBrowserList];
        const auto selected = widgets.columnLists[(size_t) state.activeBrowserList]->getSelectedRows();
        for (int i = 0; i < selected.size() && ! addSelected; ++i)
            if (const auto row = selected[i]; row >= 0 && (size_t) row < entries.size())
                addSelected = fileNotInBin (entries[(size_t) row]);
    }
    if (currentIsSearchable && ! addSelected && state.selectedBrowserFile.isNotEmpty())
        addSelected = ! bin.contains (state.selectedBrowserFile);

    auto addAll = false;
    // Add All looks only at the column showing the shown folder, and becomes available when it
    // holds at least one file not in the BIN.
    for (int k = 0; currentIsSearchable && k < numColumns && ! addAll; ++k)
        if (state.columnFolders[(size_t) k].isNotEmpty() && sameFolder (state.columnFolders[(size_t) k], state.currentFolder))
            for (const auto& entry : state.columnEntries[(size_t) k])
                if ((addAll = fileNotInBin (entry)))
                    break;

    // Back leads to the newest folder of the history that still exists.
    auto backAvailable = false;
    // The history is scanned from the newest entry down and stops at the first folder that still
    // exists.
    for (int i = state.browserHistory.size(); --i >= 0 && ! backAvailable;)
        backAvailable = files::isExistingFolder (state.browserHistory[i]);

    setActionAvailable (widgets.backButton, backAvailable);
    // UP from a folder that has gone leads to what is left of it.
    setActionAvailable (widgets.upButton, state.currentFolder.isNotEmpty() && ! sameFolder (parent, state.currentFolder)
                                              && (! currentIsFolder || files::isExistingFolder (parent)));
    setActionAvailable (widgets.placesButton, true);
    setActionAvailable (widgets.previewButton, true);
    setActionAvailable (widgets.addSelectedButton, addSelected);
    setActionAvailable (widgets.addAllButton, addAll);
    // Remove counts either a selection in the BIN list or the row the BIN model remembers.
    setActionAvailable (widgets.removeButton, widgets.binList->getNumSelectedRows() > 0 || bin.hasSelectedRow());
    setActionAvailable (widgets.clearButton, ! bin.isEmpty());
    // With an empty BIN, LOAD BIN stays available while the slot has files, because loading an
    // empty BIN clears the slot.
    setActionAvailable (widgets.loadBinButton, ! bin.isEmpty() || ! context.connection.getSelectedSampleFiles().isEmpty());
    setActionAvailable (widgets.closeButton, true);
}

//==============================================================================
juce::Rectangle<int> SampleBrowserController::getFavouriteStarBounds (int rowWidth, int rowHeight) const
{
    // The star is 17 scaled pixels wide and ends 18 scaled pixels from the row's right edge. For
    // example, at scale 1 and width 200, x is 200 - 18 - 17 = 165. A row too narrow for that puts
    // the star at x 0.
    const auto w = context.scaled (17);
    auto x = rowWidth - context.scaled (18) - w;
    if (x < 1)
        x = 0;
    return { x, 0, w, rowHeight };
}

void SampleBrowserController::updateHover (juce::Point<int> mouse)
{
    auto column = -1, row = -1;
    auto onStar = false;

    if (context.isOpen())
    {
        // The mouse is in the coordinates of the lists' parent. The first visible list containing
        // it decides, and only folder rows can be hovered.
        for (int k = 0; k < numColumns; ++k)
        {
            auto& list = *widgets.columnLists[(size_t) k];
            if (! list.isVisible() || ! list.getBounds().contains (mouse))
                continue;

            const auto local = mouse - list.getPosition();
            const auto r = list.getRowContainingPosition (local.x, local.y);
            const auto& entries = state.columnEntries[(size_t) k];
            if (r >= 0 && (size_t) r < entries.size() && entries[(size_t) r].isFolder)
            {
                column = k;
                row = r;
                const auto rowArea = list.getRowPosition (r, true);
                // The viewport's view width excludes a vertical scrollbar, so the star lines up
                // with the painted row rather than the list's full width.
                const auto width = list.getViewport() != nullptr ? list.getViewport()->getViewWidth() : list.getWidth();
                onStar = getFavouriteStarBounds (width, list.getRowHeight()).contains (local - rowArea.getPosition());
            }
            break;
        }
    }

    // When nothing changed, no repaint happens. Otherwise only the previously hovered row and the
    // new one are repainted, each clipped to its list.
    if (column == state.hoverColumn && row == state.hoverRow && onStar == state.hoverOnStar)
        return;

    const auto repaintRow = [this] (int k, int r)
    {
        if (k < 0 || r < 0)
            return;
        auto& list = *widgets.columnLists[(size_t) k];
        context.repaint (list.getRowPosition (r, true).translated (list.getX(), list.getY()).getIntersection (list.getBounds()));
    };

    repaintRow (state.hoverColumn, state.hoverRow);
    state.hoverColumn = column;
    state.hoverRow = row;
    state.hoverOnStar = onStar;
    repaintRow (column, row);
}

bool SampleBrowserController::hitTestFavouriteStar (int list, int row, juce::Point<int> positionInRow) const
{
    if (list < 0 || list >= numColumns || row < 0 || row >= getRowCount (list))
        return false;
    const auto& entry = state.columnEntries[(size_t) list][(size_t) row];
    // Only folder rows whose path can be a favourite have a star to hit.
    if (! entry.isFolder || ! browserFiles::canBeFavourite (entry.path) || widgets.columnLists[(size_t) list] == nullptr)
        return false;

    const auto& box = *widgets.columnLists[(size_t) list];
    const auto width = box.getViewport() != nullptr ? box.getViewport()->getViewWidth() : box.getWidth();
    return getFavouriteStarBounds (width, box.getRowHeight()).contains (positionInRow);
}

//==============================================================================
SampleBrowserController::Menu SampleBrowserController::buildPlacesMenu()
{
    Menu result;
    auto& menu = result.menu;
    const auto& current = state.currentFolder;
    auto& connection = context.connection;

    // Item ids encode the action: 8 toggles the shown folder's favourite, 1000+i opens favourite
    // i, 1 is the last loaded folder and 2..7 are the fixed places. paths maps each id to its
    // folder for menuItemChosen.
    if (files::isExistingFolder (current) && browserFiles::canBeFavourite (current))
    {
        menu.addItem (8, connection.isFavouriteFolder (current) ? "Remove current folder from Favorites" : "Add current folder to Favorites");
        result.paths[8] = current;
        menu.addSeparator();
    }

    const auto favourites = connection.getFavouriteFolders();
    for (int i = 0; i < favourites.size(); ++i)
    {
        menu.addItem (1000 + i, menuTextFor (favourites[i]));
        result.paths[1000 + i] = favourites[i];
    }
    if (! favourites.isEmpty())
        menu.addSeparator();

    if (const auto last = connection.getLastDirectory(); files::isExistingFolder (last))
    {
        menu.addItem (1, "Last loaded folder");
        result.paths[1] = last;
        menu.addSeparator();
    }

    // A place is listed only if its folder exists at the time the menu is built.
    const auto addPlace = [&] (int id, const juce::String& text, const juce::String& folder)
    {
        if (files::isExistingFolder (folder))
        {
            menu.addItem (id, text);
            result.paths[id] = folder;
        }
    };

    namespace places = platform;
    addPlace (2, "Home", places::homeFolder());
    addPlace (3, "Desktop", places::desktopFolder());
    addPlace (4, "Downloads", places::downloadsFolder());
    addPlace (5, "Documents", places::documentsFolder());
    menu.addSeparator();
    addPlace (6, "Volumes", places::volumesFolder());
    addPlace (7, "Root", places::rootFolder());
    return result;
}

SampleBrowserController::Menu SampleBrowserController::buildPathBarMenu() const
{
    Menu result;
    const auto& current = state.currentFolder;
    if (! files::isExistingFolder (current))
        return result;

    // The chain by cutting the text at its separators, root first.
    juce::StringArray chain;
    const juce::String separator (juce::File::getSeparatorString());
    // Unlike getAncestorFolders, this cuts the text itself. For example, "/Users/a" gives
    // "/Users", then "/", and "/" cut at 0 gives the separator itself, which ends the loop. The
    // result is "/", "/Users", "/Users/a". It also stops at the first part that does not exist, or
    // at a path with no separator.
    for (auto p = current; files::isExistingFolder (p);)
    {
        chain.insert (0, p);
        const auto cut = p.lastIndexOf (separator);
        const auto q = cut < 0 ? p : (cut == 0 ? separator : p.substring (0, cut));
        if (sameFolder (q, p))
            break;
        p = q;
    }

    for (int j = 0; j < chain.size(); ++j)
    {
        // Ids start at 100, and the shown folder's entry is ticked.
        result.menu.addItem (100 + j, menuTextFor (chain[j]), true, sameFolder (chain[j], current));
        result.paths[100 + j] = chain[j];
    }
    return result;
}

void SampleBrowserController::menuItemChosen (int id, const std::map<int, juce::String>& paths)
{
    const auto found = paths.find (id);
    // Id 0 is a dismissed menu. An id missing from the map is ignored too.
    if (id == 0 || found == paths.end())
        return;

    if (id == 8)
    {
        context.connection.toggleFavouriteFolder (found->second);
        state.favourites = context.connection.getFavouriteFolders();
        favouritesCounterSeen = context.connection.getFavouritesChangeCounter();
        for (auto& list : widgets.columnLists)
            list->repaint();
    }
    else if (files::isExistingFolder (found->second))
    {
        navigateTo (found->second, true, -1);
    }

    focusActiveList();
}

//==============================================================================
bool SampleBrowserController::addFiles (const juce::StringArray& filesToAdd)
{
    // The validator receives the list of paths to check before the BIN stages anything. A refusal
    // shows its toast and leaves the BIN list untouched.
    const auto outcome = bin.add (filesToAdd, [this] (const juce::StringArray& whole) { return context.connection.prevalidateBinFiles (whole); });
    if (! outcome.added)
    {
        context.toast (outcome.toast);
        return false;
    }

    // The selection reaches the list's model as a user's would: the added file becomes the BIN's
    // selected row (and is previewed with auto-preview on).
    auto& binList = *widgets.binList;
    binList.updateContent();
    binList.deselectAllRows();
    if (outcome.firstAddedRow >= 0)
    {
        bin.setSelectedRow (outcome.firstAddedRow);
        binList.selectRow (outcome.firstAddedRow);
    }
    binList.repaint();

    context.toast (outcome.toast);
    return true;
}

void SampleBrowserController::addSelectedFiles()
{
    // The active list is captured first so it can be restored after the BIN's callbacks move it. A
    // vanished shown folder ends the action, because its selected rows no longer match the disk.
    const auto active = state.activeBrowserList;
    if (leaveVanishedFolder())
        return;

    // The selected file rows as the listing recorded them; addFiles checks each file it may stage.
    juce::StringArray list;
    if (active >= 0 && active < numColumns && widgets.columnLists[(size_t) active] != nullptr)
    {
        const auto& entries = state.columnEntries[(size_t) active];
        const auto selected = widgets.columnLists[(size_t) active]->getSelectedRows();
        for (int i = 0; i < selected.getNumRanges(); ++i)
        {
            // Each selected range is clipped to the column's entries, so rows beyond the listing
            // are never read.
            const auto range = selected.getRange (i).getIntersectionWith ({ 0, (int) entries.size() });
            for (auto row = range.getStart(); row < range.getEnd(); ++row)
                if (! entries[(size_t) row].isFolder)
                    list.add (entries[(size_t) row].path);
        }
    }

    // With no selected file rows, the remembered selected file is used instead.
    if (list.isEmpty() && state.selectedBrowserFile.isNotEmpty())
        list.add (state.selectedBrowserFile);

    stageKeepingActiveList (list, active);
}

void SampleBrowserController::addAllFiles()
{
    const auto active = state.activeBrowserList;
    if (leaveVanishedFolder())
        return;

    // The folder read anew, as a column lists it: its visible sample files, each once.
    juce::StringArray list;
    for (const auto& entry : files::listFolder (state.currentFolder))
        if (! entry.isFolder)
            list.add (entry.path);

    stageKeepingActiveList (list, active);
}

void SampleBrowserController::stageKeepingActiveList (const juce::StringArray& list, int activeList)
{
    // The BIN list's callbacks move the active list: it is put back.
    addFiles (list);
    state.activeBrowserList = activeList;
    updateActionStates();
    focusActiveList();
}

void SampleBrowserController::removeSelectedRows()
{
    const auto active = state.activeBrowserList;
    auto& binList = *widgets.binList;

    // The selection is copied before removal, because removing rows changes the list's selection.
    juce::Array<int> rows;
    const auto selected = binList.getSelectedRows();
    for (int i = 0; i < selected.size(); ++i)
        rows.add (selected[i]);

    if (bin.removeRows (rows))
    {
        const auto keep = bin.getSelectedRow();
        binList.updateContent();
        binList.deselectAllRows();
        // The kept row is selected in the list only while the BIN is the active list.
        if (active == -1 && keep >= 0)
            binList.selectRow (keep);
        bin.setSelectedRow (keep); // the deselection reached the model; the row stays remembered
        binList.repaint();
    }

    state.activeBrowserList = active;
    updateActionStates();
    focusActiveList();
}

void SampleBrowserController::clearBin()
{
    const auto active = state.activeBrowserList;

    bin.clear();
    widgets.binList->updateContent();
    widgets.binList->deselectAllRows();
    widgets.binList->repaint();

    state.activeBrowserList = active;
    updateActionStates();
    focusActiveList();
}

void SampleBrowserController::loadBinClicked()
{
    // The same test as LOAD BIN's availability. If it passes, the context closes the browser and
    // loads; otherwise focus returns to the lists.
    if (! bin.isEmpty() || ! context.connection.getSelectedSampleFiles().isEmpty())
        context.closeLoadingBin();
    else
        focusActiveList();
}

//==============================================================================
juce::StringArray SampleBrowserController::readActiveSlotFiles()
{
    // Both lists are remembered so slotFilesChangedSinceRead can compare them later.
    binSourceFiles = context.connection.getSelectedSampleFiles();
    binSourceUnloadedFiles = context.connection.getActiveSlotUnloadedFiles();
    return BinModel::filesForBin (binSourceFiles, binSourceUnloadedFiles);
}

void SampleBrowserController::refillFromActiveSlot()
{
    bin.replaceFiles (readActiveSlotFiles(), binSourceUnloadedFiles);
    widgets.binList->updateContent();
    widgets.binList->repaint();
}

bool SampleBrowserController::slotFilesChangedSinceRead() const
{
    return context.connection.getSelectedSampleFiles() != binSourceFiles
           || context.connection.getActiveSlotUnloadedFiles() != binSourceUnloadedFiles;
}

bool SampleBrowserController::loadBinIntoMatrix (LoadReport* reportOut)
{
    auto& connection = context.connection;
    // An out-of-range active slot is clamped to 0..3.
    const auto slot = juce::jlimit (0, numSlots - 1, connection.getActiveSlot());

    if (bin.isEmpty())
    {
        // The slot is emptied: one undo step, taken under the processor's loading lock like any table edit.
        connection.clearSlotCells (slot);
        connection.stopPreview();
        context.slotCleared();

        if (reportOut != nullptr)
            *reportOut = LoadReport {};
        return true;
    }

    const auto& binFiles = bin.getFiles();
    // The folder recorded as last loaded is the shown folder if it exists. Otherwise it is the
    // parent of the BIN's first file when that path is absolute, and empty if not.
    const auto folder = files::isExistingFolder (state.currentFolder)
                            ? state.currentFolder
                            : (juce::File::isAbsolutePath (binFiles[0]) ? juce::File (binFiles[0]).getParentDirectory().getFullPathName()
                                                                         : juce::String());
    LoadReport report;
    auto ok = false;
    context.editSlot (slot, [&]
    {
        // The slot's files that did not load and are still in the BIN stay in the slot, waiting for them.
        ok = connection.loadBinIntoActiveSlot (bin.getFilesToLoad(), bin.getUnloadedEntries(), &report);
        // Only a successful load updates the last directory and refills the BIN from what the slot
        // now holds.
        if (ok)
        {
            connection.setLastDirectory (folder);
            refillFromActiveSlot();
        }
        return ok;
    });

    // The report is copied out whether or not the load succeeded.
    if (reportOut != nullptr)
        sampleValidation::copyLoadReport (*reportOut, report);
    return ok;
}

//==============================================================================
juce::StringArray SampleBrowserController::keepDroppedSampleFiles (const juce::StringArray& dropped)
{
    juce::StringArray kept;
    for (const auto& path : dropped)
    {
        // Only an absolute path can be a juce::File; a relative one would be resolved against whatever
        // folder the host happens to run in.
        if (! juce::File::isAbsolutePath (path))
            continue;

        // A sample file the drop cannot use (a name with a control character or a line break, a FIFO) is
        // kept too: the BIN and the matrix refuse it and tell why, instead of losing it without a word.
        const auto normalised = juce::File (path).getFullPathName();
        if (files::isSupportedSampleFile (normalised)
            || (files::hasSupportedExtension (normalised) && juce::File (normalised).existsAsFile()))
            kept.add (normalised);
    }
    return kept;
}

bool SampleBrowserController::isDragInteresting (const juce::StringArray& dragged)
{
    // The answer is cached per list of dragged files and recomputed only when the list differs or
    // the cache was reset.
    if (! dragInterest.has_value() || dragged != dragFiles)
    {
        dragFiles = dragged;
        dragInterest = ! keepDroppedSampleFiles (dragged).isEmpty();
    }
    return *dragInterest;
}

bool SampleBrowserController::isInterestedInFileDrag (const juce::StringArray& dragged)
{
    // The framework asks before the drag enters (and again whenever the component under it changes):
    // outside a drag the answer is decided anew, and the entry that follows takes it over.
    if (! dragIsInside)
        dragInterest.reset();
    return isDragInteresting (dragged);
}

void SampleBrowserController::dragEntered (const juce::StringArray& dragged)
{
    // The entry takes over the interest already decided, and dragIsInside keeps later queries from
    // resetting it.
    isDragInteresting (dragged);
    dragIsInside = true;
}

void SampleBrowserController::forgetDrag()
{
    // Everything is cleared so the next drag starts with no cached answer.
    dragInterest.reset();
    dragFiles.clear();
    dragIsInside = false;
}

void SampleBrowserController::stageDroppedFiles (const juce::StringArray& kept)
{
    // Unlike stageKeepingActiveList, this leaves the active list and the focus where the BIN's
    // callbacks put them.
    addFiles (kept);
    updateActionStates();
}
} // namespace vantrelo
