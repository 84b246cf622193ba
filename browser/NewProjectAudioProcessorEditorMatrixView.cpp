// The matrix grid view: hit tests of cells and of the velocity-range handles, the handles' drag, auditioning
// from the grid, flashing changed cells and the grid's paint. Everything here runs on the message thread.
#include "editor/NewProjectAudioProcessorEditor.h"

#include "editor/ColourAlpha.h"
#include "editor/UiScale.h"

#include <cmath>

namespace
{
constexpr int layers = vantrelo::matrixLayers;
constexpr int rows = vantrelo::matrixRows;

// The slots' accents while active, by slot.
constexpr std::array<juce::uint32, 4> activeAccents { 0xffe75959, 0xfff0dd8a, 0xff91ee85, 0xffdc88eb };

// The point with each coordinate truncated toward zero, as integer rectangles test it.
juce::Point<int> truncated (juce::Point<float> p) noexcept
{
    return { (int) p.x, (int) p.y };
}

float cellLeft (const vantrelo::MatrixGridGeometry& grid, int layer) noexcept
{
    return grid.x + grid.gap + (float) layer * (grid.cellWidth + grid.gap);
}

juce::Rectangle<float> cellRect (const vantrelo::MatrixGridGeometry& grid, int layer, int row) noexcept
{
    return { cellLeft (grid, layer), grid.y + grid.gap + (float) row * (grid.cellHeight + grid.gap), grid.cellWidth, grid.cellHeight };
}

juce::Rectangle<float> insetNotBelowZero (juce::Rectangle<float> r, float inset) noexcept
{
    return { r.getX() + inset, r.getY() + inset, juce::jmax (0.0f, r.getWidth() - 2.0f * inset), juce::jmax (0.0f, r.getHeight() - 2.0f * inset) };
}

} // namespace

// A cell's shadow, as juce::DropShadow draws a rectangle's: the rectangle filled into a mask of its size and
// the radius around it, blurred, and drawn in the colour. The blurred mask is kept per rectangle and radius
// (the matrix repaints every tick while a flash fades); a mask is made over the whole shadow, so every paint
// shows the shadow a paint of the whole editor shows.
void NewProjectAudioProcessorEditor::drawMatrixShadow (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour, int radius)
{
    const auto key = std::make_tuple (r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius);
    auto found = matrixShadows.find (key);
    if (found == matrixShadows.end())
    {
        if (matrixShadows.size() >= 512) // the geometry changed: the old rectangles are gone
            matrixShadows.clear();

        BlurredShadow shadow;
        juce::Path path;
        path.addRectangle (r);
        const auto area = path.getBounds().getSmallestIntegerContainer().expanded (radius + 1);
        if (area.getWidth() > 2 && area.getHeight() > 2)
        {
            juce::Image mask { juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true };
            {
                juce::Graphics maskGraphics (mask);
                maskGraphics.setColour (juce::Colours::white);
                maskGraphics.fillPath (path, juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()));
            }
            juce::ImageEffects::applySingleChannelBoxBlurEffect (radius, mask, shadow.image);
            shadow.origin = area.getPosition();
        }
        found = matrixShadows.emplace (key, std::move (shadow)).first;
    }

    if (found->second.image.isValid())
    {
        g.setColour (colour);
        g.drawImageAt (found->second.image, found->second.origin.x, found->second.origin.y, true);
    }
}

bool NewProjectAudioProcessorEditor::hitTestMatrixCell (juce::Point<float> point, int& layer, int& row) const
{
    layer = row = -1;
    if (! layout.matrixStrip.contains (truncated (point)))
        return false;

    const auto grid = computeMatrixGrid (layout.matrixStrip, getUiScaleFactor());
    if (! juce::Rectangle<float> (grid.x, grid.y, grid.width, grid.height).contains (point))
        return false;

    const auto pitchX = grid.cellWidth + grid.gap, pitchY = grid.cellHeight + grid.gap;
    const auto mx = point.x - (grid.x + grid.gap), my = point.y - (grid.y + grid.gap);
    const auto l = (int) std::floor (mx / pitchX), r = (int) std::floor (my / pitchY);
    if (! vantrelo::isCellInRange (l, r))
        return false;
    if (mx - (float) l * pitchX > grid.cellWidth || my - (float) r * pitchY > grid.cellHeight)
        return false;

    layer = l;
    row = r;
    return true;
}

