#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>

// Opening sample files and checking the limits that every loaded sample keeps.
namespace vantrelo::sampleReader
{
// Limits of one sample file, all inclusive. The fuzz targets' build of this code (tests/fuzz) sets
// VANTRELO_FUZZING and smaller limits, so that a damaged header that claims a long file costs
// the fuzzer little; every other build, the plug-in and the tests included, keeps the limits below.
#if VANTRELO_FUZZING
constexpr double maxDurationSeconds = 2.0;
constexpr int64_t maxFrames = 2147483647;
constexpr int64_t maxDecodedBytes = 1048576;         // 1 MiB
constexpr int64_t maxBatchDecodedBytes = 4194304;    // 4 MiB
#else
constexpr double maxDurationSeconds = 30.0;
constexpr int64_t maxFrames = 2147483647;
constexpr int64_t maxDecodedBytes = 52428800;        // 50 MiB, 32-bit float, before resampling
constexpr int64_t maxBatchDecodedBytes = 536870912;  // 512 MiB over a whole list of files
#endif

// Limits of a header that a real sample file can have; a header beyond them is damaged, and the file
// is refused as unreadable before anything is allocated or decoded for it.
// - 64 bits per sample: the widest sample any of the formats stores (64-bit float).
// - 64 channels: more than any sample file in use has (7.1.4 beds have 12, third-order ambisonics 16,
//   seventh order 64), while the playback uses two at most. A file's analysis and resampling cost
//   grows with its channels times its frames at the processor's rate, so the channel count must be
//   bounded for a file of a few hundred bytes to cost no more than one of a few kilobytes.
// - 1000 Hz: no sample is recorded below a few kHz (the lowest rates in use are 4 to 8 kHz). The
//   decoder stretches a file to the processor's rate; a header claiming a rate of a few Hz would turn
//   a handful of frames into hundreds of thousands.
constexpr unsigned int maxBitsPerSample = 64;
constexpr unsigned int maxChannels = 64;
constexpr double minSampleRate = 1000.0;

// [any thread] True when path names a regular file (following links). FIFOs, devices, sockets and
// folders are not regular files: they are never opened as samples.
bool isRegularFile (const juce::File& file);

// [any thread] Opens a reader for a regular file with the first of the manager's formats that
// handles the file's extension and accepts its contents. Returns null when the file is not a
// regular file, no format takes it, or opening runs out of memory. The file is opened without
// waiting, so a file that is swapped for a FIFO after a check still cannot block the caller.
// For an uncompressed format (WAV, AIFF) the reader's length is no more than the frames the file's
// bytes can hold (see framesHeldInBytes): a file cut short, or a header that claims more than its
// file holds, reads as the audio that is there, and decoding costs no more than the file's size.
std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const juce::File& file);

// [any thread] The most frames that fileBytes bytes can hold at frameBytes bytes per frame, counting
// a partial last frame (which the readers complete with silence); the header's length when it is
// shorter. The whole file is counted, header included, so this never cuts real audio.
int64_t framesHeldInBytes (int64_t headerFrames, int64_t fileBytes, int64_t frameBytes) noexcept;

// The outcome of checking an opened reader against the limits, in the order they are checked.
enum class ReaderCheck
{
    ok,
    unreadable,       // no channels, no frames, a rate that is not a finite number of at least
                      // 1000 Hz, or a header no real sample has: more than 64 channels, or a sample
                      // width below 8 or above 64 bits
    tooLong,          // longer than 30 s
    tooLargeToLoad,   // more than 2147483647 frames, or a decoded size that does not fit in 64 bits
    tooLargeDecoded   // more than 50 MiB decoded
};

struct ReaderFacts
{
    ReaderCheck check = ReaderCheck::unreadable;
    double durationSeconds = 0.0;  // set from tooLong on
    int64_t decodedBytes = 0;      // set from tooLargeDecoded on
};

// [any thread] Checks a reader's header values against the limits of one file.
ReaderFacts checkReader (const juce::AudioFormatReader& reader) noexcept;
} // namespace vantrelo::sampleReader
