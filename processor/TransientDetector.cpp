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
using namespace detectorConstants;

namespace
{
// Novelty below this counts as quiet in the look-back's quiet-run test, and it is the lowest value
// the confirmation's novelty floor can take.
constexpr float quietNovelty = 0.01225f;     // 0.35 x 0.035
constexpr float quietRatio = 0.035f;
// The look-back ends a novelty burst after this many samples in a row fall below 8 % of its peak.
constexpr int gapLength = 3;
} // namespace

// Returns the followers, the candidate and the accepted onset to their start state; the detection
// histories are left alone, and clearHistory empties them.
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

// Turns the current candidate into a hit. The onset comes from findOnsetInHistory when the history
// has filled; otherwise it comes from the found peak or the onset, clamped into the history. The
// strength is the raw peak around the onset, clamped to 0..1.
TransientDetector::Accepted TransientDetector::accept (const FoundCandidate& found, int64_t onset, const Position& at,
                                                   const DetectorTiming& t) noexcept
{
    const auto now = at.sampleIndex;
    candidate = DetectionCandidate {};

    // Kept before it is overwritten, so the look-back window stops short of the previous hit and
    // not of this one.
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
        // Before the history fills, the found peak index (when there is one) is used instead of
        // the onset. Example with 64 samples of history: now 1000 and a reference of 990 give back
        // 10 and onset 990; a reference of 900 is clamped to back 63 and onset 937.
        const auto ref = (! historyFull && found.peakIndex >= 0) ? found.peakIndex : onset;
        const auto back = (int) juce::jlimit ((int64_t) 0, (int64_t) maxHistoryBack (at), now - std::max ((int64_t) 0, ref));
        result.onsetIndex = now - back;
        result.candidatePeak = historyWindowPeak (at, t, back, rawPeakHistory[(size_t) historyPosition (at, back)]);
        result.candidateNovelty = std::max (found.clampedRelative, 0.0005f);
    }

    candidateStart = -1;
    // The onset remembered for the next look-back is the one placed here, replacing the onset
    // passed in.
    lastAcceptedOnset = result.onsetIndex;

    result.back = (int) std::max ((int64_t) 0, now - result.onsetIndex);
    result.strength = juce::jlimit (0.0f, 1.0f, historyWindowPeak (at, t, result.back, result.candidatePeak));
    return result;
}

// Maps "back samples before the newest" to a ring index, wrapping once: writeIndex 2, back 5 and
// length 64 give 61.
int TransientDetector::historyPosition (const Position& at, int back) noexcept
{
    auto position = at.writeIndex - back;
    if (position < 0)
        position += at.lookaheadLength;
    return position;
}

// The deepest back a read may use is one less than the filled part of the ring, and 0 for an empty
// ring; with 10 samples filled it is 9.
int TransientDetector::maxHistoryBack (const Position& at) noexcept
{
    return std::max (0, std::min (at.historyFill, at.lookaheadLength) - 1);
}

// Finds the largest raw peak from back - reachAfter (newer) to back + reachBefore (older),
// starting from initial; both ends are clamped into the filled history.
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

// Searches the novelty history, indexed by k samples back from now, for the burst behind the
// candidate and reports how far back its onset lies. On false, result is untouched and the caller
// places the onset itself.
bool TransientDetector::findOnsetInHistory (const Position& at, const DetectorTiming& timing, int64_t previousAcceptedOnset,
                                            int64_t startEstimate, LookBackResult& result) noexcept
{
    const auto now = at.sampleIndex;

    // 1. Reach of the history.
    const auto filled = std::min (at.historyFill, at.lookaheadLength);
    const auto reach = filled - 1;
    // Two filled samples or fewer leave no history to search.
    if (reach <= 1)
        return false;

    // 2. Distance to the candidate's start, when it lies within reach.
    int t = -1;
    // t stays -1 when the candidate start is unknown, is now itself, or lies beyond the history.
    if (startEstimate >= 0 && now - startEstimate >= 1 && now - startEstimate <= reach)
        t = (int) (now - startEstimate);

    // 3. Search window.
    const auto maxLookBack = timing.maxLookBack;
    bool bounded = false;
    int v = 0;
    // After an earlier hit, the window ends one sample short of it. Example: now 1000, previous
    // hit 980, reach 63 and maxLookBack 40 give sincePrevious 19 and v 19.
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
    // A known candidate start also caps the window: exactly at t without an earlier hit, or up to
    // windowExtension past t with one.
    if (t >= 1)
        v = std::min (v, bounded ? std::min (t + timing.windowExtension, reach) : t);
    if (v < 1)
        return false;

    // 4. Novelty in the window and its peak.
    auto& w = lookBackScratch;
    int peakK = 1;
    // Negative novelty counts as zero, and the strict comparison keeps the newest sample among
    // equal peaks.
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
        // Walks from the peak toward older samples, extending the burst while novelty stays at or
        // above 8 % of the peak. It stops after gapLength low samples in a row, so end is the
        // burst's oldest sample.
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
        // Going from the burst's oldest sample toward the peak, e is the first sample at 55 % of
        // the peak. The peak itself qualifies, so e always lies between peakK and end.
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
        // n is where, counting from the oldest end, 40 % of the burst's novelty between e and end
        // has gathered. Example: novelty 0.5, 0.3 and 0.2 at e, e+1 and e+2 sums to about 1.0;
        // adding 0.2 and then 0.3 from the old end reaches 0.4 at e+1.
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
    // Both floors scale with the burst but never drop below the quiet thresholds, so a faint burst
    // must still clear them.
    const auto noveltyFloor = std::max (0.14f * h, quietNovelty);

    // 10. Confirmation.
    bool confirmed = false;
    // The burst is confirmed by one sample that clears both floors and also has either a rise of
    // at least 6 % of the burst's largest or a ratio of at least 64 % of its largest. Without such
    // a sample there is no onset.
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
        // A candidate start newer than n replaces n only when there was no earlier hit; otherwise
        // n stays.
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
                // When the candidate start is older than the strongest rise, three quiet samples
                // in a row between them separate it from the burst, and n is kept.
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
    // Peak and novelty are taken over a window around back, as in historyWindowPeak, but bounded
    // by 1 and v instead of by the filled history; novelty starts at the onset's value and stays
    // within 0.0005..1.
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
