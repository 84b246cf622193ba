// The ring of hit candidates that become pending triggers.
#include "processor/NewProjectAudioProcessor.h"

namespace
{
constexpr float minimumCandidateNovelty = 2.5e-4f;
} // namespace

int NewProjectAudioProcessor::maxHistoryBack() const noexcept
{
    return vantrelo::engine::TransientDetector::maxHistoryBack (detectorPosition());
}

float NewProjectAudioProcessor::historyWindowPeak (int back, float initial) const noexcept
{
    return detector.historyWindowPeak (detectorPosition(), timing, back, initial);
}

int NewProjectAudioProcessor::addHitCandidate (int64_t index, float peak, float novelty)
{
    if (lastAddedCandidateIndex >= index)
        return -1;

    const auto held = (candidateTail - candidateHead + numHitCandidates) % numHitCandidates;
    if (held >= numHitCandidates - 1)
        candidateHead = (candidateHead + 1) % numHitCandidates;

    const auto position = candidateTail;
    hitCandidates[(size_t) position] = HitCandidate { index, peak, novelty };
    candidateTail = (candidateTail + 1) % numHitCandidates;
    lastAddedCandidateIndex = index;
    return position;
}

void NewProjectAudioProcessor::pruneHitCandidates (int64_t now)
{
    const auto filled = std::min (historyFill, lookaheadLength);
    const auto horizon = (int64_t) timing.reachAfter + std::max (1, filled);

    while (candidateHead != candidateTail)
    {
        const auto& oldest = hitCandidates[(size_t) candidateHead];
        if (oldest.index >= 0 && now - oldest.index <= horizon)
            break;
        candidateHead = (candidateHead + 1) % numHitCandidates;
    }
}

bool NewProjectAudioProcessor::promoteHitCandidate (int64_t now, int64_t hitTime, int stamp)
{
    if (pendingTriggers.isFull())
        return false;

    const auto limit = juce::jlimit (0, maxHistoryBack(), std::max (1, lookaheadLength));

    for (auto position = candidateHead; position != candidateTail; position = (position + 1) % numHitCandidates)
    {
        const auto entry = hitCandidates[(size_t) position];
        if (entry.index < 0)
            continue;

        const auto back64 = now - entry.index;
        if (back64 < 0)
            return false;
        if (back64 > limit || entry.novelty < minimumCandidateNovelty)
            continue;

        const auto back = (int) back64;
        candidateHead = (position + 1) % numHitCandidates;

        PendingTrigger trigger;
        trigger.onsetIndex = entry.index;
        trigger.hostTime = hitTime >= 0 ? hitTime - back : (int64_t) -1;
        trigger.dueIndex = now + lookaheadLength - back;
        trigger.strength = historyWindowPeak (back, entry.peak);
        trigger.earliestBlock = (int) (block.bleedCheckOn ? blockCounter + 1 : blockCounter);
        trigger.stamp = stamp;
        return appendPendingTrigger (trigger);
    }

    return false;
}

void NewProjectAudioProcessor::retryPromotion (int64_t hitTime)
{
    if (promoteHitCandidate (sampleIndex, hitTime, promotionStamp))
    {
        promotionPending = false;
        promotionRetryCount = 0;
        return;
    }

    if (--promotionRetryCount <= 0)
    {
        clearHitCandidates();
        promotionPending = false;
        promotionRetryCount = 0;
    }
}

void NewProjectAudioProcessor::clearHitCandidates()
{
    candidateHead = candidateTail;
}
