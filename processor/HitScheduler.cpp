/*
 * Implements the hit scheduler's audio-thread work, from a placed onset to started voices. Onsets
 * enter a ring of candidates through addCandidate; promote turns the oldest qualifying one into a
 * pending trigger, and retryPromotionLater with retryPromotion keep trying for a counted number of
 * calls while that fails. When a trigger is due, playHit runs levelHit to get a gain and a curved
 * velocity. For each slot it then maps that velocity onto the slot's layer span, snaps to a filled
 * layer, rescales the gain from the table's layer levels or peaks, and picks a round robin before
 * starting a voice through the Engine. The ring's head and tail, the running level average, the
 * last played hit and the per-slot, per-layer round-robin state all persist across calls;
 * resetHits clears everything except the round robins.
 */
#include "processor/HitScheduler.h"
#include "processor/VoiceBank.h"
#include "samples/PlaybackTables.h"

#include <cmath>

namespace vantrelo::engine
{
namespace
{
// promote passes over candidates below this novelty; they are dropped once a later candidate is
// promoted or pruning reaches them.
constexpr float minimumCandidateNovelty = 2.5e-4f;

bool isFilledLayer (const LayerSet* table, int layer) noexcept VANTRELO_NONBLOCKING
{
    return VoiceBank::isFilledLayer (table, layer);
}
} // namespace

//==============================================================================
// Hit candidates.

int HitScheduler::addCandidate (int64_t index, float peak, float novelty) noexcept
{
    // Indices must strictly increase over every add, including onsets already cleared.
    // lastAddedCandidateIndex survives clearCandidates, so a repeated or earlier index returns -1
    // until resetHits sets the bound back to -1.
    if (lastAddedCandidateIndex >= index)
        return -1;

    // One slot stays empty so that head equal to tail means empty. For example, head 5 and tail 4
    // give (4 - 5 + 128) % 128 = 127 held, so the head moves to 6 before the tail's slot is
    // overwritten.
    const auto held = (candidateTail - candidateHead + numCandidates) % numCandidates;
    if (held >= numCandidates - 1)
        candidateHead = (candidateHead + 1) % numCandidates;

    const auto position = candidateTail;
    candidates[(size_t) position] = HitCandidate { index, peak, novelty };
    candidateTail = (candidateTail + 1) % numCandidates;
    lastAddedCandidateIndex = index;
    return position;
}

bool HitScheduler::promote (const Promotion& at, int stamp, const Engine& engine) noexcept
{
    // A full queue fails before the ring is touched, so the candidates stay for a retry.
    if (pendingTriggers.isFull())
        return false;

    for (auto position = candidateHead; position != candidateTail; position = (position + 1) % numCandidates)
    {
        const auto entry = candidates[(size_t) position];
        if (entry.index < 0)
            continue;

        const auto back64 = at.now - entry.index;
        // The ring holds increasing indices, so once a candidate lies after now every later one
        // does too, and the search stops instead of skipping.
        if (back64 < 0)
            return false;
        if (back64 > at.lookBackLimit || entry.novelty < minimumCandidateNovelty)
            continue;

        const auto back = (int) back64;
        // Taking this candidate also drops every older one, including those just skipped for age
        // or novelty.
        candidateHead = (position + 1) % numCandidates;

        PendingTrigger trigger;
        trigger.onsetIndex = entry.index;
        // Host time moves back by the same distance: hitTime 10000 and back 300 give 9700, while
        // an unknown time stays -1.
        trigger.hostTime = at.hitTime >= 0 ? at.hitTime - back : (int64_t) -1;
        // With now 1000, delayLength 512 and back 300 the result is 1212, which is the onset at
        // 700 plus the delay length.
        trigger.dueIndex = at.now + at.delayLength - back;
        trigger.strength = engine.windowPeak (back, entry.peak);
        trigger.earliestBlock = at.earliestBlock;
        trigger.stamp = stamp;
        return pendingTriggers.append (trigger);
    }

    return false;
}

void HitScheduler::retryPromotionLater (int stamp, int lookaheadLength) noexcept
{
    promotionPending = true;
    promotionRetryCount = std::max (1, lookaheadLength);
    // The stamp is stored so the retried trigger carries the stamp of the hit whose promotion
    // failed.
    promotionStamp = stamp;
}

void HitScheduler::retryPromotion (const Promotion& at, const Engine& engine) noexcept
{
    if (promote (at, promotionStamp, engine))
    {
        promotionPending = false;
        promotionRetryCount = 0;
        return;
    }

    // The count is decremented first, so a count of 1 gives up at the first failed retry. Emptying
    // the ring keeps stale onsets from being promoted later, while lastAddedCandidateIndex still
    // bounds new adds.
    if (--promotionRetryCount <= 0)
    {
        clearCandidates();
        promotionPending = false;
        promotionRetryCount = 0;
    }
}

void HitScheduler::resetHits() noexcept
{
    candidates.fill (HitCandidate {});
    candidateHead = 0;
    candidateTail = 0;
    // Unlike clearCandidates, this also lifts the add bound, so any index of 0 or more is accepted
    // again.
    lastAddedCandidateIndex = -1;
    promotionPending = false;
    promotionRetryCount = 0;
    promotionStamp = 0;

    pendingTriggers.clear();
    lastTriggeredOnset = -1;
    resetLeveling();
}

//==============================================================================
// Layer choice.

void HitScheduler::velocityLayerSpan (const SlotView& slot, int numLayers, int& lo, int& hi) noexcept
{
    const auto n = numLayers;
    // With no layers (numLayers is 0 when no slot has samples) the span is 0..0.
    if (n < 1)
    {
        lo = 0;
        hi = std::max (0, n - 1);
        return;
    }

    // Only the outer filled layers count; gaps between them stay inside the span. When no layer is
    // filled, the whole 0..n-1 is used.
    int first = -1, last = -1;
    for (int layer = 0; layer < n; ++layer)
    {
        if (isFilledLayer (slot.table, layer))
        {
            if (first < 0)
                first = layer;
            last = layer;
        }
    }

    int start = 0, count = n;
    if (first >= 0)
    {
        start = first;
        count = last - first + 1;
    }
    start = std::min (start, std::max (0, n - 1));
    count = juce::jlimit (1, std::max (1, n - start), count);

    const auto span = std::max (1, count);
    // The range ends scale to the span and round. With filled layers 2..9 (start 2, span 8),
    // rangeStart 0.25 gives a = 2 and rangeEnd 0.75 gives b = 6.
    const auto a = juce::roundToInt ((float) span * juce::jlimit (0.0f, 1.0f, slot.rangeStart));
    const auto b = juce::roundToInt ((float) span * juce::jlimit (0.0f, 1.0f, slot.rangeEnd));
    // In the example, lo = 2 + min (7, 2) = 4.
    lo = a < 0 ? start : start + std::min (std::max (0, count - 1), a);
    // hi is held between lo and the span's last layer: jlimit (3, 8, 6) = 6, so hi = 2 - 1 + 6 =
    // 7, and 4..7 is the middle half of layers 2..9.
    hi = start - 1 + juce::jlimit (lo - start + 1, std::max (lo - start + 1, span), b);
}

int HitScheduler::firstFilledLayerInRange (const LayerSet* table, int numLayers, int lo, int hi) noexcept
{
    const auto n = numLayers;
    if (n <= 0)
        return -1;

    // lo is clamped into the table and hi is cut to n - 1; when hi lies below lo, only `from` is
    // scanned.
    const auto from = juce::jlimit (0, n - 1, lo);
    const auto to = std::max (from, std::min (hi, n - 1));
    for (int layer = from; layer <= to; ++layer)
        if (isFilledLayer (table, layer))
            return layer;
    return -1;
}

int HitScheduler::lastFilledLayerInRange (const LayerSet* table, int numLayers, int lo, int hi) noexcept
{
    const auto n = numLayers;
    if (n <= 0)
        return -1;

    const auto bottom = juce::jlimit (0, n - 1, lo);
    const auto from = std::max (bottom, std::min (hi, n - 1));
    for (int layer = from; layer >= bottom; --layer)
        if (isFilledLayer (table, layer))
            return layer;
    return -1;
}

int HitScheduler::findNearestFilledLayer (const LayerSet* table, int numLayers, int target, int lo, int hi) noexcept
{
    const auto n = numLayers;
    if (n <= 0)
        return -1;

    const auto low = juce::jlimit (0, n - 1, lo);
    const auto high = juce::jlimit (low, n - 1, hi);
    const auto t = juce::jlimit (low, high, target);
    if (isFilledLayer (table, t))
        return t;

    // Each distance checks below before above, so the lower layer wins a tie; the search ends once
    // both sides leave the range. For example, target 5 in 3..7 with only 3 and 7 filled: d = 1
    // checks 4 and 6, then d = 2 returns 3.
    for (int d = 1;; ++d)
    {
        const auto below = t - d;
        const auto above = t + d;
        if (below < low && above > high)
            return -1;
        if (below >= low && isFilledLayer (table, below))
            return below;
        if (above <= high && isFilledLayer (table, above))
            return above;
    }
}

int HitScheduler::matrixRowOfRoundRobin (const LayerSet* table, int numLayers, int layer, int index) noexcept
{
    // Without a matching row entry the index itself is the row. The result is then clamped, so
    // index 7 maps to row 4.
    auto row = index;
    const auto n = numLayers;
    if (table != nullptr && n > 0)
    {
        const auto l = juce::jlimit (0, n - 1, layer);
        if (l < (int) table->layers.size())
        {
            const auto& rows = table->layers[(size_t) l].rows;
            if (index >= 0 && index < (int) rows.size())
                row = rows[(size_t) index];
        }
    }
    return juce::jlimit (0, numRoundRobins - 1, row);
}

int HitScheduler::auditionLayer (const SlotView& slot, int numLayers, int layer) noexcept
{
    int lo = 0, hi = 0;
    velocityLayerSpan (slot, numLayers, lo, hi);
    int chosen = -1;
    // A layer at or below lo takes the first filled layer upward, one at or above hi takes the
    // last filled layer downward, and anything between takes the nearest.
    if (layer <= lo)
        chosen = firstFilledLayerInRange (slot.table, numLayers, lo, hi);
    else if (layer >= hi)
        chosen = lastFilledLayerInRange (slot.table, numLayers, lo, hi);
    else
        chosen = findNearestFilledLayer (slot.table, numLayers, juce::jlimit (lo, hi, layer), lo, hi);

    return chosen >= 0 && isFilledLayer (slot.table, chosen) ? chosen : -1;
}

//==============================================================================
// Round robins.

void HitScheduler::prepare (uint32_t randomSeed, double sampleRate) noexcept
{
    roundRobinRandom = randomSeed;
    // This is 0.45 s in samples, at least 1; at 44100 Hz it gives 19845.
    roundRobinTimeoutLength = std::max (1, juce::roundToInt (0.45f * (float) sampleRate));
}

uint32_t HitScheduler::nextRandomPick (int count) noexcept
{
    auto x = roundRobinRandom;
    // Zero is a fixed point of xorshift, so a zero state is replaced with a nonzero constant
    // before stepping.
    if (x == 0)
        x = 0x6D2B79F5u;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    roundRobinRandom = x;
    // A multiply-shift maps the state onto 0..count - 1 without a modulo: count 5 and x = 2^31
    // give (5 x 2^31) >> 32 = 2.
    return (uint32_t) (((uint64_t) (uint32_t) std::max (0, count) * (uint64_t) x) >> 32);
}

int HitScheduler::pickRoundRobin (int slot, int layer, int count, int mode) noexcept
{
    // slot and layer index the tables directly, so they must be below numSlots and
    // numVelocityLayers; playHit clamps the layer.
    auto& counter = roundRobinCounters[(size_t) slot][(size_t) layer];
    auto& lastPick = roundRobinLastPick[(size_t) slot][(size_t) layer];

    int k = 0;
    switch (mode)
    {
        case 0:
            // Cycle mode uses the counter modulo count, so when a layer's sample count changes the
            // cycle continues from the counter's current value; count must be positive.
            k = (int) (counter % (unsigned int) count);
            ++counter;
            break;
        case 1:
            k = count > 1 ? (int) nextRandomPick (count) : 0;
            break;
        case 2:
        {
            const auto last = lastPick;
            // A pick never repeats the last one when count > 1.
            if (count <= 1)
                k = 0;
            else if (last < 0 || last >= count)
                k = (int) nextRandomPick (count);
            else if (count == 2)
                k = last == 0 ? 1 : 0;
            else
            {
                // The draw comes from count - 1 values, and values at or above last shift up by
                // one: with count 4 and last 2, draws 0, 1 and 2 give 0, 1 and 3.
                k = (int) nextRandomPick (count - 1);
                if (k >= last)
                    ++k;
            }
            break;
        }
        default:
            k = 0;
            break;
    }

    // Every mode records its pick, so mode 2 also avoids a pick that another mode made.
    lastPick = k;
    return k;
}

void HitScheduler::resetRoundRobins() noexcept
{
    for (auto& counters : roundRobinCounters)
        counters.fill (0u);
    for (auto& picks : roundRobinLastPick)
        picks.fill (-1);
    roundRobinTimeout = 0;
}

//==============================================================================
// Hits.

HitScheduler::Level HitScheduler::levelHit (float strength, const HitSettings& settings) noexcept
{
    const auto numLayers = settings.numLayers;

    // Leveling pulls the strength towards the average of earlier hits.
    const auto b = settings.leveling;
    // The strength is clamped to 0..1.5. The first hit seeds the average and is not pulled towards
    // it.
    const auto d0 = juce::jlimit (0.0f, 1.5f, strength);
    auto d = d0;
    if (levelAverageValid)
    {
        if (b > 0.0f)
            d = d + b * (levelAverage - d);
        // The average follows the raw strength, not the pulled one, rising fast and falling
        // slowly: 1.0 moving towards 0.4 becomes 1.0 - 0.6 x 0.08 = 0.952.
        levelAverage += (d0 - levelAverage) * (d0 > levelAverage ? 0.28f : 0.08f);
    }
    else
    {
        levelAverage = d0;
        levelAverageValid = true;
    }
    const auto e = juce::jlimit (0.0f, 1.5f, d);

    // Gain.
    float gain = 0.0f;
    if (b <= 0.0f)
    {
        gain = juce::jlimit (0.0f, 1.2f, e);
    }
    else
    {
        gain = juce::jlimit (0.0f, 1.2f, 0.70794578f * e);
        if (lastHitValid)
        {
            const auto ratio = e / std::max (lastHitLevel, 1.0e-4f);
            // A hit within about -12%..+14% of the last played level keeps its gain within 4% of
            // the last played gain.
            if (ratio >= 0.88f && ratio <= 1.14f)
                gain = juce::jlimit (0.96f * lastHitGain, 1.04f * lastHitGain, gain);
        }
        // Both branches give a gain of 1 at b = 1. With one layer, the gain is first clamped to
        // 0..1 and then blended towards 1.
        if (numLayers > 1)
            gain += (1.0f - gain) * b;
        else
            gain = (1.0f - b) * juce::jlimit (0.0f, 1.0f, gain) + b;
    }

    // Velocity and curve.
    const auto P = juce::jlimit (0.0f, 1.0f, e);
    auto velocity = numLayers > 1 ? juce::jlimit (0.0f, 1.0f, P + (1.0f - P) * b) : P;
    const auto c = juce::jlimit (-1.0f, 1.0f, settings.velocityCurve);
    if (std::abs (c) >= 1.0e-4f)
    {
        const auto power = 4.0f * std::abs (c) + 1.0f;
        // The exponent runs from 1 to 5: c = 0.5 gives power 3, so velocity 0.5 becomes 1 - 0.5^3
        // = 0.875, while c = -0.5 gives 0.125.
        velocity = c > 0.0f ? 1.0f - std::pow (1.0f - velocity, power) : std::pow (velocity, power);
    }

    return { e, gain, P, velocity };
}

void HitScheduler::resetLeveling() noexcept
{
    levelAverage = 0.0f;
    levelAverageValid = false;
    lastHitLevel = 0.0f;
    lastHitGain = 0.0f;
    lastHitValid = false;
}

HitScheduler::PlayedHit HitScheduler::playHit (const PendingTrigger& trigger, int64_t now, const SlotViews& slots,
                                               const HitSettings& settings, Engine& engine) noexcept
{
    PlayedHit result;

    // 1. An onset plays once.
    const auto onset = trigger.onsetIndex < 0 ? now : trigger.onsetIndex;
    result.onset = onset;
    // An onset at or before the last played one returns before any state changes, including the
    // level average.
    if (lastTriggeredOnset >= 0 && onset - lastTriggeredOnset < 1)
        return result;

    const auto numLayers = settings.numLayers;
    const auto b = settings.leveling;

    // 2. to 4. Leveling, gain, velocity and curve.
    const auto level = levelHit (trigger.strength, settings);
    const auto gain = level.gain;
    const auto velocity = level.curved;
    result.velocity = level.velocity;

    // 5. Every unmuted slot with samples plays one sample.
    bool started = false;
    float firstGain = 0.0f;
    for (int s = 0; s < numSlots; ++s)
    {
        const auto& slot = slots[(size_t) s];
        if (slot.muted)
            continue;

        const auto* table = slot.table;
        if (table == nullptr || table->layers.empty())
            continue;

        const auto tableLayers = (int) table->layers.size();
        int lo = 0, hi = 0;
        velocityLayerSpan (slot, numLayers, lo, hi);
        // Velocity places the hit inside lo..hi: lo 4, hi 7 and velocity 0.6 give 5.8, which
        // rounds to 6 and lies strictly inside, so the nearest filled layer to 6 is chosen.
        const auto target = (float) lo + (float) (hi - lo) * velocity;
        const auto t = juce::roundToInt (target);

        int layer = -1;
        if (t < lo || std::min (hi, t) <= lo)
            layer = firstFilledLayerInRange (table, numLayers, lo, hi);
        else if (t < hi)
            layer = findNearestFilledLayer (table, numLayers, t, lo, hi);
        else
            layer = lastFilledLayerInRange (table, numLayers, lo, hi);
        if (layer < 0 || layer >= tableLayers)
            continue;

        // Level or peak compensation.
        auto slotGain = gain;
        const auto n = std::max (1, numLayers);
        // With leveling, the expected level is interpolated at the unrounded target and divided by
        // the chosen layer's own level, within 0.35..2.5. For example, target 5.8 between levels
        // 0.5 and 0.7 expects 0.66; if layer 6 (0.7) plays, the gain scales by about 0.94.
        if (b > 0.001f && numLayers > 1 && (int) table->layerLevels.size() == tableLayers)
        {
            int i0 = 0, i1 = std::min (1, n - 1);
            if (target >= 0.0f)
            {
                i0 = juce::jlimit (0, n - 1, (int) std::floor (target));
                i1 = juce::jlimit (0, n - 1, i0 + 1);
            }
            const auto& levels = table->layerLevels;
            const auto own = levels[(size_t) layer];
            if (own > 1.0e-4f && i0 < tableLayers && i1 < tableLayers)
            {
                const auto expected = levels[(size_t) i0]
                                      + (levels[(size_t) i1] - levels[(size_t) i0]) * juce::jlimit (0.0f, 1.0f, target - (float) i0);
                slotGain = juce::jlimit (0.35f, 2.5f, expected / own) * gain;
            }
        }
        else if (b <= 0.001f)
        {
            // Without leveling, the layer's peak normalises the gain: a peak of 0.25 gives x4,
            // limited to 0.5..16.
            if ((int) table->layerPeaks.size() == tableLayers && table->layerPeaks[(size_t) layer] > 1.0e-4f)
                slotGain = gain * juce::jlimit (0.5f, 16.0f, 1.0f / table->layerPeaks[(size_t) layer]);
        }

        // Round robin.
        const auto m = (int) table->layers[(size_t) layer].samples.size();
        // An empty layer starts nothing and does not advance its round robin.
        if (m <= 0)
            continue;
        const auto k = pickRoundRobin (s, std::min (layer, numVelocityLayers - 1), m, settings.rrMode);

        const auto row = matrixRowOfRoundRobin (table, numLayers, layer, k);
        // Only a started voice resets the round-robin timeout. The first slot that starts one
        // supplies the reported layer and row, and the gain that steadies the next similar hit.
        if (engine.startVoice (s, table, layer, k, slotGain))
        {
            resetRoundRobinTimeout();
            if (! started)
            {
                started = true;
                result.layer = layer;
                result.row = row;
                firstGain = slotGain;
            }
        }
    }

    // 6. and 7.
    if (! started)
        return result;

    result.played = true;
    lastHitLevel = level.level;
    lastHitGain = firstGain;
    lastHitValid = true;
    lastTriggeredOnset = onset;
    return result;
}
} // namespace vantrelo::engine
