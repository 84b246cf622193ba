// Pending triggers: the queue of accepted hits that wait until their onset leaves the delay line.
// Voices, round robins, leveling, audition and preview are hooks here that triggering fills in.
#include "processor/NewProjectAudioProcessor.h"
#include "samples/PlaybackTables.h"

const NewProjectAudioProcessor::PendingTrigger* NewProjectAudioProcessor::frontPendingTrigger() const noexcept
{
    return pendingCount > 0 ? &pendingTriggers[(size_t) pendingHead] : nullptr;
}

void NewProjectAudioProcessor::popPendingTrigger() noexcept
{
    if (pendingCount <= 0)
        return;

    pendingTriggers[(size_t) pendingHead] = PendingTrigger {};
    pendingHead = (pendingHead + 1) % numPendingTriggers;
    --pendingCount;
}

void NewProjectAudioProcessor::clearPendingTriggers() noexcept
{
    pendingTriggers.fill (PendingTrigger {});
    pendingHead = 0;
    pendingTail = 0;
    pendingCount = 0;
}

bool NewProjectAudioProcessor::appendPendingTrigger (const PendingTrigger& trigger) noexcept
{
    if (pendingCount >= numPendingTriggers)
        return false;

    pendingTriggers[(size_t) pendingTail] = trigger;
    pendingTail = (pendingTail + 1) % numPendingTriggers;
    ++pendingCount;
    return true;
}

void NewProjectAudioProcessor::servePendingTriggers (float rawPeak)
{
    // 1. Every waiting trigger takes the loudest raw peak seen since it was queued.
    for (int i = 0; i < pendingCount; ++i)
    {
        auto& entry = pendingTriggers[(size_t) ((pendingHead + i) % numPendingTriggers)];
        entry.strength = std::max (entry.strength, rawPeak);
        raisePublishedHitStrength (entry.stamp, entry.strength);
    }

    // 3. Only the front can fire, at most one trigger per sample.
    const auto* front = frontPendingTrigger();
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
        return;
    }

    setPublishedHitFlags (trigger.stamp, true);
    triggerSlotsForHit (trigger);
}

//==============================================================================
// Hooks that triggering fills in.

void NewProjectAudioProcessor::triggerSlotsForHit (const PendingTrigger&)
{
    // No voices yet: the hit leaves the queue without sound.
    popPendingTrigger();
}

void NewProjectAudioProcessor::resetVoices()
{
}

void NewProjectAudioProcessor::clearRoundRobinState()
{
}

void NewProjectAudioProcessor::resetLevelingState()
{
    levelAverage = 0.0f;
    levelAverageValid = false;
    lastHitLevel = 0.0f;
    lastHitGain = 0.0f;
    lastHitValid = false;
}

void NewProjectAudioProcessor::advanceRoundRobinTimeout()
{
}

void NewProjectAudioProcessor::resetRoundRobinTimeout()
{
}

void NewProjectAudioProcessor::cancelPendingAudition()
{
}

void NewProjectAudioProcessor::takeAuditionRequest()
{
}

void NewProjectAudioProcessor::takePreview()
{
}

void NewProjectAudioProcessor::servePreviewHandOff()
{
}

void NewProjectAudioProcessor::mixVoices (float& wetL, float& wetR)
{
    wetL = 0.0f;
    wetR = 0.0f;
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
