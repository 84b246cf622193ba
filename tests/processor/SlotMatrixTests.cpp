/*
 * Drives the processor's per-slot cell matrix through its public edit calls and checks the
 * effects: how many undo steps are recorded, what each slot's current table holds, and what layer
 * set is published for playback. Each test gets a fresh processor and temporary folder, seeds a
 * slot's auto and manual tables with setSlotTables, then edits and reads back with the support
 * helpers undoDepth, currentTable and tablePaths. Cells point at empty files that exist on disk
 * and carry samples built in memory, so only paths, levels, tags and flags matter.
 */
#include "samples/SlotMatrix.h"
#include "tests/support/MatrixTestKit.h"
#include "tests/support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace vantrelo;
using namespace vantrelo::test;

// A processor plus sample files that exist on disk (their content does not matter: the cells carry
// samples made in memory).
class SlotMatrixTest : public ::testing::Test
{
protected:
    // A new processor for every test keeps undo histories, modes and published tables from leaking
    // between tests.
    void SetUp() override { processor = makeProcessor(); }

    // Creates the file empty in the test folder and returns its full path; only its existence is
    // needed.
    juce::String existingFile (const juce::String& name)
    {
        const auto file = folder.file (name);
        file.create();
        return file.getFullPathName();
    }

    // The level goes to makeTestCell twice, once as decibels and once as linear gain, and the tags
    // are passed through unchanged.
    MatrixCell cell (const juce::String& name, float level = 0.5f, int velocityTag = -1, int roundRobinTag = 0)
    {
        return makeTestCell (existingFile (name), velocityTag, roundRobinTag, juce::Decibels::gainToDecibels (level), level);
    }

    TempFolder folder;
    std::unique_ptr<NewProjectAudioProcessor> processor;
};

TEST_F (SlotMatrixTest, ThirtyThreeEditsKeepThirtyTwoUndoSteps)
{
    auto& p = *processor;
    // Priorities alternate 1, 0, 1, …, so edit 33 sets 1, and edit 1 also set 1. Each edit is one
    // step, and only 32 are kept.
    for (int edit = 1; edit <= 33; ++edit)
        p.setSlotPriority (2, edit % 2);

    // With 33 recorded edits, the cap of 32 has already dropped the oldest step.
    EXPECT_EQ (undoDepth (p, 2), 32u);
    for (int undo = 0; undo < 32; ++undo)
        EXPECT_TRUE (p.undoMatrixChange (2)) << undo;

    EXPECT_FALSE (p.undoMatrixChange (2));
    // The oldest step (before the first edit) was dropped: the state after edit 1 is the oldest left.
    EXPECT_EQ (p.getSlotPriority (2), 1);
    EXPECT_EQ (undoDepth (p, 0), 0u) << "other slots keep their own history";
}

TEST_F (SlotMatrixTest, OperationsThatFindNothingToDoAddNoUndoStep)
{
    auto& p = *processor;
    CellTable autoCells;
    autoCells[0] = cell ("a.wav");
    // Slot 1 starts in auto mode with one sample at index 0 and an empty manual table.
    setSlotTables (p, 1, autoCells, {}, 0);

    // Mode 0 and priority 0 are what the slot already has, so neither call records a step.
    p.setSlotMode (1, 0);
    p.setSlotPriority (1, 0);
    EXPECT_FALSE (p.clearMatrixCell (1, 3, 3)) << "empty cell";
    // Layer 12 is one past the 12 layers (0..11), and row -1 is below the 5 rows (0..4); both are
    // refused without a step.
    EXPECT_FALSE (p.clearMatrixCell (1, 12, 0));
    EXPECT_FALSE (p.clearMatrixCell (1, 0, -1));
    EXPECT_FALSE (p.moveMatrixCell (1, 0, 0, 1, 0, false)) << "auto mode";
    EXPECT_FALSE (p.undoMatrixChange (1)) << "empty history";
    // Auditioning, setting a velocity range and reading a cell never touch the tables, so none of
    // them counts toward the undo depth.
    p.requestAudition (1, 0, 0);
    p.setSlotVelocityRange (1, 0.2f, 0.4f);
    (void) p.getMatrixCell (1, 0, 0);
    EXPECT_EQ (undoDepth (p, 1), 0u);

    // Clearing a table always records a step, even an empty one.
    EXPECT_TRUE (p.clearSlotCells (3));
    EXPECT_EQ (undoDepth (p, 3), 1u);
}

