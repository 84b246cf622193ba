// The processor's side of the hit candidates (processor/HitScheduler.h): where a promotion stands.
#include "processor/NewProjectAudioProcessor.h"

vantrelo::engine::HitScheduler::Promotion NewProjectAudioProcessor::promotionAt (int64_t hitTime) const noexcept
{
    // The look-back limit is the lookahead length, at least 1, capped by the detector's available
    // history; with the bleed check on, promotion may not land before the next block.
    vantrelo::engine::HitScheduler::Promotion at;
    at.now = sampleIndex;
    at.hitTime = hitTime;
    at.lookBackLimit = juce::jlimit (0, vantrelo::engine::TransientDetector::maxHistoryBack (detectorPosition()),
                                     std::max (1, lookaheadLength));
    at.delayLength = delayLength;
    at.earliestBlock = (int) (block.bleedCheckOn ? blockCounter + 1 : blockCounter);
    return at;
}
