// The editor's refresh tick, every 16 ms on the message thread: it follows the UI scale preset, polls the
// meters, the mouse and the display frames, advances every animation by one step (one tick counts as
// 1/60 s) and repaints only the areas whose content changed.
#include "editor/NewProjectAudioProcessorEditor.h"

#include "editor/EditorAnimation.h"

#include <cmath>

namespace
{
juce::Rectangle<int> grownBy (juce::Rectangle<int> area, int amount)
{
    return { area.getX() - amount, area.getY() - amount, juce::jmax (0, area.getWidth() + 2 * amount),
             juce::jmax (0, area.getHeight() + 2 * amount) };
}

// One easing step of an overlay's fade. A fade out that no longer moves visibly ends at 0, so that the
// last repaint shows the content layer undimmed.
bool easeOverlayFade (float& amount, bool open, float rateUp, float rateDown)
{
    if (vantrelo::easeAmount (amount, open, rateUp, rateDown))
        return true;
    if (open || amount <= 0.0f)
        return false;
    amount = 0.0f;
    return true;
}

// Where the pointer is when it lies on another screen than the editor's window: outside every area.
constexpr juce::Point<int> pointerNowhere { -1000000, -1000000 };

// The pixel a point lies in (a point left of or above a pixel's edge lies in the pixel before it).
juce::Point<int> pixelOf (juce::Point<float> p)
{
    return { (int) std::floor (p.x), (int) std::floor (p.y) };
}
} // namespace

