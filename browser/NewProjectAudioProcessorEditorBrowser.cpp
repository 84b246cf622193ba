// The editor's side of the sample browser: its controller made and wired, opening and closing it with the
// overlay, showing its menus; the browser's entry points forward to the controller
// (browser/SampleBrowserController.h). Message thread.
#include "editor/NewProjectAudioProcessorEditor.h"

#include "browser/BrowserFolderListing.h"

namespace files = vantrelo::browserFiles;

//==============================================================================
vantrelo::SampleBrowserController::Widgets NewProjectAudioProcessorEditor::makeSampleBrowserWidgets()
{
    // The widgets are handed to the controller in this fixed order, and the braced return binds
    // them to the fields of SampleBrowserController::Widgets by position, so reordering this list
    // would hand the controller the wrong button for a field.
    return { pathBar,   backButton, upButton,        previewButton, addSelectedButton, addAllButton, removeButton,
             clearButton, loadBinButton, closeBrowserButton, placesButton, columnLists, binList };
}

vantrelo::SampleBrowserController::Context NewProjectAudioProcessorEditor::makeSampleBrowserContext()
{
    // Instead of the editor itself, the controller gets these callbacks, and each one captures
    // this. They are valid only while the editor exists, and each call reaches the editor's
    // current state, such as browserOpen, at the moment it runs.
    return { connection,
             [this] (const juce::String& text) { showBrowserToast (text); },
             [this] (juce::Rectangle<int> area) { repaintArea (area); },
             [this] (int base) { return scaledInt (base); },
             [this] { return browserOpen; },
             [this] { layoutSampleBrowser(); },
             [this] { closeSampleBrowser (true); },
             [this] { refreshAfterMatrixEdit(); },
             [this] (int slot, const std::function<bool()>& edit)
             {
                 // The slot is captured before the edit runs, so afterMatrixEdit receives its
                 // state from before the change. When edit() returns false, the snapshot is
                 // dropped and nothing follows.
                 const auto snapshot = snapshotMatrixSlot (slot);
                 if (edit())
                     afterMatrixEdit (snapshot, slot);
             },
             []
             {
                 // The press the framework is delivering, or delivered last.
                 auto& desktop = juce::Desktop::getInstance();
                 // The click counter, the multi-click count and the dragging flag all come from
                 // the main mouse source, so the controller can tell a single click from a double
                 // click or a drag.
                 const auto source = desktop.getMainMouseSource();
                 return vantrelo::SampleBrowserController::PointerPress { desktop.getMouseButtonClickCounter(),
                                                                          source.getNumberOfMultipleClicks(), source.isDragging() };
             } };
}

void NewProjectAudioProcessorEditor::wireSampleBrowser()
{
    // Closing from this button passes false, so the BIN is not loaded into the matrix. Only the
    // context's close callback passes true.
    samplesButton.onClick = [this]
    {
        if (browserOpen)
            closeSampleBrowser (false);
        else
            openSampleBrowser();
    };

    // Both menus are built fresh on each click, so they list the places and the path as they are
    // at that moment.
    placesButton.onClick = [this] { showPlacesMenu(); };
    pathBar.onClick = [this] { showPathBarMenu(); };
    // Like samplesButton, this close leaves the BIN unloaded.
    closeBrowserButton.onClick = [this] { closeSampleBrowser (false); };
    // The controller wires its own buttons after the editor has set the handlers of the four
    // buttons above.
    sampleBrowser.wireButtons();
}

//==============================================================================
int NewProjectAudioProcessorEditor::getBrowserRowCount (int list) const noexcept
{
    // The list index -1 stands for the BIN; 0 and above are the browser's columns.
    return sampleBrowser.getRowCount (list);
}

bool NewProjectAudioProcessorEditor::isSupportedSampleFile (const juce::String& path)
{
    return files::isSupportedSampleFile (path);
}

bool NewProjectAudioProcessorEditor::isHiddenEntry (const juce::String& path)
{
    return files::isHiddenEntry (path);
}

