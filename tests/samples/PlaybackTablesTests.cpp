/*
 * Tests of compileLayerSet, which turns one slot's cell table into the table voices play from, and
 * of collectSelectedFiles. Further tests cover how the processor publishes one compiled table per
 * slot and hands it to the audio side. A table compiles to null when no cell is playable.
 * Otherwise it has twelve layers, each listing its playable samples in row order with their rows
 * and mean RMS, plus per-layer levels and peaks scaled so the slot's largest is 1. The processor
 * test walks the handover: publish, acquire at block start, keep the taken table for the block,
 * replace it only at the next acquire.
 */
#include "samples/PlaybackTables.h"
#include "tests/support/MatrixTestKit.h"
#include "tests/support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace vantrelo;
using namespace vantrelo::test;
namespace pt = vantrelo::playbackTables;

// The rms and peak are written onto the cell directly, so these two arguments alone feed the
// levels and peaks the tests check.
MatrixCell cellWith (const juce::String& path, float rms, float peak)
{
    auto cell = makeTestCell (path, -1, 0, -20.0f, rms);
    cell.rms = rms;
    cell.peak = peak;
    return cell;
}

TEST (PlaybackTables, EmptyOrFullyDisabledTablesCompileToNothing)
{
    CellTable table;
    // A default table has no playable cell, so the result is null rather than twelve empty layers.
    EXPECT_EQ (pt::compileLayerSet (table), nullptr);

    table[3] = cellWith ("/kit/a.wav", 0.2f, 0.5f);
    table[17] = cellWith ("/kit/b.wav", 0.2f, 0.5f);
    table[3].enabled = false;
    table[17].enabled = false;
    EXPECT_EQ (pt::compileLayerSet (table), nullptr);

    // A cell that claims a sample but has none is not playable either.
    table[20].hasSample = true;
    table[20].path = "/kit/ghost.wav";
    // A cell with hasSample and a path but no decoded sample still does not count as playable.
    EXPECT_EQ (pt::compileLayerSet (table), nullptr);
}

TEST (PlaybackTables, LayersHoldPlayableSamplesInRowOrder)
{
    CellTable table;
    // Rows 0, 2 and 4 of layer 3 have rms 0.1, 0.9 and 0.3. The layer keeps them in row order, not
    // in order of level.
    table[(size_t) cellIndex (3, 0)] = cellWith ("/kit/r0.wav", 0.1f, 0.4f);
    table[(size_t) cellIndex (3, 2)] = cellWith ("/kit/r2.wav", 0.9f, 1.0f);
    table[(size_t) cellIndex (3, 4)] = cellWith ("/kit/r4.wav", 0.3f, 0.8f);

    auto set = pt::compileLayerSet (table);
    ASSERT_NE (set, nullptr);
    ASSERT_EQ (set->layers.size(), 12u);
    ASSERT_EQ (set->layerLevels.size(), 12u);
    ASSERT_EQ (set->layerPeaks.size(), 12u);
    EXPECT_EQ (set->layers[3].rows, (std::vector<int> { 0, 2, 4 }));
    ASSERT_EQ (set->layers[3].samples.size(), 3u);
    EXPECT_EQ (set->layers[3].samples[1]->path, "/kit/r2.wav");
    // averageLevel is the mean rms: (0.1 + 0.9 + 0.3) / 3 = 0.4333.
    EXPECT_NEAR (set->layers[3].averageLevel, (0.1f + 0.9f + 0.3f) / 3.0f, 1e-6f);

    // Disabling row 2 drops it from both rows and samples, and the mean becomes (0.1 + 0.3) / 2 =
    // 0.2.
    table[(size_t) cellIndex (3, 2)].enabled = false;
    set = pt::compileLayerSet (table);
    ASSERT_NE (set, nullptr);
    EXPECT_EQ (set->layers[3].rows, (std::vector<int> { 0, 4 }));
    EXPECT_FLOAT_EQ (set->layers[3].averageLevel, (0.1f + 0.3f) / 2.0f);
    EXPECT_FLOAT_EQ (set->layerPeaks[3], 1.0f) << "the only layer is the slot's largest";
    EXPECT_FLOAT_EQ (set->layerLevels[3], 1.0f);

    // The table shares the cell's decoded sample: no audio is copied.
    EXPECT_EQ (set->layers[3].samples[0], table[(size_t) cellIndex (3, 0)].sample);
}

