// The voice bank alone: voices started on hand-made playback tables, rendered into chunks.
#include "processor/VoiceBank.h"
#include "samples/PlaybackTables.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using vantrelo::LayerSet;
using vantrelo::SampleLayer;
using vantrelo::engine::VoiceBank;

// A stereo sample whose left frame i is i + 1 and right frame i is -(i + 1), from trimStart on.
std::shared_ptr<const SampleLayer> rampSample (int frames, int trimStart = 0, bool polarityPositive = true)
{
    auto s = std::make_shared<SampleLayer>();
    s->buffer.setSize (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        s->buffer.setSample (0, i, (float) (i + 1));
        s->buffer.setSample (1, i, -(float) (i + 1));
    }
    s->numChannels = 2;
    s->numFrames = frames;
    s->trimStart = trimStart;
    s->polarityPositive = polarityPositive;
    return s;
}

// A table with the given samples in layer 0, rows 0, 1, ...
std::shared_ptr<LayerSet> tableOf (std::vector<std::shared_ptr<const SampleLayer>> samples)
{
    auto t = std::make_shared<LayerSet>();
    t->layers.resize (12);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        t->layers[0].samples.push_back (samples[i]);
        t->layers[0].rows.push_back ((int) i + 2);
    }
    t->layerLevels.assign (12, 0.0f);
    t->layerPeaks.assign (12, 0.0f);
    return t;
}

VoiceBank::BlockState blockWith (const LayerSet* slot0, bool invert = false)
{
    VoiceBank::BlockState b;
    b.tables[0] = slot0;
    b.numLayers = 12;
    b.anySamples = slot0 != nullptr;
    b.phaseInvert = invert;
    return b;
}
} // namespace

TEST (VoiceBank, AVoicePlaysItsSampleFromTheTrimStartWithItsGainAndSign)
{
    const auto table = tableOf ({ rampSample (100, 10, true), rampSample (100, 0, false) });
    const struct
    {
        int index;
        bool invert;
        float firstLeft;   // chunk sample 0
    } cases[] = {
        { 0, false, -11.0f * 0.5f },  // positive polarity, not inverted: the sign flips
        { 0, true, 11.0f * 0.5f },
        { 1, false, 1.0f * 0.5f },
        { 1, true, -1.0f * 0.5f },
        { 7, true, -1.0f * 0.5f },    // an index past the layer's samples takes the last one
    };
    for (const auto& c : cases)
    {
        VoiceBank bank;
        const auto block = blockWith (table.get(), c.invert);
        bank.beginChunk (64, 1000);
        const auto started = bank.start (0, table.get(), 0, c.index, 0.5f, 12);
        ASSERT_TRUE (started.started);
        EXPECT_EQ (started.layer, 0);
        EXPECT_EQ (started.row, c.index >= 1 ? 3 : 2) << "the matrix row the sample came from";
        bank.render (64, block);
        EXPECT_FLOAT_EQ (bank.wetLeft (0), c.firstLeft) << c.index << " " << c.invert;
        EXPECT_FLOAT_EQ (bank.wetRight (0), -c.firstLeft);
        EXPECT_FLOAT_EQ (bank.wetLeft (5), c.firstLeft / std::abs (c.firstLeft) * (std::abs (c.firstLeft) + 2.5f));
    }
}

TEST (VoiceBank, RenderingInPiecesGivesTheSameSumAsOneSampleAtATime)
{
    const auto table = tableOf ({ rampSample (40), rampSample (300), rampSample (7) });
    const auto block = blockWith (table.get());

    // Voices start at chunk samples 0, 3, 3 and 90, each after the bank has caught up to that sample.
    const auto run = [&] (const std::vector<int>& renderPoints) -> std::vector<float>
    {
        VoiceBank bank;
        std::vector<float> left;
        const std::vector<std::pair<int, int>> starts { { 0, 0 }, { 3, 1 }, { 3, 2 }, { 90, 0 } };
        bank.beginChunk (256, 0);
        size_t next = 0;
        for (int i = 0; i < 256; ++i)
        {
            for (; next < starts.size() && starts[next].first == i; ++next)
            {
                bank.catchUp (i, block);
                EXPECT_TRUE (bank.start (0, table.get(), 0, starts[next].second, 1.0f, 12).started);
            }
            for (const auto point : renderPoints)
                if (point == i)
                    bank.render (i, block);
        }
        bank.render (256, block);
        bank.endChunk();
        for (int i = 0; i < 256; ++i)
            left.push_back (bank.wetLeft (i));
        return left;
    };

    const auto whole = run ({});
    for (const auto& pieces : { std::vector<int> { 1, 2, 50, 200 }, std::vector<int> { 17, 39, 40, 41, 89 } })
        EXPECT_EQ (run (pieces), whole);

    // The sample of 40 frames started at 0 and the one of 7 frames started at 3 have ended by 40.
    EXPECT_FLOAT_EQ (whole[2], -3.0f);
    EXPECT_FLOAT_EQ (whole[3], -(4.0f + 1.0f + 1.0f));
    EXPECT_FLOAT_EQ (whole[45], -43.0f);
}

TEST (VoiceBank, TheThirtyThirdVoiceTakesTheOldestAndVoicesStopWithTheirTable)
{
    const auto table = tableOf ({ rampSample (1000) });
    const auto block = blockWith (table.get());
    VoiceBank bank;
    bank.beginChunk (256, 0);
    for (int i = 0; i < VoiceBank::numVoices; ++i)
        ASSERT_TRUE (bank.start (0, table.get(), 0, 0, (float) (i + 1), 12).started);
    EXPECT_EQ (bank.activeCount(), VoiceBank::numVoices);

    ASSERT_TRUE (bank.start (0, table.get(), 0, 0, 100.0f, 12).started);
    EXPECT_EQ (bank.activeCount(), VoiceBank::numVoices);
    EXPECT_FLOAT_EQ (bank.voice (0).gain, 100.0f) << "the first started, oldest voice is stolen";

    // Nothing to play: an empty layer, a missing table, no layers.
    EXPECT_FALSE (bank.start (0, table.get(), 3, 0, 1.0f, 12).started);
    EXPECT_FALSE (bank.start (0, nullptr, 0, 0, 1.0f, 12).started);
    EXPECT_FALSE (bank.start (0, table.get(), 0, 0, 1.0f, 0).started);

    // The slot's table is gone in the next block: every voice of the slot stops.
    bank.render (256, block);
    bank.endChunk();
    bank.beginChunk (256, 256);
    auto other = block;
    other.tables[0] = nullptr;
    other.tables[1] = table.get();
    bank.render (256, other);
    EXPECT_EQ (bank.activeCount(), 0);
    EXPECT_FLOAT_EQ (bank.wetLeft (0), 0.0f);

    bank.start (1, table.get(), 0, 0, 1.0f, 12);
    bank.reset();
    EXPECT_EQ (bank.activeCount(), 0);
}
