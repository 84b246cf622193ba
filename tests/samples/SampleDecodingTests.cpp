/*
 * Tests of decodeAndAnalyseSample and the analysis helpers it relies on. They cover decoding each
 * supported format, resampling to the processor rate, measuring peak, RMS and level, finding the
 * auto-trim start and the polarity of the first transient, and reading tags from the file name.
 * They also cover refusing files that are missing, unreadable, or over the length, size or header
 * limits, with the message for each. The fixture wraps one decode that must yield exactly one
 * SampleLayer. Lower-level tests call framesFor, windowRms, maxWindowRms, peakAtFrame,
 * resampleLinear and the path sort on buffers built in memory. The last test covers
 * loadPreviewFile on a PreviewPlayback.
 */
#include "samples/PreviewPlayback.h"
#include "samples/SampleDecoding.h"
#include "samples/SampleValidation.h"
#include "tests/support/SampleTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <tuple>

using namespace vantrelo;
using namespace vantrelo::sampleDecoding;
using vantrelo::test::FileKind;
using vantrelo::test::TempFolder;

namespace
{
struct DecodeFixture : public ::testing::Test
{
    // Each decode in these tests goes through this manager, so the formats are registered before
    // any test body runs.
    DecodeFixture() { formats.registerBasicFormats(); }

    // Decodes one file; fails the test when it is refused.
    SampleLayer decode (const juce::File& file, double rate, bool autoTrim = false, bool autoPhase = true)
    {
        std::vector<SampleLayer> out;
        // A refused file leaves out empty. The default SampleLayer returned then lets the caller's
        // checks fail instead of reading front() of an empty vector.
        EXPECT_TRUE (decodeAndAnalyseSample (formats, file.getFullPathName(), rate, autoTrim, autoPhase, out));
        EXPECT_EQ (1u, out.size());
        return out.empty() ? SampleLayer() : std::move (out.front());
    }

    TempFolder temp;
    juce::AudioFormatManager formats;
};

// Silence, then a hit: an exponentially decaying burst of one sign that starts at `at`.
juce::AudioBuffer<float> makeHit (int frames, int at, float amplitude, int channels = 1)
{
    return test::makeBuffer (channels, frames, [=] (int, int i)
    {
        // At frame i >= at the value is amplitude * e^(-(i - at) / 300). With amplitude 0.9 it is
        // about 0.33 after 300 frames.
        return i < at ? 0.0f : amplitude * std::exp (-(float) (i - at) / 300.0f);
    });
}
} // namespace

TEST_F (DecodeFixture, ResamplesToTheProcessorRateAndKeepsTheFileRate)
{
    const auto file = temp.file ("one-second.wav");
    ASSERT_TRUE (test::writeAudioFile (file, test::makeSine (2, 44100, 44100.0, 100.0, 0.5f), 44100.0, 32));

    // One second of 44100 frames becomes 48000 frames at 48 kHz. sampleRate keeps the file's
    // 44100, while numFrames and the buffer follow the processor rate.
    const auto at48k = decode (file, 48000.0);
    EXPECT_EQ (48000, at48k.numFrames);
    EXPECT_EQ (48000, at48k.buffer.getNumSamples());
    EXPECT_EQ (2, at48k.numChannels);
    EXPECT_EQ (44100.0, at48k.sampleRate);
    EXPECT_DOUBLE_EQ (1.0, at48k.durationSeconds);
    EXPECT_EQ (file.getFullPathName(), at48k.path);

    // Within 0.5 Hz the audio is used as decoded.
    const auto near = decode (file, 44100.4);
    // 44100.4 is 0.4 Hz from the file's rate, so the frame count stays 44100.
    EXPECT_EQ (44100, near.numFrames);
    EXPECT_EQ (44100.0, near.sampleRate);

    // Without a processor rate, the file's own rate is the analysis rate.
    const auto own = decode (file, 0.0);
    EXPECT_EQ (44100, own.numFrames);
    // durationSeconds is 44100 frames / 44100 Hz = 1.
    EXPECT_DOUBLE_EQ (1.0, own.durationSeconds);
}