// The span of the layers that may play, as the audio thread cuts the velocity range: layers holding an
// enabled cell with a sample (the published playback table holds only those).
bool NewProjectAudioProcessorEditor::getLayerRangeWithContent (int& first, int& end)
{
    first = end = 0;
    const auto slot = juce::jlimit (0, numSlots - 1, connection.getActiveSlot());
    auto found = false;
    for (int layer = 0; layer < layers; ++layer)
    {
        for (int row = 0; row < rows; ++row)
        {
            const auto cell = connection.getMatrixCell (slot, layer, row);
            if (cell.hasSample && cell.enabled)
            {
                if (! found)
                    first = layer;
                found = true;
                end = layer + 1;
                break;
            }
        }
    }
    return found;
}

void NewProjectAudioProcessorEditor::updateVelocityRangeHandleColumns()
{
    int first = 0, end = 0;
    if (! getLayerRangeWithContent (first, end))
    {
        rangeLowColumn = 0;
        rangeHighColumn = layers;
        return;
    }

    using vantrelo::roundToIntEven;
    const auto slot = juce::jlimit (0, numSlots - 1, connection.getActiveSlot());
    const auto span = juce::jmax (1, end - first);
    const auto lo = juce::jlimit (0.0f, 1.0f, connection.getSlotVelocityRangeStart (slot));
    const auto hi = juce::jlimit (0.0f, 1.0f, connection.getSlotVelocityRangeEnd (slot));
    const auto loOffset = juce::jlimit (0, span - 1, roundToIntEven ((float) span * lo));
    auto hiOffset = roundToIntEven ((float) span * hi);
    if (hiOffset < loOffset + 1)
        hiOffset = loOffset + 1;
    if (hiOffset > span)
        hiOffset = span;
    rangeLowColumn = first + loOffset;
    rangeHighColumn = first + hiOffset;
}

bool NewProjectAudioProcessorEditor::hitTestVelocityRangeHandle (juce::Point<float> point, bool* lowIsNearer)
{
    if (lowIsNearer != nullptr)
        *lowIsNearer = false;

    int first = 0, end = 0;
    if (! layout.matrixStrip.contains (truncated (point)) || ! getLayerRangeWithContent (first, end))
        return false;

    updateVelocityRangeHandleColumns();
    const auto s = vantrelo::clampUiScaleFactor (getUiScaleFactor());
    const auto grid = computeMatrixGrid (layout.matrixStrip, s);
    const auto boundary = [&grid] (int i) { return cellLeft (grid, i); };
    const auto stroke = (float) juce::jmax (1, vantrelo::roundToIntEven (s));
    const auto top = std::round (grid.y) - stroke / 2.0f - scaledFloat (5.0f);
    const auto left = boundary (first) - scaledFloat (6.0f), right = boundary (end) + scaledFloat (6.0f);

    if (point.x < left || point.x >= right || point.y < top || point.y >= top + scaledFloat (10.0f))
        return false;

    if (lowIsNearer != nullptr)
        *lowIsNearer = std::abs (point.x - boundary (rangeHighColumn)) >= std::abs (point.x - boundary (rangeLowColumn));
    return true;
}

void NewProjectAudioProcessorEditor::dragVelocityRangeHandle (juce::Point<float> point)
{
    int first = 0, end = 0;
    if (! getLayerRangeWithContent (first, end))
        return;

    updateVelocityRangeHandleColumns();
    const auto grid = computeMatrixGrid (layout.matrixStrip, getUiScaleFactor());

    auto nearest = first;
    auto nearestDistance = std::abs (point.x - cellLeft (grid, first));
    for (int i = first + 1; i <= end; ++i)
    {
        if (const auto d = std::abs (point.x - cellLeft (grid, i)); d < nearestDistance)
        {
            nearest = i;
            nearestDistance = d;
        }
    }

    if (rangeDragLow)
        rangeLowColumn = juce::jlimit (first, juce::jmax (first, rangeHighColumn - 1), nearest);
    else if (rangeDragHigh)
        rangeHighColumn = juce::jmax (rangeLowColumn + 1, juce::jmin (end, nearest));
    else
        return;

    const auto span = (float) juce::jmax (1, end - first);
    const auto a = juce::jlimit (0.0f, 1.0f, (float) (rangeLowColumn - first) / span);
    const auto b = juce::jlimit (0.0f, 1.0f, (float) (rangeHighColumn - first) / span);
    connection.setSlotVelocityRange (juce::jlimit (0, numSlots - 1, connection.getActiveSlot()), juce::jmin (a, b), juce::jmax (a, b));
    repaintArea (layout.matrixStrip);
}

