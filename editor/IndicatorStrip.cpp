// The indicator strip and the VEL CURVE panel: their texts, paint, presses and drags (see IndicatorStrip.h).
#include "editor/IndicatorStrip.h"

#include "editor/EditorAnimation.h"
#include "editor/ParameterGestures.h"
#include "editor/UiScale.h"
#include "processor/EditorConnection.h"

#include <cmath>

namespace vantrelo
{
namespace
{
// The colours are ARGB, as juce::Colour reads a uint32. The value and label colours share one RGB
// and differ only in alpha. So do the curve, glow, filter-bar and wave colours used further down.
constexpr juce::uint32 cellFill = 0x18000000u;
constexpr juce::uint32 cellOutline = 0xff2b4f63u;
constexpr juce::uint32 highlightedOutline = 0xff4d8eb0u;
constexpr juce::uint32 valueColour = 0xff86c1d9u;
constexpr juce::uint32 labelColour = 0xcc86c1d9u;
constexpr juce::uint32 baselineColour = 0xff1f2630u;

// The rectangle reduced by dx on the left and right and dy at the top and bottom, never negative.
juce::Rectangle<int> reducedBy (juce::Rectangle<int> r, int dx, int dy)
{
    // Width and height are clamped at 0, so an inset larger than the rectangle leaves an empty
    // rectangle at the shifted origin instead of a negative size. For example, a 10-wide rectangle
    // with dx 8 becomes width 0 at x + 8.
    return { r.getX() + dx, r.getY() + dy, juce::jmax (0, r.getWidth() - 2 * dx), juce::jmax (0, r.getHeight() - 2 * dy) };
}

int choiceIndex (float value)
{
    return roundToIntEven (finiteOrZero (value));
}

// A rectangle test on the truncated point.
bool containsTruncated (juce::Rectangle<int> r, juce::Point<float> p) noexcept
{
    // The float point is cast to int, truncating toward zero. A point at x -0.5 therefore becomes
    // 0 and counts as inside a rectangle that starts at x 0.
    return r.contains (juce::Point<int> ((int) p.x, (int) p.y));
}

// Grows the rectangle on every side; a negative `by` larger than half a side leaves that side at
// 0. mouseDown uses it to repaint the VEL CURVE panel together with a scaled margin around it.
juce::Rectangle<int> grownNotBelowZero (juce::Rectangle<int> r, int by) noexcept
{
    return { r.getX() - by, r.getY() - by, juce::jmax (0, r.getWidth() + 2 * by), juce::jmax (0, r.getHeight() + 2 * by) };
}
} // namespace

// The connection and the layout are held by reference, so both must outlive the strip.
IndicatorStrip::IndicatorStrip (Context c) : context (std::move (c)) {}

float IndicatorStrip::readParameter (ParameterId id) const
{
    // Reads the tree's raw atomic value in the parameter's own units, such as Hz for the filters
    // or -1..1 for the curve. A missing parameter or a non-finite value gives 0. A relaxed load is
    // enough because only this one value is read.
    if (const auto* value = context.connection.getParameterTree().getRawParameterValue (id))
        return finiteOrZero (value->load (std::memory_order_relaxed));
    return 0.0f;
}

float IndicatorStrip::readNormalisedParameter (ParameterId id) const
{
    // The normalised value, clamped to 0..1. Used for the filter bars' fill and for the Content
    // snapshot, so a filter move the text would round away still counts as a change.
    if (const auto* parameter = context.connection.getParameterTree().getParameter (id))
        return juce::jlimit (0.0f, 1.0f, finiteOrZero (parameter->getValue()));
    return 0.0f;
}

int IndicatorStrip::scaledInt (int base) const noexcept
{
    // Example: base 8 at scale 1.5 gives 12 pixels.
    return roundToIntEven ((float) base * context.scale());
}

//==============================================================================
float IndicatorStrip::applyVelocityCurve (float x, float cv) noexcept
{
    // Clamping first keeps the base of pow inside 0..1 on both branches.
    x = juce::jlimit (0.0f, 1.0f, finiteOrZero (x));
    cv = juce::jlimit (-1.0f, 1.0f, finiteOrZero (cv));
    if (std::abs (cv) < 0.0001f)
        return x;

    // Worked example: cv 0.5 gives p 3. For x 0.5 that yields 1 - 0.5^3 = 0.875, and 0.5^3 = 0.125
    // for cv -0.5.
    const auto p = 1.0f + 4.0f * std::abs (cv);
    return cv > 0.0f ? 1.0f - std::pow (1.0f - x, p) : std::pow (x, p);
}

juce::String IndicatorStrip::roundRobinModeText (float rrMode)
{
    const auto index = choiceIndex (rrMode);
    // Only indices 0 and 1 have their own text; every other index, negative ones included, reads
    // as NOREP.
    return index == 0 ? "CYCLE" : index == 1 ? "RANDOM" : "NOREP";
}

juce::String IndicatorStrip::roundRobinResetText (float rrReset)
{
    const auto index = choiceIndex (rrReset);
    // Only indices 0 and 1 have their own text; every other index reads as TIMEOUT.
    return index == 0 ? "OFF" : index == 1 ? "HOST" : "TIMEOUT";
}

juce::String IndicatorStrip::onOffText (bool on)
{
    return on ? "ON" : "OFF";
}

juce::String IndicatorStrip::highPassText (float hz)
{
    // Example: 79.6 Hz rounds to "80Hz".
    return juce::String (roundToIntEven (finiteOrZero (hz))) + "Hz";
}

juce::String IndicatorStrip::lowPassText (float hz)
{
    // Hz is converted to kHz with one decimal: 12500 Hz gives "12.5kHz".
    return juce::String (finiteOrZero (hz) * 0.001f, 1) + "kHz";
}

//==============================================================================
void IndicatorStrip::paintVelocityCurvePanel (juce::Graphics& g, juce::Rectangle<int> r)
{
    if (r.getWidth() < 1 || r.getHeight() < 1)
        return;

    const auto s = context.scale();
    // The line thickness is a whole number of pixels, at least 1.
    const auto o = (float) juce::jmax (1, roundToIntEven (s));
    paintCellFrame (g, r, false);

    // The title band is 8 scaled pixels and never taller than the panel.
    const auto titleHeight = juce::jmin (r.getHeight(), roundToIntEven (8.0f * s));
    g.setColour (juce::Colour (labelColour));
    g.setFont (juce::Font (juce::FontOptions (8.0f * s)));
    g.drawFittedText ("VEL CURVE", r.withHeight (titleHeight), juce::Justification::centred, 1);

    // Worked example at scale 1: a 100x60 panel loses its 8-pixel title. The graph is then inset
    // by 8 on each side and 7 at top and bottom, giving 84x38, and the 4-pixel trim leaves 84x34.
    auto graph = reducedBy (r.withTrimmedTop (titleHeight), roundToIntEven (8.0f * s), roundToIntEven (7.0f * s));
    graph = graph.withTrimmedTop (juce::jmin (graph.getHeight(), roundToIntEven (4.0f * s)));
    const auto gx = (float) graph.getX(), gw = (float) graph.getWidth(), gh = (float) graph.getHeight();
    const auto bottom = (float) graph.getBottom();

    g.setColour (juce::Colour (baselineColour));
    const auto baselineY = std::round (bottom);
    g.drawLine (gx, baselineY, gx + gw, baselineY, o);

    // The parameter is clamped again, because the glow key below compares this exact value.
    const auto cv = juce::jlimit (-1.0f, 1.0f, readParameter (vantrelo::ParameterIds::velocityCurve));
    juce::Path curve;
    // 81 samples at t = 0, 1/80 … 1. y is measured up from the graph's bottom, so a response of 1
    // reaches the graph's top edge.
    for (int i = 0; i <= 80; ++i)
    {
        const auto t = (float) i / 80.0f;
        const juce::Point<float> point (gx + t * gw, bottom - applyVelocityCurve (t, cv) * gh);
        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }

    // The glow: the curve filled and blurred (as juce::DropShadow draws a path's shadow), made again only
    // when the curve, the panel or the scale changes.
    const auto radius = roundToIntEven (3.0f * s);
    // The key is compared exactly. Its initial curve of -2 can never equal a clamped cv, so the
    // first paint always builds the glow.
    if (velocityCurveGlow.key != std::make_tuple (cv, r, s))
    {
        velocityCurveGlow.key = std::make_tuple (cv, r, s);
        // The image is cleared first, so a panel too small for a glow, or a radius of 0, draws no
        // stale glow.
        velocityCurveGlow.image = {};
        // The area is grown by radius + 1 so the blur has room to spread past the curve's bounds.
        const auto area = curve.getBounds().getSmallestIntegerContainer().expanded (radius + 1);
        velocityCurveGlow.origin = area.getPosition();
        if (area.getWidth() > 2 && area.getHeight() > 2 && radius > 0)
        {
            // The curve is filled white into a cleared single-channel image, offset to the area's
            // origin, and that mask is then box-blurred into the cached image.
            juce::Image pathImage (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
            {
                juce::Graphics pathGraphics (pathImage);
                pathGraphics.setColour (juce::Colours::white);
                pathGraphics.fillPath (curve, juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()));
            }
            juce::ImageEffects::applySingleChannelBoxBlurEffect (radius, pathImage, velocityCurveGlow.image);
        }
    }

    if (velocityCurveGlow.image.isValid())
    {
        g.setColour (juce::Colour (0x7386c1d9u));
        // With the last argument true, the single-channel image is drawn as a mask in the current
        // colour set just above.
        g.drawImageAt (velocityCurveGlow.image, velocityCurveGlow.origin.x, velocityCurveGlow.origin.y, true);
    }
    g.setColour (juce::Colour (0xf286c1d9u));
    // The stroke is at least 1 pixel wide, for example 3 pixels at scale 1.5 (1.8 × 1.5 = 2.7
    // rounds to 3).
    g.strokePath (curve, juce::PathStrokeType ((float) juce::jmax (1, roundToIntEven (1.8f * s))));
}

void IndicatorStrip::paintCellFrame (juce::Graphics& g, juce::Rectangle<int> cell, bool highlighted)
{
    const auto s = context.scale();
    const auto o = (float) juce::jmax (1, roundToIntEven (s));
    g.setColour (juce::Colour (cellFill));
    g.fillRoundedRectangle (cell.toFloat(), 3.0f * s);
    g.setColour (juce::Colour (highlighted ? highlightedOutline : cellOutline));
    g.drawRoundedRectangle (cell.toFloat(), 3.0f * s, o);
}

void IndicatorStrip::paintStrip (juce::Graphics& g, juce::Rectangle<int> strip, const Surroundings& around)
{
    // An empty strip draws nothing and leaves the cache untouched.
    if (strip.getWidth() <= 0 || strip.getHeight() <= 0)
        return;

    // Everything the strip shows, read once.
    StripCache::Content content;
    content.phaseOn = readParameter (vantrelo::ParameterIds::phaseInvert) > 0.5f;
    // LINK shows ON only when some link is selected and the link mode's index is 0.
    content.linkOn = ! context.connection.getSelectedLinkIds().empty() && choiceIndex (readParameter (vantrelo::ParameterIds::instanceLinkMode)) == 0;
    content.texts = { roundRobinModeText (readParameter (vantrelo::ParameterIds::rrMode)), roundRobinResetText (readParameter (vantrelo::ParameterIds::rrReset)),
                      highPassText (readParameter (vantrelo::ParameterIds::inputHPF)), lowPassText (readParameter (vantrelo::ParameterIds::inputLPF)),
                      around.nameEditActive ? juce::String() : context.connection.getInstanceLinkName() };
    content.nameEditActive = around.nameEditActive;
    content.filterPositions = { readNormalisedParameter (vantrelo::ParameterIds::inputHPF), readNormalisedParameter (vantrelo::ParameterIds::inputLPF) };
    content.waveformPointCount = around.waveformPointCount;
    // The whole 256-point array is copied, so a change to any point repaints, even a point past
    // the count.
    content.waveformPoints = around.waveformPoints;
    content.strip = strip;
    content.scale = context.scale();

    const auto& layout = context.layout;
    // One lambda draws onto either the given context or the cache image, so both paths paint the
    // strip the same way.
    const auto paintStrip = [&] (juce::Graphics& target)
    {
        target.setColour (juce::Colour (0x1a000000u));
        target.fillRect (strip);
        paintIndicatorCell (target, layout.rrModeCell, "RR MODE", content.texts[0], false);
        paintIndicatorCell (target, layout.rrResetCell, "RR RESET", content.texts[1], false);
        paintIndicatorCell (target, layout.phaseCell, "PHASE", onOffText (content.phaseOn), content.phaseOn);
        paintFilterIndicatorCell (target, layout.hpfCell, "HPF", content.texts[2], vantrelo::ParameterIds::inputHPF);
        paintFilterIndicatorCell (target, layout.lpfCell, "LPF", content.texts[3], vantrelo::ParameterIds::inputLPF);
        paintIndicatorCell (target, layout.linkCell, "LINK", onOffText (content.linkOn), content.linkOn);
        paintWaveCell (target, layout.waveCell, content.phaseOn, around.waveformPoints, around.waveformPointCount);
        paintIndicatorCell (target, layout.nameCell, "NAME", content.texts[4], content.nameEditActive);
    };

    // Drawn straight where the cached picture (the artwork under the strip with the strip drawn on it the
    // same way) cannot stand in: inside a transparency layer, in a scaled context, or without the artwork.
    const auto& scaledBackground = around.background;
    // The cache is bypassed when any of these holds: drawing into a transparency layer, no
    // artwork, artwork that does not cover the strip, or a physical pixel scale other than 1. In
    // each case a cached editor-size image cannot match what direct drawing gives.
    if (around.layered || ! scaledBackground.isValid() || ! scaledBackground.getBounds().contains (strip)
        || ! juce::exactlyEqual (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f))
    {
        paintStrip (g);
        return;
    }

    // The cells' outlines reach half their width beyond the strip: the picture takes a margin around it.
    const auto area = strip.expanded (juce::jmax (1, roundToIntEven (context.scale())) + 1).getIntersection (scaledBackground.getBounds());
    // The picture is rebuilt only when there is none yet or anything shown has changed; otherwise
    // the stored image is blitted.
    if (! stripCache.image.isValid() || ! (stripCache.content == content))
    {
        stripCache.content = content;
        // getClippedImage shares the artwork's pixels, so the copy keeps the strip from being
        // painted into the background itself.
        stripCache.image = scaledBackground.getClippedImage (area).createCopy();
        juce::Graphics cache (stripCache.image);
        // Shifting the origin lets the lambda draw in editor coordinates while landing inside the
        // cropped image.
        cache.setOrigin (-area.getPosition());
        paintStrip (cache);
    }

    g.setOpacity (1.0f); // an image is drawn with the current colour's opacity
    g.drawImageAt (stripCache.image, area.getX(), area.getY());
}

void IndicatorStrip::paintIndicatorCell (juce::Graphics& g, juce::Rectangle<int> cell, const juce::String& label, const juce::String& value,
                                         bool highlighted)
{
    const auto s = context.scale();
    paintCellFrame (g, cell, highlighted);

    // The label takes a band of 8 scaled pixels at the top. The value fills the rest and may be
    // squeezed to 0.8 of its width to fit.
    const auto band = juce::jmin (cell.getHeight(), roundToIntEven (8.0f * s));
    g.setColour (juce::Colour (labelColour));
    g.setFont (juce::Font (juce::FontOptions (8.0f * s)));
    g.drawFittedText (label, cell.withHeight (band), juce::Justification::centred, 1);

    g.setColour (juce::Colour (valueColour));
    g.setFont (juce::Font (juce::FontOptions (12.0f * s, juce::Font::bold)));
    g.drawFittedText (value, cell.withTrimmedTop (band), juce::Justification::centred, 1, 0.8f);
}

void IndicatorStrip::paintFilterIndicatorCell (juce::Graphics& g, juce::Rectangle<int> cell, const juce::String& label,
                                               const juce::String& value, ParameterId parameterId)
{
    const auto s = context.scale();
    paintCellFrame (g, cell, false);

    const auto band = juce::jmin (cell.getHeight(), roundToIntEven (8.0f * s));
    const auto bar = reducedBy (cell.withTrimmedTop (band), roundToIntEven (4.0f * s), roundToIntEven (3.0f * s));
    // The fill width is proportional to the normalised value: a 40-pixel bar at 0.25 fills 10
    // pixels.
    const auto filled = bar.withWidth (roundToIntEven ((float) bar.getWidth() * readNormalisedParameter (parameterId)));
    g.setColour (juce::Colour (0xa686c1d9u));
    g.fillRect (filled);

    g.setColour (juce::Colour (labelColour));
    g.setFont (juce::Font (juce::FontOptions (8.0f * s)));
    g.drawFittedText (label, cell.withHeight (band), juce::Justification::centred, 1);

    // Value text is 62% of the bar's height, held within 8..13 scaled pixels. A 20-pixel bar at
    // scale 1 gives 12.4, so 12.
    const auto textHeight = (float) roundToIntEven (juce::jlimit (8.0f * s, 13.0f * s, 0.62f * (float) bar.getHeight()));
    g.setFont (juce::Font (juce::FontOptions (textHeight, juce::Font::bold)));
    g.setColour (juce::Colour (valueColour));
    g.drawFittedText (value, bar, juce::Justification::centred, 1, 1.0f);

    // The value is drawn again in a dark colour, clipped to the filled part. Text over the fill
    // comes out dark and the rest light. The saved state restores the clip afterwards.
    if (! filled.isEmpty())
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (filled);
        g.setColour (juce::Colour (0xff03111au));
        g.drawFittedText (value, bar, juce::Justification::centred, 1, 1.0f);
    }
}

