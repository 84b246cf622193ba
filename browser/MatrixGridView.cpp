// The matrix grid view: the grid's geometry, hit tests of cells and of the velocity-range handles, the
// handles' drag, auditioning from the grid, the cells' flashes, the grid's mouse handling and its paint.
// Everything here runs on the message thread.
#include "browser/MatrixGridView.h"

#include "editor/ColourAlpha.h"
#include "editor/EditorAnimation.h"
#include "editor/NewProjectAudioProcessorEditor.h"
#include "editor/UiScale.h"
#include "platform/FileNameBytes.h"

#include <algorithm>
#include <cmath>

namespace vantrelo
{
namespace
{
constexpr int layers = matrixLayers;
constexpr int rows = matrixRows;
// Every slot index below is clamped to 0..numSlots-1, which keeps activeAccents (four entries) and
// flashPlayedCell's one-bit slot mask in range.
constexpr int numSlots = 4;

// The slots' accents while active, by slot.
constexpr std::array<juce::uint32, 4> activeAccents { 0xffe75959, 0xfff0dd8a, 0xff91ee85, 0xffdc88eb };

// The point with each coordinate truncated toward zero, as integer rectangles test it.
juce::Point<int> truncated (juce::Point<float> p) noexcept
{
    // Fractions go toward zero on both sides, so (-0.5, 3.7) tests as (0, 3); a point just left of
    // a strip at x = 0 still counts as inside it.
    return { (int) p.x, (int) p.y };
}

float cellLeft (const MatrixGridGeometry& grid, int layer) noexcept
{
    // Each column is preceded by one gap, so with x = 10, gap = 2 and cellWidth = 20, layer 0
    // starts at 12 and layer 1 at 34; layer == layers gives x + width, the grid's right edge,
    // which the handles use as the boundary after the last column.
    return grid.x + grid.gap + (float) layer * (grid.cellWidth + grid.gap);
}

juce::Rectangle<float> cellRect (const MatrixGridGeometry& grid, int layer, int row) noexcept
{
    // Rows follow the same rule as columns: one gap above each row, then the row's pitch of
    // cellHeight + gap.
    return { cellLeft (grid, layer), grid.y + grid.gap + (float) row * (grid.cellHeight + grid.gap), grid.cellWidth, grid.cellHeight };
}

juce::Rectangle<float> insetNotBelowZero (juce::Rectangle<float> r, float inset) noexcept
{
    // Shrinks by inset on every side with width and height floored at zero, so a cell smaller than
    // twice the inset becomes an empty rectangle at the inset origin instead of one with a
    // negative size.
    return { r.getX() + inset, r.getY() + inset, juce::jmax (0.0f, r.getWidth() - 2.0f * inset), juce::jmax (0.0f, r.getHeight() - 2.0f * inset) };
}

// The "velocityCurve" parameter as the parameter tree holds it (non-finite reads as 0).
float readVelocityCurve (EditorConnection& connection)
{
    if (const auto* value = connection.getParameterTree().getRawParameterValue (ParameterIds::velocityCurve))
        return finiteOrZero (value->load (std::memory_order_relaxed));
    // A tree without the parameter also reads as 0, a straight curve.
    return 0.0f;
}

// How far beyond a cell's rectangle its paint reaches: the larger shadow (the flash's, of radius 4 s) is
// blurred over the rectangle's whole pixels grown by its radius and one, and one pixel more for rounding.
int cellPaintReach (float s) noexcept
{
    // At s = 1 this is 6: the flash's radius of 4, plus the one pixel drawShadow grows its mask
    // by, plus one for rounding. At s = 1.5 it is 8.
    return roundToIntEven (4.0f * s) + 2;
}
} // namespace

MatrixGridView::MatrixGridView (Context c) : context (std::move (c))
{
}

MatrixGridGeometry MatrixGridView::computeGeometry (juce::Rectangle<int> area, float scale) noexcept
{
    // The grid keeps 4 s above and below itself and 6 s to the left, and assumes five rows and
    // twelve columns with a gap before each and after the last.
    const auto s = clampUiScaleFactor (scale);
    MatrixGridGeometry grid;
    grid.gap = 2.0f * s;
    grid.height = juce::jmax (0.0f, (float) area.getHeight() - 8.0f * s);
    // Five rows share the height left after six gaps of 2 s. With a strip 108 pixels high at s =
    // 1, the height is 100, cellHeight is (100 - 12) / 5 = 17.6, cellWidth is 28.512 and width is
    // 12 × 30.512 + 2 = 368.144.
    grid.cellHeight = juce::jmax (1.0f, (grid.height - 12.0f * s) / 5.0f);
    grid.cellWidth = 1.62f * grid.cellHeight;
    grid.width = 12.0f * (grid.cellWidth + grid.gap) + grid.gap;

    // A strip narrower than the cells' aspect allows gets narrower cells.
    if (const auto available = juce::jmax (1.0f, (float) area.getWidth() - 6.0f * s); grid.width > available)
    {
        // Thirteen gaps come out of the available width. With 294 available, cellWidth is (294 -
        // 26) / 12 ≈ 22.33 and width is 294 exactly; the height is not recomputed, so such cells
        // lose the 1.62 aspect.
        grid.cellWidth = juce::jmax (1.0f, (available - 13.0f * grid.gap) / 12.0f);
        grid.width = 12.0f * (grid.cellWidth + grid.gap) + grid.gap;
    }

    grid.x = (float) area.getX() + 6.0f * s;
    grid.y = (float) area.getY() + 4.0f * s;
    return grid;
}

juce::String MatrixGridView::unloadedFilesMessage (const UnloadedSampleFiles& files)
{
    // No unloaded file gives an empty message.
    const auto count = files.count();
    if (count <= 0)
        return {};

    // With 2 missing and 1 unreadable files this gives "3 sample files could not be loaded (2
    // missing, 1 unreadable): ", followed by only the first path's display name in quotes.
    const auto reasons = files.unreadable == 0 ? juce::String ("missing")
                         : files.missing == 0  ? juce::String ("unreadable")
                                               : juce::String (files.missing) + " missing, " + juce::String (files.unreadable) + " unreadable";
    return (count == 1 ? juce::String ("1 sample file") : juce::String (count) + " sample files") + " could not be loaded (" + reasons
           + "): \"" + fileNameBytes::displayName (files.firstPath) + "\"";
}

MatrixGridGeometry MatrixGridView::geometry() const
{
    // Recomputed from the current strip and scale on every call, so it always follows the latest
    // layout.
    return computeGeometry (strip(), scale());
}

int MatrixGridView::activeSlot() const
{
    // The connection's slot is clamped so that a value outside 0..3 still indexes a real slot.
    return juce::jlimit (0, numSlots - 1, context.connection.getActiveSlot());
}

juce::Rectangle<int> MatrixGridView::strip() const
{
    // Without a strip callback the strip is empty, so every hit test fails and the repaint covers
    // nothing.
    return context.strip != nullptr ? context.strip() : juce::Rectangle<int> {};
}

float MatrixGridView::scale() const
{
    return context.scale != nullptr ? context.scale() : 1.0f;
}

void MatrixGridView::repaintStrip()
{
    if (context.repaint != nullptr)
        context.repaint (strip());
}

// A cell's shadow, as juce::DropShadow draws a rectangle's: the rectangle filled into a mask of its size and
// the radius around it, blurred, and drawn in the colour. The blurred mask is kept per rectangle and radius
// (the matrix repaints every tick while a flash fades); a mask is made over the whole shadow, so every paint
// shows the shadow a paint of the whole editor shows.
void MatrixGridView::drawShadow (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour, int radius)
{
    // Coordinates are keyed exactly, so a rectangle moved by a fraction of a pixel gets its own
    // mask.
    const auto key = std::make_tuple (r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius);
    auto found = shadows.find (key);
    if (found == shadows.end())
    {
        // The whole cache is dropped at once, and masks for the current rectangles are built again
        // as they are painted.
        if (shadows.size() >= 512) // the geometry changed: the old rectangles are gone
            shadows.clear();

        BlurredShadow shadow;
        juce::Path path;
        path.addRectangle (r);
        // The mask covers the rectangle's whole pixels plus radius + 1 around them, so the blur
        // can spread without clipping at the mask's edge.
        const auto area = path.getBounds().getSmallestIntegerContainer().expanded (radius + 1);
        // A mask too small to blur leaves an invalid image in the cache. That rectangle is then
        // never retried and draws no shadow.
        if (area.getWidth() > 2 && area.getHeight() > 2)
        {
            juce::Image mask { juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true };
            {
                juce::Graphics maskGraphics (mask);
                maskGraphics.setColour (juce::Colours::white);
                maskGraphics.fillPath (path, juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()));
            }
            juce::ImageEffects::applySingleChannelBoxBlurEffect (radius, mask, shadow.image);
            // The origin puts the blurred mask back at the rectangle's place in the editor's
            // coordinates.
            shadow.origin = area.getPosition();
        }
        found = shadows.emplace (key, std::move (shadow)).first;
    }