TEST_F (DecodeFixture, LevelsOfAConstantSignal)
{
    const auto file = temp.file ("half.wav");
    ASSERT_TRUE (test::writeAudioFile (file, test::makeBuffer (2, 4410, [] (int, int) { return 0.5f; }), 44100.0, 32));

    // A constant signal has no silence to trim, so the levels come out the same with auto-trim on
    // or off.
    for (const bool autoTrim : { false, true })
    {
        SCOPED_TRACE (autoTrim);
        const auto s = decode (file, 44100.0, autoTrim);
        EXPECT_FLOAT_EQ (0.5f, s.peak);
        EXPECT_NEAR (0.5f, s.rms, 1e-6f);
        // 20 * log10(0.5) = -6.0206 dB.
        EXPECT_NEAR (-6.0206f, s.levelDb, 1e-3f);
    }
}

TEST_F (DecodeFixture, SilenceIsNotAFailure)
{
    const auto file = temp.file ("silence.wav");
    juce::AudioBuffer<float> zeros (1, 1000);
    zeros.clear();
    ASSERT_TRUE (test::writeAudioFile (file, zeros, 44100.0, 16));

    // All zeros with trim and phase on still decodes. Trim start 0, polarity false and the -120 dB
    // floor are the results when there is no transient to find.
    const auto s = decode (file, 44100.0, true, true);
    EXPECT_EQ (0.0f, s.peak);
    EXPECT_EQ (0.0f, s.rms);
    EXPECT_EQ (0, s.trimStart);
    EXPECT_FALSE (s.polarityPositive);
    EXPECT_EQ (-120.0f, s.levelDb);
}

TEST_F (DecodeFixture, EveryFormatDecodes)
{
    // Half a second of a 220 Hz sine at 0.5, written in each format and bit depth below.
    const auto sine = test::makeSine (2, 22050, 44100.0, 220.0, 0.5f);

    const struct
    {
        const char* name;
        FileKind kind;
        int bits;
        float tolerance;
    } cases[] = {
        { "pcm16.wav", FileKind::wav, 16, 1e-4f },
        { "pcm24.wav", FileKind::wav, 24, 1e-6f },
        { "float.wav", FileKind::wav, 32, 0.0f },
        { "pcm16.aiff", FileKind::aiff, 16, 1e-4f },
        { "pcm24.aif", FileKind::aiff, 24, 1e-6f },
        { "pcm16.flac", FileKind::flac, 16, 1e-4f },
        { "pcm24.flac", FileKind::flac, 24, 1e-6f },
    };

    // 16-bit files allow 1e-4 and 24-bit 1e-6 of quantisation error. 32-bit float must come back
    // exactly.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp.file (c.name);
        ASSERT_TRUE (test::writeAudioFile (file, sine, 44100.0, c.bits, c.kind));

        const auto s = decode (file, 44100.0);
        ASSERT_EQ (2, s.numChannels);
        ASSERT_EQ (22050, s.numFrames);
        EXPECT_EQ (44100.0, s.sampleRate);

        // Every 97th frame is compared, spread over all 22050 frames of both channels.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < s.numFrames; i += 97)
                ASSERT_NEAR (sine.getSample (ch, i), s.buffer.getSample (ch, i), c.tolerance) << "frame " << i;
    }
}

TEST_F (DecodeFixture, Mp3Decodes)
{
    // The mp3 is made at test time by the lame encoder; without it the test is skipped, not
    // failed.
    if (test::findLame().isEmpty())
        GTEST_SKIP() << "lame is not installed";

    const auto wav = temp.file ("source.wav");
    const auto mp3 = temp.file ("Tom_V4_RR3.mp3");
    ASSERT_TRUE (test::writeAudioFile (wav, test::makeSine (2, 44100, 44100.0, 440.0, 0.5f), 44100.0, 16));
    ASSERT_TRUE (test::encodeMp3 (wav, mp3));

    const auto report = sampleValidation::validateSampleFiles (juce::StringArray (mp3.getFullPathName()));
    // The encoded file passes validation as one ready file before it is decoded.
    EXPECT_EQ (juce::String ("Ready: 1 file."), report.message);

    const auto s = decode (mp3, 48000.0);
    EXPECT_EQ (2, s.numChannels);
    EXPECT_EQ (44100.0, s.sampleRate);
    // The encoder adds padding: about one second at 48 kHz.
    EXPECT_NEAR (48000, s.numFrames, 4800);
    EXPECT_NEAR (0.5f, s.peak, 0.06f);
    // A sine of amplitude 0.5 has RMS 0.5 / sqrt(2) = 0.354. The loose tolerances allow for lossy
    // encoding.
    EXPECT_NEAR (0.5f / std::sqrt (2.0f), s.rms, 0.05f);
    // V4 and RR3 in the mp3's own name become its tags.
    EXPECT_EQ (4, s.velocityTag);
    EXPECT_EQ (3, s.roundRobinTag);
}

