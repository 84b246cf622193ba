#include "samples/PlaybackTables.h"
#include "tests/support/MatrixTestKit.h"
#include "tests/support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace
{
using namespace vantrelo;
using namespace vantrelo::test;

// Reads a table the way voices do: every sample's last frame on every channel.
float touchTable (const NewProjectAudioProcessor::LayerSet& table, bool& consistent)
{
    float sum = 0.0f;
    consistent = consistent && table.layers.size() == 12 && table.layerLevels.size() == 12 && table.layerPeaks.size() == 12;

    for (const auto& layer : table.layers)
    {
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

        consistent.store (ok && std::isfinite (sink));
    });

    // A second loader, as a host thread reloading while the editor edits.
    std::thread hostLoader ([&]
    {
        for (int i = 0; i < 10; ++i)
            p.loadSamplesIntoActiveSlot (juce::StringArray (extra[i % 3]), nullptr, false);
    });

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
                EXPECT_EQ (cell.sample->numFrames, 1633) << "1500 frames at 44.1 kHz, at 48 kHz";
            }
        }
}
// The distinct files of a slot's current table.
juce::StringArray slotFiles (NewProjectAudioProcessor& p, int slot)
{
    juce::StringArray files;
    for (const auto& cell : currentTable (p, slot))
        if (cell.hasSample)
            files.addIfNotAlreadyThere (cell.path);
    return files;
}

// The names of the files, sorted, one a line.
std::string namesOf (const juce::StringArray& files)
{
    juce::StringArray names;
    for (const auto& file : files)
        names.add (juce::File (file).getFileName());
    names.sort (false);
    return names.joinIntoString ("\n").toStdString();
}

std::unique_ptr<juce::XmlElement> savedDocument (NewProjectAudioProcessor& p)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

// A host thread restores a project whose active slot is 1 while the user clicks slot 0 (the editor's slot
// button: setActiveSlot, then refreshActiveSlotView). The test seam stops one of the two on its own thread
// after it read the active slot and collected that slot's files, before it wrote the list; the other runs to
// its end there when nothing keeps it out, else once the first is done. Either way the active slot at the end
// comes with its own files: in memory, in the saved state, after a save, restore and save, in the reload
// that TRIM makes of the list, and after a preparation at a new rate.
TEST (MatrixConcurrency, ASlotClickAndARestoreLeaveTheListOfTheSlotThatEndsActive)
{
    TempFolder folder;
    juce::StringArray kicks, snares;
    for (int i = 0; i < 3; ++i)
    {
        kicks.add (writeHit (folder, "kick_v" + juce::String (i + 1) + ".wav", 0.2f + 0.3f * (float) i));
        snares.add (writeHit (folder, "snare_v" + juce::String (i + 1) + ".wav", 0.1f + 0.3f * (float) i));
    }
    const std::array<juce::StringArray, 2> kit { kicks, snares };

    struct Case
    {
        const char* name;
        bool restoreStops;   // the restore stops in the seam and the click comes between; else the other way
        int endsActive;      // the slot of the operation that runs last
    };

    for (const auto& c : { Case { "a click during a restore", true, 0 }, Case { "a restore during a click", false, 1 } })
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessor();
        auto& p = *processor;
        p.prepareToPlay (44100.0, 256);
        for (int slot = 0; slot < 2; ++slot)
        {
            p.setActiveSlot (slot);
            ASSERT_TRUE (p.loadSamplesIntoActiveSlot (kit[(size_t) slot], nullptr, true));
        }

        juce::MemoryBlock project;   // slot 1 active
        p.getStateInformation (project);
        p.setActiveSlot (c.restoreStops ? 0 : 1);

        const auto restore = [&] { p.setStateInformation (project.getData(), (int) project.getSize()); };
        const auto click = [&] { p.setActiveSlot (0); p.refreshActiveSlotView(); };

        const auto testThread = std::this_thread::get_id();
        std::atomic<bool> stopped { false };
        std::promise<void> inSeam, resume;
        auto inSeamFuture = inSeam.get_future();
        auto resumeFuture = resume.get_future().share();
        p.onActiveSlotFilesCollected = [&, resumeFuture]
        {
            if (std::this_thread::get_id() == testThread || stopped.exchange (true))
                return;
            inSeam.set_value();
            resumeFuture.wait();
        };

        std::thread first ([&] { c.restoreStops ? restore() : click(); });
        const auto reached = inSeamFuture.wait_for (std::chrono::seconds (60)) == std::future_status::ready;

        // A thread that renews the list between the read and the write holds the matrix lock there, or
        // leaves the way open to the second operation, which then runs inside the first.
        const auto wayOpen = reached && p.getMatrixMutex().try_lock();
        if (wayOpen)
        {
            p.getMatrixMutex().unlock();
            c.restoreStops ? click() : restore();
        }

        resume.set_value();
        first.join();
        p.onActiveSlotFilesCollected = nullptr;
        ASSERT_TRUE (reached) << "the first operation renewed the list";

        if (! wayOpen)
            c.restoreStops ? click() : restore();

        const auto active = c.endsActive;
        ASSERT_EQ (p.getActiveSlot(), active);
        EXPECT_EQ (namesOf (p.getSelectedSampleFiles()), namesOf (kit[(size_t) active]));

        // The saved state names the active slot and its files.
        const auto saved = savedDocument (p);
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (namesOf (juce::StringArray::fromLines (saved->getStringAttribute ("selectedSampleFiles"))),
                   namesOf (kit[(size_t) active]));
        const auto* matrix = saved->getChildByName ("matrixState");
        ASSERT_NE (matrix, nullptr);
        EXPECT_EQ (matrix->getIntAttribute ("activeSlot", -1), active);

        // TRIM loads the list into the active slot again: no slot takes in the other's samples.
        ASSERT_TRUE (p.loadSamplesIntoActiveSlot (p.getSelectedSampleFiles(), nullptr, false));
        for (int slot = 0; slot < 2; ++slot)
            EXPECT_EQ (namesOf (slotFiles (p, slot)), namesOf (kit[(size_t) slot])) << "slot " << slot;

        // Saved, restored and saved again, the state is the same.
        const auto before = savedDocument (p);
        ASSERT_NE (before, nullptr);
        juce::MemoryBlock state;
        p.getStateInformation (state);
        p.setStateInformation (state.getData(), (int) state.getSize());
        const auto again = savedDocument (p);
        ASSERT_NE (again, nullptr);
        EXPECT_TRUE (before->isEquivalentTo (again.get(), false)) << before->toString() << "\n" << again->toString();

        // A new rate decodes every slot's own samples again, at that rate.
        p.prepareToPlay (48000.0, 256);
        for (int slot = 0; slot < 2; ++slot)
        {
            EXPECT_EQ (namesOf (slotFiles (p, slot)), namesOf (kit[(size_t) slot])) << "slot " << slot;
            for (const auto& cell : currentTable (p, slot))
            {
                if (cell.isFilled())
                {
                    EXPECT_EQ (cell.sample->numFrames, 2400) << "2205 frames at 44.1 kHz, at 48 kHz";
                }
            }
        }
        EXPECT_EQ (namesOf (p.getSelectedSampleFiles()), namesOf (kit[(size_t) active]));
    }
}
} // namespace