    if (found->second.image.isValid())
    {
        g.setColour (colour);
        // With the last argument true, the single-channel mask is filled with the current colour,
        // so one cached mask serves any tint and alpha.
        g.drawImageAt (found->second.image, found->second.origin.x, found->second.origin.y, true);
    }
}

//==============================================================================
bool MatrixGridView::hitTestCell (juce::Point<float> point, int& layer, int& row) const
{
    // A miss always leaves both outputs at -1.
    layer = row = -1;
    const auto area = strip();
    if (! area.contains (truncated (point)))
        return false;

    const auto grid = computeGeometry (area, scale());
    if (! juce::Rectangle<float> (grid.x, grid.y, grid.width, grid.height).contains (point))
        return false;

    const auto pitchX = grid.cellWidth + grid.gap, pitchY = grid.cellHeight + grid.gap;
    const auto mx = point.x - (grid.x + grid.gap), my = point.y - (grid.y + grid.gap);
    // Floor rather than truncation matters here: a point in the leading gap gives mx < 0, hence l
    // = -1, which the range check rejects.
    const auto l = (int) std::floor (mx / pitchX), r = (int) std::floor (my / pitchY);
    if (! isCellInRange (l, r))
        return false;
    // A point in the gap after a cell misses. With gap 2, cellWidth 20 and grid.x 0, x = 23 gives
    // mx = 21, l = 0 and an offset of 21 > 20, a miss; x = 25 gives mx = 23, l = 1 and an offset
    // of 1, a hit on layer 1.
    if (mx - (float) l * pitchX > grid.cellWidth || my - (float) r * pitchY > grid.cellHeight)
        return false;

    layer = l;
    row = r;
    return true;
}