vantrelo::TooltipController::ListRows NewProjectAudioProcessorEditor::getBrowserListRows (int listIndex) const
{
    // The three callbacks capture listIndex by value and query the controller on every call, so
    // the tooltips see the rows as they are when shown, not as they were when this object was
    // built.
    return { [this, listIndex] { return sampleBrowser.getRowCount (listIndex); },
             [this, listIndex] (int row) { return sampleBrowser.getRowPath (listIndex, row); },
             [this, listIndex] (int row) { return sampleBrowser.isFolderRow (listIndex, row); } };
}

juce::StringArray NewProjectAudioProcessorEditor::getAncestorFolders (const juce::String& folder)
{
    return vantrelo::SampleBrowserController::getAncestorFolders (folder);
}

void NewProjectAudioProcessorEditor::navigateBrowserTo (const juce::String& folder, bool pushHistory, int column)
{
    sampleBrowser.navigateTo (folder, pushHistory, column);
}

bool NewProjectAudioProcessorEditor::leaveVanishedFolder()
{
    return sampleBrowser.leaveVanishedFolder();
}

void NewProjectAudioProcessorEditor::rebuildBrowserColumns()
{
    sampleBrowser.rebuildColumns();
}

void NewProjectAudioProcessorEditor::releaseClosedBrowserColumns()
{
    sampleBrowser.releaseColumns();
}

//==============================================================================
void NewProjectAudioProcessorEditor::openSampleBrowser()
{
    // The start folder is looked up before any open state is set.
    const auto start = sampleBrowser.findStartFolder();

    // Closing the about panel and the link drop-down first leaves the browser as the only open
    // overlay.
    aboutOpen = false;
    linkDropDown.close();

    browserOpen = true;
    setMatrixToolbarVisible (false); // at once, not only on the next tick: the panel covers the toolbar
    // Clearing the toast here means a message from the previous session is not shown again.
    browserToast = {};

    // The controller prepares its columns for the start folder before the layout runs, and the
    // layout runs before the widgets are shown, so they appear at their new bounds.
    sampleBrowser.prepareOpening (start);
    layoutSampleBrowser();

    // Each address is cast to juce::Component* so the braced list has one element type.
    for (juce::Component* widget : { (juce::Component*) &browserTitle, (juce::Component*) &pathBar, (juce::Component*) &backButton,
                                     (juce::Component*) &upButton, (juce::Component*) &placesButton, (juce::Component*) &previewButton,
                                     (juce::Component*) &addSelectedButton, (juce::Component*) &addAllButton, (juce::Component*) &removeButton,
                                     (juce::Component*) &clearButton, (juce::Component*) &binCaption, (juce::Component*) &loadBinButton,
                                     (juce::Component*) &closeBrowserButton })
        widget->setVisible (true);

    for (auto& list : columnLists)
        list->setVisible (true);

    sampleBrowser.showBinList();

    // The first column follows the keys only while the editor's window holds them already: asking for
    // them would take the window system's focus from the host's window.
    if (auto* peer = getPeer(); peer != nullptr && peer->isFocused() && columnLists[0]->isShowing())
        columnLists[0]->grabKeyboardFocus();

    // The action states are updated only after the lists are visible and filled.
    updateBrowserActionStates();
    repaintArea (layout.overlay);
}

void NewProjectAudioProcessorEditor::closeSampleBrowser (bool loadFirst)
{
    if (loadFirst)
    {
        // A load that failed, skipped files or was too large keeps the browser open with its report.
        vantrelo::LoadReport report;
        // The report is filled by the load and decides below whether the browser may close.
        const auto ok = loadBinIntoMatrix (&report);
        // The browser stays open if the load failed while the BIN held files, if any file was
        // skipped, or if the BIN was too large. A failed load of an empty BIN still closes it.
        if ((! ok && ! sampleBrowser.getBin().isEmpty()) || report.skippedCount > 0 || report.binTooLarge)
        {
            // The early return leaves browserOpen set, so the report toast is shown inside the
            // open panel.
            showBrowserToast (formatBinStatusMessage (report, "Loaded", -1));
            return;
        }
    }

    browserOpen = false;
    browserDropHighlight = false;
    binFrameBounds = {};
    sampleBrowser.clearHover();
    // The toolbar returns only when the about panel is closed and its fade amount has fallen to
    // 0.01 or below.
    setMatrixToolbarVisible (! aboutOpen && aboutAmount <= 0.01f);
    repaintOverlay();
}

