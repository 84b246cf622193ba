#pragma once

// The processor's per-sample steps that the audio callback's loops (NewProjectAudioProcessorAudio.cpp)
// call, defined inline so that the loops pay no call for them. Included by that file only.
#include "processor/NewProjectAudioProcessor.h"

forcedinline void NewProjectAudioProcessor::advanceLinkPublishCooldown()
{
    if (linkEntryIndex >= 0 && publishCooldown > 0)
        --publishCooldown;
}

forcedinline void NewProjectAudioProcessor::detectSample (const DetectorInputs& in, const DetectorMeasurement& measured, int64_t hitTime)
{
    // A hit that still waits for a free pending-trigger slot.
    if (scheduler.isPromotionPending())
        scheduler.retryPromotion (promotionAt (hitTime), schedulerEngine);

    const vantrelo::engine::TransientDetector::Settings settings { block.thresholdGain, block.effectiveThreshold,
                                                                    block.sensitivityScale, block.holdSamples };
    vantrelo::engine::TransientDetector::Observer* observer = nullptr;
   #if VANTRELO_DEBUG_LOG
    observer = &debugObserver;
   #endif
    vantrelo::engine::TransientDetector::Accepted accepted;
    if (detector.decide (in, measured, detectorPosition(), settings, timing, scheduler.getLastTriggeredOnset(), observer, accepted))
        acceptHit (accepted, hitTime);
}

forcedinline void NewProjectAudioProcessor::servePendingTriggers (float rawPeak)
{
    // Without a waiting trigger the display's trigger strength is 0 and nothing fires.
    if (scheduler.triggers().size() == 0)
    {
        frontTriggerStrength = 0.0f;
        return;
    }
    serveWaitingTriggers (rawPeak);
}

forcedinline void NewProjectAudioProcessor::mixVoices (int i, float& wetL, float& wetR)
{
    wetL = voiceBank.wetLeft (i);
    wetR = voiceBank.wetRight (i);

    // The sample browser's preview, at unity gain.
    if (preview.playing.load (std::memory_order_acquire))
    {
        if (const auto* buffer = preview.currentBuffer())
        {
            if (preview.position >= preview.length)
            {
                preview.playing.store (false, std::memory_order_release);
            }
            else
            {
                const auto p = preview.position++;
                const auto channels = buffer->getNumChannels();
                if (channels > 0 && p < buffer->getNumSamples())
                {
                    wetL += buffer->getSample (0, p);
                    wetR += buffer->getSample (channels > 1 ? 1 : 0, p);
                }
            }
        }
    }
}

forcedinline void NewProjectAudioProcessor::servePreviewHandOff()
{
    preview.pickUpNewBuffer();
}