bool NewProjectAudioProcessorEditor::auditionMatrixCellAt (juce::Point<float> point, bool force)
{
    int layer = -1, row = -1;
    if (! hitTestMatrixCell (point, layer, row))
    {
        auditionCell = { -1, -1 };
        return false;
    }

    updateVelocityRangeHandleColumns();
    const auto slot = juce::jlimit (0, numSlots - 1, connection.getActiveSlot());
    if (layer < rangeLowColumn || layer >= rangeHighColumn || connection.isSlotMuted (slot))
    {
        auditionCell = { -1, -1 };
        return false;
    }

    if (const auto cell = connection.getMatrixCell (slot, layer, row); ! (cell.hasSample && cell.enabled))
    {
        auditionCell = { -1, -1 };
        return false;
    }

    if (force || auditionCell != juce::Point<int> (layer, row))
    {
        connection.requestAudition (slot, layer, row);
        auditionCell = { layer, row };
        cellFlash[(size_t) vantrelo::cellIndex (layer, row)] = 1.0f;
        repaintArea (layout.matrixStrip);
    }
    return true;
}

NewProjectAudioProcessorEditor::CellPathSnapshot NewProjectAudioProcessorEditor::snapshotMatrixSlot (int slot)
{
    CellPathSnapshot snapshot;
    const auto s = juce::jlimit (0, numSlots - 1, slot);
    for (int row = 0; row < rows; ++row)
        for (int layer = 0; layer < layers; ++layer)
            if (auto cell = connection.getMatrixCell (s, layer, row); cell.hasSample)
                snapshot[(size_t) vantrelo::cellIndex (layer, row)] = std::move (cell.path);
    return snapshot;
}

void NewProjectAudioProcessorEditor::flashChangedCells (const CellPathSnapshot& snapshot, int slot)
{
    const auto s = juce::jlimit (0, numSlots - 1, slot);
    auto any = false;
    for (int row = 0; row < rows; ++row)
    {
        for (int layer = 0; layer < layers; ++layer)
        {
            const auto index = (size_t) vantrelo::cellIndex (layer, row);
            const auto cell = connection.getMatrixCell (s, layer, row);
            if (cell.hasSample && cell.path.isNotEmpty() && cell.path != snapshot[index])
            {
                cellFlash[index] = 1.0f;
                any = true;
            }
        }
    }

    if (any)
    {
        updateVelocityRangeHandleColumns();
        repaintArea (layout.matrixStrip);
    }
}