// The span of the layers that may play, as the audio thread cuts the velocity range: layers holding an
// enabled cell with a sample (the published playback table holds only those).
bool MatrixGridView::getLayerRangeWithContent (int& first, int& end)
{
    // With no content both outputs are 0 and the result is false.
    first = end = 0;
    const auto slot = activeSlot();
    auto found = false;
    for (int layer = 0; layer < layers; ++layer)
    {
        for (int row = 0; row < rows; ++row)
        {
            const auto cell = context.connection.getMatrixCell (slot, layer, row);
            if (cell.isLoaded() && cell.enabled)
            {
                if (! found)
                    first = layer;
                found = true;
                end = layer + 1;
                // One qualifying row is enough for a layer, so the rest of its rows are skipped.
                // Empty layers between the first and the last count as part of the span, and with
                // content in layers 2 and 7 the span is first = 2, end = 8.
                break;
            }
        }
    }
    return found;
}

void MatrixGridView::updateHandleColumns()
{
    int first = 0, end = 0;
    if (! getLayerRangeWithContent (first, end))
    {
        // With no content the range covers every column, so no cell is drawn or treated as out of
        // range.
        rangeLowColumn = 0;
        rangeHighColumn = layers;
        return;
    }

    auto& connection = context.connection;
    const auto slot = activeSlot();
    const auto span = juce::jmax (1, end - first);
    const auto lo = juce::jlimit (0.0f, 1.0f, connection.getSlotVelocityRangeStart (slot));
    const auto hi = juce::jlimit (0.0f, 1.0f, connection.getSlotVelocityRangeEnd (slot));
    // The stored 0..1 range maps onto the content span. For first = 2, end = 8 (span 6), lo = 0.5
    // gives offset 3; hi = 0.5 also gives 3, which is raised to 4, so the columns are 5 and 6
    // (high is exclusive).
    const auto loOffset = juce::jlimit (0, span - 1, roundToIntEven ((float) span * lo));
    auto hiOffset = roundToIntEven ((float) span * hi);
    if (hiOffset < loOffset + 1)
        hiOffset = loOffset + 1;
    // The range always keeps at least one column inside the content, and hi = 1 reaches column
    // end.
    if (hiOffset > span)
        hiOffset = span;
    rangeLowColumn = first + loOffset;
    rangeHighColumn = first + hiOffset;
}

bool MatrixGridView::hitTestHandle (juce::Point<float> point, bool* lowIsNearer)
{
    if (lowIsNearer != nullptr)
        *lowIsNearer = false;

    int first = 0, end = 0;
    const auto area = strip();
    if (! area.contains (truncated (point)) || ! getLayerRangeWithContent (first, end))
        return false;

    // Refreshes the columns from the stored range, because lowIsNearer compares against them.
    updateHandleColumns();
    const auto factor = scale();
    const auto s = clampUiScaleFactor (factor);
    const auto grid = computeGeometry (area, s);
    const auto boundary = [&grid] (int i) { return cellLeft (grid, i); };
    const auto stroke = (float) juce::jmax (1, roundToIntEven (s));
    // The band is 10 × factor tall and centred on the range line drawn in paint. It reaches 5 ×
    // factor into the first row of cells, and it takes the unclamped scale for its margins but the
    // clamped one for the grid.
    const auto top = std::round (grid.y) - stroke / 2.0f - 5.0f * factor;
    const auto left = boundary (first) - 6.0f * factor, right = boundary (end) + 6.0f * factor;

    if (point.x < left || point.x >= right || point.y < top || point.y >= top + 10.0f * factor)
        return false;

    if (lowIsNearer != nullptr)
        *lowIsNearer = std::abs (point.x - boundary (rangeHighColumn)) >= std::abs (point.x - boundary (rangeLowColumn));
    return true;
}

