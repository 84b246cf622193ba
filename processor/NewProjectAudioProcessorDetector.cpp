// The processor's side of the transient detector: its position and settings for each sample, and what
// happens to an accepted hit (hit candidate, instance link, log, pending trigger).
#include "processor/NewProjectAudioProcessor.h"

void NewProjectAudioProcessor::resetDetector()
{
    detector.reset();
    clearDebugProbe();
}

vantrelo::engine::TransientDetector::Position NewProjectAudioProcessor::detectorPosition() const noexcept
{
    return { sampleIndex, lookaheadWriteIndex, historyFill, lookaheadLength };
}

void NewProjectAudioProcessor::detectSample (const DetectorInputs& in, const DetectorMeasurement& measured, int64_t hitTime)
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

void NewProjectAudioProcessor::acceptHit (const vantrelo::engine::TransientDetector::Accepted& placed, int64_t hitTime)
{
    clearHitCandidates();
    addHitCandidate (placed.onsetIndex, placed.candidatePeak, placed.candidateNovelty);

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

    if (block.anySamples && ! promoteHitCandidate (sampleIndex, hitTime, stamp))
    {
        // The retry keeps the hit's registry stamp, so the published hit is still raised and flagged.
        promotionPending = true;
        promotionRetryCount = std::max (1, lookaheadLength);
        promotionStamp = stamp;
    }
}
