#pragma once

#include "realtime/RealtimeSafety.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// The process-wide table through which linked plug-in instances share the hits they detect.
//
// Every instance owns one entry for its whole life. Its audio thread is the only writer of the
// entry's hit ring; the audio threads of the other instances read the ring without locks. Each hit
// record carries a write stamp: the writer sets it to 0 before it changes the record and to the
// record's number after it, and a reader keeps a record only when it saw the same number before
// and after reading the fields. Ids, names, claiming and releasing go through one mutex, which no
// audio thread ever takes.

static_assert (std::atomic<int64_t>::is_always_lock_free, "hit times must be lock-free atomics");
static_assert (std::atomic<uint64_t>::is_always_lock_free, "ids and sequence numbers must be lock-free atomics");
static_assert (std::atomic<uint32_t>::is_always_lock_free, "stamps and counters must be lock-free atomics");
static_assert (std::atomic<int32_t>::is_always_lock_free, "hit flags must be lock-free atomics");
static_assert (std::atomic<float>::is_always_lock_free, "hit strengths must be lock-free atomics");
static_assert (std::atomic<bool>::is_always_lock_free, "entry flags must be lock-free atomics");

//==============================================================================
// One published hit.
struct LinkedHit
{
    enum Flags : int32_t
    {
        valid = 1,      // the record holds a hit
        accepted = 2,   // the hit fired
        suppressed = 4  // the bleed check stopped it
    };

    std::atomic<int64_t> time { -1 };            // onset on the host timeline in samples, -1 none
    std::atomic<float> strength { 0.0f };        // linear 0..1, raised while the hit is pending
    std::atomic<uint32_t> publishedMs { 0 };     // millisecond counter of the publishing block
    std::atomic<uint64_t> sequence { 0 };        // registry-wide publication number, 0 none
    std::atomic<int32_t> flags { 0 };            // Flags
    std::atomic<uint32_t> stamp { 0 };           // the entry's hit count after this hit; 0 while written

    // [owner] Back to the empty record: the stamp first, so a reader drops the record it is reading.
    void clear() noexcept VANTRELO_NONBLOCKING;
};

//==============================================================================
// One registered instance.
struct InstanceLinkEntry
{
    static constexpr int numHits = 32;

    std::atomic<bool> active { false };          // belongs to a live instance
    std::atomic<uint64_t> instanceId { 0 };      // the owner's id; 0 never identifies an instance
    std::atomic<int64_t> lastHitTime { -1 };
    std::atomic<float> lastHitStrength { 0.0f };
    std::atomic<uint32_t> lastHitMs { 0 };
    std::array<LinkedHit, numHits> hits;         // the hit with stamp s lives in hits[(s - 1) mod 32]
    std::atomic<uint32_t> hitCount { 0 };        // hits published since the claim or the last reset
    juce::String name;                           // guarded by the registry mutex

    // [owner] Empties the ring and the latest-hit fields; active, id and name stay.
    void clearHits() noexcept VANTRELO_NONBLOCKING;
};

//==============================================================================
// One row of the list of other instances offered to the editor.
struct LinkedInstanceInfo
{
    uint64_t id = 0;
    juce::String name;

    bool operator== (const LinkedInstanceInfo&) const = default;
};

//==============================================================================
// The values of one audio block that publishing and the bleed check use, prepared once per block.
struct InstanceLinkBlock
{
    static constexpr int maxLinkedIds = 16;

    bool checkActive = false;                   // mode Hard, at least one linked id, an own entry
    int numLinkedIds = 0;                       // 0..16
    std::array<uint64_t, maxLinkedIds> linkedIds {};
    int64_t window = 1;                         // W in samples
    int64_t nearWindow = 1;                     // W1 in samples
    float minimumStrength = 0.0f;
    float outerRatio = 0.75f;
    uint32_t publishedMs = 0;                   // millisecond counter of the block, 0 without an entry
    int cooldownLength = 1;                     // samples between two publications
};

