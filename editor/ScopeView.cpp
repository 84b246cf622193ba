// The scope and the meters: their history, ballistics and paint (see ScopeView.h).
#include "editor/ScopeView.h"

#include "editor/EditorAnimation.h"
#include "editor/UiScale.h"

namespace vantrelo
{
namespace
{
juce::Colour withAlphaByte (juce::uint32 rgb, int alpha)
{
    return juce::Colour (rgb | 0xff000000u).withAlpha ((juce::uint8) juce::jlimit (0, 255, alpha));
}

// A stroke's width at a scale, as the editor's scaledStroke gives it: base × scale rounded (halves to even),
// at least 1.
float strokeWidth (float scale, float base) noexcept
{
    return (float) juce::jmax (1, roundToIntEven (base * scale));
}
} // namespace

void ScopeView::addFrames (const engine::DisplayFrame* frames, int count, int scopeWidth)
{
    resizeHistory (scopeWidth);
    const auto framesPerColumn = ScopeHistory::framesPerColumnFor (history.width());
    for (int i = 0; i < count; ++i)
        history.addFrame (frames[i], framesPerColumn);
}

bool ScopeView::updateMeters (const std::array<float, 2>& measured)
{
    const auto levelsBefore = meterLevelDb;

    for (size_t i = 0; i < 2; ++i)
        updateMeterLevel (measured[i], meterLevelDb[i], meterHoldSeconds[i]);

    for (size_t i = 0; i < 2; ++i)
        updatePeakHold (measured[i], meterLevelDb[i], meterPeakDb[i], meterPeakHoldSeconds[i], meterPeakAlpha[i]);

    auto moved = false;
    for (size_t i = 0; i < 2; ++i)
        moved = moved || std::abs (meterLevelDb[i] - levelsBefore[i]) > 0.01f || meterPeakAlpha[i] > 0.0f;
    return moved;
}

void ScopeView::resetMeters()
{
    meterLevelDb.fill (-68.0f);
    meterHoldSeconds.fill (0.0f);
    meterPeakDb.fill (-68.0f);
    meterPeakHoldSeconds.fill (0.0f);
    meterPeakAlpha.fill (0.0f);
}

bool ScopeView::easeVelocityOverlay (bool shown)
{
    return easeAmount (velocityOverlayAmount, shown, 0.14f, 0.14f);
}

bool ScopeView::thresholdLinesMoved (float detail)
{
    detail = juce::jlimit (0.0f, 1.0f, detail);
    if (std::abs (detail - lastDetail) <= 0.001f)
        return false;
    lastDetail = detail;
    return true;
}

//==============================================================================
void ScopeView::paintScope (juce::Graphics& g, juce::Rectangle<int> bounds, float scale, float detail)
{
    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
        return;

    const auto area = bounds.toFloat();
    const auto s = scale;
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto half = h / 2.0f;
    const auto cy = y + half;

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (bounds);

    resizeHistory (bounds.getWidth());
    const auto& levels = history.getLevels();
    const auto& marks = history.getHitMarks();
    const auto& strengths = history.getHeldStrengths();
    const auto& velocities = history.getHeldVelocities();
    const auto n = history.width();

    // The columns' heights, once per paint.
    heights.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
        heights[(size_t) i] = mapLevelToDetectionRange (levels[(size_t) i]);

    // The scope's fill and its envelope. They are kept as a picture of the scope's own size that scrolls with
    // the history: a paint draws only the columns pushed since the last one, the few before them whose
    // joins changed and the few at the left edge where the envelope now starts; the rest moves left by whole
    // pixels. In a context whose pixels are not the editor's (a scaled display) everything is drawn directly.
    if (juce::exactlyEqual (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f))
    {
        auto& cache = envelopeCache;
        const auto pushes = history.getPushCount();
        const auto generation = history.getGeneration();
        const auto margin = 3 * (int) strokeWidth (scale, 0.9f) + 3; // how far a column's stroke and joins reach

        if (! cache.image.isValid() || cache.bounds != bounds || ! juce::exactlyEqual (cache.scale, s) || cache.generation != generation
            || pushes - cache.pushes >= (uint64_t) juce::jmax (0, n - 2 * margin))
        {
            cache.image = juce::Image (juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), false, juce::SoftwareImageType());
            cache.bounds = bounds;
            cache.scale = s;
            cache.generation = generation;
            paintEnvelope (cache.image, s, 0, n);
        }
        else if (const auto shift = (int) (pushes - cache.pushes); shift > 0)
        {
            cache.image.moveImageSection (0, 0, shift, 0, n - shift, bounds.getHeight());
            paintEnvelope (cache.image, s, 0, margin);
            paintEnvelope (cache.image, s, n - shift - margin, n);
        }

        cache.pushes = pushes;
        g.setOpacity (1.0f); // an image is drawn with the current colour's opacity
        g.drawImageAt (cache.image, bounds.getX(), bounds.getY());
    }
    else
    {
        paintEnvelope (g, bounds, s, 0, n);
    }

