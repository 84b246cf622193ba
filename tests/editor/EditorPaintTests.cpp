// What the editor paints itself: the content layer under the overlays, and the about panel.
#include "tests/editor/EditorTestSupport.h"

using vantrelo::ParameterIds;

namespace
{
using vantrelo::test::EditorTest;
using EditorPaint = EditorTest;

// Snapshots the whole component at scale 1.0 with its children included, so the overlays are
// composited over the content just as a paint of the editor would draw them.
juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

TEST_F (EditorPaint, TheContentLayerIsPaintedOnlyWhileNoOverlayCoversIt)
{
    struct Case
    {
        float about, browser;
        bool painted;
    };

    // The content is hidden once either amount reaches full cover. The cases show that the cut-off
    // lies between a leftover opacity of 0.0005 (no paint) and 0.002 (painted). Amounts outside
    // 0..1 are limited first, so 1.5 counts as a fully open about panel.
    const Case cases[] = {
        { 0.0f, 0.0f, true },       { 0.5f, 0.0f, true },  { 1.0f, 0.0f, false }, { 0.0f, 1.0f, false },
        { 0.3f, 0.9995f, false },   // opacity 0.0005: not worth a layer
        { 0.2f, 0.998f, true },     // opacity 0.002
        { 1.5f, -1.0f, false },     // amounts are limited to 0..1
    };

    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess access (*editor);

    for (const auto& c : cases)
    {
        access.setOverlayAmounts (c.about, c.browser);
        // Comparing counts before and after one render isolates that render: exactly one paint
        // when the layer shows, none when it is covered.
        const auto before = access.contentLayerPaints();
        render (*editor);
        EXPECT_EQ (access.contentLayerPaints() - before, c.painted ? 1 : 0) << c.about << " " << c.browser;
    }
}

TEST_F (EditorPaint, TheAboutCardSitsInsideTheOverlay)
{
    struct Case
    {
        int preset;
        float horizontal, vertical;
    };

    // The insets scale with the preset: 32/22 at preset 0, times 1.5 at preset 1 (48/33), times 2
    // at preset 2 (64/44). Equal insets on opposite sides keep the card centred in the overlay.
    for (const auto& c : { Case { 0, 32.0f, 22.0f }, Case { 1, 48.0f, 33.0f }, Case { 2, 64.0f, 44.0f } })
    {
        auto processor = makeProcessor();
        // The preset is published before the editor opens so that the new editor starts at that
        // scale.
        UserSettings::getProcessWide().publishUiScalePreset (c.preset);
        auto editor = openEditor (*processor);
        EditorTestAccess access (*editor);
        const auto overlay = access.layout().overlay.toFloat();
        const auto card = access.aboutCard();
        EXPECT_FLOAT_EQ (card.getX() - overlay.getX(), c.horizontal) << "preset " << c.preset;
        EXPECT_FLOAT_EQ (overlay.getRight() - card.getRight(), c.horizontal) << "preset " << c.preset;
        EXPECT_FLOAT_EQ (card.getY() - overlay.getY(), c.vertical) << "preset " << c.preset;
        EXPECT_FLOAT_EQ (overlay.getBottom() - card.getBottom(), c.vertical) << "preset " << c.preset;
    }
}

TEST_F (EditorPaint, TheAboutPanelDrawsItsCardAndTextOverTheFadedContent)
{
    auto processor = makeProcessor();
    UserSettings::getProcessWide().publishUiScalePreset (2);
    auto editor = openEditor (*processor);
    EditorTestAccess access (*editor);
    // The pixel offsets used below (40, 20 and rows 140 to 220) assume the preset 2 size.
    ASSERT_EQ (editor->getWidth(), 1400);

    const auto closed = render (*editor);
    access.setOverlayAmounts (1.0f, 0.0f);
    const auto open = render (*editor);

    const auto card = access.aboutCard().toNearestInt();
    // The first point is 40 px in from the card's left edge and 40 px up from its bottom. The
    // second is 20 px left of the card, which is still within the 64 px overlay inset at this
    // preset.
    const auto insideCard = card.getPosition() + juce::Point<int> (40, card.getHeight() - 40);
    const auto outsideCard = juce::Point<int> (card.getX() - 20, card.getCentreY());

    // The card's warm, light fill lightens the background under it; around the card the content has faded
    // out and the artwork shows as it is.
    const auto before = closed.getPixelAt (insideCard.x, insideCard.y);
    const auto after = open.getPixelAt (insideCard.x, insideCard.y);
    // A brightness gain above 0.05, with red rising more than blue, is taken as the card's warm,
    // light fill.
    EXPECT_GT (after.getBrightness(), before.getBrightness() + 0.05f);
    EXPECT_GT (after.getRed() - before.getRed(), after.getBlue() - before.getBlue());
    // The bounds must match so that the same coordinates address both images. An exact ARGB match
    // outside the card means the content has faded out completely.
    ASSERT_EQ (access.scaledBackground().getBounds(), editor->getLocalBounds());
    EXPECT_EQ (open.getPixelAt (outsideCard.x, outsideCard.y).getARGB(),
               access.scaledBackground().getPixelAt (outsideCard.x, outsideCard.y).getARGB());
    EXPECT_NE (closed.getPixelAt (outsideCard.x, outsideCard.y).getARGB(), open.getPixelAt (outsideCard.x, outsideCard.y).getARGB())
        << "the scope under the overlay shows while the about panel is closed";

    // Text rows: some pixels of the card's middle band are lighter than its fill.
    const auto fill = open.getPixelAt (insideCard.x, insideCard.y).getBrightness();
    int lighter = 0;
    // Rows 140 to 220 below the card's top are sampled at every second column. More than 50 pixels
    // brighter than the fill by over 0.2 counts as drawn text.
    for (int y = card.getY() + 140; y < card.getY() + 220; ++y)
        for (int x = card.getX(); x < card.getRight(); x += 2)
            if (open.getPixelAt (x, y).getBrightness() > fill + 0.2f)
                ++lighter;
    EXPECT_GT (lighter, 50);
}
} // namespace