void NewProjectAudioProcessorEditor::timerCallback()
{
    ++refreshTickCount;

    // While the window cannot be seen the tick draws nothing and asks for no repaint: it keeps the scope's
    // history fed (so the display feed never fills up) and looks, less often, whether the window shows again.
    // The first tick that finds it showing repaints the whole editor, then goes on as usual.
    if (! isWindowShowing())
    {
        tickWhileHidden();
        return;
    }

    if (hiddenAtLastTick)
        catchUpAfterHidden();

    // The pointer and the modifier keys, asked once for the whole tick.
    struct ForgetPointer
    {
        NewProjectAudioProcessorEditor& editor;
        ~ForgetPointer() { editor.pointerThisTick.reset(); }
    } forgetPointer { *this };
    pointerThisTick = readPointerNow();

    // Every editor of the process follows the process-wide UI scale preset (as far as the display can
    // show it); a tick that rescales does nothing else, and the display frames wait for the next one.
    if (const auto preset = fitUiScaleIndexToDisplay (connection.getUiScalePreset()); preset != uiScaleIndex)
    {
        setUiScaleIndex (preset, false);
        return;
    }

    // Instance links.
    refreshInstanceLinks();
    if (linkDropDown.isOpen())
        layoutInstanceLinkList();

    // The kit as the processor holds it, changed by a restore, an undo or a load on another thread, or
    // another editor; and the files a restore could not load.
    followKitState();
    followUnloadedSampleFiles (false);

    // Meters.
    updateMeters();

    // The mouse, in editor coordinates.
    const auto mouse = pointerInEditor();
    updateTooltip (1.0f / 60.0f, mouse);

    // Favourites changed while the browser is open: its column lists show them.
    sampleBrowser.followFavourites();

    // The status toasts fade.
    updateToasts();
    // The browser's row under the mouse.
    updateBrowserHover (mouse);

    // Alt over the matrix.
    matrixGrid.setAltOverMatrix (layout.matrixStrip.contains (mouse) && modifiersNow().isAltDown());

    // The velocity-range handles' hover, and the matrix's dimensions.
    const auto dims = connection.getMatrixDimensions();
    const auto rangeHandleHovered = matrixGrid.isHandleHovered (mouse, dims);

    // The display frames, with the cell flashes they carry.
    const auto flashesBefore = matrixGrid.getCellFlashes();
    drainDisplayFrames (dims);

    matrixGrid.followDimensions (dims);

    // The velocity curve.
    {
        const auto value = juce::jlimit (-1.0f, 1.0f, readParameter (ParameterIds::velocityCurve));
        if (std::abs (value - lastVelocityCurve) > 0.001f)
        {
            lastVelocityCurve = value;
            repaintArea (grownBy (layout.velocityCurvePanel, scaledInt (4)));
            repaintArea (layout.matrixStrip);
        }
    }

    // The indicator cells follow their parameters, whoever changed them (automation, a control surface).
    updateIndicatorCells();

    // The scope's threshold lines follow "detail" even while no frames arrive.
    if (scopeView.thresholdLinesMoved (readParameter (vantrelo::ParameterIds::detail)))
        repaintArea (layout.scope);

    // Flashes fade out over 20 ticks. Only the rows whose flash changed are repainted (with clicks playing a
    // flash fades most of the time: the whole strip every tick cost more than the rest of the tick's paint):
    // the band of each row that holds one (see MatrixGridView::getFlashRepaintArea).
    matrixGrid.fadeFlashes();
    const auto& flashesNow = matrixGrid.getCellFlashes();
    std::array<bool, vantrelo::matrixRows> rowsChanged {};
    for (int cell = 0; cell < (int) flashesNow.size(); ++cell)
        if (! juce::exactlyEqual (flashesNow[(size_t) cell], flashesBefore[(size_t) cell]))
            rowsChanged[(size_t) (cell / vantrelo::matrixLayers)] = true;
    for (int row = 0; row < vantrelo::matrixRows; ++row)
        if (rowsChanged[(size_t) row])
            repaintArea (matrixGrid.getFlashRepaintArea (vantrelo::cellIndex (0, row)));

    // The WAVE cell's overview of the active slot.
    if (matrixGrid.updateWaveformOverview())
        repaintArea (layout.waveCell);

    // Knob hover, the range handles' hover, knob activity. The framework's hover ends with a mouse exit,
    // which never comes when the window is closed or hidden under the pointer: a knob looks hovered while
    // it is dragged, or while the real pointer lies on it and on the editor's window.
    const auto anyKnobHovered = std::any_of (knobs.begin(), knobs.end(), [] (auto& k) { return k.isMouseOverOrDragging (false); });
    const auto pointerOnWindow = anyKnobHovered && isPointerOnEditorWindow();
    for (auto& knob : knobs)
        animateKnobHover (knob, knob.isMouseButtonDown() || (pointerOnWindow && knob.getBounds().contains (mouse)));

    matrixGrid.easeHandleHover (rangeHandleHovered);

    for (auto& knob : knobs)
        animateKnobActive (knob);

    // The scope's velocity overlay and the about panel.
    if (scopeView.easeVelocityOverlay (velocityOverlayKnob != nullptr))
        repaintArea (layout.scope);

    if (easeOverlayFade (aboutAmount, aboutOpen, 0.12f, 0.2f))
        repaintOverlay();

    // The sample browser fades in and out; its widgets follow it.
    const auto browserChanged = easeOverlayFade (browserAmount, browserOpen, 0.12f, 0.2f);
    {
        const auto visible = browserOpen && browserAmount > 0.01f;
        const auto follow = [&] (juce::Component* widget)
        {
            if (widget == nullptr)
                return;
            widget->setVisible (visible);
            widget->setAlpha (browserAmount);
        };

        for (juce::Component* widget : { (juce::Component*) &browserTitle, (juce::Component*) &pathBar, (juce::Component*) &loadBinButton,
                                         (juce::Component*) &closeBrowserButton, (juce::Component*) &backButton, (juce::Component*) &upButton,
                                         (juce::Component*) &placesButton, (juce::Component*) &addSelectedButton, (juce::Component*) &addAllButton,
                                         (juce::Component*) &removeButton, (juce::Component*) &clearButton, (juce::Component*) &previewButton,
                                         (juce::Component*) &binCaption })
            follow (widget);

        for (auto& list : columnLists)
            follow (list.get());
        follow (binList.get());
    }

    if (browserChanged)
        repaintOverlay();

    // Once the browser has faded out, its columns and history are let go.
    if (! browserOpen && browserAmount <= 0.01f)
        releaseClosedBrowserColumns();
    // The matrix toolbar hides under the about panel and the sample browser.
    setMatrixToolbarVisible (! aboutOpen && aboutAmount <= 0.01f && ! browserOpen);

    // The LINK list shows exactly while it is open.
    linkDropDown.followOpenState();
}

//==============================================================================
// Whether the window can be seen: the editor and its parents visible, and the window viewable (neither it
// nor a window above it unmapped: a host that closes a plug-in window may only unmap its own window and keep
// the view attached, and a window manager unmaps a minimised window). An editor on no window at all is drawn
// into images only (the tests, the benchmark): it counts as showing.
bool NewProjectAudioProcessorEditor::isWindowShowing() const
{
    if (seams.windowShowing)
        return seams.windowShowing();

    auto* peer = getPeer();
    if (peer == nullptr)
        return true;

    for (auto* component = static_cast<const juce::Component*> (this); component != nullptr; component = component->getParentComponent())
        if (! component->isVisible())
            return false;

    return windowSystem.isViewable (peer->getNativeHandle());
}

void NewProjectAudioProcessorEditor::tickWhileHidden()
{
    if (! hiddenAtLastTick)
    {
        hiddenAtLastTick = true;
        startTimer (hiddenRefreshIntervalMs);
    }

    // Everything the feed holds goes into the scope's history, which the next paint shows.
    resizeHistory (layout.scope.getWidth());
    for (;;)
    {
        const auto count = connection.drainDisplayFrames (drainedFrames.data(), (int) drainedFrames.size());
        if (count <= 0)
            break;
        scopeView.addFrames (drainedFrames.data(), juce::jmin (count, (int) drainedFrames.size()), layout.scope.getWidth());
    }
}

