// The slot bank alone, without a processor: the active slot with its file list, edits with their undo
// steps, and the publication of the playback tables, seen through the bank and a recording owner.
#include "processor/SlotBank.h"
#include "samples/PlaybackTables.h"
#include "samples/SampleLayer.h"
#include "samples/SlotMatrix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using vantrelo::SlotBank;
using vantrelo::cellIndex;

// What the bank told its owner: the tables it compiled (with what was published at that moment) and how
// often the kit changed.
struct RecordingOwner final : SlotBank::Listener
{
    void slotTablesCompiled (const SlotBank::Tables& tables) override
    {
        compiled.push_back (tables);
        if (bank != nullptr)
            publishedWhenCompiled.push_back (bank->getPublished (0));
    }
    void slotBankChanged() noexcept override { changes.fetch_add (1); }

    const SlotBank* bank = nullptr;
    std::vector<SlotBank::Tables> compiled;
    std::vector<std::shared_ptr<const vantrelo::LayerSet>> publishedWhenCompiled;
    std::atomic<int> changes { 0 };
};

// A bank with sample files on disk: slot s holds files "s<s>_<n>" (n = 0..count-1), the first in auto cell
// (n, 0), with the same files in its manual table from layer 11 down (cells made in memory; only the
// files' existence matters).
class SlotBankTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        owner.bank = &bank;
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::String file (const juce::String& name)
    {
        const auto f = folder.getChildFile (name + ".wav");
        f.create();
        return f.getFullPathName();
    }

    SlotBank::MatrixCell cell (const juce::String& name, float level)
    {
        auto sample = std::make_shared<vantrelo::SampleLayer>();
        sample->buffer.setSize (1, 32);
        sample->buffer.clear();
        for (int i = 0; i < 32; ++i)
            sample->buffer.setSample (0, i, level);
        sample->sampleRate = 44100.0;
        sample->path = file (name);
        sample->peak = level;
        sample->rms = level;
        sample->levelDb = juce::Decibels::gainToDecibels (level);
        sample->numChannels = 1;
        sample->numFrames = 32;
        return vantrelo::slotMatrix::makeCell (std::move (sample), true, vantrelo::sourceByLevel);
    }

    // Fills the slot as described above and publishes.
    void fill (int slot, int count, int mode = 0)
    {
        {
            const std::lock_guard<std::mutex> lock (bank.getMatrixMutex());
            auto& matrix = bank.getSlotMatrix (slot);
            for (int n = 0; n < count; ++n)
            {
                const auto name = "s" + juce::String (slot) + "_" + juce::String (n);
                matrix.autoCells[(size_t) cellIndex (n, 0)] = cell (name, 0.1f + 0.05f * (float) n);
                matrix.manualCells[(size_t) cellIndex (11 - n, 0)] = cell (name, 0.1f + 0.05f * (float) n);
            }
            matrix.mode = mode;
        }
        bank.refreshSelectedFiles();
        bank.publish();
    }

    // The file names (without folder) that a slot's current table holds, in cell order.
    juce::StringArray namesOf (const juce::StringArray& paths) const
    {
        juce::StringArray names;
        for (const auto& p : paths)
            names.add (juce::File (p).getFileNameWithoutExtension());
        return names;
    }
    juce::StringArray slotNames (int slot)
    {
        const std::lock_guard<std::mutex> lock (bank.getMatrixMutex());
        return namesOf (vantrelo::playbackTables::collectSelectedFiles (bank.getSlotMatrix (slot).currentCells()));
    }
    size_t undoDepth (int slot)
    {
        const std::lock_guard<std::mutex> lock (bank.getMatrixMutex());
        return bank.getSlotMatrix (slot).undoHistory.size();
    }

    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vantrelo-slotbank-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())) };
    RecordingOwner owner;
    SlotBank bank { owner };
};

