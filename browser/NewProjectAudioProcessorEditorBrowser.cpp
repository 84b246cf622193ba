// The sample browser's state and rules: navigation over the folder chain, the four columns, history, UP,
// the PLACES and path-bar menus, favourites, clicks, keys, hover and the action states. Message thread.
#include "editor/NewProjectAudioProcessorEditor.h"

#include "editor/EditorLookAndFeels.h"
#include "platform/FileNameBytes.h"
#include "platform/PlatformPlaces.h"
#include "samples/SampleValidation.h"
#include "samples/SlotMatrix.h"

namespace files = vantrelo::browserFiles;

namespace
{
bool sameFolder (const juce::String& a, const juce::String& b)
{
    return a.compareIgnoreCase (b) == 0;
}

juce::String parentOf (const juce::String& folder)
{
    return juce::File (folder).getParentDirectory().getFullPathName();
}

juce::String menuTextFor (const juce::String& folder)
{
    auto name = juce::File (folder).getFileName();
    if (name.isEmpty())
        name = folder;
    return name.isEmpty() ? juce::String ("/") : vantrelo::fileNameBytes::displayText (name);
}

// The BIN holds a path once, ignoring case.
bool binHolds (const juce::StringArray& bin, const juce::String& path)
{
    return NewProjectAudioProcessorEditor::indexOfPathIgnoreCase (bin, path) >= 0;
}
} // namespace

//==============================================================================
int NewProjectAudioProcessorEditor::getBrowserRowCount (int list) const noexcept
{
    if (list == -1)
        return browserState.binFiles.size();
    if (list >= 0 && list < numBrowserColumns)
        return (int) browserState.columnEntries[(size_t) list].size();
    return 0;
}

bool NewProjectAudioProcessorEditor::isSupportedSampleFile (const juce::String& path)
{
    return files::isSupportedSampleFile (path);
}

bool NewProjectAudioProcessorEditor::isHiddenEntry (const juce::String& path)
{
    return files::isHiddenEntry (path);
}

juce::StringArray NewProjectAudioProcessorEditor::getBrowserRowPaths (int listIndex) const
{
    if (listIndex == -1)
        return browserState.binFiles;

    juce::StringArray paths;
    if (listIndex >= 0 && listIndex < numBrowserColumns)
        for (const auto& entry : browserState.columnEntries[(size_t) listIndex])
            paths.add (entry.path);
    return paths;
}

std::vector<bool> NewProjectAudioProcessorEditor::getBrowserFolderRows (int listIndex) const
{
    std::vector<bool> folders;
    if (listIndex >= 0 && listIndex < numBrowserColumns)
        for (const auto& entry : browserState.columnEntries[(size_t) listIndex])
            folders.push_back (entry.isFolder);
    return folders;
}

//==============================================================================
void NewProjectAudioProcessorEditor::wireSampleBrowser()
{
    samplesButton.onClick = [this]
    {
        if (browserOpen)
            closeSampleBrowser (false);
        else
            openSampleBrowser();
    };

    backButton.onClick = [this]
    {
        // A folder deleted since it was left costs no step: the newest that still exists is shown.
        auto& history = browserState.browserHistory;
        while (! history.isEmpty())
        {
            const auto folder = history[history.size() - 1];
            history.remove (history.size() - 1);
            if (files::isExistingFolder (folder))
            {
                navigateBrowserTo (folder, false, -1);
                break;
            }
        }
        if (history.isEmpty())
            leaveVanishedFolder();
        updateBrowserActionStates();
        focusActiveBrowserList();
    };

    upButton.onClick = [this]
    {
        if (! leaveVanishedFolder())
            navigateBrowserTo (parentOf (browserState.currentFolder), true, -1);
        focusActiveBrowserList();
    };

    placesButton.onClick = [this] { showPlacesMenu(); };
    previewButton.onClick = [this]
    {
        browserState.autoPreview = previewButton.getToggleState();
        previewButton.setButtonText ("PREVIEW"); // the toggle state shows on/off; the text never changes
        focusActiveBrowserList();
    };
    pathBar.onClick = [this] { showPathBarMenu(); };
    closeBrowserButton.onClick = [this] { closeSampleBrowser (false); };
    wireBinActions();
}

