/*
 * Builds audio test inputs on disk. TempFolder gives each test its own folder, and the files
 * written there go when it is destroyed. writeAudioFile and encodeMp3 make real files through
 * JUCE's writers and a lame process. writeSparseWav and appendChunk write or patch RIFF and FORM
 * bytes directly, so header fields can hold values a real writer would not produce.
 */
#include "tests/support/SampleTestFiles.h"

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vantrelo::test
{
TempFolder::TempFolder()
{
    // The Uuid in the name gives every TempFolder its own folder, so tests running at once never
    // share files.
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getChildFile ("vantrelo-samples-test-" + juce::Uuid().toString());
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bits, FileKind kind)
{
    std::unique_ptr<juce::AudioFormat> format;

    switch (kind)
    {
        case FileKind::wav:   format = std::make_unique<juce::WavAudioFormat>(); break;
        case FileKind::aiff:  format = std::make_unique<juce::AiffAudioFormat>(); break;
        case FileKind::flac:  format = std::make_unique<juce::FlacAudioFormat>(); break;
        default:              return false;
    }

    // JUCE's file output stream appends to an existing file, so any old file is removed first.
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    // 32 bits are written as float by the WAV writer.
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate,
                                                                              (unsigned int) buffer.getNumChannels(),
                                                                              bits, {}, 0));

    if (writer == nullptr)
        return false;

    // On success the writer owns the stream and deletes it, so the unique_ptr gives it up; on the
    // failure return above, the unique_ptr still frees it.
    [[maybe_unused]] auto* ownedByWriter = stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

juce::AudioBuffer<float> makeBuffer (int channels, int frames, const std::function<float (int, int)>& value)
{
    juce::AudioBuffer<float> buffer (channels, frames);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (ch, i, value (ch, i));

    return buffer;
}

juce::AudioBuffer<float> makeSine (int channels, int frames, double rate, double hz, float amplitude)
{
    return makeBuffer (channels, frames, [=] (int, int i)
    {
        // The channel index is ignored, so every channel is identical; at rate 48000 and hz 1000
        // one cycle lasts 48 frames.
        return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate);
    });
}

bool writeSparseWav (const juce::File& file, int channels, uint32_t rate, int64_t frames, int bits)
{
    // Example: 2 channels of 16 bits give blockAlign 4, so 1000 frames make dataBytes 4000.
    const auto blockAlign = (uint32_t) (channels * bits / 8);
    const auto dataBytes = (uint64_t) frames * blockAlign;

    juce::MemoryOutputStream header;
    header.write ("RIFF", 4);
    // The RIFF size counts the 36 header bytes after it plus the data; past 4 GiB both size fields
    // saturate at 0xffffffff instead of wrapping.
    header.writeInt ((int) (uint32_t) std::min<uint64_t> (0xffffffffu, 36 + dataBytes));
    header.write ("WAVE", 4);
    header.write ("fmt ", 4);
    header.writeInt (16);
    header.writeShort (1);                      // PCM
    header.writeShort ((short) channels);
    header.writeInt ((int) rate);
    header.writeInt ((int) (rate * blockAlign));
    header.writeShort ((short) blockAlign);
    header.writeShort ((short) bits);
    header.write ("data", 4);
    header.writeInt ((int) (uint32_t) std::min<uint64_t> (0xffffffffu, dataBytes));

    file.deleteFile();

    if (! file.replaceWithData (header.getData(), header.getDataSize()))
        return false;

    // Extends the 44-byte header with zero bytes that are never written, to 4044 bytes in the
    // example above.
    return ::truncate (file.getFullPathName().toRawUTF8(), (off_t) (header.getDataSize() + dataBytes)) == 0;
}

juce::String findLame()
{
    // Only these two fixed paths are tried; PATH is not searched.
    for (const auto* candidate : { "/usr/bin/lame", "/usr/local/bin/lame" })
        if (juce::File (candidate).existsAsFile())
            return candidate;

    return {};
}

bool encodeMp3 (const juce::File& wavFile, const juce::File& mp3File)
{
    const auto lame = findLame();

    if (lame.isEmpty())
        return false;

    juce::ChildProcess process;

    if (! process.start (juce::StringArray { lame, "--silent", "-b", "128",
                                             wavFile.getFullPathName(), mp3File.getFullPathName() }))
        return false;

    process.waitForProcessToFinish (60000);
    return process.getExitCode() == 0 && mp3File.existsAsFile();
}
bool appendChunk (const juce::File& file, const char* name, const juce::MemoryBlock& body)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() < 12)
        return false;

    const auto bigEndian = std::memcmp (bytes.getData(), "FORM", 4) == 0;
    // true makes the stream append after the file's existing bytes.
    juce::MemoryOutputStream out (bytes, true);
    const auto writeLength = [&] (uint32_t length) { return bigEndian ? out.writeIntBigEndian ((int) length) : out.writeInt ((int) length); };
    out.write (name, 4);
    writeLength ((uint32_t) body.getSize());
    out << body;
    // The pad byte keeps the next chunk on an even offset; the length field keeps the unpadded
    // size.
    if ((body.getSize() & 1) != 0)
        out.writeByte (0);
    // flush trims the block to the bytes written, so getSize below is the true length.
    out.flush();

    // A 100-byte file given a 5-byte body grows by 8 + 5 + 1 to 114 bytes, so 106 is stored.
    const auto outer = (uint32_t) bytes.getSize() - 8;
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (char) (uint8_t) (outer >> (8 * (bigEndian ? 3 - i : i)));
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

juce::MemoryBlock damagedIxmlText()
{
    juce::MemoryBlock text (51);
    std::memset (text.getData(), 0xcb, text.getSize());
    // As in the fixture: one continuation byte and ";444" among the lead bytes.
    text[10] = (char) 0xbc;
    std::memcpy (static_cast<char*> (text.getData()) + 14, ";444", 4);
    return text;
}

} // namespace vantrelo::test