void IndicatorStrip::paintWaveCell (juce::Graphics& g, juce::Rectangle<int> cell, bool inverted, const std::array<float, 256>& waveformPoints,
                                    int waveformPointCount)
{
    const auto s = context.scale();
    const auto o = (float) juce::jmax (1, roundToIntEven (s));
    paintCellFrame (g, cell, false);

    const auto inner = reducedBy (cell, roundToIntEven (5.0f * s), roundToIntEven (4.0f * s));
    const auto ix = inner.getX(), iw = inner.getWidth(), ih = inner.getHeight();
    // The centre line sits 4 scaled pixels below the middle of the inner area.
    const auto cy = (float) (inner.getY() + ih / 2 + roundToIntEven (4.0f * s));
    g.setColour (juce::Colour (baselineColour));
    g.drawLine ((float) ix, cy, (float) (ix + iw), cy, o);

    // The count is limited to the array size. A line needs at least 2 points, and the area must be
    // over 2 pixels both ways.
    if (auto n = juce::jmin (waveformPointCount, (int) waveformPoints.size()); n > 1 && iw > 2 && ih > 2)
    {
        auto peakIndex = 0;
        // Finds the loudest point by absolute value; on a tie the first one is kept.
        for (int i = 1; i < n; ++i)
            if (std::abs (finiteOrZero (waveformPoints[(size_t) i])) > std::abs (finiteOrZero (waveformPoints[(size_t) peakIndex])))
                peakIndex = i;

        // This comes to min(n, 192): 256 points give 192, and 10 points give 10.
        const auto m = juce::jmin (n, juce::jmax (24, juce::jmin (n, 192)));
        // The window starts a fifth of its length before the peak, clamped to stay within the
        // points. With n 256 and m 192, a peak at 100 starts at 62, a peak at 10 at 0, and a peak
        // at 250 at 64.
        const auto start = juce::jlimit (0, juce::jmax (0, n - m), peakIndex - m / 5);
        const auto sign = inverted ? -1.0f : 1.0f;

        juce::Path wave;
        for (int j = 0; j < m; ++j)
        {
            const auto v = juce::jlimit (-1.0f, 1.0f, finiteOrZero (waveformPoints[(size_t) (start + j)]));
            // Points are spread across iw - 1 pixels. Full amplitude reaches 0.42 of the height
            // from the centre line, mirrored when the phase is inverted.
            const juce::Point<float> point ((float) ix + (float) j * (float) (iw - 1) / (float) juce::jmax (1, m - 1),
                                            cy - v * sign * 0.42f * (float) ih);
            if (j == 0)
                wave.startNewSubPath (point);
            else
                wave.lineTo (point);
        }

        g.setColour (juce::Colour (0xeb86c1d9u));
        g.strokePath (wave, juce::PathStrokeType (o));
    }

    g.setColour (juce::Colour (labelColour));
    g.setFont (juce::Font (juce::FontOptions (8.0f * s)));
    g.drawFittedText ("WAVE", cell.withHeight (juce::jmin (cell.getHeight(), roundToIntEven (8.0f * s))), juce::Justification::centred, 1);
}