//==============================================================================
juce::StringArray NewProjectAudioProcessorEditor::getAncestorFolders (const juce::String& folder)
{
    auto current = folder;
    if (! files::isExistingFolder (current))
        current = vantrelo::platform::homeFolder();

    juce::StringArray chain;
    while (files::isExistingFolder (current))
    {
        chain.insert (0, current);
        const auto parent = parentOf (current);
        if (sameFolder (parent, current))
            break;
        current = parent;
    }

    if (chain.isEmpty())
        chain.add (vantrelo::platform::homeFolder());
    return chain;
}

void NewProjectAudioProcessorEditor::navigateBrowserTo (const juce::String& folder, bool pushHistory, int column)
{
    if (! files::isExistingFolder (folder))
        return;

    auto& state = browserState;
    if (! sameFolder (folder, state.currentFolder))
    {
        if (pushHistory && files::isExistingFolder (state.currentFolder))
            state.browserHistory.add (state.currentFolder);
        state.selectedBrowserFile.clear();
    }

    state.currentFolder = folder;
    const auto chain = getAncestorFolders (folder);
    const auto n = chain.size();

    if (column < 0 || column > 2)
    {
        state.firstChainIndex = juce::jmax (0, n - 4);
    }
    else
    {
        auto parentIndex = -1;
        const auto parent = parentOf (folder);
        for (int i = 0; i < n; ++i)
            if (sameFolder (chain[i], parent))
                parentIndex = i;

        const auto first = parentIndex >= 0 ? parentIndex - column : state.firstChainIndex;
        state.firstChainIndex = juce::jlimit (0, juce::jmax (0, n - 1), first);
    }

    rebuildBrowserColumns();
    updateBrowserActionStates();
    if (browserOpen)
        layoutSampleBrowser();
}

bool NewProjectAudioProcessorEditor::leaveVanishedFolder()
{
    const auto gone = browserState.currentFolder;
    if (gone.isEmpty() || files::isExistingFolder (gone))
        return false;

    auto parent = gone;
    for (auto up = parentOf (parent); ! sameFolder (up, parent); up = parentOf (parent))
    {
        parent = up;
        if (files::isExistingFolder (parent))
            break;
    }
    if (! files::isExistingFolder (parent))
        parent = vantrelo::platform::homeFolder();

    browserState.selectedBrowserFile.clear();
    navigateBrowserTo (parent, false, -1);
    showBrowserToast ("Folder \"" + menuTextFor (gone) + "\" no longer exists. Showing \"" + menuTextFor (browserState.currentFolder) + "\".");
    return true;
}

void NewProjectAudioProcessorEditor::rebuildBrowserColumns()
{
    auto& state = browserState;
    const auto chain = getAncestorFolders (state.currentFolder);
    const auto n = chain.size();
    state.firstChainIndex = state.firstChainIndex >= 0 ? juce::jmin (state.firstChainIndex, juce::jmax (0, n - 1)) : 0;

    state.hoverColumn = -1;
    state.hoverRow = -1;
    state.hoverOnStar = false;
    state.browserRebuilding = true;
    state.favourites = connection.getFavouriteFolders();

    for (int k = 0; k < numBrowserColumns; ++k)
    {
        auto& entries = state.columnEntries[(size_t) k];
        entries.clear();
        state.columnFolders[(size_t) k].clear();
        auto selected = -1;

        if (state.firstChainIndex + k < n)
        {
            const auto folder = chain[state.firstChainIndex + k];
            state.columnFolders[(size_t) k] = folder;
            entries = files::listFolder (folder);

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
                    if (! entries[i].isFolder && vantrelo::slotMatrix::isSameFile (entries[i].path, state.selectedBrowserFile))
                        selected = (int) i;
            }
        }

        state.columnSelectedRows[(size_t) k] = selected;
        if (auto& list = columnLists[(size_t) k])
        {
            list->updateContent();
            list->deselectAllRows();
            if (selected >= 0)
                list->selectRow (selected, false, true);
            list->repaint();
        }
    }

    state.browserRebuilding = false;
    pathBar.setText (vantrelo::fileNameBytes::displayText (state.currentFolder));
}

