// The program that draws the editor's artwork at build time (tools/artwork): what it writes, and that it
// writes the same bytes every time, the bytes compiled into the module.
#include "editor/EmbeddedAssets.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
const char* const artworkFiles[] = { "bg_main4x.png", "logo_main.svg", "livemode.svg" };

// Runs the program into a new folder under the test's temporary folder; empty when it failed.
juce::File drawArtwork (const juce::File& into)
{
    juce::ChildProcess program;
    if (! program.start (juce::StringArray { VANTRELO_ARTWORK_PROGRAM, into.getFullPathName() }, 0))
        return {};
    if (! program.waitForProcessToFinish (120000) || program.getExitCode() != 0)
        return {};
    return into;
}

class ArtworkProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("artwork");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
};

juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

std::uint32_t bigEndian32 (const juce::MemoryBlock& data, size_t offset)
{
    const auto* b = static_cast<const juce::uint8*> (data.getData()) + offset;
    return (std::uint32_t (b[0]) << 24) | (std::uint32_t (b[1]) << 16) | (std::uint32_t (b[2]) << 8) | std::uint32_t (b[3]);
}

// Collects every colour and every attribute or element that could bring in another colour, opacity,
// gradient or filter, resolving fill and stroke through the groups the way an SVG renderer inherits them.
struct SvgColourAudit
{
    juce::StringArray problems;
    int filledShapes = 0;

    void visit (const juce::XmlElement& element, const juce::String& inheritedFill, const juce::String& inheritedStroke)
    {
        const auto tag = element.getTagName();
        for (const auto* forbidden : { "linearGradient", "radialGradient", "pattern", "filter", "mask", "image", "style", "use" })
            if (tag == forbidden)
                problems.add ("element " + tag);

        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            const auto name = element.getAttributeName (i);
            if (name.containsIgnoreCase ("opacity") || name == "style" || name == "filter" || name == "class"
                || name == "stop-color" || name == "color" || name == "mask")
                problems.add ("attribute " + name + " on " + tag);
        }

        const auto fill = element.getStringAttribute ("fill", inheritedFill);
        const auto stroke = element.getStringAttribute ("stroke", inheritedStroke);
        const auto isShape = tag == "path" || tag == "rect" || tag == "circle" || tag == "ellipse" || tag == "polygon"
                             || tag == "polyline" || tag == "line" || tag == "text";
        if (isShape)
        {
            for (const auto& value : { fill, stroke })
                if (value != "none" && ! value.equalsIgnoreCase ("#D9C186"))
                    problems.add ("colour " + value + " on " + tag);
            if (fill != "none")
                ++filledShapes;
        }
        else
        {
            for (const auto* attribute : { "fill", "stroke" })
                if (element.hasAttribute (attribute) && element.getStringAttribute (attribute) != "none"
                    && ! element.getStringAttribute (attribute).equalsIgnoreCase ("#D9C186"))
                    problems.add (juce::String ("colour ") + element.getStringAttribute (attribute) + " on " + tag);
        }

        for (const auto* child : element.getChildIterator())
            visit (*child, fill, stroke);
    }
};
} // namespace

TEST_F (ArtworkProgram, TwoRunsWriteTheSameBytesAsTheEmbeddedOnes)
{
    const auto first = drawArtwork (folder.getChildFile ("first"));
    const auto second = drawArtwork (folder.getChildFile ("second"));
    ASSERT_TRUE (first.isDirectory());
    ASSERT_TRUE (second.isDirectory());

    for (const auto* file : artworkFiles)
    {
        SCOPED_TRACE (file);
        const auto a = contentOf (first.getChildFile (file));
        const auto b = contentOf (second.getChildFile (file));
        ASSERT_GT (a.getSize(), 0u);
        EXPECT_TRUE (a == b);

        int size = 0;
        const auto* embedded = vantrelo::getNamedResource (juce::String (file).replaceCharacter ('.', '_').toRawUTF8(), size);
        ASSERT_NE (embedded, nullptr);
        ASSERT_EQ ((size_t) size, a.getSize());
        EXPECT_EQ (std::memcmp (embedded, a.getData(), a.getSize()), 0);
    }
}

TEST_F (ArtworkProgram, BackgroundIsAn8BitRgbaPngAtFourTimesTheBaseSize)
{
    const auto out = drawArtwork (folder);
    ASSERT_TRUE (out.isDirectory());
    const auto png = contentOf (out.getChildFile ("bg_main4x.png"));
    ASSERT_GT (png.getSize(), 33u);

    // The signature, then the IHDR chunk first: width, height, bit depth 8 and colour type 6 (RGBA).
    EXPECT_EQ (std::memcmp (png.getData(), "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ (std::memcmp (static_cast<const char*> (png.getData()) + 12, "IHDR", 4), 0);
    EXPECT_EQ (bigEndian32 (png, 16), 2800u);
    EXPECT_EQ (bigEndian32 (png, 20), 1600u);
    EXPECT_EQ (static_cast<const juce::uint8*> (png.getData())[24], 8);
    EXPECT_EQ (static_cast<const juce::uint8*> (png.getData())[25], 6);

    // An opaque background: the editor draws it stretched over its whole area.
    const auto image = juce::ImageFileFormat::loadFrom (png.getData(), png.getSize());
    ASSERT_FALSE (image.isNull());
    for (const auto& corner : { juce::Point<int> (0, 0), { 2799, 0 }, { 0, 1599 }, { 2799, 1599 }, { 1400, 800 } })
        EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getAlpha(), 255);
}

TEST_F (ArtworkProgram, GlyphsAreSvgInTheArtworkColourAlone)
{
    const auto out = drawArtwork (folder);
    ASSERT_TRUE (out.isDirectory());

    const struct
    {
        const char* file;
        int width, height;
    } glyphs[] = { { "logo_main.svg", 378, 164 }, { "livemode.svg", 767, 767 } };

    for (const auto& glyph : glyphs)
    {
        SCOPED_TRACE (glyph.file);
        const auto svg = juce::XmlDocument::parse (out.getChildFile (glyph.file));
        ASSERT_NE (svg, nullptr);
        EXPECT_EQ (svg->getTagName(), "svg");
        EXPECT_EQ (svg->getStringAttribute ("viewBox"), "0 0 " + juce::String (glyph.width) + " " + juce::String (glyph.height));
        EXPECT_EQ (svg->getIntAttribute ("width"), glyph.width);
        EXPECT_EQ (svg->getIntAttribute ("height"), glyph.height);

        // An element without a fill is filled black by an SVG renderer, so "none" must be said outright.
        SvgColourAudit audit;
        audit.visit (*svg, "black", "none");
        EXPECT_EQ (audit.problems.joinIntoString ("; "), "");
        EXPECT_GT (audit.filledShapes, 0);
    }
}
