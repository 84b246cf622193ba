#pragma once

#include "samples/SampleLayer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vantrelo
{
// The samples a processor holds, by file and decoding settings, so that loading, restoring or decoding
// again a file whose sample is still held (by a cell, an undo step or a playback table) shares that
// sample instead of decoding a second copy of its audio. Entries do not keep samples alive: a sample
// that nothing holds any more is freed where its last holder drops it, and its entry is dropped. The
// file's size, modification time and identity belong to the key, so a file changed on disk is
// decoded anew.
class DecodedSampleCache
{
public:

    // [message thread or host thread] The sample of `path` decoded at `rate` with the two analysis
    // switches: the one already held when the file has not changed since it was decoded, else a new
    // decoding. Null when the file does not decode.
    std::shared_ptr<SampleLayer> decode (juce::AudioFormatManager& formats, const juce::String& path, double rate,
                                         bool autoTrim, bool autoPhase);

    // [any thread] The number of samples that are held and known here (for tests).
    int countHeldSamples() const;

private:
    struct FileStamp
    {
        int64_t size = -1;
        int64_t modifiedSeconds = 0;
        int64_t modifiedNanoseconds = 0;
        uint64_t device = 0;
        uint64_t inode = 0;

        bool operator== (const FileStamp&) const = default;
    };

    struct Entry
    {
        juce::String path;
        double rate = 0.0;
        bool autoTrim = false;
        bool autoPhase = false;
        FileStamp stamp;
        std::weak_ptr<SampleLayer> sample;
    };

    static bool stampOf (const juce::String& path, FileStamp& stamp);
    std::shared_ptr<SampleLayer> findLocked (const juce::String& path, double rate, bool autoTrim, bool autoPhase,
                                             const FileStamp& stamp);

    mutable std::mutex mutex;
    std::vector<Entry> entries;
};
} // namespace vantrelo