TEST_F (DecodeFixture, CommittedMp3Decodes)
{
    // Made by fixtures/make-fixtures.sh: 0.25 s of a 440 Hz sine at half scale, mono, 44.1 kHz.
    const auto mp3 = juce::File (VANTRELO_TEST_FIXTURES_DIR).getChildFile ("Tone_V2_RR3.mp3");
    ASSERT_TRUE (mp3.existsAsFile()) << mp3.getFullPathName();

    const auto s = decode (mp3, 44100.0);
    EXPECT_EQ (1, s.numChannels);
    EXPECT_EQ (44100.0, s.sampleRate);
    // 0.25 s at 44.1 kHz is 11025 frames; the tolerance allows for encoder padding.
    EXPECT_NEAR (11025, s.numFrames, 2304);
    EXPECT_NEAR (0.5f, s.peak, 0.06f);
    EXPECT_EQ (2, s.velocityTag);
    EXPECT_EQ (3, s.roundRobinTag);

    // At 48 kHz the same length in seconds.
    const auto at48k = decode (mp3, 48000.0);
    // The 48 kHz decode must be the 44.1 kHz frame count times 48000 / 44100, within one frame.
    // For 11025 frames that is 12000.
    EXPECT_NEAR ((double) s.numFrames * 48000.0 / 44100.0, (double) at48k.numFrames, 1.0);
}

TEST_F (DecodeFixture, TagsComeFromTheFileNameOnly)
{
    const auto hit = makeHit (2000, 0, 0.5f);
    // A folder named like a tagged file holds take.wav. Its expected -1 and 0 show that tags are
    // read from the file's base name only.
    const auto folder = temp.file ("Kick_V9_RR4");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    const struct
    {
        juce::File file;
        int velocity;
        int roundRobin;
    } cases[] = {
        { temp.file ("Snare_V3_RR2.wav"), 3, 2 },
        { temp.file ("Snare RR0.wav"), -1, 0 },
        { temp.file ("kick_v0.wav"), 0, 0 },
        { folder.getChildFile ("take.wav"), -1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFullPathName());
        ASSERT_TRUE (test::writeAudioFile (c.file, hit, 44100.0, 16));
        const auto s = decode (c.file, 44100.0);
        // RR0 gives round robin 0, as the tag table expects, while V0 is a real velocity 0 and
        // distinct from -1.
        EXPECT_EQ (c.velocity, s.velocityTag);
        EXPECT_EQ (c.roundRobin, s.roundRobinTag);
    }
}

TEST_F (DecodeFixture, TrimAndPolarityFollowTheFirstTransient)
{
    // A soft lead-in (below the onset threshold but above the walk-back threshold) just before a
    // hit at frame 2000, and a small negative blip long before it.
    auto buffer = makeHit (20000, 2000, 0.9f, 2);

    // On both channels, frames 1995..1999 hold 0.02 just before the 0.9 hit, and frames 100..109
    // hold -0.01.
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 1995; i < 2000; ++i)
            buffer.setSample (ch, i, 0.02f);

        for (int i = 100; i < 110; ++i)
            buffer.setSample (ch, i, -0.01f);
    }

    const auto file = temp.file ("hit.wav");
    ASSERT_TRUE (test::writeAudioFile (file, buffer, 44100.0, 32));

    const struct
    {
        bool autoTrim, autoPhase;
        int trimStart;
        bool polarity;
    } cases[] = {
        { false, false, 0, false },
        { true, false, 1995 - 7, false },
        { false, true, 0, true },   // the polarity search starts at the transient, past the blip
        { true, true, 1995 - 7, true },
    };

    // The expected trim start 1988 is 1995 less the 7-frame pre-roll. The onset is found at the
    // hit, then walked back over the soft lead-in. Polarity is positive only when auto-phase is
    // on; with it off the flag stays false.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("trim ") + (c.autoTrim ? "on" : "off") + ", phase " + (c.autoPhase ? "on" : "off"));
        const auto s = decode (file, 44100.0, c.autoTrim, c.autoPhase);
        EXPECT_EQ (c.trimStart, s.trimStart);
        EXPECT_EQ (c.polarity, s.polarityPositive);
    }

    // From the start of the file, the blip is the first transient: it goes negative.
    EXPECT_FALSE (detectPolarity (buffer, 0, 44100.0));
    // Searching from 1988, the first transient is the positive hit.
    EXPECT_TRUE (detectPolarity (buffer, 1988, 44100.0));

    // A hit of the other sign.
    buffer.applyGain (-1.0f);
    // With the buffer negated, the same search from 1988 reports negative.
    EXPECT_FALSE (detectPolarity (buffer, 1988, 44100.0));
}

