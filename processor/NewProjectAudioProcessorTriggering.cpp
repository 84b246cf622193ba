// Pending triggers: the accepted hits that wait until their onset leaves the delay line, played through the
// hit scheduler (processor/HitScheduler.h); voices, audition, the reported tail and the request flags.
#include "processor/NewProjectAudioProcessor.h"
#include "samples/PlaybackTables.h"
#include "platform/PlatformClock.h"

#include <algorithm>
#include <cmath>

bool NewProjectAudioProcessor::queueHit (int64_t onsetIndex, float strength) noexcept
{
    PendingTrigger trigger;
    trigger.onsetIndex = onsetIndex;
    trigger.dueIndex = onsetIndex + delayLength;
    trigger.strength = strength;
    trigger.earliestBlock = (int) blockCounter;
    return scheduler.triggers().append (trigger);
}

void NewProjectAudioProcessor::serveWaitingTriggers (float rawPeak)
{
    // 1. Every waiting trigger takes the loudest raw peak seen since it was queued, in studio mode (and in
    // live mode with blocks longer than the studio lookahead) only until its onset has passed the studio
    // lookahead: a trigger that then waits for its block keeps the strength it would have fired with after
    // a lookahead, and takes nothing of the hits after it.
    auto& pendingTriggers = scheduler.triggers();
    const auto wait = (int64_t) settledWait;
    for (int i = 0; i < pendingTriggers.size(); ++i)
    {
        auto& entry = pendingTriggers[i];
        if (wait > 0 && sampleIndex > entry.dueIndex - wait)
            continue;
        entry.strength = std::max (entry.strength, rawPeak);
        raisePublishedHitStrength (entry.stamp, entry.strength);
    }

    // 2. The display shows the strength of the front trigger.
    const auto* front = pendingTriggers.front();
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
        pendingTriggers.pop();
        return;
    }

    if (isBleedFromLinkedInstance (trigger.hostTime, trigger.strength))
    {
        setPublishedHitFlags (trigger.stamp, false);
        pendingTriggers.pop();
        frontTriggerStrength = 0.0f;
        return;
    }

    setPublishedHitFlags (trigger.stamp, true);
    triggerSlotsForHit (trigger);
}

//==============================================================================
// The slots as the block's hits see them.

vantrelo::engine::HitScheduler::SlotView NewProjectAudioProcessor::blockSlotView (int slot) const noexcept
{
    const auto s = (size_t) juce::jlimit (0, numSlots - 1, slot);
    vantrelo::engine::HitScheduler::SlotView view;
    view.table = getBlockLayerSet (slot);
    view.muted = slotMuted[s].load (std::memory_order_relaxed);
    view.rangeStart = slotVelocityRangeStart[s].load (std::memory_order_relaxed);
    view.rangeEnd = slotVelocityRangeEnd[s].load (std::memory_order_relaxed);
    return view;
}

//==============================================================================
// Preparation.

void NewProjectAudioProcessor::prepareTriggeringAndDisplay()
{
    scheduler.prepare ((uint32_t) ((uint64_t) vantrelo::platform::wallClockMilliseconds()) ^ 0x9e3779b9u, currentSampleRate.load());
    // The queue holds every trigger that can wait at once at this rate, at any block size and in either mode.
    scheduler.triggers().setCapacity (computeTriggerQueueCapacity (currentSampleRate.load()));
    resetDisplayFifo();
}

//==============================================================================
// Hits.

void NewProjectAudioProcessor::triggerSlotsForHit (const PendingTrigger& trigger)
{
    vantrelo::engine::HitScheduler::SlotViews slots;
    for (int s = 0; s < numSlots; ++s)
        slots[(size_t) s] = blockSlotView (s);

    const vantrelo::engine::HitScheduler::HitSettings settings { block.leveling, block.velocityCurve, block.numLayers, block.rrMode };
    const auto played = scheduler.playHit (trigger, sampleIndex, slots, settings, schedulerEngine);
    if (played.played)
    {
        auto& feedback = displayFeed.feedback();
        feedback.layer = played.layer;
        feedback.row = played.row;
        feedback.hitIndex = played.onset;
        feedback.hitStrength = juce::jlimit (0.0f, 1.0f, trigger.strength);
        feedback.hitVelocity = played.velocity;
        feedback.triggered = true;
    }
    scheduler.triggers().pop();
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
    const auto slot = blockSlotView (s);
    const auto layer = auditionRequest.layer.load (std::memory_order_acquire);
    const auto index = auditionRequest.index.load (std::memory_order_acquire);

    const auto chosen = vantrelo::engine::HitScheduler::auditionLayer (slot, block.numLayers, layer);
    if (chosen >= 0 && startVoice (s, slot.table, chosen, index, 1.0f))
        scheduler.resetRoundRobinTimeout();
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
        scheduler.resetRoundRobins();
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
    else
        triggerAsyncUpdate();
}

void NewProjectAudioProcessor::notifyTailChangeIfPending()
{
    // The framework has no change detail of its own for the tail, and claiming a latency change would
    // mislead listeners that count those: the notification carries no detail, hosts read the tail
    // again when they next ask for it.
    if (tailChangePending.exchange (false))
        updateHostDisplay (ChangeDetails {});
}
