/*
 * Shares decoded samples between loaders, keyed by path, rate, the two analysis switches and a
 * stat-based file stamp. decode looks up a held sample under the mutex and decodes outside it when
 * there is none. It then stamps the file again and records the new sample only if the stamp is
 * unchanged, first checking for a sample another thread stored meanwhile. Entries hold weak
 * pointers, and findLocked prunes those whose sample was freed.
 */
#include "samples/DecodedSampleCache.h"
#include "samples/SampleDecoding.h"

#include <algorithm>
#include <sys/stat.h>

namespace vantrelo
{
bool DecodedSampleCache::stampOf (const juce::String& path, FileStamp& stamp)
{
    struct stat info {};
    // Only regular files get a stamp. An empty path, a failed stat or a non-regular file returns
    // false, and decode then decodes without caching.
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;

    stamp.size = (int64_t) info.st_size;
    // The nanoseconds are kept so that a rewrite within the same second still changes the stamp.
    stamp.modifiedSeconds = (int64_t) info.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = (int64_t) info.st_mtim.tv_nsec;
    stamp.device = (uint64_t) info.st_dev;
    stamp.inode = (uint64_t) info.st_ino;
    return true;
}

std::shared_ptr<SampleLayer> DecodedSampleCache::findLocked (const juce::String& path, double rate,
                                                                                  bool autoTrim, bool autoPhase,
                                                                                  const FileStamp& stamp)
{
    // Entries whose sample is gone are dropped on the way.
    entries.erase (std::remove_if (entries.begin(), entries.end(), [] (const Entry& e) { return e.sample.expired(); }),
                   entries.end());

    // lock() can still come back empty if the last holder drops the sample after pruning; the
    // search then goes on.
    for (const auto& e : entries)
        if (e.path == path && juce::exactlyEqual (e.rate, rate) && e.autoTrim == autoTrim && e.autoPhase == autoPhase
            && e.stamp == stamp)
            if (auto held = e.sample.lock())
                return held;

    return nullptr;
}

std::shared_ptr<SampleLayer> DecodedSampleCache::decode (juce::AudioFormatManager& formats,
                                                                             const juce::String& path, double rate,
                                                                             bool autoTrim, bool autoPhase)
{
    FileStamp before;
    const auto stamped = stampOf (path, before);

    if (stamped)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (auto held = findLocked (path, rate, autoTrim, autoPhase, before))
            return held;
    }

    std::vector<SampleLayer> decoded;
    // Decoding runs without the mutex, so other loaders are not held up meanwhile. Only the first
    // decoded layer is kept.
    if (! sampleDecoding::decodeAndAnalyseSample (formats, path, rate, autoTrim, autoPhase, decoded) || decoded.empty())
        return nullptr;

    auto sample = std::make_shared<SampleLayer> (std::move (decoded.front()));

    // Only a file that did not change while it was decoded is known by its stamp.
    FileStamp after;
    if (stamped && stampOf (path, after) && after == before)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (auto held = findLocked (path, rate, autoTrim, autoPhase, before))
            return held;   // another loader decoded the same file meanwhile: share its sample

        entries.push_back ({ path, rate, autoTrim, autoPhase, before, sample });
    }

    return sample;
}

int DecodedSampleCache::countHeldSamples() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return (int) std::count_if (entries.begin(), entries.end(), [] (const Entry& e) { return ! e.sample.expired(); });
}
} // namespace vantrelo
