/*
 * Tests the lookup of compiled-in resources by name and the loaders that turn their bytes into
 * images and drawables. A table pairs each resource name with the file the build compiled, so the
 * bytes the lookup returns can be compared with that file on disk. A failed lookup must give null
 * and set the size to zero. Every loader must give a null image or a null drawable for absent,
 * empty, negative-size, damaged or truncated input. Decoded artwork is checked for its pixel size
 * and view boxes, and recoloured glyphs are drawn so each covered pixel can be checked for the new
 * colour.
 */
#include "editor/EmbeddedAssets.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vantrelo;

namespace
{
// The files the build compiled into the module, by resource name.
struct EmbeddedFile
{
    const char* resourceName;
    const char* builtFile; // relative to the build's resources folder
};

// Each entry must name a resource that getNamedResource finds. EachNameGivesTheBytesOfItsFile
// fails on any entry the module lacks or whose bytes differ from the built file.
const EmbeddedFile embeddedFiles[] = {
    { "bg_main4x_png", "artwork/bg_main4x.png" },
    { "logo_main_svg", "artwork/logo_main.svg" },
    { "livemode_svg", "artwork/livemode.svg" },
    { "InterRegular_ttf", "fonts/InterRegular.ttf" },
    { "InterBold_ttf", "fonts/InterBold.ttf" },
};

// Resolves the folder named by the VANTRELO_RESOURCES_BUILD_DIR macro; each builtFile is read
// relative to it.
juce::File builtResources() { return juce::File (VANTRELO_RESOURCES_BUILD_DIR); }

// Looks a resource up and recolours it in one step. An unknown name would pass null data and size
// 0, which the loaders answer with nullptr.
std::unique_ptr<juce::Drawable> recolouredGlyph (const char* resourceName, juce::Colour colour)
{
    int size = 0;
    const auto* data = getNamedResource (resourceName, size);
    return loadRecolouredDrawable (data, size, colour);
}
} // namespace

