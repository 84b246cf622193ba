#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>

// Opening sample files and checking the limits that every loaded sample keeps.
namespace vantrelo::sampleReader
{
// Limits of one sample file, all inclusive.
constexpr double maxDurationSeconds = 30.0;
constexpr int64_t maxFrames = 2147483647;
constexpr int64_t maxDecodedBytes = 52428800;        // 50 MiB, 32-bit float, before resampling
constexpr int64_t maxBatchDecodedBytes = 536870912;  // 512 MiB over a whole list of files

// [any thread] True when path names a regular file (following links). FIFOs, devices, sockets and
// folders are not regular files: they are never opened as samples.
bool isRegularFile (const juce::File& file);

// [any thread] Opens a reader for a regular file with the first of the manager's formats that
// handles the file's extension and accepts its contents. Returns null when the file is not a
// regular file, no format takes it, or opening runs out of memory. The file is opened without
// waiting, so a file that is swapped for a FIFO after a check still cannot block the caller.
std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const juce::File& file);

// The outcome of checking an opened reader against the limits, in the order they are checked.
enum class ReaderCheck
{
    ok,
    unreadable,       // no channels, no frames, a rate that is not finite and positive, or an
                      // undecodable sample width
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
