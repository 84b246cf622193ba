/*
 * Keeps one process-wide table of entries through which plugin instances find each other and share
 * their detected hits. Claiming, releasing, renaming and id changes run under registryMutex. Each
 * entry's active flag and atomics let the audio threads read without a lock. An instance publishes
 * each hit into a ring of records in its own entry using a stamp protocol and a global sequence
 * counter. Other instances walk those rings in isBleed to judge whether their own hit is only a
 * weaker copy of a linked instance's hit close in time. prepareBlock gathers each block's
 * settings, and resetOwnEntry sets the sequence point before which hits are ignored.
 */
#include "processor/InstanceLinkRegistry.h"
#include "processor/EngineMath.h"

#include "platform/FileNameBytes.h"
#include "platform/PlatformClock.h"
#include "realtime/RealtimeJuceCalls.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <limits>

namespace
{
// Limits a strength to 0..1; a NaN counts as 0.
inline float clampStrength (float v) noexcept
{
    // Examples: 1.7 gives 1, and -0.2 gives 0.
    return v > 0.0f ? std::min (v, 1.0f) : 0.0f;
}
} // namespace

//==============================================================================
void LinkedHit::clear() noexcept
{
    stamp.store (0, std::memory_order_relaxed);
    // A reader that sees any of the stores below also sees the stamp at 0 when it checks again.
    std::atomic_thread_fence (std::memory_order_release);
    time.store (-1, std::memory_order_relaxed);
    strength.store (0.0f, std::memory_order_relaxed);
    publishedMs.store (0, std::memory_order_relaxed);
    flags.store (0, std::memory_order_relaxed);
    // A sequence of 0 makes isBleed stop its walk at this record, as it does for hits older than
    // the last reset.
    sequence.store (0, std::memory_order_release);
}

void InstanceLinkEntry::clearHits() noexcept
{
    for (auto& hit : hits)
        hit.clear();

    lastHitTime.store (-1, std::memory_order_relaxed);
    lastHitStrength.store (0.0f, std::memory_order_relaxed);
    lastHitMs.store (0, std::memory_order_relaxed);
    // The count goes to 0 last, with release, so a reader that sees it looks at no records at all.
    hitCount.store (0, std::memory_order_release);
}

//==============================================================================
juce::String InstanceLinkRegistry::toHexId (uint64_t id)
{
    if (id == 0)
        return "0";

    // The buffer is filled from its end, and the zeroed seventeenth byte ends the string. For
    // example, 0x1F becomes "1F", with no leading zeros.
    char text[17] {};
    int start = 16;
    while (id != 0)
    {
        text[--start] = "0123456789ABCDEF"[id & 0xf];
        id >>= 4;
    }
    return juce::String (text + start);
}

uint64_t InstanceLinkRegistry::parseHexId (const juce::String& text)
{
    uint64_t value = 0;
    const auto trimmed = text.trim();
    // Characters that are not hex digits are skipped rather than ending the parse, so "0x1F" gives
    // 31. With more than sixteen digits, unsigned wrap-around keeps only the last sixteen.
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (*p);
        if (digit >= 0)
            value = value * 16u + (uint64_t) digit;
    }
    return value;
}

juce::String InstanceLinkRegistry::defaultLinkName (uint64_t id)
{
    // Keeps the last four hex digits, padded to four: 0x1F becomes "INST-001F", and 0xABCDE
    // becomes "INST-BCDE".
    return "INST-" + toHexId (id).getLastCharacters (4).paddedLeft ('0', 4);
}

juce::String InstanceLinkRegistry::entryFallbackName (int entryIndex)
{
    // Numbers entries from 1 with at least two digits: index 0 gives "INST-01", and index 11 gives
    // "INST-12".
    return "INST-" + juce::String (entryIndex + 1).paddedLeft ('0', 2);
}