TEST (EmbeddedResources, NoNameOrAnUnknownOneFindsNothing)
{
    // Names of files and names cut short are not resource names either.
    for (const char* name : { (const char*) nullptr, "", "unknown", "bg_main4x.png", "InterRegular", "livemode_sv" })
    {
        SCOPED_TRACE (name == nullptr ? "(null)" : name);
        // Seeded with 123 so the check below proves a failed lookup writes zero rather than
        // leaving the size untouched.
        int size = 123;
        EXPECT_EQ (getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (EmbeddedResources, EachNameGivesTheBytesOfItsFile)
{
    for (const auto& entry : embeddedFiles)
    {
        SCOPED_TRACE (entry.resourceName);
        juce::MemoryBlock file;
        ASSERT_TRUE (builtResources().getChildFile (entry.builtFile).loadFileAsData (file));

        int size = 0;
        const auto* data = getNamedResource (entry.resourceName, size);
        ASSERT_NE (data, nullptr);
        // The size must match exactly before memcmp runs, so a resource that is only a prefix of
        // the file, or longer than it, fails here.
        ASSERT_EQ ((size_t) size, file.getSize());
        EXPECT_EQ (std::memcmp (data, file.getData(), file.getSize()), 0);
    }
}

TEST (EmbeddedResources, NameBytesFrom0x80CountAsNegative)
{
    // "livemode_svg" ends in 'v' 'g', which add 118 × 31 + 103 = 3761 to 31² × hash ("livemode_s").
    // 'z' 0xEB adds 122 × 31 - 21 = 3761 with the byte taken as signed (0xEB = -21), so its hash is the
    // same and it finds the same entry; 'r' 0xE3 adds 114 × 31 + 227 = 3761 only with the byte taken as
    // unsigned, so it must find nothing.
    int expectedSize = 0;
    const auto* expected = getNamedResource ("livemode_svg", expectedSize);
    ASSERT_NE (expected, nullptr);

    int size = 0;
    // Returning the very same pointer, not merely equal bytes, shows the colliding name resolved
    // to the livemode_svg entry itself.
    EXPECT_EQ (getNamedResource ("livemode_sz\xEB", size), expected);
    EXPECT_EQ (size, expectedSize);

    size = 123;
    EXPECT_EQ (getNamedResource ("livemode_sr\xE3", size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (EmbeddedLoaders, NoDataOrUndecodableDataGivesNothing)
{
    int backgroundSize = 0;
    const auto* background = getNamedResource ("bg_main4x_png", backgroundSize);
    ASSERT_NE (background, nullptr);
    const char garbage[] = "GIF89 neither an image nor <svg> but text";
    const char damagedPng[] = "\x89PNG\r\n\x1a\n and then no chunk at all";
    const char truncatedSvg[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><path d=\"M0 0L";

    struct Case
    {
        const char* what;
        const void* data;
        int size;
    };
    // Each case feeds the same bytes to all three loaders, so one undecodable input must be
    // refused by the image loader, the drawable loader and the recolouring loader alike. Passing
    // the valid background with a size of 0, -1, 24 or half its length shows that the size, not
    // the pointer, bounds what they read.
    const Case cases[] = {
        { "null data", nullptr, 100 },
        { "no bytes", background, 0 },
        { "a negative size", background, -1 },
        { "garbage", garbage, (int) sizeof (garbage) - 1 },
        { "a PNG signature and garbage", damagedPng, (int) sizeof (damagedPng) - 1 },
        { "the background cut short in its header", background, 24 },
        { "the background cut short in its pixels", background, backgroundSize / 2 },
        { "an unfinished SVG", truncatedSvg, (int) sizeof (truncatedSvg) - 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_TRUE (loadEmbeddedImage (c.data, c.size).isNull());
        EXPECT_EQ (loadEmbeddedDrawable (c.data, c.size), nullptr);
        EXPECT_EQ (loadRecolouredDrawable (c.data, c.size, juce::Colours::white), nullptr);
    }
}

TEST (EmbeddedLoaders, ArtworkDecodesAtItsSizes)
{
    int size = 0;
    const auto* data = getNamedResource ("bg_main4x_png", size);
    const auto background = loadEmbeddedImage (data, size);
    ASSERT_FALSE (background.isNull());
    // The exact dimensions and the alpha channel check that the PNG was decoded as stored, not
    // rescaled or flattened.
    EXPECT_EQ (background.getWidth(), 2800);
    EXPECT_EQ (background.getHeight(), 1600);
    EXPECT_TRUE (background.hasAlphaChannel());

    // The glyphs' content areas are their view boxes, and what they draw lies inside them.
    const struct
    {
        const char* name;
        juce::Rectangle<float> bounds;
    } glyphs[] = { { "logo_main_svg", { 0.0f, 0.0f, 378.0f, 164.0f } }, { "livemode_svg", { 0.0f, 0.0f, 767.0f, 767.0f } } };

    for (const auto& glyph : glyphs)
    {
        SCOPED_TRACE (glyph.name);
        data = getNamedResource (glyph.name, size);
        const auto drawable = loadEmbeddedDrawable (data, size);
        ASSERT_NE (drawable, nullptr);
        // The SVG loader is expected to yield a DrawableComposite, whose content area carries the
        // view box. Any other Drawable type fails here, before the bounds are compared.
        const auto* composite = dynamic_cast<const juce::DrawableComposite*> (drawable.get());
        ASSERT_NE (composite, nullptr);
        EXPECT_EQ (composite->getContentArea(), glyph.bounds);
        EXPECT_FALSE (drawable->getDrawableBounds().isEmpty());
        // The drawn content must be non-empty and lie inside the view box, e.g. within 0..378 by
        // 0..164 for the logo.
        EXPECT_TRUE (glyph.bounds.contains (drawable->getDrawableBounds()));
    }
}

TEST (EmbeddedLoaders, RecolouredGlyphsShowOnlyTheNewColour)
{
    // Colours whose channels are 0 or 255 survive the renderer's premultiplied pixels exactly, so every
    // pixel that anything covers must have exactly their red, green and blue.
    for (const auto* name : { "logo_main_svg", "livemode_svg" })
    {
        for (const auto colour : { juce::Colour (0xff00ff00), juce::Colour (0xffff00ff) })
        {
            SCOPED_TRACE (juce::String (name) + " in " + colour.toDisplayString (true));
            const auto drawable = recolouredGlyph (name, colour);
            ASSERT_NE (drawable, nullptr);

            // A transparent 400 by 400 ARGB canvas: untouched pixels keep alpha 0 and are skipped
            // below as uncovered.
            juce::Image image (juce::Image::ARGB, 400, 400, true, juce::SoftwareImageType());
            {
                juce::Graphics g (image);
                // Scaled to fit and centred. The Graphics object lives only in this scope, so
                // drawing finishes before the pixels are read.
                drawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
            }

            int covered = 0, wrong = 0;
            for (int y = 0; y < image.getHeight(); ++y)
            {
                for (int x = 0; x < image.getWidth(); ++x)
                {
                    const auto pixel = image.getPixelAt (x, y);
                    if (pixel.getAlpha() == 0)
                        continue;
                    ++covered;
                    // Partly covered edge pixels count too, so an antialiased edge blended with
                    // any colour left over from the original glyph shows up as wrong.
                    if (pixel.getRed() != colour.getRed() || pixel.getGreen() != colour.getGreen()
                        || pixel.getBlue() != colour.getBlue())
                        ++wrong;
                }
            }
            // More than a twentieth of the canvas, 8,000 of 160,000 pixels, must be covered, so a
            // glyph that draws almost nothing cannot pass the colour check by default.
            EXPECT_GT (covered, 400 * 400 / 20);
            EXPECT_EQ (wrong, 0);
        }
    }
}