TEST_F (SlotMatrixTest, ClearAndUndoRestoreCellsAndPlaybackTables)
{
    auto& p = *processor;
    CellTable autoCells;
    autoCells[(size_t) cellIndex (2, 1)] = cell ("a.wav");
    autoCells[(size_t) cellIndex (5, 0)] = cell ("b.wav");
    setSlotTables (p, 0, autoCells, {}, 0);

    // Clearing a cell empties it but leaves it enabled, and asks the audio side to reset voices
    // and round robins.
    EXPECT_TRUE (p.clearMatrixCell (0, 2, 1));
    EXPECT_FALSE (p.getMatrixCell (0, 2, 1).hasSample);
    EXPECT_TRUE (p.getMatrixCell (0, 2, 1).enabled);
    EXPECT_TRUE (p.isVoiceResetRequested());
    EXPECT_TRUE (p.isRoundRobinResetRequested());
    ASSERT_NE (p.getPublishedLayerSet (0), nullptr);
    // The slot still publishes a layer set because b.wav remains at layer 5; only layer 2's sample
    // list is emptied.
    EXPECT_TRUE (p.getPublishedLayerSet (0)->layers[2].samples.empty());

    // Once the whole table is cleared, nothing is published, and the active slot 0 reports no
    // dimensions.
    EXPECT_TRUE (p.clearSlotCells (0));
    EXPECT_EQ (p.getPublishedLayerSet (0), nullptr);
    EXPECT_EQ (p.getMatrixDimensions(), std::make_pair (0, 0));

    // The first undo reverses the table clear and the second reverses the cell clear, in reverse
    // order of the edits.
    EXPECT_TRUE (p.undoMatrixChange (0));
    EXPECT_TRUE (p.undoMatrixChange (0));
    EXPECT_EQ (tablePaths (currentTable (p, 0)), tablePaths (autoCells));
    EXPECT_EQ (p.getMatrixDimensions(), std::make_pair (12, 5));
    ASSERT_NE (p.getPublishedLayerSet (0), nullptr);
    // Layer 2 plays only row 1 again, the cell that the cell clear had emptied.
    EXPECT_EQ (p.getPublishedLayerSet (0)->layers[2].rows, std::vector<int> { 1 });
}

TEST_F (SlotMatrixTest, SwitchingToManualWithAnEmptyManualTableCopiesTheAutoTable)
{
    auto& p = *processor;
    CellTable autoCells;
    autoCells[0] = cell ("a.wav");
    autoCells[(size_t) cellIndex (4, 2)] = cell ("b.wav");
    autoCells[(size_t) cellIndex (4, 2)].enabled = false;
    setSlotTables (p, 0, autoCells, {}, 0);

    // An empty message means the switch succeeded; one step is recorded.
    EXPECT_TRUE (p.setSlotMode (0, 1).isEmpty());
    EXPECT_EQ (p.getSlotMode (0), 1);
    EXPECT_EQ (undoDepth (p, 0), 1u);

    const auto manual = currentTable (p, 0);
    EXPECT_EQ (tablePaths (manual), tablePaths (autoCells));
    EXPECT_EQ (manual[0].source, sourceManual);
    EXPECT_EQ (manual[(size_t) cellIndex (4, 2)].source, sourceManual);
    EXPECT_FALSE (manual[(size_t) cellIndex (4, 2)].enabled);
    // The copy keeps each cell's enabled flag but marks its source as manual, and it shares the
    // same sample object.
    EXPECT_EQ (manual[0].sample, autoCells[0].sample) << "samples are shared, not copied";
}

