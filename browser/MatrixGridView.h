#pragma once

#include "browser/MatrixGridGeometry.h"
#include "processor/DisplayFrame.h"
#include "processor/EditorConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <tuple>
#include <utility>

namespace vantrelo
{
// The matrix grid of the editor's matrix strip: the active slot's 12 × 5 cells as a plain part the editor
// owns and paints (not a component of its own: the editor's children stay as they are). It holds the grid's
// geometry and hit tests (cells, the velocity-range handles above the grid), the handles' drag, auditions
// from the grid, the cells' flashes, the cell drag of manual mode, the highlights (a file drop, Alt over the
// matrix), the handles' hover, the WAVE cell's waveform points, and the grid's paint. It sees the processor
// only through its EditorConnection and asks for every repaint through its context.
//
// Everything here runs on the message thread.
class MatrixGridView
{
public:
    // Each cell's file path, index layer + 12 × row (empty: no sample).
    using CellPathSnapshot = std::array<juce::String, matrixCellCount>;

    // What the grid is given by its owner.
    struct Context
    {
        EditorConnection& connection;
        // The matrix strip the grid lies in, in its owner's coordinates (empty before the first layout).
        std::function<juce::Rectangle<int>()> strip;
        // The UI scale factor (1, 1.5 or 2).
        std::function<float()> scale;
        // Every repaint the grid asks for (its owner's coordinates).
        std::function<void (juce::Rectangle<int>)> repaint;
        // The grid edited the active slot's cells (cleared, enabled, moved): what shows the slot outside the
        // grid follows. May be empty.
        std::function<void()> cellsEdited;
    };

    // [message thread]
    explicit MatrixGridView (Context);

    // [any thread] The grid inside a matrix strip at a scale factor (limited to 1..2).
    static MatrixGridGeometry computeGeometry (juce::Rectangle<int> strip, float scale) noexcept;
    // [any thread] The message that tells how many files the slots name that did not load and why, naming
    // the first: `2 sample files could not be loaded (missing): "Kick_V1_RR1.wav"`; empty when there are none.
    static juce::String unloadedFilesMessage (const UnloadedSampleFiles&);
    // [message thread] The grid in the current strip at the current scale.
    MatrixGridGeometry geometry() const;
    // [message thread] Asks the owner to repaint the strip.
    void repaintStrip();

    //==============================================================================
    // Hit tests and the velocity-range handles.

    // [message thread] The cell under a point (layer and row set, -1 on a miss): none outside the strip, in
    // the gaps between cells or beyond the grid.
    bool hitTestCell (juce::Point<float>, int& layer, int& row) const;
    // [message thread] Whether a point lies on the band of the velocity-range handles above the grid (only
    // while the active slot has content); lowIsNearer (when given) tells whether the low handle is the
    // nearer one (a tie picks it).
    bool hitTestHandle (juce::Point<float>, bool* lowIsNearer);
    // [message thread] The span of the layers that may play, as the audio thread cuts the velocity range:
    // the layers from the first to the last one holding an enabled cell with a sample; false when none.
    bool getLayerRangeWithContent (int& first, int& end);
    // [message thread] Brings the handles' columns in line with the active slot's stored range.
    void updateHandleColumns();
    // [message thread] The handles' columns, low (first layer inside) and high (first layer past the range).
    std::pair<int, int> getHandleColumns() const noexcept { return { rangeLowColumn, rangeHighColumn }; }
    // [message thread] Moves the low or the high handle to the layer boundary nearest the point's x, within
    // the content and a layer short of the other handle, and stores the range; repaints the strip.
    void dragHandle (bool low, juce::Point<float>);
    // [message thread] Whether a handle is being dragged by the mouse.
    bool isDraggingHandle() const noexcept { return draggedHandle != Handle::none; }

    //==============================================================================
    // Auditions, flashes, snapshots.

    // [message thread] Auditions the playable cell under a point (an enabled cell with a sample inside the
    // range of an unmuted slot) when it is not the last one auditioned, or always when forced; true when a
    // playable cell lies there.
    bool audition (juce::Point<float>, bool force);
    // [message thread] The cell (layer, row) last auditioned from the grid; (-1, -1) when none.
    juce::Point<int> getAuditionedCell() const noexcept { return auditionCell; }

    // [message thread] The cells' file paths of a slot, to compare after an edit.
    CellPathSnapshot snapshotSlot (int slot);
    // [message thread] Flashes the cells of the slot whose path changed since the snapshot (emptied cells
    // and cells whose file did not load do not flash) and repaints the strip when any did.
    void flashChangedCells (const CellPathSnapshot&, int slot);
    // [message thread] Flashes the active slot's cell a display frame says a voice started in (the column
    // kept inside the velocity range); true when a cell flashed. dims: the matrix's columns and rows.
    bool flashPlayedCell (const engine::DisplayFrame&, std::pair<int, int> dims);