juce::String InstanceLinkRegistry::limitLinkName (const juce::String& text)
{
    auto t = vantrelo::fileNameBytes::withoutControlCharacters (text).trim();
    if (t.length() > maxNameLength)
        t = t.substring (0, maxNameLength).trim();
    return t;
}

std::vector<uint64_t> InstanceLinkRegistry::filterSelectedLinkIds (const std::vector<uint64_t>& ids, uint64_t ownId)
{
    std::vector<uint64_t> taken;
    taken.reserve (maxSelectedLinks);
    for (const auto id : ids)
    {
        if ((int) taken.size() >= maxSelectedLinks)
            break;
        // Drops 0, the instance's own id and repeats, keeping the first maxSelectedLinks of the
        // rest in their given order.
        if (id == 0 || id == ownId || std::find (taken.begin(), taken.end(), id) != taken.end())
            continue;
        taken.push_back (id);
    }
    return taken;
}

//==============================================================================
int64_t InstanceLinkRegistry::samplesForSeconds (float seconds, double sampleRate) noexcept
{
    return vantrelo::engine::samplesForSeconds (seconds, sampleRate);
}

int64_t InstanceLinkRegistry::windowSamples (float windowMs, double sampleRate) noexcept
{
    // The window is limited to 2 to 40 ms before conversion, so 100 ms is treated as 40 ms.
    return samplesForSeconds (juce::jlimit (2.0f, 40.0f, windowMs) / 1000.0f, sampleRate);
}

int64_t InstanceLinkRegistry::nearWindowSamples (int64_t window, double sampleRate) noexcept
{
    // The near window is 3.5 ms but never wider than the whole window: with a 2 ms window, both
    // are the same length.
    return std::min (window, samplesForSeconds (0.0035f, sampleRate));
}

int InstanceLinkRegistry::cooldownSamples (double sampleRate) noexcept
{
    return (int) samplesForSeconds (0.0012f, sampleRate);
}

float InstanceLinkRegistry::minimumLinkedStrength (float thresholdDecibels) noexcept
{
    // Uses the larger of a fixed floor and 1.3 times the threshold gain. A -20 dB threshold gives
    // 1.3 × 0.1 = 0.13, above the floor of about 0.0104. A -60 dB threshold gives 0.0013, so the
    // floor applies.
    return std::max (2.6f * juce::Decibels::decibelsToGain (-48.0f),
                     1.3f * juce::Decibels::decibelsToGain (thresholdDecibels));
}

void InstanceLinkRegistry::prepareBlock (InstanceLinkBlock& block,
                                         const std::array<std::atomic<uint64_t>, maxSelectedLinks>& selectedIds,
                                         const std::atomic<int>& selectedCount, bool hasEntry, float linkModeValue,
                                         float windowMs, float thresholdDecibels, double sampleRate) noexcept
{
    // The count is clamped before use, and slots past it are zeroed, so ids left over from a
    // longer selection never count.
    const auto count = juce::jlimit (0, maxSelectedLinks, selectedCount.load (std::memory_order_acquire));
    block.numLinkedIds = count;
    for (int i = 0; i < InstanceLinkBlock::maxLinkedIds; ++i)
        block.linkedIds[(size_t) i] = i < count ? selectedIds[(size_t) i].load (std::memory_order_acquire) : 0;

    // Only a mode value that rounds to 0 checks for bleed: 0.4 does, and 0.6 does not. Without
    // links or an entry, the check is off regardless.
    const auto hardMode = juce::jlimit (0, 1, juce::roundToInt (linkModeValue)) == 0;
    block.checkActive = hardMode && count > 0 && hasEntry;
    block.window = windowSamples (windowMs, sampleRate);
    block.nearWindow = nearWindowSamples (block.window, sampleRate);
    block.minimumStrength = minimumLinkedStrength (thresholdDecibels);
    block.outerRatio = outerRatio;
    block.publishedMs = hasEntry ? vantrelo::realtime::millisecondCounter() : 0;
    block.cooldownLength = cooldownSamples (sampleRate);
}

