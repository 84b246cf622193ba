#pragma once

#include "processor/PendingTrigger.h"
#include "realtime/RealtimeSafety.h"

#include <array>
#include <cstddef>

namespace vantrelo::engine
{
// The accepted hits that wait until their onset leaves the delay line: a ring of 64, oldest first (hits at
// least 8 ms apart, the shortest retrigger time, waiting for a lookahead and a block of 8192 samples fill
// fewer at 22.05 kHz and more). Audio thread only, apart from the count for tools and tests between blocks.
class TriggerQueue
{
public:
    static constexpr int capacity = 64;

    // [audio thread] The oldest waiting trigger, or null.
    PendingTrigger* front() noexcept { return count > 0 ? &entries[(size_t) head] : nullptr; }
    const PendingTrigger* front() const noexcept { return count > 0 ? &entries[(size_t) head] : nullptr; }
    // [audio thread] Drops the oldest.
    void pop() noexcept
    {
        if (count <= 0)
            return;
        entries[(size_t) head] = PendingTrigger {};
        head = (head + 1) % capacity;
        --count;
    }
    // [audio thread] Queues a trigger; false when the ring is full.
    bool append (const PendingTrigger& trigger) noexcept
    {
        if (count >= capacity)
            return false;
        entries[(size_t) tail] = trigger;
        tail = (tail + 1) % capacity;
        ++count;
        return true;
    }
    // [audio thread] The i-th waiting trigger, oldest first (i below size()).
    PendingTrigger& operator[] (int i) noexcept { return entries[(size_t) ((head + i) % capacity)]; }
    void clear() noexcept
    {
        entries.fill (PendingTrigger {});
        head = tail = count = 0;
    }
    bool isFull() const noexcept { return count >= capacity; }
    // [audio thread, or between blocks]
    int size() const noexcept { return count; }

private:
    std::array<PendingTrigger, capacity> entries {};
    int head = 0;
    int tail = 0;
    int count = 0;
};
} // namespace vantrelo::engine