void MatrixGridView::dragHandle (bool low, juce::Point<float> point)
{
    // Sets the handle only for this one move and then restores the previous value, so a caller can
    // move a handle without starting or ending a drag.
    const auto dragged = draggedHandle;
    draggedHandle = low ? Handle::low : Handle::high;
    moveDraggedHandle (point);
    draggedHandle = dragged;
}

void MatrixGridView::moveDraggedHandle (juce::Point<float> point)
{
    int first = 0, end = 0;
    if (! getLayerRangeWithContent (first, end))
        return;

    // The columns are brought up to date with the stored range first, so the handle that is not
    // dragged keeps its stored place.
    updateHandleColumns();
    const auto grid = geometry();

    auto nearest = first;
    auto nearestDistance = std::abs (point.x - cellLeft (grid, first));
    // The handle snaps to the nearest column boundary from first to end inclusive; with a strict <
    // a tie keeps the lower boundary.
    for (int i = first + 1; i <= end; ++i)
    {
        if (const auto d = std::abs (point.x - cellLeft (grid, i)); d < nearestDistance)
        {
            nearest = i;
            nearestDistance = d;
        }
    }

    if (draggedHandle == Handle::low)
        rangeLowColumn = juce::jlimit (first, juce::jmax (first, rangeHighColumn - 1), nearest);
    else if (draggedHandle == Handle::high)
        rangeHighColumn = juce::jmax (rangeLowColumn + 1, juce::jmin (end, nearest));
    else
        return;

    // Written back as a fraction of the span. With first = 2, end = 8, low = 3 and high = 6 this
    // stores 1/6 and 4/6, and updateHandleColumns maps them back to columns 3 and 6.
    const auto span = (float) juce::jmax (1, end - first);
    const auto a = juce::jlimit (0.0f, 1.0f, (float) (rangeLowColumn - first) / span);
    const auto b = juce::jlimit (0.0f, 1.0f, (float) (rangeHighColumn - first) / span);
    context.connection.setSlotVelocityRange (activeSlot(), juce::jmin (a, b), juce::jmax (a, b));
    repaintStrip();
}

//==============================================================================
bool MatrixGridView::audition (juce::Point<float> point, bool force)
{
    int layer = -1, row = -1;
    if (! hitTestCell (point, layer, row))
    {
        // Every refusal clears auditionCell, so returning to the same cell later auditions it
        // again.
        auditionCell = { -1, -1 };
        return false;
    }

    updateHandleColumns();
    auto& connection = context.connection;
    const auto slot = activeSlot();
    // Cells outside the velocity range or in a muted slot are not auditioned, matching what paint
    // dims.
    if (layer < rangeLowColumn || layer >= rangeHighColumn || connection.isSlotMuted (slot))
    {
        auditionCell = { -1, -1 };
        return false;
    }

    if (const auto cell = connection.getMatrixCell (slot, layer, row); ! (cell.isLoaded() && cell.enabled))
    {
        auditionCell = { -1, -1 };
        return false;
    }

    // A drag only auditions on entering a new cell, while force (a press) repeats the same cell.
    // Each audition also starts that cell's flash at full.
    if (force || auditionCell != juce::Point<int> (layer, row))
    {
        connection.requestAudition (slot, layer, row);
        auditionCell = { layer, row };
        cellFlash[(size_t) cellIndex (layer, row)] = 1.0f;
        repaintStrip();
    }
    return true;
}

MatrixGridView::CellPathSnapshot MatrixGridView::snapshotSlot (int slot)
{
    CellPathSnapshot snapshot;
    const auto s = juce::jlimit (0, numSlots - 1, slot);
    for (int row = 0; row < rows; ++row)
        for (int layer = 0; layer < layers; ++layer)
            if (auto cell = context.connection.getMatrixCell (s, layer, row); cell.hasSample)
                snapshot[(size_t) cellIndex (layer, row)] = std::move (cell.path);
    return snapshot;
}

void MatrixGridView::flashChangedCells (const CellPathSnapshot& snapshot, int slot)
{
    const auto s = juce::jlimit (0, numSlots - 1, slot);
    auto any = false;
    for (int row = 0; row < rows; ++row)
    {
        for (int layer = 0; layer < layers; ++layer)
        {
            const auto index = (size_t) cellIndex (layer, row);
            const auto cell = context.connection.getMatrixCell (s, layer, row);
            // Flashes every loaded cell whose path differs from the snapshot, which after a move
            // or copy means the cells that were filled; a source emptied by a move is not loaded
            // and so is not flashed.
            if (cell.isLoaded() && cell.path.isNotEmpty() && cell.path != snapshot[index])
            {
                cellFlash[index] = 1.0f;
                any = true;
            }
        }
    }

    if (any)
    {
        // A move can change which layers hold content, so the handle columns are recomputed before
        // the repaint.
        updateHandleColumns();
        repaintStrip();
    }
}