void NewProjectAudioProcessorEditor::paintMatrixGrid (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return;

    using vantrelo::roundToIntEven;
    using vantrelo::withAlphaFactor;
    const auto s = vantrelo::clampUiScaleFactor (getUiScaleFactor());
    const auto slot = juce::jlimit (0, numSlots - 1, connection.getActiveSlot());
    const auto muted = connection.isSlotMuted (slot);
    int first = 0, end = 0;
    const auto content = getLayerRangeWithContent (first, end);
    const auto grid = computeMatrixGrid (area, s);
    const auto strokeInt = juce::jmax (1, roundToIntEven (s));
    const auto stroke = (float) strokeInt;
    const auto curve = juce::jlimit (-1.0f, 1.0f, readParameter (ParameterIds::velocityCurve));
    if (content)
        updateVelocityRangeHandleColumns();

    // Each cell read once.
    std::array<vantrelo::MatrixCellInfo, 60> cells;
    std::array<bool, layers> layerFilled {};
    for (int row = 0; row < rows; ++row)
    {
        for (int layer = 0; layer < layers; ++layer)
        {
            auto& cell = cells[(size_t) vantrelo::cellIndex (layer, row)];
            cell = connection.getMatrixCell (slot, layer, row);
            layerFilled[(size_t) layer] = layerFilled[(size_t) layer] || cell.hasSample;
        }
    }

    // Tints by each filled layer's place among the filled layers.
    std::array<juce::Colour, layers> tints;
    {
        const auto count = (int) std::count (layerFilled.begin(), layerFilled.end(), true);
        int p = 0;
        for (int layer = 0; layer < layers; ++layer)
        {
            const auto t = count > 1 ? (float) p / (float) (count - 1) : 0.0f;
            tints[(size_t) layer] = juce::Colour (0xffd5bf7a).interpolatedWith (juce::Colour (0xff8f2f2f), applyVelocityCurve (t, curve));
            if (layerFilled[(size_t) layer])
                ++p;
        }
    }

    const juce::Colour base (0xff06080c);
    for (int row = 0; row < rows; ++row)
    {
        for (int layer = 0; layer < layers; ++layer)
        {
            const auto index = (size_t) vantrelo::cellIndex (layer, row);
            const auto& cell = cells[index];
            const auto r = cellRect (grid, layer, row);
            const auto in = layer >= rangeLowColumn && layer < rangeHighColumn;

            g.setColour (base);
            g.fillRect (r);

            if (! cell.hasSample)
            {
                g.setColour (withAlphaFactor (juce::Colour (0xff1e222a), muted ? 0.48f : 1.0f));
                g.drawRect (r, stroke);
                continue;
            }

            const auto tint = tints[(size_t) layer];
            const auto enabled = cell.enabled;
            const auto a = (muted ? 0.34f : 1.0f) * (enabled ? (in ? 1.0f : 0.28f) : (in ? 0.58f : 0.34f));
            const auto body = insetNotBelowZero (r, 0.8f * s);

            drawMatrixShadow (g, body, withAlphaFactor (tint, (enabled ? 0.6f : 0.34f) * a), roundToIntEven (3.0f * s));
            g.setColour (withAlphaFactor (enabled ? tint : tint.interpolatedWith (base, 0.34f), 0.28f * a));
            g.fillRect (body);
            g.setColour (withAlphaFactor (tint, 0.85f * juce::jmax (a, 0.22f)));
            g.drawRect (r, stroke);

            auto k = -1.0f;
            if (muted)
                k = in ? 0.44f : 0.60f;
            else if (! enabled)
                k = in ? 0.30f : 0.46f;
            else if (! in)
                k = 0.62f;
            if (k >= 0.0f)
            {
                g.setColour (vantrelo::rgbWithAlphaFraction (0x05070a, k));
                g.fillRect (insetNotBelowZero (r, stroke));
            }

            if (! enabled)
            {
                const auto mark = insetNotBelowZero (r, juce::jmax (2.0f * s, stroke));
                g.setColour (withAlphaFactor (tint.interpolatedWith (juce::Colour (0xfff6f1e2), 0.18f), in ? 0.72f : 0.48f));
                g.drawRect (mark, stroke);
                g.drawLine (mark.getX() + stroke, mark.getBottom() - stroke, mark.getRight() - stroke, mark.getY() + stroke, stroke);
            }

            if (const auto f = cellFlash[index]; ! muted && in && f > 0.001f)
            {
                const auto flash = tint.interpolatedWith (juce::Colours::white, 0.35f);
                const auto inner = insetNotBelowZero (r, stroke);
                drawMatrixShadow (g, inner, withAlphaFactor (flash, 0.8f * f), roundToIntEven (4.0f * s));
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
        const auto colour = accent.interpolatedWith (light, 0.1f).interpolatedWith (accent.interpolatedWith (light, 0.38f), hover);
        g.setColour (withAlphaFactor (colour, (0.48f + 0.44f * hover) * (muted ? 0.42f : 1.0f)));
        const auto y = std::round (grid.y) - stroke / 2.0f;
        for (int layer = juce::jmax (0, rangeLowColumn); layer < juce::jmin (layers, rangeHighColumn); ++layer)
        {
            const auto r = cellRect (grid, layer, 0);
            g.drawLine (r.getX(), y, r.getRight(), y, stroke);
        }
    }

    // One frame: a file drop, a cell drag's target, or Alt's clearing.
    const auto gridFrame = insetNotBelowZero ({ grid.x, grid.y, grid.width, grid.height }, stroke).toNearestInt();
    if (matrixDropHighlight && ! muted)
    {
        g.setColour (juce::Colour (0xf2d5bf7a));
        g.drawRect (gridFrame, strokeInt);
    }
    else if (vantrelo::isCellInRange (cellDragTarget.x, cellDragTarget.y) && cellDragSource.x >= 0)
    {
        g.setColour (juce::Colour (cellDragCopy ? 0xeb8ac4d6 : 0xebd5bf7a));
        g.drawRect (insetNotBelowZero (cellRect (grid, cellDragTarget.x, cellDragTarget.y), stroke).toNearestInt(), 2 * strokeInt);
    }
    else if (altOverMatrix)
    {
        g.setColour (juce::Colour (0xf2dd4a4a));
        g.drawRect (gridFrame, strokeInt);
    }
}