    // [message thread] The cells' flashes, 0..1 by cell index.
    const std::array<float, matrixCellCount>& getCellFlashes() const noexcept { return cellFlash; }
    // [message thread] Sets one cell's flash.
    void setCellFlash (int index, float amount) noexcept;
    // [message thread] Takes every flash off.
    void clearFlashes() noexcept { cellFlash.fill (0.0f); }
    // [message thread] Fades the flashes by one tick (20 ticks from full); true when one moved visibly.
    bool fadeFlashes() noexcept;
    // [message thread] What a change of a cell's flash repaints, in editor coordinates: the band of the
    // cell's row (with the reach of its shadow and its flash's glow above and below) across the strip, not
    // the whole strip. Its left and right edges are the strip's and cut no fill (the framework blends a run
    // of pixels and a lone pixel of one fill with different rounding, so an edge through a cell or the VEL
    // CURVE panel's glow would change pixels there by one step): a paint clipped to it gives the pixels a
    // paint of the whole editor gives.
    juce::Rectangle<int> getFlashRepaintArea (int index) const;
    // [message thread] A slot was muted: the flashes, the audition and the cell drag's cells are forgotten.
    void forgetAfterMute() noexcept;

    //==============================================================================
    // The refresh tick's parts.

    // [message thread] Alt held over the matrix frames the grid in red; repaints the strip on a change.
    void setAltOverMatrix (bool alt);
    // [message thread] A file drop over the matrix frames the grid; repaints the strip on a change.
    void setDropHighlight (bool highlight);
    // [message thread]
    bool isDropHighlighted() const noexcept { return dropHighlight; }
    // [message thread] Whether the handles look hovered: one is dragged, or the mouse lies on their band
    // (tested only once the matrix had or has columns: dims are the matrix's columns and rows now).
    bool isHandleHovered (juce::Point<int> mouse, std::pair<int, int> dims);
    // [message thread] Repaints the strip when the matrix's dimensions changed since the last call.
    void followDimensions (std::pair<int, int> dims);
    // [message thread] Eases the handles' hover towards hovered; repaints the strip while it moves.
    void easeHandleHover (bool hovered);

    // [message thread] The WAVE cell's overview of the active slot read again; true when its count changed.
    bool updateWaveformOverview();
    // [message thread] Forgets the overview (it is read again at the next tick).
    void clearWaveformOverview() noexcept;
    // [message thread] The overview's points and how many of them hold it.
    const std::array<float, 256>& getWaveformPoints() const noexcept { return waveformPoints; }
    int getWaveformPointCount() const noexcept { return waveformPointCount; }

    //==============================================================================
    // The mouse, in the owner's coordinates.

    // [message thread] A press: on a handle it starts the handle's drag; on a cell of an unmuted slot, Alt
    // clears the cell (manual mode, a filled cell) or the slot, a double click in manual mode enables or
    // disables a filled cell, otherwise the cell is auditioned and, in manual mode, a filled cell's drag
    // begins (Ctrl copies); Alt on the strip outside the cells clears the slot. True when the press was the
    // grid's (it lay on a handle or a cell).
    bool mouseDown (juce::Point<float>, juce::ModifierKeys, int numberOfClicks);
    // [message thread] A drag: moves the dragged handle, or the cell drag's target, or (left button down,
    // no cell drag) auditions the cells the pointer enters. True when a handle or a cell is dragged.
    bool mouseDrag (juce::Point<float>, juce::ModifierKeys);
    // [message thread] A release: ends a handle's drag, and a cell drag (moving or, with Ctrl, copying the
    // cell onto the cell under the pointer); the audition ends.
    void mouseUp (juce::Point<float>, juce::ModifierKeys);
    // [message thread] Whether a cell of the grid is being dragged, and the cell it would land on.
    bool isCellDragActive() const noexcept { return cellDragActive; }
    juce::Point<int> getCellDragTarget() const noexcept { return cellDragTarget; }

    //==============================================================================
    // [message thread] Paints the grid of the active slot in the strip area: the cells tinted by their
    // layer through the velocity curve, disabled cells marked, cells outside the range shaded, the flashes,
    // cells whose file did not load as empty cells with a red outline and a red corner, the range line
    // above the grid, and one frame (a file drop, a cell drag's target, or Alt's clearing).
    void paint (juce::Graphics&, juce::Rectangle<int> area);

private:
    enum class Handle { none, low, high };

    int activeSlot() const;
    juce::Rectangle<int> strip() const;
    float scale() const;
    void moveDraggedHandle (juce::Point<float>);
    void editedFromPress(); // the owner follows, the strip repaints
    void drawShadow (juce::Graphics&, juce::Rectangle<float> cell, juce::Colour, int radius);

    Context context;

    std::array<float, matrixCellCount> cellFlash {};
    // The velocity range in columns (the whole range until the slot has content).
    int rangeLowColumn = 0, rangeHighColumn = 12;
    Handle draggedHandle = Handle::none;
    float rangeHandleHover = 0.0f;
    int lastMatrixColumns = 0, lastMatrixRows = 0;
    juce::Point<int> auditionCell { -1, -1 }; // (layer, row) last auditioned from the grid
    // A cell drag in the grid (manual mode): its source and target cells, -1 while none.
    bool cellDragActive = false;
    juce::Point<int> cellDragSource { -1, -1 }, cellDragTarget { -1, -1 };
    bool cellDragCopy = false;
    bool dropHighlight = false;
    bool altOverMatrix = false;
    std::array<float, 256> waveformPoints {};
    int waveformPointCount = 0;

    // The cells' shadows, blurred once per cell rectangle and radius.
    struct BlurredShadow
    {
        juce::Image image; // single channel; invalid for a shadow too small to draw
        juce::Point<int> origin;
    };
    std::map<std::tuple<float, float, float, float, int>, BlurredShadow> shadows;

    JUCE_DECLARE_NON_COPYABLE (MatrixGridView)
};
} // namespace vantrelo