//==============================================================================
uint64_t InstanceLinkRegistry::readIdSeed() const
{
    if (idSeedSource)
        return idSeedSource();

    // Without an injected source, the seed mixes wall-clock and high-resolution time; callers hold
    // registryMutex, as setIdSeedSource does when it swaps the source.
    return (uint64_t) vantrelo::platform::wallClockMilliseconds() ^ (uint64_t) vantrelo::platform::highResolutionTicks();
}

void InstanceLinkRegistry::setIdSeedSource (std::function<uint64_t()> source)
{
    const std::scoped_lock lock (registryMutex);
    idSeedSource = std::move (source);
}

bool InstanceLinkRegistry::isLinkIdInUseLocked (uint64_t id, int exceptIndex) const noexcept
{
    // Id 0 counts as taken, so it is never handed out. exceptIndex lets an entry's own id be
    // ignored, and -1 checks every entry.
    if (id == 0)
        return true;

    for (int i = 0; i < numEntries; ++i)
    {
        const auto& entry = entries[(size_t) i];
        if (i != exceptIndex && entry.active.load (std::memory_order_acquire)
            && entry.instanceId.load (std::memory_order_relaxed) == id)
            return true;
    }
    return false;
}

bool InstanceLinkRegistry::isLinkIdInUse (uint64_t id, int exceptIndex)
{
    if (id == 0)
        return true;

    const std::scoped_lock lock (registryMutex);
    return isLinkIdInUseLocked (id, exceptIndex);
}

uint64_t InstanceLinkRegistry::generateUniqueLinkIdLocked (int exceptIndex) const
{
    // The seed is read afresh for each attempt, and attempt × idStep changes the candidate too, so
    // even a seed source that always returns the same value yields a new candidate each time.
    for (uint64_t attempt = 1; attempt <= 64; ++attempt)
    {
        auto base = readIdSeed();
        // A zero seed is moved to 1, so the XOR never depends on a zero base.
        if (base == 0)
            base = 1;

        const auto candidate = base ^ (attempt * idStep);
        if (! isLinkIdInUseLocked (candidate, exceptIndex))
            return candidate;
    }

    // The step is odd, so this walk visits every 64-bit value and ends after at most 33 steps.
    auto base = readIdSeed();
    while (base == 0 || isLinkIdInUseLocked (base, exceptIndex))
        base += idStep;
    return base;
}

uint64_t InstanceLinkRegistry::generateUniqueLinkId (int exceptIndex)
{
    const std::scoped_lock lock (registryMutex);
    return generateUniqueLinkIdLocked (exceptIndex);
}

//==============================================================================
namespace
{
int claimFirstFreeEntry (std::array<InstanceLinkEntry, InstanceLinkRegistry::numEntries>& entries, uint64_t id,
                         const juce::String& name)
{
    for (int i = 0; i < InstanceLinkRegistry::numEntries; ++i)
    {
        auto& entry = entries[(size_t) i];
        // Only inactive entries are taken. The id, cleared hits and name are written before active
        // is set with release, so a reader that acquires active sees them complete.
        if (entry.active.load (std::memory_order_relaxed))
            continue;

        entry.instanceId.store (id, std::memory_order_relaxed);
        entry.clearHits();
        entry.name = name;
        entry.active.store (true, std::memory_order_release);
        return i;
    }
    // When all entries are active, the result is -1, and the caller holds no entry.
    return -1;
}
} // namespace

InstanceLinkRegistry::Claim InstanceLinkRegistry::claimEntryWithNewId()
{
    const std::scoped_lock lock (registryMutex);

    Claim claim;
    claim.id = generateUniqueLinkIdLocked (-1);
    claim.name = defaultLinkName (claim.id);
    // The id and name are produced even when no entry is free, in which case entryIndex is -1.
    claim.entryIndex = claimFirstFreeEntry (entries, claim.id, claim.name);
    return claim;
}

int InstanceLinkRegistry::claimEntry (uint64_t id, const juce::String& name)
{
    const std::scoped_lock lock (registryMutex);
    return claimFirstFreeEntry (entries, id, name);
}

