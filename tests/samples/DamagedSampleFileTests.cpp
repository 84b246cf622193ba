// Damaged sample files: headers no real sample has, files cut short, and tiny files whose headers claim
// far more audio than they hold. Each is refused or read for what it holds, in time that grows with
// the file's size. damaged-wide-frames.aif and damaged-many-channels.wav in the fixtures folder are
// files the decoder fuzz targets produced (also kept in tests/fuzz/regressions/): they once took 38 s
// and 2 s to decode, and were then loaded as samples.
#include "samples/PreviewPlayback.h"
#include "samples/SampleDecoding.h"
#include "samples/SampleReader.h"
#include "samples/SampleValidation.h"
#include "tests/support/SampleTestFiles.h"
#include "tests/support/StallBound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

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

// Hand-made files around metadata chunks: a chunk is its four-letter name, its length as the header
// gives it (the body's own length unless claimedLength says otherwise) and its body.
struct Chunk
{
    const char* name;
    juce::MemoryBlock body;
    int64_t claimedLength = -1;
};

juce::MemoryBlock bytesOf (std::initializer_list<int> bytes)
{
    juce::MemoryBlock block;
    for (const auto b : bytes)
    {
        const auto byte = (char) b;
        block.append (&byte, 1);
    }
    return block;
}

juce::MemoryBlock operator+ (juce::MemoryBlock a, const juce::MemoryBlock& b)
{
    a.append (b.getData(), b.getSize());
    return a;
}

juce::MemoryBlock textOf (const char* text)
{
    return juce::MemoryBlock (text, std::strlen (text));
}

// A form or RIFF file: its header, then the chunks in order, each padded to an even length.
juce::MemoryBlock riffFile (bool bigEndian, const char* outer, const char* form, const std::vector<Chunk>& chunks)
{
    juce::MemoryOutputStream out;
    const auto writeLength = [&] (uint32_t length) { bigEndian ? out.writeIntBigEndian ((int) length) : out.writeInt ((int) length); };

    out.write (outer, 4);
    writeLength (0);
    out.write (form, 4);

    for (const auto& chunk : chunks)
    {
        out.write (chunk.name, 4);
        writeLength ((uint32_t) (chunk.claimedLength >= 0 ? chunk.claimedLength : (int64_t) chunk.body.getSize()));
        out << chunk.body;
        if ((chunk.body.getSize() & 1) != 0)
            out.writeByte (0);
    }

    auto block = out.getMemoryBlock();
    const auto total = (uint32_t) block.getSize() - 8;
    const uint8_t length[] = { (uint8_t) (total >> 24), (uint8_t) (total >> 16), (uint8_t) (total >> 8), (uint8_t) total };
    for (int i = 0; i < 4; ++i)
        block[4 + i] = (char) length[bigEndian ? i : 3 - i];
    return block;
}

// Mono 16-bit AIFF at 44.1 kHz of 8 frames of silence, with the chunks between its format and its sound
// chunk (before) and after the sound chunk (after).
juce::MemoryBlock aiffWith (const std::vector<Chunk>& before, const std::vector<Chunk>& after)
{
    std::vector<Chunk> chunks { { "COMM", bytesOf ({ 0, 1, 0, 0, 0, 8, 0, 16, 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 }) } };
    chunks.insert (chunks.end(), before.begin(), before.end());
    juce::MemoryBlock sound (8 + 16, true);
    chunks.push_back ({ "SSND", sound });
    chunks.insert (chunks.end(), after.begin(), after.end());
    return riffFile (true, "FORM", "AIFF", chunks);
}