// The window shows again: the refresh runs at its own pace, the meters start from the signal as it is now
// (rather than falling from where they stood when the window went), flashes of hits long past are not shown,
// and the whole editor is repainted once.
void NewProjectAudioProcessorEditor::catchUpAfterHidden()
{
    hiddenAtLastTick = false;
    startTimer (refreshIntervalMs);

    scopeView.resetMeters();
    matrixGrid.clearFlashes();

    repaintArea (getLocalBounds());
}

//==============================================================================
void NewProjectAudioProcessorEditor::followKitState()
{
    if (connection.getKitStateChangeCounter() == matrixToolbar.getKitStateSeen())
        return;

    updateMatrixControls(); // stores the count it reads
    matrixGrid.updateHandleColumns();
    // The BIN shows the active slot's files again only when they changed: a change elsewhere (a mute, a
    // velocity range, a name) keeps what the user has staged.
    if (browserOpen && sampleBrowser.slotFilesChangedSinceRead())
        refillBinFromActiveSlot();

    // The matrix strip holds the grid and the indicator strip (NAME, LINK, WAVE).
    repaintArea (layout.matrixStrip);
}

void NewProjectAudioProcessorEditor::followUnloadedSampleFiles (bool always)
{
    // The count first: a restore that lands while the files are read is told at the next tick.
    const auto notices = connection.getUnloadedFilesNoticeCounter();
    if (! always && notices == unloadedFilesNoticeSeen)
        return;

    unloadedFilesNoticeSeen = notices;
    if (const auto text = vantrelo::MatrixGridView::unloadedFilesMessage (connection.getUnloadedSampleFiles()); text.isNotEmpty())
        showStatusToast (browserOpen ? ToastTarget::browser : ToastTarget::main, text);
}

void NewProjectAudioProcessorEditor::watchIndicatorParameters()
{
    using Cells = std::array<juce::Rectangle<int> LayoutRectangles::*, 2>;
    const std::array<std::pair<vantrelo::ParameterId, Cells>, std::tuple_size_v<decltype (indicatorWatches)>> shown {
        { { ParameterIds::rrMode, { &LayoutRectangles::rrModeCell, nullptr } },
          { ParameterIds::rrReset, { &LayoutRectangles::rrResetCell, nullptr } },
          { ParameterIds::phaseInvert, { &LayoutRectangles::phaseCell, &LayoutRectangles::waveCell } }, // WAVE draws the polarity
          { ParameterIds::inputHPF, { &LayoutRectangles::hpfCell, nullptr } },
          { ParameterIds::inputLPF, { &LayoutRectangles::lpfCell, nullptr } },
          { ParameterIds::instanceLinkMode, { &LayoutRectangles::linkCell, nullptr } } }
    };

    auto& tree = connection.getParameterTree();
    for (size_t i = 0; i < shown.size(); ++i)
    {
        auto& watch = indicatorWatches[i];
        watch.value = tree.getRawParameterValue (shown[i].first);
        watch.seen = watch.value != nullptr ? vantrelo::finiteOrZero (watch.value->load (std::memory_order_relaxed)) : 0.0f;
        watch.cells = shown[i].second;
    }
}

void NewProjectAudioProcessorEditor::updateIndicatorCells()
{
    for (auto& watch : indicatorWatches)
    {
        if (watch.value == nullptr)
            continue;

        const auto value = vantrelo::finiteOrZero (watch.value->load (std::memory_order_relaxed));
        if (juce::exactlyEqual (value, watch.seen))
            continue;

        // The cell's outline reaches half its stroke beyond the cell.
        watch.seen = value;
        for (const auto cell : watch.cells)
            if (cell != nullptr)
                repaintArea (grownBy (layout.*cell, scaledInt (1)));
    }
}

void NewProjectAudioProcessorEditor::repaintContentLayer()
{
    repaintArea (layout.overlay);
    for (const auto& area : { layout.matrixStrip, layout.velocityCurvePanel, layout.indicatorStrip, layout.scope, layout.meters })
        if (! layout.overlay.contains (area))
            repaintArea (area);
}

void NewProjectAudioProcessorEditor::updateMeters()
{
    const std::array<float, 2> measured { vantrelo::meterPeakToDecibels (connection.getInputMeterPeak()),
                                          vantrelo::meterPeakToDecibels (connection.getOutputMeterPeak()) };
    if (scopeView.updateMeters (measured))
        repaintArea (vantrelo::ScopeView::meterBarsArea (layout.meters, getUiScaleFactor()));
}

