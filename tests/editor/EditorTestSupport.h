#pragma once

#include "editor/NewProjectAudioProcessorEditor.h"
#include "processor/NewProjectAudioProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// What the editor tests may see and drive of an editor: its members, its refresh tick, its counters.
class EditorTestAccess
{
public:
    explicit EditorTestAccess (NewProjectAudioProcessorEditor& e) : editor (e) {}

    void tick() { editor.timerCallback(); }
    juce::int64 tickCount() const { return editor.refreshTickCount; }
    bool isTimerRunning() const { return editor.isTimerRunning(); }
    int timerInterval() const { return editor.getTimerInterval(); }
    juce::int64 contentLayerPaints() const { return editor.contentLayerPaintCount; }

    const auto& layout() const { return editor.layout; }
    float scale() const { return editor.getUiScaleFactor(); }
    juce::Rectangle<float> aboutCard() const { return editor.computeAboutCardBounds (editor.layout.overlay); }
    void setAboutOpen (bool open) { editor.aboutOpen = open; }
    void setOverlayAmounts (float about, float browser)
    {
        editor.aboutAmount = about;
        editor.browserAmount = browser;
    }
    float aboutAmount() const { return editor.aboutAmount; }
    float browserAmount() const { return editor.browserAmount; }

    // The refresh tick's state.
    // The scope and the meters.
    vantrelo::ScopeView& scopeView() const { return editor.scopeView; }
    const juce::Slider* velocityOverlayKnob() const { return editor.velocityOverlayKnob; }
    void showVelocityOverlayOf (int knob) { editor.velocityOverlayKnob = knob < 0 ? nullptr : &editor.knobs[(size_t) knob]; }
    vantrelo::EditorSeams& seams() { return editor.seams; }
    const juce::Image& scaledBackground() const { return editor.scaledBackground; }

    // The areas the editor asks to repaint from now on, in order (cleared by the caller).
    std::vector<juce::Rectangle<int>>& recordRepaints()
    {
        editor.seams.onRepaint = [this] (juce::Rectangle<int> area) { repaints.push_back (area); };
        return repaints;
    }

    // The matrix grid view.
    vantrelo::MatrixGridView& matrixGrid() const { return editor.matrixGrid; }
    const juce::String& statusToastText() const { return editor.mainToast.text; }
    void updateMatrixControls() { editor.updateMatrixControls(); }
    bool isAboutOpen() const { return editor.aboutOpen; }
    bool isTooltipSuppressed (juce::Point<int> p) const { return editor.isTooltipSuppressed (p); }
    // The indicator strip and the VEL CURVE panel.
    vantrelo::IndicatorStrip& indicatorStrip() const { return editor.indicatorStrip; }
    bool isNameEditActive() const { return editor.nameEditActive; }
    juce::TextEditor& nameEditor() const { return editor.instanceNameEditor; }

    // The instance link's drop-down.
    vantrelo::InstanceLinkDropDown& linkDropDown() const { return editor.linkDropDown; }

    bool isCalloutOpen() const { return editor.uiScaleCalloutOpen; }
    juce::CallOutBox* callout() const { return editor.uiScaleCallout.getComponent(); }
    vantrelo::UiScaleCalloutContent* calloutContent() const { return editor.uiScaleCalloutContent.getComponent(); }

    NewProjectAudioProcessorEditor& editor;
    std::vector<juce::Rectangle<int>> repaints;

