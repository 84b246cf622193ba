// The embedded Inter typefaces as the default sans-serif typeface, also after JUCE's GUI is shut down and
// initialised again in the same process, as the VST3 client does when its last instance closes and a new
// one opens. Each test brings its own JUCE environment up and down.
#include "editor/EmbeddedAssets.h"

#include <gtest/gtest.h>

using namespace vantrelo;

namespace
{
struct Weight
{
    bool bold;
    const char* resourceName;
    const char* style;
};

const Weight weights[] = { { false, "InterRegular_ttf", "Regular" }, { true, "InterBold_ttf", "Bold" } };

bool interIsKnown() { return juce::Font::findAllTypefaceNames().contains ("Inter"); }

juce::Path outlineOf (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    return path;
}

// The default sans-serif font of this weight (a font made without a typeface name, as the editor makes
// them) is the embedded face: named "Inter" in its style, with the glyph outlines and advances of a
// typeface made straight from the embedded bytes.
void expectDefaultFontIsEmbedded (const Weight& weight)
{
    SCOPED_TRACE (weight.style);
    const juce::Font font (juce::FontOptions (40.0f, weight.bold ? juce::Font::bold : juce::Font::plain));
    const auto typeface = font.getTypefacePtr();
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Inter");
    EXPECT_EQ (typeface->getStyle(), weight.style);

    int size = 0;
    const auto* data = getNamedResource (weight.resourceName, size);
    ASSERT_NE (data, nullptr);
    const auto reference = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    ASSERT_NE (reference, nullptr);
    const juce::Font referenceFont (juce::FontOptions (reference).withHeight (40.0f));

    const juce::String text ("VANTRELO Threshold 0.9.4 -12.5 dB");
    EXPECT_TRUE (outlineOf (font, text) == outlineOf (referenceFont, text)) << "the glyph outlines differ";
    EXPECT_EQ (juce::GlyphArrangement::getStringWidth (font, text), juce::GlyphArrangement::getStringWidth (referenceFont, text));
}
} // namespace

TEST (EmbeddedFonts, DefaultSansSerifIsTheEmbeddedInterInBothWeights)
{
    juce::ScopedJuceInitialiser_GUI gui;

    // Inter is not installed on the system: only the registration can make it known.
    ASSERT_FALSE (interIsKnown());
    EXPECT_EQ (getEmbeddedTypeface (false), nullptr);

    registerEmbeddedFonts();
    EXPECT_TRUE (interIsKnown());
    for (const auto& weight : weights)
        expectDefaultFontIsEmbedded (weight);
}

TEST (EmbeddedFonts, ASecondRegistrationKeepsTheTypefacesAndTheDefault)
{
    juce::ScopedJuceInitialiser_GUI gui;
    registerEmbeddedFonts();
    const auto regular = getEmbeddedTypeface (false);
    const auto bold = getEmbeddedTypeface (true);
    ASSERT_NE (regular, nullptr);
    ASSERT_NE (bold, nullptr);
    const auto defaultTypeface = juce::Font (juce::FontOptions (20.0f)).getTypefacePtr();

    registerEmbeddedFonts();
    EXPECT_EQ (getEmbeddedTypeface (false), regular);
    EXPECT_EQ (getEmbeddedTypeface (true), bold);
    // The default name did not change, so JUCE kept its cached typeface.
    EXPECT_EQ (juce::Font (juce::FontOptions (20.0f)).getTypefacePtr(), defaultTypeface);
}

TEST (EmbeddedFonts, SurviveAShutdownAndReinitialisationOfJuce)
{
    {
        juce::ScopedJuceInitialiser_GUI gui;
        registerEmbeddedFonts();
        for (const auto& weight : weights)
            expectDefaultFontIsEmbedded (weight);
    }

    juce::ScopedJuceInitialiser_GUI gui;

    // The shutdown took JUCE's registration of the typefaces and the holder of ours with it.
    EXPECT_FALSE (interIsKnown());
    EXPECT_EQ (getEmbeddedTypeface (false), nullptr);

    registerEmbeddedFonts();
    EXPECT_TRUE (interIsKnown());
    EXPECT_NE (getEmbeddedTypeface (false), nullptr);
    EXPECT_NE (getEmbeddedTypeface (true), nullptr);
    for (const auto& weight : weights)
        expectDefaultFontIsEmbedded (weight);
}