bool MatrixGridView::flashPlayedCell (const engine::DisplayFrame& frame, std::pair<int, int> dims)
{
    if (frame.voiceStarted == 0)
        return false;

    const auto slot = activeSlot();
    const auto slotBit = (uint8_t) (1u << slot);
    // A zero slot mask means the frame carries one voice in layer and row. Otherwise the frame is
    // taken only if the active slot's bit is set, and that slot's own layer and row are read.
    if (frame.slotMask != 0 && (frame.slotMask & slotBit) == 0)
        return false;

    const auto fromSlot = frame.slotMask != 0;
    const int layer = fromSlot ? frame.slotLayers[(size_t) slot] : frame.layer;
    const int row = fromSlot ? frame.slotRows[(size_t) slot] : frame.row;

    // The flashed column is pulled into the velocity range: with low = 3 and high = 6, layer 9
    // flashes column 5 and layer 1 flashes column 3. These are the columns last computed, since no
    // refresh happens here.
    auto column = dims.first == 12 ? juce::jlimit (0, 11, layer) : 0;
    if (column < rangeLowColumn)
        column = rangeLowColumn;
    else
        column = juce::jmin (column, juce::jmax (rangeLowColumn, rangeHighColumn - 1));

    const auto index = column + 12 * row;
    // The bounds check catches a row outside the grid. The caller repaints on true, because this
    // does not repaint.
    if (index < 0 || index >= (int) cellFlash.size())
        return false;

    cellFlash[(size_t) index] = 1.0f;
    return true;
}

void MatrixGridView::setCellFlash (int index, float amount) noexcept
{
    if (index >= 0 && index < (int) cellFlash.size())
        cellFlash[(size_t) index] = amount;
}

bool MatrixGridView::fadeFlashes() noexcept
{
    auto moved = false;
    for (auto& flash : cellFlash)
    {
        if (flash > 0.0f)
        {
            const auto before = flash;
            // Each call takes 0.05 off, so a full flash lasts 20 calls. A leftover at or below
            // 0.001 falls to zero without being reported as movement.
            flash = juce::jmax (0.0f, flash - 0.05f);
            moved = moved || std::abs (flash - before) > 0.001f;
        }
    }
    return moved;
}

juce::Rectangle<int> MatrixGridView::getFlashRepaintArea (int index) const
{
    if (index < 0 || index >= matrixCellCount)
        return {};
    const auto s = clampUiScaleFactor (scale());
    const auto area = strip();
    const auto grid = computeGeometry (area, s);
    const auto reach = cellPaintReach (s);
    // The repaint covers the flashed cell's whole row band across the strip, grown by the paint
    // reach and clipped to the strip. Paint's clip test then skips the cells outside that band.
    const auto row = cellRect (grid, 0, index / layers).getSmallestIntegerContainer();
    return juce::Rectangle<int>::leftTopRightBottom (area.getX(), row.getY() - reach, area.getRight(), row.getBottom() + reach)
        .getIntersection (area);
}

void MatrixGridView::forgetAfterMute() noexcept
{
    auditionCell = { -1, -1 };
    cellDragSource = cellDragTarget = { -1, -1 };
    // Clears the audition, the drag's cells and all flashes, so nothing from before the mute
    // lingers once it ends.
    cellFlash.fill (0.0f);
}

//==============================================================================
void MatrixGridView::setAltOverMatrix (bool alt)
{
    // Repaints only on a change, so repeated modifier or hover updates cost nothing.
    if (alt != altOverMatrix)
    {
        altOverMatrix = alt;
        repaintStrip();
    }
}

void MatrixGridView::setDropHighlight (bool highlight)
{
    if (highlight != dropHighlight)
    {
        dropHighlight = highlight;
        repaintStrip();
    }
}

bool MatrixGridView::isHandleHovered (juce::Point<int> mouse, std::pair<int, int> dims)
{
    if (isDraggingHandle())
        return true;
    // A handle drag always counts as hovered, so the handles stay highlighted while the pointer
    // strays off them.
    return (lastMatrixColumns > 0 || dims.first > 0) && hitTestHandle (mouse.toFloat(), nullptr);
}

void MatrixGridView::followDimensions (std::pair<int, int> dims)
{
    // The last dimensions are remembered for isHandleHovered and cause one repaint when they
    // change.
    if (dims.first != lastMatrixColumns || dims.second != lastMatrixRows)
    {
        lastMatrixColumns = dims.first;
        lastMatrixRows = dims.second;
        repaintStrip();
    }
}

