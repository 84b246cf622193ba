// The matrix toolbar: TRIM, AUTO/MAN, V, R, UNDO and the four slot buttons, kept in step with the active
// slot, their click actions, and showing or hiding the toolbar under the overlays. Message thread only.
#include "editor/NewProjectAudioProcessorEditor.h"

#include "editor/EditorLookAndFeels.h"
#include "samples/SampleValidation.h"

namespace
{
namespace ButtonProperties = vantrelo::ButtonProperties;

// The slots' accents, by slot: while the slot is active, and otherwise.
constexpr std::array<juce::uint32, 4> activeAccents { 0xffe75959, 0xfff0dd8a, 0xff91ee85, 0xffdc88eb };
constexpr std::array<juce::uint32, 4> otherAccents { 0xff5a2424, 0xff3f3a24, 0xff294126, 0xff3d2641 };

constexpr double slotDoubleClickMs = 360.0;

void setButtonProperty (juce::Component& component, const juce::Identifier& key, const juce::var& value)
{
    component.getProperties().set (key, value);
}

int argb (juce::Colour colour) noexcept
{
    return (int) colour.getARGB();
}
} // namespace

void NewProjectAudioProcessorEditor::connectMatrixToolbar()
{
    trimButton.onClick = [this] { applyAutoTrimToggle(); };
    autoButton.onClick = [this] { toggleActiveSlotMode(); };

    const auto setPriority = [this] (int priority)
    {
        const auto slot = juce::jlimit (0, numSlots - 1, connection.getActiveSlot());
        const auto snapshot = snapshotMatrixSlot (slot);
        connection.setSlotPriority (slot, priority);
        flashChangedCells (snapshot, slot);
        updateMatrixControls();
        repaintArea (layout.matrixStrip);
    };
    velocityPriorityButton.onClick = [setPriority] { setPriority (0); };
    roundRobinPriorityButton.onClick = [setPriority] { setPriority (1); };

    undoButton.onClick = [this]
    {
        const auto slot = juce::jlimit (0, numSlots - 1, connection.getActiveSlot());
        const auto snapshot = snapshotMatrixSlot (slot);
        if (connection.undoMatrixChange (slot))
        {
            flashChangedCells (snapshot, slot);
            repaintArea (layout.waveCell);
        }
        updateMatrixControls();
        repaintArea (layout.matrixStrip);
    };

    for (size_t slot = 0; slot < slotButtons.size(); ++slot)
        slotButtons[slot].onClick = [this, slot] { matrixSlotButtonClicked ((int) slot); };

    // The NAME cell's text field: Return and a loss of focus store the name, Escape discards it.
    instanceNameEditor.onReturnKey = [this] { commitInstanceNameEdit(); };
    instanceNameEditor.onFocusLost = [this] { commitInstanceNameEdit(); };
    instanceNameEditor.onEscapeKey = [this] { cancelInstanceNameEdit(); };
}

void NewProjectAudioProcessorEditor::setMatrixAccent (juce::Colour accent, juce::Button& button)
{
    setButtonProperty (button, ButtonProperties::matrixAccentArgb, argb (accent));
    button.repaint();
}

void NewProjectAudioProcessorEditor::updateMatrixControls()
{
    // Read before the state: a change that lands while the controls are read shows at the next tick.
    kitStateSeen = connection.getKitStateChangeCounter();

    const auto slot = juce::jlimit (0, numSlots - 1, connection.getActiveSlot());
    const auto manual = connection.getSlotMode (slot) == 1;
    const auto priority = connection.getSlotPriority (slot);

    auto tagPlaced = false;
    for (int i = 0; i < vantrelo::matrixCellCount && ! tagPlaced; ++i)
    {
        const auto cell = connection.getMatrixCell (slot, i % vantrelo::matrixLayers, i / vantrelo::matrixLayers);
        tagPlaced = cell.hasSample && cell.source == vantrelo::sourceTagged;
    }

    const auto priorityAvailable = ! manual && ! tagPlaced;
    autoButton.setButtonText (manual ? "MAN" : "AUTO");
    trimButton.setEnabled (true);
    autoButton.setEnabled (true);

    for (auto* button : { &velocityPriorityButton, &roundRobinPriorityButton })
    {
        button->setEnabled (priorityAvailable);
        button->setAlpha (1.0f);
        setButtonProperty (*button, ButtonProperties::disabledVisualAlpha, priorityAvailable ? 1.0 : 0.34);
    }

    undoButton.setEnabled (connection.canUndoMatrixChange (slot));
    velocityPriorityButton.setToggleState (! manual && priority == 0, juce::dontSendNotification);
    roundRobinPriorityButton.setToggleState (! manual && priority == 1, juce::dontSendNotification);
    trimButton.setToggleState (connection.getSampleAutoTrim(), juce::dontSendNotification);

    const juce::Colour accent (activeAccents[(size_t) slot]);
    for (auto* button : { &trimButton, &autoButton, &undoButton })
        setMatrixAccent (accent, *button);
    for (auto* button : { &velocityPriorityButton, &roundRobinPriorityButton })
    {
        setButtonProperty (*button, ButtonProperties::matrixAccentArgb, argb (accent));
        button->repaint();
    }

    for (int i = 0; i < numSlots; ++i)
    {
        auto hasContent = false;
        for (int c = 0; c < vantrelo::matrixCellCount && ! hasContent; ++c)
            hasContent = connection.getMatrixCell (i, c % vantrelo::matrixLayers, c / vantrelo::matrixLayers).hasSample;

        auto& button = slotButtons[(size_t) i];
        const auto active = i == slot;
        setButtonProperty (button, ButtonProperties::matrixAccentArgb, argb (juce::Colour ((active ? activeAccents : otherAccents)[(size_t) i])));
        setButtonProperty (button, ButtonProperties::matrixExactAccent, true);
        setButtonProperty (button, ButtonProperties::matrixSlotButton, true);
        setButtonProperty (button, ButtonProperties::matrixSlotMuted, connection.isSlotMuted (i));
        setButtonProperty (button, ButtonProperties::matrixSlotHasContent, hasContent);
        setButtonProperty (button, ButtonProperties::matrixFilledFillAlpha, active ? 0.8 : 0.62);
        button.setToggleState (active, juce::dontSendNotification);
        button.repaint();
    }
}