//==============================================================================
void NewProjectAudioProcessorEditor::openSampleBrowser()
{
    auto& state = browserState;
    juce::String start;
    const juce::StringArray candidates { state.currentFolder, connection.getLastDirectory(), vantrelo::platform::rootFolder(),
                                         vantrelo::platform::homeFolder() };
    for (const auto& candidate : candidates)
    {
        if (files::isExistingFolder (candidate))
        {
            start = candidate;
            break;
        }
    }

    aboutOpen = false;
    linkDropDown.close();

    browserOpen = true;
    favouritesCounterSeen = connection.getFavouritesChangeCounter();
    setMatrixToolbarVisible (false); // at once, not only on the next tick: the panel covers the toolbar
    browserToast = {};

    // The BIN starts as the active slot's files.
    state.binFiles = readActiveSlotFilesForBin();
    if (state.binSelectedRow >= state.binFiles.size())
        state.binSelectedRow = state.binFiles.size() - 1;

    state.browserHistory.clear();
    navigateBrowserTo (start, false, -1);
    layoutSampleBrowser();

    for (juce::Component* widget : { (juce::Component*) &browserTitle, (juce::Component*) &pathBar, (juce::Component*) &backButton,
                                     (juce::Component*) &upButton, (juce::Component*) &placesButton, (juce::Component*) &previewButton,
                                     (juce::Component*) &addSelectedButton, (juce::Component*) &addAllButton, (juce::Component*) &removeButton,
                                     (juce::Component*) &clearButton, (juce::Component*) &binCaption, (juce::Component*) &loadBinButton,
                                     (juce::Component*) &closeBrowserButton })
        widget->setVisible (true);

    for (auto& list : columnLists)
        list->setVisible (true);

    binList->setVisible (true);
    binList->updateContent();
    binList->deselectAllRows();
    if (state.binSelectedRow >= 0)
        binList->selectRow (state.binSelectedRow);

    if (columnLists[0]->isShowing())
        columnLists[0]->grabKeyboardFocus();

    updateBrowserActionStates();
    repaintArea (layout.overlay);
}

void NewProjectAudioProcessorEditor::closeSampleBrowser (bool loadFirst)
{
    if (loadFirst)
    {
        // A load that failed, skipped files or was too large keeps the browser open with its report.
        vantrelo::LoadReport report;
        const auto ok = loadBinIntoMatrix (&report);
        if ((! ok && ! browserState.binFiles.isEmpty()) || report.skippedCount > 0 || report.binTooLarge)
        {
            showBrowserToast (formatBinStatusMessage (report, "Loaded", -1));
            return;
        }
    }

    browserOpen = false;
    browserDropHighlight = false;
    binFrameBounds = {};
    browserState.hoverColumn = -1;
    browserState.hoverRow = -1;
    browserState.hoverOnStar = false;
    setMatrixToolbarVisible (! aboutOpen && aboutAmount <= 0.01f);
    repaintOverlay();
}

void NewProjectAudioProcessorEditor::releaseClosedBrowserColumns()
{
    auto& state = browserState;
    state.browserHistory.clear();
    for (int k = 0; k < numBrowserColumns; ++k)
    {
        if (state.columnEntries[(size_t) k].empty())
            continue;

        state.columnEntries[(size_t) k].clear();
        state.columnEntries[(size_t) k].shrink_to_fit();
        state.columnSelectedRows[(size_t) k] = -1;
        columnLists[(size_t) k]->updateContent();
    }
}

//==============================================================================
void NewProjectAudioProcessorEditor::browserItemClicked (int list, int row, bool addToBin, bool openFolder)
{
    auto& state = browserState;
    if (state.browserRebuilding)
        return;

    const auto preview = [this] (const juce::String& path)
    {
        juce::String message;
        if (! connection.previewFile (path, &message))
            showBrowserToast (message);
    };

    if (list == -1)
    {
        state.activeBrowserList = -1;
        state.binSelectedRow = row >= 0 && row < state.binFiles.size() ? row : -1;
        if (state.autoPreview && state.binSelectedRow >= 0)
            preview (state.binFiles[state.binSelectedRow]);
        updateBrowserActionStates();
        return;
    }

    if (list < 0 || list >= numBrowserColumns)
        return;

    state.activeBrowserList = list;
    const auto& entries = state.columnEntries[(size_t) list];
    if ((size_t) (unsigned) row >= entries.size())
        return;

    // The column's folder may have gone since it was listed: the browser moves to what is left of it.
    if (sameFolder (state.columnFolders[(size_t) list], state.currentFolder) && leaveVanishedFolder())
        return;

    state.columnSelectedRows[(size_t) list] = row;
    const auto entry = entries[(size_t) row];

    if (entry.isFolder)
    {
        state.selectedBrowserFile.clear();
        if (openFolder)
        {
            navigateBrowserTo (entry.path, true, list < 3 ? list : -1);
            return;
        }
        pathBar.setText (vantrelo::fileNameBytes::displayText (state.currentFolder));
    }
    else
    {
        // The file is checked again before anything acts on it: it may have gone since the listing, or
        // sit in a folder that can be read but not searched. It is then told as unreadable.
        if (! files::isSupportedSampleFile (entry.path))
        {
            namespace validation = vantrelo::sampleValidation;
            showBrowserToast (validation::skipMessage (entry.path, validation::unreadableTail()));
            updateBrowserActionStates();
            return;
        }

        state.selectedBrowserFile = entry.path;
        pathBar.setText (vantrelo::fileNameBytes::displayText (state.currentFolder));
        if (state.autoPreview)
            preview (entry.path);

        if (addToBin)
        {
            addFilesToBin ({ entry.path });
            state.activeBrowserList = list;
            updateBrowserActionStates();
            focusActiveBrowserList();
            return;
        }
    }

    updateBrowserActionStates();
}