TEST_F (SlotBankTest, TheActiveSlotAndItsFileListMoveTogether)
{
    for (int slot = 0; slot < SlotBank::numSlots; ++slot)
        fill (slot, slot + 1);

    struct Step
    {
        const char* name;
        std::function<void (SlotBank&)> action;
        int active;
        juce::StringArray files;
    };
    const std::vector<Step> steps {
        { "a new bank lists slot 0", [] (SlotBank&) {}, 0, { "s0_0" } },
        { "a slot change", [] (SlotBank& b) { b.setActiveSlot (2); }, 2, { "s2_0", "s2_1", "s2_2" } },
        { "a slot beyond the last is the last", [] (SlotBank& b) { b.setActiveSlot (9); }, 3, { "s3_0", "s3_1", "s3_2", "s3_3" } },
        { "an edit of the active slot", [] (SlotBank& b) { b.clearCell (3, 1, 0); }, 3, { "s3_0", "s3_2", "s3_3" } },
        { "an edit of another slot", [] (SlotBank& b) { b.clearCell (2, 0, 0); }, 3, { "s3_0", "s3_2", "s3_3" } },
        { "the active slot's undo", [] (SlotBank& b) { b.undo (3); }, 3, { "s3_0", "s3_1", "s3_2", "s3_3" } },
        { "a mode switch lists the other table", [] (SlotBank& b) { b.setMode (3, 1, nullptr); }, 3, { "s3_3", "s3_2", "s3_1", "s3_0" } },
        { "an edit of all slots that makes another active",
          [] (SlotBank& b) { b.editAllSlots ([] (SlotBank::Matrices&, int& active) { active = 1; return true; }); },
          1, { "s1_0", "s1_1" } },
        { "an edit of the active slot's own", [] (SlotBank& b)
          {
              b.editActiveSlot ([] (SlotBank::SlotMatrix& m) { vantrelo::slotMatrix::clearTable (m.currentCells()); return true; });
          },
          1, {} },
        { "a slot before the first is the first", [] (SlotBank& b) { b.setActiveSlot (-4); }, 0, { "s0_0" } },
    };

    bank.setActiveSlot (0);
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        const auto changesBefore = owner.changes.load();
        step.action (bank);
        EXPECT_EQ (bank.getActiveSlot(), step.active);
        EXPECT_EQ (namesOf (bank.getSelectedFiles()), step.files);
        EXPECT_EQ (slotNames (step.active), step.files) << "the list is the active slot's current table";
        if (&step != &steps.front())
        {
            EXPECT_GT (owner.changes.load(), changesBefore) << "the owner hears of it";
        }

        bank.readAllSlots ([&] (const SlotBank::Matrices&, int active, const juce::StringArray& files)
        {
            EXPECT_EQ (active, step.active);
            EXPECT_EQ (namesOf (files), step.files);
        });
    }
}

// A slot changer, an editor of every slot and a reader run at once, each a fixed number of times: in every
// view the reader takes, the file list is the one of the active slot's current table.
TEST_F (SlotBankTest, AConcurrentEditNeverLeavesTheListOfAnotherSlot)
{
    for (int slot = 0; slot < SlotBank::numSlots; ++slot)
        fill (slot, slot + 2, slot % 2);

    constexpr int rounds = 1000;
    std::atomic<int> mismatches { 0 };

    std::thread changer ([&]
    {
        for (int i = 0; i < rounds; ++i)
            bank.setActiveSlot (i % SlotBank::numSlots);
    });
    std::thread editor ([&]
    {
        for (int i = 0; i < rounds; ++i)
        {
            const auto slot = (i * 3) % SlotBank::numSlots;
            if (i % 2 == 0)
                bank.setMode (slot, 1 - bank.getMode (slot), nullptr);
            else
                bank.undo (slot);
        }
    });
    std::thread reader ([&]
    {
        for (int i = 0; i < rounds; ++i)
        {
            bank.readAllSlots ([&] (const SlotBank::Matrices& matrices, int active, const juce::StringArray& files)
            {
                if (files != vantrelo::playbackTables::collectSelectedFiles (matrices[(size_t) active].currentCells()))
                    mismatches.fetch_add (1);
            });
        }
    });
    changer.join();
    editor.join();
    reader.join();

    EXPECT_EQ (mismatches.load(), 0);
    EXPECT_EQ (namesOf (bank.getSelectedFiles()), slotNames (bank.getActiveSlot()));
}