TEST (SampleAnalysis, AutoTrimStart)
{
    const auto rate = 44100.0;

    // A clean hit: 0.15 ms (7 frames) of pre-roll before it.
    EXPECT_EQ (1000 - 7, detectAutoTrimStart (makeHit (12000, 1000, 0.9f), 0.9f, rate));
    // The same at 48 kHz: 7 frames too (0.15 ms rounds to 7).
    EXPECT_EQ (1000 - 7, detectAutoTrimStart (makeHit (12000, 1000, 0.9f), 0.9f, 48000.0));
    // A hit in the first frames: never below 0.
    EXPECT_EQ (0, detectAutoTrimStart (makeHit (12000, 3, 0.9f), 0.9f, rate));
    // Silence and a single frame: 0.
    EXPECT_EQ (0, detectAutoTrimStart (makeHit (12000, 0, 0.0f), 0.0f, rate));
    // A one-frame buffer gives 0, the same as the silent buffer above.
    EXPECT_EQ (0, detectAutoTrimStart (makeHit (1, 0, 0.9f), 0.9f, rate));

    // Lead-in noise in the first 6 ms whose peak is at most a tenth of the hit and whose RMS is
    // at most 3.5 % of it raises the threshold above the noise: the onset stays at the hit.
    auto noisy = test::makeBuffer (1, 12000, [] (int, int i)
    {
        // Before frame 2000 the lead-in alternates sign at 0.02, with every tenth frame at 0.08.
        // Its peak, 0.08, is under a tenth of the hit. Its RMS is sqrt((9 * 0.0004 + 0.0064) / 10)
        // = 0.0316, under 3.5 %.
        if (i >= 2000)
            return std::exp (-(float) (i - 2000) / 300.0f);

        const auto magnitude = i % 10 == 0 ? 0.08f : 0.02f;
        return i % 2 == 0 ? magnitude : -magnitude;
    });
    // The onset is found at 2000 and the pre-roll puts the start at 1993.
    EXPECT_EQ (2000 - 7, detectAutoTrimStart (noisy, 1.0f, rate));

    // Louder lead-in noise (RMS above 3.5 %) is not quiet: it is taken as the onset.
    auto loud = test::makeBuffer (1, 12000, [] (int, int i)
    {
        // A steady ±0.05 lead-in has RMS 0.05, above 3.5 % of the 1.0 hit. The onset is found at
        // its start and clamped to 0.
        return i >= 2000 ? std::exp (-(float) (i - 2000) / 300.0f) : (i % 2 == 0 ? 0.05f : -0.05f);
    });
    EXPECT_EQ (0, detectAutoTrimStart (loud, 1.0f, rate));
}

TEST (SampleAnalysis, WindowsAtCommonRates)
{
    const struct
    {
        float seconds;
        int at44100;
        int at48000;
    } cases[] = {
        { 0.25f, 11025, 12000 }, { 0.025f, 1102, 1200 }, { 0.015f, 662, 720 },   { 0.012f, 529, 576 },
        { 0.006f, 265, 288 },    { 0.003f, 132, 144 },   { 0.00075f, 33, 36 },   { 0.00045f, 20, 22 },
        { 0.00015f, 7, 7 },
    };

    // Each window is seconds times rate in whole frames. For example, 0.00045 s is 19.845 frames
    // at 44.1 kHz and 20 is expected, and 0.00015 s is 6.6 and 7.2 frames, both expected as 7.
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.at44100, framesFor (c.seconds, 44100.0)) << c.seconds;
        EXPECT_EQ (c.at48000, framesFor (c.seconds, 48000.0)) << c.seconds;
    }
}

