// The matrix toolbar's wiring and state: TRIM, AUTO/MAN, V, R, UNDO and the four slot buttons kept in step
// with the active slot, their click actions, and showing or hiding the toolbar under the overlays. Message
// thread only.
#include "browser/MatrixToolbarController.h"

#include "editor/EditorLookAndFeels.h"
#include "editor/UiScale.h"
#include "samples/SampleValidation.h"

namespace vantrelo
{
namespace
{
// The slots' accents, by slot: while the slot is active, and otherwise.
constexpr std::array<juce::uint32, 4> activeAccents { 0xffe75959, 0xfff0dd8a, 0xff91ee85, 0xffdc88eb };
// Indexed by slot like activeAccents; update() gives every slot button except the active one its
// colour from this table.
constexpr std::array<juce::uint32, 4> otherAccents { 0xff5a2424, 0xff3f3a24, 0xff294126, 0xff3d2641 };

void setButtonProperty (juce::Component& component, const juce::Identifier& key, const juce::var& value)
{
    component.getProperties().set (key, value);
}

// Casts the 32-bit ARGB value to int so it can be stored as a juce::var component property.
int argb (juce::Colour colour) noexcept
{
    return (int) colour.getARGB();
}

// Stores the accent as a button property and repaints it, so the button's next paint can read the
// new accent.
void setMatrixAccent (juce::Colour accent, juce::Button& button)
{
    setButtonProperty (button, ButtonProperties::matrixAccentArgb, argb (accent));
    button.repaint();
}
} // namespace

// Buttons is copied, but it holds references and pointers, so the owner's buttons must outlive
// this controller.
MatrixToolbarController::MatrixToolbarController (Buttons b, Context c) : buttons (b), context (std::move (c))
{
}

int MatrixToolbarController::activeSlot() const
{
    // Clamps the connection's active slot to 0..numSlots-1, so the accent tables and the slot
    // buttons are never indexed past their four entries.
    return juce::jlimit (0, numSlots - 1, context.connection.getActiveSlot());
}

void MatrixToolbarController::repaintWaveCell()
{
    // Either callback may be empty; then no repaint is asked for.
    if (context.repaint != nullptr && context.waveCell != nullptr)
        context.repaint (context.waveCell());
}

void MatrixToolbarController::connect()
{
    // Each lambda captures this, so the controller must outlive any click that reaches these
    // handlers; until connect() runs, the buttons do nothing here.
    buttons.trim.onClick = [this] { applyAutoTrimToggle(); };
    buttons.autoMode.onClick = [this] { toggleActiveSlotMode(); };
    // V writes priority 0 and R priority 1; update() lights V for 0 and R for 1, but only in
    // automatic mode.
    buttons.velocityPriority.onClick = [this] { setPriority (0); };
    buttons.roundRobinPriority.onClick = [this] { setPriority (1); };
    buttons.undo.onClick = [this] { undo(); };

    // slot is captured by value, so each button calls slotClicked with its own index.
    for (size_t slot = 0; slot < buttons.slots.size(); ++slot)
        buttons.slots[slot]->onClick = [this, slot] { slotClicked ((int) slot); };
}

void MatrixToolbarController::update()
{
    auto& connection = context.connection;
    // Read before the state: a change that lands while the controls are read shows at the next tick.
    kitStateSeen = connection.getKitStateChangeCounter();

    const auto slot = activeSlot();
    // Mode 1 is manual; any other value shows as AUTO.
    const auto manual = connection.getSlotMode (slot) == 1;
    const auto priority = connection.getSlotPriority (slot);

    // Scans the active slot's cells only until the first with a sample from sourceTagged; index i
    // maps to layer i % matrixLayers and row i / matrixLayers.
    auto tagPlaced = false;
    for (int i = 0; i < matrixCellCount && ! tagPlaced; ++i)
    {
        const auto cell = connection.getMatrixCell (slot, i % matrixLayers, i / matrixLayers);
        tagPlaced = cell.hasSample && cell.source == sourceTagged;
    }

    // Priority applies only in automatic mode with no tagged sample placed: a slot in AUTO holding
    // one tagged cell disables both V and R.
    const auto priorityAvailable = ! manual && ! tagPlaced;
    buttons.autoMode.setButtonText (manual ? "MAN" : "AUTO");
    buttons.trim.setEnabled (true);
    buttons.autoMode.setEnabled (true);

    for (auto* button : { &buttons.velocityPriority, &buttons.roundRobinPriority })
    {
        button->setEnabled (priorityAvailable);
        // Disabled priority buttons keep full component alpha and carry disabledVisualAlpha 0.34
        // as a property instead, so their paint decides how dim they look.
        button->setAlpha (1.0f);
        setButtonProperty (*button, ButtonProperties::disabledVisualAlpha, priorityAvailable ? 1.0 : 0.34);
    }

    buttons.undo.setEnabled (connection.canUndoMatrixChange (slot));
    // In manual mode neither priority button is lit, whatever priority is stored.
    buttons.velocityPriority.setToggleState (! manual && priority == 0, juce::dontSendNotification);
    buttons.roundRobinPriority.setToggleState (! manual && priority == 1, juce::dontSendNotification);
    buttons.trim.setToggleState (connection.getSampleAutoTrim(), juce::dontSendNotification);

    const juce::Colour accent (activeAccents[(size_t) slot]);
    for (auto* button : { &buttons.trim, &buttons.autoMode, &buttons.undo })
        setMatrixAccent (accent, *button);
    for (auto* button : { &buttons.velocityPriority, &buttons.roundRobinPriority })
    {
        setButtonProperty (*button, ButtonProperties::matrixAccentArgb, argb (accent));
        button->repaint();
    }

    // Each slot button gets its slot's mute, whether any cell holds a sample (checked until the
    // first hit), and whether it is active: the active slot takes activeAccents and fill alpha
    // 0.8, the others otherAccents and 0.62.
    for (int i = 0; i < numSlots; ++i)
    {
        auto hasContent = false;
        for (int c = 0; c < matrixCellCount && ! hasContent; ++c)
            hasContent = connection.getMatrixCell (i, c % matrixLayers, c / matrixLayers).hasSample;

        auto& button = *buttons.slots[(size_t) i];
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

void MatrixToolbarController::setVisible (bool visible)
{
    // The trim button stands for the whole toolbar: when it already has the asked visibility,
    // nothing changes and nothing repaints.
    if (buttons.trim.isVisible() == visible)
        return;

    const std::array<juce::Component*, 9> all { &buttons.trim, &buttons.autoMode, &buttons.velocityPriority, &buttons.roundRobinPriority, &buttons.undo,
                                                buttons.slots[0], buttons.slots[1], buttons.slots[2], buttons.slots[3] };
    // The repaint area is the union of the bounds of buttons already laid out; empty bounds are
    // skipped so an unplaced button cannot stretch the area to the origin.
    juce::Rectangle<int> area;
    for (auto* button : all)
        if (! button->getBounds().isEmpty())
            area = area.isEmpty() ? button->getBounds() : area.getUnion (button->getBounds());

    for (auto* button : all)
        button->setVisible (visible);

    // The area grows by 2 times the UI scale on each side: 2 at scale 1, 3 at 1.5, 4 at 2; with no
    // scale callback it grows by 2.
    const auto grow = roundToIntEven (2.0f * (context.scale != nullptr ? context.scale() : 1.0f));
    if (context.repaint != nullptr)
        context.repaint ({ area.getX() - grow, area.getY() - grow, juce::jmax (0, area.getWidth() + 2 * grow), juce::jmax (0, area.getHeight() + 2 * grow) });
}

void MatrixToolbarController::applyAutoTrimToggle()
{
    auto& connection = context.connection;
    const auto slot = activeSlot();
    // Taken before the setting changes, so flashChangedCells can find the cells whose paths differ
    // after the reload.
    const auto snapshot = context.grid.snapshotSlot (slot);

    const auto shouldTrim = buttons.trim.getToggleState();
    const auto previous = connection.getSampleAutoTrim();
    connection.setSampleAutoTrim (shouldTrim);

    // Only a real change reloads: the selected files go into the active slot again so they are
    // decoded with the new trim setting.
    if (previous != shouldTrim)
    {
        if (const auto files = connection.getSelectedSampleFiles(); ! files.isEmpty())
        {
            // The load shows no report; a failure leaves its text for the status toast.
            LoadReport report;
            if (! connection.loadSamplesIntoActiveSlot (juce::StringArray (files), &report, false) && context.toast != nullptr)
                context.toast (report.message.isNotEmpty() ? report.message : juce::String ("The samples could not be loaded again."));
        }
    }

    // Brings the button back in line with the setting the connection actually holds.
    buttons.trim.setToggleState (connection.getSampleAutoTrim(), juce::dontSendNotification);
    context.grid.flashChangedCells (snapshot, slot);
    context.grid.repaintStrip();
    repaintWaveCell();
}

void MatrixToolbarController::toggleActiveSlotMode()
{
    auto& connection = context.connection;
    const auto slot = activeSlot();
    const auto snapshot = context.grid.snapshotSlot (slot);
    const auto mode = connection.getSlotMode (slot);

    // A refused switch keeps the slot as it is and leaves its reason for the status toast.
    if (const auto message = connection.setSlotMode (slot, mode == 1 ? 0 : 1); message.isNotEmpty() && context.toast != nullptr)
        context.toast (message);

    // The overview is forgotten so the WAVE cell's points are read again at the next tick, after
    // the mode switch.
    context.grid.clearWaveformOverview();
    afterEdit (snapshot, slot);
}

void MatrixToolbarController::setPriority (int priority)
{
    const auto slot = activeSlot();
    const auto snapshot = context.grid.snapshotSlot (slot);
    context.connection.setSlotPriority (slot, priority);
    context.grid.flashChangedCells (snapshot, slot);
    update();
    context.grid.repaintStrip();
}

void MatrixToolbarController::undo()
{
    const auto slot = activeSlot();
    const auto snapshot = context.grid.snapshotSlot (slot);
    // The flash and the WAVE cell's repaint happen only when undo took something back; the toolbar
    // and grid repaint either way, so UNDO's enabled state follows.
    if (context.connection.undoMatrixChange (slot))
    {
        context.grid.flashChangedCells (snapshot, slot);
        repaintWaveCell();
    }
    update();
    context.grid.repaintStrip();
}

void MatrixToolbarController::slotClicked (int slotIndex)
{
    auto& connection = context.connection;
    // The owner's clock when given, otherwise JUCE's high-resolution millisecond counter.
    auto now = context.milliseconds != nullptr ? context.milliseconds() : juce::Time::getMillisecondCounterHiRes();
    // A second click on the same button within slotDoubleClickMs counts: clicks at 1000 and 1300
    // ms on one slot are a double click; at 1000 and 1400 they are two single clicks.
    const auto doubleClick = slotIndex == lastSlotClickSlot && now - lastSlotClickTimeMs <= slotDoubleClickMs;

    // The slot is clamped for the connection, while the raw index is kept for the click tracking.
    const auto k = juce::jlimit (0, numSlots - 1, slotIndex);
    connection.setActiveSlot (k);
    connection.refreshActiveSlotView();

    if (doubleClick)
    {
        // muted is the new state: the slot's current mute flipped.
        const auto muted = ! connection.isSlotMuted (k);
        connection.setSlotMuted (k, muted);
        // Only muting forgets the grid's flashes, audition and cell drag; unmuting leaves them.
        if (muted)
            context.grid.forgetAfterMute();
        // Resetting the tracked slot and time makes a third quick click a single click rather than
        // a second mute toggle.
        lastSlotClickSlot = -1;
        now = 0.0;
    }
    else
    {
        lastSlotClickSlot = slotIndex;
    }

    lastSlotClickTimeMs = now;
    context.grid.clearWaveformOverview();
    update();
    context.grid.repaintStrip();
    repaintWaveCell();
}

// Shared by edits made outside these click actions as well as by toggleActiveSlotMode; the flash
// must come before update() and the repaints so the repainted strip shows it.
void MatrixToolbarController::afterEdit (const MatrixGridView::CellPathSnapshot& snapshot, int slot)
{
    context.grid.flashChangedCells (snapshot, slot);
    update();
    context.grid.repaintStrip();
    repaintWaveCell();
}
} // namespace vantrelo
