/*
 * Drives the processor's sample loading from hit files written to a temporary folder and checks
 * the slot matrix each load leaves behind. It covers where files land in auto mode (by tag, else
 * by level) and in manual mode, which samples are shared or decoded again, and what a load
 * reports. A failed load must leave everything untouched. Each test gets a fresh processor from
 * SetUp and writes its hits through writeHits, whose rising amplitudes fix the level order. Matrix
 * fields are read under the processor's matrix mutex; the published layer set, which the audio
 * side acquires, is read through its own getter. The last tests prepare the processor, so loads
 * decode at the host's rate and a rate change decodes every slot again.
 */
#include "samples/PlaybackTables.h"
#include "samples/SampleValidation.h"
#include "tests/support/MatrixTestKit.h"
#include "tests/support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace vantrelo;
using namespace vantrelo::test;

// processor is declared after folder, so it is destroyed first, before the folder and the files it
// loaded are removed.
class SampleLoadingTest : public ::testing::Test
{
protected:
    void SetUp() override { processor = makeProcessor(); }

    // Writes one hit per name and returns the paths in the same order. Amplitudes climb by 0.05
    // from firstAmplitude and stop at 0.95, so { a, b } from 0.2 gives 0.2 and 0.25, and a later
    // name is never softer than an earlier one.
    juce::StringArray writeHits (const juce::StringArray& names, float firstAmplitude = 0.1f)
    {
        juce::StringArray paths;
        auto amplitude = firstAmplitude;
        for (const auto& name : names)
        {
            paths.add (writeHit (folder, name, amplitude));
            amplitude = std::min (0.95f, amplitude + 0.05f);
        }
        return paths;
    }

    // Everything a failed load must leave alone.
    struct Observed
    {
        std::vector<juce::String> autoPaths, manualPaths;
        // These are raw pointers from both tables, auto cells first. A load that swaps in a new
        // sample for the same path therefore still shows as a change.
        std::vector<const SampleLayer*> samples;
        int mode = 0;
        size_t undo = 0;
        // Compared by address, so publishing a new layer set counts as a change even if its
        // content is equal.
        const void* published = nullptr;
        juce::StringArray selected;

        bool operator== (const Observed& o) const
        {
            return autoPaths == o.autoPaths && manualPaths == o.manualPaths && samples == o.samples && mode == o.mode
                   && undo == o.undo && published == o.published && selected == o.selected;
        }
    };

    // Snapshots one slot. The matrix fields are read inside one lock so they come from a single
    // state; the published set and the selected files use their own getters outside it.
    Observed observe (int slot = 0)
    {
        Observed o;
        {
            const std::lock_guard<std::mutex> lock (processor->getMatrixMutex());
            const auto& m = processor->getSlotMatrix (slot);
            o.autoPaths = tablePaths (m.autoCells);
            o.manualPaths = tablePaths (m.manualCells);
            for (const auto* table : { &m.autoCells, &m.manualCells })
                for (const auto& c : *table)
                    o.samples.push_back (c.sample.get());
            o.mode = m.mode;
            o.undo = m.undoHistory.size();
        }
        o.published = processor->getPublishedLayerSet (slot).get();
        o.selected = processor->getSelectedSampleFiles();
        return o;
    }

    TempFolder folder;
    std::unique_ptr<NewProjectAudioProcessor> processor;
};

