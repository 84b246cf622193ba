// What loaded samples cost: their decoded audio once, however often they are edited, undone, loaded again
// or restored from a saved state.
#include "tests/support/MatrixTestKit.h"
#include "tests/support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <array>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace vantrelo;
using namespace vantrelo::test;

// Bytes the process has allocated and not freed (the C library's own count, not resident pages).
int64_t heapInUse()
{
    const auto info = mallinfo2();
    return (int64_t) info.uordblks + (int64_t) info.hblkhd;
}

// Whether the allocator in use reports through mallinfo2 (a sanitizer's allocator does not).
bool allocatorReports()
{
    const auto before = heapInUse();
    std::vector<char> block (16 << 20, 1);
    const auto after = heapInUse();
    return block[12345] == 1 && after - before >= (int64_t) block.size();
}

constexpr double rate = 48000.0;
constexpr int samplesPerSlot = 48;

TEST (SampleMemory, LoadedSamplesCostTheirAudioOnceThroughEditsUndoAndRestores)
{
    if (! allocatorReports())
        GTEST_SKIP() << "the allocator does not report its use";

    // 4 × 48 one-second stereo samples, each with its own level.
    TempFolder folder;
    std::array<juce::StringArray, 4> files;
    for (int slot = 0; slot < 4; ++slot)
        for (int i = 0; i < samplesPerSlot; ++i)
        {
            const auto file = folder.file ("s" + juce::String (slot) + "_" + juce::String (i) + ".wav");
            const auto amplitude = 0.05f + 0.018f * (float) i;
            ASSERT_TRUE (writeAudioFile (file, makeSine (2, (int) rate, rate, 100.0 + 10.0 * i, amplitude), rate, 16));
            files[(size_t) slot].add (file.getFullPathName());
        }
    const int64_t decodedBytes = 4 * samplesPerSlot * 2 * (int64_t) rate * (int64_t) sizeof (float);

    auto processor = makeProcessor();
    auto& p = *processor;
    p.prepareToPlay (rate, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    const auto processSomeBlocks = [&]
    {
        for (int i = 0; i < 4; ++i)
        {
            block.clear();
            p.processBlock (block, midi);
        }
    };
    processSomeBlocks();

    const auto baseline = heapInUse();

    // The audio of every distinct sample that a cell, an undo step or a published table holds; each
    // file must be held by one sample only.
    const auto referencedAudio = [&p]
    {
        std::set<const SampleLayer*> samples;
        std::set<juce::String> paths;
        const auto note = [&] (const SampleLayer* s)
        {
            if (s != nullptr && samples.insert (s).second)
                paths.insert (s->path);
        };
        {
            const std::lock_guard<std::mutex> lock (p.getMatrixMutex());
            for (int slot = 0; slot < 4; ++slot)
            {
                const auto& m = p.getSlotMatrix (slot);
                for (const auto* table : { &m.autoCells, &m.manualCells })
                    for (const auto& cell : *table)
                        note (cell.sample.get());
                for (const auto& step : m.undoHistory)
                    for (const auto* table : { &step.autoCells, &step.manualCells })
                        for (const auto& cell : *table)
                            note (cell.sample.get());
            }
        }
        for (int slot = 0; slot < 4; ++slot)
            if (const auto table = p.getPublishedLayerSet (slot))
                for (const auto& layer : table->layers)
                    for (const auto& sample : layer.samples)
                        note (sample.get());

        EXPECT_EQ (samples.size(), paths.size()) << "a file is held by more than one sample";
        int64_t bytes = 0;
        for (const auto* s : samples)
            bytes += (int64_t) s->buffer.getNumChannels() * s->buffer.getNumSamples() * (int64_t) sizeof (float);
        return bytes;
    };

    const auto expectWithinBound = [&] (const char* when)
    {
        const auto audio = referencedAudio();
        const auto held = heapInUse() - baseline;
        EXPECT_LE (audio, decodedBytes) << when;
        EXPECT_LE (held, audio + audio / 10)
            << when << ": " << (double) held / 1e6 << " MB held for " << (double) audio / 1e6 << " MB of decoded audio";
    };

    for (int slot = 0; slot < 4; ++slot)
    {
        p.setActiveSlot (slot);
        ASSERT_TRUE (p.loadSamplesIntoActiveSlot (files[(size_t) slot], nullptr, true)) << slot;
    }
    processSomeBlocks();
    EXPECT_GE (heapInUse() - baseline, decodedBytes) << "the audio is decoded";
    expectWithinBound ("after loading");

    // A hundred edits and undo steps, loading held files again among them.
    for (int i = 0; i < 100; ++i)
    {
        const auto slot = i % 4;
        switch (i % 5)
        {
            case 0: p.setSlotMode (slot, i % 10 == 0 ? 1 : 0); break;
            case 1: p.moveMatrixCell (slot, i % 12, 0, (i + 5) % 12, 4, i % 2 == 0); break;
            case 2: p.clearMatrixCell (slot, (i / 4) % 12, 1); break;
            case 3:
                p.setActiveSlot (slot);
                p.loadSamplesIntoActiveSlot (juce::StringArray (files[(size_t) slot][i % samplesPerSlot]), nullptr, false);
                break;
            default: p.undoMatrixChange (slot); break;
        }
        if (i % 10 == 9)
            processSomeBlocks();
    }
    processSomeBlocks();
    expectWithinBound ("after a hundred edits and undo steps");

    // Twenty restores of the same state, with the audio thread running in between.
    juce::MemoryBlock state;
    p.getStateInformation (state);
    for (int i = 0; i < 20; ++i)
    {
        p.setStateInformation (state.getData(), (int) state.getSize());
        processSomeBlocks();
        expectWithinBound (("after restore " + std::to_string (i + 1)).c_str());
    }

    // Everything is released with the samples' last holder.
    for (int slot = 0; slot < 4; ++slot)
        p.clearSlotCells (slot);
    for (int slot = 0; slot < 4; ++slot)
    {
        const std::lock_guard<std::mutex> lock (p.getMatrixMutex());
        p.getSlotMatrix (slot).undoHistory.clear();
    }
    p.rebuildLayerSets();
    processSomeBlocks();
    p.rebuildLayerSets();
    EXPECT_LT (heapInUse() - baseline, decodedBytes / 10) << "nothing holds the samples any more";
}
} // namespace
