// The transient detector alone, fed by the input stage: hits found where they are, once each, and the
// retrigger time respected, without a processor.
#include "processor/InputStage.h"
#include "processor/TransientDetector.h"
#include "tests/support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using vantrelo::engine::InputStage;
using vantrelo::engine::TransientDetector;
using namespace vantrelo::test;
constexpr double rate = 48000.0;

struct Run
{
    std::vector<int64_t> onsets;
    int acceptedMoments = 0;
    int candidateStarts = 0;
};

class CountingObserver final : public TransientDetector::Observer
{
public:
    void onDetectorMoment (TransientDetector::Moment moment, const TransientDetector::Values&,
                           const vantrelo::engine::FoundCandidate*) noexcept override
    {
        accepted += moment == TransientDetector::Moment::accepted ? 1 : 0;
        starts += moment == TransientDetector::Moment::candidateStart ? 1 : 0;
    }
    int accepted = 0, starts = 0;
};

// The input stage's measurements of a stereo track, sample by sample, into the detector, with the
// lookahead position moving as the engine moves it.
Run detect (const juce::AudioBuffer<float>& track, int holdSamples)
{
    const auto timing = vantrelo::engine::makeDetectorTiming (rate);
    InputStage stage;
    stage.prepare (rate, 0.0f);
    stage.resetFilters();
    stage.updateCutoffs (rate, 58.0f, 20000.0f);
    stage.takeCoefficients();

    TransientDetector detector;
    detector.reset();
    detector.clearHistory();

    const auto threshold = juce::Decibels::decibelsToGain (-19.0f);
    const TransientDetector::Settings settings { threshold, std::min (1.0f, 1.2f * threshold), 1.2f, holdSamples };
    TransientDetector::Position at;
    at.lookaheadLength = juce::roundToInt (rate * (double) 0.0232f);

    CountingObserver observer;
    Run run;
    const auto n = track.getNumSamples();
    stage.beginSamples (2, n);
    for (int i = 0; i < n; ++i)
    {
        const float x[2] { track.getSample (0, i), track.getSample (1, i) };
        InputStage::Bands bands;
        stage.filter (x, 1.0f, 2, bands);

        TransientDetector::Inputs in;
        for (int c = 0; c < 2; ++c)
        {
            in.inputPeak = in.rawPeak = std::max (in.rawPeak, std::abs (x[c]));
            in.detectionPeak = std::max (in.detectionPeak, std::abs (bands.detection[c]));
            in.gatedPeak = in.detectionPeak;
            in.bandPeak[0] = std::max (in.bandPeak[0], std::abs (bands.low[c]));
            in.bandPeak[1] = std::max (in.bandPeak[1], std::abs (bands.mid[c]));
            in.bandPeak[2] = std::max (in.bandPeak[2], std::abs (bands.high[c]));
        }
        detector.recordRawPeak (at.writeIndex, in.rawPeak);
        at.historyFill = std::min (at.historyFill + 1, at.lookaheadLength);

        TransientDetector::Accepted accepted;
        if (detector.step (in, at, settings, timing, -1, &observer, accepted))
        {
            run.onsets.push_back (accepted.onsetIndex);
            EXPECT_GT (accepted.strength, 0.0f);
            EXPECT_LE (accepted.strength, 1.0f);
            EXPECT_EQ (accepted.back, (int) (at.sampleIndex - accepted.onsetIndex));
            EXPECT_EQ (detector.getLastAcceptedOnset(), accepted.onsetIndex);
        }

        if (++at.writeIndex >= at.lookaheadLength)
            at.writeIndex = 0;
        ++at.sampleIndex;
    }
    stage.endSamples();
    run.acceptedMoments = observer.accepted;
    run.candidateStarts = observer.starts;
    return run;
}
} // namespace

TEST (TransientDetector, FindsEachHitOnceAtItsOnset)
{
    std::vector<DrumHit> hits;
    for (int i = 0; i < 8; ++i)
        hits.push_back ({ (int64_t) (0.1 * rate) + i * (int64_t) (0.25 * rate), i % 2 == 0 ? DrumKind::snare : DrumKind::kick,
                          0.4f + 0.05f * (float) i });
    const auto track = makeDrumTrack (rate, (int) (2.3 * rate), hits);

    const auto run = detect (track, juce::roundToInt (0.04 * rate));
    ASSERT_EQ (run.onsets.size(), hits.size());
    EXPECT_EQ (run.acceptedMoments, (int) hits.size()) << "the observer sees every acceptance";
    EXPECT_GE (run.candidateStarts, (int) hits.size());
    for (size_t i = 0; i < hits.size(); ++i)
        EXPECT_NEAR ((double) run.onsets[i], (double) hits[i].time, 0.005 * rate) << i;   // within 5 ms

    // Silence finds nothing.
    juce::AudioBuffer<float> silence (2, (int) rate);
    silence.clear();
    EXPECT_TRUE (detect (silence, 480).onsets.empty());
}

TEST (TransientDetector, NoTwoHitsCloserThanTheRetriggerTime)
{
    // Snares every 100 ms.
    std::vector<DrumHit> hits;
    for (int i = 0; i < 12; ++i)
        hits.push_back ({ (int64_t) (0.1 * rate) + i * (int64_t) (0.1 * rate), DrumKind::snare, 0.6f });
    const auto track = makeDrumTrack (rate, (int) (1.5 * rate), hits);

    const auto all = detect (track, juce::roundToInt (0.02 * rate));
    EXPECT_EQ (all.onsets.size(), hits.size());

    const auto hold = juce::roundToInt (0.25 * rate);
    const auto held = detect (track, hold);
    ASSERT_GE (held.onsets.size(), 2u);
    EXPECT_LT (held.onsets.size(), hits.size());
    for (size_t i = 1; i < held.onsets.size(); ++i)
        EXPECT_GE (held.onsets[i] - held.onsets[i - 1], hold) << i;
}
