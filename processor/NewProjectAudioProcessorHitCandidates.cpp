// Onset look-back in the detection history and the ring of hit candidates that become pending triggers.
#include "processor/NewProjectAudioProcessor.h"

namespace
{
constexpr float quietNovelty = 0.01225f;     // 0.35 x 0.035
constexpr float quietRatio = 0.035f;
constexpr float minimumCandidateNovelty = 2.5e-4f;
constexpr int gapLength = 3;
} // namespace

int NewProjectAudioProcessor::historyPosition (int back) const noexcept
{
    auto position = lookaheadWriteIndex - back;
    if (position < 0)
        position += lookaheadLength;
    return position;
}

int NewProjectAudioProcessor::maxHistoryBack() const noexcept
{
    return std::max (0, std::min (historyFill, lookaheadLength) - 1);
}

float NewProjectAudioProcessor::historyWindowPeak (int back, float initial) const noexcept
{
    const auto maxBack = maxHistoryBack();
    const auto lo = juce::jlimit (0, maxBack, back - timing.reachAfter);
    const auto hi = juce::jlimit (0, maxBack, back + timing.reachBefore);

    auto peak = initial;
    for (int k = lo; k <= hi; ++k)
        peak = std::max (peak, rawPeakHistory[(size_t) historyPosition (k)]);
    return peak;
}

bool NewProjectAudioProcessor::findOnsetInHistory (int64_t now, int64_t previousAcceptedOnset, int64_t startEstimate,
                                                   LookBackResult& result)
{
    // 1. Reach of the history.
    const auto filled = std::min (historyFill, lookaheadLength);
    const auto reach = filled - 1;
    if (reach <= 1)
        return false;

    // 2. Distance to the candidate's start, when it lies within reach.
    int t = -1;
    if (startEstimate >= 0 && now - startEstimate >= 1 && now - startEstimate <= reach)
        t = (int) (now - startEstimate);

    // 3. Search window.
    const auto maxLookBack = timing.maxLookBack;
    bool bounded = false;
    int v = 0;
    if (previousAcceptedOnset >= 0 && now - previousAcceptedOnset > 1)
    {
        bounded = true;
        const auto sincePrevious = (int) std::min ((int64_t) reach, now - previousAcceptedOnset - 1);
        v = std::min ({ std::max (1, sincePrevious), maxLookBack, reach });
    }
    else
    {
        v = std::min (maxLookBack, reach);
    }
    if (t >= 1)
        v = std::min (v, bounded ? std::min (t + timing.windowExtension, reach) : t);
    if (v < 1)
        return false;

    // 4. Novelty in the window and its peak.
    auto& w = lookBackScratch;
    int peakK = 1;
    for (int k = 1; k <= v; ++k)
    {
        w[(size_t) k] = std::max (0.0f, noveltyHistory[(size_t) historyPosition (k)]);
        if (w[(size_t) k] > w[(size_t) peakK])
            peakK = k;
    }
    const auto h = w[(size_t) peakK];
    if (h <= 1.0e-6f)
        return false;

    // 5. Earliest end of the novelty burst.
    int end = peakK;
    {
        const auto floor = std::max (0.08f * h, 1.0e-6f);
        int gap = 0;
        for (int k = peakK + 1; k <= v; ++k)
        {
            if (w[(size_t) k] >= floor)
            {
                end = k;
                gap = 0;
            }
            else if (++gap >= gapLength)
            {
                break;
            }
        }
    }

    // 6. The 55 % point.
    int e = peakK;
    {
        const auto floor = std::max (0.55f * h, 1.0e-6f);
        for (int k = end; k >= peakK; --k)
        {
            if (w[(size_t) k] >= floor)
            {
                e = k;
                break;
            }
        }
    }
    const auto onsetNovelty = w[(size_t) e];

    // 7. The 40 % energy point.
    int n = e;
    {
        float sum = 0.0f;
        for (int k = e; k <= end; ++k)
            sum += std::max (0.0f, w[(size_t) k] - 1.0e-6f);
        if (sum > 1.0e-6f)
        {
            float running = 0.0f;
            for (int k = end; k >= e; --k)
            {
                running += std::max (0.0f, w[(size_t) k] - 1.0e-6f);
                if (running >= 0.4f * sum)
                {
                    n = k;
                    break;
                }
            }
        }
    }

    // 8. Rise, ratio and the strongest rise over the burst.
    float maxRise = 0.0f;
    float maxRatio = 0.0f;
    int I = e;
    float bestScore = 0.0f;
    for (int k = e; k <= end; ++k)
    {
        const auto position = (size_t) historyPosition (k);
        const auto riseK = noveltyRiseHistory[position];
        const auto ratioK = noveltyRatioHistory[position];
        maxRise = std::max (maxRise, riseK);
        maxRatio = std::max (maxRatio, ratioK);
        const auto score = 16.0f * std::max (0.0f, riseK) + ratioK;
        if (k == e || score > bestScore)
        {
            bestScore = score;
            I = k;
        }
    }

    // 9. Floors.
    const auto ratioFloor = std::max (0.24f * maxRatio, quietRatio);
    const auto noveltyFloor = std::max (0.14f * h, quietNovelty);

    // 10. Confirmation.
    bool confirmed = false;
    for (int k = e; k <= end && ! confirmed; ++k)
    {
        const auto position = (size_t) historyPosition (k);
        const auto riseK = noveltyRiseHistory[position];
        const auto ratioK = noveltyRatioHistory[position];
        confirmed = w[(size_t) k] >= noveltyFloor && ratioK >= ratioFloor
                    && (riseK >= 0.06f * maxRise || ratioK >= 0.64f * maxRatio);
    }
    if (! confirmed)
        return false;

    // 11. A candidate start within the burst can move the onset later.
    if (t > 0 && std::min (std::max (end, I + timing.windowExtension), v) >= t)
    {
        const auto candidateOnset = (bounded || t >= n) ? n : t;
        if (t <= I)
        {
            n = candidateOnset;
        }
        else
        {
            int quietRun = 0;
            bool stopped = false;
            for (int k = I + 1; k <= t; ++k)
            {
                const auto position = (size_t) historyPosition (k);
                const auto isQuiet = w[(size_t) k] < quietNovelty && noveltyRatioHistory[position] < quietRatio
                                     && noveltyRiseHistory[position] <= 0.0f;
                quietRun = isQuiet ? quietRun + 1 : 0;
                if (quietRun >= 3)
                {
                    stopped = true;
                    break;
                }
            }
            if (! stopped)
                n = candidateOnset;
        }
    }

    // 12. Result.
    const auto back = juce::jlimit (1, v, n);
    float peak = 0.0f;
    auto novelty = juce::jlimit (0.0005f, 1.0f, onsetNovelty);
    float slowNovelty = 0.0f;
    const auto last = std::min (back + timing.reachBefore, v);
    for (int k = std::max (1, back - timing.reachAfter); k <= last; ++k)
    {
        const auto position = (size_t) historyPosition (k);
        peak = std::max (peak, rawPeakHistory[position]);
        novelty = std::max (novelty, juce::jlimit (0.0005f, 1.0f, w[(size_t) k]));
        slowNovelty = std::max (slowNovelty, slowNoveltyHistory[position]);
    }

    result.back = back;
    result.peak = peak;
    result.novelty = novelty;
    result.slowNovelty = slowNovelty;
    return true;
}