void NewProjectAudioProcessorEditor::browserItemDoubleClicked (int list, int row, bool addFileToBin)
{
    if (browserState.browserRebuilding)
        return;

    if (list == -1)
    {
        browserItemClicked (-1, row, addFileToBin, false);
        return;
    }

    if (row < 0 || row >= getBrowserRowCount (list))
        return;

    if (browserState.columnEntries[(size_t) list][(size_t) row].isFolder)
        browserItemClicked (list, row, false, true);
    else if (addFileToBin)
        browserItemClicked (list, row, true, false);
}

void NewProjectAudioProcessorEditor::browserListClicked (int list, int row, juce::Point<int> positionInRow)
{
    if (hitTestFavouriteStar (list, row, positionInRow))
    {
        connection.toggleFavouriteFolder (browserState.columnEntries[(size_t) list][(size_t) row].path);
        browserState.favourites = connection.getFavouriteFolders();
        favouritesCounterSeen = connection.getFavouritesChangeCounter();
        for (auto& l : columnLists)
            l->repaint();
        focusActiveBrowserList();
        return;
    }

    if (browserState.browserRebuilding)
        return;

    if (list == -1)
        browserItemClicked (-1, row, false, false);
    else if (row >= 0 && row < getBrowserRowCount (list) && browserState.columnEntries[(size_t) list][(size_t) row].isFolder)
        browserItemClicked (list, row, false, true);
}

void NewProjectAudioProcessorEditor::browserReturnKeyPressed (int list, int row)
{
    if (browserState.browserRebuilding)
        return;

    if (list == -1)
        browserItemClicked (-1, row, true, false);
    else if (row >= 0 && row < getBrowserRowCount (list))
    {
        if (browserState.columnEntries[(size_t) list][(size_t) row].isFolder)
            browserItemClicked (list, row, false, true);
        else
            browserItemClicked (list, row, true, false);
    }
}

void NewProjectAudioProcessorEditor::focusActiveBrowserList()
{
    if (! browserOpen)
        return;

    const auto active = browserState.activeBrowserList;
    auto* list = active == -1 ? binList.get() : (active >= 0 && active < numBrowserColumns ? columnLists[(size_t) active].get() : nullptr);
    if (list == nullptr || ! list->isShowing())
    {
        list = nullptr;
        for (int k = numBrowserColumns - 1; k >= 0 && list == nullptr; --k)
            if (browserState.columnSelectedRows[(size_t) k] >= 0 && columnLists[(size_t) k]->isShowing())
                list = columnLists[(size_t) k].get();
        if (list == nullptr && columnLists[0]->isShowing())
            list = columnLists[0].get();
    }

    if (list != nullptr)
        list->grabKeyboardFocus();
}

//==============================================================================
void NewProjectAudioProcessorEditor::setBrowserActionAvailable (juce::Button& button, bool available)
{
    button.setEnabled (true);
    if ((bool) button.getProperties().getWithDefault (vantrelo::ButtonProperties::browserActionAvailable, true) != available
        || ! button.getProperties().contains (vantrelo::ButtonProperties::browserActionAvailable))
    {
        button.getProperties().set (vantrelo::ButtonProperties::browserActionAvailable, available);
        button.repaint();
    }
}

