#pragma once

#include "browser/MatrixGridView.h"
#include "processor/EditorConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace vantrelo
{
// What the matrix toolbar's buttons do and show: TRIM, AUTO/MAN, V, R, UNDO and the four slot buttons kept
// in step with the active slot, their click actions (with the slot buttons' double click that mutes), and
// showing or hiding the toolbar under the overlays. The buttons are its owner's (the editor's children, in
// their place among them); this part only wires and sets them. It sees the processor only through its
// EditorConnection; an edit flashes the changed cells in the matrix grid view and repaints through it.
//
// Everything here runs on the message thread.
class MatrixToolbarController
{
public:
    static constexpr int numSlots = 4;
    // Two clicks on one slot button within this time are a double click.
    static constexpr double slotDoubleClickMs = 360.0;

    // The toolbar's buttons, owned by the owner.
    struct Buttons
    {
        juce::Button& trim;
        juce::Button& autoMode;
        juce::Button& velocityPriority;
        juce::Button& roundRobinPriority;
        juce::Button& undo;
        std::array<juce::Button*, numSlots> slots;
    };

    // What the toolbar is given by its owner.
    struct Context
    {
        EditorConnection& connection;
        MatrixGridView& grid;
        // The clock of the slot buttons' double click, in milliseconds.
        std::function<double()> milliseconds;
        // The UI scale factor (1, 1.5 or 2).
        std::function<float()> scale;
        // Every repaint the toolbar asks for itself (its owner's coordinates).
        std::function<void (juce::Rectangle<int>)> repaint;
        // The WAVE cell, which shows the active slot and is repainted with the grid after an edit.
        std::function<juce::Rectangle<int>()> waveCell;
        // Shows a text in the owner's status toast.
        std::function<void (const juce::String&)> toast;
    };

    // [message thread]
    MatrixToolbarController (Buttons, Context);

    // [message thread] Gives the buttons their click actions.
    void connect();
    // [message thread] Sets every button from the active slot (texts, toggles, what is available, the
    // slots' accents, mutes and content) and notes the kit-state count it read.
    void update();
    // [message thread] The processor's kit-state count the toolbar last showed.
    uint64_t getKitStateSeen() const noexcept { return kitStateSeen; }
    // [message thread] Shows or hides every button of the toolbar (repainting where they were).
    void setVisible (bool visible);

    // [message thread] The click actions. TRIM: the slot's files decoded again, trimmed or not (a failure
    // in the toast). AUTO/MAN: the active slot's mode switched (a refusal's reason in the toast). V and R:
    // the arrangement's priority. UNDO: the slot's last matrix change taken back. A slot button: selects
    // its slot; a second click on it within slotDoubleClickMs mutes or unmutes it.
    void applyAutoTrimToggle();
    void toggleActiveSlotMode();
    void setPriority (int priority);
    void undo();
    void slotClicked (int slot);

    // [message thread] After an edit of a slot's cells: the changed cells flash, the toolbar follows, the
    // grid and the WAVE cell repaint.
    void afterEdit (const MatrixGridView::CellPathSnapshot&, int slot);

private:
    int activeSlot() const;
    void repaintWaveCell();

    Buttons buttons;
    Context context;
    uint64_t kitStateSeen = 0;
    int lastSlotClickSlot = -1;
    double lastSlotClickTimeMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE (MatrixToolbarController)
};
} // namespace vantrelo
