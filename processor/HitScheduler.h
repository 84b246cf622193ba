#pragma once

#include "processor/HitCandidate.h"
#include "processor/PendingTrigger.h"
#include "processor/TriggerQueue.h"
#include "realtime/RealtimeSafety.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace vantrelo
{
struct LayerSet;   // samples/PlaybackTables.h
}

namespace vantrelo::engine
{
// The hit scheduler: what happens to a hit between the detector's acceptance and the voices. It keeps the
// ring of hit candidates and promotes the accepted one into the queue of pending triggers (retrying while
// the queue is full), remembers the onset of the last hit that played, levels each hit's strength towards
// the average of the earlier ones, picks each slot's velocity layer and round robin, and resets the round
// robins after a pause without voice starts. The slots' playback tables, mutes and velocity ranges come in
// as a view for each hit (the slot bank keeps them); voices start through the Engine the caller passes.
// Audio thread only, apart from prepare on the host's preparation thread and the views for tools and tests
// between blocks.
class HitScheduler
{
public:
    static constexpr int numCandidates = 128;
    static constexpr int numSlots = 4;
    static constexpr int numVelocityLayers = 12;
    static constexpr int numRoundRobins = 5;

    // What the scheduler asks of the engine around it.
    class Engine
    {
    public:
        virtual ~Engine() = default;
        // [audio thread] The largest raw input peak around `back` samples ago (at least `initial`): the
        // strength a promoted hit starts with.
        virtual float windowPeak (int back, float initial) const noexcept VANTRELO_NONBLOCKING = 0;
        // [audio thread] Starts sample `index` of the table's layer on a voice of the slot at `gain`;
        // false when no voice started.
        virtual bool startVoice (int slot, const LayerSet* table, int layer, int index, float gain) noexcept VANTRELO_NONBLOCKING = 0;
    };

    //==============================================================================
    // Hit candidates: a ring of at most numCandidates - 1 placed onsets, oldest first.

    // [audio thread] Adds an onset after the newest one; returns its place in the ring, or -1 when the
    // onset does not lie after the newest onset ever added. A full ring drops its oldest candidate.
    int addCandidate (int64_t index, float peak, float novelty) noexcept VANTRELO_NONBLOCKING;
    // [audio thread] Drops the oldest candidates that lie more than `horizon` samples before `now`
    // (and empty ones), up to the first that does not.
    void pruneCandidates (int64_t now, int64_t horizon) noexcept VANTRELO_NONBLOCKING;
    // [audio thread] Empties the ring (the newest onset ever added stays the bound of addCandidate).
    void clearCandidates() noexcept VANTRELO_NONBLOCKING { candidateHead = candidateTail; }
    // [audio thread, or between blocks]
    bool hasCandidates() const noexcept { return candidateHead != candidateTail; }
    int candidateCount() const noexcept { return (candidateTail - candidateHead + numCandidates) % numCandidates; }
    // [audio thread, or between blocks] The i-th held candidate, oldest first (i below candidateCount()).
    const HitCandidate& candidate (int i) const noexcept
    {
        return candidates[(size_t) ((candidateHead + i) % numCandidates)];
    }

    // Where the engine stands when a candidate is promoted.
    struct Promotion
    {
        int64_t now = 0;           // the current sample index
        int64_t hitTime = -1;      // the current sample's host time, -1 when unknown
        int lookBackLimit = 0;     // a candidate further back than this is passed over
        int delayLength = 1;       // the trigger is due when its onset leaves the delay line of this length
        int earliestBlock = 0;     // the trigger does not fire before this block
    };
    // [audio thread] Queues the oldest candidate that lies at most lookBackLimit samples back and has
    // enough novelty as a pending trigger (stamp: its published hit's registry stamp), dropping it and every
    // older one from the ring. False when the queue is full, a candidate lies after `now`, or none qualifies.
    bool promote (const Promotion& at, int stamp, const Engine& engine) noexcept VANTRELO_NONBLOCKING;
    // [audio thread] After a failed promotion: retries it on each of the next `lookaheadLength` samples
    // (at least one), keeping the stamp.
    void retryPromotionLater (int stamp, int lookaheadLength) noexcept VANTRELO_NONBLOCKING;
    // [audio thread] A promotion waits for a retry.
    bool isPromotionPending() const noexcept { return promotionPending; }
    // [audio thread] One retry; the last one that fails empties the ring and gives up.
    void retryPromotion (const Promotion& at, const Engine& engine) noexcept VANTRELO_NONBLOCKING;