void InstanceLinkRegistry::releaseEntry (int entryIndex)
{
    if (! isEntryIndex (entryIndex))
        return;

    const std::scoped_lock lock (registryMutex);
    auto& entry = entries[(size_t) entryIndex];
    // Deactivated first, so lock-free readers skip the entry before its id and hits are cleared.
    entry.active.store (false, std::memory_order_release);
    entry.instanceId.store (0, std::memory_order_relaxed);
    entry.clearHits();
    entry.name = {};
}

InstanceLinkRegistry::Adoption InstanceLinkRegistry::adoptLinkId (int entryIndex, uint64_t currentId, uint64_t savedId)
{
    // A saved id of 0 or one equal to the current id changes nothing, and no lock is taken.
    if (savedId == 0 || savedId == currentId)
        return { currentId, false };

    const std::scoped_lock lock (registryMutex);

    Adoption result;
    // A saved id held by another active entry is replaced with a fresh one and flagged as
    // regenerated; otherwise the saved id is adopted as it stands.
    if (isLinkIdInUseLocked (savedId, entryIndex))
    {
        result.id = generateUniqueLinkIdLocked (entryIndex);
        result.regenerated = true;
    }
    else
    {
        result.id = savedId;
    }

    // The entry is written only when the id really changes and the index is valid; the chosen id
    // is returned either way.
    if (result.id != currentId && isEntryIndex (entryIndex))
        entries[(size_t) entryIndex].instanceId.store (result.id, std::memory_order_release);

    return result;
}

std::vector<LinkedInstanceInfo> InstanceLinkRegistry::listInstances (uint64_t excludedId)
{
    std::vector<LinkedInstanceInfo> rows;
    rows.reserve (numEntries);

    const std::scoped_lock lock (registryMutex);
    for (int i = 0; i < numEntries; ++i)
    {
        const auto& entry = entries[(size_t) i];
        const auto id = entry.instanceId.load (std::memory_order_relaxed);
        if (! entry.active.load (std::memory_order_acquire) || id == 0 || id == excludedId)
            continue;

        // Inactive entries, id 0 and the excluded id are left out; an entry without a name is
        // listed under its index-based fallback name.
        rows.push_back ({ id, entry.name.isEmpty() ? entryFallbackName (i) : entry.name });
    }
    return rows;
}

void InstanceLinkRegistry::setEntryNameLocked (int entryIndex, const juce::String& name)
{
    // These take no lock themselves. An invalid index is ignored on set and returns an empty
    // string on get.
    if (isEntryIndex (entryIndex))
        entries[(size_t) entryIndex].name = name;
}

juce::String InstanceLinkRegistry::getEntryNameLocked (int entryIndex) const
{
    return isEntryIndex (entryIndex) ? entries[(size_t) entryIndex].name : juce::String();
}

int InstanceLinkRegistry::countActiveEntries() const noexcept
{
    // Counts without the lock, so the result is a snapshot that can change at once.
    int count = 0;
    for (const auto& entry : entries)
        if (entry.active.load (std::memory_order_acquire))
            ++count;
    return count;
}