//==============================================================================
juce::Rectangle<int> IndicatorStrip::hitTestCells (juce::Point<float> point) const
{
    const auto& layout = context.layout;
    // The first cell containing the point wins; WAVE is never returned.
    for (const auto& cell : { layout.rrModeCell, layout.rrResetCell, layout.phaseCell, layout.linkCell, layout.nameCell, layout.hpfCell, layout.lpfCell })
        if (containsTruncated (cell, point))
            return cell;
    return {};
}

void IndicatorStrip::cycleChoiceParameter (ParameterId id)
{
    auto& connection = context.connection;
    // With no selected link the mode is never stepped. The link is forced off and the strip
    // repainted instead.
    if (id == vantrelo::ParameterIds::instanceLinkMode && connection.getSelectedLinkIds().empty())
    {
        forceInstanceLinkOff (connection);
        context.repaint (context.layout.indicatorStrip);
        return;
    }

    auto& tree = connection.getParameterTree();
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (id));
    if (choice == nullptr)
        return;

    const auto n = choice->choices.size();
    // The next index wraps around: with 3 choices, index 2 steps to 0. The normalised value is
    // next / (n - 1), so index 1 of 3 sets 0.5. A single choice sets 0.
    const auto next = (choice->getIndex() + 1) % juce::jmax (1, n);
    setParameterInGesture (tree, id, n < 2 ? 0.0f : (float) next / (float) (n - 1));

    if (id == vantrelo::ParameterIds::instanceLinkMode)
        setParameterInGesture (tree, vantrelo::ParameterIds::instanceLinkEnable, next == 0 ? 1.0f : 0.0f);
}