void NewProjectAudioProcessorEditor::updateBrowserActionStates()
{
    const auto& state = browserState;
    const auto currentIsFolder = files::isExistingFolder (state.currentFolder);
    const auto currentIsSearchable = currentIsFolder && files::isSearchableFolder (state.currentFolder);
    const auto parent = parentOf (state.currentFolder);

    // Files as recorded by the listing; "not in the BIN" as the sample code compares files.
    const auto fileNotInBin = [&] (const vantrelo::browserFiles::Entry& entry)
    { return ! entry.isFolder && ! binHolds (state.binFiles, entry.path); };

    // A folder deleted while shown, or one that cannot be searched, offers nothing to add.
    auto addSelected = false;
    if (currentIsSearchable && state.activeBrowserList >= 0 && state.activeBrowserList < numBrowserColumns)
    {
        const auto& entries = state.columnEntries[(size_t) state.activeBrowserList];
        const auto selected = columnLists[(size_t) state.activeBrowserList]->getSelectedRows();
        for (int i = 0; i < selected.size() && ! addSelected; ++i)
            if (const auto row = selected[i]; row >= 0 && (size_t) row < entries.size())
                addSelected = fileNotInBin (entries[(size_t) row]);
    }
    if (currentIsSearchable && ! addSelected && state.selectedBrowserFile.isNotEmpty())
        addSelected = ! binHolds (state.binFiles, state.selectedBrowserFile);

    auto addAll = false;
    for (int k = 0; currentIsSearchable && k < numBrowserColumns && ! addAll; ++k)
        if (state.columnFolders[(size_t) k].isNotEmpty() && sameFolder (state.columnFolders[(size_t) k], state.currentFolder))
            for (const auto& entry : state.columnEntries[(size_t) k])
                if ((addAll = fileNotInBin (entry)))
                    break;

    // Back leads to the newest folder of the history that still exists.
    auto backAvailable = false;
    for (int i = state.browserHistory.size(); --i >= 0 && ! backAvailable;)
        backAvailable = files::isExistingFolder (state.browserHistory[i]);

    setBrowserActionAvailable (backButton, backAvailable);
    // UP from a folder that has gone leads to what is left of it.
    setBrowserActionAvailable (upButton, state.currentFolder.isNotEmpty() && ! sameFolder (parent, state.currentFolder)
                                             && (! currentIsFolder || files::isExistingFolder (parent)));
    setBrowserActionAvailable (placesButton, true);
    setBrowserActionAvailable (previewButton, true);
    setBrowserActionAvailable (addSelectedButton, addSelected);
    setBrowserActionAvailable (addAllButton, addAll);
    setBrowserActionAvailable (removeButton, binList->getNumSelectedRows() > 0
                                                 || (state.binSelectedRow >= 0 && state.binSelectedRow < state.binFiles.size()));
    setBrowserActionAvailable (clearButton, ! state.binFiles.isEmpty());
    setBrowserActionAvailable (loadBinButton, ! state.binFiles.isEmpty() || ! connection.getSelectedSampleFiles().isEmpty());
    setBrowserActionAvailable (closeBrowserButton, true);
}

//==============================================================================
void NewProjectAudioProcessorEditor::updateBrowserHover (juce::Point<int> mouse)
{
    auto column = -1, row = -1;
    auto onStar = false;

    if (browserOpen)
    {
        for (int k = 0; k < numBrowserColumns; ++k)
        {
            auto& list = *columnLists[(size_t) k];
            if (! list.isVisible() || ! list.getBounds().contains (mouse))
                continue;

            const auto local = mouse - list.getPosition();
            const auto r = list.getRowContainingPosition (local.x, local.y);
            const auto& entries = browserState.columnEntries[(size_t) k];
            if (r >= 0 && (size_t) r < entries.size() && entries[(size_t) r].isFolder)
            {
                column = k;
                row = r;
                const auto rowArea = list.getRowPosition (r, true);
                const auto width = list.getViewport() != nullptr ? list.getViewport()->getViewWidth() : list.getWidth();
                onStar = getFavouriteStarBounds (width, list.getRowHeight()).contains (local - rowArea.getPosition());
            }
            break;
        }
    }

    auto& state = browserState;
    if (column == state.hoverColumn && row == state.hoverRow && onStar == state.hoverOnStar)
        return;

    const auto repaintRow = [this] (int k, int r)
    {
        if (k < 0 || r < 0)
            return;
        auto& list = *columnLists[(size_t) k];
        repaintArea (list.getRowPosition (r, true).translated (list.getX(), list.getY()).getIntersection (list.getBounds()));
    };

    repaintRow (state.hoverColumn, state.hoverRow);
    state.hoverColumn = column;
    state.hoverRow = row;
    state.hoverOnStar = onStar;
    repaintRow (column, row);
}

