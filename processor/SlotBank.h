#pragma once

#include "realtime/PublishedSnapshot.h"
#include "realtime/RealtimeSafety.h"
#include "samples/SlotMatrixTypes.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace vantrelo
{
struct SampleLayer;          // samples/SampleLayer.h
struct LayerSet;             // samples/PlaybackTables.h
class DecodedSampleCache;    // samples/DecodedSampleCache.h

// The processor's slot bank: the four slot matrices (12 velocity layers × 5 round robins, an automatic and
// a manual table each) with their undo histories, the active slot and its file list, the last folder of a
// load, the samples the slots hold by file, and the publication of the slots' playback tables to the audio
// thread.
//
// The active slot and its file list change together, inside the bank: every change of the active slot or
// of a table renews the list in the same matrixMutex section, so whoever reads under that lock sees the
// list of the active slot's current table. Every operation that takes a slot clamps it to 0..3.
//
// Threads: the message thread and the host's threads (state restores, preparation) edit and read; the
// audio thread only takes the published tables (acquire, getBlockTable, getBlockTables) and never locks.
//
// Lock order, outermost first: sampleLoadingMutex, publishMutex, matrixMutex, then one of the innermost
// ones (sampleFilesMutex, publishedTablesMutex, the decoded-sample cache's own lock). Editing operations
// lock matrixMutex themselves: never call them while holding it.
class SlotBank
{
public:
    static constexpr int numSlots = 4;

    using MatrixCell = BasicMatrixCell<SampleLayer>;
    using CellTable = BasicCellTable<SampleLayer>;
    using SlotMatrix = BasicSlotMatrix<SampleLayer>;
    using Matrices = std::array<SlotMatrix, numSlots>;
    using Tables = std::array<std::shared_ptr<const LayerSet>, numSlots>;
    using BlockTables = std::array<const LayerSet*, numSlots>;

    // What the bank tells its owner, on the thread that made the change (never the audio thread).
    struct Listener
    {
        virtual ~Listener() = default;
        // [message thread or host thread, publishMutex held] The four compiled tables, before they are
        // published to the audio thread.
        virtual void slotTablesCompiled (const Tables& tables) = 0;
        // [message thread or host thread, a bank lock may be held] What an editor shows of the kit changed:
        // a table, the active slot and its file list, a mode, a priority or an undo step.
        virtual void slotBankChanged() noexcept = 0;
    };

    // [message thread]
    explicit SlotBank (Listener& owner);
    ~SlotBank();

    //==============================================================================
    // The active slot and its file list.

    // [any thread] The slot that loads go into and the editor shows (stored clamped to 0..3).
    int getActiveSlot() const noexcept { return juce::jlimit (0, numSlots - 1, activeSlot.load()); }
    // [message thread or host thread] Makes the slot active and its files the file list, in one step.
    void setActiveSlot (int slot);
    // [message thread or host thread] The distinct existing files of the active slot's current table that
    // loaded (cells whose file did not load are not listed).
    juce::StringArray getSelectedFiles() const;
    // [message thread or host thread] The distinct files of the active slot's current table that did not
    // load, in index order (renewed with the file list).
    juce::StringArray getSelectedUnloadedFiles() const;
    // [message thread or host thread] Renews the file list from the active slot (edits keep it current;
    // this picks up files removed from the disk since).
    void refreshSelectedFiles();
    // [message thread or host thread] The folder of the first file of the last successful load; a folder
    // whose path is not well-formed UTF-8 is not kept.
    juce::String getLastDirectory() const;
    void setLastDirectory (const juce::String& folder);

    //==============================================================================
    // Reading the matrices.

    // [message thread] The slot's mode (0 auto, 1 manual) and priority (0 layers first, 1 round robins first).
    int getMode (int slot) const;
    int getPriority (int slot) const;
    // [message thread] A copy of a cell of the slot's current table (empty for layers or rows out of range).
    MatrixCellInfo getCell (int slot, int layer, int row) const;
    // [message thread] The slot's undo history holds a step.
    bool canUndo (int slot) const;
    // [message thread] The active slot's current table holds a sample.
    bool activeSlotHasSample() const;
    // [message thread] The position of a playable cell among the playable cells of its layer (above it in
    // the row order); for another cell that cannot play, its row; -1 for a cell whose file did not load
    // (it has nothing to audition). Layer and row are clamped into range.
    int playablePosition (int slot, int layer, int row) const;
    // [message thread or host thread] The files the four slots' current tables name that did not load.
    UnloadedSampleFiles getUnloadedFiles() const;

    //==============================================================================
    // Edits of one slot. Each one that changes something is one undo step (at most 32 are kept), renews the
    // file list and publishes the tables; each returns whether it changed the slot's table.

    // [message thread] Switches the slot's current table. False when nothing changes; when switching to auto
    // mode cannot arrange the manual samples, the slot keeps its mode and tables, false is returned and
    // `message` (when given) gets the arrangement's message. Cells whose file did not load keep their place
    // in the new automatic table where the arrangement leaves it free (else the first free cells).
    bool setMode (int slot, int mode, juce::String* message);
    // [message thread] Records the priority (one undo step) and re-arranges the auto table in auto mode
    // (cells whose file did not load kept as setMode keeps them). True only when the auto table was
    // re-arranged; a new priority is reported to the owner either way.
    bool setPriority (int slot, int priority);
    // [message thread] Empties a filled cell of the current table; false when it was empty.
    bool clearCell (int slot, int layer, int row);
    // [message thread] Empties the current table (always one undo step), keeping loaders out while it runs.
    bool clearTable (int slot);
    // [message thread] Manual mode only: copies, moves or swaps a cell; true when the table changed.
    bool moveCell (int slot, int fromLayer, int fromRow, int toLayer, int toRow, bool copy);
    // [message thread] Manual mode only: flips a filled cell's enabled flag, keeping loaders out while it runs.
    bool toggleCellEnabled (int slot, int layer, int row);
    // [message thread] Restores the newest undo step of the slot; false when there is none.
    bool undo (int slot);

    //==============================================================================
    // Edits of the caller's own (loads, restores, new decodes). The edit runs under matrixMutex; when it
    // returns true the file list is renewed in the same section. The caller publishes afterwards.

    // [message thread or host thread] edit (SlotMatrix& activeSlotsMatrix) -> bool.
    template <typename Edit>
    bool editActiveSlot (Edit&& edit)
    {
        const std::lock_guard<std::mutex> lock (matrixMutex);
        if (! edit (matrices[(size_t) getActiveSlot()]))
            return false;

        storeActiveSlotFiles();
        return true;
    }

    // [message thread or host thread] edit (Matrices&, int& activeSlot) -> bool; the active slot the edit
    // leaves becomes the active slot (clamped) together with its file list.
    template <typename Edit>
    bool editAllSlots (Edit&& edit)
    {
        const std::lock_guard<std::mutex> lock (matrixMutex);
        auto slot = getActiveSlot();
        if (! edit (matrices, slot))
            return false;

        setActiveSlotLocked (slot);
        return true;
    }

    // [message thread or host thread] read (const Matrices&, int activeSlot, const juce::StringArray& files):
    // the matrices, the active slot and its file list as one consistent view.
    template <typename Read>
    void readAllSlots (Read&& read) const
    {
        const std::lock_guard<std::mutex> lock (matrixMutex);
        read (matrices, getActiveSlot(), getSelectedFiles());
    }

    //==============================================================================
    // Publication of the playback tables.

    // [message thread or host thread] Compiles the four current tables and publishes them to the audio thread.
    void publish();
    // [message thread] The slot's most recently published playback table (null: nothing to play).
    std::shared_ptr<const LayerSet> getPublished (int slot) const;

    // What acquire took: the slot's table for this block (null: nothing to play), and whether it differs
    // from the table of the previous block.
    struct Acquired
    {
        const LayerSet* table = nullptr;
        bool changed = false;
    };
    // [audio thread] The slot's playback table for this block, valid until the next acquire of the same slot.
    Acquired acquire (int slot) noexcept VANTRELO_NONBLOCKING;
    // [audio thread] The table that acquire took for the slot at this block's start (null: nothing to play).
    const LayerSet* getBlockTable (int slot) const noexcept
    {
        return blockTables[(size_t) juce::jlimit (0, numSlots - 1, slot)];
    }
    // [audio thread] The tables that acquire took at this block's start, by slot.
    const BlockTables& getBlockTables() const noexcept { return blockTables; }

    //==============================================================================
    // Loading.

    // [message thread or host thread] Serialises everything that decodes samples into the slots: held by
    // every load; hold it across several loads that must not interleave with another loader.
    std::unique_lock<std::recursive_mutex> lockSampleLoading() { return std::unique_lock<std::recursive_mutex> (sampleLoadingMutex); }
    // [message thread or host thread] The samples the slots hold, by file: loaders decode through it so that a
    // file whose sample is still held is shared, not decoded again.
    DecodedSampleCache& getDecodedSampleCache() noexcept { return *decodedSampleCache; }
    // [message thread or host thread, caller holds lockSampleLoading] The rate the loaded samples were
    // decoded at (44100 until a new decode says otherwise).
    double getDecodedRate() const noexcept { return samplesDecodedAtRate; }
    void setDecodedRate (double rate) noexcept { samplesDecodedAtRate = rate; }

    //==============================================================================
    // Direct access for the processor's own entry points and for tests.

    // [message thread] The mutex that guards the four slot matrices (never taken by the audio thread).
    std::mutex& getMatrixMutex() noexcept { return matrixMutex; }
    // [message thread, caller holds getMatrixMutex] The slot's matrix.
    SlotMatrix& getSlotMatrix (int slot) noexcept { return matrices[(size_t) juce::jlimit (0, numSlots - 1, slot)]; }
    // [message thread or host thread, caller holds getMatrixMutex] setActiveSlot inside a matrix edit.
    void setActiveSlotLocked (int slot);

   #if VANTRELO_TEST_SEAMS
    // [test builds only] Called by the thread that renews the file list, after it read the active slot and
    // collected that slot's files and before it writes the list: a test runs another thread's slot change
    // from here to see whether it can come between.
    std::function<void()> onActiveSlotFilesCollected;
   #endif

private:
    // [message thread or host thread, caller holds matrixMutex] Writes the active slot's files into the list.
    void storeActiveSlotFiles();

    Listener& owner;

    mutable std::mutex matrixMutex;                       // guards matrices and the writes of activeSlot and selectedFiles
    Matrices matrices;
    std::atomic<int> activeSlot { 0 };                    // written under matrixMutex, read without it

    // Playback tables: published by publish, taken by the audio thread with acquire.
    std::array<PublishedSnapshot<LayerSet>, numSlots> published;
    BlockTables blockTables {};                           // audio thread: the tables of the last block
    std::mutex publishMutex;                              // orders whole rebuilds (taken before matrixMutex)
    mutable std::mutex publishedTablesMutex;              // guards publishedTables; innermost lock
    Tables publishedTables;                               // message side: the tables last published

    std::recursive_mutex sampleLoadingMutex;              // serialises loaders (taken before both above)
    double samplesDecodedAtRate = 44100.0;                // guarded by sampleLoadingMutex
    std::unique_ptr<DecodedSampleCache> decodedSampleCache;   // locks itself; innermost

    mutable std::mutex sampleFilesMutex;                  // guards the two members below; innermost lock
    juce::StringArray selectedFiles;                      // written under matrixMutex too (storeActiveSlotFiles)
    juce::StringArray selectedUnloadedFiles;              // likewise
    juce::String lastDirectory;

    JUCE_DECLARE_NON_COPYABLE (SlotBank)
};
} // namespace vantrelo
