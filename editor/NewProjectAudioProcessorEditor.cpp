// The editor's construction and destruction: its children in the order they are added, with their
// settings, and the parameter bindings.
#include "editor/NewProjectAudioProcessorEditor.h"

#include "editor/EmbeddedAssets.h"
#include "editor/UiScale.h"
#include "platform/FileNameBytes.h"

namespace
{
using Attachments = juce::AudioProcessorValueTreeState;
namespace ButtonProperties = vantrelo::ButtonProperties;

// Stores a value in the component's named property set under one of the ButtonProperties keys.
void setProperty (juce::Component& component, const juce::Identifier& key, const juce::var& value)
{
    component.getProperties().set (key, value);
}

// The toolbar buttons' look: small corners, regular text, dimmed while off or disabled.
void setToolbarButtonProperties (juce::Component& button)
{
    setProperty (button, ButtonProperties::buttonCornerSize, 1.0);
    setProperty (button, ButtonProperties::plainButtonText, true);
    setProperty (button, ButtonProperties::toggleOnAlpha, 0.85);
    setProperty (button, ButtonProperties::toggleOffAlpha, 0.32);
    setProperty (button, ButtonProperties::disabledVisualAlpha, 0.38);
}

// What the NAME field takes of what is typed or pasted: no control character and no line break
// (fileNameBytes::isControlCharacter), so that the name it holds is the one line it shows.
struct InstanceNameFilter final : juce::TextEditor::InputFilter
{
    // Typed and pasted text both pass through here; the returned string replaces what was entered.
    juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override
    {
        return vantrelo::fileNameBytes::withoutControlCharacters (newInput);
    }
};

// Each colour is an ARGB value. The scroll-bar colours are always set on the list itself, and also
// on its two scroll bars when onScrollBarsToo is set.
void setListColours (juce::ListBox& list, juce::uint32 background, juce::uint32 outline, juce::uint32 text,
                     juce::uint32 thumb, juce::uint32 barBackground, juce::uint32 track, bool onScrollBarsToo)
{
    list.setColour (juce::ListBox::backgroundColourId, juce::Colour (background));
    list.setColour (juce::ListBox::outlineColourId, juce::Colour (outline));
    list.setColour (juce::ListBox::textColourId, juce::Colour (text));

    auto setBarColours = [&] (juce::Component& component)
    {
        component.setColour (juce::ScrollBar::thumbColourId, juce::Colour (thumb));
        component.setColour (juce::ScrollBar::backgroundColourId, juce::Colour (barBackground));
        component.setColour (juce::ScrollBar::trackColourId, juce::Colour (track));
    };

    setBarColours (list);

    if (onScrollBarsToo)
    {
        setBarColours (list.getVerticalScrollBar());
        setBarColours (list.getHorizontalScrollBar());
    }
}

// Deletes the modal components dismissed so far (a call-out box with its content, popup menus) now,
// instead of at the modal manager's next asynchronous update.
void finishDismissedModalComponents()
{
    // Deriving from the manager makes its protected handleAsyncUpdate nameable through Access, so
    // the member pointer can be taken and called on any manager. Running it synchronously deletes
    // the components already dismissed.
    struct Access : juce::ModalComponentManager
    {
        static void finish (juce::ModalComponentManager& manager) { (manager.*(&Access::handleAsyncUpdate))(); }
    };

    // When no manager exists, nothing is done and none is created.
    if (auto* manager = juce::ModalComponentManager::getInstanceWithoutCreating())
        Access::finish (*manager);
}

// The live-mode button's framework tooltip, chosen from its state when the constructor reaches it.
juce::String liveModeTooltip (bool live)
{
    // Chosen once, from the button's toggle state at the moment createChildren calls this.
    return live ? "Live Mode is active.\nLow-latency detection for live performance and maximum responsiveness.\n"
                  "Onset precision may be less accurate.\nClick to switch to Studio Mode."
                : "Studio Mode is active.\nHigh onset precision, best for drum replacement.\nClick to switch to Live Mode.";
}
} // namespace

