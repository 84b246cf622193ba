// Pending triggers: the queue of accepted hits that wait until their onset leaves the delay line.
// Voices, round robins, leveling, audition and preview are hooks here that triggering fills in.
#include "processor/NewProjectAudioProcessor.h"
#include "samples/PlaybackTables.h"
#include "platform/PlatformClock.h"

#include <algorithm>
#include <cmath>

const NewProjectAudioProcessor::PendingTrigger* NewProjectAudioProcessor::frontPendingTrigger() const noexcept
{
    return pendingTriggers.front();
}

void NewProjectAudioProcessor::popPendingTrigger() noexcept
{
    pendingTriggers.pop();
}

void NewProjectAudioProcessor::clearPendingTriggers() noexcept
{
    pendingTriggers.clear();
}

bool NewProjectAudioProcessor::appendPendingTrigger (const PendingTrigger& trigger) noexcept
{
    return pendingTriggers.append (trigger);
}

bool NewProjectAudioProcessor::queueHit (int64_t onsetIndex, float strength) noexcept
{
    PendingTrigger trigger;
    trigger.onsetIndex = onsetIndex;
    trigger.dueIndex = onsetIndex + lookaheadLength;
    trigger.strength = strength;
    trigger.earliestBlock = (int) blockCounter;
    return appendPendingTrigger (trigger);
}

void NewProjectAudioProcessor::serveWaitingTriggers (float rawPeak)
{
    // 1. Every waiting trigger takes the loudest raw peak seen since it was queued.
    for (int i = 0; i < pendingTriggers.size(); ++i)
    {
        auto& entry = pendingTriggers[i];
        entry.strength = std::max (entry.strength, rawPeak);
        raisePublishedHitStrength (entry.stamp, entry.strength);
    }

    // 2. The display shows the strength of the front trigger.
    const auto* front = frontPendingTrigger();
    frontTriggerStrength = front != nullptr ? front->strength : 0.0f;

    // 3. Only the front can fire, at most one trigger per sample.
    if (front == nullptr)
        return;

    const auto due = front->dueIndex >= 0 && sampleIndex >= front->dueIndex
                     && (uint32_t) blockCounter >= (uint32_t) front->earliestBlock;
    if (! due)
        return;

    // 4. Played, suppressed as bleed, or dropped when nothing can play.
    const auto trigger = *front;
    if (! block.anySamples)
    {
        popPendingTrigger();
        return;
    }

    if (isBleedFromLinkedInstance (trigger.hostTime, trigger.strength))
    {
        setPublishedHitFlags (trigger.stamp, false);
        popPendingTrigger();
        frontTriggerStrength = 0.0f;
        return;
    }

    setPublishedHitFlags (trigger.stamp, true);
    triggerSlotsForHit (trigger);
}

//==============================================================================
// Layer choice.

bool NewProjectAudioProcessor::isFilledLayer (const LayerSet* table, int layer) const noexcept
{
    return vantrelo::engine::VoiceBank::isFilledLayer (table, layer);
}