//==============================================================================
class InstanceLinkRegistry
{
public:
    static constexpr int numEntries = 32;
    static constexpr int maxSelectedLinks = 16;
    static constexpr int maxNameLength = 24;
    static constexpr uint64_t idStep = 0x9E3779B97F4A7C15ull;
    static constexpr float nearRatio = 0.42f;
    static constexpr float outerRatio = 0.75f;

    InstanceLinkRegistry() = default;

    //==============================================================================
    // Id text and names. [any thread]

    // Upper-case hexadecimal without leading zeros ("0" for 0).
    static juce::String toHexId (uint64_t id);
    // Trims, then shifts in every hexadecimal digit from the right and skips every other character.
    static uint64_t parseHexId (const juce::String& text);
    // "INST-" and the last four characters of the id text, padded with "0" on the left.
    static juce::String defaultLinkName (uint64_t id);
    // The name shown for an entry without one: "INST-01" .. "INST-32".
    static juce::String entryFallbackName (int entryIndex);
    // Without control characters and line breaks (the one rule of fileNameBytes::isControlCharacter), trimmed,
    // cut to 24 characters and trimmed again; may be empty.
    static juce::String limitLinkName (const juce::String& text);
    // The ids to link to: in order, without 0, the own id and repeats, at most 16.
    static std::vector<uint64_t> filterSelectedLinkIds (const std::vector<uint64_t>& ids, uint64_t ownId);

    //==============================================================================
    // Block values of the bleed check, in samples of the given rate. [any thread]

    // max (1, round (seconds × rate)) with the product in single precision.
    static int64_t samplesForSeconds (float seconds, double sampleRate) noexcept VANTRELO_NONBLOCKING;
    // The window W for a window length in milliseconds (limited to 2..40).
    static int64_t windowSamples (float windowMs, double sampleRate) noexcept VANTRELO_NONBLOCKING;
    // The near window W1: 3.5 ms, at most W.
    static int64_t nearWindowSamples (int64_t window, double sampleRate) noexcept VANTRELO_NONBLOCKING;
    // The publication cooldown: 1.2 ms.
    static int cooldownSamples (double sampleRate) noexcept VANTRELO_NONBLOCKING;
    // The weakest linked hit that may suppress anything, for the detector's threshold in decibels.
    static float minimumLinkedStrength (float thresholdDecibels) noexcept VANTRELO_NONBLOCKING;

    // [audio thread] Fills the block values: the selection (count with acquire ordering, then the
    // ids), linkModeValue as the raw "instanceLinkMode" value (0 Hard, 1 Off), the window length in
    // milliseconds, the detector's threshold in decibels, and whether the instance holds an entry.
    static void prepareBlock (InstanceLinkBlock& block,
                              const std::array<std::atomic<uint64_t>, maxSelectedLinks>& selectedIds,
                              const std::atomic<int>& selectedCount, bool hasEntry, float linkModeValue,
                              float windowMs, float thresholdDecibels, double sampleRate) noexcept VANTRELO_NONBLOCKING;

    //==============================================================================
    // Ids and entries. [message thread or the host's state and construction threads]

    // True for 0, or when an active entry other than exceptIndex holds the id.
    bool isLinkIdInUse (uint64_t id, int exceptIndex);
    // A new id that is not 0 and that no active entry other than exceptIndex holds.
    uint64_t generateUniqueLinkId (int exceptIndex);

    struct Claim
    {
        int entryIndex = -1;   // -1 when the registry is full
        uint64_t id = 0;
        juce::String name;
    };
    // Under one hold of the mutex: generates a new id and claims the first free entry for it, named
    // with the id's default name. With no free entry the id is still new but no entry is taken.
    Claim claimEntryWithNewId();
    // Claims the first free entry for a given id and name; -1 when the registry is full.
    int claimEntry (uint64_t id, const juce::String& name);
    // Frees an entry (0..31; other indices are ignored).
    void releaseEntry (int entryIndex);

    struct Adoption
    {
        uint64_t id = 0;           // the id the instance holds afterwards
        bool regenerated = false;  // the saved id was taken and a new one was generated
    };
    // Under one hold of the mutex: the id an instance at entryIndex (or -1) that holds currentId ends
    // up with when a saved state carries savedId, written into its entry.
    Adoption adoptLinkId (int entryIndex, uint64_t currentId, uint64_t savedId);