TEST_F (SlotMatrixTest, SwitchingToManualKeepsTheManualTableWhenBothHoldTheSameFiles)
{
    auto& p = *processor;
    CellTable autoCells, manualCells;
    autoCells[0] = cell ("a.wav");
    autoCells[1] = cell ("b.wav");
    // The manual table holds exactly the auto table's two files, at other cells and with a
    // disabled flag; because the file sets match, it is kept untouched.
    manualCells[(size_t) cellIndex (7, 4)] = cell ("b.wav");
    manualCells[(size_t) cellIndex (9, 0)] = cell ("a.wav");
    manualCells[(size_t) cellIndex (9, 0)].enabled = false;
    manualCells[(size_t) cellIndex (9, 0)].source = sourceManual;
    setSlotTables (p, 0, autoCells, manualCells, 0);

    p.setSlotMode (0, 1);
    const auto manual = currentTable (p, 0);
    EXPECT_EQ (tablePaths (manual), tablePaths (manualCells));
    EXPECT_FALSE (manual[(size_t) cellIndex (9, 0)].enabled);
    EXPECT_EQ (manual[(size_t) cellIndex (7, 4)].sample, manualCells[(size_t) cellIndex (7, 4)].sample);
}

TEST_F (SlotMatrixTest, SwitchingToManualReplacesManualCellsThatNoLongerMatch)
{
    auto& p = *processor;
    CellTable autoCells, manualCells;
    autoCells[0] = cell ("a.wav");
    autoCells[1] = cell ("b.wav");
    autoCells[2] = cell ("c.wav");
    autoCells[3] = cell ("d.wav");
    // old.wav is no longer in the auto table, so its cell 0 is freed; c.wav is still there and
    // keeps its cell and flag.
    manualCells[(size_t) cellIndex (0, 0)] = cell ("old.wav");               // gone from auto: dropped
    manualCells[(size_t) cellIndex (6, 3)] = cell ("c.wav");                 // kept in place
    manualCells[(size_t) cellIndex (6, 3)].enabled = false;
    setSlotTables (p, 0, autoCells, manualCells, 0);

    p.setSlotMode (0, 1);
    const auto manual = currentTable (p, 0);

    const auto& kept = manual[(size_t) cellIndex (6, 3)];
    EXPECT_EQ (kept.path, folder.path ("c.wav"));
    EXPECT_FALSE (kept.enabled);
    EXPECT_EQ (kept.source, sourceManual);
    EXPECT_EQ (kept.sample, autoCells[2].sample) << "the sample comes from the auto table";

    // The rest, in auto index order, layer by layer: layer 0 rows 0..4 first.
    EXPECT_EQ (manual[(size_t) cellIndex (0, 0)].path, folder.path ("a.wav"));
    EXPECT_EQ (manual[(size_t) cellIndex (0, 1)].path, folder.path ("b.wav"));
    // a, b and d, in auto order, fill the free cells from layer 0 row 0 upward, skipping c, which
    // was already placed.
    EXPECT_EQ (manual[(size_t) cellIndex (0, 2)].path, folder.path ("d.wav"));
    for (const auto index : { cellIndex (0, 0), cellIndex (0, 1), cellIndex (0, 2) })
    {
        EXPECT_TRUE (manual[(size_t) index].enabled);
        EXPECT_EQ (manual[(size_t) index].source, sourceManual);
    }

    int filled = 0;
    for (const auto& c : manual)
        filled += c.hasSample ? 1 : 0;
    EXPECT_EQ (filled, 4);
}

TEST_F (SlotMatrixTest, SwitchingToAutoArrangesTheManualSamples)
{
    auto& p = *processor;
    CellTable manualCells;
    // The auto arrangement orders by level, not by cell position: soft (0.1) takes index 0 and
    // loud (0.8) takes index 1.
    manualCells[(size_t) cellIndex (8, 4)] = cell ("loud.wav", 0.8f);
    manualCells[(size_t) cellIndex (1, 1)] = cell ("soft.wav", 0.1f);
    setSlotTables (p, 0, {}, manualCells, 1);

    EXPECT_TRUE (p.setSlotMode (0, 0).isEmpty());
    EXPECT_EQ (p.getSlotMode (0), 0);
    const auto arranged = currentTable (p, 0);
    EXPECT_EQ (arranged[0].path, folder.path ("soft.wav"));
    EXPECT_EQ (arranged[1].path, folder.path ("loud.wav"));
    EXPECT_EQ (arranged[0].source, sourceByLevel);
    EXPECT_EQ (undoDepth (p, 0), 1u);

    // A single undo restores both the manual mode and the manual table.
    EXPECT_TRUE (p.undoMatrixChange (0));
    EXPECT_EQ (p.getSlotMode (0), 1);
    EXPECT_EQ (tablePaths (currentTable (p, 0)), tablePaths (manualCells));
}

