#pragma once

#include "processor/DetectionCandidate.h"
#include "processor/DetectorTiming.h"
#include "processor/RealtimeSafety.h"
#include "processor/RepeatedArgumentCache.h"

#include <array>
#include <cstdint>

namespace vantrelo::engine
{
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

    // Where the sample lies: its engine index, the history rings' write position (the lookahead delay
    // line's), how much of the history is filled and the lookahead's length.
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
    // [audio thread] One sample. lastTriggeredOnset: the onset of the last hit that played (-1: none).
    Accepted step (const Inputs& in, const Position& at, const Settings& settings, const DetectorTiming& t,
                   int64_t lastTriggeredOnset, Observer* observer) noexcept VANTRELO_NONBLOCKING;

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

private:
    struct LookBackResult
    {
        int back = 0;
        float peak = 0.0f;
        float novelty = 0.0f;
        float slowNovelty = 0.0f;
    };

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
} // namespace vantrelo::engine