//==============================================================================
NewProjectAudioProcessorEditor::NewProjectAudioProcessorEditor (juce::AudioProcessor& audioProcessor,
                                                                vantrelo::EditorConnection& processorConnection)
    : juce::AudioProcessorEditor (audioProcessor),
      connection (processorConnection),
      sampleBrowser (makeSampleBrowserWidgets(), makeSampleBrowserContext())
{
    // Fonts are registered before any child is made or laid out, so later font lookups can find
    // them.
    vantrelo::registerEmbeddedFonts();
    // Paired with editorClosed in the destructor.
    connection.editorOpened();
    setOpaque (true);

    // The process-wide preset, or the largest scale below it that the display can show (not saved).
    const auto preset = connection.getUiScalePreset();
    // Any saved preset other than 1 or 2 is treated as 0 (100 %).
    uiScaleIndex = fitUiScaleIndexToDisplay (preset == 1 || preset == 2 ? preset : 0);

    // size is reused: each getNamedResource call overwrites it with the size of the resource it
    // returns.
    int size = 0;
    const auto* backgroundData = vantrelo::getNamedResource ("bg_main4x_png", size);
    backgroundImage = vantrelo::loadEmbeddedImage (backgroundData, size);
    const auto* logoData = vantrelo::getNamedResource ("logo_main_svg", size);
    logoDrawable = vantrelo::loadEmbeddedDrawable (logoData, size);

    // The children must exist before tooltips are registered, before focus is refused (which walks
    // the current children) and before parameters are attached to the controls.
    createChildren();
    setUpTooltips();
    refuseKeyboardFocus();
    bindParameters();
    watchIndicatorParameters();

    // The click actions of the matrix toolbar and the sample browser (the UI-scale and LINK buttons have
    // theirs from createChildren).
    connectMatrixToolbar();
    updateMatrixControls();
    refreshInstanceLinks();
    wireSampleBrowser();

    startTimer (refreshIntervalMs);
    // At 150 %, for example, the editor is sized to 1050 × 600; the resulting layout runs only
    // after every child exists.
    setSize (vantrelo::roundToIntEven ((float) baseWidth * getUiScaleFactor()), vantrelo::roundToIntEven ((float) baseHeight * getUiScaleFactor()));

    // Files of the kit that did not load (restored before the editor opened) are told at once.
    followUnloadedSampleFiles (true);
}

NewProjectAudioProcessorEditor::~NewProjectAudioProcessorEditor()
{
    connection.editorClosed();
    // Ends any parameter gesture a drag left open, so the host does not see a gesture that was
    // begun but never ended.
    endMouseGestures();
    windowSystem.giveBackKeyboardFocus();
    // Cleared before teardown goes further, so that focus changes while the editor is being
    // destroyed do not call back into it.
    instanceNameEditor.onReturnKey = instanceNameEditor.onFocusLost = instanceNameEditor.onEscapeKey = nullptr;

    // The call-out box goes now, with its content: nothing of this editor outlives it.
    if (auto* content = uiScaleCalloutContent.getComponent())
    {
        // The callbacks are cut first, so the box's dismissal below cannot reach this editor.
        content->onSelect = nullptr;
        content->onDismiss = nullptr;
    }

    if (auto* box = uiScaleCallout.getComponent())
    {
        // The box must not keep referring to this editor's look-and-feel member, which is
        // destroyed with the editor.
        box->setLookAndFeel (nullptr);
        box->exitModalState (0);
    }

    juce::PopupMenu::dismissAllActiveMenus();

    // Runs after the box has left its modal state and the menus have been dismissed, so that both
    // are among the components deleted now.
    finishDismissedModalComponents();

    uiScaleCallout = nullptr;
    uiScaleCalloutContent = nullptr;
    uiScaleCalloutOpen = false;

    // Last, so that every look-and-feel, callback and list model is cut before members start being
    // destroyed.
    detachChildren();
}