    // The threshold lines of "detail".
    {
        const auto t = thresholdLineHeight (detail);
        g.setColour (juce::Colour (0xebffa24bu));
        const auto thickness = strokeWidth (scale, 1.1f);
        g.drawLine (x, cy - t * half, x + w, cy - t * half, thickness);
        g.drawLine (x, cy + t * half, x + w, cy + t * half, thickness);
    }

    // The velocity overlay: held strength and held velocity of the last triggered hits.
    if (velocityOverlayAmount > 0.001f && n > 0)
    {
        const auto bandTop = y + 8.0f * s;
        const auto bandHeight = juce::jmax (0.0f, h - 16.0f * s);
        const auto bandBottom = bandTop + bandHeight;
        const auto bh = juce::jmax (1.0f, bandHeight);
        const auto count = juce::jmin (n, roundToIntEven (w));
        const auto alpha = juce::jmin (255, roundToIntEven (255.0f * 0.88f * juce::jlimit (0.0f, 1.0f, velocityOverlayAmount)));

        const auto drawOverlay = [&] (const std::vector<float>& values, juce::uint32 rgb, float stroke)
        {
            overlay.clear();
            for (int i = 0; i < count; ++i)
            {
                const juce::Point<float> point (x + (float) i, bandBottom - juce::jlimit (0.0f, 1.0f, values[(size_t) i]) * bh);
                if (i == 0)
                    overlay.startNewSubPath (point);
                else
                    overlay.lineTo (point);
            }
            g.setColour (withAlphaByte (rgb, alpha));
            g.strokePath (overlay, juce::PathStrokeType (strokeWidth (scale, stroke)));
        };

        drawOverlay (strengths, 0x55d8ffu, 1.25f);
        drawOverlay (velocities, 0xff7f6fu, 1.35f);
    }

    // A marker at the weighted centre of every run of marked columns.
    g.setColour (juce::Colour (0xf5e95c3fu));
    const auto pad = roundToIntEven (2.0f * s);
    for (int a = 0; a < n;)
    {
        if (marks[(size_t) a] == 0)
        {
            ++a;
            continue;
        }

        auto b = a;
        while (b + 1 < n && marks[(size_t) (b + 1)] != 0)
            ++b;

        auto weightSum = 0.0f, weightedColumns = 0.0f;
        for (int i = a; i <= b; ++i)
        {
            const auto weight = juce::jmax (heights[(size_t) i], strengths[(size_t) i], 0.001f);
            weightSum += weight;
            weightedColumns += weight * (float) i;
        }

        auto peak = 0.0f;
        for (int i = juce::jmax (0, a - pad); i <= juce::jmin (b + pad, n - 1); ++i)
            peak = juce::jmax (peak, heights[(size_t) i]);

        const auto mx = x + weightedColumns / weightSum;
        const auto e = juce::jmax (peak * half, 6.0f * s);
        const auto top = juce::jmax (cy - e, y + 7.0f * s);
        const auto bottom = juce::jmin (cy + e, y + h - 7.0f * s);
        g.drawLine (mx, top, mx, bottom, strokeWidth (scale, 1.2f));

        juce::Path triangles;
        triangles.addTriangle (mx - 3.0f * s, top - s, mx + 3.0f * s, top - s, mx, top + 3.0f * s);
        triangles.addTriangle (mx - 3.0f * s, bottom + s, mx + 3.0f * s, bottom + s, mx, bottom - 3.0f * s);
        g.fillPath (triangles);

        a = b + 1;
    }

