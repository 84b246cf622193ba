#include "realtime/PublishedSnapshot.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
struct Payload
{
    explicit Payload (int v, std::atomic<int>& liveCount) : value (v), live (liveCount) { live.fetch_add (1); }
    ~Payload() { live.fetch_sub (1); }
    int value;
    std::atomic<int>& live;
};

TEST (PublishedSnapshot, AudioSideSeesTheNewestAndOldOnesAreFreedOnlyWhenUnused)
{
    std::atomic<int> live { 0 };
    vantrelo::PublishedSnapshot<Payload> handoff;
    EXPECT_EQ (handoff.acquire(), nullptr);

    handoff.publish (std::make_shared<const Payload> (1, live));
    const auto* first = handoff.acquire();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->value, 1);

    // The audio thread still uses the first one: publishing twice must keep it alive.
    handoff.publish (std::make_shared<const Payload> (2, live));
    handoff.publish (std::make_shared<const Payload> (3, live));
    EXPECT_EQ (first->value, 1);
    EXPECT_EQ (live.load(), 2); // the first (in use) and the third (current)

    EXPECT_EQ (handoff.acquire()->value, 3);
    handoff.collectGarbage();
    EXPECT_EQ (live.load(), 1);

    EXPECT_EQ (handoff.latest()->value, 3);
    handoff.publish (nullptr);
    EXPECT_EQ (handoff.latest(), nullptr); // even while the audio thread still holds the third
    EXPECT_EQ (handoff.acquire(), nullptr);
    handoff.collectGarbage();
    EXPECT_EQ (live.load(), 0);
}

TEST (PublishedSnapshot, ConcurrentPublishingNeverHandsOutFreedData)
{
    std::atomic<int> live { 0 };
    std::atomic<bool> stop { false };
    vantrelo::PublishedSnapshot<Payload> handoff;
    handoff.publish (std::make_shared<const Payload> (0, live));

    std::thread audio ([&]
    {
        int last = 0;
        while (! stop.load())
        {
            const auto* p = handoff.acquire();
            ASSERT_NE (p, nullptr);
            // Values only grow: a stale or freed snapshot would show an older or garbage value.
            EXPECT_GE (p->value, last);
            last = p->value;
        }
        handoff.release();
    });

    for (int i = 1; i <= 20000; ++i)
        handoff.publish (std::make_shared<const Payload> (i, live));

    stop.store (true);
    audio.join();
    handoff.collectGarbage();
    EXPECT_EQ (live.load(), 1);
}
} // namespace
