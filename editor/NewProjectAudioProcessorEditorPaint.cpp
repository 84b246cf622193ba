// What the editor paints itself, under its children: the background, the logo, the content layer, the
// about panel and the frames of the sample browser and of the LINK drop-down.
#include "editor/NewProjectAudioProcessorEditor.h"

#include "editor/UiScale.h"
#include "VantreloVersion.h"

namespace
{
// An RGB colour with the alpha byte round(factor × 255), at most 255.
juce::Colour withAlphaFactor (juce::uint32 rgb, float factor)
{
    const auto alpha = juce::jlimit (0, 255, vantrelo::roundToIntEven (factor * 255.0f));
    return juce::Colour (rgb | 0xff000000u).withAlpha ((juce::uint8) alpha);
}

bool atLeastOnePixel (juce::Rectangle<int> area)
{
    return area.getWidth() >= 1 && area.getHeight() >= 1;
}
} // namespace

//==============================================================================
void NewProjectAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto about = juce::jlimit (0.0f, 1.0f, aboutAmount);
    const auto browser = juce::jlimit (0.0f, 1.0f, browserAmount);

    if (backgroundImage.isValid())
    {
        updateBackgroundCache (g);
        if (juce::exactlyEqual (scaledBackgroundPixelScale, 1.0f))
        {
            // The scope, drawn fully opaque over its whole rectangle while no overlay fades the content,
            // hides the artwork under it: the artwork is left out there (the scope repaints every tick while
            // audio plays).
            juce::Graphics::ScopedSaveState saved (g);
            if (about <= 0.0f && browser <= 0.0f && ! layout.scope.isEmpty())
                g.excludeClipRegion (layout.scope);
            g.drawImageAt (scaledBackground, 0, 0);
        }
        else
        {
            g.drawImage (scaledBackground, 0, 0, getWidth(), getHeight(), 0, 0, scaledBackground.getWidth(), scaledBackground.getHeight());
        }
    }
    else
    {
        g.fillAll (juce::Colours::black);
    }

    // The logo, only where it is being painted (the scope and the meters repaint every tick).
    if (const auto logoArea = scaledRect ({ logoOrigin.x, logoOrigin.y, 156, 46 });
        logoDrawable != nullptr && g.clipRegionIntersects (logoArea.expanded (scaledInt (2) + 1)))
        logoDrawable->drawWithin (g, logoArea.toFloat(), juce::RectanglePlacement::centred, 1.0f);

    if (about > 0.001f || browser > 0.001f)
        paintedUnderOverlay = paintedUnderOverlay.getUnion (g.getClipBounds());

    if (const auto contentOpacity = 1.0f - juce::jmax (about, browser); contentOpacity > 0.001f)
        paintContentLayer (g, contentOpacity);

    if (about > 0.001f)
        paintAboutPanel (g, layout.overlay, about);

    if (browser > 0.001f && atLeastOnePixel (browserPanelBounds))
        paintBrowserFrames (g, browser);

    if (linkDropDown.isOpen() && atLeastOnePixel (layout.linkListArea))
        paintLinkListFrame (g);
}

// The matrix, the VEL CURVE panel, the indicators, the scope and the meters, faded out under an overlay.
void NewProjectAudioProcessorEditor::paintContentLayer (juce::Graphics& g, float opacity)
{
    // Fully opaque, the layer would only copy what was drawn into it: it is drawn directly.
    const auto layered = opacity < 1.0f;
    contentLayerIsLayered = layered;
    if (layered)
        g.beginTransparencyLayer (opacity);

    // A part whose area, with room for its shadows and glow, lies outside what is being painted is left out
    // (the scope and the meters repaint every tick while audio plays; the matrix reads all its cells). The parts
    // drawn before the scope count only outside it where the scope covers them, fully opaque, at the display's
    // own pixels.
    const auto margin = scaledInt (16);
    const auto touches = [&g, margin] (juce::Rectangle<int> area) { return g.clipRegionIntersects (area.expanded (margin)); };
    std::array<bool, 3> beforeScope {};
    {
        juce::Graphics::ScopedSaveState probe (g);
        if (! layered && juce::exactlyEqual (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f))
            g.excludeClipRegion (layout.scope);
        beforeScope = { touches (layout.matrixStrip), touches (layout.velocityCurvePanel), touches (layout.indicatorStrip) };
    }
    if (beforeScope[0])
        matrixGrid.paint (g, layout.matrixStrip);
    if (beforeScope[1])
        paintVelocityCurvePanel (g, layout.velocityCurvePanel);
    if (beforeScope[2])
        paintIndicatorStrip (g, layout.indicatorStrip);
    if (touches (layout.scope))
        paintScope (g, layout.scope);
    if (touches (layout.meters))
        paintMeters (g, layout.meters);

    if (layered)
        g.endTransparencyLayer();
    ++contentLayerPaintCount;
}


// The background stretched to the editor's size, as paint draws it, kept until the size or the display's
// pixel scale changes: every refresh repaints parts of it, and resampling the 2800 × 1600 artwork for each
// of them costs more than the rest of the paint.
void NewProjectAudioProcessorEditor::updateBackgroundCache (juce::Graphics& g)
{
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto width = juce::jmax (1, juce::roundToInt ((float) getWidth() * pixelScale));
    const auto height = juce::jmax (1, juce::roundToInt ((float) getHeight() * pixelScale));

    if (scaledBackground.isValid() && scaledBackground.getWidth() == width && scaledBackground.getHeight() == height
        && juce::exactlyEqual (scaledBackgroundPixelScale, pixelScale))
        return;

    scaledBackground = juce::Image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    scaledBackgroundPixelScale = pixelScale;
    juce::Graphics cache (scaledBackground);
    cache.fillAll (juce::Colours::black);
    cache.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    cache.drawImage (backgroundImage, 0, 0, width, height, 0, 0, backgroundImage.getWidth(), backgroundImage.getHeight());
}

