// The hit scheduler alone: the candidate ring and its promotion into the pending triggers, the round
// robins and their timeout, leveling, and the hits it plays through a stand-in for the engine.
#include "processor/HitScheduler.h"
#include "samples/PlaybackTables.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using vantrelo::LayerSet;
using vantrelo::SampleLayer;
using vantrelo::engine::HitScheduler;
using vantrelo::engine::PendingTrigger;

constexpr float enoughNovelty = 0.01f;

// The engine around the scheduler: a window peak of `initial + back`, and voices that start (or not) as told,
// each start recorded.
struct FakeEngine final : HitScheduler::Engine
{
    struct Start
    {
        int slot, layer, index;
        float gain;
    };

    float windowPeak (int back, float initial) const noexcept VANTRELO_NONBLOCKING override
    {
        return initial + (float) back;
    }

    bool startVoice (int slot, const LayerSet*, int layer, int index, float gain) noexcept VANTRELO_NONBLOCKING override
    {
        if (! acceptSlot[(size_t) slot])
            return false;
        if (count < (int) starts.size())
            starts[(size_t) count++] = Start { slot, layer, index, gain };
        return true;
    }

    std::array<bool, HitScheduler::numSlots> acceptSlot { true, true, true, true };
    std::array<Start, 64> starts {};
    int count = 0;
};

// A table whose given layers each hold `perLayer` samples, in matrix rows firstRow, firstRow + 1, ...
std::shared_ptr<LayerSet> tableWithLayers (const std::vector<int>& layers, int perLayer = 1, int firstRow = 0)
{
    auto t = std::make_shared<LayerSet>();
    t->layers.resize (12);
    for (auto layer : layers)
    {
        for (int i = 0; i < perLayer; ++i)
        {
            auto sample = std::make_shared<SampleLayer>();
            sample->buffer.setSize (1, 16);
            sample->numChannels = 1;
            sample->numFrames = 16;
            t->layers[(size_t) layer].samples.push_back (sample);
            t->layers[(size_t) layer].rows.push_back (firstRow + i);
        }
    }
    return t;
}

PendingTrigger triggerAt (int64_t onset, float strength)
{
    PendingTrigger t;
    t.onsetIndex = onset;
    t.strength = strength;
    return t;
}

HitScheduler::Promotion promotionAt (int64_t now, int lookBackLimit)
{
    HitScheduler::Promotion at;
    at.now = now;
    at.hitTime = -1;
    at.lookBackLimit = lookBackLimit;
    at.delayLength = 64;
    return at;
}

void fillQueue (HitScheduler& s)
{
    while (! s.triggers().isFull())
        s.triggers().append (triggerAt (1, 0.1f));
}

// The round-robin generator as the scheduler documents it: xorshift32, scaled to the count.
uint32_t referencePick (uint32_t& state, int count)
{
    auto x = state == 0 ? 0x6D2B79F5u : state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return (uint32_t) (((uint64_t) (uint32_t) count * (uint64_t) x) >> 32);
}
} // namespace

//==============================================================================
TEST (HitScheduler, TheCandidateRingKeepsTheNewestAndTakesOnlyLaterOnsets)
{
    HitScheduler s;
    for (int i = 0; i < 200; ++i)
        s.addCandidate (1000 + i, 0.5f, enoughNovelty);

    // A full ring drops its oldest: the newest 127 are held, oldest first.
    ASSERT_EQ (s.candidateCount(), HitScheduler::numCandidates - 1);
    EXPECT_EQ (s.candidate (0).index, 1000 + 200 - (HitScheduler::numCandidates - 1));
    EXPECT_EQ (s.candidate (s.candidateCount() - 1).index, 1199);

    // An onset that does not lie after the newest one ever added is refused, also once the ring is empty.
    EXPECT_EQ (s.addCandidate (1199, 0.5f, enoughNovelty), -1);
    EXPECT_EQ (s.addCandidate (900, 0.5f, enoughNovelty), -1);
    s.clearCandidates();
    EXPECT_FALSE (s.hasCandidates());
    EXPECT_EQ (s.addCandidate (1199, 0.5f, enoughNovelty), -1);
    EXPECT_GE (s.addCandidate (1200, 0.5f, enoughNovelty), 0);
    EXPECT_EQ (s.candidateCount(), 1);

    // The reset forgets that bound.
    s.resetHits();
    EXPECT_FALSE (s.hasCandidates());
    EXPECT_EQ (s.addCandidate (5, 0.25f, enoughNovelty), 0);
    EXPECT_EQ (s.candidate (0).index, 5);
    EXPECT_EQ (s.candidate (0).peak, 0.25f);
}

