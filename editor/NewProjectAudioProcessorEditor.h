#pragma once

#include "browser/InstanceLinkDropDown.h"
#include "browser/MatrixGridGeometry.h"
#include "browser/MatrixGridView.h"
#include "browser/MatrixToolbarController.h"
#include "browser/SampleBrowserColumnModel.h"
#include "browser/SampleBrowserController.h"
#include "browser/SampleBrowserPathBar.h"
#include "browser/SampleBrowserState.h"
#include "editor/AnimatedKnobSlider.h"
#include "editor/EditorLookAndFeels.h"
#include "editor/EditorSeams.h"
#include "editor/IndicatorStrip.h"
#include "editor/KnobTable.h"
#include "editor/LiveModeDrawableButton.h"
#include "editor/ScopeView.h"
#include "editor/StatusToast.h"
#include "editor/TooltipController.h"
#include "editor/UiScaleCallout.h"
#include "platform/PlatformWindowSystem.h"
#include "processor/DisplayFrame.h"
#include "processor/EditorConnection.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

class NewProjectAudioProcessor;

// The plug-in's window. It sees the processor only through vantrelo::EditorConnection. Several editors
// of one processor, and the editors of several instances, may be open at once; every editor shows the
// process-wide UI scale (100 %, 150 % or 200 % of 700 × 400).
//
// Its member functions live in files split by concern: construction and destruction here
// (NewProjectAudioProcessorEditor.cpp), the UI scale, the layout and the UI-scale call-out
// (NewProjectAudioProcessorEditorLayout.cpp), painting and the about panel
// (NewProjectAudioProcessorEditorPaint.cpp), the refresh tick (NewProjectAudioProcessorEditorRefresh.cpp)
// and the matrix grid's geometry (browser/NewProjectAudioProcessorEditorMatrixGrid.cpp). Regions of its surface
// are plain parts it owns (not components), each with its own state, paint and mouse handling: the matrix
// grid (vantrelo::MatrixGridView) and the matrix toolbar's controller (vantrelo::MatrixToolbarController)
// in browser/, the scope and the meters (vantrelo::ScopeView), the indicator strip with the VEL CURVE panel
// (vantrelo::IndicatorStrip) and the LINK drop-down (vantrelo::InstanceLinkDropDown); the editor hands each
// the events over its area.
//
// Everything here runs on the message thread.
class NewProjectAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                             public juce::FileDragAndDropTarget,
                                             private juce::Timer
{
public:
    using AnimatedKnobSlider = vantrelo::AnimatedKnobSlider;
    using LiveModeDrawableButton = vantrelo::LiveModeDrawableButton;
    using SampleBrowserPathBar = vantrelo::SampleBrowserPathBar;
    using SampleBrowserColumnModel = vantrelo::SampleBrowserColumnModel;
    using TooltipBubble = vantrelo::TooltipBubble;
    using TooltipController = vantrelo::TooltipController;
    using KnobLookAndFeel = vantrelo::KnobLookAndFeel;
    using ControlButtonLookAndFeel = vantrelo::ControlButtonLookAndFeel;
    using UiScaleCalloutLookAndFeel = vantrelo::UiScaleCalloutLookAndFeel;
    using UiScaleCalloutContent = vantrelo::UiScaleCalloutContent;
    using SampleBrowserPopupLookAndFeel = vantrelo::SampleBrowserPopupLookAndFeel;
    using MatrixGridGeometry = vantrelo::MatrixGridGeometry;
    using ParameterIds = vantrelo::ParameterIds;

    static constexpr int numKnobs = (int) vantrelo::knobTable.size();
    static constexpr int numSlots = 4;
    static constexpr int numBrowserColumns = 4;
    static constexpr int baseWidth = 700;
    static constexpr int baseHeight = 400;

    // [message thread] The processor's editor (only its createEditor calls this).
    explicit NewProjectAudioProcessorEditor (NewProjectAudioProcessor&);
    // [message thread] An editor of a processor, which the connection belongs to.
    NewProjectAudioProcessorEditor (juce::AudioProcessor&, vantrelo::EditorConnection&);
    // [message thread]
    ~NewProjectAudioProcessorEditor() override;

    // [message thread] Components.
    void paint (juce::Graphics&) override;
    void resized() override;

    // [message thread] Presses, drags and releases on the editor's own surface, each handed to the region
    // under the pointer (the overlays, the logo, the indicator strip with VEL CURVE, the matrix and its
    // handles).
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // [message thread] A host's wrapper of the editor brings its window to the front on every click, and
    // with it takes the display's keyboard focus from the host's window: the editor's parent does not.
    void parentHierarchyChanged() override;

    // [message thread] File drops (browser/NewProjectAudioProcessorEditorDragDrop.cpp): over the open
    // browser they are staged in the BIN, over the matrix (browser closed) they join the active slot's
    // samples. A drag's interest is decided once, when it enters, and kept until it leaves or drops (the
    // sample browser's controller keeps it).
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    // [any thread] The dropped paths the editor takes, in the dropped order (repeats kept): absolute paths
    // with a sample file's extension that name a file (not a folder), each as a juce::File writes it; the
    // BIN and the matrix refuse those no route may load, and tell why.
    static juce::StringArray keepDroppedSampleFiles (const juce::StringArray& files);

    //==============================================================================
    // The UI scale.

    // [message thread] Sets the scale index (0, 1, 2: 100, 150, 200 %), saving it as the process-wide
    // preset when persist is set, and resizes the editor.
    void setUiScaleIndex (int index, bool persist);
    // [message thread] The current scale index.
    int getUiScaleIndex() const noexcept { return uiScaleIndex; }
    // [message thread] Opens the UI-scale call-out (show true, none open) or closes it (show false).
    void toggleUiScaleCallout (bool show);
    // [message thread] Clears the call-out's state once the box has gone or is going.
    void handleUiScaleCalloutDismissed();

    // [message thread] Lengths in pixels from base lengths at 100 %, with the editor's factor.
    int scaledInt (int base) const noexcept;
    float scaledFloat (float base) const noexcept;
    float scaledStroke (float base) const noexcept;
    juce::Rectangle<int> scaledRect (juce::Rectangle<int> base) const noexcept;

    // [any thread] The largest scale index up to preferred whose editor size fits the area (an empty
    // area: no display known, so every size fits); 0 when none does.
    static int largestUiScaleIndexThatFits (int preferred, juce::Rectangle<int> userArea) noexcept;

    // [any thread] The matrix grid inside the matrix strip, and the VEL CURVE panel right of it, at a scale
    // factor (limited to 1..2).
    static MatrixGridGeometry computeMatrixGrid (juce::Rectangle<int> area, float scale) noexcept;
    static juce::Rectangle<int> computeVelocityCurvePanelBounds (juce::Rectangle<int> area, float scale) noexcept;

    //==============================================================================
    // The VEL CURVE panel and the indicator strip.

    // [any thread] The velocity curve and the indicator cells' value texts: vantrelo::IndicatorStrip's
    // (editor/IndicatorStrip.h says what each gives).
    static float applyVelocityCurve (float x, float cv) noexcept;
    static juce::String roundRobinModeText (float rrMode);
    static juce::String roundRobinResetText (float rrReset);
    static juce::String onOffText (bool on);
    static juce::String highPassText (float hz);
    static juce::String lowPassText (float hz);

    //==============================================================================
    // Status toasts and tooltips (NewProjectAudioProcessorEditorTooltips.cpp).

    // The main toast (over the matrix strip, 2.2 s) and the browser toast (over the BIN list, 2.4 s).
    enum class ToastTarget { main, browser };

    // [message thread] Shows a text in a toast, fading it in again from 0 with its full time; an empty
    // text changes nothing.
    void showStatusToast (ToastTarget, const juce::String& text);
    // [message thread] showStatusToast for the main toast.
    void showStatusToast (const juce::String& text) { showStatusToast (ToastTarget::main, text); }
    // [message thread] showStatusToast for the browser toast.
    void showBrowserToast (const juce::String& text) { showStatusToast (ToastTarget::browser, text); }
    // [message thread] A callback for work that reports later (call it on the message thread): it shows
    // its text in the editor's toast while the editor exists and does nothing once it has gone.
    std::function<void (const juce::String&)> makeStatusToastCallback (ToastTarget);

    // [message thread] Draws the toasts above every child.
    void paintOverChildren (juce::Graphics&) override;
    // The sample browser: its rules live in its controller (browser/SampleBrowserController.h), which the
    // functions here forward to (browser/NewProjectAudioProcessorEditorBrowser.cpp); its opening and
    // closing, menus, look and layout are the editor's (...Browser.cpp, ...BrowserLook.cpp).

    // [message thread] The sample browser's controller, for what the functions below do not forward.
    vantrelo::SampleBrowserController& getSampleBrowser() noexcept { return sampleBrowser; }
    const vantrelo::SampleBrowserController& getSampleBrowser() const noexcept { return sampleBrowser; }

    // [message thread] Opens the browser; closes it (loadFirst: the BIN is loaded first).
    void openSampleBrowser();
    void closeSampleBrowser (bool loadFirst);
    // [message thread] Makes an existing folder current; column: the column the request came from (0..2),
    // or -1 to show the folder in the last column.
    void navigateBrowserTo (const juce::String& folder, bool pushHistory, int column);
    // [message thread] The chain of folders from the top down to a folder (the home folder's when the
    // folder does not exist).
    static juce::StringArray getAncestorFolders (const juce::String& folder);
    // [message thread] When the current folder has gone (deleted while shown), shows its nearest existing
    // parent instead and says so in the browser toast; true then. False (nothing done) while it exists.
    bool leaveVanishedFolder();
    // [message thread] Refills the four columns from the chain.
    void rebuildBrowserColumns();
    // [any thread]
    static bool isSupportedSampleFile (const juce::String& path);
    static bool isHiddenEntry (const juce::String& path);
    // [message thread] The browser's lists: rows, clicks, keys, painting (list -1 is the BIN).
    int getBrowserRowCount (int list) const noexcept;
    void browserItemClicked (int list, int row, bool addToBin, bool openFolder);
    void browserItemDoubleClicked (int list, int row, bool addFileToBin);
    void browserListClicked (int list, int row, juce::Point<int> positionInRow);
    void browserReturnKeyPressed (int list, int row);
    void focusActiveBrowserList();
    void updateBrowserActionStates();
    void updateBrowserHover (juce::Point<int> mouse);
    bool hitTestFavouriteStar (int list, int row, juce::Point<int> positionInRow) const;
    void paintBrowserRow (int list, int row, juce::Graphics&, int width, int height, bool selected);
    juce::Rectangle<int> getFavouriteStarBounds (int rowWidth, int rowHeight) const noexcept;
    static juce::Path makeFavouriteStarPath (juce::Rectangle<float>);
    //==============================================================================
    // The BIN, the browser's staging list of sample files (a vantrelo::BinModel in the browser's controller;
    // the forwarders in browser/NewProjectAudioProcessorEditorBin.cpp).

    // [any thread] Puts paths into the BIN's order: names with a velocity tag first, by velocity tag,
    // then round-robin tag (none after every tag), then path; untagged names after them as given.
    static void sortFilesByVelocityAndRoundRobin (juce::StringArray& paths);
    // [any thread] The index of the first entry equal to path ignoring case; -1 when none.
    static int indexOfPathIgnoreCase (const juce::StringArray& list, const juce::String& path);
    // [message thread] Validates files and stages those not in the BIN yet (at most 60 in all), telling the
    // outcome in the browser toast; true when at least one file was added.
    bool addFilesToBin (const juce::StringArray& files);
    // [message thread] The browser's BIN actions: ADD SEL, ADD ALL, REMOVE, CLEAR and LOAD BIN.
    void addSelectedFilesToBin();
    void addAllFilesToBin();
    void removeSelectedBinRows();
    void clearBin();
    void loadBinClicked();
    // [message thread] Replaces the active slot's samples with the BIN's (an empty BIN empties the slot, one
    // undo step, and stops the preview); the load's report goes to reportOut when given. False when the
    // load failed; the BIN, the slot and the last folder then stay as they were.
    bool loadBinIntoMatrix (vantrelo::LoadReport* reportOut);
    // [any thread] The texts of the BIN's and the matrix drop's toasts.
    static juce::String formatSampleCount (int n);
    static juce::String formatBinCapacityMessage (int slotsLeft);
    static juce::String formatSkippedBreakdown (const vantrelo::LoadReport&);
    static juce::String formatBinStatusMessage (const vantrelo::LoadReport&, const juce::String& prefix, int count);
    static juce::String formatMatrixAddResult (const vantrelo::LoadReport& validation, const vantrelo::LoadReport& load, int added, int already);

    // [message thread] The PLACES and path-bar menus: built with the paths of their items, shown
    // asynchronously; a choice that arrives after the editor has gone does nothing.
    using BrowserMenu = vantrelo::SampleBrowserController::Menu; // the items and the folder of each
    BrowserMenu buildPlacesMenu();
    BrowserMenu buildPathBarMenu() const;
    void showPlacesMenu();
    void showPathBarMenu();
    void browserMenuItemChosen (int id, const std::map<int, juce::String>& paths);
    // [message thread] What a menu calls with the chosen id: nothing once this editor has gone.
    std::function<void (int)> makeBrowserMenuCallback (std::map<int, juce::String> itemPaths);

    //==============================================================================
    // The instance link's drop-down (browser/NewProjectAudioProcessorEditorInstanceLink.cpp): row 0 is
    // "NONE", rows 1.. the other instances of the process as last listed.

    // [message thread] The number of rows: the listed instances and NONE.
    int getInstanceLinkRowCount() const noexcept { return (int) linkDropDown.getPeers().size() + 1; }
    // [message thread] Paints a row: its tick box (ticked: NONE without a linked instance, an instance
    // when it is linked) and its name. A row beyond the listed instances paints nothing.
    void paintInstanceLinkRow (int row, juce::Graphics&, int width, int height, bool selected);
    // [message thread] A click on a row: NONE unlinks everything and switches the link off; an instance's
    // row links it (switching the link on) or unlinks it (switching the link off when none is left).
    void instanceLinkRowClicked (int row);

private:
    friend class EditorTestAccess;

    // The layout's rectangles of what the editor paints itself (empty until the first layout).
    using LayoutRectangles = vantrelo::EditorLayoutRectangles;

    // Construction (NewProjectAudioProcessorEditor.cpp).
    void createChildren();
    void bindParameters();
    void refuseKeyboardFocus();
    static void styleRotaryKnob (juce::Slider&);
    void styleSmallToggleButton (juce::Button&, const juce::String& text);
    static void styleCaptionLabel (juce::Label&, const juce::String& text);
    void detachChildren();

    // Layout and scale (NewProjectAudioProcessorEditorLayout.cpp).
    float getUiScaleFactor() const noexcept;
    void applyUiScale();
    void setUiScaleProperty (juce::Component&);
    void wireSampleBrowser();
    vantrelo::SampleBrowserController::Widgets makeSampleBrowserWidgets();
    vantrelo::SampleBrowserController::Context makeSampleBrowserContext();
    void releaseClosedBrowserColumns();
    void setScaledLabelFont (juce::Label&, float baseHeight, bool bold);
    void placeKnobWithCaption (juce::Rectangle<int> column, juce::Label& caption, AnimatedKnobSlider& knob);
    void layoutMatrixToolbar();
    juce::Rectangle<int> getUiScaleButtonRepaintArea() const;
    int fitUiScaleIndexToDisplay (int preferred) const;
    void layoutSampleBrowser();
    void resizeHistory (int width);
    void updateMatrixControls();

    // The instance link (browser/NewProjectAudioProcessorEditorInstanceLink.cpp).
    void refreshInstanceLinks();
    void toggleInstanceLinkList();
    void layoutInstanceLinkList();
    void layoutInstanceNameEditor();
    void closeOverlaysForLinkList(); // the about panel and the browser go when the LINK list opens

    // Painting (NewProjectAudioProcessorEditorPaint.cpp).
    void paintContentLayer (juce::Graphics&, float opacity);
    void paintVelocityCurvePanel (juce::Graphics&, juce::Rectangle<int> area);
    void paintIndicatorStrip (juce::Graphics&, juce::Rectangle<int> area);
    void paintScope (juce::Graphics&, juce::Rectangle<int> area);
    void paintMeters (juce::Graphics&, juce::Rectangle<int> area);
    float readParameter (vantrelo::ParameterId) const;
    void updateBackgroundCache (juce::Graphics&);
    void paintAboutPanel (juce::Graphics&, juce::Rectangle<int> overlay, float amount);
    void paintBrowserFrames (juce::Graphics&, float amount);
    void paintLinkListFrame (juce::Graphics&);
    juce::Rectangle<float> computeAboutCardBounds (juce::Rectangle<int> overlay) const noexcept;

    // The refresh tick (NewProjectAudioProcessorEditorRefresh.cpp).
    static constexpr int refreshIntervalMs = 16;       // while the window shows
    static constexpr int hiddenRefreshIntervalMs = 100; // while it cannot be seen
    void timerCallback() override;
    bool isWindowShowing() const;
    void tickWhileHidden();
    void catchUpAfterHidden();
    void updateMeters();
    void followKitState();          // the toolbar, the matrix, the strip and the BIN after a change made elsewhere
    // Tells the user, in a toast, of the files the slots name that did not load: when the editor opens
    // (always) and after each restore or reload the processor counts (getUnloadedFilesNoticeCounter).
    void followUnloadedSampleFiles (bool always);
    void watchIndicatorParameters(); // at construction: what updateIndicatorCells compares
    void updateIndicatorCells();    // repaints the indicator cells whose parameters changed
    void repaintContentLayer();     // everything the overlays' fades dim
    bool drainDisplayFrames (std::pair<int, int> dims); // true when a frame flashed a cell
    void animateKnobHover (AnimatedKnobSlider&, bool pointerOnKnob);
    void animateKnobActive (AnimatedKnobSlider&);

    // The matrix grid view (matrixGrid; these forward to it, browser/NewProjectAudioProcessorEditorMatrixView.cpp).
    using CellPathSnapshot = vantrelo::MatrixGridView::CellPathSnapshot; // each cell's file path, index layer + 12 × row
    vantrelo::MatrixGridView::Context makeMatrixGridContext();
    bool hitTestMatrixCell (juce::Point<float>, int& layer, int& row) const;
    CellPathSnapshot snapshotMatrixSlot (int slot);
    void flashChangedCells (const CellPathSnapshot&, int slot);
    // Tooltips and toasts (NewProjectAudioProcessorEditorTooltips.cpp). The tooltips' controller finds
    // what lies under the pointer among the elements the editor registers with it, in order.
    using TooltipHit = vantrelo::TooltipController::Hit;
    vantrelo::TooltipController::Context makeTooltipContext();
    void setUpTooltips();
    void updateTooltip (float tickSeconds, juce::Point<int> mouse);
    bool isTooltipSuppressed (juce::Point<int> mouse) const;
    TooltipHit matrixCellTooltip (int layer, int row) const; // of the active slot's cell
    // A browser list's rows (0..3: the columns, -1: the BIN) as the tooltips read them: one row's full path
    // and kind at a time, from the browser's own record.
    vantrelo::TooltipController::ListRows getBrowserListRows (int listIndex) const;
    void updateToasts();
    void updateToast (vantrelo::StatusToast&, juce::Rectangle<int> area);
    juce::Rectangle<int> getToastArea (ToastTarget) const;
    // A toast's box in its area and its lines (at most three, each cut with an ellipsis when too wide).
    struct StatusToastLayout
    {
        juce::Rectangle<int> box, text; // the rounded box, and the box inside its padding
        juce::StringArray lines;
        juce::Font font { juce::FontOptions {} };
        int lineHeight = 0;
    };
    StatusToastLayout layoutStatusToast (juce::Rectangle<int> area, const juce::String& text) const;
    void drawStatusToast (juce::Graphics&, juce::Rectangle<int> area, const juce::String& text, float opacity) const;


    // The matrix toolbar (matrixToolbar; these forward to it, browser/NewProjectAudioProcessorEditorMatrixToolbar.cpp).
    vantrelo::MatrixToolbarController::Buttons makeMatrixToolbarButtons();
    vantrelo::MatrixToolbarController::Context makeMatrixToolbarContext();
    void connectMatrixToolbar();
    void setMatrixToolbarVisible (bool visible);
    void afterMatrixEdit (const CellPathSnapshot&, int slot); // flash, toolbar, repaint of the matrix and WAVE
    // The BIN and file drops (browser/NewProjectAudioProcessorEditorBin.cpp, ...DragDrop.cpp).
    enum class DropTarget { none, bin, matrix };
    // The BIN refilled with the active slot's files.
    void refillBinFromActiveSlot();
    DropTarget getDropTargetAt (int x, int y) const;
    void setDropHighlights (bool browserPanel, bool matrix);
    void addDroppedFilesToMatrix (const juce::StringArray& kept);
    // Mouse handling on the editor's surface (editor/NewProjectAudioProcessorEditorMouse.cpp).
    bool forceInstanceLinkOff();
    void setParameterInGesture (vantrelo::ParameterId, float normalised);
    void refreshAfterMatrixEdit();
    void beginInstanceNameEdit();
    void commitInstanceNameEdit();
    void cancelInstanceNameEdit();
    void endMouseGestures(); // ends every parameter gesture a drag began
    // The regions of the surface a press reaches before the indicator strip: true when they took it.
    bool overlayTakesPress (juce::Point<float>);
    bool logoTakesPress (juce::Point<float>);
    // The keyboard focus of the display, borrowed from the host while the NAME field is open.
    void takeKeyboardFocusFromHost();
    // The pointer in editor coordinates (the seams' answer, else the window system's).
    juce::Point<int> pointerInEditor();
    // The modifier keys and mouse buttons held now (the seams' answer, else the window system's).
    juce::ModifierKeys modifiersNow() const;
    // Both, as one question to the window system: a refresh tick asks once and every part of it reads
    // that answer (each question is a round trip to the X server).
    struct PointerNow
    {
        juce::Point<int> inEditor;
        juce::ModifierKeys modifiers;
    };
    PointerNow readPointerNow() const;
    std::optional<PointerNow> pointerThisTick; // set while a tick runs
    // Whether the pointer really lies on the editor's window (the seams' answer, else the window system's).
    bool isPointerOnEditorWindow();
    // Every repaint the editor asks for goes through here (the seams see it).
    void repaintArea (juce::Rectangle<int> area);
    // [message thread] Repaints what the overlays' fades dim (repaintContentLayer) and whatever was painted
    // while an overlay showed; once neither the about panel nor the browser shows any more, that record is
    // let go.
    void repaintOverlay();

    //==============================================================================
    vantrelo::EditorConnection& connection; // the owning processor, as the editor may see it

    std::array<AnimatedKnobSlider, numKnobs> knobs; // in the knob table's order (editor/KnobTable.h)
    std::array<juce::Label, numKnobs> knobCaptions;
    juce::TextButton samplesButton { "Load Sample" };
    juce::TextButton uiScaleButton;
    juce::TextButton trimButton { "AUTO TRIM" };
    juce::TextButton autoButton { "AUTO" };
    juce::TextButton velocityPriorityButton { "V" };
    juce::TextButton roundRobinPriorityButton { "R" };
    juce::TextButton undoButton { "UNDO" };
    std::array<juce::TextButton, numSlots> slotButtons;
    LiveModeDrawableButton liveModeButton;
    juce::TextButton linkButton { "LINK" };
    juce::TextEditor instanceNameEditor;
    juce::TextButton phaseButton;
    juce::Label browserTitle;
    SampleBrowserPathBar pathBar;
    juce::TextButton loadBinButton { "LOAD" };
    juce::TextButton closeBrowserButton { "CANCEL" };
    juce::TextButton backButton { "<" };
    juce::TextButton upButton { "UP" };
    juce::TextButton placesButton { "PLACES" };
    juce::TextButton addSelectedButton { "ADD >" };
    juce::TextButton addAllButton { "ADD ALL" };
    juce::TextButton removeButton { "< REMOVE" };
    juce::TextButton clearButton { "CLEAR" };
    juce::TextButton previewButton { "PREVIEW" };
    juce::Label binCaption;
    std::array<std::unique_ptr<SampleBrowserColumnModel>, numBrowserColumns> columnModels;
    std::array<std::unique_ptr<juce::ListBox>, numBrowserColumns> columnLists;
    std::unique_ptr<SampleBrowserColumnModel> binListModel;
    std::unique_ptr<juce::ListBox> binList;
    // The LINK drop-down: its state, the model of its list box, its layout.
    vantrelo::InstanceLinkDropDown linkDropDown { { connection, linkButton, layout, [this] { return getUiScaleFactor(); },
                                                    [this] (juce::Rectangle<int> area) { repaintArea (area); },
                                                    [this] { closeOverlaysForLinkList(); } } };
    // The sample browser's rules and state, made after the widgets above it drives (its buttons, the path
    // bar and the lists, which createChildren makes).
    vantrelo::SampleBrowserController sampleBrowser;

    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, numKnobs> knobAttachments;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>, 2> buttonAttachments; // live mode, phase

    LayoutRectangles layout;
    // The indicator strip and the VEL CURVE panel: their paint, presses and drags.
    vantrelo::IndicatorStrip indicatorStrip { { connection, layout, [this] { return getUiScaleFactor(); },
                                                [this] (juce::Rectangle<int> area) { repaintArea (area); },
                                                [this] { refreshInstanceLinks(); }, [this] { beginInstanceNameEdit(); } } };

    // The refresh tick's state: the meters (entry 0 input, 1 output), the frames of the last drain, what
    // the previous ticks saw, the eased amounts.
    std::array<vantrelo::engine::DisplayFrame, 512> drainedFrames {};
    float lastVelocityCurve = 0.0f;
    // A parameter an indicator cell shows, with its value at the last tick and the cells (one or two) that
    // show it; the value is read through the tree's atomic, so a tick compares a few floats and allocates
    // nothing.
    struct IndicatorWatch
    {
        const std::atomic<float>* value = nullptr;
        float seen = 0.0f;
        std::array<juce::Rectangle<int> LayoutRectangles::*, 2> cells {};
    };
    std::array<IndicatorWatch, 6> indicatorWatches {}; // RR MODE, RR RESET, PHASE and WAVE, HPF, LPF, LINK
    vantrelo::ScopeView scopeView; // the scope and the meters: history, ballistics, velocity overlay, paint
    vantrelo::EditorSeams seams;
    mutable vantrelo::platform::WindowSystemAccess windowSystem; // asked from const members too

    // The matrix grid: its cells, handles, flashes, auditions and drags, and its paint.
    vantrelo::MatrixGridView matrixGrid { makeMatrixGridContext() };
    // What the matrix toolbar's buttons (children above) do and show.
    vantrelo::MatrixToolbarController matrixToolbar { makeMatrixToolbarButtons(), makeMatrixToolbarContext() };

    bool contentLayerIsLayered = false; // the content layer is being drawn into a transparency layer

    juce::Image backgroundImage;
    juce::Image scaledBackground; // the background drawn at the editor's size and display scale, made once per size
    float scaledBackgroundPixelScale = 0.0f;
    std::unique_ptr<juce::Drawable> logoDrawable;
    juce::Point<int> logoOrigin { 17, 11 };
    int uiScaleIndex = 0;

    KnobLookAndFeel knobLookAndFeel;
    ControlButtonLookAndFeel controlButtonLookAndFeel;
    UiScaleCalloutLookAndFeel uiScaleCalloutLookAndFeel;
    SampleBrowserPopupLookAndFeel sampleBrowserPopupLookAndFeel;

    // Interaction state.
    AnimatedKnobSlider* velocityOverlayKnob = nullptr;
    float aboutAmount = 0.0f;   // eased visibility of the about panel, 0..1
    float browserAmount = 0.0f; // eased visibility of the sample browser, 0..1
    bool aboutOpen = false;
    bool browserOpen = false;
    juce::Rectangle<int> browserPanelBounds, binFrameBounds;
    bool browserDropHighlight = false;
    // Everything painted while the about panel or the browser showed (a toast's grown area, what a closed
    // menu uncovered): repainted with the overlay until both have gone, so that nothing of them stays.
    juce::Rectangle<int> paintedUnderOverlay;
    bool nameEditActive = false;
    bool uiScaleCalloutOpen = false;
    juce::Component::SafePointer<juce::CallOutBox> uiScaleCallout;
    juce::Component::SafePointer<UiScaleCalloutContent> uiScaleCalloutContent;
    juce::int64 refreshTickCount = 0;      // refresh ticks run
    bool hiddenAtLastTick = false;         // the last tick found the window hidden
    juce::int64 contentLayerPaintCount = 0; // paints of the content layer

    // Tooltips: what lies under the mouse, how long it has, what the bubble (the last child) shows.
    vantrelo::TooltipController tooltips { makeTooltipContext() };

    vantrelo::StatusToast mainToast, browserToast;
    uint64_t unloadedFilesNoticeSeen = 0; // the processor's count of restores and reloads last told of

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewProjectAudioProcessorEditor)
};