TEST (PlaybackTables, LevelsAndPeaksAreNormalisedWithinTheSlot)
{
    CellTable table;
    table[(size_t) cellIndex (0, 0)] = cellWith ("/kit/a.wav", 0.1f, 0.2f);
    table[(size_t) cellIndex (1, 0)] = cellWith ("/kit/b.wav", 0.2f, 0.5f);
    table[(size_t) cellIndex (2, 0)] = cellWith ("/kit/c.wav", 0.3f, 0.4f);
    table[(size_t) cellIndex (2, 1)] = cellWith ("/kit/d.wav", 0.5f, 0.3f);   // layer 2 averages 0.4

    // The layer means are 0.1, 0.2 and (0.3 + 0.5) / 2 = 0.4; divided by the largest, 0.4, they
    // give 0.25, 0.5 and 1. A layer's peak is its largest cell peak: 0.2, 0.5 and 0.4. Divided by
    // 0.5 these give 0.4, 1 and 0.8.
    const auto set = pt::compileLayerSet (table);
    ASSERT_NE (set, nullptr);
    EXPECT_FLOAT_EQ (set->layerLevels[0], 0.25f);
    EXPECT_FLOAT_EQ (set->layerLevels[1], 0.5f);
    EXPECT_FLOAT_EQ (set->layerLevels[2], 1.0f);
    EXPECT_FLOAT_EQ (set->layerPeaks[0], 0.4f);
    EXPECT_FLOAT_EQ (set->layerPeaks[1], 1.0f);
    EXPECT_FLOAT_EQ (set->layerPeaks[2], 0.8f);
    // Layers with no cells keep zero levels, peaks and means and no samples.
    for (int k = 3; k < 12; ++k)
    {
        EXPECT_EQ (set->layerLevels[(size_t) k], 0.0f);
        EXPECT_EQ (set->layerPeaks[(size_t) k], 0.0f);
        EXPECT_TRUE (set->layers[(size_t) k].samples.empty());
        EXPECT_EQ (set->layers[(size_t) k].averageLevel, 0.0f);
    }

    // Silent samples: nothing to normalise by.
    CellTable silent;
    // With rms and peak both 0 there is nothing to divide by, and the expected levels stay 0.
    silent[0] = cellWith ("/kit/s.wav", 0.0f, 0.0f);
    const auto quiet = pt::compileLayerSet (silent);
    ASSERT_NE (quiet, nullptr);
    EXPECT_EQ (quiet->layerLevels[0], 0.0f);
    EXPECT_EQ (quiet->layerPeaks[0], 0.0f);
}

TEST (PlaybackTables, SelectedFilesAreDistinctAndExist)
{
    TempFolder folder;
    const auto a = folder.file ("a.wav");
    const auto b = folder.file ("b.wav");
    a.create();
    b.create();

    CellTable table;
    table[0] = cellWith (b.getFullPathName(), 0.1f, 0.1f);
    table[1] = cellWith (a.getFullPathName(), 0.1f, 0.1f);
    table[2] = cellWith (b.getFullPathName(), 0.1f, 0.1f);
    table[3] = cellWith (folder.path ("missing.wav"), 0.1f, 0.1f);
    table[4] = cellWith (b.getFullPathName(), 0.1f, 0.1f);
    table[4].enabled = false;

    const auto files = pt::collectSelectedFiles (table);
    // Files are listed in order of first appearance: b from cell 0, then a. The second b, the
    // missing file and the disabled cell add nothing.
    EXPECT_EQ (files, juce::StringArray (b.getFullPathName(), a.getFullPathName()));
}

TEST (PlaybackTables, TheProcessorPublishesEverySlotAndTheAudioSideTakesIt)
{
    auto p = makeProcessor();
    TempFolder folder;
    const auto file = folder.file ("a.wav");
    file.create();

    // Before anything is published, each slot acquires null.
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ (p->acquireLayerSet (slot), nullptr);

    CellTable table;
    table[(size_t) cellIndex (5, 1)] = cellWith (file.getFullPathName(), 0.3f, 0.6f);
    // Only slot 2 gets a playable cell, at layer 5 row 1. The other slots stay empty.
    setSlotTables (*p, 2, table, {}, 0);
    p->setActiveSlot (2);
    p->refreshActiveSlotView();
    EXPECT_EQ (p->getSelectedSampleFiles(), juce::StringArray (file.getFullPathName()));

    EXPECT_EQ (p->acquireLayerSet (0), nullptr);
    const auto* taken = p->acquireLayerSet (2);
    ASSERT_NE (taken, nullptr);
    // The acquired pointer is the published table itself.
    EXPECT_EQ (taken, p->getPublishedLayerSet (2).get());
    EXPECT_EQ (taken->layers[5].rows, std::vector<int> { 1 });
    EXPECT_EQ (p->getBlockLayerSet (2), taken) << "the block keeps the table it took";

    // A disabled-only slot publishes nothing again.
    {
        // The cell is switched off under the matrix mutex. Nothing is republished until
        // rebuildLayerSets runs.
        const std::lock_guard<std::mutex> lock (p->getMatrixMutex());
        p->getSlotMatrix (2).autoCells[(size_t) cellIndex (5, 1)].enabled = false;
    }
    p->rebuildLayerSets();
    EXPECT_EQ (p->getPublishedLayerSet (2), nullptr);
    EXPECT_EQ (p->getBlockLayerSet (2), taken) << "a new table reaches the audio side only at its next block";
    EXPECT_EQ (p->acquireLayerSet (2), nullptr);
    EXPECT_EQ (p->getBlockLayerSet (2), nullptr);
    // Once the audio side has taken the null table, a voice reset is requested.
    EXPECT_TRUE (p->isVoiceResetRequested());
}
} // namespace