    // The children in the order the editor adds them.
    std::vector<juce::Component*> childrenInAddOrder() const
    {
        auto& e = editor;
        std::vector<juce::Component*> children;
        for (auto& caption : e.knobCaptions)
            children.push_back (&caption);
        for (auto& knob : e.knobs)
            children.push_back (&knob);
        for (juce::Component* c : { (juce::Component*) &e.samplesButton, (juce::Component*) &e.uiScaleButton, (juce::Component*) &e.trimButton,
                                    (juce::Component*) &e.autoButton, (juce::Component*) &e.velocityPriorityButton,
                                    (juce::Component*) &e.roundRobinPriorityButton, (juce::Component*) &e.undoButton })
            children.push_back (c);
        for (auto& slot : e.slotButtons)
            children.push_back (&slot);
        for (juce::Component* c : { (juce::Component*) &e.liveModeButton, (juce::Component*) &e.linkButton, (juce::Component*) &e.instanceNameEditor,
                                    (juce::Component*) &e.browserTitle, (juce::Component*) &e.pathBar, (juce::Component*) &e.loadBinButton,
                                    (juce::Component*) &e.closeBrowserButton, (juce::Component*) &e.backButton, (juce::Component*) &e.upButton,
                                    (juce::Component*) &e.placesButton, (juce::Component*) &e.previewButton, (juce::Component*) &e.addSelectedButton,
                                    (juce::Component*) &e.addAllButton, (juce::Component*) &e.removeButton, (juce::Component*) &e.clearButton,
                                    (juce::Component*) &e.binCaption })
            children.push_back (c);
        for (auto& list : e.columnLists)
            children.push_back (list.get());
        children.push_back (e.binList.get());
        children.push_back (&e.linkDropDown.getList());
        children.push_back (&e.phaseButton);
        children.push_back (&e.tooltips.getBubble());
        return children;
    }

    // The sample browser.
    vantrelo::SampleBrowserState& browser() const { return editor.sampleBrowser.state; }
    vantrelo::BinModel& bin() const { return editor.getSampleBrowser().getBin(); }
    bool isBrowserOpen() const { return editor.browserOpen; }
    juce::ListBox& browserColumn (int k) const { return *editor.columnLists[(size_t) k]; }
    juce::ListBox& binList() const { return *editor.binList; }
    vantrelo::SampleBrowserPathBar& pathBar() const { return editor.pathBar; }
    juce::Rectangle<int> binFrameBounds() const { return editor.binFrameBounds; }
    juce::Rectangle<int> browserPanelBounds() const { return editor.browserPanelBounds; }
    bool browserDropHighlight() const { return editor.browserDropHighlight; }
    void layOutBrowserIn (juce::Rectangle<int> panel)
    {
        editor.browserPanelBounds = panel;
        editor.layoutSampleBrowser();
    }
    // The browser's widgets by their texts ("LOAD SAMPLES" is the title, "BIN" the BIN's caption,
    // "close" the close button).
    juce::Component& browserWidget (const juce::String& name) const
    {
        auto& e = editor;
        if (name == "LOAD SAMPLES") return e.browserTitle;
        if (name == "BIN") return e.binCaption;
        if (name == "close") return e.closeBrowserButton;
        for (auto* b : { &e.backButton, &e.upButton, &e.placesButton, &e.previewButton, &e.addSelectedButton, &e.addAllButton,
                         &e.removeButton, &e.clearButton, &e.loadBinButton })
            if (b->getButtonText() == name)
                return *b;
        ADD_FAILURE() << "no browser widget " << name;
        return e.browserTitle;
    }

    juce::Button& samplesButton() const { return editor.samplesButton; }
    juce::Button& previewButton() const { return editor.previewButton; }
    juce::Button& uiScaleButton() const { return editor.uiScaleButton; }
    juce::Button& trimButton() const { return editor.trimButton; }
    juce::Button& autoButton() const { return editor.autoButton; }
    juce::Button& velocityPriorityButton() const { return editor.velocityPriorityButton; }
    juce::Button& roundRobinPriorityButton() const { return editor.roundRobinPriorityButton; }
    juce::Button& undoButton() const { return editor.undoButton; }
    juce::Button& slotButton (int slot) const { return editor.slotButtons[(size_t) slot]; }
    juce::Button& liveModeButton() const { return editor.liveModeButton; }
    juce::Button& linkButton() const { return editor.linkButton; }
    juce::Button& phaseButton() const { return editor.phaseButton; }
    juce::Slider& knob (int k) const { return editor.knobs[(size_t) k]; }
    juce::Label& caption (int k) const { return editor.knobCaptions[(size_t) k]; }