//==============================================================================
void NewProjectAudioProcessorEditor::styleRotaryKnob (juce::Slider& knob)
{
    // The knob turns on either a horizontal or a vertical drag.
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // There is no text box; KnobLookAndFeel shows the value in its hover pill instead.
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0x00ffffffu));
    knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffd5bf7au));
    knob.setColour (juce::Slider::thumbColourId, juce::Colour (0x992a2d34u));
}

void NewProjectAudioProcessorEditor::styleSmallToggleButton (juce::Button& button, const juce::String& text)
{
    // addChildComponent keeps the component's current visibility, so setting it visible first
    // means the button shows.
    button.setVisible (true);
    addChildComponent (button);
    button.setButtonText (text);
    // Clicks do not toggle by default; the callers switch this on for V, R and the slot buttons.
    button.setClickingTogglesState (false);
    button.setLookAndFeel (&controlButtonLookAndFeel);
    setToolbarButtonProperties (button);
}

void NewProjectAudioProcessorEditor::createChildren()
{
    for (size_t k = 0; k < knobs.size(); ++k)
    {
        styleRotaryKnob (knobs[k]);
        knobs[k].setLookAndFeel (&knobLookAndFeel);
    }
    // A knob's click (without a drag) does what its line in the knob table says.
    for (size_t k = 0; k < knobs.size(); ++k)
    {
        // Only knobs whose table entry asks for it get a click handler; for the rest, a click does
        // nothing beyond the slider's own handling.
        if (vantrelo::knobTable[k].click == vantrelo::KnobSpec::Click::toggleVelocityOverlay)
            knobs[k].onKnobClick = [this] (AnimatedKnobSlider& knob)
            {
                // A click on the knob that is already selected clears the choice; a click on
                // another such knob selects that knob instead.
                velocityOverlayKnob = velocityOverlayKnob == &knob ? nullptr : &knob;
            };
    }

    for (size_t k = 0; k < knobCaptions.size(); ++k)
        styleCaptionLabel (knobCaptions[k], vantrelo::knobTable[k].caption);

    // Captions are added before the knobs, so the knobs lie above them in z-order.
    for (auto& caption : knobCaptions)
        addAndMakeVisible (caption);

    for (auto& knob : knobs)
        addAndMakeVisible (knob);

    addAndMakeVisible (samplesButton);
    samplesButton.setButtonText ("SAMPLES");
    samplesButton.setClickingTogglesState (false);
    samplesButton.setLookAndFeel (&controlButtonLookAndFeel);
    setProperty (samplesButton, ButtonProperties::buttonCornerSize, 6.0);

    addAndMakeVisible (uiScaleButton);
    uiScaleButton.setComponentID (vantrelo::ButtonIds::uiScaleButton);
    uiScaleButton.setClickingTogglesState (false);
    uiScaleButton.setLookAndFeel (&controlButtonLookAndFeel);
    uiScaleButton.setTooltip ("UI Scale");
    uiScaleButton.onClick = [this] { toggleUiScaleCallout (! uiScaleCalloutOpen); };

    addAndMakeVisible (trimButton);
    trimButton.setButtonText ("TRIM");
    trimButton.setComponentID ("autoTrimButton");
    trimButton.setClickingTogglesState (true);
    // The trim state is read once from the connection, without a notification, so no click handler
    // runs.
    trimButton.setToggleState (connection.getSampleAutoTrim(), juce::dontSendNotification);
    trimButton.setLookAndFeel (&controlButtonLookAndFeel);
    setToolbarButtonProperties (trimButton);

    styleSmallToggleButton (autoButton, "AUTO");
    styleSmallToggleButton (velocityPriorityButton, "V");
    styleSmallToggleButton (roundRobinPriorityButton, "R");
    styleSmallToggleButton (undoButton, "UNDO");
    velocityPriorityButton.setClickingTogglesState (true);
    roundRobinPriorityButton.setClickingTogglesState (true);
    undoButton.setEnabled (false);

    for (size_t slot = 0; slot < slotButtons.size(); ++slot)
    {
        auto& button = slotButtons[slot];
        // The slot buttons are labelled 1 to numSlots.
        styleSmallToggleButton (button, juce::String ((int) slot + 1));
        button.setClickingTogglesState (true);
        setProperty (button, ButtonProperties::buttonCornerSize, 1.0);
        setProperty (button, ButtonProperties::matrixSlotButton, true);
    }

    addAndMakeVisible (liveModeButton);
    liveModeButton.setComponentID (vantrelo::ButtonIds::liveModeButton);
    liveModeButton.setClickingTogglesState (true);
    liveModeButton.setLookAndFeel (&controlButtonLookAndFeel);
    liveModeButton.setButtonStyle (juce::DrawableButton::ImageOnButtonBackground);
    setProperty (liveModeButton, ButtonProperties::buttonCornerSize, 6.0);
    setProperty (liveModeButton, ButtonProperties::toggleOnAlpha, 0.9);
    setProperty (liveModeButton, ButtonProperties::toggleOffAlpha, 0.36);
    liveModeButton.setTooltip (liveModeTooltip (liveModeButton.getToggleState()));
    {
        int size = 0;
        const auto* data = vantrelo::getNamedResource ("livemode_svg", size);
        auto recoloured = [&] (juce::uint32 argb) { return vantrelo::loadRecolouredDrawable (data, size, juce::Colour (argb)); };

        // The eight state images are set only when the first recoloured drawable loads; otherwise
        // the button keeps no images.
        if (const auto normal = recoloured (0x5cd5bf7au); normal != nullptr)
        {
            const auto over = recoloured (0x8fd5bf7au), down = recoloured (0xb8d5bf7au), disabled = recoloured (0x33d5bf7au);
            const auto normalOn = recoloured (0xf2e75959u), overOn = recoloured (0xffeb7676u);
            const auto downOn = recoloured (0xffee8a8au), disabledOn = recoloured (0x33d5bf7au);
            // DrawableButton::setImages copies the drawables it is given, so the local copies can
            // go at the end of this scope.
            liveModeButton.setImages (normal.get(), over.get(), down.get(), disabled.get(),
                                      normalOn.get(), overOn.get(), downOn.get(), disabledOn.get());
        }
    }

    addAndMakeVisible (linkButton);
    linkButton.setClickingTogglesState (false);
    linkButton.setLookAndFeel (&controlButtonLookAndFeel);
    setProperty (linkButton, ButtonProperties::buttonCornerSize, 6.0);
    linkButton.onClick = [this] { toggleInstanceLinkList(); };

    // Added hidden, unlike the buttons above.
    addChildComponent (instanceNameEditor);
    instanceNameEditor.setTextToShowWhenEmpty ("Instance Name", juce::Colour (0x88f6f1e2u));
    for (const auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                           juce::TextEditor::focusedOutlineColourId, juce::TextEditor::shadowColourId })
        instanceNameEditor.setColour (id, juce::Colour (0x00000000u));
    instanceNameEditor.setColour (juce::TextEditor::textColourId, juce::Colour (0xfff6f1e2u));
    instanceNameEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x44d5bf7au));
    instanceNameEditor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xfff6f1e2u));
    instanceNameEditor.setJustification (juce::Justification::centred);
    instanceNameEditor.setFont (juce::Font (juce::FontOptions (13.0f, juce::Font::bold)));
    instanceNameEditor.setBorder (juce::BorderSize<int> (0));
    instanceNameEditor.setIndents (0, 0);
    instanceNameEditor.setPopupMenuEnabled (false);
    instanceNameEditor.setScrollbarsShown (false);
    instanceNameEditor.setSelectAllWhenFocused (true);
    // true hands the filter's ownership to the text editor, which deletes it.
    instanceNameEditor.setInputFilter (new InstanceNameFilter(), true);

    addChildComponent (browserTitle);
    browserTitle.setText ("LOAD SAMPLES", juce::dontSendNotification);
    browserTitle.setJustificationType (juce::Justification::centredLeft);
    browserTitle.setColour (juce::Label::textColourId, juce::Colour (0xfff6f1e2u));
    browserTitle.setFont (juce::Font (juce::FontOptions (11.0f, juce::Font::bold)));

    addChildComponent (pathBar);
    pathBar.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    auto addBrowserButton = [this] (juce::TextButton& button, const juce::String& text)
    {
        addChildComponent (button);
        button.setButtonText (text);
        button.setLookAndFeel (&controlButtonLookAndFeel);
        // A click on a browser button does not take the keyboard focus.
        button.setMouseClickGrabsKeyboardFocus (false);
    };

    addBrowserButton (loadBinButton, "LOAD BIN");
    setProperty (loadBinButton, ButtonProperties::browserBinAction, true);
    setProperty (loadBinButton, ButtonProperties::browserPrimaryAction, true);
    addBrowserButton (closeBrowserButton, {});
    setProperty (closeBrowserButton, ButtonProperties::browserBinAction, true);
    setProperty (closeBrowserButton, ButtonProperties::browserCloseAction, true);
    addBrowserButton (backButton, "<");
    addBrowserButton (upButton, "UP");
    addBrowserButton (placesButton, "PLACES");
    addBrowserButton (previewButton, "PREVIEW");
    previewButton.setClickingTogglesState (true);
    previewButton.setToggleState (true, juce::dontSendNotification);
    addBrowserButton (addSelectedButton, "ADD SEL");
    addBrowserButton (addAllButton, "ADD ALL");
    addBrowserButton (removeButton, "REMOVE");
    setProperty (removeButton, ButtonProperties::browserBinAction, true);
    addBrowserButton (clearButton, "CLEAR");
    setProperty (clearButton, ButtonProperties::browserBinAction, true);

    addChildComponent (binCaption);
    binCaption.setText ("BIN", juce::dontSendNotification);
    binCaption.setJustificationType (juce::Justification::centredLeft);
    binCaption.setColour (juce::Label::textColourId, juce::Colour (0xffc48768u));
    binCaption.setFont (juce::Font (juce::FontOptions (10.0f, juce::Font::bold)));

    for (size_t c = 0; c < columnLists.size(); ++c)
    {
        // Each column's model gets its index (0..3); the BIN's model below gets -1, which is how
        // the browser's row functions tell the lists apart.
        columnModels[c] = std::make_unique<SampleBrowserColumnModel> (*this, (int) c);
        columnLists[c] = std::make_unique<juce::ListBox> ("SampleBrowserColumn" + juce::String ((int) c), columnModels[c].get());
        auto& list = *columnLists[c];
        addChildComponent (list);
        list.setRowHeight (19);
        list.setMultipleSelectionEnabled (true);
        setListColours (list, 0x22000000u, 0x66d5bf7au, 0xfff6f1e2u, 0xffd9c186u, 0x22000000u, 0x33d9c186u, true);
    }

    binListModel = std::make_unique<SampleBrowserColumnModel> (*this, -1);
    binList = std::make_unique<juce::ListBox> ("SampleBrowserBin", binListModel.get());
    addChildComponent (*binList);
    binList->setRowHeight (19);
    binList->setMultipleSelectionEnabled (true);
    setListColours (*binList, 0xff06080cu, 0xff1e222au, 0xffc48768u, 0xff8f2f2fu, 0xff06080cu, 0xff1e222au, true);

    // The list belongs to the drop-down; the editor only adds it as a child and styles it.
    auto& linkList = linkDropDown.createList();
    addChildComponent (linkList);
    linkList.setRowHeight (20);
    linkList.setMultipleSelectionEnabled (false);
    setListColours (linkList, 0x33000000u, 0x66d5bf7au, 0xfff6f1e2u, 0xff8f2f2fu, 0xff06080cu, 0xff1e222au, false);

    // Bound to "phaseInvert" so that it mirrors the value; always hidden (the PHASE cell switches it).
    phaseButton.setVisible (true);
    addChildComponent (phaseButton);
    phaseButton.setButtonText ({});
    phaseButton.setComponentID ("phaseButton");
    phaseButton.setClickingTogglesState (true);
    phaseButton.setToggleState (false, juce::dontSendNotification);
    phaseButton.setLookAndFeel (&controlButtonLookAndFeel);

    // Added last, so the bubble lies above every other child.
    addChildComponent (tooltips.getBubble());
}

