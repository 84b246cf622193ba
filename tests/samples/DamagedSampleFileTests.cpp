// Damaged sample files: headers no real sample has, files cut short, and tiny files whose headers claim
// far more audio than they hold. Each is refused or read for what it holds, in time that grows with
// the file's size. damaged-wide-frames.aif and damaged-many-channels.wav in the fixtures folder are
// files the decoder fuzz targets produced (also kept in tests/fuzz/regressions/): they once took 38 s
// and 2 s to decode, and were then loaded as samples.
#include "samples/SampleDecoding.h"
#include "samples/SampleReader.h"
#include "samples/SampleValidation.h"
#include "SampleTestFiles.h"
#include "StallBound.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
using namespace vantrelo;
using namespace vantrelo::test;
using sampleDecoding::SampleLayer;

juce::String copyFixture (const TempFolder& folder, const juce::String& name)
{
    const auto copy = folder.file (name);
    EXPECT_TRUE (juce::File (VANTRELO_TEST_FIXTURES_DIR).getChildFile (name).copyFileTo (copy)) << name;
    return copy.getFullPathName();
}

// A hand-made 8-bit PCM WAV (silent) of the given header; with fileBytes, the file ends after that
// many bytes whatever the header claims.
juce::String writeWav (const TempFolder& folder, const juce::String& name, int channels, uint32_t rate,
                       int64_t claimedFrames, int64_t fileBytes = -1)
{
    const auto file = folder.file (name);
    EXPECT_TRUE (writeSparseWav (file, channels, rate, claimedFrames));
    if (fileBytes >= 0)
    {
        EXPECT_EQ (0, ::truncate (file.getFullPathName().toRawUTF8(), (off_t) fileBytes));
    }
    return file.getFullPathName();
}

juce::String unreadableMessage (const juce::String& path)
{
    return sampleValidation::skipMessage (path, sampleValidation::unreadableTail());
}

class DamagedSampleFiles : public ::testing::Test
{
protected:
    DamagedSampleFiles() { formats.registerBasicFormats(); }

    TempFolder folder;
    juce::AudioFormatManager formats;
};

//==============================================================================
TEST_F (DamagedSampleFiles, HeadersNoRealSampleHasAreRefusedAsUnreadable)
{
    const struct
    {
        juce::String path;
        bool accepted;
    } cases[] = {
        // Two channels of 65,296-bit samples (the reader takes the width as 4294967056 bits).
        { copyFixture (folder, "damaged-wide-frames.aif"), false },
        // 22,017 channels at 34 Hz.
        { copyFixture (folder, "damaged-many-channels.wav"), false },
        { writeWav (folder, "65-channels.wav", 65, 8000, 100), false },
        { writeWav (folder, "999-hz.wav", 1, 999, 100), false },
        // The limits themselves are headers of real files.
        { writeWav (folder, "64-channels.wav", 64, 8000, 100), true },
        { writeWav (folder, "1000-hz.wav", 1, 1000, 100), true },
    };

    const auto seconds = secondsToRun ([&]
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.path);
            const auto report = sampleValidation::validateSampleFiles (juce::StringArray (c.path));
            EXPECT_EQ (c.accepted ? 1 : 0, report.acceptedFiles.size());
            EXPECT_EQ (c.accepted ? 0 : 1, report.unreadableCount);
            EXPECT_EQ (c.accepted ? juce::String ("Ready: 1 file.") : unreadableMessage (c.path), report.message);

            // The decoder refuses the same headers by itself: a saved state decodes without validating.
            for (const auto rate : { 48000.0, 0.0 })
            {
                std::vector<SampleLayer> out;
                juce::String message;
                EXPECT_EQ (c.accepted, sampleDecoding::decodeAndAnalyseSample (formats, c.path, rate, true, true, out, &message))
                    << rate;
                EXPECT_EQ (c.accepted ? 1u : 0u, out.size()) << rate;
                EXPECT_EQ (c.accepted ? juce::String() : unreadableMessage (c.path), message) << rate;
            }
        }
    });

    EXPECT_LT (seconds, stallBoundSeconds);
}