void IndicatorStrip::endGestures()
{
    auto& tree = context.connection.getParameterTree();
    // Ends the gesture of whichever filter is being dragged. The mode is cleared even when the
    // parameter is missing, so isDragging turns false.
    if (filterDragMode != 0)
        if (auto* parameter = tree.getParameter (filterDragMode == 1 ? vantrelo::ParameterIds::inputHPF : vantrelo::ParameterIds::inputLPF))
            parameter->endChangeGesture();
    filterDragMode = 0;

    if (curveDragActive)
        if (auto* parameter = tree.getParameter (vantrelo::ParameterIds::velocityCurve))
            parameter->endChangeGesture();
    curveDragActive = false;
}

bool IndicatorStrip::mouseDown (juce::Point<float> p, bool doubleClick)
{
    auto& connection = context.connection;
    auto& tree = connection.getParameterTree();
    const auto& layout = context.layout;

    // The indicator cells.
    if (const auto cell = hitTestCells (p); ! cell.isEmpty())
    {
        if (cell == layout.hpfCell || cell == layout.lpfCell)
        {
            const auto id = cell == layout.hpfCell ? vantrelo::ParameterIds::inputHPF : vantrelo::ParameterIds::inputLPF;
            if (auto* parameter = tree.getParameter (id))
            {
                if (doubleClick)
                {
                    // A double click sets the default inside its own gesture. The drag mode is
                    // cleared, so a following drag changes nothing.
                    setParameterInGesture (tree, id, parameter->getDefaultValue());
                    filterDragMode = 0;
                }
                else
                {
                    filterDragMode = cell == layout.hpfCell ? 1 : 2;
                    // The gesture begun here stays open until endGestures runs on release.
                    parameter->beginChangeGesture();
                    filterDragStartValue = juce::jlimit (0.0f, 1.0f, parameter->getValue());
                    filterDragStartX = p.x;
                }
            }
        }
        else if (cell == layout.rrModeCell)
        {
            cycleChoiceParameter (vantrelo::ParameterIds::rrMode);
        }
        else if (cell == layout.rrResetCell)
        {
            cycleChoiceParameter (vantrelo::ParameterIds::rrReset);
        }
        else if (cell == layout.phaseCell)
        {
            // PHASE toggles: a raw value of 0.5 or more goes to 0, anything below goes to 1.
            setParameterInGesture (tree, vantrelo::ParameterIds::phaseInvert, readParameter (vantrelo::ParameterIds::phaseInvert) >= 0.5f ? 0.0f : 1.0f);
        }
        else if (cell == layout.linkCell)
        {
            // Links are refreshed before the selected ids are read, so the switch works on the
            // current selection.
            context.refreshInstanceLinks();
            if (! connection.getSelectedLinkIds().empty())
                cycleChoiceParameter (vantrelo::ParameterIds::instanceLinkMode);
            else
                forceInstanceLinkOff (connection);
        }
        else if (cell == layout.nameCell)
        {
            context.beginNameEdit();
        }

        // Every press on a cell repaints the whole strip and is reported as handled.
        context.repaint (layout.indicatorStrip);
        return true;
    }

    // The VEL CURVE panel.
    if (containsTruncated (layout.velocityCurvePanel, p))
    {
        auto* parameter = tree.getParameter (vantrelo::ParameterIds::velocityCurve);
        if (parameter == nullptr)
            return true;

        if (doubleClick)
        {
            // Any running drag is ended first, so its gesture is not left open while the reset
            // runs.
            endGestures();
            // Sets the normalised position of a raw curve amount of 0, which is the straight
            // curve.
            setParameterInGesture (tree, vantrelo::ParameterIds::velocityCurve, parameter->convertTo0to1 (0.0f));
            context.repaint (grownNotBelowZero (layout.velocityCurvePanel, scaledInt (4)));
            // The matrix strip is repainted as well after the curve reset.
            context.repaint (layout.matrixStrip);
        }
        else
        {
            curveDragActive = true;
            parameter->beginChangeGesture();
            // The start value is kept in raw -1..1 units, because mouseDrag computes in those
            // units.
            curveDragStartValue = juce::jlimit (-1.0f, 1.0f, readParameter (vantrelo::ParameterIds::velocityCurve));
            curveDragStartY = p.y;
        }
        return true;
    }

    return false;
}

