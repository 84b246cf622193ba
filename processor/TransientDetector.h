#pragma once

#include "processor/DetectionCandidate.h"
#include "processor/EngineLanes.h"
#include "processor/EngineMath.h"
#include "processor/DetectorTiming.h"
#include "realtime/RealtimeSafety.h"
#include "processor/RepeatedArgumentCache.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace vantrelo::engine
{
namespace detectorConstants
{
inline const float g48 = juce::Decibels::decibelsToGain (-48.0f, -100.0f);
inline const float c100 = std::max (0.1f * g48, 1.0e-6f);

inline int bitCount (uint8_t mask) noexcept
{
    return (mask & 1) + ((mask >> 1) & 1) + ((mask >> 2) & 1);
}
} // namespace detectorConstants

// The transient detector: band followers, novelty and confidence per sample, the candidate that becomes a
// hit, the history rings of the lookahead and the onset look-back that places an accepted hit. It sees
// the input only as the measurements of each sample and the lookahead only as a position; what happens to
// an accepted hit (hit candidates, pending triggers, the instance link, logs) is its caller's. Audio
// thread only, apart from the views for tools and tests between blocks.
class TransientDetector
{
public:
    static constexpr int historySize = 8192;

    // The measurements of one sample that the detector works on.
    struct Inputs
    {
        float detectionPeak = 0.0f;
        float bandPeak[3] {};
        float gatedPeak = 0.0f;
        float rawPeak = 0.0f;
        float inputPeak = 0.0f;
        float detectionScale = 1.0f;
    };

    // Where the sample lies: its engine index, the history rings' write position, how much of the history
    // is filled and the lookahead's length.
    struct Position
    {
        int64_t sampleIndex = 0;
        int writeIndex = 0;
        int historyFill = 0;
        int lookaheadLength = 1;
    };

    // The block's detection settings.
    struct Settings
    {
        float thresholdGain = 0.0f;
        float effectiveThreshold = 0.0f;
        float sensitivityScale = 1.0f;
        int holdSamples = 1;   // the retrigger time
    };

    // The decisions a developer log records, with the sample's values at that moment.
    enum class Moment
    {
        candidateStart,     // a candidate opens
        candidateRejected,  // a tracked candidate is rejected
        finalizedRejected,  // a found candidate is rejected at the decision
        accepted            // a hit is accepted
    };
    struct Values
    {
        const Inputs& inputs;
        float confidence;
        float novelty;
        float ratio;
        float rise;
        float bandNovelty[3];
        uint8_t novelMask;
        uint8_t strongMask;
    };
    class Observer
    {
    public:
        virtual ~Observer() = default;
        // [audio thread] Called at each decision, with the detector in its state at that moment.
        virtual void onDetectorMoment (Moment moment, const Values& values, const FoundCandidate* found) noexcept VANTRELO_NONBLOCKING = 0;
    };

    // An accepted hit, placed by the look-back (or at the candidate when the history is too short).
    struct Accepted
    {
        bool accepted = false;
        FoundCandidate found;
        int64_t onsetIndex = -1;
        int back = 0;                 // samples from the onset to the current sample
        float strength = 0.0f;        // the strength handed on: the raw peak around the onset, 0..1
        bool byLookBack = false;
        float candidatePeak = 0.0f;   // what the hit's candidate carries: its peak and novelty
        float candidateNovelty = 0.0f;
    };

    // [audio thread or host preparation thread] Followers, candidate and accepted onset back to their
    // construction values; the history rings emptied.
    void reset() noexcept VANTRELO_NONBLOCKING;
    void clearHistory() noexcept VANTRELO_NONBLOCKING;

    // [audio thread] Records the sample's raw peak at the write position (before step).
    void recordRawPeak (int writeIndex, float rawPeak) noexcept { rawPeakHistory[(size_t) writeIndex] = rawPeak; }
    // What the detector measured of one sample: the values its decisions and the history rings take.
    struct Measurement
    {
        float novelty = 0.0f;
        float noveltySlow = 0.0f;
        float ratio = 0.0f;
        float rise = 0.0f;
        float confidence = 0.0f;
        float confidenceEnvelope = 0.0f;   // after this sample
        float bandNovelty[3] {};
        uint8_t novelMask = 0;
        uint8_t strongMask = 0;
        bool quiet = false;
        bool multiBand = false;
        bool onsetOk = false;
        bool activity = false;
    };

    // [audio thread] One sample: measure, then decide. lastTriggeredOnset: the onset of the last hit that
    // played (-1: none). Returns true when the sample accepts a hit, which it then writes to `placed`
    // (untouched otherwise).
    bool step (const Inputs& in, const Position& at, const Settings& settings, const DetectorTiming& t,
               int64_t lastTriggeredOnset, Observer* observer, Accepted& placed) noexcept VANTRELO_NONBLOCKING
    {
        const auto measured = measure (in, t);
        return decide (in, measured, at, settings, t, lastTriggeredOnset, observer, placed);
    }
    // [audio thread] The first half of a step: the followers, the novelty and the confidence. It reads
    // nothing that decisions write, so the measurements of several samples may be taken before the first
    // of them is decided, as long as each sample is decided in order and nothing reads the followers
    // in between.
    Measurement measure (const Inputs& in, const DetectorTiming& t) noexcept VANTRELO_NONBLOCKING;
    // [audio thread] The measurements of `count` samples in order, as many single calls would take them.
    void measure (const Inputs* in, Measurement* out, int count, const DetectorTiming& t) noexcept VANTRELO_NONBLOCKING;
    // [audio thread] The second half: the sample's history entries, the candidate and the decision.
    bool decide (const Inputs& in, const Measurement& measured, const Position& at, const Settings& settings, const DetectorTiming& t,
                 int64_t lastTriggeredOnset, Observer* observer, Accepted& placed) noexcept VANTRELO_NONBLOCKING;

    // [audio thread] The largest raw peak around `back` samples ago (at least `initial`).
    float historyWindowPeak (const Position& at, const DetectorTiming& t, int back, float initial) const noexcept VANTRELO_NONBLOCKING;
    // [audio thread] How far back the history reaches.
    static int maxHistoryBack (const Position& at) noexcept VANTRELO_NONBLOCKING;

    // [audio thread, or between blocks] The detector's state that the display, the sidechain gate, the
    // hit suppressor and the developer log read.
    float getConfidenceEnvelope() const noexcept { return confidenceEnvelope; }
    float getStrength() const noexcept { return strengthFollower; }
    float getLevelFast() const noexcept { return levelFollowerFast; }
    float getLevelSlow() const noexcept { return levelFollowerSlow; }
    float getAdaptiveFloor() const noexcept { return adaptiveFloor; }
    float getNoveltySlow() const noexcept { return noveltySlow; }
    float getNoveltyAt (int writeIndex) const noexcept { return noveltyHistory[(size_t) writeIndex]; }
    const std::array<float, 4>& getBandRise() const noexcept { return bandRise; }
    const DetectionCandidate& getCandidate() const noexcept { return candidate; }
    int64_t getLastAcceptedOnset() const noexcept { return lastAcceptedOnset; }
    bool isFirstSampleAfterReset() const noexcept { return firstSampleAfterReset; }
    // [audio thread] Whether the sample lies past the onset of the last accepted hit (false before any).
    bool isPastAcceptedOnset (int64_t sampleIndex) const noexcept { return lastAcceptedOnset >= 0 && sampleIndex > lastAcceptedOnset; }

private:
    struct LookBackResult
    {
        int back = 0;
        float peak = 0.0f;
        float novelty = 0.0f;
        float slowNovelty = 0.0f;
    };

    // The followers of the measurement, as the lanes and values it works on.
    struct Followers
    {
        Lanes fast, slow, rise, power, riseFast, riseSlow;
        float noveltyFast, noveltySlow, previousNoveltyRatio;
        float strength, levelFast, levelSlow, adaptiveFloor, confidenceEnvelope;
        bool firstSampleAfterReset;
    };
    Followers loadFollowers() const noexcept
    {
        return { Lanes::load (bandFast.data()), Lanes::load (bandSlow.data()), Lanes::load (bandRise.data()), Lanes::load (bandPower.data()),
                 Lanes::load (bandPowerRiseFast.data()), Lanes::load (bandPowerRiseSlow.data()),
                 noveltyFast, noveltySlow, previousNoveltyRatio,
                 strengthFollower, levelFollowerFast, levelFollowerSlow, adaptiveFloor, confidenceEnvelope,
                 firstSampleAfterReset };
    }
    void storeFollowers (const Followers& f) noexcept
    {
        f.fast.store (bandFast.data());
        f.slow.store (bandSlow.data());
        f.rise.store (bandRise.data());
        f.power.store (bandPower.data());
        f.riseFast.store (bandPowerRiseFast.data());
        f.riseSlow.store (bandPowerRiseSlow.data());
        noveltyFast = f.noveltyFast;
        noveltySlow = f.noveltySlow;
        previousNoveltyRatio = f.previousNoveltyRatio;
        strengthFollower = f.strength;
        levelFollowerFast = f.levelFast;
        levelFollowerSlow = f.levelSlow;
        adaptiveFloor = f.adaptiveFloor;
        confidenceEnvelope = f.confidenceEnvelope;
        firstSampleAfterReset = f.firstSampleAfterReset;
    }
    static Measurement measureWith (Followers& f, ExpCache& expCache, const Inputs& in, const DetectorTiming& t) noexcept VANTRELO_NONBLOCKING;

    static int historyPosition (const Position& at, int back) noexcept;
    bool findOnsetInHistory (const Position& at, const DetectorTiming& t, int64_t previousAcceptedOnset, int64_t startEstimate,
                             LookBackResult& result) noexcept VANTRELO_NONBLOCKING;
    Accepted accept (const FoundCandidate& found, int64_t onset, const Position& at, const DetectorTiming& t) noexcept VANTRELO_NONBLOCKING;

    // Low, mid and high band; the fourth lane pads the arrays for four-lane arithmetic and stays unused.
    std::array<float, 4> bandFast {}, bandSlow {}, bandRise {}, bandPower {};
    std::array<float, 4> bandPowerRiseFast {}, bandPowerRiseSlow {};
    float noveltyFast = 0.0f;
    float noveltySlow = 0.0f;
    float previousNoveltyRatio = 0.0f;
    ExpCache evidenceExp;     // the confidence's exponential of the evidence
    float strengthFollower = 0.0f;
    float levelFollowerFast = 0.0f;
    float levelFollowerSlow = 0.0f;
    float adaptiveFloor = 0.001f;
    float confidenceEnvelope = 0.0f;
    int64_t candidateStart = -1;
    DetectionCandidate candidate;
    int64_t lastAcceptedOnset = -1;
    bool firstSampleAfterReset = true;

    // Detection history rings, written at the lookahead's write position, and the look-back's scratch.
    std::array<float, historySize> rawPeakHistory {};
    std::array<float, historySize> noveltyHistory {};
    std::array<float, historySize> slowNoveltyHistory {};
    std::array<float, historySize> noveltyRatioHistory {};
    std::array<float, historySize> noveltyRiseHistory {};
    std::array<float, historySize + 1> lookBackScratch {};
};
// The halves of the per-sample step are defined here, so that the engine's per-sample loops inline them.
forcedinline TransientDetector::Measurement TransientDetector::measureWith (Followers& f, ExpCache& expCache, const Inputs& in,
                                                                        const DetectorTiming& t) noexcept
{
    const auto* bandPeak = in.bandPeak;

    // 1. Detection level.
    const auto detectionLevel = juce::jlimit (0.0f, 4.0f, 2.0f * in.gatedPeak) * in.detectionScale;

    // 2. (The broadband onset envelope and its log-domain slope reach no decision, hit, row or display
    // value, so they are not computed.)

    // 3. The first sample after a reset initialises the followers.
    if (f.firstSampleAfterReset)
    {
        // Lane 3 (unused) holds 0 in every follower: the peak's lane 3 is 0.
        const auto peaks = Lanes::of (bandPeak[0], bandPeak[1], bandPeak[2], 0.0f);
        f.fast = f.slow = peaks;
        f.power = peaks * peaks;
        f.rise = f.riseFast = f.riseSlow = Lanes::fill (0.0f);
        f.strength = f.levelFast = f.levelSlow = detectionLevel;
        f.adaptiveFloor = std::max (0.0005f, detectionLevel);
        f.noveltyFast = f.noveltySlow = f.previousNoveltyRatio = f.confidenceEnvelope = 0.0f;
        f.firstSampleAfterReset = false;
    }

    // 4. Band followers and 5. band novelty, the three bands side by side in lanes 0 to 2.
    using detectorConstants::g48;
    using detectorConstants::c100;
    using detectorConstants::bitCount;
    const auto zero = Lanes::fill (0.0f);
    const auto six = Lanes::fill (6.0f);
    const auto p = Lanes::of (bandPeak[0], bandPeak[1], bandPeak[2], 0.0f);

    auto fast = f.fast;
    const auto old = fast;
    Lanes::follow (fast, p, Lanes::fill (t.bandFastAttack), Lanes::fill (t.bandFastRelease));
    const auto riseLanes = fast - old;
    auto slow = f.slow;
    Lanes::follow (slow, p, Lanes::fill (t.bandSlowAttack), Lanes::fill (t.bandSlowRelease));

    const auto oldPower = f.power;
    const auto power = oldPower + (p * p - oldPower) * Lanes::fill (t.bandPower);
    const auto powerRise = Lanes::maxOf (zero, power - oldPower);
    auto riseFast = f.riseFast;
    auto riseSlow = f.riseSlow;
    Lanes::follow (riseFast, powerRise, Lanes::fill (t.powerRiseFastAttack), Lanes::fill (t.powerRiseFastRelease));
    Lanes::follow (riseSlow, powerRise, Lanes::fill (t.powerRiseSlowAttack), Lanes::fill (t.powerRiseSlowRelease));

    const auto point6 = Lanes::fill (0.6f);
    const auto flux = Lanes::limit (zero, six,
                                    Lanes::sqrt (Lanes::maxOf (zero, riseFast - point6 * riseSlow))
                                        / Lanes::maxOf (Lanes::fill (1.0e-4f), point6 * slow));
    const auto relativeRise = Lanes::minOf (six, Lanes::maxOf (zero, fast / Lanes::maxOf (Lanes::fill (c100), slow) - Lanes::fill (1.0f)));
    const auto sLanes = Lanes::limit (zero, six, Lanes::fill (0.7f) * flux + Lanes::fill (0.45f) * relativeRise);

    f.fast = fast;
    f.rise = riseLanes;
    f.slow = slow;
    f.power = power;
    f.riseFast = riseFast;
    f.riseSlow = riseSlow;
    const float s[3] { sLanes.lane<0>(), sLanes.lane<1>(), sLanes.lane<2>() };
    const auto novelty = std::max (0.0f, 0.14f * s[0] + 0.34f * s[1] + 0.52f * s[2]);

    // 6. Novelty followers.
    follow (f.noveltyFast, novelty, t.noveltyFastAttack, t.noveltyFastRelease);
    follow (f.noveltySlow, novelty, t.noveltySlowAttack, t.noveltySlowRelease);
    const auto noveltyQuotient = f.noveltyFast / std::max (g48, f.noveltySlow);
    const auto ratio = std::max (0.0f, noveltyQuotient - 1.0f);
    const auto rise = ratio - f.previousNoveltyRatio;
    f.previousNoveltyRatio = ratio;

    // 7. Scores.
    const auto minimumSlow = Lanes::fill (1.0e-4f);
    const auto slowOrMinimum = Lanes::maxOf (slow, minimumSlow);
    const auto qLanes = Lanes::maxOf (Lanes::fill (0.18f) * flux, Lanes::maxOf (zero, riseLanes) / slowOrMinimum);
    const float q[3] { qLanes.lane<0>(), qLanes.lane<1>(), qLanes.lane<2>() };
    const auto scoreA = juce::jlimit (0.0f, 8.0f, 8.0f * q[2] + 0.38f * s[1] + s[2] + 3.4f * q[1]);
    const auto scoreB = juce::jlimit (0.0f, 8.0f, 0.24f * s[1] + 0.95f * s[0] + 6.8f * q[0] + 2.4f * q[1]);

    // 8. (The history rings take the sample when it is decided.)

    // 9. Band-balanced level.
    const auto m = std::max (1.0e-4f, 0.46f * slow.lane<1>() + 0.24f * slow.lane<0>() + 0.3f * slow.lane<2>());
    const auto weightLanes = Lanes::limit (Lanes::fill (0.6f), Lanes::fill (1.7f), Lanes::sqrt (Lanes::fill (m) / slowOrMinimum));
    const float weight[3] { weightLanes.lane<0>(), weightLanes.lane<1>(), weightLanes.lane<2>() };
    const auto level = std::max (1.85f * (0.24f * weight[0] * bandPeak[0] + 0.46f * weight[1] * bandPeak[1]
                                          + 0.3f * weight[2] * bandPeak[2]),
                                 0.45f * in.detectionPeak);
    follow (f.strength, juce::jlimit (0.0f, 4.0f, 2.0f * level), t.strengthAttack, t.strengthRelease);

    // 10. Confidence.
    const auto evidence = juce::jlimit (0.0f, 8.0f, std::max ({ 0.32f * scoreA, 0.32f * scoreB, 0.55f * novelty }));
    const auto confidence = juce::jlimit (0.0f, 1.0f,
                                          (juce::jlimit (0.0f, 1.0f, 1.0f - expCache (-0.42f * evidence)) * 1.2f + 0.2f)
                                              * juce::jlimit (0.0f, 1.0f, 1.05f * level));
    if (confidence >= f.confidenceEnvelope)
        f.confidenceEnvelope = confidence;
    else
        f.confidenceEnvelope += (confidence - f.confidenceEnvelope) * t.confidenceRelease;
    f.confidenceEnvelope = juce::jlimit (0.0f, 1.0f, f.confidenceEnvelope);

    // 11. Level followers.
    follow (f.levelFast, detectionLevel, t.levelFastAttack, t.levelFastRelease);
    follow (f.levelSlow, detectionLevel, t.levelSlowAttack, t.levelSlowRelease);
    follow (f.adaptiveFloor, detectionLevel, t.floorAttack, t.floorRelease);
    f.adaptiveFloor = std::max (0.0005f, f.adaptiveFloor);

    // 12. Quiet test. The relative novelty, noveltyFast / max (1e-6, max (noveltySlow, g48)), is only read
    // where noveltySlow <= g48, and there it is the novelty quotient above: both divide by g48.
    const auto quiet = novelty <= c100 || (f.noveltySlow <= g48 && noveltyQuotient <= 1.02f);

    // 13. (A hit that still waits for a free pending-trigger slot is the caller's, before this step.)

    // 14. Sample flags (but the last trigger's, which the decision tests).
    const auto risingMask = Lanes::greaterMask (Lanes::maxOf (zero, fast - slow), zero) & 7;
    const auto novelMask = (uint8_t) (Lanes::greaterEqualMask (sLanes, Lanes::fill (0.115f)) & risingMask);
    const auto strongMask = (uint8_t) (Lanes::greaterEqualMask (sLanes, Lanes::fill (0.24f)) & risingMask);
    const auto multiBand = strongMask != 0 || bitCount (novelMask) >= 2;
    const auto onsetNovelty = novelty >= 0.055f;
    const auto supportNovelty = novelty >= 0.02475f;
    const auto riseOk = rise >= 0.0025f;
    const auto onsetOk = onsetNovelty && riseOk && multiBand;
    const auto activity = onsetOk || (supportNovelty && (riseOk || multiBand));

    Measurement measured;
    measured.novelty = novelty;
    measured.noveltySlow = f.noveltySlow;
    measured.ratio = ratio;
    measured.rise = rise;
    measured.confidence = confidence;
    measured.confidenceEnvelope = f.confidenceEnvelope;
    measured.bandNovelty[0] = s[0];
    measured.bandNovelty[1] = s[1];
    measured.bandNovelty[2] = s[2];
    measured.novelMask = novelMask;
    measured.strongMask = strongMask;
    measured.quiet = quiet;
    measured.multiBand = multiBand;
    measured.onsetOk = onsetOk;
    measured.activity = activity;
    return measured;
}

inline TransientDetector::Measurement TransientDetector::measure (const Inputs& in, const DetectorTiming& t) noexcept
{
    auto f = loadFollowers();
    const auto measured = measureWith (f, evidenceExp, in, t);
    storeFollowers (f);
    return measured;
}

inline void TransientDetector::measure (const Inputs* in, Measurement* out, int count, const DetectorTiming& t) noexcept
{
    // The followers, the cache and the timing are local for the loop, so they stay in registers.
    auto f = loadFollowers();
    auto cache = evidenceExp;
    const auto timing = t;
    for (int k = 0; k < count; ++k)
        out[k] = measureWith (f, cache, in[k], timing);
    storeFollowers (f);
    evidenceExp = cache;
}

forcedinline bool TransientDetector::decide (const Inputs& in, const Measurement& m, const Position& at, const Settings& b,
                                             const DetectorTiming& t, int64_t lastTriggeredOnset, Observer* observer,
                                             Accepted& placed) noexcept
{
    const auto sampleIndex = at.sampleIndex;
    const auto lookaheadLength = at.lookaheadLength;
    const auto novelty = m.novelty;
    const auto rise = m.rise;
    const auto quiet = m.quiet;
    const auto multiBand = m.multiBand;
    const auto onsetOk = m.onsetOk;
    const auto activity = m.activity;
    const auto novelMask = m.novelMask;
    const auto envelope = m.confidenceEnvelope;   // the confidence envelope after this sample
    using detectorConstants::bitCount;

    // 8. History rings.
    const auto w = (size_t) at.writeIndex;
    noveltyHistory[w] = novelty;
    slowNoveltyHistory[w] = m.noveltySlow;
    noveltyRatioHistory[w] = m.ratio;
    noveltyRiseHistory[w] = rise;

    // 14. The last trigger's flag.
    const auto pastLastTrigger = lastTriggeredOnset == -1 || sampleIndex > lastTriggeredOnset;

    // The observer (a developer log) sees each decision below.
    const auto offerRow = [&] (Moment moment, const FoundCandidate* decided)
    {
        if (observer != nullptr)
            observer->onDetectorMoment (moment, { in, m.confidence, novelty, m.ratio, rise, { m.bandNovelty[0], m.bandNovelty[1], m.bandNovelty[2] },
                                                 novelMask, m.strongMask }, decided);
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
        candidate.peakConfidence = envelope;
        offerRow (Moment::candidateStart, nullptr);
    }

    if (candidate.open)
    {
        auto& c = candidate;
        c.peakConfidence = std::max (c.peakConfidence, envelope);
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
            placed = accept (found, onset, at, t);
            return true;
        }

        offerRow (Moment::finalizedRejected, &found);
        candidateStart = -1;
        candidate = DetectionCandidate {};
    }

    return false;
}

} // namespace vantrelo::engine
