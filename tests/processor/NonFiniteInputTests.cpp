// A host block of NaN or infinite samples neither deafens the detector nor leaves the output non-finite.
#include "tests/support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vantrelo::ParameterIds;

using namespace vantrelo::test;

namespace
{
constexpr double rate = 48000.0;

struct RunResult
{
    std::vector<HitSummary> hits;
    juce::AudioBuffer<float> output;
};

RunResult run (const juce::AudioBuffer<float>& input, int blockSize)
{
    auto p = makePreparedProcessor (rate, blockSize);
    NewProjectAudioProcessor::AcceptedHitLog log;
    p->setAcceptedHitLog (&log);
    setParameter (*p, ParameterIds::mix, 0.0f);
    RunResult result;
    result.output = runBlocks (*p, input, fixedBlocks (blockSize));
    result.hits = summarise (log);
    p->setAcceptedHitLog (nullptr);
    return result;
}
} // namespace

TEST (NonFiniteInput, TheDetectorFindsTheSameHitsAsAfterASilentBlock)
{
    const int total = (int) rate * 4;
    const int blockSize = 512;
    const int badStart = 40 * blockSize;   // 0.43 s, between hits
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    auto silent = makeDrumTrack (rate, total, makeGroove (rate, 4));
    for (int c = 0; c < 2; ++c)
        silent.clear (c, badStart, blockSize);

    // NaN, +Inf and -Inf, on both channels, in one host block.
    auto bad = silent;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
        {
            const float values[3] { nan, inf, -inf };
            bad.setSample (c, badStart + i, values[(i + c) % 3]);
        }

    const auto reference = run (silent, blockSize);
    const auto result = run (bad, blockSize);

    ASSERT_GT (reference.hits.size(), 10u);
    EXPECT_EQ (result.hits, reference.hits);

    // The dry path carries what the host sent, delayed; once that has passed, every sample is finite
    // and the same as with the silent block.
    auto p = makePreparedProcessor (rate, blockSize);
    const auto latency = p->getLatencySamples();
    const auto badEndAtOutput = badStart + blockSize + latency;
    EXPECT_TRUE (std::isnan (result.output.getSample (0, badStart + latency)));
    for (int c = 0; c < 2; ++c)
        for (int i = badEndAtOutput; i < total; ++i)
            ASSERT_EQ (result.output.getSample (c, i), reference.output.getSample (c, i)) << c << " " << i;
}
