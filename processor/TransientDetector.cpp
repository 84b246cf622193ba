// The transient detector: band followers, novelty, confidence, the candidate that becomes a hit, and the
// onset look-back in the detection history.
#include "processor/TransientDetector.h"
#include "processor/EngineLanes.h"
#include "processor/EngineMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace vantrelo::engine
{
namespace
{
const float g48 = juce::Decibels::decibelsToGain (-48.0f, -100.0f);
const float c100 = std::max (0.1f * g48, 1.0e-6f);

inline int bitCount (uint8_t mask) noexcept
{
    return (mask & 1) + ((mask >> 1) & 1) + ((mask >> 2) & 1);
}

constexpr float quietNovelty = 0.01225f;     // 0.35 x 0.035
constexpr float quietRatio = 0.035f;
constexpr int gapLength = 3;
} // namespace

void TransientDetector::reset() noexcept
{
    bandFast.fill (0.0f);
    bandSlow.fill (0.0f);
    bandRise.fill (0.0f);
    bandPower.fill (0.0f);
    bandPowerRiseFast.fill (0.0f);
    bandPowerRiseSlow.fill (0.0f);
    noveltyFast = 0.0f;
    noveltySlow = 0.0f;
    previousNoveltyRatio = 0.0f;
    strengthFollower = 0.0f;
    levelFollowerFast = 0.0f;
    levelFollowerSlow = 0.0f;
    adaptiveFloor = 0.001f;
    confidenceEnvelope = 0.0f;
    candidateStart = -1;
    candidate = DetectionCandidate {};
    lastAcceptedOnset = -1;
    firstSampleAfterReset = true;
}

void TransientDetector::clearHistory() noexcept
{
    rawPeakHistory.fill (0.0f);
    noveltyHistory.fill (0.0f);
    slowNoveltyHistory.fill (0.0f);
    noveltyRatioHistory.fill (0.0f);
    noveltyRiseHistory.fill (0.0f);
    lookBackScratch.fill (0.0f);
}

TransientDetector::Accepted TransientDetector::step (const Inputs& in, const Position& at, const Settings& b,
                                                 const DetectorTiming& t, int64_t lastTriggeredOnset, Observer* observer) noexcept
{
    const auto sampleIndex = at.sampleIndex;
    const auto lookaheadLength = at.lookaheadLength;
    const auto* bandPeak = in.bandPeak;

    // 1. Detection level.
    const auto detectionLevel = juce::jlimit (0.0f, 4.0f, 2.0f * in.gatedPeak) * in.detectionScale;

    // 2. (The broadband onset envelope and its log-domain slope reach no decision, hit, row or display
    // value, so they are not computed.)

    // 3. The first sample after a reset initialises the followers.
    if (firstSampleAfterReset)
    {
        for (size_t band = 0; band < 3; ++band)
        {
            bandFast[band] = bandSlow[band] = bandPeak[band];
            bandPower[band] = bandPeak[band] * bandPeak[band];
            bandRise[band] = bandPowerRiseFast[band] = bandPowerRiseSlow[band] = 0.0f;
        }
        strengthFollower = levelFollowerFast = levelFollowerSlow = detectionLevel;
        adaptiveFloor = std::max (0.0005f, detectionLevel);
        noveltyFast = noveltySlow = previousNoveltyRatio = confidenceEnvelope = 0.0f;
        firstSampleAfterReset = false;
    }

    // 4. Band followers and 5. band novelty, the three bands side by side in lanes 0 to 2.
    using vantrelo::engine::Lanes;
    const auto zero = Lanes::fill (0.0f);
    const auto six = Lanes::fill (6.0f);
    const auto p = Lanes::of (bandPeak[0], bandPeak[1], bandPeak[2], 0.0f);

    auto fast = Lanes::load (bandFast.data());
    const auto old = fast;
    Lanes::follow (fast, p, Lanes::fill (t.bandFastAttack), Lanes::fill (t.bandFastRelease));
    const auto riseLanes = fast - old;
    auto slow = Lanes::load (bandSlow.data());
    Lanes::follow (slow, p, Lanes::fill (t.bandSlowAttack), Lanes::fill (t.bandSlowRelease));

    const auto oldPower = Lanes::load (bandPower.data());
    const auto power = oldPower + (p * p - oldPower) * Lanes::fill (t.bandPower);
    const auto powerRise = Lanes::maxOf (zero, power - oldPower);
    auto riseFast = Lanes::load (bandPowerRiseFast.data());
    auto riseSlow = Lanes::load (bandPowerRiseSlow.data());
    Lanes::follow (riseFast, powerRise, Lanes::fill (t.powerRiseFastAttack), Lanes::fill (t.powerRiseFastRelease));
    Lanes::follow (riseSlow, powerRise, Lanes::fill (t.powerRiseSlowAttack), Lanes::fill (t.powerRiseSlowRelease));

    const auto point6 = Lanes::fill (0.6f);
    const auto flux = Lanes::limit (zero, six,
                                    Lanes::sqrt (Lanes::maxOf (zero, riseFast - point6 * riseSlow))
                                        / Lanes::maxOf (Lanes::fill (1.0e-4f), point6 * slow));
    const auto relativeRise = Lanes::minOf (six, Lanes::maxOf (zero, fast / Lanes::maxOf (Lanes::fill (c100), slow) - Lanes::fill (1.0f)));
    const auto sLanes = Lanes::limit (zero, six, Lanes::fill (0.7f) * flux + Lanes::fill (0.45f) * relativeRise);

    fast.store (bandFast.data());
    riseLanes.store (bandRise.data());
    slow.store (bandSlow.data());
    power.store (bandPower.data());
    riseFast.store (bandPowerRiseFast.data());
    riseSlow.store (bandPowerRiseSlow.data());
    const float s[3] { sLanes.lane<0>(), sLanes.lane<1>(), sLanes.lane<2>() };
    const auto novelty = std::max (0.0f, 0.14f * s[0] + 0.34f * s[1] + 0.52f * s[2]);

    // 6. Novelty followers.
    follow (noveltyFast, novelty, t.noveltyFastAttack, t.noveltyFastRelease);
    follow (noveltySlow, novelty, t.noveltySlowAttack, t.noveltySlowRelease);
    const auto noveltyQuotient = noveltyFast / std::max (g48, noveltySlow);
    const auto ratio = std::max (0.0f, noveltyQuotient - 1.0f);
    const auto rise = ratio - previousNoveltyRatio;
    previousNoveltyRatio = ratio;

    // 7. Scores.
    const auto minimumSlow = Lanes::fill (1.0e-4f);
    const auto slowOrMinimum = Lanes::maxOf (slow, minimumSlow);
    const auto qLanes = Lanes::maxOf (Lanes::fill (0.18f) * flux, Lanes::maxOf (zero, riseLanes) / slowOrMinimum);
    const float q[3] { qLanes.lane<0>(), qLanes.lane<1>(), qLanes.lane<2>() };
    const auto scoreA = juce::jlimit (0.0f, 8.0f, 8.0f * q[2] + 0.38f * s[1] + s[2] + 3.4f * q[1]);
    const auto scoreB = juce::jlimit (0.0f, 8.0f, 0.24f * s[1] + 0.95f * s[0] + 6.8f * q[0] + 2.4f * q[1]);

    // 8. History rings.
    const auto w = (size_t) at.writeIndex;
    noveltyHistory[w] = novelty;
    slowNoveltyHistory[w] = noveltySlow;
    noveltyRatioHistory[w] = ratio;
    noveltyRiseHistory[w] = rise;

    // 9. Band-balanced level.
    const auto m = std::max (1.0e-4f, 0.46f * slow.lane<1>() + 0.24f * slow.lane<0>() + 0.3f * slow.lane<2>());
    const auto weightLanes = Lanes::limit (Lanes::fill (0.6f), Lanes::fill (1.7f), Lanes::sqrt (Lanes::fill (m) / slowOrMinimum));
    const float weight[3] { weightLanes.lane<0>(), weightLanes.lane<1>(), weightLanes.lane<2>() };
    const auto level = std::max (1.85f * (0.24f * weight[0] * bandPeak[0] + 0.46f * weight[1] * bandPeak[1]
                                          + 0.3f * weight[2] * bandPeak[2]),
                                 0.45f * in.detectionPeak);
    follow (strengthFollower, juce::jlimit (0.0f, 4.0f, 2.0f * level), t.strengthAttack, t.strengthRelease);

    // 10. Confidence.
    const auto evidence = juce::jlimit (0.0f, 8.0f, std::max ({ 0.32f * scoreA, 0.32f * scoreB, 0.55f * novelty }));
    const auto confidence = juce::jlimit (0.0f, 1.0f,
                                          (juce::jlimit (0.0f, 1.0f, 1.0f - evidenceExp (-0.42f * evidence)) * 1.2f + 0.2f)
                                              * juce::jlimit (0.0f, 1.0f, 1.05f * level));
    if (confidence >= confidenceEnvelope)
        confidenceEnvelope = confidence;
    else
        confidenceEnvelope += (confidence - confidenceEnvelope) * t.confidenceRelease;
    confidenceEnvelope = juce::jlimit (0.0f, 1.0f, confidenceEnvelope);

    // 11. Level followers.
    follow (levelFollowerFast, detectionLevel, t.levelFastAttack, t.levelFastRelease);
    follow (levelFollowerSlow, detectionLevel, t.levelSlowAttack, t.levelSlowRelease);
    follow (adaptiveFloor, detectionLevel, t.floorAttack, t.floorRelease);
    adaptiveFloor = std::max (0.0005f, adaptiveFloor);

    // 12. Quiet test. The relative novelty, noveltyFast / max (1e-6, max (noveltySlow, g48)), is only read
    // where noveltySlow <= g48, and there it is the novelty quotient above: both divide by g48.
    const auto quiet = novelty <= c100 || (noveltySlow <= g48 && noveltyQuotient <= 1.02f);

    // 13. (A hit that still waits for a free pending-trigger slot is the caller's, before this step.)

    // 14. Sample flags.
    const auto pastLastTrigger = lastTriggeredOnset == -1 || sampleIndex > lastTriggeredOnset;
    const auto risingMask = Lanes::greaterMask (Lanes::maxOf (zero, fast - slow), zero) & 7;
    const auto novelMask = (uint8_t) (Lanes::greaterEqualMask (sLanes, Lanes::fill (0.115f)) & risingMask);
    const auto strongMask = (uint8_t) (Lanes::greaterEqualMask (sLanes, Lanes::fill (0.24f)) & risingMask);
    const auto multiBand = strongMask != 0 || bitCount (novelMask) >= 2;
    const auto onsetNovelty = novelty >= 0.055f;
    const auto supportNovelty = novelty >= 0.02475f;
    const auto riseOk = rise >= 0.0025f;
    const auto onsetOk = onsetNovelty && riseOk && multiBand;
    const auto activity = onsetOk || (supportNovelty && (riseOk || multiBand));

    // The observer (a developer log) sees each decision below.
    const auto offerRow = [&] (Moment moment, const FoundCandidate* decided)
    {
        if (observer != nullptr)
            observer->onDetectorMoment (moment, { in, confidence, novelty, ratio, rise, { s[0], s[1], s[2] }, novelMask, strongMask }, decided);
    };

    // 15. Onset estimate.
    if (! candidate.open && candidateStart >= 0
        && (sampleIndex - candidateStart > std::max (1, lookaheadLength) || quiet))
        candidateStart = -1;
    if (onsetOk && candidateStart < 0)
        candidateStart = sampleIndex;

    // 16. Candidate.
    FoundCandidate found;
    if (! candidate.open && onsetOk)
    {
        candidate = DetectionCandidate {};
        candidate.open = true;
        candidate.startIndex = sampleIndex;
        candidate.onset = candidateStart;
        candidate.peakIndex = sampleIndex;
        candidate.peakConfidence = confidenceEnvelope;
        offerRow (Moment::candidateStart, nullptr);
    }

    if (candidate.open)
    {
        auto& c = candidate;
        c.peakConfidence = std::max (c.peakConfidence, confidenceEnvelope);
        if (activity)
            ++c.activeCount;
        if (novelty > c.maxNovelty)
        {
            c.maxNovelty = novelty;
            c.peakIndex = sampleIndex;
        }
        c.maxNoveltyRise = std::max (c.maxNoveltyRise, std::max (0.0f, rise));
        c.bandMask = (uint8_t) (c.bandMask | novelMask);
        c.multiBand = c.multiBand || multiBand || bitCount (c.bandMask) >= 2;
        c.quietCount = activity ? 0 : c.quietCount + 1;

        const auto relative = c.peakConfidence / std::max (1.0e-6f, b.thresholdGain);
        const auto maxLength = std::max (1, std::min (std::max (1, lookaheadLength), t.maxCandidateLength));

        const auto accept = c.peakConfidence >= b.thresholdGain && c.peakConfidence >= b.effectiveThreshold
                            && relative >= b.sensitivityScale && c.maxNovelty >= 0.13f && c.maxNoveltyRise >= 0.0025f
                            && c.activeCount >= 2 && c.multiBand;

        if (accept)
        {
            found.peakIndex = c.peakIndex < 0 ? c.startIndex : c.peakIndex;
            found.onset = c.onset < 0 ? found.peakIndex : c.onset;
            found.peakConfidence = c.peakConfidence;
            found.relativeConfidence = relative;
            found.clampedRelative = juce::jlimit (0.0005f, 4.0f, relative);
            found.maxNovelty = c.maxNovelty;
            found.maxNoveltyRise = c.maxNoveltyRise;
            found.activeCount = c.activeCount;
            found.bandMask = c.bandMask;
            found.multiBand = c.multiBand;
            candidateStart = found.onset;
            candidate = DetectionCandidate {};
        }
        else if (c.quietCount >= 2 || sampleIndex - c.startIndex > maxLength)
        {
            offerRow (Moment::candidateRejected, nullptr);
            candidate = DetectionCandidate {};
        }
        else
        {
            candidateStart = c.onset;
        }
    }

    // 17. Decision on a found candidate.
    if (found.exists())
    {
        const auto onset = found.onset < 0 ? found.peakIndex : found.onset;
        const auto isNew = lastAcceptedOnset == -1 || onset > lastAcceptedOnset;
        const auto far = lastAcceptedOnset < 0 || onset - lastAcceptedOnset >= b.holdSamples;

        if (far && isNew && pastLastTrigger)
        {
            offerRow (Moment::accepted, &found);
            return accept (found, onset, at, t);
        }

        offerRow (Moment::finalizedRejected, &found);
        candidateStart = -1;
        candidate = DetectionCandidate {};
    }

    return {};
}

TransientDetector::Accepted TransientDetector::accept (const FoundCandidate& found, int64_t onset, const Position& at,
                                                   const DetectorTiming& t) noexcept
{
    const auto now = at.sampleIndex;
    candidate = DetectionCandidate {};

    const auto previousAccepted = lastAcceptedOnset;
    lastAcceptedOnset = onset;

    Accepted result;
    result.accepted = true;
    result.found = found;

    // The onset: found by the look-back in a full history, else at the candidate.
    const auto historyFull = at.historyFill >= at.lookaheadLength;
    LookBackResult lookBack;
    if (historyFull && findOnsetInHistory (at, t, previousAccepted, candidateStart, lookBack))
    {
        result.onsetIndex = now - lookBack.back;
        result.byLookBack = true;
        result.candidatePeak = lookBack.peak;
        result.candidateNovelty = std::max (lookBack.novelty, 0.0005f);
    }
    else
    {
        const auto ref = (! historyFull && found.peakIndex >= 0) ? found.peakIndex : onset;
        const auto back = (int) juce::jlimit ((int64_t) 0, (int64_t) maxHistoryBack (at), now - std::max ((int64_t) 0, ref));
        result.onsetIndex = now - back;
        result.candidatePeak = historyWindowPeak (at, t, back, rawPeakHistory[(size_t) historyPosition (at, back)]);
        result.candidateNovelty = std::max (found.clampedRelative, 0.0005f);
    }

    candidateStart = -1;
    lastAcceptedOnset = result.onsetIndex;

    result.back = (int) std::max ((int64_t) 0, now - result.onsetIndex);
    result.strength = juce::jlimit (0.0f, 1.0f, historyWindowPeak (at, t, result.back, result.candidatePeak));
    return result;
}

int TransientDetector::historyPosition (const Position& at, int back) noexcept
{
    auto position = at.writeIndex - back;
    if (position < 0)
        position += at.lookaheadLength;
    return position;
}

int TransientDetector::maxHistoryBack (const Position& at) noexcept
{
    return std::max (0, std::min (at.historyFill, at.lookaheadLength) - 1);
}

float TransientDetector::historyWindowPeak (const Position& at, const DetectorTiming& t, int back, float initial) const noexcept
{
    const auto maxBack = maxHistoryBack (at);
    const auto lo = juce::jlimit (0, maxBack, back - t.reachAfter);
    const auto hi = juce::jlimit (0, maxBack, back + t.reachBefore);

    auto peak = initial;
    for (int k = lo; k <= hi; ++k)
        peak = std::max (peak, rawPeakHistory[(size_t) historyPosition (at, k)]);
    return peak;
}

bool TransientDetector::findOnsetInHistory (const Position& at, const DetectorTiming& timing, int64_t previousAcceptedOnset,
                                            int64_t startEstimate, LookBackResult& result) noexcept
{
    const auto now = at.sampleIndex;

    // 1. Reach of the history.
    const auto filled = std::min (at.historyFill, at.lookaheadLength);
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
        w[(size_t) k] = std::max (0.0f, noveltyHistory[(size_t) historyPosition (at, k)]);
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
        const auto position = (size_t) historyPosition (at, k);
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
        const auto position = (size_t) historyPosition (at, k);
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
                const auto position = (size_t) historyPosition (at, k);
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
        const auto position = (size_t) historyPosition (at, k);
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

} // namespace vantrelo::engine