void MatrixGridView::easeHandleHover (bool hovered)
{
    // Repaints only when easeAmount returns true.
    if (easeAmount (rangeHandleHover, hovered, 0.12f, 0.06f))
        repaintStrip();
}

bool MatrixGridView::updateWaveformOverview()
{
    const auto count = context.connection.computeWaveformOverview (waveformPoints.data(), (int) waveformPoints.size());
    // Reports a change only when the number of points differs, so an overview with the same count
    // but new values returns false.
    if (count == waveformPointCount)
        return false;
    waveformPointCount = count;
    return true;
}

void MatrixGridView::clearWaveformOverview() noexcept
{
    waveformPoints.fill (0.0f);
    waveformPointCount = 0;
}

//==============================================================================
void MatrixGridView::editedFromPress()
{
    // The callback comes first, then the strip is repainted for the edited cells.
    if (context.cellsEdited != nullptr)
        context.cellsEdited();
    repaintStrip();
}

bool MatrixGridView::mouseDown (juce::Point<float> p, juce::ModifierKeys mods, int numberOfClicks)
{
    const auto doubleClick = numberOfClicks >= 2;
    const auto alt = mods.isAltDown();
    auto& connection = context.connection;

    // The velocity-range handles.
    if (bool lowIsNearer = false; hitTestHandle (p, &lowIsNearer))
    {
        // Handles are tested before cells because their band overlaps the top of the first row.
        // The nearer handle snaps to the pressed boundary at once.
        draggedHandle = lowIsNearer ? Handle::low : Handle::high;
        moveDraggedHandle (p);
        repaintStrip();
        return true;
    }

    const auto slot = activeSlot();

    // The cells.
    if (int layer = -1, row = -1; hitTestCell (p, layer, row))
    {
        if (connection.isSlotMuted (slot))
        {
            // A press on a muted slot's cell is taken but does nothing, and it ends any cell drag.
            auditionCell = { -1, -1 };
            cellDragActive = false;
            return true;
        }

        const auto manual = connection.getSlotMode (slot) == 1;
        const auto filled = connection.getMatrixCell (slot, layer, row).hasSample;

        if (alt)
        {
            // With Alt, a filled cell in mode 1 clears just that cell, and any other case clears
            // the whole slot. Only a real change notifies.
            const auto changed = manual && filled ? connection.clearMatrixCell (slot, layer, row) : connection.clearSlotCells (slot);
            if (changed)
                editedFromPress();
            return true;
        }

        if (manual && doubleClick && filled)
        {
            // A double click on a filled cell in mode 1 switches that cell on or off instead of
            // auditioning it.
            if (connection.toggleMatrixCellEnabled (slot, layer, row))
                editedFromPress();
            return true;
        }

        // Every other cell press auditions the cell, even if it was the last auditioned one. In
        // mode 1 a filled cell also becomes a drag source, copied rather than moved while Ctrl is
        // held.
        audition (p, true);
        if (manual && filled)
        {
            cellDragActive = true;
            cellDragSource = cellDragTarget = { layer, row };
            cellDragCopy = mods.isCtrlDown();
        }
        return true;
    }

    // Alt on the strip outside the cells clears the slot.
    if (alt && strip().contains (truncated (p)))
    {
        if (connection.clearSlotCells (slot))
            editedFromPress();
        return true;
    }

    // False lets the press go on to whatever else lies under it.
    return false;
}

bool MatrixGridView::mouseDrag (juce::Point<float> p, juce::ModifierKeys mods)
{
    if (isDraggingHandle())
    {
        moveDraggedHandle (p);
        repaintStrip();
        return true;
    }

    if (! cellDragActive)
    {
        if (mods.isLeftButtonDown())
            audition (p, false);
        return false;
    }

    if (int layer = -1, row = -1; hitTestCell (p, layer, row))
        cellDragTarget = { layer, row };
    cellDragCopy = mods.isCtrlDown();
    repaintStrip();
    return true;
}

void MatrixGridView::mouseUp (juce::Point<float> p, juce::ModifierKeys mods)
{
    if (isDraggingHandle())
    {
        draggedHandle = Handle::none;
        repaintStrip();
    }

    if (cellDragActive)
    {
        // Copies when Ctrl was held on the last drag event or is held on release.
        const auto copy = cellDragCopy || mods.isCtrlDown();
        int layer = -1, row = -1;
        if (hitTestCell (p, layer, row) && isCellInRange (layer, row) && juce::Point<int> (layer, row) != cellDragSource)
        {
            const auto slot = activeSlot();
            // The snapshot is taken before the move so that flashChangedCells can find the cells
            // it filled. A drop on the source cell or off the grid does nothing.
            const auto snapshot = snapshotSlot (slot);
            if (context.connection.moveMatrixCell (slot, cellDragSource.x, cellDragSource.y, layer, row, copy))
            {
                flashChangedCells (snapshot, slot);
                if (context.cellsEdited != nullptr)
                    context.cellsEdited();
            }
        }

        // Drag state is reset whether or not the drop moved anything.
        cellDragActive = false;
        cellDragSource = cellDragTarget = { -1, -1 };
        cellDragCopy = false;
        repaintStrip();
    }

    // The next drag starts its auditions afresh.
    auditionCell = { -1, -1 };
}