namespace
{
// The indicator strip is kept as a picture between paints; it must follow every value it shows.
TEST_F (EditorPaint, TheIndicatorStripFollowsTheValuesItShows)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    EditorTestAccess access (*editor);

    struct Case
    {
        vantrelo::ParameterId parameter;
        float value;
        juce::Rectangle<int> cell;
    };

    const auto& layout = access.layout();
    const Case cases[] = {
        { ParameterIds::rrMode, 2.0f, layout.rrModeCell },   { ParameterIds::rrReset, 2.0f, layout.rrResetCell }, { ParameterIds::phaseInvert, 1.0f, layout.phaseCell },
        { ParameterIds::inputHPF, 200.0f, layout.hpfCell }, { ParameterIds::inputLPF, 5000.0f, layout.lpfCell },
    };

    // Copying the clipped region gives an image of just the cell, so that cell alone is compared.
    const auto cellPixels = [] (const juce::Image& image, juce::Rectangle<int> cell)
    {
        return image.getClippedImage (cell).createCopy();
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter.id());
        auto* parameter = processor->getParameterTree().getParameter (c.parameter);
        ASSERT_NE (parameter, nullptr);
        // getValue returns the normalised 0..1 value, which is the form setValueNotifyingHost
        // takes back when the parameter is restored below.
        const auto original = parameter->getValue();

        const auto before = render (*editor);
        // convertTo0to1 turns the case's real value (for example 200 Hz) into the normalised form
        // the parameter takes.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (c.value));
        const auto changed = render (*editor);
        EXPECT_FALSE (vantrelo::test::samePixels (cellPixels (before, c.cell), cellPixels (changed, c.cell)));

        parameter->setValueNotifyingHost (original);
        const auto back = render (*editor);
        // The restored render must match the first one pixel for pixel, so the kept picture of the
        // strip follows a change in either direction.
        EXPECT_TRUE (vantrelo::test::samePixels (cellPixels (before, c.cell), cellPixels (back, c.cell)));
    }
}
} // namespace