bool NewProjectAudioProcessorEditor::hitTestFavouriteStar (int list, int row, juce::Point<int> positionInRow) const
{
    if (list < 0 || list >= numBrowserColumns || row < 0 || row >= getBrowserRowCount (list))
        return false;
    const auto& entry = browserState.columnEntries[(size_t) list][(size_t) row];
    if (! entry.isFolder || ! vantrelo::browserFiles::canBeFavourite (entry.path) || columnLists[(size_t) list] == nullptr)
        return false;

    const auto& box = *columnLists[(size_t) list];
    const auto width = box.getViewport() != nullptr ? box.getViewport()->getViewWidth() : box.getWidth();
    return getFavouriteStarBounds (width, box.getRowHeight()).contains (positionInRow);
}

//==============================================================================
NewProjectAudioProcessorEditor::BrowserMenu NewProjectAudioProcessorEditor::buildPlacesMenu()
{
    BrowserMenu result;
    auto& menu = result.menu;
    const auto& current = browserState.currentFolder;

    if (files::isExistingFolder (current) && vantrelo::browserFiles::canBeFavourite (current))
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

    const auto addPlace = [&] (int id, const juce::String& text, const juce::String& folder)
    {
        if (files::isExistingFolder (folder))
        {
            menu.addItem (id, text);
            result.paths[id] = folder;
        }
    };

    namespace places = vantrelo::platform;
    addPlace (2, "Home", places::homeFolder());
    addPlace (3, "Desktop", places::desktopFolder());
    addPlace (4, "Downloads", places::downloadsFolder());
    addPlace (5, "Documents", places::documentsFolder());
    menu.addSeparator();
    addPlace (6, "Volumes", places::volumesFolder());
    addPlace (7, "Root", places::rootFolder());
    return result;
}

NewProjectAudioProcessorEditor::BrowserMenu NewProjectAudioProcessorEditor::buildPathBarMenu() const
{
    BrowserMenu result;
    const auto& current = browserState.currentFolder;
    if (! files::isExistingFolder (current))
        return result;

    // The chain by cutting the text at its separators, root first.
    juce::StringArray chain;
    const juce::String separator (juce::File::getSeparatorString());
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
        result.menu.addItem (100 + j, menuTextFor (chain[j]), true, sameFolder (chain[j], current));
        result.paths[100 + j] = chain[j];
    }
    return result;
}

std::function<void (int)> NewProjectAudioProcessorEditor::makeBrowserMenuCallback (std::map<int, juce::String> itemPaths)
{
    return [safe = juce::Component::SafePointer<NewProjectAudioProcessorEditor> (this), paths = std::move (itemPaths)] (int id)
    {
        if (auto* editor = safe.getComponent())
            editor->browserMenuItemChosen (id, paths);
    };
}

void NewProjectAudioProcessorEditor::showPlacesMenu()
{
    auto built = buildPlacesMenu();
    built.menu.setLookAndFeel (&sampleBrowserPopupLookAndFeel);
    built.menu.showMenuAsync (juce::PopupMenu::Options()
                                  .withTargetComponent (&placesButton)
                                  .withStandardItemHeight (scaledInt (22))
                                  .withMinimumWidth (scaledInt (150)),
                              makeBrowserMenuCallback (std::move (built.paths)));
}

void NewProjectAudioProcessorEditor::showPathBarMenu()
{
    auto built = buildPathBarMenu();
    if (built.paths.empty())
        return;

    built.menu.setLookAndFeel (&sampleBrowserPopupLookAndFeel);
    built.menu.showMenuAsync (juce::PopupMenu::Options()
                                  .withTargetComponent (&pathBar)
                                  .withStandardItemHeight (scaledInt (22))
                                  .withMinimumWidth (scaledInt (180)),
                              makeBrowserMenuCallback (std::move (built.paths)));
}

void NewProjectAudioProcessorEditor::browserMenuItemChosen (int id, const std::map<int, juce::String>& paths)
{
    const auto found = paths.find (id);
    if (id == 0 || found == paths.end())
        return;

    if (id == 8)
    {
        connection.toggleFavouriteFolder (found->second);
        browserState.favourites = connection.getFavouriteFolders();
        favouritesCounterSeen = connection.getFavouritesChangeCounter();
        for (auto& list : columnLists)
            list->repaint();
    }
    else if (files::isExistingFolder (found->second))
    {
        navigateBrowserTo (found->second, true, -1);
    }

    focusActiveBrowserList();
}