TEST_F (SlotMatrixTest, SwitchingToAutoThatBreaksARuleKeepsManualModeAndSaysWhy)
{
    auto& p = *processor;
    CellTable autoCells, manualCells;
    autoCells[0] = cell ("previous.wav");
    // Both manual cells are tagged velocity 2 and round robin 1, so arranging them by tag would
    // put two samples on one target.
    manualCells[0] = cell ("x_v2_rr1.wav", 0.5f, 2, 1);
    manualCells[1] = cell ("y_v2_rr1.wav", 0.5f, 2, 1);
    setSlotTables (p, 0, autoCells, manualCells, 1);

    EXPECT_EQ (p.setSlotMode (0, 0), "Duplicate target: V2 RR1.");
    EXPECT_EQ (p.getSlotMode (0), 1);
    // A refused switch records no step and changes neither table.
    EXPECT_EQ (undoDepth (p, 0), 0u);
    const std::lock_guard<std::mutex> lock (p.getMatrixMutex());
    EXPECT_EQ (tablePaths (p.getSlotMatrix (0).autoCells), tablePaths (autoCells));
    EXPECT_EQ (tablePaths (p.getSlotMatrix (0).manualCells), tablePaths (manualCells));
}

TEST_F (SlotMatrixTest, MoveCopyAndSwapInManualMode)
{
    auto& p = *processor;
    CellTable manualCells;
    manualCells[0] = cell ("a.wav");
    manualCells[0].enabled = false;
    manualCells[0].source = sourceTagged;
    manualCells[1] = cell ("b.wav");
    setSlotTables (p, 0, {}, manualCells, 1);

    // Copy onto an empty cell: the source stays, flags travel, the copy counts as manual.
    EXPECT_TRUE (p.moveMatrixCell (0, 0, 0, 3, 2, true));
    auto t = currentTable (p, 0);
    EXPECT_EQ (t[(size_t) cellIndex (3, 2)].path, folder.path ("a.wav"));
    EXPECT_FALSE (t[(size_t) cellIndex (3, 2)].enabled);
    EXPECT_EQ (t[(size_t) cellIndex (3, 2)].source, sourceManual);
    EXPECT_EQ (t[0].path, folder.path ("a.wav"));
    EXPECT_EQ (t[0].source, sourceTagged);

    // Move onto an empty cell: the source empties.
    EXPECT_TRUE (p.moveMatrixCell (0, 1, 0, 11, 4, false));
    t = currentTable (p, 0);
    EXPECT_FALSE (t[1].hasSample);
    EXPECT_EQ (t[(size_t) cellIndex (11, 4)].path, folder.path ("b.wav"));

    // Move onto a filled cell: the two swap, both manual.
    EXPECT_TRUE (p.moveMatrixCell (0, 11, 4, 0, 0, false));
    t = currentTable (p, 0);
    EXPECT_EQ (t[0].path, folder.path ("b.wav"));
    EXPECT_TRUE (t[0].enabled);
    EXPECT_EQ (t[(size_t) cellIndex (11, 4)].path, folder.path ("a.wav"));
    EXPECT_FALSE (t[(size_t) cellIndex (11, 4)].enabled);
    EXPECT_EQ (t[0].source, sourceManual);
    EXPECT_EQ (t[(size_t) cellIndex (11, 4)].source, sourceManual);

    // Refused: same cell, empty source, out of range.
    EXPECT_FALSE (p.moveMatrixCell (0, 0, 0, 0, 0, false));
    // Layer 5, row 0 holds no sample; the next two calls use layer 12 and row 5, which are outside
    // the 12 × 5 grid.
    EXPECT_FALSE (p.moveMatrixCell (0, 5, 0, 6, 0, false));
    EXPECT_FALSE (p.moveMatrixCell (0, 0, 0, 12, 0, true));
    EXPECT_FALSE (p.moveMatrixCell (0, 0, 0, 0, 5, true));
    // Only the three accepted edits recorded steps, and three undos bring back the seeded table.
    EXPECT_EQ (undoDepth (p, 0), 3u);

    EXPECT_TRUE (p.undoMatrixChange (0));
    EXPECT_TRUE (p.undoMatrixChange (0));
    EXPECT_TRUE (p.undoMatrixChange (0));
    EXPECT_EQ (tablePaths (currentTable (p, 0)), tablePaths (manualCells));
}