TEST (SampleAnalysis, LevelWindows)
{
    // One loud 15 ms stretch at 100 ms in a quiet sample.
    auto buffer = test::makeBuffer (2, 20000, [] (int, int i) { return i >= 4410 && i < 4410 + 662 ? 0.8f : 0.1f; });

    // Frames 4410..5071 hold 0.8 and the rest 0.1, so the first 662-frame window sees only 0.1.
    EXPECT_NEAR (0.1f, windowRms (buffer, 0, 662), 1e-6f);
    // Over the first 11025 frames, the largest 662-frame window RMS is 0.8: some window lies
    // exactly on the loud stretch.
    EXPECT_NEAR (0.8f, maxWindowRms (buffer, 662, 11025), 1e-6f);
    // The span limits the search: the loud part lies beyond the first 4410 frames.
    EXPECT_NEAR (0.1f, maxWindowRms (buffer, 662, 4410), 1e-6f);

    // Windows beyond the buffer are clamped; a window longer than the sample covers all of it.
    const auto shortOne = test::makeBuffer (1, 100, [] (int, int i) { return i < 50 ? 1.0f : 0.0f; });
    // 100 frames, half 1 and half 0. The 662-frame window is clamped to all 100 frames, giving
    // sqrt(50 / 100) = 0.707.
    EXPECT_NEAR (std::sqrt (0.5f), windowRms (shortOne, 0, 662), 1e-6f);
    EXPECT_NEAR (std::sqrt (0.5f), maxWindowRms (shortOne, 662, 11025), 1e-6f);
    // A start past the end leaves no frames and gives 0.
    EXPECT_NEAR (0.0f, windowRms (shortOne, 5000, 10), 1e-6f);
    // Start -10 with length 0 is expected to read frame 0 alone, whose value is 1.
    EXPECT_NEAR (1.0f, windowRms (shortOne, -10, 0), 1e-6f);
    // An empty buffer gives 0 from all three helpers.
    EXPECT_EQ (0.0f, windowRms (juce::AudioBuffer<float>(), 0, 10));
    EXPECT_EQ (0.0f, maxWindowRms (juce::AudioBuffer<float>(), 10, 10));
    EXPECT_EQ (0.0f, peakAtFrame (juce::AudioBuffer<float>(), 0));

    const auto stereo = test::makeBuffer (2, 3, [] (int ch, int i) { return ch == 0 ? 0.1f * (float) i : -0.7f; });
    // At frame 1 the channels hold 0.1 and -0.7. The peak is the largest magnitude across
    // channels, 0.7.
    EXPECT_FLOAT_EQ (0.7f, peakAtFrame (stereo, 1));
}

TEST_F (DecodeFixture, OneFrameAndShortSamples)
{
    const auto file = temp.file ("one.wav");
    ASSERT_TRUE (test::writeAudioFile (file, test::makeBuffer (1, 1, [] (int, int) { return 0.25f; }), 44100.0, 32));

    // With one frame, trim stays 0 and polarity false. The level is 20 * log10(0.25) = -12.04 dB.
    const auto s = decode (file, 44100.0, true, true);
    EXPECT_EQ (1, s.numFrames);
    EXPECT_EQ (0, s.trimStart);
    EXPECT_FALSE (s.polarityPositive);
    EXPECT_NEAR (20.0f * std::log10 (0.25f), s.levelDb, 1e-4f);
}

TEST (SampleAnalysis, ResampleLinear)
{
    const auto ramp = test::makeBuffer (1, 4, [] (int, int i) { return (float) i; });

    // Doubling the rate interpolates halfway points; frames past the end repeat the last value.
    const auto up = resampleLinear (ramp, 1000.0, 2000.0);
    // 4 frames at twice the rate become 8. Output frame i reads input position i / 2, so frame 3
    // is 1.5, and frame 7, at position 3.5, is past the last input and repeats 3.
    ASSERT_EQ (8, up.getNumSamples());
    const float expected[] = { 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.0f };

    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (expected[i], up.getSample (0, i)) << i;

    const auto down = resampleLinear (ramp, 2000.0, 1000.0);
    // Halving 4 frames gives 2; output frame 1 reads input frame 2.
    ASSERT_EQ (2, down.getNumSamples());
    EXPECT_FLOAT_EQ (2.0f, down.getSample (0, 1));

    // Halves round away from zero; the result has at least one frame.
    EXPECT_EQ (3, resampleLinear (test::makeBuffer (1, 5, [] (int, int) { return 0.0f; }), 2.0, 1.0).getNumSamples());
    // Five frames halved is 2.5, expected as 3 on the line above. Four frames at a thousandth of
    // the rate would be 0.004 frames, raised to the one-frame minimum.
    EXPECT_EQ (1, resampleLinear (ramp, 1000.0, 1.0).getNumSamples());

    // A rate that is not above 0 leaves the audio unchanged.
    EXPECT_EQ (4, resampleLinear (ramp, 0.0, 48000.0).getNumSamples());
    // Both a source rate of 0 and a target rate of -1 return the 4 frames as they were.
    EXPECT_EQ (4, resampleLinear (ramp, 48000.0, -1.0).getNumSamples());
}