void NewProjectAudioProcessorEditor::setMatrixToolbarVisible (bool visible)
{
    if (trimButton.isVisible() == visible)
        return;

    const std::array<juce::Component*, 9> buttons { &trimButton, &autoButton, &velocityPriorityButton, &roundRobinPriorityButton, &undoButton,
                                                    &slotButtons[0], &slotButtons[1], &slotButtons[2], &slotButtons[3] };
    juce::Rectangle<int> area;
    for (auto* button : buttons)
        if (! button->getBounds().isEmpty())
            area = area.isEmpty() ? button->getBounds() : area.getUnion (button->getBounds());

    for (auto* button : buttons)
        button->setVisible (visible);

    const auto grow = scaledInt (2);
    repaintArea ({ area.getX() - grow, area.getY() - grow, juce::jmax (0, area.getWidth() + 2 * grow), juce::jmax (0, area.getHeight() + 2 * grow) });
}

void NewProjectAudioProcessorEditor::applyAutoTrimToggle()
{
    const auto slot = juce::jlimit (0, numSlots - 1, connection.getActiveSlot());
    const auto snapshot = snapshotMatrixSlot (slot);

    const auto shouldTrim = trimButton.getToggleState();
    const auto previous = connection.getSampleAutoTrim();
    connection.setSampleAutoTrim (shouldTrim);

    if (previous != shouldTrim)
    {
        if (const auto files = connection.getSelectedSampleFiles(); ! files.isEmpty())
        {
            // The load shows no report; a failure leaves its text for the status toast.
            vantrelo::LoadReport report;
            if (! connection.loadSamplesIntoActiveSlot (juce::StringArray (files), &report, false))
                showStatusToast (report.message.isNotEmpty() ? report.message : juce::String ("The samples could not be loaded again."));
        }
    }

    trimButton.setToggleState (connection.getSampleAutoTrim(), juce::dontSendNotification);
    flashChangedCells (snapshot, slot);
    repaintArea (layout.matrixStrip);
    repaintArea (layout.waveCell);
}

void NewProjectAudioProcessorEditor::toggleActiveSlotMode()
{
    const auto slot = juce::jlimit (0, numSlots - 1, connection.getActiveSlot());
    const auto snapshot = snapshotMatrixSlot (slot);
    const auto mode = connection.getSlotMode (slot);

    // A refused switch keeps the slot as it is and leaves its reason for the status toast.
    if (const auto message = connection.setSlotMode (slot, mode == 1 ? 0 : 1); message.isNotEmpty())
        showStatusToast (message);

    clearWaveformOverview();
    afterMatrixEdit (snapshot, slot);
}

void NewProjectAudioProcessorEditor::matrixSlotButtonClicked (int slotIndex)
{
    auto now = seams.getMilliseconds();
    const auto doubleClick = slotIndex == lastSlotClickSlot && now - lastSlotClickTimeMs <= slotDoubleClickMs;

    const auto k = juce::jlimit (0, numSlots - 1, slotIndex);
    connection.setActiveSlot (k);
    connection.refreshActiveSlotView();

    if (doubleClick)
    {
        const auto muted = ! connection.isSlotMuted (k);
        connection.setSlotMuted (k, muted);
        if (muted)
            matrixGrid.forgetAfterMute();
        lastSlotClickSlot = -1;
        now = 0.0;
    }
    else
    {
        lastSlotClickSlot = slotIndex;
    }

    lastSlotClickTimeMs = now;
    clearWaveformOverview();
    updateMatrixControls();
    repaintArea (layout.matrixStrip);
    repaintArea (layout.waveCell);
}

void NewProjectAudioProcessorEditor::afterMatrixEdit (const CellPathSnapshot& snapshot, int slot)
{
    flashChangedCells (snapshot, slot);
    updateMatrixControls();
    repaintArea (layout.matrixStrip);
    repaintArea (layout.waveCell);
}

void NewProjectAudioProcessorEditor::clearWaveformOverview()
{
    matrixGrid.clearWaveformOverview();
}