TEST_F (SlotMatrixTest, PriorityRearrangesOnlyInAutoMode)
{
    auto& p = *processor;
    CellTable autoCells;
    // Names are zero-padded and levels rise with i (0.05 to 0.65), so name order is also
    // softest-first order.
    for (int i = 0; i < 13; ++i)
        autoCells[(size_t) i] = cell ("s" + juce::String (i).paddedLeft ('0', 2) + ".wav", 0.05f + 0.05f * (float) i);
    setSlotTables (p, 0, autoCells, {}, 0);

    p.setSlotPriority (0, 1);
    auto t = currentTable (p, 0);
    // 13 samples, round robins first: 5 rows over layers 0..2, softest first.
    for (int k = 0; k < 13; ++k)
        EXPECT_EQ (t[(size_t) cellIndex (k / 5, k % 5)].path, folder.path ("s" + juce::String (k).paddedLeft ('0', 2) + ".wav"));

    p.setSlotPriority (0, 0);
    t = currentTable (p, 0);
    for (int k = 0; k < 13; ++k)
        EXPECT_EQ (t[(size_t) cellIndex (k / 2, k % 2)].path, folder.path ("s" + juce::String (k).paddedLeft ('0', 2) + ".wav"));

    // Manual mode only records the priority and one step.
    p.setSlotMode (0, 1);
    const auto before = tablePaths (currentTable (p, 0));
    const auto depth = undoDepth (p, 0);
    p.setSlotPriority (0, 1);
    EXPECT_EQ (p.getSlotPriority (0), 1);
    EXPECT_EQ (undoDepth (p, 0), depth + 1);
    EXPECT_EQ (tablePaths (currentTable (p, 0)), before);
}

TEST_F (SlotMatrixTest, CellsRangesAndAudition)
{
    auto& p = *processor;
    // Out-of-range reads return an empty cell that is still enabled and has an empty path.
    const auto empty = p.getMatrixCell (0, 12, 0);
    EXPECT_FALSE (empty.hasSample);
    EXPECT_TRUE (empty.enabled);
    EXPECT_TRUE (p.getMatrixCell (0, 0, -1).path.isEmpty());

    // A reversed range is stored in order: start 0.2, end 0.8.
    p.setSlotVelocityRange (1, 0.8f, 0.2f);
    EXPECT_FLOAT_EQ (p.getSlotVelocityRangeStart (1), 0.2f);
    EXPECT_FLOAT_EQ (p.getSlotVelocityRangeEnd (1), 0.8f);
    p.setSlotVelocityRange (7, -1.0f, 3.0f);   // slot clamps to 3
    // The bounds are clamped to 0..1.
    EXPECT_FLOAT_EQ (p.getSlotVelocityRangeStart (3), 0.0f);
    EXPECT_FLOAT_EQ (p.getSlotVelocityRangeEnd (3), 1.0f);

    CellTable autoCells;
    for (int row = 0; row < 5; ++row)
        autoCells[(size_t) cellIndex (4, row)] = cell ("r" + juce::String (row) + ".wav");
    // Only rows 0, 2 and 3 of layer 4 remain playable after row 1 is disabled and row 4 is left
    // out of the count.
    autoCells[(size_t) cellIndex (4, 1)].enabled = false;
    setSlotTables (p, 2, autoCells, {}, 0);
    p.resetRoundRobinState();

    const auto& request = p.getAuditionRequest();
    p.requestAudition (2, 4, 3);   // the third playable sample: rows 0, 2, 3
    EXPECT_TRUE (request.pending.load());
    EXPECT_EQ (request.slot.load(), 2);
    EXPECT_EQ (request.layer.load(), 4);
    EXPECT_EQ (request.index.load(), 2);

    p.requestAudition (2, 4, 1);   // a disabled cell: its row
    EXPECT_EQ (request.index.load(), 1);
    p.requestAudition (2, 40, -3); // clamped to layer 11, row 0 (empty: the row)
    EXPECT_EQ (request.layer.load(), 11);
    EXPECT_EQ (request.index.load(), 0);

    // Resetting the round-robin state also clears a pending audition request.
    p.resetRoundRobinState();
    EXPECT_FALSE (request.pending.load());
    p.setSlotMuted (2, true);
    p.requestAudition (2, 4, 3);
    EXPECT_FALSE (request.pending.load()) << "a muted slot leaves the request untouched";
    // Index still reads 0, the value left by the clamped request above.
    EXPECT_EQ (request.index.load(), 0);
}

