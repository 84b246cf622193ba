/*
 * Draws the editor's artwork. paintBackground paints a 700 × 400 layout of bands, wells and knob
 * dishes into an image four times that size. makeLogoSvg and makeLiveModeSvg build their glyphs as
 * juce::Path centre lines and turn them into filled outlines with strokeOutline. toSvgPathData
 * then writes each path as SVG data with numbers rounded to hundredths, and svgDocument wraps the
 * paths in one fill colour. The band edges are drawn only after every band painter has run.
 */
#include "Artwork.h"

#include "editor/KnobTable.h"

#include <array>
#include <cmath>

namespace vantrelo::artwork
{
namespace
{
using juce::Colour;
using juce::ColourGradient;
using juce::Path;
using juce::PathStrokeType;
using juce::Rectangle;

// The background is drawn in the editor's base pixels (700 × 400) and stored at four times that.
constexpr int baseWidth = 700;
constexpr int baseHeight = 400;
constexpr float storedScale = 4.0f;

// The editor's bands and boxes, in base pixels.
constexpr float topBarBottom = 70.0f;
constexpr float matrixStripBottom = 136.0f;
constexpr float scopeBottom = 272.0f;
const Rectangle<float> logoBox { 17.0f, 11.0f, 156.0f, 46.0f };
const Rectangle<float> topButtonsRail { 472.0f, 19.0f, 197.0f, 33.0f }; // live mode, LINK and SAMPLES
const Rectangle<float> matrixGridWell { 5.0f, 73.0f, 207.0f, 60.0f };
const Rectangle<float> matrixToolbarWell { 212.0f, 74.0f, 35.0f, 58.0f };
const Rectangle<float> velocityCurveWell { 249.0f, 75.0f, 118.0f, 56.0f };
const Rectangle<float> indicatorWell { 370.0f, 75.0f, 320.0f, 56.0f };
const Rectangle<float> metersWell { 646.0f, 276.0f, 50.0f, 112.0f };
// One dish per knob of the editor's knob table, in the columns the editor places its knobs in: the row
// between margins of 24 shared alike in whole pixels (93 for seven knobs).
constexpr int numKnobs = (int) vantrelo::knobTable.size();
constexpr float knobRowLeft = 24.0f;
// Integer division keeps columns whole: with seven knobs, (700 - 48) / 7 = 93, so the columns
// cover 651 of the 652 pixels between margins.
constexpr float knobColumnWidth = (float) ((baseWidth - 2 * 24) / numKnobs);
constexpr float knobCentreY = 332.5f;    // 400 - 73 / 2 - 68 + 73 / 2
constexpr float knobRadius = 36.5f;

// Palette: dark, slightly warm greys with the editor's pale gold as the only accent.
const Colour gold { 0xffd5bf7a };
const Colour ink { 0xff0b0c0e };

void fillVertical (juce::Graphics& g, Rectangle<float> area, Colour top, Colour bottom)
{
    // Both gradient points sit at x 0, so the colour changes only with y.
    g.setGradientFill (ColourGradient (top, 0.0f, area.getY(), bottom, 0.0f, area.getBottom(), false));
    g.fillRect (area);
}

// A recessed panel: darker inside, a shadow along its top edge and a faint light along its bottom.
void drawWell (juce::Graphics& g, Rectangle<float> area, float corner, Colour fill)
{
    g.setColour (fill);
    g.fillRoundedRectangle (area, corner);
    // The top shadow fades out within 10 pixels or 40% of the height, whichever is less: a well 56
    // high gets 10, one 20 high would get 8.
    g.setGradientFill (ColourGradient (ink.withAlpha (0.55f), 0.0f, area.getY(), ink.withAlpha (0.0f), 0.0f,
                                       area.getY() + juce::jmin (10.0f, area.getHeight() * 0.4f), false));
    g.fillRoundedRectangle (area, corner);
    g.setColour (Colour (0xff050607).withAlpha (0.9f));
    g.drawRoundedRectangle (area, corner, 0.75f);
    g.setColour (gold.withAlpha (0.07f));
    // Half a pixel below the well, inset by the corner radius so it stays clear of the rounded
    // corners.
    g.drawLine (area.getX() + corner, area.getBottom() + 0.5f, area.getRight() - corner, area.getBottom() + 0.5f, 0.5f);
}

void drawBandEdge (juce::Graphics& g, float y)
{
    g.setColour (Colour (0xff040405));
    // A dark 0.75-pixel line just above y and a faint gold half-pixel line from y down.
    g.fillRect (Rectangle<float> (0.0f, y - 0.75f, (float) baseWidth, 0.75f));
    g.setColour (gold.withAlpha (0.10f));
    g.fillRect (Rectangle<float> (0.0f, y, (float) baseWidth, 0.5f));
}

void paintTopBar (juce::Graphics& g)
{
    fillVertical (g, { 0.0f, 0.0f, (float) baseWidth, topBarBottom }, Colour (0xff1d1e21), Colour (0xff141518));

    // A soft glow behind the word mark.
    g.setGradientFill (ColourGradient (gold.withAlpha (0.06f), logoBox.getCentreX(), logoBox.getCentreY(),
                                       gold.withAlpha (0.0f), logoBox.getCentreX() + 130.0f, logoBox.getCentreY(), true));
    // A radial glow centred on the logo box, fading out 130 pixels to its right, filled over only
    // the left 320 pixels of the bar.
    g.fillRect (Rectangle<float> (0.0f, 0.0f, 320.0f, topBarBottom));

    drawWell (g, logoBox.expanded (2.0f), 7.0f, Colour (0xff111215));
    drawWell (g, topButtonsRail, 8.0f, Colour (0xff101114));
}

void paintMatrixStrip (juce::Graphics& g)
{
    fillVertical (g, { 0.0f, topBarBottom, (float) baseWidth, matrixStripBottom - topBarBottom },
                  Colour (0xff17181b), Colour (0xff121316));
    drawWell (g, matrixGridWell, 4.0f, Colour (0xff0d0e10));
    drawWell (g, matrixToolbarWell, 4.0f, Colour (0xff0f1012));
    drawWell (g, velocityCurveWell, 5.0f, Colour (0xff0e0f11));
    drawWell (g, indicatorWell, 5.0f, Colour (0xff0f1012));
}

void paintScope (juce::Graphics& g)
{
    const Rectangle<float> scope { 0.0f, matrixStripBottom, (float) baseWidth, scopeBottom - matrixStripBottom };
    fillVertical (g, scope, Colour (0xff0a0b0d), Colour (0xff0d0e11));

    // A quiet grid: eight rows, one column every 50 base pixels.
    g.setColour (gold.withAlpha (0.035f));
    // Rows every 136 / 8 = 17 pixels below the scope's top: seven lines at 153, 170 and on to 255.
    for (int row = 1; row < 8; ++row)
        g.fillRect (Rectangle<float> (0.0f, scope.getY() + scope.getHeight() * (float) row / 8.0f, scope.getWidth(), 0.5f));
    // 700 / 50 = 14, so thirteen columns at x 50 to 650, none on the edges.
    for (int column = 1; column < baseWidth / 50; ++column)
        g.fillRect (Rectangle<float> ((float) column * 50.0f, scope.getY(), 0.5f, scope.getHeight()));

    // Darker towards the ends, so that the trace reads from the middle.
    g.setGradientFill (ColourGradient (ink.withAlpha (0.0f), scope.getCentreX(), scope.getCentreY(),
                                       ink.withAlpha (0.5f), 0.0f, scope.getCentreY(), true));
    g.fillRect (scope);

    // Shadows under the strip above and over the knob row below.
    g.setGradientFill (ColourGradient (ink.withAlpha (0.7f), 0.0f, scope.getY(), ink.withAlpha (0.0f), 0.0f,
                                       scope.getY() + 8.0f, false));
    g.fillRect (scope.withHeight (8.0f));
}

void paintKnobRow (juce::Graphics& g)
{
    fillVertical (g, { 0.0f, scopeBottom, (float) baseWidth, (float) baseHeight - scopeBottom },
                  Colour (0xff18191c), Colour (0xff111215));

    for (int column = 0; column < numKnobs; ++column)
    {
        // Centre of the column: column 0 at 24 + 46.5 = 70.5, each next one 93 pixels further
        // right.
        const auto cx = knobRowLeft + knobColumnWidth * (float) column + knobColumnWidth / 2.0f;

        // A shallow dish under the knob.
        const auto dish = Rectangle<float> (0.0f, 0.0f, 2.0f * (knobRadius + 5.0f), 2.0f * (knobRadius + 5.0f))
                              .withCentre ({ cx, knobCentreY });
        g.setGradientFill (ColourGradient (Colour (0xff0c0d0f), cx, knobCentreY, Colour (0xff15161a), cx,
                                           knobCentreY + knobRadius + 5.0f, true));
        g.fillEllipse (dish);
        g.setColour (gold.withAlpha (0.08f));
        g.drawEllipse (dish, 0.6f);

        // Eleven marks along the knob's travel, from 7 to 5 o'clock.
        for (int mark = 0; mark <= 10; ++mark)
        {
            // Angles run from -0.75π to +0.75π in steps of 0.15π; x comes from the sine and y from
            // minus the cosine, so angle 0 points straight up and mark 5 sits at 12 o'clock.
            const auto angle = juce::MathConstants<float>::pi * (-0.75f + 1.5f * (float) mark / 10.0f);
            const auto inner = knobRadius + 7.0f;
            // Marks 0, 5 and 10 reach 1.5 pixels further out and are drawn brighter.
            const auto outer = knobRadius + ((mark % 5) == 0 ? 10.5f : 9.0f);
            const auto sx = std::sin (angle);
            const auto cy = -std::cos (angle);
            g.setColour (gold.withAlpha ((mark % 5) == 0 ? 0.34f : 0.18f));
            g.drawLine (cx + sx * inner, knobCentreY + cy * inner, cx + sx * outer, knobCentreY + cy * outer, 0.9f);
        }
    }

    drawWell (g, metersWell, 5.0f, Colour (0xff0b0c0e));
}

Path strokeOutline (const Path& centreLine, float thickness)
{
    Path outline;
    // Curved joints and rounded caps; the result is a closed outline that the SVG fills rather
    // than strokes.
    PathStrokeType (thickness, PathStrokeType::curved, PathStrokeType::rounded).createStrokedPath (outline, centreLine);
    return outline;
}

// A document of filled paths, all in the glyph colour, with no opacity, gradient or filter.
juce::String svgDocument (int width, int height, const juce::StringArray& pathData)
{
    juce::String svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << " " << height << "\">\n";
    for (const auto& data : pathData)
        svg << "  <path fill=\"#D9C186\" d=\"" << data << "\"/>\n";
    svg << "</svg>\n";
    return svg;
}

juce::String formatNumber (float value)
{
    // Rounds to hundredths first: 3.1 becomes 310, and -0.004 becomes 0, which prints as "0"
    // rather than "-0".
    const auto hundredths = (long) std::lround ((double) value * 100.0);
    if (hundredths == 0)
        return "0";
    // The sign is kept apart from the magnitude, so -0.5 (whole part 0) still prints as "-0.5".
    auto text = juce::String (std::abs (hundredths) / 100);
    const auto fraction = std::abs (hundredths) % 100;
    if (fraction != 0)
        text << "." << juce::String (fraction).paddedLeft ('0', 2).trimCharactersAtEnd ("0");
    return hundredths < 0 ? "-" + text : text;
}

// The letters of the word mark as centre lines in a 36 × 62 box.
Path letter (char c)
{
    constexpr float w = 36.0f, h = 62.0f, k = 0.5523f; // k: the cubic approximation of a quarter circle
    Path p;
    switch (c)
    {
        case 'V':
            p.startNewSubPath (0.0f, 0.0f);
            p.lineTo (w / 2.0f, h);
            p.lineTo (w, 0.0f);
            break;
        case 'A':
            p.startNewSubPath (0.0f, h);
            p.lineTo (w / 2.0f, 0.0f);
            p.lineTo (w, h);
            // The crossbar ends lie on the legs: at y = 0.64 × 62 = 39.68 the left leg is at x =
            // 18 × 0.36 = 6.48.
            p.startNewSubPath (w / 2.0f * 0.36f, h * 0.64f);
            p.lineTo (w - w / 2.0f * 0.36f, h * 0.64f);
            break;
        case 'N':
            p.startNewSubPath (0.0f, h);
            p.lineTo (0.0f, 0.0f);
            p.lineTo (w, h);
            p.lineTo (w, 0.0f);
            break;
        case 'T':
            p.startNewSubPath (0.0f, 0.0f);
            p.lineTo (w, 0.0f);
            p.startNewSubPath (w / 2.0f, 0.0f);
            p.lineTo (w / 2.0f, h);
            break;
        case 'R':
        {
            // With a bowl radius of 17, the straight top ends at x 19 and the bowl spans y 0 to
            // 34; the leg leaves from its lower end at (19, 34).
            constexpr float r = 17.0f, x = w - r;
            p.startNewSubPath (0.0f, h);
            p.lineTo (0.0f, 0.0f);
            p.lineTo (x, 0.0f);
            p.cubicTo (x + k * r, 0.0f, w, r - k * r, w, r);
            p.cubicTo (w, r + k * r, x + k * r, 2.0f * r, x, 2.0f * r);
            p.lineTo (0.0f, 2.0f * r);
            p.startNewSubPath (x, 2.0f * r);
            p.lineTo (w, h);
            break;
        }
        case 'E':
            p.startNewSubPath (w, 0.0f);
            p.lineTo (0.0f, 0.0f);
            p.lineTo (0.0f, h);
            p.lineTo (w, h);
            p.startNewSubPath (0.0f, h / 2.0f);
            p.lineTo (w - 6.0f, h / 2.0f);
            break;
        case 'L':
            p.startNewSubPath (0.0f, 0.0f);
            p.lineTo (0.0f, h);
            p.lineTo (w, h);
            break;
        case 'O':
            // A corner radius of half the width turns the rectangle into straight sides joined by
            // half circles.
            p.addRoundedRectangle (0.0f, 0.0f, w, h, w / 2.0f);
            break;
        default:
            // Other characters give an empty path; every letter of the word mark is handled above.
            break;
    }
    return p;
}
} // namespace

juce::Image paintBackground()
{
    // Cleared to transparent at 2800 × 1600; the four bands painted later cover y 0 to 400 in
    // opaque colours.
    juce::Image image (juce::Image::ARGB, (int) (baseWidth * storedScale), (int) (baseHeight * storedScale), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Lets every painter work in base pixels, each becoming four stored pixels.
    g.addTransform (juce::AffineTransform::scale (storedScale));

    paintTopBar (g);
    paintMatrixStrip (g);
    paintScope (g);
    paintKnobRow (g);

    // Drawn last, so the band fills cannot cover them.
    drawBandEdge (g, topBarBottom);
    drawBandEdge (g, matrixStripBottom);
    drawBandEdge (g, scopeBottom);
    return image;
}

juce::String makeLogoSvg()
{
    constexpr float letterWidth = 36.0f, spacing = 10.5f, stroke = 9.0f, top = 30.0f;
    const juce::String word { "VANTRELO" };
    // Centres the word in the 378-wide document: (378 - 8 × 36 - 7 × 10.5) / 2 = 8.25, letters
    // start every 46.5 pixels, and the last ends at 369.75.
    const auto left = (378.0f - (float) word.length() * letterWidth - (float) (word.length() - 1) * spacing) / 2.0f;

    juce::StringArray paths;
    for (int i = 0; i < word.length(); ++i)
    {
        auto centreLine = letter ((char) word[i]);
        // Each letter's box gets top 30, so its centre lines span y 30 to 92, plus half the
        // 9-pixel stroke on each side.
        centreLine.applyTransform (juce::AffineTransform::translation (left + (float) i * (letterWidth + spacing), top));
        paths.add (toSvgPathData (strokeOutline (centreLine, stroke)));
    }

    // A quiet pulse under the name, the width of the word.
    constexpr float base = 124.0f, mid = 189.0f;
    Path pulse;
    // Runs from where the word starts to where it ends, with the spike around 189, the document's
    // centre.
    pulse.startNewSubPath (left, base);
    pulse.lineTo (mid - 29.0f, base);
    pulse.lineTo (mid - 19.0f, base - 12.0f);
    pulse.lineTo (mid - 7.0f, base + 16.0f);
    pulse.lineTo (mid + 5.0f, base - 18.0f);
    pulse.lineTo (mid + 17.0f, base + 6.0f);
    pulse.lineTo (mid + 25.0f, base);
    pulse.lineTo (378.0f - left, base);
    paths.add (toSvgPathData (strokeOutline (pulse, 4.0f)));

    return svgDocument (378, 164, paths);
}

juce::String makeLiveModeSvg()
{
    // c = 383.5, the centre of the 767-pixel square.
    constexpr float size = 767.0f, c = size / 2.0f;

    // A ring: the outer circle clockwise, the inner one counter-clockwise (a hole under the non-zero rule).
    constexpr float outer = 347.0f, inner = 289.0f, k = 0.5523f;
    Path ring;
    // The outer circle spans 36.5 to 730.5, leaving a ring 58 pixels wide.
    ring.addEllipse (c - outer, c - outer, 2.0f * outer, 2.0f * outer);
    ring.startNewSubPath (c, c - inner);
    ring.cubicTo (c - k * inner, c - inner, c - inner, c - k * inner, c - inner, c);
    ring.cubicTo (c - inner, c + k * inner, c - k * inner, c + inner, c, c + inner);
    ring.cubicTo (c + k * inner, c + inner, c + inner, c + k * inner, c + inner, c);
    ring.cubicTo (c + inner, c - k * inner, c + k * inner, c - inner, c, c - inner);
    ring.closeSubPath();

    Path pulse;
    // The pulse stays inside the hole: its farthest point, 218.5 from the centre, plus half the
    // 50-pixel stroke is 243.5, within the inner radius of 289.
    pulse.startNewSubPath (165.0f, c);
    pulse.lineTo (285.0f, c);
    pulse.lineTo (318.0f, c - 84.0f);
    pulse.lineTo (372.0f, c + 136.0f);
    pulse.lineTo (425.0f, c - 164.0f);
    pulse.lineTo (470.0f, c + 46.0f);
    pulse.lineTo (498.0f, c);
    pulse.lineTo (602.0f, c);

    return svgDocument (767, 767, { toSvgPathData (ring), toSvgPathData (strokeOutline (pulse, 50.0f)) });
}

juce::String toSvgPathData (const juce::Path& path)
{
    juce::StringArray parts;
    auto point = [] (float x, float y) { return formatNumber (x) + " " + formatNumber (y); };

    for (juce::Path::Iterator it (path); it.next();)
    {
        switch (it.elementType)
        {
            // Each element becomes an absolute command letter followed by its points; parts join
            // with no separator because the letter starts each one, so a line from (0, 0) to (18,
            // 62) gives "M0 0L18 62".
            case juce::Path::Iterator::startNewSubPath: parts.add ("M" + point (it.x1, it.y1)); break;
            case juce::Path::Iterator::lineTo: parts.add ("L" + point (it.x1, it.y1)); break;
            case juce::Path::Iterator::quadraticTo: parts.add ("Q" + point (it.x1, it.y1) + " " + point (it.x2, it.y2)); break;
            case juce::Path::Iterator::cubicTo:
                parts.add ("C" + point (it.x1, it.y1) + " " + point (it.x2, it.y2) + " " + point (it.x3, it.y3));
                break;
            case juce::Path::Iterator::closePath: parts.add ("Z"); break;
            default: break;
        }
    }
    return parts.joinIntoString ("");
}
} // namespace vantrelo::artwork
