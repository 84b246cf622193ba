#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace vantrelo
{
// Hands immutable snapshots from the message thread to the audio thread.
//
// The message thread builds a snapshot and publishes it; the audio thread picks up the newest one with
// acquire() once per block, without locking, allocating or freeing. Replaced snapshots are kept alive on the
// message side and freed by collectGarbage() (called by the publisher) once the audio thread has moved past
// them, so the audio thread never drops the last reference.
//
// Exactly one audio thread may call acquire(); any number of message-side threads may publish.
template <typename T>
class PublishedSnapshot
{
public:
    PublishedSnapshot() = default;
    PublishedSnapshot (const PublishedSnapshot&) = delete;
    PublishedSnapshot& operator= (const PublishedSnapshot&) = delete;

    // [message thread] Makes `next` (may be null) the snapshot the audio thread takes from its next acquire().
    void publish (std::shared_ptr<const T> next)
    {
        const std::lock_guard<std::mutex> lock (ownerMutex);
        current.store (next.get(), std::memory_order_seq_cst);
        owned.push_back (std::move (next));
        collectLocked();
    }

    // [message thread] Frees the snapshots that are neither current nor in use by the audio thread.
    void collectGarbage()
    {
        const std::lock_guard<std::mutex> lock (ownerMutex);
        collectLocked();
    }

    // [message thread] The snapshot most recently published (shared ownership), or null.
    std::shared_ptr<const T> latest() const
    {
        const std::lock_guard<std::mutex> lock (ownerMutex);
        const auto* now = current.load (std::memory_order_seq_cst);
        for (const auto& s : owned)
            if (s.get() == now)
                return s;
        return nullptr;
    }

    // [audio thread] The newest snapshot; it stays valid until the next acquire() of the audio thread.
    const T* acquire() noexcept
    {
        auto* p = current.load (std::memory_order_seq_cst);
        for (;;)
        {
            inUse.store (p, std::memory_order_seq_cst);
            auto* again = current.load (std::memory_order_seq_cst);
            if (again == p)
                return p;
            p = again;
        }
    }

    // [audio thread] The newest snapshot without taking it: when it is the one the last acquire() returned,
    // that snapshot is still held and a new acquire() would change nothing.
    const T* peek() const noexcept { return current.load (std::memory_order_seq_cst); }

    // [audio thread] Declares that the audio thread holds no snapshot any more (e.g. when it stops).
    void release() noexcept { inUse.store (nullptr, std::memory_order_seq_cst); }

private:
    void collectLocked()
    {
        const auto* now = current.load (std::memory_order_seq_cst);
        const auto* used = inUse.load (std::memory_order_seq_cst);
        std::vector<std::shared_ptr<const T>> kept;
        kept.reserve (owned.size());
        for (auto& s : owned)
            if (s != nullptr && (s.get() == now || s.get() == used))
                kept.push_back (std::move (s));
        owned.swap (kept);
    }

    std::atomic<const T*> current { nullptr };
    std::atomic<const T*> inUse { nullptr };
    mutable std::mutex ownerMutex;
    std::vector<std::shared_ptr<const T>> owned;
};
} // namespace vantrelo