//==============================================================================
void MatrixGridView::paint (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return;

    // Shares computeGeometry with the hit tests, so painted cells and clickable cells coincide.
    const auto s = clampUiScaleFactor (scale());
    const auto slot = activeSlot();
    const auto muted = context.connection.isSlotMuted (slot);
    int first = 0, end = 0;
    const auto content = getLayerRangeWithContent (first, end);
    const auto grid = computeGeometry (area, s);
    const auto strokeInt = juce::jmax (1, roundToIntEven (s));
    const auto stroke = (float) strokeInt;
    const auto curve = juce::jlimit (-1.0f, 1.0f, readVelocityCurve (context.connection));
    if (content)
        updateHandleColumns();

    // Each cell read once.
    std::array<MatrixCellInfo, matrixCellCount> cells;
    std::array<bool, layers> layerFilled {};
    for (int row = 0; row < rows; ++row)
    {
        for (int layer = 0; layer < layers; ++layer)
        {
            auto& cell = cells[(size_t) cellIndex (layer, row)];
            cell = context.connection.getMatrixCell (slot, layer, row);
            // A layer counts as filled when any of its cells is loaded.
            layerFilled[(size_t) layer] = layerFilled[(size_t) layer] || cell.isLoaded();
        }
    }

    // Tints by each filled layer's place among the filled layers.
    std::array<juce::Colour, layers> tints;
    {
        const auto count = (int) std::count (layerFilled.begin(), layerFilled.end(), true);
        int p = 0;
        for (int layer = 0; layer < layers; ++layer)
        {
            // Filled layers spread from 0 to 1 in their order, and an empty layer takes the next
            // filled layer's value. With filled layers 0, 4 and 9, layer 0 gets 0, layers 1 to 4
            // get 0.5 and layers 5 to 9 get 1, before the velocity curve shapes each value.
            const auto t = count > 1 ? (float) p / (float) (count - 1) : 0.0f;
            tints[(size_t) layer] = juce::Colour (0xffd5bf7a).interpolatedWith (juce::Colour (0xff8f2f2f), NewProjectAudioProcessorEditor::applyVelocityCurve (t, curve));
            if (layerFilled[(size_t) layer])
                ++p;
        }
    }

    const juce::Colour base (0xff06080c);
    const auto reach = cellPaintReach (s);
    for (int row = 0; row < rows; ++row)
    {
        for (int layer = 0; layer < layers; ++layer)
        {
            const auto index = (size_t) cellIndex (layer, row);
            const auto& cell = cells[index];
            const auto r = cellRect (grid, layer, row);
            const auto in = layer >= rangeLowColumn && layer < rangeHighColumn;

            // A cell whose paint cannot reach what is being painted is left out (a flash repaints its cell only).
            if (! g.clipRegionIntersects (r.getSmallestIntegerContainer().expanded (reach)))
                continue;

            g.setColour (base);
            g.fillRect (r);

            if (! cell.hasSample)
            {
                g.setColour (withAlphaFactor (juce::Colour (0xff1e222a), muted ? 0.48f : 1.0f));
                g.drawRect (r, stroke);
                continue;
            }

            // A cell whose file did not load holds no sample: an empty cell, outlined in red, with a red
            // corner at its top right.
            if (cell.isUnloaded())
            {
                const juce::Colour mark (0xffdd4a4a);
                const auto fade = muted ? 0.48f : 1.0f;
                g.setColour (withAlphaFactor (mark, 0.5f * fade));
                g.drawRect (r, stroke);
                const auto leg = (float) roundToIntEven (7.0f * s);
                juce::Path corner;
                corner.addTriangle (r.getRight() - leg, r.getY(), r.getRight(), r.getY(), r.getRight(), r.getY() + leg);
                g.setColour (withAlphaFactor (mark, 0.9f * fade));
                g.fillPath (corner);
                continue;
            }

            const auto tint = tints[(size_t) layer];
            const auto enabled = cell.enabled;
            // The cell's overall strength: 1 for enabled cells in range, 0.28 out of range, and
            // 0.58 or 0.34 for disabled cells, all times 0.34 when muted. A muted, disabled,
            // out-of-range cell gets 0.1156.
            const auto a = (muted ? 0.34f : 1.0f) * (enabled ? (in ? 1.0f : 0.28f) : (in ? 0.58f : 0.34f));
            const auto body = insetNotBelowZero (r, 0.8f * s);

            drawShadow (g, body, withAlphaFactor (tint, (enabled ? 0.6f : 0.34f) * a), roundToIntEven (3.0f * s));
            g.setColour (withAlphaFactor (enabled ? tint : tint.interpolatedWith (base, 0.34f), 0.28f * a));
            g.fillRect (body);
            // The outline's alpha is floored at 0.85 × 0.22 ≈ 0.19, so even the faintest loaded
            // cell keeps a visible frame.
            g.setColour (withAlphaFactor (tint, 0.85f * juce::jmax (a, 0.22f)));
            g.drawRect (r, stroke);

            auto k = -1.0f;
            // A dark veil over the cell: only enabled, in-range cells of an unmuted slot get none.
            if (muted)
                k = in ? 0.44f : 0.60f;
            else if (! enabled)
                k = in ? 0.30f : 0.46f;
            else if (! in)
                k = 0.62f;
            if (k >= 0.0f)
            {
                g.setColour (rgbWithAlphaFraction (0x05070a, k));
                g.fillRect (insetNotBelowZero (r, stroke));
            }

            if (! enabled)
            {
                // A disabled cell gets an inner frame with a diagonal from its bottom left to its
                // top right.
                const auto mark = insetNotBelowZero (r, juce::jmax (2.0f * s, stroke));
                g.setColour (withAlphaFactor (tint.interpolatedWith (juce::Colour (0xfff6f1e2), 0.18f), in ? 0.72f : 0.48f));
                g.drawRect (mark, stroke);
                g.drawLine (mark.getX() + stroke, mark.getBottom() - stroke, mark.getRight() - stroke, mark.getY() + stroke, stroke);
            }

            // Flashes show only on unmuted cells inside the velocity range. A faded one still
            // paints until it is at or below 0.001.
            if (const auto f = cellFlash[index]; ! muted && in && f > 0.001f)
            {
                const auto flash = tint.interpolatedWith (juce::Colours::white, 0.35f);
                const auto inner = insetNotBelowZero (r, stroke);
                drawShadow (g, inner, withAlphaFactor (flash, 0.8f * f), roundToIntEven (4.0f * s));
                g.setColour (withAlphaFactor (flash, 0.35f * f));
                g.fillRect (inner);
            }
        }
    }

    // The velocity range's line above the grid.
    if (content)
    {
        const auto accent = juce::Colour (activeAccents[(size_t) slot]);
        const auto light = juce::Colour (0xfff6f1e2);
        const auto hover = juce::jlimit (0.0f, 1.0f, rangeHandleHover);
        // Hover blends the line from a slightly lightened accent toward a lighter one, and its
        // alpha rises from 0.48 to 0.92.
        const auto colour = accent.interpolatedWith (light, 0.1f).interpolatedWith (accent.interpolatedWith (light, 0.38f), hover);
        g.setColour (withAlphaFactor (colour, (0.48f + 0.44f * hover) * (muted ? 0.42f : 1.0f)));
        const auto y = std::round (grid.y) - stroke / 2.0f;
        for (int layer = juce::jmax (0, rangeLowColumn); layer < juce::jmin (layers, rangeHighColumn); ++layer)
        {
            const auto r = cellRect (grid, layer, 0);
            // One segment per cell width, so the line breaks at the gaps between columns.
            g.drawLine (r.getX(), y, r.getRight(), y, stroke);
        }
    }

    // One frame: a file drop, a cell drag's target, or Alt's clearing.
    const auto gridFrame = insetNotBelowZero ({ grid.x, grid.y, grid.width, grid.height }, stroke).toNearestInt();
    // Only one frame is drawn, in this order of precedence: a file drop (not on a muted slot),
    // then a drag's target, then Alt.
    if (dropHighlight && ! muted)
    {
        g.setColour (juce::Colour (0xf2d5bf7a));
        g.drawRect (gridFrame, strokeInt);
    }
    else if (isCellInRange (cellDragTarget.x, cellDragTarget.y) && cellDragSource.x >= 0)
    {
        // The target cell's frame is twice the stroke and takes a different colour for a copy,
        // shown only while a drag source is set.
        g.setColour (juce::Colour (cellDragCopy ? 0xeb8ac4d6 : 0xebd5bf7a));
        g.drawRect (insetNotBelowZero (cellRect (grid, cellDragTarget.x, cellDragTarget.y), stroke).toNearestInt(), 2 * strokeInt);
    }
    else if (altOverMatrix)
    {
        g.setColour (juce::Colour (0xf2dd4a4a));
        g.drawRect (gridFrame, strokeInt);
    }
}
} // namespace vantrelo