void NewProjectAudioProcessorEditor::refuseKeyboardFocus()
{
    // Keys belong to the host unless the user aims them at a text field: no button or knob takes the
    // keyboard focus, neither by a click nor as the window's first focusable component (a focused button
    // clicks on Return and space), a click on the editor's own surface or on a list (the browser's
    // columns, the BIN, the LINK list) takes it from nobody, and the window system's focus stays in the
    // host's window (a list follows the keys only while the editor's window holds them already).
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);

    // Only the children present when this runs are covered, so it must follow createChildren.
    for (auto* child : getChildren())
    {
        if (dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::Slider*> (child) != nullptr)
        {
            child->setWantsKeyboardFocus (false);
            child->setMouseClickGrabsKeyboardFocus (false);
        }
        else if (dynamic_cast<juce::ListBox*> (child) != nullptr)
        {
            // Lists still accept the focus, so they can follow the keys once they hold it, but a
            // click on them does not take it.
            child->setMouseClickGrabsKeyboardFocus (false);
        }
    }
}

void NewProjectAudioProcessorEditor::parentHierarchyChanged()
{
    // Runs again whenever the editor is given a new parent, so each parent it gets is set this
    // way.
    if (auto* parent = getParentComponent())
        parent->setBroughtToFrontOnMouseClick (false);
}

