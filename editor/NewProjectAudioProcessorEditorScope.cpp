// The scope (the detector's confidence over the last 1024 display frames, the threshold lines, the hit
// markers and the velocity overlay) and the input and output meters.
#include "editor/NewProjectAudioProcessorEditor.h"

#include "editor/EditorAnimation.h"
#include "editor/UiScale.h"

namespace
{
juce::Colour withAlphaByte (juce::uint32 rgb, int alpha)
{
    return juce::Colour (rgb | 0xff000000u).withAlpha ((juce::uint8) juce::jlimit (0, 255, alpha));
}
} // namespace

void NewProjectAudioProcessorEditor::resizeHistory (int width)
{
    scopeHistory.resize (width);
}

float NewProjectAudioProcessorEditor::readParameter (vantrelo::ParameterId id) const
{
    if (const auto* value = connection.getParameterTree().getRawParameterValue (id))
        return vantrelo::finiteOrZero (value->load (std::memory_order_relaxed));
    return 0.0f;
}

float NewProjectAudioProcessorEditor::readNormalisedParameter (vantrelo::ParameterId id) const
{
    if (const auto* parameter = connection.getParameterTree().getParameter (id))
        return juce::jlimit (0.0f, 1.0f, vantrelo::finiteOrZero (parameter->getValue()));
    return 0.0f;
}

//==============================================================================
void NewProjectAudioProcessorEditor::paintScope (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
        return;

    const auto area = bounds.toFloat();
    const auto s = getUiScaleFactor();
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto half = h / 2.0f;
    const auto cy = y + half;

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (bounds);

    resizeHistory (bounds.getWidth());
    const auto& levels = scopeHistory.getLevels();
    const auto& marks = scopeHistory.getHitMarks();
    const auto& strengths = scopeHistory.getHeldStrengths();
    const auto& velocities = scopeHistory.getHeldVelocities();
    const auto n = scopeHistory.width();

    // The columns' heights, once per paint.
    scopeHeights.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
        scopeHeights[(size_t) i] = vantrelo::mapLevelToDetectionRange (levels[(size_t) i]);

    // The scope's fill and its envelope. They are kept as a picture of the scope's own size that scrolls with
    // the history: a paint draws only the columns pushed since the last one, the few before them whose
    // joins changed and the few at the left edge where the envelope now starts; the rest moves left by whole
    // pixels. In a context whose pixels are not the editor's (a scaled display) everything is drawn directly.
    if (juce::exactlyEqual (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f))
    {
        auto& cache = scopeEnvelopeCache;
        const auto pushes = scopeHistory.getPushCount();
        const auto generation = scopeHistory.getGeneration();
        const auto margin = 3 * (int) scaledStroke (0.9f) + 3; // how far a column's stroke and joins reach

        if (! cache.image.isValid() || cache.bounds != bounds || ! juce::exactlyEqual (cache.scale, s) || cache.generation != generation
            || pushes - cache.pushes >= (uint64_t) juce::jmax (0, n - 2 * margin))
        {
            cache.image = juce::Image (juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), false, juce::SoftwareImageType());
            cache.bounds = bounds;
            cache.scale = s;
            cache.generation = generation;
            paintScopeEnvelope (cache.image, 0, n);
        }
        else if (const auto shift = (int) (pushes - cache.pushes); shift > 0)
        {
            cache.image.moveImageSection (0, 0, shift, 0, n - shift, bounds.getHeight());
            paintScopeEnvelope (cache.image, 0, margin);
            paintScopeEnvelope (cache.image, n - shift - margin, n);
        }

        cache.pushes = pushes;
        g.setOpacity (1.0f); // an image is drawn with the current colour's opacity
        g.drawImageAt (cache.image, bounds.getX(), bounds.getY());
    }
    else
    {
        paintScopeEnvelope (g, bounds, 0, n);
    }

    // The threshold lines of "detail".
    {
        const auto t = vantrelo::thresholdLineHeight (readParameter (ParameterIds::detail));
        g.setColour (juce::Colour (0xebffa24bu));
        const auto thickness = scaledStroke (1.1f);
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
        const auto count = juce::jmin (n, vantrelo::roundToIntEven (w));
        const auto alpha = juce::jmin (255, vantrelo::roundToIntEven (255.0f * 0.88f * juce::jlimit (0.0f, 1.0f, velocityOverlayAmount)));

        const auto drawOverlay = [&] (const std::vector<float>& values, juce::uint32 rgb, float stroke)
        {
            scopeOverlay.clear();
            for (int i = 0; i < count; ++i)
            {
                const juce::Point<float> point (x + (float) i, bandBottom - juce::jlimit (0.0f, 1.0f, values[(size_t) i]) * bh);
                if (i == 0)
                    scopeOverlay.startNewSubPath (point);
                else
                    scopeOverlay.lineTo (point);
            }
            g.setColour (withAlphaByte (rgb, alpha));
            g.strokePath (scopeOverlay, juce::PathStrokeType (scaledStroke (stroke)));
        };

        drawOverlay (strengths, 0x55d8ffu, 1.25f);
        drawOverlay (velocities, 0xff7f6fu, 1.35f);
    }

    // A marker at the weighted centre of every run of marked columns.
    g.setColour (juce::Colour (0xf5e95c3fu));
    const auto pad = vantrelo::roundToIntEven (2.0f * s);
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
            const auto weight = juce::jmax (scopeHeights[(size_t) i], strengths[(size_t) i], 0.001f);
            weightSum += weight;
            weightedColumns += weight * (float) i;
        }

        auto peak = 0.0f;
        for (int i = juce::jmax (0, a - pad); i <= juce::jmin (b + pad, n - 1); ++i)
            peak = juce::jmax (peak, scopeHeights[(size_t) i]);

        const auto mx = x + weightedColumns / weightSum;
        const auto e = juce::jmax (peak * half, 6.0f * s);
        const auto top = juce::jmax (cy - e, y + 7.0f * s);
        const auto bottom = juce::jmin (cy + e, y + h - 7.0f * s);
        g.drawLine (mx, top, mx, bottom, scaledStroke (1.2f));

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
void NewProjectAudioProcessorEditor::paintScopeEnvelope (juce::Image& image, int first, int last)
{
    juce::Graphics g (image);
    g.setOrigin (-scopeEnvelopeCache.bounds.getPosition());
    paintScopeEnvelope (g, scopeEnvelopeCache.bounds, first, last);
}

