// The editor's pixels against reference pictures kept in tests/editor/golden: a fresh processor with fixed
// parameter values and link name, its editor at each UI scale preset and with the about panel open, rendered at the
// editor's own size. Nothing in these pictures depends on time: no refresh tick runs and no animation
// is in flight.
//
// The comparison and its switches are in GoldenImages.h.
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/GoldenImages.h"

#include <ostream>
#include <string>

using vantrelo::ParameterIds;

namespace
{
using vantrelo::test::EditorTest;
using vantrelo::test::goldenChannelTolerance;

// The parameter values of every picture, in the parameters' own units: set before the editor opens, so
// that its knobs and buttons show them, and away from the defaults, so that a binding that shows a
// default instead shows up.
struct ParameterValue
{
    vantrelo::ParameterId id;
    float value;
};

constexpr ParameterValue fixedParameterValues[] = {
    { ParameterIds::inputGain, -6.0f }, { ParameterIds::detail, 0.62f },    { ParameterIds::sensitivity, 0.25f }, { ParameterIds::retrigger, 40.0f },
    { ParameterIds::leveling, 0.3f },   { ParameterIds::mix, 0.75f },       { ParameterIds::output, 3.0f },       { ParameterIds::phaseInvert, 1.0f },
    { ParameterIds::liveMode, 0.0f },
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
            EXPECT_NE (parameter, nullptr) << p.id.id();
            if (parameter != nullptr)
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (p.value));
        }

        // The instance's link name shows in the NAME cell; a new instance's comes from its random id.
        processor->setInstanceLinkName ("SNARE TOP");

        UserSettings::getProcessWide().publishUiScalePreset (c.preset);
        auto editor = openEditor (*processor);

        if (editor == nullptr)
            return {};

        // At 200 % the display must be at least 1400 × 800 (the test command's Xvfb screen is 1600 × 1200);
        // on a smaller one the editor opens at a smaller scale, and the picture cannot match.
        EXPECT_EQ (editor->getWidth(), c.width) << "the display is too small for this UI scale";
        EXPECT_EQ (editor->getHeight(), c.height);

        // An open about panel hides the matrix toolbar at the next tick.
        EditorTestAccess access (*editor);
        access.setOverlayAmounts (c.aboutAmount, 0.0f);
        if (c.aboutAmount > 0.0f)
        {
            access.setAboutOpen (true);
            access.tick();
        }
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    }
};

TEST_P (EditorGoldenImage, MatchesItsReferencePicture)
{
    const auto& c = GetParam();
    const auto actual = renderCase (c);
    ASSERT_TRUE (actual.isValid());

    vantrelo::test::expectMatchesGoldenImage (actual, c.name);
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
        { 300, goldenChannelTolerance, 0, true },
        { 1, 100, 1, true },
        { 2, 100, 2, false },
        { 300, goldenChannelTolerance + 1, 300, false },
    };

    for (const auto& c : cases)
    {
        juce::Image reference (juce::Image::RGB, 50, 40, true);
        reference.clear (reference.getBounds(), juce::Colour (0xff806040u));
        auto changed = reference.createCopy();

        for (int i = 0; i < c.changedPixels; ++i)
            changed.setPixelAt (i % 50, i / 50, juce::Colour ((juce::uint8) (0x80 + c.by), 0x60, 0x40));

        const auto result = vantrelo::test::compareWithGolden (changed, reference);
        const auto trace = std::to_string (c.changedPixels) + " pixels by " + std::to_string (c.by);
        EXPECT_EQ (result.beyondTolerance, c.beyond) << trace;
        EXPECT_EQ (result.largestDifference, c.changedPixels > 0 ? c.by : 0) << trace;
        EXPECT_EQ (result.matches(), c.matches) << trace;

        if (c.changedPixels > 0)
        {
            const auto mark = c.by > goldenChannelTolerance ? juce::Colours::red : juce::Colours::yellow;
            EXPECT_EQ (result.differences.getPixelAt (0, 0), mark) << trace;
        }

        EXPECT_LT (result.differences.getPixelAt (49, 39).getBrightness(), 0.3f) << trace;
    }
}
} // namespace