TEST (SampleAnalysis, StableSortByPath)
{
    // The two a.wav entries, at indices 0 and 2, test stability; numFrames records each entry's
    // original index.
    std::vector<SampleLayer> batch (4);
    batch[0].path = "/s/a.wav";
    batch[1].path = "/s/B.wav";
    batch[2].path = "/s/a.wav";
    batch[3].path = "/s/A.wav";

    for (size_t i = 0; i < batch.size(); ++i)
        batch[i].numFrames = (int) i;

    sortDecodedSamples (batch);

    // Upper-case letters come before lower-case ones; equal paths keep their decoding order.
    EXPECT_EQ (juce::String ("/s/A.wav"), batch[0].path);
    EXPECT_EQ (juce::String ("/s/B.wav"), batch[1].path);
    EXPECT_EQ (0, batch[2].numFrames);
    EXPECT_EQ (2, batch[3].numFrames);
    // compareDecodedByPath is a strict less-than on the path: B.wav comes before a.wav, and two
    // equal paths compare false.
    EXPECT_TRUE (compareDecodedByPath (batch[1], batch[2]));
    EXPECT_FALSE (compareDecodedByPath (batch[2], batch[3]));
}

TEST (SampleAnalysis, SampleLayerDefaultsAndMoves)
{
    const SampleLayer fresh;
    EXPECT_EQ (0, fresh.buffer.getNumSamples());
    EXPECT_EQ (44100.0, fresh.sampleRate);
    EXPECT_EQ (-120.0f, fresh.levelDb);
    EXPECT_EQ (-1, fresh.velocityTag);
    EXPECT_EQ (0, fresh.roundRobinTag);
    EXPECT_FALSE (fresh.polarityPositive);

    SampleLayer a;
    a.buffer.setSize (2, 10);
    a.buffer.clear();
    a.path = "/x.wav";
    // A copy and a move both keep the buffer's frames and the path.
    const SampleLayer copy (a);
    EXPECT_EQ (10, copy.buffer.getNumSamples());
    EXPECT_EQ (juce::String ("/x.wav"), copy.path);

    const SampleLayer moved (std::move (a));
    EXPECT_EQ (10, moved.buffer.getNumSamples());
    EXPECT_EQ (juce::String ("/x.wav"), moved.path);
}