//==============================================================================
uint32_t InstanceLinkRegistry::publishHit (int entryIndex, int64_t time, float strength, uint32_t publishedMs,
                                           int& publishCooldown, int cooldownLength) noexcept
{
    // A refused hit returns stamp 0, which raiseHitStrength and setHitFlags ignore. While the
    // caller's cooldown is above 0, hits are refused.
    if (! isEntryIndex (entryIndex) || time < 0 || publishCooldown > 0)
        return 0;

    auto& entry = entries[(size_t) entryIndex];
    const auto s = clampStrength (strength);
    const auto count = entry.hitCount.load (std::memory_order_relaxed);
    // The global sequence starts after 0, so the first hit gets 1, and no published hit ever
    // carries 0, which readers treat as empty.
    const auto seq = sequence.fetch_add (1, std::memory_order_acq_rel) + 1;
    // Stamps count the entry's hits from 1: with 5 hits stored, this one gets stamp 6 in ring slot
    // 5 modulo numHits.
    const auto stamp = count + 1;

    // The stamp protocol: stamp 0, then the fields, then the new stamp. The sequence number goes last
    // with release ordering, so a reader that sees it also sees the fields it belongs to.
    auto& slot = entry.hits[count % InstanceLinkEntry::numHits];
    slot.stamp.store (0, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);
    slot.time.store (time, std::memory_order_relaxed);
    slot.strength.store (s, std::memory_order_relaxed);
    slot.publishedMs.store (publishedMs, std::memory_order_relaxed);
    slot.flags.store (LinkedHit::valid, std::memory_order_relaxed);
    slot.sequence.store (seq, std::memory_order_release);
    slot.stamp.store (stamp, std::memory_order_release);

    entry.lastHitTime.store (time, std::memory_order_relaxed);
    entry.lastHitStrength.store (s, std::memory_order_relaxed);
    entry.lastHitMs.store (publishedMs, std::memory_order_relaxed);
    // The count is stored last, with release, so a reader that derives slots from it finds
    // complete records.
    entry.hitCount.store (stamp, std::memory_order_release);

    // Arms the caller's cooldown, so the next cooldownLength samples publish nothing.
    publishCooldown = cooldownLength;
    return stamp;
}

void InstanceLinkRegistry::raiseHitStrength (int entryIndex, uint32_t stamp, float strength) noexcept
{
    if (! isEntryIndex (entryIndex) || stamp == 0)
        return;

    // Only the owner's thread writes this record, so the stamp cannot change between test and store.
    auto& slot = entries[(size_t) entryIndex].hits[(stamp - 1) % InstanceLinkEntry::numHits];
    // A different stamp means the ring has wrapped past this hit or the entry was reset, so the
    // update is dropped.
    if (slot.stamp.load (std::memory_order_relaxed) != stamp)
        return;

    const auto v = clampStrength (strength);
    // Strength only rises, so repeated calls keep the largest value.
    if (v > slot.strength.load (std::memory_order_relaxed))
        slot.strength.store (v, std::memory_order_relaxed);
}

void InstanceLinkRegistry::setHitFlags (int entryIndex, uint32_t stamp, int set, int clear) noexcept
{
    if (! isEntryIndex (entryIndex) || stamp == 0)
        return;

    auto& slot = entries[(size_t) entryIndex].hits[(stamp - 1) % InstanceLinkEntry::numHits];
    if (slot.stamp.load (std::memory_order_relaxed) != stamp)
        return;

    const auto flags = slot.flags.load (std::memory_order_relaxed);
    // Clear is applied after set, so a bit in both ends cleared. Clearing valid makes isBleed skip
    // the hit.
    slot.flags.store ((flags | set) & ~clear, std::memory_order_relaxed);
}

void InstanceLinkRegistry::resetOwnEntry (int entryIndex, int& publishCooldown, uint64_t& lastSeenSequence) noexcept
{
    publishCooldown = 0;
    // Hits with a sequence at or below this point are treated in isBleed as older than the reset,
    // so earlier hits from linked instances are ignored.
    lastSeenSequence = sequence.load (std::memory_order_acquire);

    if (isEntryIndex (entryIndex))
        entries[(size_t) entryIndex].clearHits();
}