    // Every active entry with an id other than 0 and excludedId, index order; unnamed entries get
    // their fallback name.
    std::vector<LinkedInstanceInfo> listInstances (uint64_t excludedId);

    // The mutex that guards ids, names, claiming and releasing. Functions named ...Locked expect it
    // to be held by the caller.
    std::mutex& getMutex() noexcept { return registryMutex; }
    void setEntryNameLocked (int entryIndex, const juce::String& name);
    juce::String getEntryNameLocked (int entryIndex) const;
    bool isLinkIdInUseLocked (uint64_t id, int exceptIndex) const noexcept;
    uint64_t generateUniqueLinkIdLocked (int exceptIndex) const;

    // Replaces the clock readings that seed new ids: the function returns the wall clock in
    // milliseconds XOR the high-resolution tick count. An empty function restores the clocks.
    void setIdSeedSource (std::function<uint64_t()> source);

    //==============================================================================
    // The owner's audio thread: lock-free, no allocation. Every function ignores an entry index
    // outside 0..31 (an instance without an entry).

    // [audio thread] Publishes a hit unless the cooldown runs, time < 0 or there is no entry; then
    // starts the cooldown. Returns the hit's stamp, 0 when nothing was published.
    uint32_t publishHit (int entryIndex, int64_t time, float strength, uint32_t publishedMs,
                         int& publishCooldown, int cooldownLength) noexcept VANTRELO_NONBLOCKING;
    // [audio thread] Raises the strength of a published hit that has not been overwritten.
    void raiseHitStrength (int entryIndex, uint32_t stamp, float strength) noexcept VANTRELO_NONBLOCKING;
    // [audio thread] flags := (flags | set) & ~clear on a published hit that has not been overwritten.
    void setHitFlags (int entryIndex, uint32_t stamp, int set, int clear) noexcept VANTRELO_NONBLOCKING;
    // [audio thread] The transport started or jumped back: stops the cooldown, remembers the current
    // sequence (older hits anywhere no longer count) and empties the own ring.
    void resetOwnEntry (int entryIndex, int& publishCooldown, uint64_t& lastSeenSequence) noexcept VANTRELO_NONBLOCKING;

    // [audio thread] True when a hit at time with strength is bleed: the strongest hit of the linked
    // entries within [time - window, time + nearWindow] reaches minimumStrength, and strength is below
    // 0.42 × that hit when it lies within ±nearWindow, else below outerRatio × that hit. Returns false
    // without reading the registry when there is no own entry, no linked id or no time.
    bool isBleed (int ownEntryIndex, int64_t time, float strength, const uint64_t* linkedIds, int numLinkedIds,
                  int64_t window, int64_t nearWindow, float minimumStrength, float ratioOutside,
                  uint64_t lastSeenSequence) const noexcept VANTRELO_NONBLOCKING;
    // [audio thread] The same check with the block's values; false when the block's check is off.
    bool isBleed (int ownEntryIndex, const InstanceLinkBlock& block, int64_t time, float strength,
                  uint64_t lastSeenSequence) const noexcept VANTRELO_NONBLOCKING;

    // [any thread] The latest publication number handed out.
    uint64_t currentSequence() const noexcept { return sequence.load (std::memory_order_acquire); }

    // [any thread] Read-only views, for the editor and tests.
    const InstanceLinkEntry& getEntry (int entryIndex) const noexcept { return entries[(size_t) entryIndex]; }
    int countActiveEntries() const noexcept;

private:
    static bool isEntryIndex (int index) noexcept { return index >= 0 && index < numEntries; }
    uint64_t readIdSeed() const;

    std::array<InstanceLinkEntry, numEntries> entries;
    std::atomic<uint64_t> sequence { 0 };
    mutable std::mutex registryMutex;
    std::function<uint64_t()> idSeedSource;   // guarded by registryMutex

    JUCE_DECLARE_NON_COPYABLE (InstanceLinkRegistry)
};

// [any thread] The one registry of this process, created on first use.
InstanceLinkRegistry& getInstanceLinkRegistry();