TEST_F (DecodeFixture, RefusedFilesAppendNothing)
{
    temp.file ("junk.wav").replaceWithText ("not audio");
    // A named pipe under a .wav name. Reading it would wait for a writer that never comes, so it
    // must be refused before any read, and the test expects exactly that.
    ASSERT_EQ (0, ::mkfifo (temp.path ("pipe.wav").toRawUTF8(), 0600));
    temp.file ("folder.wav").createDirectory();
    // The header says 40 s: the decoder checks the limits itself, whatever validation said before.
    ASSERT_TRUE (test::writeSparseWav (temp.file ("long.wav"), 1, 1000, 40000));
    // 6553601 frames of 2 channels at 4 bytes is 52428808 bytes. That is 8 bytes over 50 *
    // 1048576.
    ASSERT_TRUE (test::writeSparseWav (temp.file ("huge.wav"), 2, 384000, 6553601));
    // Small before resampling (7.3 MB), but 64 channels of 30 s at 1 kHz become 737 MB at 96 kHz.
    ASSERT_TRUE (test::writeSparseWav (temp.file ("channels.wav"), 64, 1000, 30000));
    // Headers no real sample has: the decoder refuses them itself, as a saved state decodes its
    // files without validating them first.
    ASSERT_TRUE (test::writeSparseWav (temp.file ("wide.wav"), 200, 8000, 200));
    // With wide.wav, slow.wav is one of the two headers the decoder itself must refuse.
    ASSERT_TRUE (test::writeSparseWav (temp.file ("slow.wav"), 1, 8, 200));

    const struct
    {
        juce::String path;
        juce::String message;
        // Cases decode at 48 kHz unless they give their own rate. channels.wav is tried at 96 kHz,
        // and wide.wav and slow.wav also at 0, so they are refused with or without resampling.
        double rate = 48000.0;
    } cases[] = {
        { temp.path ("missing.wav"), "" },
        { temp.path ("junk.wav"), "" },
        { temp.path ("pipe.wav"), "" },
        { temp.path ("folder.wav"), "" },
        { "", "" },
        { "relative.wav", "" },
        { temp.path ("long.wav"), "Skipped: \"long.wav\" is 00:40. Max 00:30." },
        { temp.path ("huge.wav"), "Skipped: \"huge.wav\" is 50 MB decoded. Max 50 MB." },
        { temp.path ("channels.wav"), "Skipped: \"channels.wav\" is too large to load.", 96000.0 },
        { temp.path ("wide.wav"), "Skipped: \"wide.wav\" could not be read." },
        { temp.path ("wide.wav"), "Skipped: \"wide.wav\" could not be read.", 0.0 },
        { temp.path ("slow.wav"), "Skipped: \"slow.wav\" could not be read." },
        { temp.path ("slow.wav"), "Skipped: \"slow.wav\" could not be read.", 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path + " at " + juce::String (c.rate) + " Hz");
        std::vector<SampleLayer> out;
        juce::String message;
        // Every refusal leaves out empty. Missing, non-audio, pipe, directory, empty and relative
        // paths leave the message empty, while each limit failure names the file and the reason.
        EXPECT_FALSE (decodeAndAnalyseSample (formats, c.path, c.rate, true, true, out, &message));
        EXPECT_TRUE (out.empty());
        EXPECT_EQ (c.message, message);
    }

    // At its own rate the many-channel file is small enough to decode.
    std::vector<SampleLayer> out;
    // At rate 0 nothing is resampled, so the 7.3 MB as written stays under the limit.
    EXPECT_TRUE (decodeAndAnalyseSample (formats, temp.path ("channels.wav"), 0.0, false, false, out));
    ASSERT_EQ (1u, out.size());
    EXPECT_EQ (64, out[0].numChannels);
}

TEST_F (DecodeFixture, AFileThatChangedSinceValidationIsCheckedAgain)
{
    const auto file = temp.file ("changing.wav");
    // 1000 frames at 1 kHz is one second, which validation accepts.
    ASSERT_TRUE (test::writeSparseWav (file, 1, 1000, 1000));
    const auto report = sampleValidation::validateSampleFiles (juce::StringArray (file.getFullPathName()));
    ASSERT_EQ (1, report.acceptedFiles.size());

    // Between validation and decoding the file grows to 31 s.
    ASSERT_TRUE (test::writeSparseWav (file, 1, 1000, 31000));
    std::vector<SampleLayer> out;
    juce::String message;
    // The decoder is given the path validation accepted. The file now holds 31000 frames at 1 kHz,
    // 31 s, and the decoder's own check refuses it.
    EXPECT_FALSE (decodeAndAnalyseSample (formats, report.acceptedFiles[0], 44100.0, false, true, out, &message));
    EXPECT_TRUE (out.empty());
    EXPECT_EQ (juce::String ("Skipped: \"changing.wav\" is 00:31. Max 00:30."), message);
}