bool IndicatorStrip::mouseDrag (juce::Point<float> p)
{
    auto& tree = context.connection.getParameterTree();
    const auto& layout = context.layout;

    if (filterDragMode != 0)
    {
        const auto cell = filterDragMode == 1 ? layout.hpfCell : layout.lpfCell;
        // The drag scale is the cell width minus 16 scaled pixels. A 96-pixel cell at scale 1
        // gives 80, so moving 40 pixels right adds 0.5 to the start value.
        const auto divisor = (float) juce::jmax (1, cell.getWidth() - 2 * scaledInt (8));
        if (auto* parameter = tree.getParameter (filterDragMode == 1 ? vantrelo::ParameterIds::inputHPF : vantrelo::ParameterIds::inputLPF))
            parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, (p.x - filterDragStartX) / divisor + filterDragStartValue));
        context.repaint (layout.indicatorStrip);
        return true;
    }

    if (curveDragActive)
    {
        const auto panel = layout.velocityCurvePanel;
        if (panel.getWidth() <= 0 || panel.getHeight() <= 0)
            return true;
        // Dragging the full panel height spans 2 units, the whole -1..1 range, and dragging up
        // raises the curve. On a 60-pixel panel, 15 pixels up adds 0.5.
        const auto value = juce::jlimit (-1.0f, 1.0f, (curveDragStartY - p.y) / (float) juce::jmax (1, panel.getHeight()) * 2.0f + curveDragStartValue);
        if (auto* parameter = tree.getParameter (vantrelo::ParameterIds::velocityCurve))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        return true;
    }

    return false;
}
} // namespace vantrelo