    // The edges fade into black.
    if (const auto f = juce::jlimit (12.0f * s, 48.0f * s, 0.04f * w); f > 1.0f)
    {
        const auto shade = juce::Colour (0x80000000u);
        g.setGradientFill (juce::ColourGradient (shade, x, y, shade.withAlpha ((juce::uint8) 0), x + f, y, false));
        g.fillRect (x, y, f, h);
        g.setGradientFill (juce::ColourGradient (shade.withAlpha ((juce::uint8) 0), x + w - f, y, shade, x + w, y, false));
        g.fillRect (x + w - f, y, f, h);
    }
}

//==============================================================================
// The scope's fill and envelope for the columns first..last-1, into a picture of the scope's own size.
void ScopeView::paintEnvelope (juce::Image& image, float scale, int first, int last)
{
    juce::Graphics g (image);
    g.setOrigin (-envelopeCache.bounds.getPosition());
    paintEnvelope (g, envelopeCache.bounds, scale, first, last);
}

// The same, drawn into a context in editor coordinates: the fill, the mirrored envelope filled and its two
// edges stroked, clipped to those columns. The paths run a few columns beyond them on either side, so that
// the pixels inside are those of the whole envelope. Inside a run of columns of one height only the run's
// ends are vertices: the shapes are the same, with far fewer edges to rasterise in silence.
void ScopeView::paintEnvelope (juce::Graphics& g, juce::Rectangle<int> bounds, float scale, int first, int last)
{
    const auto n = (int) heights.size();
    first = juce::jlimit (0, n, first);
    last = juce::jlimit (first, n, last);
    if (first >= last)
        return;

    const auto x = (float) bounds.getX();
    const auto half = (float) bounds.getHeight() / 2.0f;
    const auto cy = (float) bounds.getY() + half;
    const auto reach = 3 * (int) strokeWidth (scale, 0.9f) + 3;
    const auto from = juce::jmax (0, first - reach), to = juce::jmin (n, last + reach); // columns from..to-1

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (bounds.getX() + first, bounds.getY(), last - first, bounds.getHeight());
    g.setColour (juce::Colour (0xff0f1721u));
    g.fillRect (bounds);

    const auto isVertex = [&] (int i)
    {
        return i == from || i == to - 1 || ! juce::exactlyEqual (heights[(size_t) i], heights[(size_t) (i - 1)])
               || ! juce::exactlyEqual (heights[(size_t) i], heights[(size_t) (i + 1)]);
    };

    envelope.clear();
    upperEdge.clear();
    lowerEdge.clear();
    for (int i = from; i < to; ++i)
    {
        if (! isVertex (i))
            continue;

        const juce::Point<float> upper (x + (float) i, cy - heights[(size_t) i] * half);
        const juce::Point<float> lower (x + (float) i, cy + heights[(size_t) i] * half);
        if (i == from)
        {
            envelope.startNewSubPath (upper);
            upperEdge.startNewSubPath (upper);
            lowerEdge.startNewSubPath (lower);
        }
        else
        {
            envelope.lineTo (upper);
            upperEdge.lineTo (upper);
            lowerEdge.lineTo (lower);
        }
    }
    for (int i = to; --i >= from;)
        if (isVertex (i))
            envelope.lineTo (x + (float) i, cy + heights[(size_t) i] * half);
    envelope.closeSubPath();

    g.setColour (juce::Colour (0x38f6f1e2u));
    g.fillPath (envelope);
    const juce::PathStrokeType edgeStroke (strokeWidth (scale, 0.9f), juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setColour (juce::Colour (0xe0f6f1e2u));
    g.strokePath (upperEdge, edgeStroke);
    g.strokePath (lowerEdge, edgeStroke);
}

//==============================================================================
void ScopeView::paintMeters (juce::Graphics& g, juce::Rectangle<int> bounds, float scale) const
{
    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
        return;

    const auto s = scale;
    const auto area = bounds.toFloat();
    const juce::Rectangle<float> inner (area.getX() + 6.0f * s, area.getY() + 4.0f * s, juce::jmax (0.0f, area.getWidth() - 12.0f * s),
                                        juce::jmax (0.0f, area.getHeight() - 8.0f * s));
    const auto labelHeight = juce::jmin (inner.getHeight(), 6.0f * s);
    const auto barHeight = inner.getHeight() - labelHeight;
    const auto inputLeft = inner.getCentreX() - 2.0f * s;

    for (int meter = 0; meter < 2; ++meter)
    {
        const auto left = inputLeft + 12.0f * s * (float) meter;
        paintMeterBar (g, { left, inner.getY(), 4.0f * s, barHeight }, s, meter);

        g.setColour (juce::Colour (0xf2d7d7d7u));
        g.setFont (juce::Font (juce::FontOptions (9.0f * s)));
        const juce::Rectangle<int> label (roundToIntEven (left - 2.0f * s),
                                          roundToIntEven (inner.getBottom() - labelHeight + 3.0f * s),
                                          roundToIntEven (8.0f * s), roundToIntEven (labelHeight));
        g.drawFittedText (meter == 0 ? "I" : "O", label, juce::Justification::centred, 1);
    }
}

juce::Rectangle<int> ScopeView::meterBarsArea (juce::Rectangle<int> bounds, float scale) noexcept
{
    // The geometry of paintMeters and paintMeterBar: the bars from the input's left edge to the output's
    // right edge, a peak marker's stroke beyond their ends.
    const auto s = scale;
    const auto area = bounds.toFloat();
    const juce::Rectangle<float> inner (area.getX() + 6.0f * s, area.getY() + 4.0f * s, juce::jmax (0.0f, area.getWidth() - 12.0f * s),
                                        juce::jmax (0.0f, area.getHeight() - 8.0f * s));
    const auto barHeight = inner.getHeight() - juce::jmin (inner.getHeight(), 6.0f * s);
    const auto inputLeft = inner.getCentreX() - 2.0f * s;
    const auto reach = strokeWidth (s, 1.0f) + 1.0f;
    const auto room = 2.0f * s + 1.0f;
    const auto bars = juce::Rectangle<float>::leftTopRightBottom (inputLeft - room, inner.getY() - reach, inputLeft + 16.0f * s + room,
                                                                  inner.getY() + barHeight + reach);
    return bars.getSmallestIntegerContainer().getIntersection (bounds);
}

void ScopeView::paintMeterBar (juce::Graphics& g, juce::Rectangle<float> bar, float scale, int meter) const
{
    const auto s = scale;
    const auto gap = 1.5f * s;
    const auto segmentHeight = (bar.getHeight() - 19.0f * gap) / 20.0f;
    const auto level = meterLevelDb[(size_t) meter];
    const auto t = juce::jlimit (0.0f, 1.0f, (level + 68.0f) / 68.0f);
    const juce::Colour dark (0xff0d1623u), lit (0xffd5bf7au);

    for (int i = 0; i < 20; ++i)
    {
        const auto f = juce::jlimit (0.0f, 1.0f, (t - (float) i / 20.0f + 0.75f / 20.0f) / (1.75f / 20.0f));
        const auto alpha = roundToIntEven (255.0f * (0.1f + 0.9f * f));
        g.setColour (dark.interpolatedWith (lit, f).withAlpha ((juce::uint8) juce::jlimit (0, 255, alpha)));
        g.fillRect (bar.getX(), bar.getBottom() - (float) (i + 1) * segmentHeight - (float) i * gap, bar.getWidth(), segmentHeight);
    }

    if (const auto alpha = meterPeakAlpha[(size_t) meter]; alpha > 0.001f)
    {
        const auto p = juce::jlimit (0.0f, 1.0f, (meterPeakDb[(size_t) meter] + 68.0f) / 68.0f);
        const auto markerY = bar.getBottom() - bar.getHeight() * p;
        g.setColour (withAlphaByte (0xf0d890u, roundToIntEven (255.0f * alpha)));
        g.drawLine (bar.getX(), markerY, bar.getRight(), markerY, strokeWidth (scale, 1.0f));
    }
}
} // namespace vantrelo