    //==============================================================================
    // Pending triggers and the hits that play.

    // [audio thread] The queue of accepted hits waiting for their onset to leave the delay line.
    TriggerQueue& triggers() noexcept { return pendingTriggers; }
    // [audio thread, or between blocks]
    const TriggerQueue& triggers() const noexcept { return pendingTriggers; }
    // [audio thread, or between blocks] The onset of the last hit that played, -1 when none.
    int64_t getLastTriggeredOnset() const noexcept { return lastTriggeredOnset; }

    // One slot as a hit sees it.
    struct SlotView
    {
        const LayerSet* table = nullptr;   // the block's playback table (null: nothing to play)
        bool muted = false;
        float rangeStart = 0.0f;           // the slot's velocity range, clamped to 0..1 here
        float rangeEnd = 1.0f;
    };
    using SlotViews = std::array<SlotView, numSlots>;

    // The block's values that a hit plays with.
    struct HitSettings
    {
        float leveling = 0.0f;        // 0..1
        float velocityCurve = 0.0f;   // -1..1
        int numLayers = 0;            // 12 when any slot has samples, else 0
        int rrMode = 0;               // 0 cycle, 1 random, 2 random without repeating the last pick
    };

    // A hit's level after leveling.
    struct Level
    {
        float level = 0.0f;      // the leveled strength, 0..1.5
        float gain = 0.0f;       // the voices' gain before the slots' compensation
        float velocity = 0.0f;   // the leveled strength as a velocity 0..1, before the curve
        float curved = 0.0f;     // the velocity through the curve: where the hit lies in the slots' spans
    };
    // [audio thread] Levels a hit of the given strength and takes it into the running average.
    Level levelHit (float strength, const HitSettings& settings) noexcept VANTRELO_NONBLOCKING;
    // [audio thread] Forgets the earlier hits' average and the last played hit.
    void resetLeveling() noexcept VANTRELO_NONBLOCKING;

    // What a hit played.
    struct PlayedHit
    {
        bool played = false;     // false: its onset had played already, or no voice started
        int64_t onset = -1;
        int layer = 0;           // the first started voice's layer and matrix row
        int row = 0;
        float velocity = 0.0f;   // Level::velocity
    };
    // [audio thread] Plays a due trigger (its onset, when unknown: `now`): once per onset, every unmuted
    // slot with samples starts one voice at the layer its velocity range gives and the round robin its mode
    // picks. The caller pops the trigger.
    PlayedHit playHit (const PendingTrigger& trigger, int64_t now, const SlotViews& slots, const HitSettings& settings,
                       Engine& engine) noexcept VANTRELO_NONBLOCKING;

    // [audio thread or host preparation thread] Empties the candidates and the queue, drops a retry, and
    // forgets the last played onset and the leveling; the round robins keep their state.
    void resetHits() noexcept VANTRELO_NONBLOCKING;

    //==============================================================================
    // Layer choice, on a slot's playback table with `numLayers` layers.

