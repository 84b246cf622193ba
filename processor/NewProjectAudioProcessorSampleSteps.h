#pragma once

// The processor's per-sample steps that the audio callback's loops (NewProjectAudioProcessorAudio.cpp)
// call, defined inline so that the loops pay no call for them. Included by that file only.
#include "processor/NewProjectAudioProcessor.h"

forcedinline void NewProjectAudioProcessor::advanceRoundRobinTimeout()
{
    roundRobinTimeout = std::min (roundRobinTimeout + 1, 2147483646);
    if (block.rrReset == 2 && roundRobinTimeout >= roundRobinTimeoutLength)
        clearRoundRobinState();
}

forcedinline void NewProjectAudioProcessor::advanceLinkPublishCooldown()
{
    if (linkEntryIndex >= 0 && publishCooldown > 0)
        --publishCooldown;
}

forcedinline void NewProjectAudioProcessor::detectSample (const DetectorInputs& in, const DetectorMeasurement& measured, int64_t hitTime)
{
    // A hit that still waits for a free pending-trigger slot.
    if (promotionPending)
        retryPromotion (hitTime);

    const vantrelo::engine::TransientDetector::Settings settings { block.thresholdGain, block.effectiveThreshold,
                                                                    block.sensitivityScale, block.holdSamples };
    vantrelo::engine::TransientDetector::Observer* observer = nullptr;
   #if VANTRELO_DEBUG_LOG
    observer = &debugObserver;
   #endif
    vantrelo::engine::TransientDetector::Accepted accepted;
    if (detector.decide (in, measured, detectorPosition(), settings, timing, lastTriggeredOnset, observer, accepted))
        acceptHit (accepted, hitTime);
}

forcedinline void NewProjectAudioProcessor::servePendingTriggers (float rawPeak)
{
    // Without a waiting trigger the display's trigger strength is 0 and nothing fires.
    if (pendingTriggers.size() == 0)
    {
        frontTriggerStrength = 0.0f;
        return;
    }
    serveWaitingTriggers (rawPeak);
}