TEST (SampleAnalysis, CorruptFilesNeverCrash)
{
    // Valid files of every kind, cut short and overwritten with noise at many places.
    TempFolder temp;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // A fixed seed makes the damage the same on every run.
    juce::Random random (1234);
    const auto sine = test::makeSine (2, 2000, 44100.0, 300.0, 0.7f);

    std::vector<std::pair<juce::String, juce::MemoryBlock>> originals;

    for (const auto& [name, kind, bits] : { std::tuple { "x.wav", FileKind::wav, 16 },
                                            std::tuple { "x.aiff", FileKind::aiff, 24 },
                                            std::tuple { "x.flac", FileKind::flac, 16 } })
    {
        const auto original = temp.file (juce::String ("original-") + name);
        ASSERT_TRUE (test::writeAudioFile (original, sine, 44100.0, bits, kind));
        juce::MemoryBlock bytes;
        ASSERT_TRUE (original.loadFileAsData (bytes));
        originals.emplace_back (name, std::move (bytes));
    }

    juce::MemoryBlock mp3;
    // The committed mp3 joins the three formats generated above.
    ASSERT_TRUE (juce::File (VANTRELO_TEST_FIXTURES_DIR).getChildFile ("Tone_V2_RR3.mp3").loadFileAsData (mp3));
    originals.emplace_back ("x.mp3", std::move (mp3));

    for (const auto& [name, bytes] : originals)
    {
        for (int round = 0; round < 200; ++round)
        {
            auto damaged = bytes;
            // The cut is a random offset in the file; every third round truncates the copy there.
            const auto cut = random.nextInt ((int) damaged.getSize());

            if (round % 3 == 0)
                damaged.setSize ((size_t) cut);

            // Each round then overwrites 1 to 8 random bytes. The size check stops the loop when
            // truncation left nothing.
            for (int k = 0; k < 1 + round % 8 && damaged.getSize() > 0; ++k)
                damaged[(int) random.nextInt ((int) damaged.getSize())] = (char) random.nextInt (256);

            const auto file = temp.file (name);
            ASSERT_TRUE (file.replaceWithData (damaged.getData(), damaged.getSize()));

            (void) sampleValidation::validateSampleFiles (juce::StringArray (file.getFullPathName()));
            std::vector<SampleLayer> out;
            (void) decodeAndAnalyseSample (formats, file.getFullPathName(), 48000.0, true, true, out);

            for (const auto& s : out)
                EXPECT_LE ((int64_t) s.numChannels * s.numFrames * 4, (int64_t) 536870912);
        }
    }
}

TEST (SamplePreview, LoadsValidatesAndPublishes)
{
    TempFolder temp;
    const auto good = temp.file ("preview.wav");
    ASSERT_TRUE (test::writeAudioFile (good, test::makeSine (1, 44100, 44100.0, 200.0, 0.5f), 44100.0, 16));
    ASSERT_TRUE (test::writeSparseWav (temp.file ("forty.wav"), 1, 1000, 40000));
    temp.file ("notes.txt").replaceWithText ("x");
    temp.file ("junk.wav").replaceWithText ("not audio");

    PreviewPlayback preview;
    juce::String message = "untouched";

    // The one-second 44.1 kHz file is resampled to the 48 kHz preview rate. Success leaves the
    // message untouched.
    EXPECT_TRUE (loadPreviewFile (preview, 48000.0, good.getFullPathName(), &message));
    EXPECT_EQ (juce::String ("untouched"), message);
    ASSERT_TRUE (preview.pickUpNewBuffer());
    const auto* taken = preview.currentBuffer();
    ASSERT_NE (nullptr, taken);
    EXPECT_EQ (48000, taken->getNumSamples());
    EXPECT_EQ (1, taken->getNumChannels());

    const struct
    {
        juce::String path;
        juce::String message;
    } refused[] = {
        { "", "untouched" },
        { temp.path ("missing.wav"), "untouched" },
        { temp.path ("forty.wav"), "Skipped: \"forty.wav\" is 00:40. Max 00:30." },
        { temp.path ("notes.txt"), "Skipped: \"notes.txt\" is not a supported sample file." },
        { temp.path ("junk.wav"), "Skipped: \"junk.wav\" could not be read." },
    };

    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.path);
        message = "untouched";
        // An empty or missing path leaves the message alone; the others name the file and the
        // reason. Each path is tried again with no message pointer.
        EXPECT_FALSE (loadPreviewFile (preview, 48000.0, c.path, &message));
        EXPECT_EQ (c.message, message);
        EXPECT_FALSE (loadPreviewFile (preview, 48000.0, c.path, nullptr));
        // The current preview stays as it was.
        EXPECT_FALSE (preview.pickUpNewBuffer());
        // A refused file publishes nothing, so the audio side keeps the buffer it already took.
        EXPECT_EQ (taken, preview.currentBuffer());
    }
}
