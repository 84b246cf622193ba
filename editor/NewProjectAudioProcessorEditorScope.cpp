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

float NewProjectAudioProcessorEditor::readParameter (const juce::String& id) const
{
    if (const auto* value = connection.getParameterTree().getRawParameterValue (id))
        return vantrelo::finiteOrZero (value->load (std::memory_order_relaxed));
    return 0.0f;
}

float NewProjectAudioProcessorEditor::readNormalisedParameter (const juce::String& id) const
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
    g.setColour (juce::Colour (0xff0f1721u));
    g.fillRect (area);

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

    // The mirrored envelope, filled, with its two edges stroked. Inside a run of columns of one height only
    // the run's ends are vertices: the shapes are the same, with far fewer edges to rasterise in silence.
    const auto isVertex = [&] (int i)
    {
        return i == 0 || i == n - 1 || ! juce::exactlyEqual (scopeHeights[(size_t) i], scopeHeights[(size_t) (i - 1)])
               || ! juce::exactlyEqual (scopeHeights[(size_t) i], scopeHeights[(size_t) (i + 1)]);
    };

    scopeEnvelope.clear();
    scopeUpperEdge.clear();
    scopeLowerEdge.clear();
    for (int i = 0; i < n; ++i)
    {
        if (! isVertex (i))
            continue;

        const juce::Point<float> upper (x + (float) i, cy - scopeHeights[(size_t) i] * half);
        const juce::Point<float> lower (x + (float) i, cy + scopeHeights[(size_t) i] * half);
        if (i == 0)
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
    for (int i = n; --i >= 0;)
        if (isVertex (i))
            scopeEnvelope.lineTo (x + (float) i, cy + scopeHeights[(size_t) i] * half);
    scopeEnvelope.closeSubPath();

    g.setColour (juce::Colour (0x38f6f1e2u));
    g.fillPath (scopeEnvelope);
    const juce::PathStrokeType edgeStroke (scaledStroke (0.9f), juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setColour (juce::Colour (0xe0f6f1e2u));
    g.strokePath (scopeUpperEdge, edgeStroke);
    g.strokePath (scopeLowerEdge, edgeStroke);

    // The threshold lines of "detail".
    {
        const auto t = vantrelo::thresholdLineHeight (readParameter ("detail"));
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
