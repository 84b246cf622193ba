// The transient detector alone, fed by the input stage: hits found where they are, once each, and the
// retrigger time respected, without a processor.
#include "processor/InputStage.h"
#include "processor/TransientDetector.h"
#include "tests/support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
using vantrelo::engine::InputStage;
using vantrelo::engine::TransientDetector;
using namespace vantrelo::test;
// Every duration below is turned into samples at 48 kHz, e.g. the 23.2 ms lookahead becomes
// round(48000 × 0.0232) = 1114 samples and a 40 ms hold becomes 1920.
constexpr double rate = 48000.0;

// The outcome of one pass: onsets in the order the detector accepted them, plus how many accepted
// and candidate-start moments the observer saw.
struct Run
{
    std::vector<int64_t> onsets;
    int acceptedMoments = 0;
    int candidateStarts = 0;
};

// Counts two kinds of moment and ignores the values and candidate passed along, so the counts can
// be checked against the onsets that step returns.
class CountingObserver final : public TransientDetector::Observer
{
public:
    void onDetectorMoment (TransientDetector::Moment moment, const TransientDetector::Values&,
                           const vantrelo::engine::FoundCandidate*) noexcept override
    {
        // Each call adds to at most one counter; a moment of any other kind leaves both unchanged.
        accepted += moment == TransientDetector::Moment::accepted ? 1 : 0;
        starts += moment == TransientDetector::Moment::candidateStart ? 1 : 0;
    }
    int accepted = 0, starts = 0;
};

