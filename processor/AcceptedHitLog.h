#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace vantrelo::engine
{
// What the detector decided for one accepted hit.
struct AcceptedHit
{
    int64_t onsetIndex = -1;      // engine sample index of the placed onset
    int64_t detectedAt = -1;      // engine sample index at which the hit was accepted
    int64_t hostTime = -1;        // host timeline position of the onset, -1 when unknown
    float strength = 0.0f;        // 0..1, the strength handed to the trigger
    float peakConfidence = 0.0f;
    float relativeConfidence = 0.0f;
    float maxNovelty = 0.0f;
    float thresholdGain = 0.0f;
    float effectiveThreshold = 0.0f;
    bool placedByLookBack = false; // false: the candidate's own position was used
};

// A fixed-capacity record of accepted hits that a test or tool can attach to the processor.
// The audio thread appends; readers look at it between blocks. Records beyond the capacity
// are counted but dropped.
class AcceptedHitLog
{
public:
    static constexpr int capacity = 4096;

    // [audio thread]
    void push (const AcceptedHit& hit) noexcept
    {
        const auto n = count.load (std::memory_order_relaxed);
        if (n < capacity)
        {
            hits[(size_t) n] = hit;
            count.store (n + 1, std::memory_order_release);
        }
        else
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
        }
    }

    // [any thread] Between blocks.
    int size() const noexcept { return count.load (std::memory_order_acquire); }
    int droppedCount() const noexcept { return dropped.load (std::memory_order_relaxed); }
    const AcceptedHit& operator[] (int i) const noexcept { return hits[(size_t) i]; }
    void clear() noexcept
    {
        count.store (0);
        dropped.store (0);
    }

private:
    std::array<AcceptedHit, capacity> hits {};
    std::atomic<int> count { 0 };
    std::atomic<int> dropped { 0 };
};
} // namespace vantrelo::engine