//==============================================================================
juce::Rectangle<float> NewProjectAudioProcessorEditor::computeAboutCardBounds (juce::Rectangle<int> overlay) const noexcept
{
    const auto reduce = [] (juce::Rectangle<float> area, float horizontal, float vertical)
    {
        return juce::Rectangle<float> (area.getX() + horizontal, area.getY() + vertical,
                                       juce::jmax (0.0f, area.getWidth() - 2.0f * horizontal),
                                       juce::jmax (0.0f, area.getHeight() - 2.0f * vertical));
    };

    const auto outer = reduce (overlay.toFloat(), scaledFloat (18.0f), scaledFloat (14.0f));
    return reduce (outer, scaledFloat (14.0f), scaledFloat (8.0f));
}

void NewProjectAudioProcessorEditor::paintAboutPanel (juce::Graphics& g, juce::Rectangle<int> overlay, float amount)
{
    if (overlay.isEmpty() || amount <= 0.0f)
        return;

    const auto card = computeAboutCardBounds (overlay);
    g.setColour (withAlphaFactor (0xf2e8d1u, 0.18f * amount));
    g.fillRoundedRectangle (card, scaledFloat (10.0f));
    g.setColour (withAlphaFactor (0xd5bf7au, 0.45f * amount));
    g.drawRoundedRectangle (card, scaledFloat (10.0f), scaledStroke (1.0f));

    // The rows, top to bottom; each takes its height from what is left, so on a small card the lower
    // rows shrink to nothing rather than overlap.
    const auto rounded = card.toNearestInt();
    const auto margin = scaledInt (16);
    const auto x = rounded.getX() + margin;
    const auto width = juce::jmax (0, rounded.getWidth() - 2 * margin);
    auto y = rounded.getY() + scaledInt (14);
    auto remaining = juce::jmax (0, rounded.getHeight() - 2 * scaledInt (14));

    const auto takeRow = [&] (int wanted)
    {
        const auto height = juce::jmin (remaining, wanted);
        const juce::Rectangle<int> row (x, y, width, height);
        y += height;
        remaining -= height;
        return row;
    };

    const juce::Rectangle<int> logoRow (x, y, width, scaledInt (40));
    if (logoDrawable != nullptr)
        logoDrawable->drawWithin (g, logoRow.toFloat(), juce::RectanglePlacement::centred, amount);
    takeRow (scaledInt (40) + scaledInt (8));

    g.setFont (juce::Font (juce::FontOptions (scaledFloat (12.0f))));
    g.setColour (withAlphaFactor (0xf6f1e2u, 0.95f * amount));
    g.drawFittedText ("Version " VANTRELO_VERSION_STRING, takeRow (scaledInt (20)), juce::Justification::centred, 1);
    takeRow (scaledInt (10));
    g.drawFittedText ("Tarnel Audio Software Developers", takeRow (scaledInt (36)), juce::Justification::centred, 1);
}

void NewProjectAudioProcessorEditor::paintBrowserFrames (juce::Graphics& g, float amount)
{
    const auto s = getUiScaleFactor();
    const auto stroke = scaledStroke (1.0f);
    const auto panel = browserPanelBounds.toFloat();

    g.setColour (withAlphaFactor (0x171612u, 0.96f * amount));
    g.fillRoundedRectangle (panel, scaledFloat (3.0f));
    g.setColour (withAlphaFactor (0xd5bf7au, 0.45f * amount));
    g.drawRoundedRectangle (panel, 3.0f * s, stroke);

    if (browserOpen && atLeastOnePixel (binFrameBounds))
    {
        const auto bin = binFrameBounds.toFloat();
        g.setColour (withAlphaFactor (0x06080cu, 0.82f * amount));
        g.fillRoundedRectangle (bin, 3.0f * s);
        g.setColour (withAlphaFactor (0x1e222au, 0.95f * amount));
        g.drawRoundedRectangle (bin, 3.0f * s, stroke);

        const juce::Rectangle<float> inner (bin.getX() + stroke, bin.getY() + stroke, juce::jmax (0.0f, bin.getWidth() - 2.0f * stroke),
                                            juce::jmax (0.0f, bin.getHeight() - 2.0f * stroke));
        g.setColour (withAlphaFactor (0x8f2f2fu, 0.3f * amount));
        g.drawRoundedRectangle (inner, scaledFloat (2.0f), stroke);
    }

    if (browserDropHighlight)
    {
        const auto inset = 3.0f * s;
        const juce::Rectangle<float> highlight (panel.getX() + inset, panel.getY() + inset,
                                                juce::jmax (0.0f, panel.getWidth() - 2.0f * inset),
                                                juce::jmax (0.0f, panel.getHeight() - 2.0f * inset));
        g.setColour (withAlphaFactor (0xd5bf7au, 0.88f * amount));
        g.drawRoundedRectangle (highlight, 3.0f * s, scaledStroke (1.4f));
    }
}

void NewProjectAudioProcessorEditor::paintLinkListFrame (juce::Graphics& g)
{
    linkDropDown.paintFrame (g);
}

//==============================================================================
void NewProjectAudioProcessorEditor::styleCaptionLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colour (0xffc9c9c9u));
    const auto font = label.getFont();
    label.setFont (font.withHeight ((float) vantrelo::roundToIntEven (font.getHeight() / 1.5f)));
}
