// The processor's side of the transient detector: its position and settings for each sample, and what
// happens to an accepted hit (hit candidate, instance link, log, pending trigger).
#include "processor/NewProjectAudioProcessor.h"

void NewProjectAudioProcessor::resetDetector()
{
    detector.reset();
    clearDebugProbe();
}

void NewProjectAudioProcessor::acceptHit (const vantrelo::engine::TransientDetector::Accepted& placed, int64_t hitTime)
{
    scheduler.clearCandidates();
    scheduler.addCandidate (placed.onsetIndex, placed.candidatePeak, placed.candidateNovelty);

    const auto hostTime = hitTime >= 0 ? hitTime - placed.back : (int64_t) -1;
    const auto stamp = publishHitToRegistry (hostTime, placed.strength);

    if (acceptedHitLog != nullptr)
    {
        AcceptedHit record;
        record.onsetIndex = placed.onsetIndex;
        record.detectedAt = sampleIndex;
        record.hostTime = hostTime;
        record.strength = placed.strength;
        record.peakConfidence = placed.found.peakConfidence;
        record.relativeConfidence = placed.found.relativeConfidence;
        record.maxNovelty = placed.found.maxNovelty;
        record.thresholdGain = block.thresholdGain;
        record.effectiveThreshold = block.effectiveThreshold;
        record.placedByLookBack = placed.byLookBack;
        acceptedHitLog->push (record);
    }

    if (block.anySamples && ! scheduler.promote (promotionAt (hitTime), stamp, schedulerEngine))
    {
        // The retry keeps the hit's registry stamp, so the published hit is still raised and flagged.
        scheduler.retryPromotionLater (stamp, lookaheadLength);
    }
}