// The input stage's measurements of a stereo track, sample by sample, into the detector, with the
// lookahead position moving as the engine moves it.
Run detect (const juce::AudioBuffer<float>& track, int holdSamples)
{
    // Timing derived from the rate; its inputGain feeds the stage, and the same object goes to
    // every step call.
    const auto timing = vantrelo::engine::makeDetectorTiming (rate);
    InputStage stage;
    // The stage is prepared, its filters reset, its band set to 58 Hz–20 kHz and its coefficients
    // taken before the first sample. The run-versus-single test repeats this order, so both tests
    // measure the same way.
    stage.prepare (rate, 0.0f);
    stage.resetFilters();
    stage.updateCutoffs (rate, 58.0f, 20000.0f);
    stage.takeCoefficients();

    TransientDetector detector;
    // Both reset and clearHistory run before the first step, so nothing from an earlier use can
    // reach the onsets.
    detector.reset();
    detector.clearHistory();

    // -19 dB is a gain of about 0.112; the second setting is 1.2 times that, about 0.135, capped
    // at 1.
    const auto threshold = juce::Decibels::decibelsToGain (-19.0f);
    const TransientDetector::Settings settings { threshold, std::min (1.0f, 1.2f * threshold), 1.2f, holdSamples };
    TransientDetector::Position at;
    at.lookaheadLength = juce::roundToInt (rate * (double) 0.0232f);

    CountingObserver observer;
    Run run;
    const auto n = track.getNumSamples();
    stage.beginSamples (2, n);
    const float* const input[2] { track.getReadPointer (0), track.getReadPointer (1) };
    for (int i = 0; i < n; ++i)
    {
        const auto sample = stage.takeSample (input, i, 2, 1.0f, timing.inputGain);
        const auto in = stage.measure (sample, 1.0f, 1.0f, 2);
        // The raw peak is stored at the current write index before step runs, so the lookahead
        // history already holds this sample when the decision is taken.
        detector.recordRawPeak (at.writeIndex, in.rawPeak);
        // The history grows by one sample per step until it holds a whole lookahead (1114
        // samples), then stays full.
        at.historyFill = std::min (at.historyFill + 1, at.lookaheadLength);

        TransientDetector::Accepted accepted;
        // step returns true only on an acceptance, and only then fills accepted; -1 is passed here
        // as in the other detector test.
        if (detector.step (in, at, settings, timing, -1, &observer, accepted))
        {
            run.onsets.push_back (accepted.onsetIndex);
            EXPECT_GT (accepted.strength, 0.0f);
            EXPECT_LE (accepted.strength, 1.0f);
            // back is how many samples behind the current position the onset lies, so the onset
            // can sit back inside the lookahead.
            EXPECT_EQ (accepted.back, (int) (at.sampleIndex - accepted.onsetIndex));
            EXPECT_EQ (detector.getLastAcceptedOnset(), accepted.onsetIndex);
        }

        // The write index cycles through 0..lookaheadLength-1 as a ring, while sampleIndex counts
        // every sample without wrapping.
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
    // Hit i sits at 4800 + 12000·i samples (100 ms, then every 250 ms), so the last is at 88800,
    // inside the 110400-sample track; snares and kicks alternate, with strengths from 0.40 up to
    // 0.75.
    for (int i = 0; i < 8; ++i)
        hits.push_back ({ (int64_t) (0.1 * rate) + i * (int64_t) (0.25 * rate), i % 2 == 0 ? DrumKind::snare : DrumKind::kick,
                          0.4f + 0.05f * (float) i });
    const auto track = makeDrumTrack (rate, (int) (2.3 * rate), hits);

    // A 40 ms hold (1920 samples) is far shorter than the 12000-sample spacing, so no hit should
    // be suppressed.
    const auto run = detect (track, juce::roundToInt (0.04 * rate));
    ASSERT_EQ (run.onsets.size(), hits.size());
    EXPECT_EQ (run.acceptedMoments, (int) hits.size()) << "the observer sees every acceptance";
    // A candidate can start without being accepted, so there may be more starts than hits but not
    // fewer.
    EXPECT_GE (run.candidateStarts, (int) hits.size());
    // 0.005 × 48000 gives a tolerance of 240 samples either side.
    for (size_t i = 0; i < hits.size(); ++i)
        EXPECT_NEAR ((double) run.onsets[i], (double) hits[i].time, 0.005 * rate) << i;   // within 5 ms

    // Silence finds nothing.
    juce::AudioBuffer<float> silence (2, (int) rate);
    silence.clear();
    // One second of zeros must produce no acceptance at all.
    EXPECT_TRUE (detect (silence, 480).onsets.empty());
}

TEST (TransientDetector, NoTwoHitsCloserThanTheRetriggerTime)
{
    // Snares every 100 ms.
    std::vector<DrumHit> hits;
    // Twelve snares 4800 samples apart, from 4800 to 57600, inside the 72000-sample track.
    for (int i = 0; i < 12; ++i)
        hits.push_back ({ (int64_t) (0.1 * rate) + i * (int64_t) (0.1 * rate), DrumKind::snare, 0.6f });
    const auto track = makeDrumTrack (rate, (int) (1.5 * rate), hits);

    // A 20 ms hold (960 samples) is shorter than the 4800-sample spacing, so every snare is found.
    const auto all = detect (track, juce::roundToInt (0.02 * rate));
    EXPECT_EQ (all.onsets.size(), hits.size());

    // A 250 ms hold is 12000 samples, longer than two spacings, so the hits inside it must be
    // skipped: fewer than twelve onsets, yet every neighbouring pair at least 12000 samples apart.
    const auto hold = juce::roundToInt (0.25 * rate);
    const auto held = detect (track, hold);
    ASSERT_GE (held.onsets.size(), 2u);
    EXPECT_LT (held.onsets.size(), hits.size());
    for (size_t i = 1; i < held.onsets.size(); ++i)
        EXPECT_GE (held.onsets[i] - held.onsets[i - 1], hold) << i;
}

// Measuring a run of samples at once takes the same measurements, and leaves the same followers, as
// measuring them one at a time; the decisions taken afterwards, in order, find the same hits.
TEST (TransientDetector, MeasuringARunMatchesMeasuringSampleBySample)
{
    const auto timing = vantrelo::engine::makeDetectorTiming (rate);
    const auto track = makeDrumTrack (rate, (int) (2.4 * rate), makeGroove (rate, 1));

    InputStage stage;
    stage.prepare (rate, 0.0f);
    stage.resetFilters();
    stage.updateCutoffs (rate, 58.0f, 20000.0f);
    stage.takeCoefficients();
    const auto n = track.getNumSamples();
    // The input stage runs once over the whole track and its measurements are kept, so both
    // detectors receive exactly the same inputs.
    std::vector<TransientDetector::Inputs> inputs ((size_t) n);
    stage.beginSamples (2, n);
    const float* const input[2] { track.getReadPointer (0), track.getReadPointer (1) };
    for (int i = 0; i < n; ++i)
        inputs[(size_t) i] = stage.measure (stage.takeSample (input, i, 2, 1.0f, timing.inputGain), 1.0f, 1.0f, 2);
    stage.endSamples();

    const auto threshold = juce::Decibels::decibelsToGain (-19.0f);
    const TransientDetector::Settings settings { threshold, std::min (1.0f, 1.2f * threshold), 1.2f, juce::roundToInt (0.04 * rate) };
    auto single = std::make_unique<TransientDetector>();
    auto runs = std::make_unique<TransientDetector>();
    for (auto* d : { single.get(), runs.get() })
    {
        d->reset();
        d->clearHistory();
    }

    // Compares bit patterns rather than values, so a sign difference in zero or a different NaN
    // also fails.
    const auto same = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; };
    TransientDetector::Position at;
    at.lookaheadLength = juce::roundToInt (rate * (double) 0.0232f);
    // Sized for the largest run of 300 samples that the random lengths can ask for.
    std::vector<TransientDetector::Measurement> measured (300);
    int hits = 0;
    // Fixed seed: the run lengths, each between 1 and 300, repeat on every execution.
    SignalRandom random (7);
    for (int start = 0; start < n;)
    {
        // The last run is cut to the samples left, e.g. 12 when only 12 remain.
        const auto count = std::min (n - start, random.between (1, 300));
        // The batch is measured first. The decisions for its samples are then taken one by one
        // from the stored measurements, while the single detector measures each sample just before
        // deciding.
        runs->measure (inputs.data() + start, measured.data(), count, timing);
        for (int k = 0; k < count; ++k)
        {
            const auto& in = inputs[(size_t) (start + k)];
            const auto m = single->measure (in, timing);
            const auto& r = measured[(size_t) k];
            ASSERT_TRUE (same (m.novelty, r.novelty) && same (m.noveltySlow, r.noveltySlow) && same (m.ratio, r.ratio)
                         && same (m.rise, r.rise) && same (m.confidence, r.confidence)
                         && same (m.confidenceEnvelope, r.confidenceEnvelope) && m.novelMask == r.novelMask
                         && m.strongMask == r.strongMask && m.quiet == r.quiet && m.multiBand == r.multiBand
                         && m.onsetOk == r.onsetOk && m.activity == r.activity)
                << "sample " << start + k;

            // Both detectors record the same peak at the same index, so only the way of measuring
            // differs between them.
            single->recordRawPeak (at.writeIndex, in.rawPeak);
            runs->recordRawPeak (at.writeIndex, in.rawPeak);
            at.historyFill = std::min (at.historyFill + 1, at.lookaheadLength);
            TransientDetector::Accepted a, b;
            const auto acceptedSingle = single->decide (in, m, at, settings, timing, -1, nullptr, a);
            const auto acceptedRun = runs->decide (in, r, at, settings, timing, -1, nullptr, b);
            ASSERT_EQ (acceptedSingle, acceptedRun) << "sample " << start + k;
            if (acceptedSingle)
            {
                ++hits;
                EXPECT_EQ (a.onsetIndex, b.onsetIndex);
                EXPECT_TRUE (same (a.strength, b.strength));
            }
            if (++at.writeIndex >= at.lookaheadLength)
                at.writeIndex = 0;
            ++at.sampleIndex;
        }
        start += count;

        // The followers after the run are the ones sample by sample left.
        EXPECT_TRUE (same (single->getConfidenceEnvelope(), runs->getConfidenceEnvelope()) && same (single->getStrength(), runs->getStrength())
                     && same (single->getLevelFast(), runs->getLevelFast()) && same (single->getLevelSlow(), runs->getLevelSlow())
                     && same (single->getAdaptiveFloor(), runs->getAdaptiveFloor()) && same (single->getNoveltySlow(), runs->getNoveltySlow())
                     && single->isFirstSampleAfterReset() == runs->isFirstSampleAfterReset())
            << "after sample " << start;
    }
    // Enough acceptances must occur to show that decide results were compared on real hits, not
    // only on rejections.
    EXPECT_GE (hits, 6) << "most of the groove's 8 hits are found, so the decisions were exercised";
}