    // Tooltips and toasts.
    vantrelo::TooltipController& tooltips() const { return editor.tooltips; }
    vantrelo::StatusToast& mainToast() const { return editor.mainToast; }
    vantrelo::StatusToast& browserToast() const { return editor.browserToast; }
    void setBrowserOpen (bool open) { editor.browserOpen = open; }
    void setBinFrameBounds (juce::Rectangle<int> bounds) { editor.binFrameBounds = bounds; }
    auto layoutStatusToast (juce::Rectangle<int> area, const juce::String& text) const { return editor.layoutStatusToast (area, text); }
    vantrelo::TooltipController::Hit matrixCellTooltip (int layer, int row) const { return editor.matrixCellTooltip (layer, row); }
    void drawStatusToast (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, float opacity) const
    {
        editor.drawStatusToast (g, area, text, opacity);
    }
};

namespace vantrelo::test
{
// [message thread] Sends what the framework's own X connection has buffered and waits until the server has
// handled it, as a host's loop does with its requests (a window it unmapped), so that another connection
// sees the result.
void syncFrameworkDisplay();

// [any thread] How many pixels of an area (limited to both pictures) differ at all between two pictures.
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area);

// [any thread] Two pictures of one size with the same pixels.
bool samePixels (const juce::Image& a, const juce::Image& b);

// Every editor test runs with HOME and XDG_CONFIG_HOME in a folder of its own (the settings file lives
// there), the process-wide UI scale preset at 0, and cleans up what it dismissed.
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The per-user settings file of this test.
    juce::File settingsFile() const;

    // A processor on the heap (it is large) and an editor of it, as the host opens one.
    static std::unique_ptr<NewProjectAudioProcessor> makeProcessor();
    static std::unique_ptr<NewProjectAudioProcessorEditor> openEditor (NewProjectAudioProcessor&);

    // A release of the mouse at a point of the component, as the framework delivers one.
    static void releaseMouseAt (juce::Component&, juce::Point<int>);

    // Deletes the modal components dismissed so far (call-out boxes, popup menus), as the message
    // loop would at its next turn.
    static void finishDismissedModalComponents();

private:
    juce::File root;
    juce::String previousHome, previousConfigHome;
    bool hadHome = false, hadConfigHome = false;
};

// An editor on a fresh processor, and an empty folder of the test's own for the files it writes (removed
// afterwards, a folder the test made unreadable included).
class EditorOnAFolderTest : public EditorTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    EditorTestAccess access() { return EditorTestAccess (*editor); }

    juce::File tree;
    std::unique_ptr<NewProjectAudioProcessor> processor;
    std::unique_ptr<NewProjectAudioProcessorEditor> editor;
};

// Mouse events built directly and handed to the editor's handlers, left button down from the press to
// the release, as the framework delivers them to the component under the pointer.
struct DirectMouse
{
    explicit DirectMouse (NewProjectAudioProcessorEditor& e) : editor (e) {}

    juce::MouseEvent event (juce::Point<float> p, juce::ModifierKeys mods, int clicks) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &editor, &editor, now,
                                 downAt, now, clicks, false);
    }

    void press (juce::Point<float> p, juce::ModifierKeys extra = {}, int clicks = 1)
    {
        downAt = p;
        editor.mouseDown (event (p, extra.withFlags (juce::ModifierKeys::leftButtonModifier), clicks));
    }
    void drag (juce::Point<float> p, juce::ModifierKeys extra = {})
    {
        editor.mouseDrag (event (p, extra.withFlags (juce::ModifierKeys::leftButtonModifier), 1));
    }
    void release (juce::Point<float> p, juce::ModifierKeys extra = {}) { editor.mouseUp (event (p, extra, 1)); }

    NewProjectAudioProcessorEditor& editor;
    juce::Point<float> downAt;
};

// A sample file placed in a cell of a slot.
struct KitCell
{
    int slot = 0, layer = 0, row = 0;
    juce::File file;
};

// [message thread] Restores into the processor a state that puts each file into its cell of its slot's
// auto-mode table (slot 1 active, every other setting at its default), as a saved project would; false
// when a cell did not take its file.
bool restoreKit (NewProjectAudioProcessor&, const std::vector<KitCell>&);

// [message thread] Writes the buffer's first channel as a mono 24-bit WAV file at 48 kHz, replacing the file;
// returns the file.
juce::File writeWav24 (const juce::File& file, const juce::AudioBuffer<float>& buffer);
} // namespace vantrelo::test
