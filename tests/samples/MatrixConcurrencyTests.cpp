/*
 * Stress tests that run the processor's audio-side calls on one thread while other threads load
 * samples, edit the slot matrices, prepare and restore state. Afterwards they check two things:
 * every table the audio side took stayed whole, and the tables left published match the matrices.
 * At the top of each block the audio thread acquires a table for each of the four slots and reads
 * it the way a voice would. Each thread gathers its findings in its own variable and stores them
 * in a shared atomic once, when it ends.
 */
#include "samples/PlaybackTables.h"
#include "MatrixTestKit.h"
#include "tests/support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using namespace vantrelo;
using namespace vantrelo::test;

// Reads a table the way voices do: every sample's last frame on every channel.
float touchTable (const NewProjectAudioProcessor::LayerSet& table, bool& consistent)
{
    float sum = 0.0f;
    // A compiled table has twelve layers with a level and a peak each. Any other count seen here
    // means the audio thread read a table while it was being built or torn down.
    consistent = consistent && table.layers.size() == 12 && table.layerLevels.size() == 12 && table.layerPeaks.size() == 12;

    for (const auto& layer : table.layers)
    {
        // Samples and rows pair one to one, and a layer has at most five of them.
        consistent = consistent && layer.samples.size() == layer.rows.size() && layer.samples.size() <= 5;
        for (const auto& sample : layer.samples)
            for (int ch = 0; ch < sample->buffer.getNumChannels(); ++ch)
                sum += sample->buffer.getSample (ch, sample->buffer.getNumSamples() - 1);
    }

    return sum;
}

TEST (MatrixConcurrency, TheAudioThreadPlaysOnWhileTheMatrixChanges)
{
    TempFolder folder;
    juce::StringArray kit, extra;
    // Eight hits tagged velocity 1..4 and round robin 1..2. For example, i = 5 writes
    // kick_v2_rr2.wav at 0.1 + 0.5 = 0.6.
    for (int i = 0; i < 8; ++i)
        kit.add (writeHit (folder, "kick_v" + juce::String (i % 4 + 1) + "_rr" + juce::String (i / 4 + 1) + ".wav",
                           0.1f + 0.1f * (float) i, 44100.0, 1500));
    for (int i = 0; i < 3; ++i)
        extra.add (writeHit (folder, "extra" + juce::String (i) + ".wav", 0.2f + 0.2f * (float) i, 44100.0, 1200));

    auto processor = makeProcessor();
    auto& p = *processor;
    p.prepareToPlay (44100.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<int> tablesSeen { 0 };
    std::atomic<bool> consistent { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        float sink = 0.0f;
        bool ok = true;

        // Each pass acquires all four slots and then runs one block, so acquires and edits
        // interleave at every point in the main loop.
        while (running.load())
        {
            // The block start: one table per slot, then the block itself.
            for (int slot = 0; slot < 4; ++slot)
            {
                if (const auto* table = p.acquireLayerSet (slot))
                {
                    sink += touchTable (*table, ok);
                    tablesSeen.fetch_add (1);
                }
            }

            buffer.clear();
            p.processBlock (buffer, midi);
            blocks.fetch_add (1);
        }

        // The sink feeds into the result, so the reads in touchTable cannot be dropped as unused.
        consistent.store (ok && std::isfinite (sink));
    });

    // A second loader, as a host thread reloading while the editor edits.
    std::thread hostLoader ([&]
    {
        // Ten single-file loads into whichever slot is active, cycling extra0 to extra2, racing
        // the main thread's slot switches.
        for (int i = 0; i < 10; ++i)
            p.loadSamplesIntoActiveSlot (juce::StringArray (extra[i % 3]), nullptr, false);
    });

    // Each round works on slot 0 or 1 by parity. The two undos and, every fourth round, the clear
    // of all cells keep the matrices both growing and shrinking.
    for (int round = 0; round < 12; ++round)
    {
        p.setActiveSlot (round % 2);
        p.loadSamplesIntoActiveSlot (kit, nullptr, true);
        p.setSlotMode (round % 2, 1);
        p.moveMatrixCell (round % 2, 0, 0, 11, 4, round % 3 == 0);
        p.clearMatrixCell (round % 2, 1, 0);
        p.setSlotPriority (round % 2, round % 2);
        p.setSlotMode (round % 2, 0);
        p.requestAudition (round % 2, 2, 0);
        (void) p.computeWaveformOverview (std::array<float, 256> {}.data(), 256);
        p.undoMatrixChange (round % 2);
        p.undoMatrixChange (round % 2);
        if (round % 4 == 3)
            p.clearSlotCells (round % 2);
        p.refreshActiveSlotView();
    }

    hostLoader.join();

    // Let the audio thread take the final tables before it stops.
    const auto seen = blocks.load();
    // Waits for at least four more blocks, each of which acquires every slot after the last edit.
    while (blocks.load() < seen + 4)
        std::this_thread::yield();

    running.store (false);
    audio.join();

    EXPECT_TRUE (consistent.load());
    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (tablesSeen.load(), 0);

    // The published tables match the matrices once everything has settled.
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto published = p.getPublishedLayerSet (slot);
        bool anyPlayable = false;
        // A slot must have a published table exactly when at least one of its cells is playable.
        for (const auto& cell : currentTable (p, slot))
            anyPlayable = anyPlayable || cell.isPlayable();
        EXPECT_EQ (published != nullptr, anyPlayable) << slot;
    }
}
// A host may prepare on one thread while the editor loads and changes the analysis switches and another
// host thread restores a project: the rate and the switches cross threads.
TEST (MatrixConcurrency, PreparingWhileLoadingAndRestoring)
{
    TempFolder folder;
    juce::StringArray kit;
    for (int i = 0; i < 4; ++i)
        kit.add (writeHit (folder, "snare_v" + juce::String (i + 1) + ".wav", 0.2f + 0.15f * (float) i, 44100.0, 1500));

    auto processor = makeProcessor();
    auto& p = *processor;
    p.prepareToPlay (44100.0, 256);
    ASSERT_TRUE (p.loadSamplesIntoActiveSlot (kit, nullptr, true));
    juce::MemoryBlock state;
    p.getStateInformation (state);

    // Alternates 48 kHz and 44.1 kHz, so the rate keeps changing under the loads and restores.
    std::thread preparer ([&]
    {
        for (int i = 0; i < 12; ++i)
            p.prepareToPlay (i % 2 == 0 ? 48000.0 : 44100.0, 256);
    });

    std::thread restorer ([&]
    {
        for (int i = 0; i < 6; ++i)
            p.setStateInformation (state.getData(), (int) state.getSize());
    });

    // The main thread flips both analysis switches and reloads one file at a time while the other
    // two threads run.
    for (int i = 0; i < 8; ++i)
    {
        p.setSampleAutoTrim (i % 2 == 0);
        p.setSampleAutoPhase (i % 3 != 0);
        p.loadSamplesIntoActiveSlot (juce::StringArray (kit[i % 4]), nullptr, false);
    }

    preparer.join();
    restorer.join();

    // Settled on the last rate: every sample is decoded at it.
    p.prepareToPlay (48000.0, 256);
    for (int slot = 0; slot < 4; ++slot)
        for (const auto& cell : currentTable (p, slot))
        {
            if (cell.isFilled())
            {
                // 1500 * 48000 / 44100 = 1632.65, which rounds to 1633. Every filled cell in every
                // slot must show this count after the final prepare at 48 kHz.
                EXPECT_EQ (cell.sample->numFrames, 1633) << "1500 frames at 44.1 kHz, at 48 kHz";
            }
        }
}
} // namespace
