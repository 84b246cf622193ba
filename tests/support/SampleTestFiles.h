#pragma once

// Sample files made by the tests themselves in a temporary folder: real audio files written with
// JUCE's writers (and lame for mp3 when it is installed), plus hand-made WAV headers whose data is
// left sparse, for limits that only the header decides.
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <functional>

namespace vantrelo::test
{
// A fresh folder under the system's temporary folder, deleted with everything in it at the end.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();

    const juce::File& getFolder() const noexcept { return folder; }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::String path (const juce::String& name) const { return file (name).getFullPathName(); }

private:
    juce::File folder;
};

enum class FileKind
{
    wav,
    aiff,
    flac
};

// Writes buffer into file with JUCE's writer of that kind. bits: 16, 24 or 32 (32 writes float WAV).
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bits,
                     FileKind kind = FileKind::wav);

// A buffer of the given size whose every sample comes from value (channel, frame).
juce::AudioBuffer<float> makeBuffer (int channels, int frames, const std::function<float (int, int)>& value);

// A sine of the given frequency and amplitude on every channel.
juce::AudioBuffer<float> makeSine (int channels, int frames, double rate, double hz, float amplitude);

// Writes the header of a PCM WAV file and extends the file to its full length without writing
// the data (a sparse file of silence). Channels, rate and frames may be anything the header holds.
bool writeSparseWav (const juce::File& file, int channels, uint32_t rate, int64_t frames, int bits = 8);

// Appends a chunk (its four-letter name, its length and its body, padded to an even length) to a WAV or
// AIFF file and updates the file's outer length (little-endian for RIFF, big-endian for FORM).
bool appendChunk (const juce::File& file, const char* name, const juce::MemoryBlock& body);

// The text of the iXML chunk of tests/samples/fixtures/damaged-ixml.wav, which the WAV fuzz target
// produced: 51 bytes that are not UTF-8, of lead bytes (0xcb) that announce a continuation byte where
// none follows, the last one just before the end. Read into a string, with its terminator it fills its
// heap allocation to the byte (the framework's strings round their allocation to four bytes), so that
// a read past its end is one past the allocation, which AddressSanitizer reports.
juce::MemoryBlock damagedIxmlText();

// The path of the lame encoder, or empty when it is not installed.
juce::String findLame();

// Encodes a WAV file to mp3 with lame. False when lame is missing or fails.
bool encodeMp3 (const juce::File& wavFile, const juce::File& mp3File);
} // namespace vantrelo::test