// The same, drawn into a context in editor coordinates: the fill, the mirrored envelope filled and its two
// edges stroked, clipped to those columns. The paths run a few columns beyond them on either side, so that
// the pixels inside are those of the whole envelope. Inside a run of columns of one height only the run's
// ends are vertices: the shapes are the same, with far fewer edges to rasterise in silence.
void NewProjectAudioProcessorEditor::paintScopeEnvelope (juce::Graphics& g, juce::Rectangle<int> bounds, int first, int last)
{
    const auto n = (int) scopeHeights.size();
    first = juce::jlimit (0, n, first);
    last = juce::jlimit (first, n, last);
    if (first >= last)
        return;

    const auto x = (float) bounds.getX();
    const auto half = (float) bounds.getHeight() / 2.0f;
    const auto cy = (float) bounds.getY() + half;
    const auto reach = 3 * (int) scaledStroke (0.9f) + 3;
    const auto from = juce::jmax (0, first - reach), to = juce::jmin (n, last + reach); // columns from..to-1

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (bounds.getX() + first, bounds.getY(), last - first, bounds.getHeight());
    g.setColour (juce::Colour (0xff0f1721u));
    g.fillRect (bounds);

    const auto isVertex = [&] (int i)
    {
        return i == from || i == to - 1 || ! juce::exactlyEqual (scopeHeights[(size_t) i], scopeHeights[(size_t) (i - 1)])
               || ! juce::exactlyEqual (scopeHeights[(size_t) i], scopeHeights[(size_t) (i + 1)]);
    };

    scopeEnvelope.clear();
    scopeUpperEdge.clear();
    scopeLowerEdge.clear();
    for (int i = from; i < to; ++i)
    {
        if (! isVertex (i))
            continue;

        const juce::Point<float> upper (x + (float) i, cy - scopeHeights[(size_t) i] * half);
        const juce::Point<float> lower (x + (float) i, cy + scopeHeights[(size_t) i] * half);
        if (i == from)
        {
            scopeEnvelope.startNewSubPath (upper);
            scopeUpperEdge.startNewSubPath (upper);
            scopeLowerEdge.startNewSubPath (lower);
        }
        else
        {
            scopeEnvelope.lineTo (upper);
            scopeUpperEdge.lineTo (upper);
            scopeLowerEdge.lineTo (lower);
        }
    }
    for (int i = to; --i >= from;)
        if (isVertex (i))
            scopeEnvelope.lineTo (x + (float) i, cy + scopeHeights[(size_t) i] * half);
    scopeEnvelope.closeSubPath();

    g.setColour (juce::Colour (0x38f6f1e2u));
    g.fillPath (scopeEnvelope);
    const juce::PathStrokeType edgeStroke (scaledStroke (0.9f), juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setColour (juce::Colour (0xe0f6f1e2u));
    g.strokePath (scopeUpperEdge, edgeStroke);
    g.strokePath (scopeLowerEdge, edgeStroke);
}

//==============================================================================
void NewProjectAudioProcessorEditor::paintMeters (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
        return;

    const auto s = getUiScaleFactor();
    const auto area = bounds.toFloat();
    const juce::Rectangle<float> inner (area.getX() + 6.0f * s, area.getY() + 4.0f * s, juce::jmax (0.0f, area.getWidth() - 12.0f * s),
                                        juce::jmax (0.0f, area.getHeight() - 8.0f * s));
    const auto labelHeight = juce::jmin (inner.getHeight(), 6.0f * s);
    const auto barHeight = inner.getHeight() - labelHeight;
    const auto inputLeft = inner.getCentreX() - 2.0f * s;

    for (int meter = 0; meter < 2; ++meter)
    {
        const auto left = inputLeft + 12.0f * s * (float) meter;
        paintMeterBar (g, { left, inner.getY(), 4.0f * s, barHeight }, meter);

        g.setColour (juce::Colour (0xf2d7d7d7u));
        g.setFont (juce::Font (juce::FontOptions (9.0f * s)));
        const juce::Rectangle<int> label (vantrelo::roundToIntEven (left - 2.0f * s),
                                          vantrelo::roundToIntEven (inner.getBottom() - labelHeight + 3.0f * s),
                                          vantrelo::roundToIntEven (8.0f * s), vantrelo::roundToIntEven (labelHeight));
        g.drawFittedText (meter == 0 ? "I" : "O", label, juce::Justification::centred, 1);
    }
}

void NewProjectAudioProcessorEditor::paintMeterBar (juce::Graphics& g, juce::Rectangle<float> bar, int meter)
{
    const auto s = getUiScaleFactor();
    const auto gap = 1.5f * s;
    const auto segmentHeight = (bar.getHeight() - 19.0f * gap) / 20.0f;
    const auto level = meterLevelDb[(size_t) meter];
    const auto t = juce::jlimit (0.0f, 1.0f, (level + 68.0f) / 68.0f);
    const juce::Colour dark (0xff0d1623u), lit (0xffd5bf7au);

    for (int i = 0; i < 20; ++i)
    {
        const auto f = juce::jlimit (0.0f, 1.0f, (t - (float) i / 20.0f + 0.75f / 20.0f) / (1.75f / 20.0f));
        const auto alpha = vantrelo::roundToIntEven (255.0f * (0.1f + 0.9f * f));
        g.setColour (dark.interpolatedWith (lit, f).withAlpha ((juce::uint8) juce::jlimit (0, 255, alpha)));
        g.fillRect (bar.getX(), bar.getBottom() - (float) (i + 1) * segmentHeight - (float) i * gap, bar.getWidth(), segmentHeight);
    }

    if (const auto alpha = meterPeakAlpha[(size_t) meter]; alpha > 0.001f)
    {
        const auto p = juce::jlimit (0.0f, 1.0f, (meterPeakDb[(size_t) meter] + 68.0f) / 68.0f);
        const auto markerY = bar.getBottom() - bar.getHeight() * p;
        g.setColour (withAlphaByte (0xf0d890u, vantrelo::roundToIntEven (255.0f * alpha)));
        g.drawLine (bar.getX(), markerY, bar.getRight(), markerY, scaledStroke (1.0f));
    }
}