// Every edit that changes a slot is one undo step, renews the list and publishes at once; every one that
// finds nothing to do leaves the history, the tables and the owner alone.
TEST_F (SlotBankTest, AnEditIsOneUndoStepAndOnePublicationOrNothing)
{
    fill (0, 3);
    fill (1, 3, 1);
    fill (2, 0, 1);

    struct Case
    {
        const char* name;
        int slot;
        std::function<bool (SlotBank&)> edit;
        int steps;   // the change of the slot's undo history; 0: nothing changes
    };
    const std::vector<Case> cases {
        { "clear a filled cell", 0, [] (SlotBank& b) { return b.clearCell (0, 1, 0); }, 1 },
        { "clear an empty cell", 0, [] (SlotBank& b) { return b.clearCell (0, 1, 3); }, 0 },
        { "clear a cell out of range", 0, [] (SlotBank& b) { return b.clearCell (0, 12, 0); }, 0 },
        { "clear a table", 0, [] (SlotBank& b) { return b.clearTable (0); }, 1 },
        { "clear an empty table (still a step)", 0, [] (SlotBank& b) { return b.clearTable (0); }, 1 },
        { "switch to the mode the slot has", 1, [] (SlotBank& b) { return b.setMode (1, 1, nullptr); }, 0 },
        { "switch to auto", 1, [] (SlotBank& b) { return b.setMode (1, 0, nullptr); }, 1 },
        { "undo", 1, [] (SlotBank& b) { return b.undo (1); }, -1 },
        { "move a cell in manual mode", 1, [] (SlotBank& b) { return b.moveCell (1, 11, 0, 0, 4, false); }, 1 },
        { "copy a cell in manual mode", 1, [] (SlotBank& b) { return b.moveCell (1, 10, 0, 0, 3, true); }, 1 },
        { "swap two cells in manual mode", 1, [] (SlotBank& b) { return b.moveCell (1, 0, 4, 9, 0, false); }, 1 },
        { "move an empty cell", 1, [] (SlotBank& b) { return b.moveCell (1, 5, 2, 0, 0, false); }, 0 },
        { "move a cell onto itself", 1, [] (SlotBank& b) { return b.moveCell (1, 0, 4, 0, 4, false); }, 0 },
        { "disable a cell", 1, [] (SlotBank& b) { return b.toggleCellEnabled (1, 0, 3); }, 1 },
        { "enable it again", 1, [] (SlotBank& b) { return b.toggleCellEnabled (1, 0, 3); }, 1 },
        { "toggle an empty cell", 1, [] (SlotBank& b) { return b.toggleCellEnabled (1, 4, 4); }, 0 },
        { "move in auto mode", 3, [] (SlotBank& b) { return b.moveCell (3, 0, 0, 1, 0, false); }, 0 },
        { "toggle in auto mode", 3, [] (SlotBank& b) { return b.toggleCellEnabled (3, 0, 0); }, 0 },
        { "undo with an empty history", 2, [] (SlotBank& b) { return b.undo (2); }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto depth = undoDepth (c.slot);
        const auto published = owner.compiled.size();
        const auto changes = owner.changes.load();

        const auto changed = c.steps != 0;
        EXPECT_EQ (c.edit (bank), changed);

        EXPECT_EQ ((int) undoDepth (c.slot), (int) depth + c.steps);
        EXPECT_EQ (bank.canUndo (c.slot), undoDepth (c.slot) > 0);
        EXPECT_EQ (owner.compiled.size(), published + (changed ? 1u : 0u));
        EXPECT_EQ (owner.changes.load() > changes, changed);

        // What is published is what the slot's current table compiles to.
        SlotBank::CellTable current;
        {
            const std::lock_guard<std::mutex> lock (bank.getMatrixMutex());
            current = bank.getSlotMatrix (c.slot).currentCells();
        }
        const auto expected = vantrelo::playbackTables::compileLayerSet (current);
        const auto actual = bank.getPublished (c.slot);
        ASSERT_EQ (actual == nullptr, expected == nullptr);
        if (actual != nullptr)
        {
            for (size_t layer = 0; layer < 12; ++layer)
            {
                EXPECT_EQ (actual->layers[layer].rows, expected->layers[layer].rows) << "layer " << layer;
            }
        }
    }
}

// The history keeps the newest 32 steps: after 40 toggles, 32 undos lead back to the state after the 8th.
TEST_F (SlotBankTest, UndoKeepsTheNewestThirtyTwoSteps)
{
    fill (2, 1, 1);
    const auto enabledOf = [this]
    {
        const std::lock_guard<std::mutex> lock (bank.getMatrixMutex());
        return bank.getSlotMatrix (2).manualCells[(size_t) cellIndex (11, 0)].enabled;
    };

    // Toggles alternate the flag; a priority step in between tells the steps apart.
    for (int i = 0; i < 40; ++i)
    {
        if (i == 7)
            ASSERT_FALSE (bank.setPriority (2, 1)) << "manual mode keeps its table";
        else
            ASSERT_TRUE (bank.toggleCellEnabled (2, 11, 0)) << i;
    }
    EXPECT_EQ (undoDepth (2), 32u);
    EXPECT_FALSE (enabledOf()) << "39 toggles";

    for (int undo = 0; undo < 32; ++undo)
        ASSERT_TRUE (bank.undo (2)) << undo;
    EXPECT_FALSE (bank.canUndo (2));
    EXPECT_FALSE (bank.undo (2));

    // Back after step 8: 7 toggles and the priority.
    EXPECT_FALSE (enabledOf());
    EXPECT_EQ (bank.getPriority (2), 1);
}

// A priority in manual mode is a step the owner hears of without a new table; in auto mode the table is
// arranged again and published.
TEST_F (SlotBankTest, APriorityIsAStepAndRearrangesOnlyTheAutoTable)
{
    fill (0, 2, 1);
    fill (1, 2, 0);

    for (const auto slot : { 0, 1 })
    {
        SCOPED_TRACE (slot);
        const auto published = owner.compiled.size();
        const auto changes = owner.changes.load();
        EXPECT_EQ (bank.setPriority (slot, 1), slot == 1);
        EXPECT_EQ (bank.getPriority (slot), 1);
        EXPECT_EQ (undoDepth (slot), 1u);
        EXPECT_EQ (owner.compiled.size(), published + (slot == 1 ? 1u : 0u));
        EXPECT_GT (owner.changes.load(), changes);

        EXPECT_FALSE (bank.setPriority (slot, 1)) << "the same priority again";
        EXPECT_EQ (undoDepth (slot), 1u);
    }
}

// The owner sees the compiled tables before the audio side can take them; the audio side takes a new table
// at its next acquire, which says whether the table differs from the previous block's.
TEST_F (SlotBankTest, PublicationReachesTheAudioSideAtItsNextAcquire)
{
    for (int slot = 0; slot < SlotBank::numSlots; ++slot)
        EXPECT_EQ (bank.acquire (slot).table, nullptr);

    fill (0, 2);
    ASSERT_EQ (owner.compiled.size(), 1u);
    EXPECT_EQ (owner.publishedWhenCompiled.back(), nullptr) << "told before the tables were published";
    const auto first = bank.getPublished (0);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (owner.compiled.back()[0], first);
    EXPECT_EQ (owner.compiled.back()[1], nullptr) << "a slot with nothing to play publishes nothing";

    const auto taken = bank.acquire (0);
    EXPECT_EQ (taken.table, first.get());
    EXPECT_TRUE (taken.changed);
    EXPECT_EQ (bank.getBlockTable (0), first.get());
    EXPECT_EQ (bank.getBlockTables()[0], first.get());
    EXPECT_FALSE (bank.acquire (1).changed) << "still nothing";

    const auto again = bank.acquire (0);
    EXPECT_EQ (again.table, first.get());
    EXPECT_FALSE (again.changed) << "the same table as the previous block";

    ASSERT_TRUE (bank.clearCell (0, 0, 0));
    EXPECT_EQ (owner.publishedWhenCompiled.back(), first);
    EXPECT_EQ (bank.getBlockTable (0), first.get()) << "the block keeps its table until the next acquire";
    const auto next = bank.acquire (0);
    EXPECT_EQ (next.table, bank.getPublished (0).get());
    EXPECT_NE (next.table, first.get());
    EXPECT_TRUE (next.changed);

    ASSERT_TRUE (bank.clearCell (0, 1, 0));
    EXPECT_EQ (bank.getPublished (0), nullptr);
    const auto emptied = bank.acquire (0);
    EXPECT_EQ (emptied.table, nullptr);
    EXPECT_TRUE (emptied.changed);
    EXPECT_EQ (bank.getBlockTables()[0], nullptr);
}
} // namespace