NewProjectAudioProcessor::PlacedHit NewProjectAudioProcessor::placeAcceptedHit (const FoundCandidate& found, int64_t now,
                                                                                int64_t previousAcceptedOnset)
{
    clearHitCandidates();

    const auto historyFull = historyFill >= lookaheadLength;
    PlacedHit placed;

    if (historyFull)
    {
        LookBackResult lookBack;
        if (findOnsetInHistory (now, previousAcceptedOnset, candidateStart, lookBack))
        {
            placed.onsetIndex = now - lookBack.back;
            placed.peakStrength = lookBack.peak;
            placed.byLookBack = true;
            addHitCandidate (placed.onsetIndex, lookBack.peak, std::max (lookBack.novelty, 0.0005f), lookBack.slowNovelty);
            return placed;
        }
    }

    const auto onset = found.onset < 0 ? found.peakIndex : found.onset;
    const auto ref = (! historyFull && found.peakIndex >= 0) ? found.peakIndex : onset;
    const auto back = (int) juce::jlimit ((int64_t) 0, (int64_t) maxHistoryBack(), now - std::max ((int64_t) 0, ref));
    placed.peakStrength = historyWindowPeak (back, rawPeakHistory[(size_t) historyPosition (back)]);
    placed.onsetIndex = now - back;
    addHitCandidate (placed.onsetIndex, placed.peakStrength, std::max (found.clampedRelative, 0.0005f), noveltySlow);
    return placed;
}

int NewProjectAudioProcessor::addHitCandidate (int64_t index, float peak, float novelty, float slowNovelty)
{
    juce::ignoreUnused (slowNovelty); // accepted for the record, not stored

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
    if (pendingCount >= numPendingTriggers)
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