    // [any thread] The layers the slot's velocity range spans: the range's part of the table's filled layers.
    static void velocityLayerSpan (const SlotView& slot, int numLayers, int& lo, int& hi) noexcept VANTRELO_NONBLOCKING;
    // [any thread] The first / last filled layer within lo..hi, -1 when none.
    static int firstFilledLayerInRange (const LayerSet* table, int numLayers, int lo, int hi) noexcept VANTRELO_NONBLOCKING;
    static int lastFilledLayerInRange (const LayerSet* table, int numLayers, int lo, int hi) noexcept VANTRELO_NONBLOCKING;
    // [any thread] The filled layer nearest to target within lo..hi (below first on a tie), -1 when none.
    static int findNearestFilledLayer (const LayerSet* table, int numLayers, int target, int lo, int hi) noexcept VANTRELO_NONBLOCKING;
    // [any thread] The matrix row of the layer's index-th playable sample (clamped to 0..4).
    static int matrixRowOfRoundRobin (const LayerSet* table, int numLayers, int layer, int index) noexcept VANTRELO_NONBLOCKING;
    // [any thread] The layer an audition of `layer` plays within the slot's velocity range, -1 when none.
    static int auditionLayer (const SlotView& slot, int numLayers, int layer) noexcept VANTRELO_NONBLOCKING;

    //==============================================================================
    // Round robins: a counter and the last pick for each slot and layer, a shared random generator.

    // [host preparation thread] Seeds the random generator and sets the timeout to 0.45 s at the rate.
    void prepare (uint32_t randomSeed, double sampleRate) noexcept;
    // [audio thread] The round robin (0 .. count - 1) of the slot's layer for the next hit, in the mode.
    int pickRoundRobin (int slot, int layer, int count, int mode) noexcept VANTRELO_NONBLOCKING;
    // [audio thread or host preparation thread] Every counter and last pick back to the start; the timeout too.
    void resetRoundRobins() noexcept VANTRELO_NONBLOCKING;
    // [audio thread] A voice started: the timeout starts again.
    void resetRoundRobinTimeout() noexcept VANTRELO_NONBLOCKING { roundRobinTimeout = 0; }
    // [audio thread] One sample passes; with resetOnTimeout, the round robins start over once the timeout's
    // length has passed without a voice start.
    void advanceRoundRobinTimeout (bool resetOnTimeout) noexcept VANTRELO_NONBLOCKING;
    // [any thread, between blocks] The random generator's state, and the timeout's length in samples.
    uint32_t getRandomState() const noexcept { return roundRobinRandom; }
    int getRoundRobinTimeoutLength() const noexcept { return roundRobinTimeoutLength; }

private:
    uint32_t nextRandomPick (int count) noexcept VANTRELO_NONBLOCKING;

    // Hit candidates: a ring from candidateHead (oldest) to candidateTail (next free).
    std::array<HitCandidate, numCandidates> candidates {};
    int candidateHead = 0;
    int candidateTail = 0;
    int64_t lastAddedCandidateIndex = -1;
    bool promotionPending = false;
    int promotionRetryCount = 0;
    int promotionStamp = 0;

    // Pending triggers and what triggering remembers between hits.
    TriggerQueue pendingTriggers;
    int64_t lastTriggeredOnset = -1;
    float levelAverage = 0.0f;
    bool levelAverageValid = false;
    float lastHitLevel = 0.0f;
    float lastHitGain = 0.0f;
    bool lastHitValid = false;

    // Round robins.
    std::array<std::array<unsigned int, numVelocityLayers>, numSlots> roundRobinCounters {};
    std::array<std::array<int, numVelocityLayers>, numSlots> roundRobinLastPick {};
    uint32_t roundRobinRandom = 0x9e3779b9u;
    int roundRobinTimeout = 0;
    int roundRobinTimeoutLength = 19845;  // samples without a voice start before a timeout reset (0.45 s)
};

// The per-sample steps are defined here, so that the engine's per-sample loop inlines them.
forcedinline void HitScheduler::pruneCandidates (int64_t now, int64_t horizon) noexcept
{
    while (candidateHead != candidateTail)
    {
        const auto& oldest = candidates[(size_t) candidateHead];
        if (oldest.index >= 0 && now - oldest.index <= horizon)
            break;
        candidateHead = (candidateHead + 1) % numCandidates;
    }
}

forcedinline void HitScheduler::advanceRoundRobinTimeout (bool resetOnTimeout) noexcept
{
    roundRobinTimeout = std::min (roundRobinTimeout + 1, 2147483646);
    if (resetOnTimeout && roundRobinTimeout >= roundRobinTimeoutLength)
        resetRoundRobins();
}
} // namespace vantrelo::engine