void NewProjectAudioProcessorEditor::bindParameters()
{
    // Attaching only mirrors the parameters' values into the controls: opening an editor never
    // changes a parameter.
    auto& tree = connection.getParameterTree();

    // Knob k is bound to the parameter on line k of the knob table, which has the same order as
    // knobs.
    for (size_t k = 0; k < knobs.size(); ++k)
        knobAttachments[k] = std::make_unique<Attachments::SliderAttachment> (tree, vantrelo::knobTable[k].parameter, knobs[k]);

    buttonAttachments[0] = std::make_unique<Attachments::ButtonAttachment> (tree, ParameterIds::liveMode, liveModeButton);
    buttonAttachments[1] = std::make_unique<Attachments::ButtonAttachment> (tree, ParameterIds::phaseInvert, phaseButton);
}

void NewProjectAudioProcessorEditor::detachChildren()
{
    for (auto& knob : knobs)
    {
        // knobLookAndFeel is declared after the knobs, so it is destroyed before them; a knob must
        // not still refer to it when that happens.
        knob.setLookAndFeel (nullptr);
        knob.onKnobClick = nullptr;
    }

    // Every button is named here by hand, so any new button given a look-and-feel or an onClick
    // must be added to this list.
    for (auto* button : std::initializer_list<juce::Button*> {
             &samplesButton, &uiScaleButton, &trimButton, &autoButton, &velocityPriorityButton,
             &roundRobinPriorityButton, &undoButton, &slotButtons[0], &slotButtons[1], &slotButtons[2],
             &slotButtons[3], &liveModeButton, &linkButton, &loadBinButton, &closeBrowserButton, &backButton,
             &upButton, &placesButton, &addSelectedButton, &addAllButton, &removeButton, &clearButton,
             &previewButton, &phaseButton })
    {
        button->setLookAndFeel (nullptr);
        button->onClick = nullptr;
    }

    instanceNameEditor.onReturnKey = nullptr;
    instanceNameEditor.onEscapeKey = nullptr;
    instanceNameEditor.onFocusLost = nullptr;
    pathBar.onClick = nullptr;

    // Without a model, the lists cannot call back into the editor while its members are being
    // destroyed.
    for (auto& list : columnLists)
        list->setModel (nullptr);

    binList->setModel (nullptr);
    linkDropDown.getList().setModel (nullptr);
}