TEST_F (SampleLoadingTest, TaggedFilesFillTheirLayersInAutoMode)
{
    auto& p = *processor;
    // Written out of tag order, with levels that rise with the tags. The tags, not the order
    // passed, must decide the layers.
    const juce::StringArray files { writeHit (folder, "kick_v7.wav", 0.6f), writeHit (folder, "kick_v1.wav", 0.1f),
                                    writeHit (folder, "kick_v3.wav", 0.3f) };

    LoadReport report;
    ASSERT_TRUE (p.loadSamplesIntoActiveSlot (files, &report, true));
    EXPECT_FALSE (report.failed);
    // A successful load still carries the validation's message for the whole list.
    EXPECT_EQ (report.message, sampleValidation::validateSampleFiles (files).message);
    EXPECT_EQ (report.acceptedFiles.size(), 3);

    const auto table = currentTable (p, 0);
    const char* expected[] = { "kick_v1.wav", "kick_v3.wav", "kick_v7.wav" };
    for (int layer = 0; layer < 3; ++layer)
    {
        const auto& cell = table[(size_t) cellIndex (layer, 0)];
        EXPECT_EQ (cell.path, folder.path (expected[layer]));
        EXPECT_EQ (cell.source, sourceTagged);
        EXPECT_TRUE (cell.isPlayable());
        // 2205 frames is 50 ms at 44.1 kHz, just as 2400 and 4800 in later tests are 50 ms at 48
        // and 96 kHz.
        EXPECT_EQ (cell.numFrames, 2205);
        EXPECT_EQ (cell.rms, cell.sample->rms);
    }

    // One load is one undo step. The files' folder becomes the last directory, and the selection
    // lists the files in layer order rather than in the order passed.
    EXPECT_EQ (undoDepth (p, 0), 1u);
    EXPECT_EQ (p.getLastDirectory(), folder.getFolder().getFullPathName());
    EXPECT_EQ (p.getSelectedSampleFiles(),
               juce::StringArray (folder.path ("kick_v1.wav"), folder.path ("kick_v3.wav"), folder.path ("kick_v7.wav")));

    const auto set = p.getPublishedLayerSet (0);
    ASSERT_NE (set, nullptr);
    for (int layer = 0; layer < 3; ++layer)
        EXPECT_EQ (set->layers[(size_t) layer].samples.size(), 1u);
    EXPECT_FLOAT_EQ (set->layerLevels[2], 1.0f) << "the loudest file is the top layer";
    EXPECT_LT (set->layerLevels[0], set->layerLevels[1]);
}

