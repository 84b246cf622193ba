// The editor's pixels against reference pictures kept in tests/editor/golden: a fresh processor with fixed
// parameter values, its editor at each UI scale preset and with the about panel open, rendered at the
// editor's own size. Nothing in these pictures depends on time: no refresh tick runs and no animation
// is in flight.
//
// A mismatch writes the actual picture and a difference picture into the build's test output and prints
// their paths. VANTRELO_UPDATE_GOLDEN=1 writes the references instead of comparing, and fails the test,
// so that it is never left on unnoticed.
#include "tests/editor/EditorTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

namespace
{
using vantrelo::test::EditorTest;

// A pixel matches when each of its channels is within this many levels of the reference's; a picture
// matches when at most this fraction of its pixels do not (font rasterisation may move a few edges).
constexpr int channelTolerance = 3;
constexpr double mismatchedPixelFraction = 0.0005;

// The parameter values of every picture, in the parameters' own units: set before the editor opens, so
// that its knobs and buttons show them, and away from the defaults, so that a binding that shows a
// default instead shows up.
struct ParameterValue
{
    const char* id;
    float value;
};

constexpr ParameterValue fixedParameterValues[] = {
    { "inputGain", -6.0f }, { "detail", 0.62f },    { "sensitivity", 0.25f }, { "retrigger", 40.0f },
    { "leveling", 0.3f },   { "mix", 0.75f },       { "output", 3.0f },       { "phaseInvert", 1.0f },
    { "liveMode", 0.0f },
};

struct GoldenCase
{
    const char* name;  // the reference's file name, without ".png"
    int preset;        // UI scale preset: 100, 150, 200 %
    float aboutAmount; // 0 closed, 1 fully open
    int width, height; // the editor's own size at that preset
};

void PrintTo (const GoldenCase& c, std::ostream* os)
{
    *os << c.name;
}

const GoldenCase goldenCases[] = {
    { "editor_100", 0, 0.0f, 700, 400 },
    { "editor_150", 1, 0.0f, 1050, 600 },
    { "editor_200", 2, 0.0f, 1400, 800 },
    { "about_100", 0, 1.0f, 700, 400 },
};

juce::File goldenFolder()
{
    return juce::File (VANTRELO_EDITOR_GOLDEN_DIR);
}

juce::File outputFolder()
{
    return juce::File (VANTRELO_EDITOR_GOLDEN_OUTPUT_DIR);
}

bool updatingGoldens()
{
    const auto* value = std::getenv ("VANTRELO_UPDATE_GOLDEN");
    return value != nullptr && std::strcmp (value, "1") == 0;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    if (! file.getParentDirectory().createDirectory() || ! file.deleteFile())
        return false;

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}

// How far a picture is from its reference, and a picture of where: the reference dimmed to a quarter,
// pixels within the tolerance but not equal in yellow, pixels beyond it in red.
struct Comparison
{
    int pixels = 0;
    int beyondTolerance = 0;
    int largestDifference = 0;
    juce::Image differences;

    int allowedBeyondTolerance() const { return (int) (mismatchedPixelFraction * pixels); }
    bool matches() const { return beyondTolerance <= allowedBeyondTolerance(); }
};

Comparison compare (const juce::Image& actual, const juce::Image& expected)
{
    Comparison result;
    result.pixels = actual.getWidth() * actual.getHeight();
    result.differences = juce::Image (juce::Image::RGB, actual.getWidth(), actual.getHeight(), true);

    const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData e (expected, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData d (result.differences, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < actual.getHeight(); ++y)
    {
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            const auto pa = a.getPixelColour (x, y);
            const auto pe = e.getPixelColour (x, y);
            const auto difference = juce::jmax (std::abs ((int) pa.getRed() - (int) pe.getRed()),
                                                std::abs ((int) pa.getGreen() - (int) pe.getGreen()),
                                                std::abs ((int) pa.getBlue() - (int) pe.getBlue()),
                                                std::abs ((int) pa.getAlpha() - (int) pe.getAlpha()));
            result.largestDifference = juce::jmax (result.largestDifference, difference);

            if (difference > channelTolerance)
                ++result.beyondTolerance;

            const auto dimmed = (juce::uint8) (pe.getPerceivedBrightness() * 64.0f);
            d.setPixelColour (x, y, difference > channelTolerance ? juce::Colours::red
                                    : difference > 0              ? juce::Colours::yellow
                                                                  : juce::Colour::greyLevel ((float) dimmed / 255.0f));
        }
    }

    return result;
}

class EditorGoldenImage : public EditorTest, public ::testing::WithParamInterface<GoldenCase>
{
protected:
    // The editor as the case asks for it, rendered at its own size.
    juce::Image renderCase (const GoldenCase& c)
    {
        auto processor = makeProcessor();

        for (const auto& p : fixedParameterValues)
        {
            auto* parameter = processor->getParameterTree().getParameter (p.id);
            EXPECT_NE (parameter, nullptr) << p.id;
            if (parameter != nullptr)
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (p.value));
        }

        UserSettings::getProcessWide().publishUiScalePreset (c.preset);
        auto editor = openEditor (*processor);