void NewProjectAudioProcessor::velocityLayerSpan (int slot, const LayerSet* table, int& lo, int& hi) const noexcept
{
    const auto n = block.numLayers;
    if (n < 1)
    {
        lo = 0;
        hi = std::max (0, n - 1);
        return;
    }

    int first = -1, last = -1;
    for (int layer = 0; layer < n; ++layer)
    {
        if (isFilledLayer (table, layer))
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

    const auto s = (size_t) juce::jlimit (0, numSlots - 1, slot);
    const auto span = std::max (1, count);
    const auto a = juce::roundToInt ((float) span * juce::jlimit (0.0f, 1.0f, slotVelocityRangeStart[s].load (std::memory_order_relaxed)));
    const auto b = juce::roundToInt ((float) span * juce::jlimit (0.0f, 1.0f, slotVelocityRangeEnd[s].load (std::memory_order_relaxed)));
    lo = a < 0 ? start : start + std::min (std::max (0, count - 1), a);
    hi = start - 1 + juce::jlimit (lo - start + 1, std::max (lo - start + 1, span), b);
}

int NewProjectAudioProcessor::firstFilledLayerInRange (const LayerSet* table, int lo, int hi) const noexcept
{
    const auto n = block.numLayers;
    if (n <= 0)
        return -1;

    const auto from = juce::jlimit (0, n - 1, lo);
    const auto to = std::max (from, std::min (hi, n - 1));
    for (int layer = from; layer <= to; ++layer)
        if (isFilledLayer (table, layer))
            return layer;
    return -1;
}

int NewProjectAudioProcessor::lastFilledLayerInRange (const LayerSet* table, int lo, int hi) const noexcept
{
    const auto n = block.numLayers;
    if (n <= 0)
        return -1;

    const auto bottom = juce::jlimit (0, n - 1, lo);
    const auto from = std::max (bottom, std::min (hi, n - 1));
    for (int layer = from; layer >= bottom; --layer)
        if (isFilledLayer (table, layer))
            return layer;
    return -1;
}

int NewProjectAudioProcessor::findNearestFilledLayer (const LayerSet* table, int target, int lo, int hi) const noexcept
{
    const auto n = block.numLayers;
    if (n <= 0)
        return -1;

    const auto low = juce::jlimit (0, n - 1, lo);
    const auto high = juce::jlimit (low, n - 1, hi);
    const auto t = juce::jlimit (low, high, target);
    if (isFilledLayer (table, t))
        return t;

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

int NewProjectAudioProcessor::matrixRowOfRoundRobin (const LayerSet* table, int layer, int index) const noexcept
{
    auto row = index;
    const auto n = block.numLayers;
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

//==============================================================================
// Round robins.

void NewProjectAudioProcessor::prepareTriggeringAndDisplay()
{
    roundRobinRandom = (uint32_t) ((uint64_t) vantrelo::platform::wallClockMilliseconds()) ^ 0x9e3779b9u;
    roundRobinTimeoutLength = std::max (1, juce::roundToInt (0.45f * (float) currentSampleRate.load()));
    resetDisplayFifo();
}

uint32_t NewProjectAudioProcessor::nextRandomPick (int count) noexcept
{
    auto x = roundRobinRandom;
    if (x == 0)
        x = 0x6D2B79F5u;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    roundRobinRandom = x;
    return (uint32_t) (((uint64_t) (uint32_t) std::max (0, count) * (uint64_t) x) >> 32);
}

int NewProjectAudioProcessor::pickRoundRobin (int slot, int layer, int count) noexcept
{
    auto& counter = roundRobinCounters[(size_t) slot][(size_t) layer];
    auto& lastPick = roundRobinLastPick[(size_t) slot][(size_t) layer];

    int k = 0;
    switch (block.rrMode)
    {
        case 0:
            k = (int) (counter % (unsigned int) count);
            ++counter;
            break;
        case 1:
            k = count > 1 ? (int) nextRandomPick (count) : 0;
            break;
        case 2:
        {
            const auto last = lastPick;
            if (count <= 1)
                k = 0;
            else if (last < 0 || last >= count)
                k = (int) nextRandomPick (count);
            else if (count == 2)
                k = last == 0 ? 1 : 0;
            else
            {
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

    lastPick = k;
    return k;
}

void NewProjectAudioProcessor::clearRoundRobinState()
{
    for (auto& counters : roundRobinCounters)
        counters.fill (0u);
    for (auto& picks : roundRobinLastPick)
        picks.fill (-1);
    roundRobinTimeout = 0;
}

void NewProjectAudioProcessor::resetRoundRobinTimeout()
{
    roundRobinTimeout = 0;
}

//==============================================================================
// Hits.

void NewProjectAudioProcessor::triggerSlotsForHit (const PendingTrigger& trigger)
{
    // 1. An onset plays once.
    const auto onset = trigger.onsetIndex < 0 ? sampleIndex : trigger.onsetIndex;
    if (lastTriggeredOnset >= 0 && onset - lastTriggeredOnset < 1)
    {
        popPendingTrigger();
        return;
    }

    const auto numLayers = block.numLayers;

    // 2. Leveling pulls the strength towards the average of earlier hits.
    const auto b = block.leveling;
    const auto d0 = juce::jlimit (0.0f, 1.5f, trigger.strength);
    auto d = d0;
    if (levelAverageValid)
    {
        if (b > 0.0f)
            d = d + b * (levelAverage - d);
        levelAverage += (d0 - levelAverage) * (d0 > levelAverage ? 0.28f : 0.08f);
    }
    else
    {
        levelAverage = d0;
        levelAverageValid = true;
    }
    const auto e = juce::jlimit (0.0f, 1.5f, d);

    // 3. Gain.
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
            if (ratio >= 0.88f && ratio <= 1.14f)
                gain = juce::jlimit (0.96f * lastHitGain, 1.04f * lastHitGain, gain);
        }
        if (numLayers > 1)
            gain += (1.0f - gain) * b;
        else
            gain = (1.0f - b) * juce::jlimit (0.0f, 1.0f, gain) + b;
    }

    // 4. Velocity and curve.
    const auto P = juce::jlimit (0.0f, 1.0f, e);
    auto velocity = numLayers > 1 ? juce::jlimit (0.0f, 1.0f, P + (1.0f - P) * b) : P;
    const auto c = juce::jlimit (-1.0f, 1.0f, block.velocityCurve);
    if (std::abs (c) >= 1.0e-4f)
    {
        const auto power = 4.0f * std::abs (c) + 1.0f;
        velocity = c > 0.0f ? 1.0f - std::pow (1.0f - velocity, power) : std::pow (velocity, power);
    }

    // 5. Every unmuted slot with samples plays one sample.
    bool started = false;
    int firstLayer = 0, firstRow = 0;
    float firstGain = 0.0f;
    for (int s = 0; s < numSlots; ++s)
    {
        if (slotMuted[(size_t) s].load (std::memory_order_relaxed))
            continue;

        const auto* table = getBlockLayerSet (s);
        if (table == nullptr || table->layers.empty())
            continue;

        const auto tableLayers = (int) table->layers.size();
        int lo = 0, hi = 0;
        velocityLayerSpan (s, table, lo, hi);
        const auto target = (float) lo + (float) (hi - lo) * velocity;
        const auto t = juce::roundToInt (target);

        int layer = -1;
        if (t < lo || std::min (hi, t) <= lo)
            layer = firstFilledLayerInRange (table, lo, hi);
        else if (t < hi)
            layer = findNearestFilledLayer (table, t, lo, hi);
        else
            layer = lastFilledLayerInRange (table, lo, hi);
        if (layer < 0 || layer >= tableLayers)
            continue;

        // Level or peak compensation.
        auto slotGain = gain;
        const auto n = std::max (1, numLayers);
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
            if ((int) table->layerPeaks.size() == tableLayers && table->layerPeaks[(size_t) layer] > 1.0e-4f)
                slotGain = gain * juce::jlimit (0.5f, 16.0f, 1.0f / table->layerPeaks[(size_t) layer]);
        }

        // Round robin.
        const auto m = (int) table->layers[(size_t) layer].samples.size();
        if (m <= 0)
            continue;
        const auto k = pickRoundRobin (s, std::min (layer, numVelocityLayers - 1), m);

        const auto row = matrixRowOfRoundRobin (table, layer, k);
        if (startVoice (s, table, layer, k, slotGain) && ! started)
        {
            started = true;
            firstLayer = layer;
            firstRow = row;
            firstGain = slotGain;
        }
    }

    // 6. and 7.
    if (! started)
    {
        popPendingTrigger();
        return;
    }

    auto& feedback = displayFeed.feedback();
    feedback.layer = firstLayer;
    feedback.row = firstRow;
    feedback.hitIndex = onset;
    feedback.hitStrength = juce::jlimit (0.0f, 1.0f, trigger.strength);
    feedback.hitVelocity = P;
    feedback.triggered = true;

    lastHitLevel = e;
    lastHitGain = firstGain;
    lastHitValid = true;
    lastTriggeredOnset = onset;
    popPendingTrigger();
}

void NewProjectAudioProcessor::resetLevelingState()
{
    levelAverage = 0.0f;
    levelAverageValid = false;
    lastHitLevel = 0.0f;
    lastHitGain = 0.0f;
    lastHitValid = false;
}

//==============================================================================
// Voices.

bool NewProjectAudioProcessor::startVoice (int slot, const LayerSet* table, int layer, int index, float gain)
{
    // The voices play up to the current sample before one of them is taken.
    voiceBank.catchUp (sampleIndex, voiceBlock);
    const auto started = voiceBank.start (slot, table, layer, index, gain, block.numLayers);
    if (! started.started)
        return false;

    const auto s = juce::jlimit (0, numSlots - 1, slot);
    auto& feedback = displayFeed.feedback();
    feedback.voiceStarted = true;
    feedback.hitIndex = sampleIndex;
    feedback.layer = started.layer;
    feedback.row = started.row;
    feedback.slotMask = (uint8_t) (feedback.slotMask | (1u << s));
    feedback.slotLayers[(size_t) s] = started.layer;
    feedback.slotRows[(size_t) s] = started.row;

    roundRobinTimeout = 0;
    return true;
}

void NewProjectAudioProcessor::resetVoices()
{
    voiceBank.reset();
}

void NewProjectAudioProcessor::beginVoiceChunk (int length) noexcept
{
    voiceBank.beginChunk (length, sampleIndex);
}

void NewProjectAudioProcessor::renderVoices (int end) noexcept
{
    voiceBank.render (end, voiceBlock);
}

//==============================================================================
// Audition and preview.

void NewProjectAudioProcessor::cancelPendingAudition()
{
    auditionRequest.pending.store (false, std::memory_order_release);
}

void NewProjectAudioProcessor::takeAuditionRequest()
{
    // While no slot holds samples the request stays pending.
    if (! block.anySamples)
        return;

    if (! auditionRequest.pending.exchange (false, std::memory_order_acq_rel))
        return;

    const auto s = juce::jlimit (0, numSlots - 1, auditionRequest.slot.load (std::memory_order_acquire));
    const auto* table = getBlockLayerSet (s);
    const auto layer = auditionRequest.layer.load (std::memory_order_acquire);
    const auto index = auditionRequest.index.load (std::memory_order_acquire);

    int lo = 0, hi = 0;
    velocityLayerSpan (s, table, lo, hi);
    int L = -1;
    if (layer <= lo)
        L = firstFilledLayerInRange (table, lo, hi);
    else if (layer >= hi)
        L = lastFilledLayerInRange (table, lo, hi);
    else
        L = findNearestFilledLayer (table, juce::jlimit (lo, hi, layer), lo, hi);

    if (L >= 0 && isFilledLayer (table, L))
        startVoice (s, table, L, index, 1.0f);
}

bool NewProjectAudioProcessor::takePlaybackTables()
{
    // One acquire per slot and block; the tables stay valid until the next block's acquire.
    bool anySamples = false;
    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto* table = acquireLayerSet (slot);
        anySamples = anySamples || (table != nullptr && ! table->layers.empty());
    }
    return anySamples;
}

void NewProjectAudioProcessor::takeRequestFlags()
{
    if (resetVoicesRequested.exchange (false))
        resetVoices();
    if (roundRobinResetRequested.exchange (false))
        clearRoundRobinState();
}

//==============================================================================
// The reported tail.

void NewProjectAudioProcessor::updateTailLength (const std::array<std::shared_ptr<const LayerSet>, 4>& tables)
{
    const auto current = currentSampleRate.load();
    const auto rate = current > 0.0 ? current : 44100.0;
    int longest = 0;
    for (const auto& table : tables)
        if (table != nullptr)
            for (const auto& layer : table->layers)
                for (const auto& sample : layer.samples)
                    longest = std::max (longest, sample->buffer.getNumSamples());

    const auto seconds = std::min (30.0, (double) longest / rate);
    if (juce::exactlyEqual (tailLengthSeconds.exchange (seconds), seconds))
        return;

    tailChangePending.store (true);
    if (juce::MessageManager::existsAndIsCurrentThread())
        notifyTailChangeIfPending();
}

void NewProjectAudioProcessor::notifyTailChangeIfPending()
{
    // The framework has no change detail of its own for the tail, and claiming a latency change would
    // mislead listeners that count those: the notification carries no detail, hosts read the tail
    // again when they next ask for it.
    if (tailChangePending.exchange (false))
        updateHostDisplay (ChangeDetails {});
}