//==============================================================================
void NewProjectAudioProcessorEditor::browserItemClicked (int list, int row, bool addToBin, bool openFolder)
{
    // The click handlers below each pass straight to the controller with the same list and row
    // numbering: -1 is the BIN.
    sampleBrowser.itemClicked (list, row, addToBin, openFolder);
}

void NewProjectAudioProcessorEditor::browserItemDoubleClicked (int list, int row, bool addFileToBin)
{
    sampleBrowser.itemDoubleClicked (list, row, addFileToBin);
}

void NewProjectAudioProcessorEditor::browserListClicked (int list, int row, juce::Point<int> positionInRow)
{
    sampleBrowser.listClicked (list, row, positionInRow);
}

void NewProjectAudioProcessorEditor::browserReturnKeyPressed (int list, int row)
{
    sampleBrowser.returnKeyPressed (list, row);
}

void NewProjectAudioProcessorEditor::focusActiveBrowserList()
{
    sampleBrowser.focusActiveList();
}

void NewProjectAudioProcessorEditor::updateBrowserActionStates()
{
    sampleBrowser.updateActionStates();
}

void NewProjectAudioProcessorEditor::updateBrowserHover (juce::Point<int> mouse)
{
    sampleBrowser.updateHover (mouse);
}

bool NewProjectAudioProcessorEditor::hitTestFavouriteStar (int list, int row, juce::Point<int> positionInRow) const
{
    return sampleBrowser.hitTestFavouriteStar (list, row, positionInRow);
}

//==============================================================================
NewProjectAudioProcessorEditor::BrowserMenu NewProjectAudioProcessorEditor::buildPlacesMenu()
{
    return sampleBrowser.buildPlacesMenu();
}

NewProjectAudioProcessorEditor::BrowserMenu NewProjectAudioProcessorEditor::buildPathBarMenu() const
{
    return sampleBrowser.buildPathBarMenu();
}

std::function<void (int)> NewProjectAudioProcessorEditor::makeBrowserMenuCallback (std::map<int, juce::String> itemPaths)
{
    // The menu is shown asynchronously, so its callback can run after the editor is deleted.
    // SafePointer then returns null and the choice is dropped. The id-to-path map is moved into
    // the lambda, which owns it until the callback runs.
    return [safe = juce::Component::SafePointer<NewProjectAudioProcessorEditor> (this), paths = std::move (itemPaths)] (int id)
    {
        if (auto* editor = safe.getComponent())
            editor->browserMenuItemChosen (id, paths);
    };
}

void NewProjectAudioProcessorEditor::showPlacesMenu()
{
    auto built = buildPlacesMenu();
    // Setting the browser's popup look and feel before the menu is shown styles it like the rest
    // of the panel.
    built.menu.setLookAndFeel (&sampleBrowserPopupLookAndFeel);
    // The item height and the minimum width scale with the UI, as the panel's widgets do.
    built.menu.showMenuAsync (juce::PopupMenu::Options()
                                  .withTargetComponent (&placesButton)
                                  .withStandardItemHeight (scaledInt (22))
                                  .withMinimumWidth (scaledInt (150)),
                              makeBrowserMenuCallback (std::move (built.paths)));
}

void NewProjectAudioProcessorEditor::showPathBarMenu()
{
    auto built = buildPathBarMenu();
    // A path bar menu with no paths is not shown at all. The places menu is shown whatever it
    // holds.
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
    // The map handed over is the one the menu was built with, so an id is resolved against the
    // paths from when the menu opened.
    sampleBrowser.menuItemChosen (id, paths);
}