        if (editor == nullptr)
            return {};

        // At 200 % the display must be at least 1400 × 800 (the test command's Xvfb screen is 1600 × 1200);
        // on a smaller one the editor opens at a smaller scale, and the picture cannot match.
        EXPECT_EQ (editor->getWidth(), c.width) << "the display is too small for this UI scale";
        EXPECT_EQ (editor->getHeight(), c.height);

        EditorTestAccess (*editor).setOverlayAmounts (c.aboutAmount, 0.0f);
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    }
};

TEST_P (EditorGoldenImage, MatchesItsReferencePicture)
{
    const auto& c = GetParam();
    const auto actual = renderCase (c);
    ASSERT_TRUE (actual.isValid());

    const auto golden = goldenFolder().getChildFile (juce::String (c.name) + ".png");

    if (updatingGoldens())
    {
        ASSERT_TRUE (writePng (actual, golden)) << golden.getFullPathName();
        FAIL() << "VANTRELO_UPDATE_GOLDEN=1: wrote " << golden.getFullPathName()
               << "; look at it, commit it and run again without VANTRELO_UPDATE_GOLDEN";
    }

    const auto actualFile = outputFolder().getChildFile (juce::String (c.name) + ".actual.png");
    const auto differenceFile = outputFolder().getChildFile (juce::String (c.name) + ".diff.png");
    (void) actualFile.deleteFile();
    (void) differenceFile.deleteFile();

    const auto expected = juce::ImageFileFormat::loadFrom (golden);

    if (! expected.isValid())
    {
        EXPECT_TRUE (writePng (actual, actualFile));
        FAIL() << "no reference picture " << golden.getFullPathName() << "; the actual picture is "
               << actualFile.getFullPathName() << " (VANTRELO_UPDATE_GOLDEN=1 writes the references)";
    }

    if (expected.getBounds() != actual.getBounds())
    {
        EXPECT_TRUE (writePng (actual, actualFile));
        FAIL() << "the picture is " << actual.getWidth() << " x " << actual.getHeight() << ", its reference "
               << expected.getWidth() << " x " << expected.getHeight() << "; the actual picture is "
               << actualFile.getFullPathName();
    }

    const auto result = compare (actual, expected);

    if (! result.matches())
    {
        EXPECT_TRUE (writePng (actual, actualFile));
        EXPECT_TRUE (writePng (result.differences, differenceFile));
        ADD_FAILURE() << result.beyondTolerance << " of " << result.pixels << " pixels differ from "
                      << golden.getFullPathName() << " by more than " << channelTolerance << " levels (at most "
                      << result.allowedBeyondTolerance() << " may; the largest difference is " << result.largestDifference
                      << ")\n  actual:     " << actualFile.getFullPathName()
                      << "\n  difference: " << differenceFile.getFullPathName() << " (red: beyond the tolerance)";
    }
}

INSTANTIATE_TEST_SUITE_P (Pictures, EditorGoldenImage, ::testing::ValuesIn (goldenCases),
                          [] (const ::testing::TestParamInfo<GoldenCase>& caseInfo)
                          { return std::string (caseInfo.param.name); });

// The comparison itself, on a 50 × 40 picture (of whose 2000 pixels one may be beyond the tolerance): changes
// within the tolerance match however many pixels they touch, changes beyond it match only in few pixels,
// and the difference picture marks every changed pixel and leaves the others dark.
TEST (EditorGoldenComparison, FindsChangesBeyondTheToleranceInMoreThanAFewPixels)
{
    struct Case
    {
        int changedPixels, by;
        int beyond;
        bool matches;
    };

    const Case cases[] = {
        { 0, 0, 0, true },
        { 300, channelTolerance, 0, true },
        { 1, 100, 1, true },
        { 2, 100, 2, false },
        { 300, channelTolerance + 1, 300, false },
    };

    for (const auto& c : cases)
    {
        juce::Image reference (juce::Image::RGB, 50, 40, true);
        reference.clear (reference.getBounds(), juce::Colour (0xff806040u));
        auto changed = reference.createCopy();

        for (int i = 0; i < c.changedPixels; ++i)
            changed.setPixelAt (i % 50, i / 50, juce::Colour ((juce::uint8) (0x80 + c.by), 0x60, 0x40));

        const auto result = compare (changed, reference);
        const auto trace = std::to_string (c.changedPixels) + " pixels by " + std::to_string (c.by);
        EXPECT_EQ (result.beyondTolerance, c.beyond) << trace;
        EXPECT_EQ (result.largestDifference, c.changedPixels > 0 ? c.by : 0) << trace;
        EXPECT_EQ (result.matches(), c.matches) << trace;

        if (c.changedPixels > 0)
        {
            const auto mark = c.by > channelTolerance ? juce::Colours::red : juce::Colours::yellow;
            EXPECT_EQ (result.differences.getPixelAt (0, 0), mark) << trace;
        }

        EXPECT_LT (result.differences.getPixelAt (49, 39).getBrightness(), 0.3f) << trace;
    }
}
} // namespace