// Mono 16-bit PCM WAV at 44.1 kHz of 8 frames of silence, then the chunks.
juce::MemoryBlock wavWith (const std::vector<Chunk>& after)
{
    std::vector<Chunk> chunks { { "fmt ", bytesOf ({ 1, 0, 1, 0, 0x44, 0xac, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0 }) },
                                { "data", juce::MemoryBlock (16, true) } };
    chunks.insert (chunks.end(), after.begin(), after.end());
    return riffFile (false, "RIFF", "WAVE", chunks);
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

// Metadata chunks whose counts or lengths announce more than they hold are read for what they hold: the
// reader once walked the counts and lengths as given, reading the chunks after them as entries,
// allocating as much as a length announced (gigabytes), or never finishing at the end of the file.
TEST_F (DamagedSampleFiles, MetadataChunksAreReadForWhatTheyHold)
{
    // A comment: time stamp, marker identifier, text length and text; a marker: identifier, position
    // and a text counted by its first byte, padded to an even length.
    const auto comment = bytesOf ({ 0, 0, 0, 1, 0, 0, 0, 2 }) + textOf ("ab");
    const auto marker = bytesOf ({ 0, 1, 0, 0, 0, 0, 1 }) + textOf ("m");
    // A label: length, identifier and text; one whose length of 3 leaves no room for its identifier.
    const auto label = textOf ("labl") + bytesOf ({ 6, 0, 0, 0, 7, 0, 0, 0 }) + textOf ("hi");
    const auto shortLabel = textOf ("labl") + bytesOf ({ 3, 0, 0, 0 }) + textOf ("xyz") + bytesOf ({ 0 });
    const auto countOf65535 = bytesOf ({ 0xff, 0xff });
    const auto instrument = bytesOf ({ 60, 0, 0, 127, 1, 127, 0, 0 }) + juce::MemoryBlock (12, true);

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        std::vector<std::pair<const char*, const char*>> values;  // key, value ("-": absent)
    } cases[] = {
        // 65,535 comments announced, two held; the sound chunk after them is not read as comments.
        { "comments.aif", aiffWith ({ { "COMT", countOf65535 + comment + comment } }, {}),
          { { "CueNote1Text", "ab" }, { "CueNote2Text", "-" } } },
        // A comment chunk that claims 4 GiB at the end of the file.
        { "comments-past-the-end.aif", aiffWith ({}, { { "COMT", countOf65535 + comment, 0xfffffff0 } }),
          { { "CueNote0Text", "ab" }, { "CueNote1Text", "-" } } },
        // 65,535 markers announced, one held.
        { "markers.aif", aiffWith ({ { "MARK", countOf65535 + marker } }, {}),
          { { "Cue0Identifier", "1" }, { "CueLabel0Text", "m" }, { "Cue1Identifier", "-" } } },
        // An instrument chunk that claims 4 GiB at the end of the file gives its fields.
        { "instrument-past-the-end.aif", aiffWith ({}, { { "INST", instrument, 0xffffff00 } }),
          { { "MidiUnityNote", "60" }, { "HighNote", "127" }, { "HighVelocity", "127" } } },
        // Labels whose lengths leave no room for their identifier have no text (not the rest of the file).
        { "labels.wav", wavWith ({ { "LIST", textOf ("adtl") + shortLabel + shortLabel + label } }),
          { { "CueLabel0Text", "" }, { "CueLabel1Text", "" }, { "CueLabel2Text", "hi" }, { "NumCueLabels", "3" } } },
        // A list that claims more than the file holds ends with the file.
        { "labels-past-the-end.wav", wavWith ({ { "LIST", textOf ("adtl") + label, 1000 } }),
          { { "CueLabel0Text", "hi" }, { "NumCueLabels", "1" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.file (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        const auto reader = sampleReader::openReader (formats, file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (8, reader->lengthInSamples);

        for (const auto& [key, value] : c.values)
            EXPECT_EQ (juce::String (value), reader->metadataValues.getValue (key, "-")) << key;
    }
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

// Steps through a text read from a file character by character, as the framework's string and XML
// functions do: the steps must end at its terminator, and there must be as many as its length.
void walkToTheEnd (const juce::String& key, const juce::String& text)
{
    int steps = 0;
    auto p = text.getCharPointer();
    for (; ! p.isEmpty(); ++p)
        ++steps;
    EXPECT_EQ (p.getAddress(), text.getCharPointer().findTerminatingNull().getAddress()) << key;
    EXPECT_EQ (steps, text.length()) << key;
}

// A text of the given length that is not UTF-8: ASCII letters, then a four-byte lead byte with no
// continuation bytes after it (a step over it that trusts the lead byte goes three bytes past the end).
juce::MemoryBlock textEndingInALeadByte (size_t length)
{
    juce::MemoryBlock text (length);
    for (size_t i = 0; i + 1 < length; ++i)
        text[i] = (char) ('a' + (char) (i % 26));
    text[length - 1] = (char) 0xf0;
    return text;
}

juce::MemoryBlock bigEndian16 (int value)
{
    return bytesOf ({ (value >> 8) & 0xff, value & 0xff });
}

// Metadata whose text is not UTF-8 (from a WAV iXML, axml or INFO chunk, an AIFF marker name or comment)
// is read as the format allows: an XML chunk that does not parse adds nothing, INFO text is read as
// Windows-1252, marker names and comments keep their bytes. Walks over it stay inside it (the framework
// once stepped over the terminator after a lead byte whose continuation bytes were missing, reading past
// the text's heap block: damaged-ixml.wav, found by the WAV fuzz target, did so on every validation).
// The file's audio loads as any other's; the fixture, which has no format chunk, is refused by
// validation's own rule.
TEST_F (DamagedSampleFiles, TextThatIsNotUtf8InMetadataIsReadWithinItsBounds)
{
    // An INFO list holding a name of 7 bytes and its pad byte.
    const auto info = textOf ("INFOINAM") + bytesOf ({ 7, 0, 0, 0 }) + textEndingInALeadByte (7) + bytesOf ({ 0 });
    // A marker named by 3 bytes (with its terminator the framework's string of it fills its allocation to
    // the byte); a comment of 6 bytes.
    const auto marker = bytesOf ({ 0, 1, 0, 0, 0, 0, 3 }) + textEndingInALeadByte (3);
    const auto comment = bytesOf ({ 0, 0, 0, 1, 0, 1 }) + bigEndian16 (6) + textEndingInALeadByte (6);

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool accepted;
        std::vector<std::pair<const char*, std::string>> texts;  // metadata keys and the bytes of their text
    } cases[] = {
        { "damaged-ixml.wav", {}, false, {} },
        { "ixml.wav", wavWith ({ { "iXML", damagedIxmlText() } }), true, {} },
        { "axml.wav", wavWith ({ { "axml", damagedIxmlText() } }), true, {} },
        // INFO text that is not UTF-8 is read as Windows-1252 (0xf0 is U+00F0).
        { "info.wav", wavWith ({ { "LIST", info } }), true, { { "INAM", "abcdef\xc3\xb0" } } },
        // Marker names and comments keep their bytes.
        { "marker-and-comment.aif", aiffWith ({ { "MARK", bigEndian16 (1) + marker }, { "COMT", bigEndian16 (1) + comment } }, {}),
          true, { { "CueLabel0Text", "ab\xf0" }, { "CueNote0Text", "abcde\xf0" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = c.bytes.isEmpty() ? copyFixture (folder, c.name) : folder.path (c.name);
        if (! c.bytes.isEmpty())
        {
            ASSERT_TRUE (juce::File (path).replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        }

        const auto report = sampleValidation::validateSampleFiles (juce::StringArray (path));
        EXPECT_EQ (c.accepted ? juce::String ("Ready: 1 file.") : unreadableMessage (path), report.message);

        std::vector<SampleLayer> out;
        juce::String message;
        EXPECT_EQ (c.accepted, sampleDecoding::decodeAndAnalyseSample (formats, path, 48000.0, false, false, out, &message));
        if (c.accepted)
        {
            ASSERT_EQ (1u, out.size());
            EXPECT_EQ (1, out.front().numChannels);
        }

        PreviewPlayback preview;
        message = {};
        EXPECT_EQ (c.accepted, sampleDecoding::loadPreviewFile (preview, 48000.0, path, &message));
        EXPECT_EQ (c.accepted ? juce::String() : unreadableMessage (path), message);
        EXPECT_EQ (c.accepted, preview.pickUpNewBuffer());

        if (const auto reader = sampleReader::openReader (formats, juce::File (path)))
        {
            for (const auto& key : reader->metadataValues.getAllKeys())
                walkToTheEnd (key, reader->metadataValues[key]);

            for (const auto& [key, bytes] : c.texts)
                EXPECT_EQ (bytes, std::string (reader->metadataValues[key].toRawUTF8())) << key;
        }
        else
        {
            EXPECT_FALSE (c.accepted);
        }
    }
}
} // namespace
