#pragma once

#include "processor/PendingTrigger.h"
#include "realtime/RealtimeSafety.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vantrelo::engine
{
// The accepted hits that wait until their onset leaves the delay line: a ring, oldest first. Its capacity is
// set on the host's preparation thread (setCapacity, with capacityFor the rate), while no audio runs, so
// that it holds every hit that can wait at once; the audio thread never resizes it. Audio thread only,
// apart from setCapacity and the counts for tools and tests between blocks.
class TriggerQueue
{
public:
    static constexpr int defaultCapacity = 64;

    // [message thread] An empty ring of defaultCapacity.
    TriggerQueue() { entries.resize ((size_t) defaultCapacity); }

    // [any thread] How many triggers can wait at once at most: a trigger waits from the sample its hit is
    // found in until it fires, at most `longestWait` samples after its onset; the detector takes hits at
    // least `shortestRetrigger` samples apart as it estimates their onsets, and the look-back may place an
    // onset closer to the one before, so the ring holds twice the hits of that spacing, and two more (never
    // fewer than defaultCapacity).
    static int capacityFor (int longestWait, int shortestRetrigger) noexcept
    {
        const auto spacing = std::max (1, shortestRetrigger);
        const auto hits = (std::max (1, longestWait) + spacing - 1) / spacing;
        return std::max (defaultCapacity, 2 * hits + 2);
    }

    // [host preparation thread, no audio running] Holds `newCapacity` triggers (at least 1) from now on;
    // the ring is emptied.
    void setCapacity (int newCapacity)
    {
        const auto size = (size_t) std::max (1, newCapacity);
        if (entries.size() != size)
        {
            entries.assign (size, PendingTrigger {});
            entries.shrink_to_fit();
        }
        clear();
    }
    // [any thread, between blocks]
    int capacity() const noexcept { return (int) entries.size(); }

    // [audio thread] The oldest waiting trigger, or null.
    PendingTrigger* front() noexcept { return count > 0 ? &entries[(size_t) head] : nullptr; }
    const PendingTrigger* front() const noexcept { return count > 0 ? &entries[(size_t) head] : nullptr; }
    // [audio thread] Drops the oldest.
    void pop() noexcept
    {
        if (count <= 0)
            return;
        entries[(size_t) head] = PendingTrigger {};
        head = next (head);
        --count;
    }
    // [audio thread] Queues a trigger; false when the ring is full.
    bool append (const PendingTrigger& trigger) noexcept
    {
        if (count >= capacity())
            return false;
        entries[(size_t) tail] = trigger;
        tail = next (tail);
        ++count;
        return true;
    }
    // [audio thread] The i-th waiting trigger, oldest first (i below size()).
    PendingTrigger& operator[] (int i) noexcept { return entries[(size_t) ((head + i) % capacity())]; }
    // [audio thread] Empties the ring.
    void clear() noexcept
    {
        std::fill (entries.begin(), entries.end(), PendingTrigger {});
        head = tail = count = 0;
    }
    // [audio thread, or between blocks]
    bool isFull() const noexcept { return count >= capacity(); }
    int size() const noexcept { return count; }

private:
    int next (int position) const noexcept { return position + 1 < capacity() ? position + 1 : 0; }

    std::vector<PendingTrigger> entries;
    int head = 0;
    int tail = 0;
    int count = 0;
};
} // namespace vantrelo::engine