TEST_F (DamagedSampleFiles, UncompressedFilesAreReadAsFarAsTheirBytesReach)
{
    constexpr int frames = 4410;
    constexpr int framesLeft = 1000;

    for (const auto& [name, kind, bits] : { std::tuple { "cut.wav", FileKind::wav, 16 }, std::tuple { "cut.aiff", FileKind::aiff, 24 } })
    {
        SCOPED_TRACE (name);
        const auto full = folder.file (juce::String ("full-") + name);
        ASSERT_TRUE (writeAudioFile (full, makeSine (2, frames, 44100.0, 300.0, 0.7f), 44100.0, bits, kind));

        // Cut in the middle of the frame after the first 1000: the header still claims 4410 frames.
        const auto frameBytes = (int64_t) 2 * bits / 8;
        const auto cutBytes = full.getSize() - (frames - framesLeft) * frameBytes + frameBytes / 2;
        const auto cut = folder.file (name);
        ASSERT_TRUE (full.copyFileTo (cut));
        ASSERT_EQ (0, ::truncate (cut.getFullPathName().toRawUTF8(), (off_t) cutBytes));

        EXPECT_EQ (juce::String ("Ready: 1 file."), sampleValidation::validateSampleFiles (juce::StringArray (cut.getFullPathName())).message);

        std::vector<SampleLayer> reference, out;
        ASSERT_TRUE (sampleDecoding::decodeAndAnalyseSample (formats, full.getFullPathName(), 0.0, false, false, reference));
        ASSERT_TRUE (sampleDecoding::decodeAndAnalyseSample (formats, cut.getFullPathName(), 0.0, false, false, out));

        // Every frame there is (the partial one too), never the silence of the frames that are not:
        // no more frames than the file's bytes could hold.
        const auto& decoded = out.front().buffer;
        EXPECT_GT (decoded.getNumSamples(), framesLeft);
        EXPECT_LT ((int64_t) decoded.getNumSamples() * frameBytes, cutBytes + frameBytes);
        EXPECT_EQ (2, decoded.getNumChannels());

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < framesLeft; ++i)
                ASSERT_EQ (reference.front().buffer.getSample (ch, i), decoded.getSample (ch, i)) << ch << " " << i;

            for (int i = framesLeft + 1; i < decoded.getNumSamples(); ++i)
                ASSERT_EQ (0.0f, decoded.getSample (ch, i)) << ch << " " << i;
        }
    }

    // A header that claims 40 s is judged by the 2 s its file holds (2000 frames after the header).
    const auto claimsTooMuch = writeWav (folder, "claims-40s.wav", 1, 1000, 40000, 2044);
    const auto report = sampleValidation::validateSampleFiles (juce::StringArray (claimsTooMuch));
    EXPECT_EQ (juce::String ("Ready: 1 file."), report.message);
    EXPECT_GE (report.totalDecodedBytes, 2000 * 4);
    EXPECT_LE (report.totalDecodedBytes, 2044 * 4);
}

TEST_F (DamagedSampleFiles, AFewHundredBytesCostMilliseconds)
{
    const juce::String paths[] = {
        copyFixture (folder, "damaged-wide-frames.aif"),
        copyFixture (folder, "damaged-many-channels.wav"),
        // Headers of 30 s of audio, cut off a few hundred bytes in.
        writeWav (folder, "claims-8-channels.wav", 8, 48000, 1440000, 300),
        writeWav (folder, "claims-2-channels.wav", 2, 44100, 1323000, 300),
        writeWav (folder, "claims-64-channels.wav", 64, 1000, 30000, 400),
        // 390 frames at 13 Hz would be stretched to 30 s at the processor's rate.
        writeWav (folder, "claims-13-hz.wav", 1, 13, 390, 434),
    };

    const auto seconds = secondsToRun ([&]
    {
        for (const auto& path : paths)
        {
            SCOPED_TRACE (path);
            (void) sampleValidation::validateSampleFiles (juce::StringArray (path));

            for (const auto rate : { 48000.0, 192000.0 })
            {
                std::vector<SampleLayer> out;
                (void) sampleDecoding::decodeAndAnalyseSample (formats, path, rate, true, true, out);
            }

            // At its own rate a file yields no more than a sample per byte (8 bits being the narrowest
            // sample), plus the partial frame at its end.
            std::vector<SampleLayer> out;
            if (sampleDecoding::decodeAndAnalyseSample (formats, path, 0.0, false, false, out))
            {
                EXPECT_LE ((int64_t) out.front().numFrames * out.front().numChannels,
                           juce::File (path).getSize() + out.front().numChannels);
            }
        }
    });

    EXPECT_LT (seconds, stallBoundSeconds);
}
} // namespace