TEST (HitScheduler, PruningDropsTheCandidatesPastTheHorizonOldestFirst)
{
    HitScheduler s;
    for (const auto onset : { 100, 150, 200, 300 })
        s.addCandidate (onset, 0.5f, enoughNovelty);

    s.pruneCandidates (310, 150);   // 210 and 160 back go, 110 back stays
    ASSERT_EQ (s.candidateCount(), 2);
    EXPECT_EQ (s.candidate (0).index, 200);

    s.pruneCandidates (450, 150);   // exactly at the horizon stays
    ASSERT_EQ (s.candidateCount(), 1);
    EXPECT_EQ (s.candidate (0).index, 300);

    s.pruneCandidates (451, 150);
    EXPECT_FALSE (s.hasCandidates());
}

TEST (HitScheduler, PromotionQueuesTheOldestQualifyingCandidateAndDropsItAndTheOlderOnes)
{
    // Candidates at 1000 (too little novelty), 1010 and 1020, peaks 0.3, 0.4 and 0.5.
    const struct
    {
        const char* what;
        int64_t now;
        int limit;
        bool promoted;
        int64_t onset;    // of the queued trigger
        int heldAfter;    // candidates left in the ring
    } cases[] = {
        { "the oldest within the limit", 1030, 100, true, 1010, 1 },
        { "older ones past the limit are passed over", 1030, 15, true, 1020, 0 },
        { "a candidate after now stops the search", 1005, 100, false, -1, 3 },
        { "none within the limit", 1100, 50, false, -1, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HitScheduler s;
        FakeEngine engine;
        s.addCandidate (1000, 0.3f, 1.0e-4f);
        s.addCandidate (1010, 0.4f, enoughNovelty);
        s.addCandidate (1020, 0.5f, enoughNovelty);

        auto at = promotionAt (c.now, c.limit);
        at.hitTime = 50000;
        at.earliestBlock = 7;
        EXPECT_EQ (s.promote (at, 3, engine), c.promoted);
        EXPECT_EQ (s.candidateCount(), c.heldAfter);
        ASSERT_EQ (s.triggers().size(), c.promoted ? 1 : 0);
        if (! c.promoted)
            continue;

        const auto& t = *s.triggers().front();
        const auto back = c.now - c.onset;
        EXPECT_EQ (t.onsetIndex, c.onset);
        EXPECT_EQ (t.hostTime, 50000 - back);
        EXPECT_EQ (t.dueIndex, c.now + 64 - back);
        EXPECT_EQ (t.strength, (c.onset == 1010 ? 0.4f : 0.5f) + (float) back);   // the engine's window peak
        EXPECT_EQ (t.earliestBlock, 7);
        EXPECT_EQ (t.stamp, 3);
    }

    // Without a host time the trigger has none; with a full queue nothing is promoted.
    {
        HitScheduler s;
        FakeEngine engine;
        s.addCandidate (1000, 0.5f, enoughNovelty);
        ASSERT_TRUE (s.promote (promotionAt (1010, 100), 0, engine));
        EXPECT_EQ (s.triggers().front()->hostTime, -1);
    }
    {
        HitScheduler s;
        FakeEngine engine;
        fillQueue (s);
        s.addCandidate (1000, 0.5f, enoughNovelty);
        EXPECT_FALSE (s.promote (promotionAt (1010, 100), 0, engine));
        EXPECT_EQ (s.candidateCount(), 1);
    }
}

TEST (HitScheduler, AFailedPromotionIsRetriedForTheLookaheadAndKeepsItsStamp)
{
    // The queue frees a place during the retries: the hit is queued with its stamp.
    {
        HitScheduler s;
        FakeEngine engine;
        fillQueue (s);
        s.addCandidate (1000, 0.5f, enoughNovelty);
        ASSERT_FALSE (s.promote (promotionAt (1000, 100), 9, engine));
        s.retryPromotionLater (9, 3);
        EXPECT_TRUE (s.isPromotionPending());

        s.retryPromotion (promotionAt (1001, 100), engine);
        EXPECT_TRUE (s.isPromotionPending());
        s.triggers().pop();
        s.retryPromotion (promotionAt (1002, 100), engine);
        EXPECT_FALSE (s.isPromotionPending());
        ASSERT_TRUE (s.triggers().isFull());
        const auto& queued = s.triggers()[s.triggers().size() - 1];
        EXPECT_EQ (queued.onsetIndex, 1000);
        EXPECT_EQ (queued.stamp, 9);
    }

    // The queue stays full: the last retry gives up and empties the ring (a lookahead of 0 still retries once).
    for (const auto lookahead : { 3, 0 })
    {
        SCOPED_TRACE (lookahead);
        HitScheduler s;
        FakeEngine engine;
        fillQueue (s);
        s.addCandidate (1000, 0.5f, enoughNovelty);
        s.retryPromotionLater (9, lookahead);
        const auto retries = std::max (1, lookahead);
        for (int i = 1; i < retries; ++i)
        {
            s.retryPromotion (promotionAt (1000 + i, 100), engine);
            EXPECT_TRUE (s.isPromotionPending());
            EXPECT_TRUE (s.hasCandidates());
        }
        s.retryPromotion (promotionAt (1000 + retries, 100), engine);
        EXPECT_FALSE (s.isPromotionPending());
        EXPECT_FALSE (s.hasCandidates());
    }

    // The reset drops a waiting retry and the queue.
    {
        HitScheduler s;
        fillQueue (s);
        s.retryPromotionLater (1, 3);
        s.resetHits();
        EXPECT_FALSE (s.isPromotionPending());
        EXPECT_EQ (s.triggers().size(), 0);
    }
}

//==============================================================================
TEST (HitScheduler, RoundRobinsCountForEachSlotAndLayerApart)
{
    HitScheduler s;
    std::vector<int> picks;
    for (int i = 0; i < 4; ++i)
    {
        picks.push_back (s.pickRoundRobin (0, 3, 3, 0));
        picks.push_back (s.pickRoundRobin (1, 3, 3, 0));
        picks.push_back (s.pickRoundRobin (0, 4, 2, 0));
    }
    EXPECT_EQ (picks, (std::vector<int> { 0, 0, 0, 1, 1, 1, 2, 2, 0, 0, 0, 1 }));

    // The reset starts every cycle again.
    s.resetRoundRobins();
    EXPECT_EQ (s.pickRoundRobin (0, 3, 3, 0), 0);
    EXPECT_EQ (s.pickRoundRobin (0, 4, 2, 0), 0);

    // A mode the scheduler does not know plays the first.
    EXPECT_EQ (s.pickRoundRobin (2, 0, 5, 7), 0);
}

TEST (HitScheduler, RandomRoundRobinsFollowTheSeededGenerator)
{
    for (const auto seed : { 0x12345678u, 0u })
    {
        SCOPED_TRACE (seed);
        HitScheduler s;
        s.prepare (seed, 44100.0);
        EXPECT_EQ (s.getRandomState(), seed);

        auto reference = seed;
        for (int i = 0; i < 50; ++i)
        {
            const auto count = 2 + i % 4;
            ASSERT_EQ (s.pickRoundRobin (0, 0, count, 1), (int) referencePick (reference, count)) << i;
            ASSERT_EQ (s.getRandomState(), reference) << i;
        }

        // One sample to choose from takes no random number, in both random modes.
        EXPECT_EQ (s.pickRoundRobin (0, 0, 1, 1), 0);
        EXPECT_EQ (s.pickRoundRobin (0, 1, 1, 2), 0);
        EXPECT_EQ (s.getRandomState(), reference);
    }
}

TEST (HitScheduler, RandomWithoutRepeatAlternatesTwoAndSkipsTheLastPickOfMore)
{
    HitScheduler s;
    s.prepare (0x2545F491u, 44100.0);
    s.resetRoundRobins();   // as the engine's preparation does: no last picks

    // Two samples: the first pick is random, then they alternate without taking random numbers.
    const auto first = s.pickRoundRobin (0, 0, 2, 2);
    const auto state = s.getRandomState();
    EXPECT_NE (state, 0x2545F491u);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ (s.pickRoundRobin (0, 0, 2, 2), (first + i) % 2);
    EXPECT_EQ (s.getRandomState(), state);

    // Three samples: a pick among the two others, numbered past the last pick.
    auto reference = state;
    auto last = s.pickRoundRobin (0, 1, 3, 2);
    referencePick (reference, 3);
    for (int i = 0; i < 30; ++i)
    {
        auto expected = (int) referencePick (reference, 2);
        if (expected >= last)
            ++expected;
        const auto pick = s.pickRoundRobin (0, 1, 3, 2);
        ASSERT_EQ (pick, expected) << i;
        last = pick;
    }

    // The reset forgets the last picks: the next one is random again.
    s.resetRoundRobins();
    const auto before = s.getRandomState();
    s.pickRoundRobin (0, 0, 2, 2);
    EXPECT_NE (s.getRandomState(), before);
}

TEST (HitScheduler, RoundRobinsStartOverAfterTheTimeoutWithoutAVoiceStart)
{
    for (const auto& [rate, length] : { std::pair { 44100.0, 19845 }, std::pair { 48000.0, 21600 }, std::pair { 100.0, 45 } })
    {
        HitScheduler s;
        s.prepare (1u, rate);
        EXPECT_EQ (s.getRoundRobinTimeoutLength(), length);
    }

    const auto advance = [] (HitScheduler& s, int samples, bool resetOnTimeout)
    {
        for (int i = 0; i < samples; ++i)
            s.advanceRoundRobinTimeout (resetOnTimeout);
    };

    // Five samples, so that the cycle does not wrap round.
    HitScheduler s;
    s.prepare (1u, 100.0);   // 45 samples
    EXPECT_EQ (s.pickRoundRobin (0, 0, 5, 0), 0);
    EXPECT_EQ (s.pickRoundRobin (0, 0, 5, 0), 1);

    // One sample short of the timeout: the cycle goes on.
    advance (s, 44, true);
    EXPECT_EQ (s.pickRoundRobin (0, 0, 5, 0), 2);

    // A voice start (the timeout's reset) restarts the count.
    s.resetRoundRobinTimeout();
    advance (s, 44, true);
    EXPECT_EQ (s.pickRoundRobin (0, 0, 5, 0), 3);

    // Without the timeout mode the cycle never starts over.
    advance (s, 1000, false);
    EXPECT_EQ (s.pickRoundRobin (0, 0, 5, 0), 4);

    // The whole timeout: the cycle starts over.
    s.resetRoundRobinTimeout();
    advance (s, 45, true);
    EXPECT_EQ (s.pickRoundRobin (0, 0, 5, 0), 0);
}

//==============================================================================
TEST (HitScheduler, AFirstHitsLevelFollowsItsStrengthLevelingAndCurve)
{
    const struct
    {
        float strength, leveling;
        int numLayers;
        float curve;
        float level, gain, velocity, curved;
    } cases[] = {
        { 0.5f, 0.0f, 12, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f },
        { 2.0f, 0.0f, 12, 0.0f, 1.5f, 1.2f, 1.0f, 1.0f },            // clamped
        { -1.0f, 0.0f, 12, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { 0.5f, 0.5f, 12, 0.0f, 0.5f, 0.67698645f, 0.5f, 0.75f },   // leveling lifts gain and velocity
        { 0.5f, 0.5f, 1, 0.0f, 0.5f, 0.67698645f, 0.5f, 0.5f },     // one layer: the velocity stays
        { 1.5f, 0.5f, 12, 0.0f, 1.5f, 1.0309594f, 1.0f, 1.0f },
        { 1.5f, 0.5f, 1, 0.0f, 1.5f, 1.0f, 1.0f, 1.0f },            // one layer: the gain at most 1
        { 0.5f, 0.0f, 12, 1.0f, 0.5f, 0.5f, 0.5f, 0.96875f },       // 1 - (1 - v)^5
        { 0.5f, 0.0f, 12, 0.5f, 0.5f, 0.5f, 0.5f, 0.875f },         // 1 - (1 - v)^3
        { 0.5f, 0.0f, 12, -1.0f, 0.5f, 0.5f, 0.5f, 0.03125f },      // v^5
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.strength << " leveling " << c.leveling << " layers " << c.numLayers << " curve " << c.curve);
        HitScheduler s;
        const auto level = s.levelHit (c.strength, { c.leveling, c.curve, c.numLayers, 0 });
        EXPECT_FLOAT_EQ (level.level, c.level);
        EXPECT_FLOAT_EQ (level.gain, c.gain);
        EXPECT_FLOAT_EQ (level.velocity, c.velocity);
        EXPECT_FLOAT_EQ (level.curved, c.curved);
    }
}

TEST (HitScheduler, LevelingPullsTowardsAnAverageThatRisesFasterThanItFalls)
{
    const HitScheduler::HitSettings half { 0.5f, 0.0f, 12, 0 };
    {
        // Falling: the average moves 8 % of the way (0.8, then 0.752).
        HitScheduler s;
        EXPECT_FLOAT_EQ (s.levelHit (0.8f, half).level, 0.8f);
        EXPECT_FLOAT_EQ (s.levelHit (0.2f, half).level, 0.5f);
        EXPECT_FLOAT_EQ (s.levelHit (0.2f, half).level, 0.476f);
    }
    {
        // Rising: 28 % of the way (0.2, then 0.368).
        HitScheduler s;
        EXPECT_FLOAT_EQ (s.levelHit (0.2f, half).level, 0.2f);
        EXPECT_FLOAT_EQ (s.levelHit (0.8f, half).level, 0.5f);
        EXPECT_FLOAT_EQ (s.levelHit (0.8f, half).level, 0.584f);
    }
    {
        // The average follows the hits while leveling is off, and full leveling plays it.
        HitScheduler s;
        s.levelHit (0.8f, { 0.0f, 0.0f, 12, 0 });
        EXPECT_FLOAT_EQ (s.levelHit (0.2f, { 1.0f, 0.0f, 12, 0 }).level, 0.8f);

        // The reset forgets it.
        s.resetLeveling();
        EXPECT_FLOAT_EQ (s.levelHit (0.2f, { 1.0f, 0.0f, 12, 0 }).level, 0.2f);
    }
}

TEST (HitScheduler, ALeveledHitNearTheLastPlayedOneKeepsItsGainWithinFourPercent)
{
    // One layer without levels or peaks: the slot plays the leveled gain as it is.
    const auto table = tableWithLayers ({ 0 });
    HitScheduler::SlotViews slots;
    slots[0].table = table.get();
    const HitScheduler::HitSettings half { 0.5f, 0.0f, 12, 0 };

    // 0.5 then 0.6: leveled to 0.5 and 0.55, a ratio of 1.1; the raw gain 0.38937 of the second is held at
    // 96 % of the first's 0.67699 before leveling lifts it.
    for (const auto firstPlays : { true, false })
    {
        SCOPED_TRACE (firstPlays);
        HitScheduler s;
        FakeEngine engine;
        engine.acceptSlot[0] = firstPlays;
        s.playHit (triggerAt (1000, 0.5f), 1000, slots, half, engine);
        engine.acceptSlot[0] = true;
        ASSERT_TRUE (s.playHit (triggerAt (2000, 0.6f), 2000, slots, half, engine).played);
        ASSERT_GE (engine.count, 1);
        const auto raw = firstPlays ? 0.96f * 0.67698645f : 0.70794578f * 0.55f;
        EXPECT_FLOAT_EQ (engine.starts[(size_t) engine.count - 1].gain, raw + (1.0f - raw) * 0.5f);
    }

    // Further apart (0.5 then 0.9, leveled to 0.7: a ratio of 1.4) the gain is not held.
    {
        HitScheduler s;
        FakeEngine engine;
        s.playHit (triggerAt (1000, 0.5f), 1000, slots, half, engine);
        s.playHit (triggerAt (2000, 0.9f), 2000, slots, half, engine);
        ASSERT_EQ (engine.count, 2);
        const auto raw = 0.70794578f * 0.7f;
        EXPECT_FLOAT_EQ (engine.starts[1].gain, raw + (1.0f - raw) * 0.5f);
    }
}

//==============================================================================
TEST (HitScheduler, AHitPlaysOneVoiceOnEveryUnmutedSlotWithSamplesOncePerOnset)
{
    const auto table = tableWithLayers ({ 0 }, 2, 3);   // rows 3 and 4
    const auto empty = std::make_shared<LayerSet>();
    HitScheduler::SlotViews slots;
    slots[0].table = table.get();
    slots[0].muted = true;
    slots[1].table = table.get();
    slots[2].table = empty.get();          // a table without layers
    slots[3].table = table.get();
    const HitScheduler::HitSettings settings { 0.0f, 0.0f, 12, 0 };

    HitScheduler s;
    FakeEngine engine;
    const auto played = s.playHit (triggerAt (1000, 0.5f), 5000, slots, settings, engine);
    EXPECT_TRUE (played.played);
    EXPECT_EQ (played.onset, 1000);
    EXPECT_EQ (played.layer, 0);
    EXPECT_EQ (played.row, 3);               // the matrix row of the first round robin
    EXPECT_FLOAT_EQ (played.velocity, 0.5f);
    ASSERT_EQ (engine.count, 2);
    EXPECT_EQ (engine.starts[0].slot, 1);
    EXPECT_EQ (engine.starts[1].slot, 3);
    EXPECT_EQ (s.getLastTriggeredOnset(), 1000);

    // The same onset again plays nothing; an unknown onset is the current sample.
    EXPECT_FALSE (s.playHit (triggerAt (1000, 0.5f), 5001, slots, settings, engine).played);
    EXPECT_EQ (engine.count, 2);
    const auto now = s.playHit (triggerAt (-1, 0.5f), 5002, slots, settings, engine);
    EXPECT_TRUE (now.played);
    EXPECT_EQ (now.onset, 5002);
    EXPECT_EQ (now.row, 4);                  // slot 1's second round robin
    EXPECT_EQ (s.getLastTriggeredOnset(), 5002);

    // The first slot whose voice starts is the one the display shows.
    engine.acceptSlot[1] = false;
    const auto keep = tableWithLayers ({ 0 }, 1, 2);
    slots[3].table = keep.get();
    const auto later = s.playHit (triggerAt (6000, 0.5f), 6000, slots, settings, engine);
    EXPECT_TRUE (later.played);
    EXPECT_EQ (later.row, 2);

    // No voice starts: the hit did not play and its onset may still play.
    engine.acceptSlot = { false, false, false, false };
    EXPECT_FALSE (s.playHit (triggerAt (7000, 0.5f), 7000, slots, settings, engine).played);
    EXPECT_EQ (s.getLastTriggeredOnset(), 6000);
    engine.acceptSlot = { true, true, true, true };
    EXPECT_TRUE (s.playHit (triggerAt (7000, 0.5f), 7001, slots, settings, engine).played);
}

TEST (HitScheduler, OnlyAStartedVoiceHoldsOffTheRoundRobinTimeout)
{
    const auto table = tableWithLayers ({ 0 }, 3);
    HitScheduler::SlotViews slots;
    slots[0].table = table.get();
    const HitScheduler::HitSettings settings { 0.0f, 0.0f, 12, 0 };
    const auto advance = [] (HitScheduler& s, int samples)
    {
        for (int i = 0; i < samples; ++i)
            s.advanceRoundRobinTimeout (true);
    };

    for (const auto secondStarts : { true, false })
    {
        SCOPED_TRACE (secondStarts);
        HitScheduler s;
        FakeEngine engine;
        s.prepare (1u, 100.0);   // 45 samples
        s.playHit (triggerAt (1000, 0.5f), 1000, slots, settings, engine);
        advance (s, 44);
        engine.acceptSlot[0] = secondStarts;
        s.playHit (triggerAt (2000, 0.5f), 2000, slots, settings, engine);   // round robin 1, started or not
        engine.acceptSlot[0] = true;
        advance (s, 44);
        s.playHit (triggerAt (3000, 0.5f), 3000, slots, settings, engine);
        EXPECT_EQ (engine.starts[(size_t) engine.count - 1].index, secondStarts ? 2 : 0);
    }
}

TEST (HitScheduler, AnAuditionPlaysTheFilledLayerNearestToItsCellWithinTheRange)
{
    const auto table = tableWithLayers ({ 2, 5, 9 });
    const struct
    {
        float rangeStart, rangeEnd;
        int layer, expected;
    } cases[] = {
        { 0.0f, 1.0f, 0, 2 },    // below the span: its first filled layer
        { 0.0f, 1.0f, 11, 9 },   // above: its last
        { 0.0f, 1.0f, 5, 5 },
        { 0.0f, 1.0f, 6, 5 },    // nearest, the lower one first
        { 0.0f, 1.0f, 7, 5 },
        { 0.0f, 1.0f, 8, 9 },
        { 0.5f, 1.0f, 0, 9 },    // the range's part of the span is layers 6..9
        { 0.0f, 0.25f, 11, 2 },  // layers 2..3
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rangeStart << ".." << c.rangeEnd << " layer " << c.layer);
        HitScheduler::SlotView slot;
        slot.table = table.get();
        slot.rangeStart = c.rangeStart;
        slot.rangeEnd = c.rangeEnd;
        EXPECT_EQ (HitScheduler::auditionLayer (slot, 12, c.layer), c.expected);
    }

    const auto empty = std::make_shared<LayerSet>();
    HitScheduler::SlotView slot;
    slot.table = empty.get();
    EXPECT_EQ (HitScheduler::auditionLayer (slot, 12, 3), -1);
    slot.table = table.get();
    EXPECT_EQ (HitScheduler::auditionLayer (slot, 0, 3), -1);
}