bool InstanceLinkRegistry::isBleed (int ownEntryIndex, int64_t time, float strength, const uint64_t* linkedIds,
                                    int numLinkedIds, int64_t window, int64_t nearWindow, float minimumStrength,
                                    float ratioOutside, uint64_t lastSeenSequence) const noexcept
{
    if (! isEntryIndex (ownEntryIndex) || linkedIds == nullptr || numLinkedIds < 1 || time < 0)
        return false;

    // Ids beyond maxSelectedLinks are ignored, however many the caller passes.
    const auto* const linkedEnd = linkedIds + std::min (numLinkedIds, maxSelectedLinks);

    bool found = false;
    float bestStrength = 0.0f;
    auto bestDistance = std::numeric_limits<int64_t>::max();

    for (int i = 0; i < numEntries; ++i)
    {
        if (i == ownEntryIndex)
            continue;

        const auto& entry = entries[(size_t) i];
        if (! entry.active.load (std::memory_order_acquire))
            continue;

        const auto id = entry.instanceId.load (std::memory_order_acquire);
        if (id == 0 || std::find (linkedIds, linkedEnd, id) == linkedEnd)
            continue;

        const auto n = entry.hitCount.load (std::memory_order_acquire);
        const auto available = std::min<uint32_t> (n, InstanceLinkEntry::numHits);

        // Walks from the newest stamp, n, down to n - available + 1, the oldest one the ring can
        // still hold.
        for (uint32_t k = 0; k < available; ++k)
        {
            const auto expected = n - k;
            const auto& slot = entry.hits[(expected - 1) % InstanceLinkEntry::numHits];

            const auto s = slot.stamp.load (std::memory_order_acquire);
            if (s != expected)
                continue;   // being written, or already overwritten by a newer hit

            const auto seq = slot.sequence.load (std::memory_order_acquire);
            const auto t = slot.time.load (std::memory_order_relaxed);
            const auto u = clampStrength (slot.strength.load (std::memory_order_relaxed));
            const auto flags = slot.flags.load (std::memory_order_relaxed);
            std::atomic_thread_fence (std::memory_order_acquire);

            // The owner rewrote the record while it was read. Stamps start again at 1 after a reset,
            // so the same stamp may return with another hit; sequence numbers never repeat.
            if (slot.stamp.load (std::memory_order_acquire) != s
                || slot.sequence.load (std::memory_order_relaxed) != seq)
                continue;

            if (seq == 0 || seq <= lastSeenSequence)
                break;      // this and every older hit predate the last reset

            if (t < 0 || (flags & LinkedHit::valid) == 0)
                continue;

            // Hits more than nearWindow after this one are skipped, hits within the window are
            // candidates, and the walk stops at the first one older than the window.
            const auto d = time - t;   // positive when the linked hit came first
            if (d < -nearWindow)
                continue;
            if (d > window)
                break;      // older hits lie further back still

            const auto distance = d < 0 ? -d : d;
            // The strongest linked hit wins, and among equal strengths the closest in time.
            if (u > bestStrength || (juce::exactlyEqual (u, bestStrength) && distance < bestDistance))
            {
                found = true;
                bestStrength = u;
                bestDistance = distance;
            }
        }
    }

    // A strongest linked hit below minimumStrength never counts as a source of bleed.
    if (! found || bestStrength < minimumStrength)
        return false;

    const auto ratio = bestDistance <= nearWindow ? nearRatio : ratioOutside;
    // Within the near window nearRatio applies, otherwise ratioOutside. For example, with a ratio
    // of 0.4 and a linked hit of 0.5, an own hit below 0.2 is bleed.
    return clampStrength (strength) < ratio * bestStrength;
}

bool InstanceLinkRegistry::isBleed (int ownEntryIndex, const InstanceLinkBlock& block, int64_t time, float strength,
                                    uint64_t lastSeenSequence) const noexcept
{
    // Without an active check (soft mode, no links or no entry), no hit counts as bleed.
    if (! block.checkActive)
        return false;

    return isBleed (ownEntryIndex, time, strength, block.linkedIds.data(), block.numLinkedIds, block.window,
                    block.nearWindow, block.minimumStrength, block.outerRatio, lastSeenSequence);
}

//==============================================================================
InstanceLinkRegistry& getInstanceLinkRegistry()
{
    // A function-local static, so every instance in the process shares one registry, and C++
    // guarantees it is built once, on first use.
    static InstanceLinkRegistry registry;
    return registry;
}