TEST_F (SlotMatrixTest, ActiveSlotIsClampedAndDimensionsFollowIt)
{
    auto& p = *processor;
    CellTable autoCells;
    autoCells[5] = cell ("a.wav");
    setSlotTables (p, 3, autoCells, {}, 0);

    // The only sample is in slot 3, so the active slot 0 reports no dimensions until slot 3
    // becomes active.
    EXPECT_EQ (p.getMatrixDimensions(), std::make_pair (0, 0));
    p.setActiveSlot (9);
    EXPECT_EQ (p.getActiveSlot(), 3);
    EXPECT_EQ (p.getMatrixDimensions(), std::make_pair (12, 5));
    p.setActiveSlot (-2);
    EXPECT_EQ (p.getActiveSlot(), 0);
}

TEST_F (SlotMatrixTest, WaveformOverviewOfTheLoudestSample)
{
    auto& p = *processor;
    float points[1000] {};
    // With no published table, the call returns 0 points; a null output buffer also returns 0.
    EXPECT_EQ (p.computeWaveformOverview (points, 1000), 0) << "no table";
    EXPECT_EQ (p.computeWaveformOverview (nullptr, 10), 0);

    // A 48 kHz stereo ramp: 2400 frames over 256 buckets; the channel mean is what is drawn.
    auto loud = std::make_shared<SampleLayer>();
    // Channel 0 ramps i/4000 and channel 1 is silent, so the channel mean is half the ramp.
    loud->buffer = makeBuffer (2, 4000, [] (int ch, int i) { return ch == 0 ? (float) i / 4000.0f : 0.0f; });
    loud->sampleRate = 48000.0;
    loud->path = existingFile ("loud.wav");
    loud->rms = 0.9f;
    loud->peak = 1.0f;
    loud->numChannels = 2;
    loud->numFrames = 4000;

    CellTable autoCells;
    autoCells[0] = cell ("quiet.wav", 0.2f);
    autoCells[1] = slotMatrix::makeCell (loud, true, sourceByLevel);
    setSlotTables (p, 0, autoCells, {}, 0);

    // The overview has at most 256 points; asking for 10 returns only 10.
    ASSERT_EQ (p.computeWaveformOverview (points, 1000), 256);
    EXPECT_EQ (p.computeWaveformOverview (points, 10), 10);

    ASSERT_EQ (p.computeWaveformOverview (points, 1000), 256);
    for (int i = 0; i < 256; ++i)
    {
        // Bucket i ends at frame ((i+1)·2400)/256 − 1. Bucket 0 ends at frame 8, giving 8/4000/2 =
        // 0.001; bucket 255 ends at frame 2399, giving 0.299875.
        const auto lastFrame = ((i + 1) * 2400) / 256 - 1;   // the largest mean in the bucket
        EXPECT_FLOAT_EQ (points[i], ((float) lastFrame / 4000.0f) / 2.0f) << i;
    }
}
} // namespace