bool NewProjectAudioProcessorEditor::drainDisplayFrames (std::pair<int, int> dims)
{
    const auto count = connection.drainDisplayFrames (drainedFrames.data(), (int) drainedFrames.size());
    if (count <= 0)
        return false;

    resizeHistory (layout.scope.getWidth());
    const auto framesPerColumn = vantrelo::ScopeHistory::framesPerColumnFor (scopeView.getHistory().width());
    matrixGrid.updateHandleColumns();

    auto flashed = false;
    for (int i = 0; i < juce::jmin (count, (int) drainedFrames.size()); ++i)
    {
        const auto& frame = drainedFrames[(size_t) i];
        scopeView.getHistory().addFrame (frame, framesPerColumn);
        flashed = matrixGrid.flashPlayedCell (frame, dims) || flashed;
    }

    repaintArea (layout.scope);
    return flashed;
}

void NewProjectAudioProcessorEditor::animateKnobHover (AnimatedKnobSlider& knob, bool pointerOnKnob)
{
    if (knob.animateKnobHover (! uiScaleCalloutOpen && pointerOnKnob))
        repaintArea (knob.getAnimatedRepaintArea());
}

juce::Point<int> NewProjectAudioProcessorEditor::pointerInEditor()
{
    return pointerThisTick ? pointerThisTick->inEditor : readPointerNow().inEditor;
}

juce::ModifierKeys NewProjectAudioProcessorEditor::modifiersNow() const
{
    return pointerThisTick ? pointerThisTick->modifiers : readPointerNow().modifiers;
}

NewProjectAudioProcessorEditor::PointerNow NewProjectAudioProcessorEditor::readPointerNow() const
{
    // Asked on the editor's own connection: the framework's answer (Desktop::getMousePosition) reads the
    // framework's pending window events off its connection into its queue, where a host's run loop, which
    // waits on the connection, no longer sees them (clicks and keys would wait for the next event). One
    // question gives the pointer and the modifiers.
    //
    // The pointer is asked relative to the editor's own window, never placed through where the framework
    // last saw that window on the screen: a host moves its window, and the editor's inside it, without
    // telling the window inside (it sees no event of its own until the pointer enters it again), so a
    // screen position turned into editor coordinates with the old place named what lay under the pointer
    // there, while the pointer rested elsewhere (outside the window, or on another part of the editor).
    auto* peer = getPeer();
    vantrelo::platform::WindowSystemAccess::PointerState pointer;
    const auto asked = (seams.mousePosition && seams.modifiers) ? false
                                                                 : windowSystem.pointerState (pointer, peer != nullptr ? peer->getNativeHandle() : nullptr);

    PointerNow now;
    if (seams.mousePosition)
        now.inEditor = getLocalPoint (nullptr, seams.mousePosition());
    else if (asked && peer != nullptr)
        now.inEditor = pointer.onWindowsScreen ? pixelOf (getLocalPoint (&peer->getComponent(), juce::Point<float> ((float) pointer.windowX, (float) pointer.windowY)
                                                                                                    / (float) peer->getPlatformScaleFactor()))
                                                : pointerNowhere;
    else if (asked)
        now.inEditor = getLocalPoint (nullptr, juce::Desktop::getInstance().getDisplays().physicalToLogical (juce::Point<int> (pointer.x, pointer.y)));
    else
        now.inEditor = getLocalPoint (nullptr, juce::Desktop::getMousePosition());

    if (seams.modifiers)
        now.modifiers = seams.modifiers();
    else if (asked)
        now.modifiers = juce::ModifierKeys ((pointer.altDown ? juce::ModifierKeys::altModifier : 0)
                                            | (pointer.anyButtonDown ? juce::ModifierKeys::leftButtonModifier : 0));
    else
        now.modifiers = juce::ModifierKeys::getCurrentModifiersRealtime();
    return now;
}

bool NewProjectAudioProcessorEditor::isPointerOnEditorWindow()
{
    if (seams.pointerOnWindow)
        return seams.pointerOnWindow();

    auto* peer = getPeer();
    return peer == nullptr || windowSystem.isPointerOver (peer->getNativeHandle());
}

void NewProjectAudioProcessorEditor::animateKnobActive (AnimatedKnobSlider& knob)
{
    if (knob.animateKnobActive (&knob == velocityOverlayKnob))
        repaintArea (knob.getAnimatedRepaintArea());
}

void NewProjectAudioProcessorEditor::repaintOverlay()
{
    repaintContentLayer();
    repaintArea (paintedUnderOverlay);
    if (aboutAmount <= 0.001f && browserAmount <= 0.001f)
        paintedUnderOverlay = {};
}

void NewProjectAudioProcessorEditor::repaintArea (juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return;

    if (seams.onRepaint)
        seams.onRepaint (area);

    repaint (area);
}
