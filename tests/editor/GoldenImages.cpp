/*
 * Checks an editor picture against a reference PNG named after it in the golden folder and fails
 * the running test when they differ. With VANTRELO_UPDATE_GOLDEN set to "1" it writes the picture
 * as the new reference and fails on purpose, so the run must be repeated without the variable.
 * Otherwise it removes earlier .actual and .diff outputs, requires the reference to load and to
 * have the same size, and then lets compareWithGolden count pixels whose worst channel differs by
 * more than goldenChannelTolerance. On a missing reference, a size mismatch or a failed comparison
 * it writes the actual picture to the output folder, and for a failed comparison also a difference
 * map.
 */
#include "tests/editor/GoldenImages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace vantrelo::test
{
namespace
{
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
    // Only the exact text "1" counts; values such as "true" or "yes" leave the references
    // untouched.
    return value != nullptr && std::strcmp (value, "1") == 0;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // JUCE's deleteFile also returns true when there is no file, and the old file must go because
    // FileOutputStream appends to an existing file instead of replacing it.
    if (! file.getParentDirectory().createDirectory() || ! file.deleteFile())
        return false;

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}
} // namespace

GoldenComparison compareWithGolden (const juce::Image& actual, const juce::Image& expected)
{
    GoldenComparison result;
    // Only the actual picture's size is used, so the reference must be the same size;
    // expectMatchesGoldenImage checks this before calling.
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
            // The largest of the four channel differences, from 0 to 255: actual (10, 200, 30,
            // 255) against expected (12, 190, 30, 255) gives 10.
            const auto difference = juce::jmax (std::abs ((int) pa.getRed() - (int) pe.getRed()),
                                                std::abs ((int) pa.getGreen() - (int) pe.getGreen()),
                                                std::abs ((int) pa.getBlue() - (int) pe.getBlue()),
                                                std::abs ((int) pa.getAlpha() - (int) pe.getAlpha()));
            result.largestDifference = juce::jmax (result.largestDifference, difference);

            if (difference > goldenChannelTolerance)
                ++result.beyondTolerance;

            // Matching pixels become dark grey at no more than 64 of 255 (brightness 1.0 gives
            // 64), so red and yellow marks stand out against the reference's outline.
            const auto dimmed = (juce::uint8) (pe.getPerceivedBrightness() * 64.0f);
            d.setPixelColour (x, y, difference > goldenChannelTolerance ? juce::Colours::red
                                    : difference > 0                    ? juce::Colours::yellow
                                                                        : juce::Colour::greyLevel ((float) dimmed / 255.0f));
        }
    }

    return result;
}

void expectMatchesGoldenImage (const juce::Image& actual, const juce::String& name)
{
    ASSERT_TRUE (actual.isValid()) << name;

    const auto golden = goldenFolder().getChildFile (name + ".png");

    if (updatingGoldens())
    {
        ASSERT_TRUE (writePng (actual, golden)) << golden.getFullPathName();
        // FAIL returns from this function, so nothing is compared after a reference is written.
        FAIL() << "VANTRELO_UPDATE_GOLDEN=1: wrote " << golden.getFullPathName()
               << "; look at it, commit it and run again without VANTRELO_UPDATE_GOLDEN";
    }

    const auto actualFile = outputFolder().getChildFile (name + ".actual.png");
    const auto differenceFile = outputFolder().getChildFile (name + ".diff.png");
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

    const auto result = compareWithGolden (actual, expected);

    if (! result.matches())
    {
        EXPECT_TRUE (writePng (actual, actualFile));
        EXPECT_TRUE (writePng (result.differences, differenceFile));
        // ADD_FAILURE lets the test go on after reporting, unlike the FAIL calls above.
        ADD_FAILURE() << result.beyondTolerance << " of " << result.pixels << " pixels differ from "
                      << golden.getFullPathName() << " by more than " << goldenChannelTolerance << " levels (at most "
                      << result.allowedBeyondTolerance() << " may; the largest difference is " << result.largestDifference
                      << ")\n  actual:     " << actualFile.getFullPathName()
                      << "\n  difference: " << differenceFile.getFullPathName() << " (red: beyond the tolerance)";
    }
}
} // namespace vantrelo::test