TEST_F (SampleLoadingTest, AddingInAutoModeKeepsOtherSamplesAndReplacesReloadedOnes)
{
    auto& p = *processor;
    // a at 0.2 and b at 0.25, loaded as a replacement (last argument true).
    const auto first = writeHits ({ "a.wav", "b.wav" }, 0.2f);
    ASSERT_TRUE (p.loadSamplesIntoActiveSlot (first, nullptr, true));
    const auto before = currentTable (p, 0);

    // b changes on disk (a new modification time) before it is loaded again.
    const juce::File changed (first[1]);
    ASSERT_TRUE (changed.setLastModificationTime (changed.getLastModificationTime() + juce::RelativeTime::seconds (5)));

    const auto more = writeHits ({ "c.wav" }, 0.05f);
    // Last argument false adds to the table instead of replacing it. The list holds the new c and
    // the changed b.
    ASSERT_TRUE (p.loadSamplesIntoActiveSlot (juce::StringArray (more[0], first[1]), nullptr, false));
    EXPECT_EQ (undoDepth (p, 0), 2u);

    // Arranged by level, softest first: c (0.05), a (0.2), b (0.25).
    const auto after = currentTable (p, 0);
    EXPECT_EQ (after[0].path, more[0]);
    EXPECT_EQ (after[1].path, first[0]);
    EXPECT_EQ (after[2].path, first[1]);
    EXPECT_EQ (after[1].sample, before[0].sample) << "a sample not loaded again is shared with the old table";
    EXPECT_NE (after[2].sample, before[1].sample) << "a file changed on disk and loaded again brings a new sample";

    // Loaded again unchanged, a file whose sample is still held shares it: no second copy of its audio.
    ASSERT_TRUE (p.loadSamplesIntoActiveSlot (juce::StringArray (first[0]), nullptr, false));
    EXPECT_EQ (currentTable (p, 0)[1].sample, before[0].sample);
    EXPECT_EQ (undoDepth (p, 0), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (after[(size_t) i].source, sourceByLevel);

    // The same file twice in one list loads once.
    ASSERT_TRUE (p.loadSamplesIntoActiveSlot (juce::StringArray (more[0], more[0]), nullptr, true));
    // Replacing with a list that names c twice must leave exactly one filled cell in the whole
    // table.
    int filled = 0;
    for (const auto& c : currentTable (p, 0))
        filled += c.hasSample ? 1 : 0;
    EXPECT_EQ (filled, 1);
}

TEST_F (SampleLoadingTest, ManualModeRefillsInPlaceAndPlacesNewFilesLayerByLayer)
{
    auto& p = *processor;
    const auto files = writeHits ({ "a.wav", "b.wav" });
    // The files are arranged by level in auto mode first. Switching the slot to manual then makes
    // later loads work on the manual table.
    ASSERT_TRUE (p.loadSamplesIntoActiveSlot (files, nullptr, true));
    p.setSlotMode (0, 1);
    ASSERT_TRUE (p.moveMatrixCell (0, 0, 0, 6, 3, false));   // a to (6, 3)
    ASSERT_TRUE (p.moveMatrixCell (0, 6, 3, 9, 1, true));    // and a copy at (9, 1)
    {
        const std::lock_guard<std::mutex> lock (p.getMatrixMutex());
        // Disabled directly in the manual table, under the matrix mutex, so the test can check
        // that a refill keeps the flag.
        p.getSlotMatrix (0).manualCells[(size_t) cellIndex (9, 1)].enabled = false;
    }
    const auto before = currentTable (p, 0);
    std::vector<juce::String> autoBefore;
    {
        const std::lock_guard<std::mutex> lock (p.getMatrixMutex());
        autoBefore = tablePaths (p.getSlotMatrix (0).autoCells);
    }

    // Reload a (with trimming now on) and add two new files.
    p.setSampleAutoTrim (true);
    const auto added = writeHits ({ "c.wav", "d.wav" });
    // a is already in the table, so it is refilled where it sits; c and d are new and need empty
    // cells.
    ASSERT_TRUE (p.loadSamplesIntoActiveSlot (juce::StringArray (files[0], added[0], added[1]), nullptr, false));
    const auto after = currentTable (p, 0);

    for (const auto index : { cellIndex (6, 3), cellIndex (9, 1) })
    {
        EXPECT_EQ (after[(size_t) index].path, files[0]);
        EXPECT_NE (after[(size_t) index].sample, before[(size_t) index].sample) << "every cell of the file is refilled";
        EXPECT_EQ (after[(size_t) index].source, sourceManual);
    }
    EXPECT_TRUE (after[(size_t) cellIndex (6, 3)].enabled);
    EXPECT_FALSE (after[(size_t) cellIndex (9, 1)].enabled) << "the enabled flag stays";
    // Both cells of a share one new sample rather than holding two decodes.
    EXPECT_EQ (after[(size_t) cellIndex (6, 3)].sample, after[(size_t) cellIndex (9, 1)].sample);

    // b stays at (1, 0) where the arrangement by level put it; c and d take the first empty cells,
    // layer 0 rows 0 and 1.
    EXPECT_EQ (before[(size_t) cellIndex (1, 0)].path, files[1]);
    EXPECT_EQ (after[(size_t) cellIndex (1, 0)].path, files[1]);
    EXPECT_EQ (after[(size_t) cellIndex (1, 0)].sample, before[(size_t) cellIndex (1, 0)].sample);
    // (0, 0) is empty because a was moved out of it.
    EXPECT_EQ (after[(size_t) cellIndex (0, 0)].path, added[0]);
    EXPECT_EQ (after[(size_t) cellIndex (0, 1)].path, added[1]);
    EXPECT_EQ (after[(size_t) cellIndex (0, 1)].source, sourceManual);
    EXPECT_TRUE (after[(size_t) cellIndex (0, 1)].enabled);
    EXPECT_EQ (p.getSlotMode (0), 1);
    {
        const std::lock_guard<std::mutex> lock (p.getMatrixMutex());
        EXPECT_EQ (tablePaths (p.getSlotMatrix (0).autoCells), autoBefore) << "the other table is not touched";
    }

    // Replacing in manual mode starts from an empty table.
    ASSERT_TRUE (p.loadSamplesIntoActiveSlot (juce::StringArray (added[1]), nullptr, true));
    const auto replaced = currentTable (p, 0);
    EXPECT_EQ (replaced[0].path, added[1]);
    for (size_t i = 1; i < replaced.size(); ++i)
        EXPECT_FALSE (replaced[i].hasSample);
}

TEST_F (SampleLoadingTest, FailedLoadsChangeNothing)
{
    auto& p = *processor;

    // A manual table with 58 of 60 cells filled.
    juce::StringArray names;
    // 58 names, s00 to s57, leave two of the 60 cells empty.
    for (int i = 0; i < 58; ++i)
        names.add ("s" + juce::String (i).paddedLeft ('0', 2) + ".wav");
    ASSERT_TRUE (p.loadSamplesIntoActiveSlot (writeHits (names), nullptr, true));
    p.setSlotMode (0, 1);

    // Taken after the switch to manual, so every failure case below is compared against the manual
    // table.
    const auto unchanged = observe();
    const auto threeNew = writeHits ({ "n1.wav", "n2.wav", "n3.wav" });

    juce::StringArray sixtyOne;
    // All at one level; 61 files is one over the 60-sample limit the message states.
    for (int i = 0; i < 61; ++i)
        sixtyOne.add (writeHit (folder, "many" + juce::String (i) + ".wav", 0.3f));

    const auto text = folder.file ("notes.txt");
    text.replaceWithText ("not audio");

    struct FailureCase
    {
        const char* label;
        juce::StringArray files;
        bool expectFailedFlag;
        juce::String expectedMessage;   // empty: the validation's message
    };

    // The first two cases set the report's failed flag with a fixed message. A list with nothing
    // decodable only returns false and reports the validation's message.
    const FailureCase cases[] = {
        { "three new files, two empty cells", threeNew, true, "Not enough empty matrix cells." },
        { "61 decodable files", sixtyOne, true, "BIN full. Maximum 60 samples." },
        { "nothing accepted", juce::StringArray (text.getFullPathName()), false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        LoadReport report;
        EXPECT_FALSE (p.loadSamplesIntoActiveSlot (c.files, &report, false));
        EXPECT_EQ (report.failed, c.expectFailedFlag);
        EXPECT_EQ (report.message, c.expectedMessage.isEmpty() ? sampleValidation::validateSampleFiles (c.files).message
                                                                 : c.expectedMessage);
        EXPECT_TRUE (observe() == unchanged);
    }

    // An empty list leaves even the report alone.
    LoadReport untouched;
    untouched.message = "keep";
    // An empty list returns false without writing to the report.
    EXPECT_FALSE (p.loadSamplesIntoActiveSlot ({}, &untouched, true));
    EXPECT_EQ (untouched.message, "keep");

    // Auto mode: a broken tag rule is the report's message.
    p.setActiveSlot (1);
    const auto before = observe (1);
    const auto duplicates = writeHits ({ "x_v2_rr1.wav", "y_v2_rr1.wav" });
    LoadReport report;
    EXPECT_FALSE (p.loadSamplesIntoActiveSlot (duplicates, &report, true));
    EXPECT_TRUE (report.failed);
    EXPECT_EQ (report.message, "Duplicate target: V2 RR1.");
    EXPECT_TRUE (observe (1) == before);
}

TEST_F (SampleLoadingTest, FilesThatVanishAreSkipped)
{
    auto& p = *processor;
    const auto files = writeHits ({ "a.wav", "b.wav" });
    // A file that is gone by the time of the load is skipped; the others load.
    juce::File (files[1]).deleteFile();
    LoadReport report;
    // The load still succeeds: a takes cell 0 and b's cell stays empty.
    ASSERT_TRUE (p.loadSamplesIntoActiveSlot (files, &report, true));
    EXPECT_EQ (currentTable (p, 0)[0].path, files[0]);
    EXPECT_FALSE (currentTable (p, 0)[1].hasSample);
}

TEST_F (SampleLoadingTest, PrevalidationRunsTheArrangementOnNamesAlone)
{
    auto& p = *processor;
    const auto duplicates = writeHits ({ "x_v2_rr1.wav", "y_v2_rr1.wav" });

    // Checks a list without loading it. In auto mode the tag arrangement already fails on the
    // duplicate target, while both files still count as accepted.
    auto report = p.prevalidateBinFiles (duplicates);
    EXPECT_TRUE (report.failed);
    EXPECT_EQ (report.message, "Duplicate target: V2 RR1.");
    EXPECT_EQ (report.acceptedFiles.size(), 2);
    EXPECT_EQ (p.getPublishedLayerSet (0), nullptr) << "nothing is loaded";

    // In manual mode no tag arrangement applies, so the same list passes and carries only the
    // validation's message.
    p.setSlotMode (0, 1);
    report = p.prevalidateBinFiles (duplicates);
    EXPECT_FALSE (report.failed);
    EXPECT_EQ (report.message, sampleValidation::validateSampleFiles (duplicates).message);
}

TEST_F (SampleLoadingTest, APreparedProcessorHandsTheLoadedTableToTheAudioSide)
{
    auto& p = *processor;
    // Prepared at 48 kHz, so loads decode at this rate and publish a layer set for the audio side.
    p.prepareToPlay (48000.0, 512);
    p.setActiveSlot (2);

    const auto files = writeHits ({ "snare_v1_rr1.wav", "snare_v1_rr2.wav", "snare_v2.wav" });
    ASSERT_TRUE (p.loadSamplesIntoActiveSlot (files, nullptr, true));

    // What the audio thread picks up at its next block.
    const auto* table = p.acquireLayerSet (2);
    ASSERT_NE (table, nullptr);
    // A new table also asks the audio side to reset its voices.
    EXPECT_TRUE (p.isVoiceResetRequested());
    // The two rr tags under v1 give layer 0 rows 0 and 1; snare_v2 has no rr tag and lands in row
    // 0 of layer 1.
    EXPECT_EQ (table->layers[0].rows, (std::vector<int> { 0, 1 }));
    EXPECT_EQ (table->layers[1].rows, std::vector<int> { 0 });
    EXPECT_EQ (table->layers[0].samples[1]->path, files[1]);
    EXPECT_EQ (table->layers[0].samples[0]->numFrames, 2400) << "decoded at the host's rate";
    EXPECT_EQ (table->layers[0].samples[0]->buffer.getNumSamples(), 2400);
    // Only the loaded slot has anything to acquire.
    for (const auto slot : { 0, 1, 3 })
        EXPECT_EQ (p.acquireLayerSet (slot), nullptr);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    // One silent block runs with the new table in place.
    p.processBlock (buffer, midi);
}

TEST_F (SampleLoadingTest, ARateChangeDecodesEverySlotAgain)
{
    auto& p = *processor;
    p.prepareToPlay (44100.0, 256);

    const auto files = writeHits ({ "a_v1.wav", "b_v2.wav" });
    p.setActiveSlot (0);
    ASSERT_TRUE (p.loadSamplesIntoActiveSlot (juce::StringArray (files[0]), nullptr, true));
    p.setActiveSlot (3);
    ASSERT_TRUE (p.loadSamplesIntoActiveSlot (juce::StringArray (files[1]), nullptr, true));
    p.setSlotMode (3, 1);   // slot 3 plays its manual table; its auto table holds the sample too
    p.setActiveSlot (1);
    const auto doomed = writeHit (folder, "doomed.wav", 0.4f);
    ASSERT_TRUE (p.loadSamplesIntoActiveSlot (juce::StringArray (doomed), nullptr, true));
    juce::File (doomed).deleteFile();   // gone before the rate changes: it cannot follow
    // Slot 3 has undo history from its load and its mode change, which the real rate change below
    // must clear.
    ASSERT_GT (undoDepth (p, 3), 0u);

    // Reads cell 0 of both tables under the mutex and returns the shared pointers, so a new decode
    // shows up as a new address.
    const auto samplesOf = [&p] (int slot)
    {
        const std::lock_guard<std::mutex> lock (p.getMatrixMutex());
        const auto& m = p.getSlotMatrix (slot);
        return std::make_pair (m.autoCells[0].sample, m.manualCells[0].sample);
    };
    const auto before0 = samplesOf (0);
    const auto before3 = samplesOf (3);

    p.prepareToPlay (44100.2, 256);   // within 0.5 Hz: nothing decoded
    EXPECT_EQ (samplesOf (0), before0);
    EXPECT_EQ (undoDepth (p, 3), 2u);

    // A real change from 44.1 to 96 kHz: 2205 frames become 2205 × 96000 / 44100 = 4800.
    p.prepareToPlay (96000.0, 256);
    for (const auto slot : { 0, 3 })
    {
        const auto [autoSample, manualSample] = samplesOf (slot);
        ASSERT_NE (autoSample, nullptr);
        EXPECT_EQ (autoSample->numFrames, 4800) << slot;
        EXPECT_EQ (undoDepth (p, slot), 0u) << "undo steps would bring back samples at the old rate";
        const auto cell = currentTable (p, slot)[0];
        EXPECT_EQ (cell.numFrames, 4800);
        EXPECT_TRUE (cell.isPlayable());
        ASSERT_NE (p.getPublishedLayerSet (slot), nullptr);
    }
    // The manual table's sample in slot 3 follows the new rate too.
    EXPECT_EQ (samplesOf (3).second->numFrames, 4800);
    EXPECT_EQ (currentTable (p, 3)[0].source, sourceManual) << "placement survives";
    EXPECT_EQ (p.getSlotMode (3), 1);
    EXPECT_EQ (p.getPublishedLayerSet (0)->layers[0].samples[0]->numFrames, 4800);

    // A sample whose file is gone would play at the old rate: its cell keeps its place, path and flags
    // without a sample, and plays nothing.
    EXPECT_TRUE (currentTable (p, 1)[0].isUnloaded());
    EXPECT_EQ (currentTable (p, 1)[0].fileProblem, CellFileProblem::missing);
    EXPECT_EQ (currentTable (p, 1)[0].path, doomed);
    EXPECT_EQ (currentTable (p, 1)[0].sample, nullptr);
    // A slot with no playable cell publishes nothing.
    EXPECT_EQ (p.getPublishedLayerSet (1), nullptr);

    // The same rate again decodes nothing.
    const auto settled = samplesOf (0);
    // Only the block size differs from the last call.
    p.prepareToPlay (96000.0, 512);
    EXPECT_EQ (samplesOf (0), settled);
}
} // namespace
