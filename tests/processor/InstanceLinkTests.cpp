// The instance link: ids, names, the registry's entries, lock-free publication of hits, the bleed
// decision, and the processor's identity and selection on top of the process-wide registry.
#include "processor/InstanceLinkRegistry.h"
#include "processor/NewProjectAudioProcessor.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <thread>

using vantrelo::ParameterIds;

namespace
{
constexpr double rate = 48000.0;


std::unique_ptr<InstanceLinkRegistry> makeRegistry()
{
    return std::make_unique<InstanceLinkRegistry>();
}

// Every entry stamp of a ring, for checks of the ring layout.
std::vector<uint32_t> stampsOf (const InstanceLinkEntry& entry)
{
    std::vector<uint32_t> stamps;
    for (const auto& hit : entry.hits)
        stamps.push_back (hit.stamp.load());
    return stamps;
}

//==============================================================================
TEST (InstanceLinkIds, HexTextRoundTripsAndSkipsOtherCharacters)
{
    struct Case
    {
        uint64_t id;
        const char* text;
    };
    const Case written[] = {
        { 0, "0" },
        { 255, "FF" },
        { 0x2A, "2A" },
        { 0x9E3779B97F4A7C15ull, "9E3779B97F4A7C15" },
        { std::numeric_limits<uint64_t>::max(), "FFFFFFFFFFFFFFFF" },
    };
    for (const auto& c : written)
    {
        EXPECT_EQ (InstanceLinkRegistry::toHexId (c.id), juce::String (c.text)) << c.text;
        EXPECT_EQ (InstanceLinkRegistry::parseHexId (c.text), c.id) << c.text;
    }

    struct Parsed
    {
        const char* text;
        uint64_t id;
    };
    const Parsed parsed[] = {
        { "  ff \t", 255 },
        { "0x1F", 31 },
        { "", 0 },
        { "   ", 0 },
        { "xyz", 0 },
        { "ab-cd", 0xABCD },
        { "9e3779b97f4a7c15", 0x9E3779B97F4A7C15ull },
        { "FFFFFFFFFFFFFFFF1", 0xFFFFFFFFFFFFFFF1ull },  // digits past 64 bits push the top ones out
    };
    for (const auto& c : parsed)
        EXPECT_EQ (InstanceLinkRegistry::parseHexId (c.text), c.id) << c.text;
}

TEST (InstanceLinkIds, DefaultAndFallbackNames)
{
    EXPECT_EQ (InstanceLinkRegistry::defaultLinkName (0x2A), "INST-002A");
    EXPECT_EQ (InstanceLinkRegistry::defaultLinkName (0x12345), "INST-2345");
    EXPECT_EQ (InstanceLinkRegistry::defaultLinkName (0x9E3779B97F4A7C15ull), "INST-7C15");
    EXPECT_EQ (InstanceLinkRegistry::defaultLinkName (0), "INST-0000");
    EXPECT_EQ (InstanceLinkRegistry::entryFallbackName (0), "INST-01");
    EXPECT_EQ (InstanceLinkRegistry::entryFallbackName (31), "INST-32");
}

TEST (InstanceLinkIds, NamesLoseControlCharactersAndAreTrimmedAndCutTo24Characters)
{
    struct Case
    {
        juce::String in, out;
    };
    const auto e = juce::String::charToString ((juce::juce_wchar) 0xe9);
    const Case cases[] = {
        { "Kick In", "Kick In" },
        { "   Snare Top  ", "Snare Top" },
        { "   \t ", "" },
        { "", "" },
        { "abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwx" },
        { "  abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwx" },
        { "abcdefghijklmnopqrstuvw xyz", "abcdefghijklmnopqrstuvw" },   // trimmed again after the cut
        { e.paddedRight ((juce::juce_wchar) 0xe9, 30), e.paddedRight ((juce::juce_wchar) 0xe9, 24) },
        // Without control characters and line or paragraph separators, before the cut.
        { juce::String::fromUTF8 ("Kick\xe2\x80\xa9In"), "KickIn" },
        { juce::String::fromUTF8 ("Snare\nTop\xe2\x80\xa8\xc2\x85"), "SnareTop" },
        { juce::String::fromUTF8 ("\x1c Tom\x7f"), "Tom" },
        { "\n\n\nabcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwx" },
    };
    for (const auto& c : cases)
    {
        const auto limited = InstanceLinkRegistry::limitLinkName (c.in);
        EXPECT_EQ (limited, c.out) << c.in;
        EXPECT_LE (limited.length(), 24);
    }
}

TEST (InstanceLinkIds, SelectionDropsZerosOwnIdRepeatsAndKeepsSixteen)
{
    const uint64_t own = 7, a = 0xA, b = 0xB;
    EXPECT_EQ (InstanceLinkRegistry::filterSelectedLinkIds ({ 0, own, a, a, b }, own), (std::vector<uint64_t> { a, b }));
    EXPECT_TRUE (InstanceLinkRegistry::filterSelectedLinkIds ({ 0, own, own }, own).empty());

    std::vector<uint64_t> twenty;
    for (uint64_t i = 1; i <= 20; ++i)
        twenty.push_back (100 + i);
    const auto kept = InstanceLinkRegistry::filterSelectedLinkIds (twenty, own);
    EXPECT_EQ (kept, std::vector<uint64_t> (twenty.begin(), twenty.begin() + 16));

    // Skipped places do not count against the 16.
    std::vector<uint64_t> padded { 0, 0, own, 101, 101 };
    padded.insert (padded.end(), twenty.begin(), twenty.end());
    EXPECT_EQ (InstanceLinkRegistry::filterSelectedLinkIds (padded, own), kept);
}

TEST (InstanceLinkIds, BlockLengthsInSamples)
{
    struct Case
    {
        float windowMs;
        double sampleRate;
        int64_t window, nearWindow;
        int cooldown;
    };
    const Case cases[] = {
        { 14.0f, 48000.0, 672, 168, 58 },
        { 14.0f, 44100.0, 617, 154, 53 },
        { 2.0f, 48000.0, 96, 96, 58 },    // the near window never exceeds the window
        { 1.0f, 48000.0, 96, 96, 58 },    // below 2 ms the window is 2 ms
        { 50.0f, 48000.0, 1920, 168, 58 }, // above 40 ms it is 40 ms
        { 14.0f, 0.0, 1, 1, 1 },           // no rate: one sample each
    };
    for (const auto& c : cases)
    {
        const auto w = InstanceLinkRegistry::windowSamples (c.windowMs, c.sampleRate);
        EXPECT_EQ (w, c.window) << c.windowMs << " ms at " << c.sampleRate;
        EXPECT_EQ (InstanceLinkRegistry::nearWindowSamples (w, c.sampleRate), c.nearWindow);
        EXPECT_EQ (InstanceLinkRegistry::cooldownSamples (c.sampleRate), c.cooldown);
    }

    // "detail" 0.5 is -19 dB: 1.3 × 10^(-19/20); far below it the floor 2.6 × 10^(-48/20) holds.
    EXPECT_NEAR (InstanceLinkRegistry::minimumLinkedStrength (-19.0f), 0.14586f, 1.0e-5f);
    EXPECT_NEAR (InstanceLinkRegistry::minimumLinkedStrength (-60.0f), 0.010351f, 1.0e-5f);
}

TEST (InstanceLinkIds, PrepareBlockReadsTheSelectionAndTheSwitches)
{
    std::array<std::atomic<uint64_t>, InstanceLinkRegistry::maxSelectedLinks> ids {};
    std::atomic<int> count { 0 };
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i].store (1000 + i);

    struct Case
    {
        int storedCount;
        bool hasEntry;
        float mode;
        bool active;
        int numIds;
    };
    const Case cases[] = {
        { 2, true, 0.0f, true, 2 },
        { 2, true, 0.4f, true, 2 },     // the mode is rounded
        { 2, true, 1.0f, false, 2 },    // Off
        { 0, true, 0.0f, false, 0 },    // nothing linked
        { 2, false, 0.0f, false, 2 },   // no entry
        { 20, true, 0.0f, true, 16 },   // the count is limited to 16
        { -3, true, 0.0f, false, 0 },
    };
    for (const auto& c : cases)
    {
        count.store (c.storedCount);
        InstanceLinkBlock block;
        InstanceLinkRegistry::prepareBlock (block, ids, count, c.hasEntry, c.mode, 14.0f, -19.0f, rate);
        EXPECT_EQ (block.checkActive, c.active) << c.storedCount << " " << c.hasEntry << " " << c.mode;
        EXPECT_EQ (block.numLinkedIds, c.numIds);
        for (int i = 0; i < InstanceLinkBlock::maxLinkedIds; ++i)
            EXPECT_EQ (block.linkedIds[(size_t) i], i < c.numIds ? 1000u + (uint64_t) i : 0u);
        EXPECT_EQ (block.window, 672);
        EXPECT_EQ (block.nearWindow, 168);
        EXPECT_EQ (block.cooldownLength, 58);
        EXPECT_FLOAT_EQ (block.outerRatio, 0.75f);
        if (! c.hasEntry)
        {
            EXPECT_EQ (block.publishedMs, 0u);
        }
    }
}

//==============================================================================
TEST (InstanceLinkEntries, ClaimUntilFullThenReuseTheFreedEntry)
{
    auto registry = makeRegistry();
    std::set<uint64_t> ids;
    for (int i = 0; i < InstanceLinkRegistry::numEntries; ++i)
    {
        const auto claim = registry->claimEntryWithNewId();
        EXPECT_EQ (claim.entryIndex, i);
        EXPECT_NE (claim.id, 0u);
        EXPECT_EQ (claim.name, InstanceLinkRegistry::defaultLinkName (claim.id));
        EXPECT_EQ (registry->getEntry (i).instanceId.load(), claim.id);
        EXPECT_TRUE (registry->getEntry (i).active.load());
        ids.insert (claim.id);
    }
    EXPECT_EQ (ids.size(), 32u);

    const auto full = registry->claimEntryWithNewId();
    EXPECT_EQ (full.entryIndex, -1);
    EXPECT_NE (full.id, 0u);
    EXPECT_EQ (ids.count (full.id), 0u);

    // A freed entry is emptied and is the first one taken again.
    int cooldown = 0;
    EXPECT_NE (registry->publishHit (5, 100, 0.5f, 1, cooldown, 0), 0u);
    registry->releaseEntry (5);
    const auto& freed = registry->getEntry (5);
    EXPECT_FALSE (freed.active.load());
    EXPECT_EQ (freed.instanceId.load(), 0u);
    EXPECT_EQ (freed.hitCount.load(), 0u);
    EXPECT_EQ (freed.hits[0].stamp.load(), 0u);
    EXPECT_EQ (freed.hits[0].time.load(), -1);
    EXPECT_EQ (registry->countActiveEntries(), 31);

    EXPECT_EQ (registry->claimEntry (0x1234, "Tom"), 5);
    EXPECT_EQ (registry->claimEntry (0x1235, "Tom 2"), -1);

    // Indices outside the table are ignored.
    registry->releaseEntry (-1);
    registry->releaseEntry (32);
    EXPECT_EQ (registry->countActiveEntries(), 32);
}

TEST (InstanceLinkEntries, IdsInUseAndGeneration)
{
    auto registry = makeRegistry();
    EXPECT_TRUE (registry->isLinkIdInUse (0, -1));
    EXPECT_FALSE (registry->isLinkIdInUse (0x77, -1));

    const auto at0 = registry->claimEntry (0x77, "A");
    const auto at1 = registry->claimEntry (0x88, "B");
    EXPECT_TRUE (registry->isLinkIdInUse (0x77, -1));
    EXPECT_TRUE (registry->isLinkIdInUse (0x77, at1));
    EXPECT_FALSE (registry->isLinkIdInUse (0x77, at0));   // the own entry does not count
    registry->releaseEntry (at0);
    EXPECT_FALSE (registry->isLinkIdInUse (0x77, -1));

    // A seed of 0 counts as 1.
    registry->setIdSeedSource ([] { return uint64_t { 0 }; });
    EXPECT_EQ (registry->generateUniqueLinkId (-1), 1u ^ InstanceLinkRegistry::idStep);

    // Every attempt lands on a taken id: the fallback walks from a fresh seed in fixed steps.
    constexpr uint64_t taken = 0x5555;
    const auto takenAt = registry->claimEntry (taken, "C");
    registry->claimEntry (taken + InstanceLinkRegistry::idStep, "D");
    uint64_t calls = 0;
    registry->setIdSeedSource ([&calls]
                               {
                                   ++calls;
                                   return calls <= 64 ? taken ^ (calls * InstanceLinkRegistry::idStep) : taken;
                               });
    EXPECT_EQ (registry->generateUniqueLinkId (-1), taken + 2 * InstanceLinkRegistry::idStep);
    EXPECT_EQ (calls, 65u);

    // The entry that asks may keep its own id.
    calls = 0;
    EXPECT_EQ (registry->generateUniqueLinkId (takenAt), taken);

    // With the real clocks, ids differ from each other and from every live id.
    registry->setIdSeedSource ({});
    std::set<uint64_t> seen;
    for (int i = 0; i < 29; ++i)
    {
        const auto claim = registry->claimEntryWithNewId();
        ASSERT_GE (claim.entryIndex, 0);
        EXPECT_TRUE (seen.insert (claim.id).second);
        EXPECT_NE (claim.id, 0u);
    }
}

TEST (InstanceLinkEntries, ClaimsFromManyThreadsNeverShareAnId)
{
    auto registry = makeRegistry();
    // A frozen clock makes every thread compute the same candidates: only the mutex keeps ids apart.
    registry->setIdSeedSource ([] { return uint64_t { 0xC0FFEE }; });

    std::vector<InstanceLinkRegistry::Claim> claims (InstanceLinkRegistry::numEntries);
    std::vector<std::thread> threads;
    std::atomic<bool> go { false };
    for (size_t t = 0; t < claims.size(); ++t)
        threads.emplace_back ([&, t]
                              {
                                  while (! go.load())
                                      std::this_thread::yield();
                                  claims[t] = registry->claimEntryWithNewId();
                              });
    go.store (true);
    for (auto& t : threads)
        t.join();

    std::set<uint64_t> ids;
    std::set<int> indices;
    for (const auto& c : claims)
    {
        ids.insert (c.id);
        indices.insert (c.entryIndex);
    }
    EXPECT_EQ (ids.size(), claims.size());
    EXPECT_EQ (indices.size(), claims.size());
    EXPECT_EQ (*indices.begin(), 0);
    EXPECT_EQ (*indices.rbegin(), 31);
}

TEST (InstanceLinkEntries, PeerListAndAdoptedIds)
{
    auto registry = makeRegistry();
    const auto a = registry->claimEntry (0xA, "Kick");
    const auto b = registry->claimEntry (0xB, "");
    const auto c = registry->claimEntry (0xC, "Hat");
    registry->claimEntry (0xD, "Gone");
    registry->releaseEntry (3);
    juce::ignoreUnused (a, c);

    EXPECT_EQ (registry->listInstances (0xA),
               (std::vector<LinkedInstanceInfo> { { 0xB, "INST-02" }, { 0xC, "Hat" } }));
    EXPECT_EQ (registry->listInstances (0).size(), 3u);

    {
        const std::scoped_lock lock (registry->getMutex());
        registry->setEntryNameLocked (b, "Snare");
        EXPECT_EQ (registry->getEntryNameLocked (b), "Snare");
        registry->setEntryNameLocked (40, "nowhere");   // ignored
    }
    EXPECT_EQ (registry->listInstances (0xC),
               (std::vector<LinkedInstanceInfo> { { 0xA, "Kick" }, { 0xB, "Snare" } }));

    struct Case
    {
        uint64_t current, saved, expectedId;
        bool regenerated;
    };
    const Case unchanged[] = {
        { 0xB, 0, 0xB, false },     // nothing saved
        { 0xB, 0xB, 0xB, false },   // the same id
        { 0xB, 0xE, 0xE, false },   // a free id is taken
    };
    for (const auto& k : unchanged)
    {
        const auto result = registry->adoptLinkId (b, k.current, k.saved);
        EXPECT_EQ (result.id, k.expectedId);
        EXPECT_EQ (result.regenerated, k.regenerated);
        EXPECT_EQ (registry->getEntry (b).instanceId.load(), k.expectedId);
    }

    // A saved id that another live instance holds (a duplicated track) is replaced.
    const auto taken = registry->adoptLinkId (b, 0xE, 0xA);
    EXPECT_TRUE (taken.regenerated);
    EXPECT_NE (taken.id, 0xAu);
    EXPECT_NE (taken.id, 0u);
    EXPECT_NE (taken.id, 0xCu);
    EXPECT_EQ (registry->getEntry (b).instanceId.load(), taken.id);
    EXPECT_EQ (registry->getEntry (a).instanceId.load(), 0xAu);

    // An instance without an entry also gets a fresh id; the table is not touched.
    const auto loose = registry->adoptLinkId (-1, 0x99, 0xC);
    EXPECT_TRUE (loose.regenerated);
    EXPECT_EQ (registry->countActiveEntries(), 3);
}

//==============================================================================
TEST (InstanceLinkPublishing, StampsRingAndCooldown)
{
    auto registry = makeRegistry();
    const auto own = registry->claimEntry (1, "A");
    const auto& entry = registry->getEntry (own);

    int cooldown = 0;
    EXPECT_EQ (registry->publishHit (own, 100, 0.5f, 7, cooldown, 58), 1u);
    EXPECT_EQ (cooldown, 58);
    EXPECT_EQ (registry->publishHit (own, 200, 0.5f, 7, cooldown, 58), 0u);   // cooling down
    cooldown = 0;
    EXPECT_EQ (registry->publishHit (own, -1, 0.5f, 7, cooldown, 58), 0u);    // no timeline position
    EXPECT_EQ (cooldown, 0);
    EXPECT_EQ (registry->publishHit (-1, 100, 0.5f, 7, cooldown, 58), 0u);    // no entry
    EXPECT_EQ (registry->publishHit (32, 100, 0.5f, 7, cooldown, 58), 0u);
    EXPECT_EQ (cooldown, 0);

    const auto& first = entry.hits[0];
    EXPECT_EQ (first.time.load(), 100);
    EXPECT_FLOAT_EQ (first.strength.load(), 0.5f);
    EXPECT_EQ (first.publishedMs.load(), 7u);
    EXPECT_EQ (first.sequence.load(), 1u);
    EXPECT_EQ (first.flags.load(), (int) LinkedHit::valid);
    EXPECT_EQ (entry.lastHitTime.load(), 100);
    EXPECT_EQ (entry.lastHitMs.load(), 7u);
    EXPECT_EQ (registry->currentSequence(), 1u);

    // Strengths are limited to 0..1 (a NaN counts as 0).
    const float strengths[] = { 1.7f, -0.2f, std::numeric_limits<float>::quiet_NaN() };
    const float stored[] = { 1.0f, 0.0f, 0.0f };
    for (size_t i = 0; i < 3; ++i)
    {
        cooldown = 0;
        const auto stamp = registry->publishHit (own, 300, strengths[i], 7, cooldown, 0);
        EXPECT_EQ (entry.hits[(stamp - 1) % 32].strength.load(), stored[i]);
    }

    // The count goes on past 32; stamp s lives in hits[(s - 1) mod 32].
    for (uint32_t s = 5; s <= 40; ++s)
        EXPECT_EQ (registry->publishHit (own, 1000 + s, 0.2f, 9, cooldown, 0), s);
    EXPECT_EQ (entry.hitCount.load(), 40u);
    const auto stamps = stampsOf (entry);
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ (stamps[i], i < 8 ? 33 + i : 1 + i);
}

TEST (InstanceLinkPublishing, RaiseAndFlagsTouchOnlyTheLiveHit)
{
    auto registry = makeRegistry();
    const auto own = registry->claimEntry (1, "A");
    const auto& entry = registry->getEntry (own);
    int cooldown = 0;

    const auto stamp = registry->publishHit (own, 100, 0.3f, 1, cooldown, 0);
    registry->raiseHitStrength (own, stamp, 0.6f);
    EXPECT_FLOAT_EQ (entry.hits[0].strength.load(), 0.6f);
    registry->raiseHitStrength (own, stamp, 0.4f);   // never lowered
    EXPECT_FLOAT_EQ (entry.hits[0].strength.load(), 0.6f);
    registry->raiseHitStrength (own, stamp, 3.0f);
    EXPECT_FLOAT_EQ (entry.hits[0].strength.load(), 1.0f);

    registry->setHitFlags (own, stamp, LinkedHit::accepted, LinkedHit::suppressed);
    EXPECT_EQ (entry.hits[0].flags.load(), LinkedHit::valid | LinkedHit::accepted);
    registry->setHitFlags (own, stamp, LinkedHit::suppressed, LinkedHit::accepted);
    EXPECT_EQ (entry.hits[0].flags.load(), LinkedHit::valid | LinkedHit::suppressed);

    // Once stamp 33 has taken the slot, stamp 1 no longer reaches it.
    for (int i = 0; i < 32; ++i)
        registry->publishHit (own, 200 + i, 0.1f, 1, cooldown, 0);
    ASSERT_EQ (entry.hits[0].stamp.load(), 33u);
    registry->raiseHitStrength (own, stamp, 0.9f);
    registry->setHitFlags (own, stamp, LinkedHit::accepted, LinkedHit::valid);
    EXPECT_FLOAT_EQ (entry.hits[0].strength.load(), 0.1f);
    EXPECT_EQ (entry.hits[0].flags.load(), (int) LinkedHit::valid);

    // Stamp 0 and a missing entry are ignored.
    registry->raiseHitStrength (own, 0, 0.9f);
    registry->raiseHitStrength (-1, 33, 0.9f);
    registry->setHitFlags (-1, 33, 0, LinkedHit::valid);
    EXPECT_FLOAT_EQ (entry.hits[0].strength.load(), 0.1f);
    EXPECT_EQ (entry.hits[0].flags.load(), (int) LinkedHit::valid);
}

TEST (InstanceLinkPublishing, ResetEmptiesTheOwnRingAndRemembersTheSequence)
{
    auto registry = makeRegistry();
    const auto own = registry->claimEntry (1, "A");
    const auto other = registry->claimEntry (2, "B");
    int cooldown = 0;
    for (int i = 0; i < 3; ++i)
        registry->publishHit (own, 100 * i, 0.5f, 1, cooldown, 0);
    registry->publishHit (other, 50, 0.5f, 1, cooldown, 0);

    cooldown = 12;
    uint64_t lastSeen = 0;
    registry->resetOwnEntry (own, cooldown, lastSeen);
    EXPECT_EQ (cooldown, 0);
    EXPECT_EQ (lastSeen, 4u);

    const auto& entry = registry->getEntry (own);
    EXPECT_EQ (entry.hitCount.load(), 0u);
    EXPECT_EQ (entry.lastHitTime.load(), -1);
    for (const auto& hit : entry.hits)
    {
        EXPECT_EQ (hit.stamp.load(), 0u);
        EXPECT_EQ (hit.sequence.load(), 0u);
        EXPECT_EQ (hit.flags.load(), 0);
    }
    EXPECT_TRUE (entry.active.load());
    EXPECT_EQ (entry.instanceId.load(), 1u);
    EXPECT_EQ (registry->getEntry (other).hitCount.load(), 1u);

    // Without an entry only the instance's own values change.
    cooldown = 5;
    registry->resetOwnEntry (-1, cooldown, lastSeen);
    EXPECT_EQ (cooldown, 0);
    EXPECT_EQ (lastSeen, 4u);

    // Publishing starts again at stamp 1.
    EXPECT_EQ (registry->publishHit (own, 900, 0.5f, 1, cooldown, 0), 1u);
}

//==============================================================================
// The worked example: 48 kHz, window 14 ms (672 samples, near window 168), "detail" 0.5 (-19 dB).
class BleedCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        own = registry->claimEntry (0x1, "Snare");
        linked = registry->claimEntry (0x2, "Kick");
        stranger = registry->claimEntry (0x3, "Hat");
    }

    void publish (int entry, int64_t time, float strength)
    {
        int cooldown = 0;
        lastStamp = registry->publishHit (entry, time, strength, 1, cooldown, 0);
    }

    bool check (int64_t time, float strength)
    {
        return registry->isBleed (own, time, strength, ids.data(), numIds, window, nearWindow, minimum, 0.75f, lastSeen);
    }

    std::unique_ptr<InstanceLinkRegistry> registry = makeRegistry();
    int own = -1, linked = -1, stranger = -1;
    std::array<uint64_t, 16> ids { 0x2 };
    int numIds = 1;
    int64_t window = InstanceLinkRegistry::windowSamples (14.0f, rate);
    int64_t nearWindow = InstanceLinkRegistry::nearWindowSamples (window, rate);
    float minimum = InstanceLinkRegistry::minimumLinkedStrength (-19.0f);
    uint64_t lastSeen = 0;
    uint32_t lastStamp = 0;
};

TEST_F (BleedCheck, OneLinkedHitAgainstTheOwnHit)
{
    constexpr int64_t t = 100000;
    struct Case
    {
        int64_t linkedEarlier;   // own time minus linked time, in samples
        float linkedStrength, ownStrength;
        bool bleed;
    };
    const Case cases[] = {
        { 0, 0.8f, 0.3f, true },       // 0.3 < 0.42 × 0.8
        { 0, 0.8f, 0.35f, false },
        { 100, 0.8f, 0.3f, true },
        { 100, 0.8f, 0.35f, false },
        { 300, 0.8f, 0.5f, true },     // 0.5 < 0.75 × 0.8
        { 300, 0.8f, 0.6f, false },
        { 0, 0.12f, 0.0f, false },     // below the minimum strength, nothing is suppressed
        { 300, 0.12f, 0.01f, false },
        { 0, 0.5f, 0.5f, false },      // equal strengths never suppress
        { 0, 1.0f, 1.0f, false },
        { -96, 0.8f, 0.3f, true },     // 2 ms after the own hit: within the near window
        { -240, 0.8f, 0.01f, false },  // 5 ms after: ignored
        { 480, 0.8f, 0.5f, true },     // 10 ms before: outer ratio
        { 480, 0.8f, 0.61f, false },
        { 960, 1.0f, 0.01f, false },   // 20 ms before: outside the window
        { -168, 0.8f, 0.3f, true },    // edges of the windows
        { -169, 0.8f, 0.01f, false },
        { 168, 0.8f, 0.5f, false },    // still near: ratio 0.42
        { 169, 0.8f, 0.5f, true },     // outer: ratio 0.75
        { 672, 0.8f, 0.5f, true },
        { 673, 0.8f, 0.01f, false },
        { 0, 0.8f, -1.0f, true },      // the own strength is limited to 0..1
        { 0, 0.8f, std::numeric_limits<float>::quiet_NaN(), true },
    };
    for (const auto& c : cases)
    {
        uint64_t ignored = 0;
        int cooldown = 0;
        registry->resetOwnEntry (linked, cooldown, ignored);
        publish (linked, t - c.linkedEarlier, c.linkedStrength);
        EXPECT_EQ (check (t, c.ownStrength), c.bleed)
            << "linked " << c.linkedStrength << " earlier by " << c.linkedEarlier << ", own " << c.ownStrength;
    }
}

TEST_F (BleedCheck, WhichHitsCount)
{
    constexpr int64_t t = 50000;

    // Only linked, live entries count; the own entry never does.
    publish (stranger, t, 1.0f);
    publish (own, t, 1.0f);
    EXPECT_FALSE (check (t, 0.1f));
    ids[1] = 0x1;   // the own id in the list changes nothing
    numIds = 2;
    EXPECT_FALSE (check (t, 0.1f));
    ids[1] = 0x3;
    EXPECT_TRUE (check (t, 0.1f));
    numIds = 1;

    // Accepted or suppressed, a linked hit still counts; a record without the valid bit does not.
    publish (linked, t, 0.9f);
    registry->setHitFlags (linked, lastStamp, LinkedHit::suppressed, LinkedHit::accepted);
    EXPECT_TRUE (check (t, 0.3f));
    registry->setHitFlags (linked, lastStamp, 0, LinkedHit::valid);
    EXPECT_FALSE (check (t, 0.3f));

    // A hit published while the millisecond counter read 0 is a hit like any other.
    int cooldown = 0;
    registry->publishHit (linked, t, 0.9f, 0, cooldown, 0);
    EXPECT_TRUE (check (t, 0.3f));

    // A hit raised while it waited counts with its raised strength.
    uint64_t ignored = 0;
    registry->resetOwnEntry (linked, cooldown, ignored);
    publish (linked, t, 0.3f);
    EXPECT_FALSE (check (t, 0.3f));
    registry->raiseHitStrength (linked, lastStamp, 0.8f);
    EXPECT_TRUE (check (t, 0.3f));

    // A released entry, and an entry that took over a linked entry's place with another id, do not count.
    registry->releaseEntry (linked);
    EXPECT_FALSE (check (t, 0.3f));
    linked = registry->claimEntry (0x4, "Tom");
    publish (linked, t, 1.0f);
    EXPECT_FALSE (check (t, 0.3f));
    ids[0] = 0x4;
    EXPECT_TRUE (check (t, 0.3f));

    // No own entry, no linked id or no timeline position: never bleed.
    EXPECT_FALSE (registry->isBleed (-1, t, 0.3f, ids.data(), 1, window, nearWindow, minimum, 0.75f, 0));
    EXPECT_FALSE (registry->isBleed (own, t, 0.3f, ids.data(), 0, window, nearWindow, minimum, 0.75f, 0));
    EXPECT_FALSE (registry->isBleed (own, t, 0.3f, nullptr, 1, window, nearWindow, minimum, 0.75f, 0));
    EXPECT_FALSE (check (-1, 0.3f));
}

// A link to an instance that has not registered yet (a project still creating its tracks) checks
// nothing until an entry holds that id: the instance claims an entry with a fresh id, then its restored
// state gives it the saved one, and from then on its hits count, those published before as well.
TEST_F (BleedCheck, ALinkedIdCountsOnceAnInstanceTakesIt)
{
    constexpr int64_t t = 50000;
    ids[0] = 0x5;
    publish (linked, t, 1.0f);
    EXPECT_FALSE (check (t, 0.1f));

    const auto late = registry->claimEntry (0x6, "Kick");
    publish (late, t, 0.9f);
    EXPECT_FALSE (check (t, 0.1f));

    const auto adoption = registry->adoptLinkId (late, 0x6, 0x5);
    EXPECT_EQ (adoption.id, 0x5u);
    EXPECT_FALSE (adoption.regenerated);
    EXPECT_TRUE (check (t, 0.1f));
    EXPECT_FALSE (check (t, 0.4f));   // 0.4 is not below 0.42 × 0.9
}

TEST_F (BleedCheck, TheStrongestHitDecidesAndTheNearerOneBreaksTies)
{
    constexpr int64_t t = 50000;

    // Two equal linked hits: the nearer one decides, so the near ratio applies.
    publish (linked, t - 400, 0.8f);
    publish (linked, t - 100, 0.8f);
    EXPECT_FALSE (check (t, 0.5f));   // 0.5 is not below 0.42 × 0.8

    // A stronger hit further back decides with the outer ratio.
    publish (linked, t - 300, 0.9f);
    EXPECT_TRUE (check (t, 0.6f));    // 0.6 < 0.75 × 0.9
    EXPECT_FALSE (check (t, 0.7f));

    // The strongest of several linked instances decides.
    ids[1] = 0x3;
    numIds = 2;
    publish (stranger, t, 1.0f);
    EXPECT_TRUE (check (t, 0.41f));
}

TEST_F (BleedCheck, AHitBeyondTheWindowEndsTheScanOfItsEntry)
{
    constexpr int64_t t = 50000;
    publish (linked, t, 0.9f);            // older record, would suppress
    publish (linked, t - 960, 0.2f);      // newest record lies beyond the window
    EXPECT_FALSE (check (t, 0.1f));

    publish (linked, t - 10, 0.2f);       // a newer one within the window is scanned first
    EXPECT_FALSE (check (t, 0.1f));       // ...and the scan still ends at the far one
}

TEST_F (BleedCheck, HitsBeforeTheLastResetNoLongerCount)
{
    constexpr int64_t t = 50000;
    publish (linked, t, 0.9f);
    EXPECT_TRUE (check (t, 0.1f));

    // The own transport starts: everything published so far anywhere is ignored.
    int cooldown = 0;
    registry->resetOwnEntry (own, cooldown, lastSeen);
    EXPECT_FALSE (check (t, 0.1f));
    publish (linked, t + 10, 0.9f);
    EXPECT_TRUE (check (t, 0.1f));

    // The linked instance resets: its hits are gone.
    uint64_t ignored = 0;
    registry->resetOwnEntry (linked, cooldown, ignored);
    EXPECT_FALSE (check (t, 0.1f));

    // Only the newest 32 records are kept.
    publish (linked, t, 0.9f);
    for (int i = 0; i < 32; ++i)
        publish (linked, t - 100, 0.2f);
    EXPECT_FALSE (check (t, 0.1f));
}

//==============================================================================
// One owner publishes, rewrites and resets its ring as fast as it can while other threads run the
// check and the message side claims, renames, lists and releases entries. Every linked hit is
// either strong and too late to count or weak and on time, and the kind changes with every lap of
// the ring, so a check that combined the time of one record with the strength of the record that
// replaces it would report bleed; a sound reader never does.
TEST (InstanceLinkConcurrency, ReadersNeverSeeAHalfWrittenHit)
{
    auto registry = makeRegistry();
    const auto writer = registry->claimEntry (0xAA, "Kick");
    const auto reader = registry->claimEntry (0xBB, "Snare");
    const auto secondReader = registry->claimEntry (0xCC, "Tom");

    constexpr int64_t t = 1000000;
    constexpr int publications = 2000000;
    const auto window = InstanceLinkRegistry::windowSamples (14.0f, rate);
    const auto nearWindow = InstanceLinkRegistry::nearWindowSamples (window, rate);
    const auto minimum = InstanceLinkRegistry::minimumLinkedStrength (-19.0f);

    std::atomic<bool> done { false };
    std::atomic<int> falseAlarms { 0 };
    std::atomic<int64_t> checks { 0 };

    std::thread owner ([&]
                       {
                           int cooldown = 0;
                           uint64_t lastSeen = 0;
                           for (int i = 0; i < publications; ++i)
                           {
                               const bool late = ((i / InstanceLinkEntry::numHits) % 2) == 0;
                               const auto stamp = registry->publishHit (writer, late ? t + 5000 : t, late ? 1.0f : 0.2f,
                                                                        (uint32_t) i, cooldown, 0);
                               registry->raiseHitStrength (writer, stamp, late ? 1.0f : 0.25f);
                               registry->setHitFlags (writer, stamp, LinkedHit::accepted, LinkedHit::suppressed);
                               if (i % 99991 == 0)
                                   registry->resetOwnEntry (writer, cooldown, lastSeen);
                           }
                           done.store (true);
                       });

    auto runChecks = [&] (int entry)
    {
        const std::array<uint64_t, 2> ids { 0xAA, 0xDD };
        for (int64_t i = 0; i < 50000000 && ! done.load (std::memory_order_relaxed); ++i)
        {
            if (registry->isBleed (entry, t, 0.3f, ids.data(), 2, window, nearWindow, minimum, 0.75f, 0))
                falseAlarms.fetch_add (1);
            checks.fetch_add (1, std::memory_order_relaxed);
        }
    };
    std::thread audio1 (runChecks, reader);
    std::thread audio2 (runChecks, secondReader);

    std::thread message ([&]
                         {
                             for (int i = 0; i < 100000 && ! done.load (std::memory_order_relaxed); ++i)
                             {
                                 const auto claim = registry->claimEntryWithNewId();
                                 {
                                     const std::scoped_lock lock (registry->getMutex());
                                     registry->setEntryNameLocked (claim.entryIndex, "Room " + juce::String (i));
                                 }
                                 registry->adoptLinkId (claim.entryIndex, claim.id, 0xDD);
                                 EXPECT_LE (registry->listInstances (0xBB).size(), 31u);
                                 registry->releaseEntry (claim.entryIndex);
                             }
                         });

    owner.join();
    audio1.join();
    audio2.join();
    message.join();

    EXPECT_EQ (falseAlarms.load(), 0);
    EXPECT_GT (checks.load(), 0);
    EXPECT_EQ (registry->countActiveEntries(), 3);
}

//==============================================================================
// Processors share the one registry of the test process; every test leaves it empty again.
class InstanceLinkProcessor : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ (getInstanceLinkRegistry().countActiveEntries(), 0); }
    void TearDown() override { EXPECT_EQ (getInstanceLinkRegistry().countActiveEntries(), 0); }

    static std::vector<uint64_t> idsOf (const std::vector<LinkedInstanceInfo>& rows)
    {
        std::vector<uint64_t> ids;
        for (const auto& row : rows)
            ids.push_back (row.id);
        return ids;
    }
};

TEST_F (InstanceLinkProcessor, ANewInstanceHoldsAnEntryWithItsIdAndDefaultName)
{
    auto p = vantrelo::test::makeProcessor();
    const auto index = p->getLinkEntryIndex();
    ASSERT_GE (index, 0);
    const auto id = p->getInstanceLinkId();
    EXPECT_NE (id, 0u);
    EXPECT_EQ (p->getInstanceLinkName(), InstanceLinkRegistry::defaultLinkName (id));

    const auto& entry = getInstanceLinkRegistry().getEntry (index);
    EXPECT_TRUE (entry.active.load());
    EXPECT_EQ (entry.instanceId.load(), id);
    {
        const std::scoped_lock lock (getInstanceLinkRegistry().getMutex());
        EXPECT_EQ (entry.name, InstanceLinkRegistry::defaultLinkName (id));
    }
    EXPECT_TRUE (p->getSelectedLinkIds().empty());
    EXPECT_TRUE (p->listLinkedInstances().empty());

    p.reset();
    EXPECT_FALSE (entry.active.load());
    EXPECT_EQ (entry.instanceId.load(), 0u);
}

TEST_F (InstanceLinkProcessor, ThirtyThreeInstances)
{
    std::vector<std::unique_ptr<NewProjectAudioProcessor>> instances;
    std::set<uint64_t> ids;
    for (int i = 0; i < 33; ++i)
    {
        instances.push_back (vantrelo::test::makeProcessor());
        EXPECT_EQ (instances.back()->getLinkEntryIndex(), i < 32 ? i : -1);
        ids.insert (instances.back()->getInstanceLinkId());
    }
    EXPECT_EQ (ids.size(), 33u);

    // The 33rd works alone: it lists all others and appears in no list.
    auto& extra = *instances.back();
    EXPECT_EQ (extra.listLinkedInstances().size(), 32u);
    for (int i = 0; i < 32; ++i)
    {
        const auto rows = instances[(size_t) i]->listLinkedInstances();
        ASSERT_EQ (rows.size(), 31u);
        const auto rowIds = idsOf (rows);
        EXPECT_EQ (std::count (rowIds.begin(), rowIds.end(), extra.getInstanceLinkId()), 0);
        EXPECT_EQ (std::count (rowIds.begin(), rowIds.end(), instances[(size_t) i]->getInstanceLinkId()), 0);
    }

    // ...and it processes normally.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    extra.prepareToPlay (rate, 256);
    for (int block = 0; block < 8; ++block)
    {
        buffer.clear();
        buffer.setSample (0, 3, 0.9f);
        extra.processBlock (buffer, midi);
    }
    extra.releaseResources();

    // A destroyed instance's entry goes to the next new instance.
    instances[5].reset();
    auto replacement = vantrelo::test::makeProcessor();
    EXPECT_EQ (replacement->getLinkEntryIndex(), 5);
    EXPECT_EQ (instances[0]->listLinkedInstances().size(), 31u);

    replacement.reset();
    instances.clear();
}

TEST_F (InstanceLinkProcessor, NamesAndPeerRows)
{
    auto a = vantrelo::test::makeProcessor();
    auto b = vantrelo::test::makeProcessor();

    a->setInstanceLinkName ("   Kick In   ");
    EXPECT_EQ (a->getInstanceLinkName(), "Kick In");
    EXPECT_EQ (b->listLinkedInstances(), (std::vector<LinkedInstanceInfo> { { a->getInstanceLinkId(), "Kick In" } }));

    a->setInstanceLinkName ("Overhead left of the kit, far side");
    EXPECT_EQ (a->getInstanceLinkName(), "Overhead left of the kit");
    EXPECT_EQ (b->listLinkedInstances()[0].name, "Overhead left of the kit");

    a->setInstanceLinkName ("  ");
    EXPECT_EQ (a->getInstanceLinkName(), InstanceLinkRegistry::defaultLinkName (a->getInstanceLinkId()));
    EXPECT_EQ (b->listLinkedInstances()[0].name, InstanceLinkRegistry::defaultLinkName (a->getInstanceLinkId()));

    // Setting the same name again leaves the entry alone (a name written behind its back stays).
    a->setInstanceLinkName ("Snare");
    {
        const std::scoped_lock lock (getInstanceLinkRegistry().getMutex());
        getInstanceLinkRegistry().setEntryNameLocked (a->getLinkEntryIndex(), "");
    }
    a->setInstanceLinkName ("  Snare ");
    EXPECT_EQ (b->listLinkedInstances()[0].name, InstanceLinkRegistry::entryFallbackName (a->getLinkEntryIndex()));
    a->setInstanceLinkName ("Snare Top");
    EXPECT_EQ (b->listLinkedInstances()[0].name, "Snare Top");
}

TEST_F (InstanceLinkProcessor, SelectionRules)
{
    auto a = vantrelo::test::makeProcessor();
    auto b = vantrelo::test::makeProcessor();
    auto c = vantrelo::test::makeProcessor();
    const auto own = a->getInstanceLinkId(), idB = b->getInstanceLinkId(), idC = c->getInstanceLinkId();

    a->setSelectedLinkIds ({ 0, own, idB, idB, idC });
    EXPECT_EQ (a->getSelectedLinkIds(), (std::vector<uint64_t> { idB, idC }));

    std::vector<uint64_t> twenty;
    for (uint64_t i = 1; i <= 20; ++i)
        twenty.push_back (0x1000 + i);
    a->setSelectedLinkIds (twenty);
    EXPECT_EQ (a->getSelectedLinkIds(), std::vector<uint64_t> (twenty.begin(), twenty.begin() + 16));

    // A shorter set leaves no old ids behind.
    a->setSelectedLinkIds ({ idC });
    EXPECT_EQ (a->getSelectedLinkIds(), std::vector<uint64_t> { idC });

    // An instance that is gone stays selected until the selection changes.
    c.reset();
    EXPECT_EQ (a->getSelectedLinkIds(), std::vector<uint64_t> { idC });
    EXPECT_EQ (idsOf (a->listLinkedInstances()), std::vector<uint64_t> { idB });

    a->clearSelectedLinkIds();
    EXPECT_TRUE (a->getSelectedLinkIds().empty());
}

TEST_F (InstanceLinkProcessor, AdoptingASavedId)
{
    auto a = vantrelo::test::makeProcessor();
    auto b = vantrelo::test::makeProcessor();
    const auto idA = a->getInstanceLinkId();
    const auto idB = b->getInstanceLinkId();

    EXPECT_FALSE (b->adoptInstanceLinkId (0));
    EXPECT_FALSE (b->adoptInstanceLinkId (idB));
    EXPECT_EQ (b->getInstanceLinkId(), idB);

    // A duplicated track carries the original's id: the copy gets a fresh one.
    EXPECT_TRUE (b->adoptInstanceLinkId (idA));
    const auto fresh = b->getInstanceLinkId();
    EXPECT_NE (fresh, idA);
    EXPECT_NE (fresh, 0u);
    EXPECT_EQ (getInstanceLinkRegistry().getEntry (b->getLinkEntryIndex()).instanceId.load(), fresh);

    // A saved id that nobody holds is taken, and peers see it.
    const uint64_t saved = 0x5A5A5A5A;
    EXPECT_FALSE (b->adoptInstanceLinkId (saved));
    EXPECT_EQ (b->getInstanceLinkId(), saved);
    EXPECT_EQ (idsOf (a->listLinkedInstances()), std::vector<uint64_t> { saved });

    // The own id is never selected, whatever the id is at the time.
    b->setSelectedLinkIds ({ saved, idA });
    EXPECT_EQ (b->getSelectedLinkIds(), std::vector<uint64_t> { idA });
}

// A kick drum heard by the kick instance and, as bleed, by the snare instance, plus a snare hit
// that only the snare instance hears. Both engines play the same host timeline and publish what
// they detect at once; the bleed hit meets the kick's published hit within the near window, the
// snare's own hit meets nothing. Needs the engine's link calls connected to the registry.
TEST_F (InstanceLinkProcessor, TwoEnginesPublishOnTheHostTimeline)
{
    using namespace vantrelo::test;
    constexpr int blockSize = 256;
    constexpr int64_t timelineStart = 96000;
    const auto length = (int) rate * 2;

    auto kick = makePreparedProcessor (rate, blockSize);
    auto snare = makePreparedProcessor (rate, blockSize);
    const auto kickId = kick->getInstanceLinkId();
    kick->setSelectedLinkIds ({ snare->getInstanceLinkId() });
    snare->setSelectedLinkIds ({ kickId });
    setParameter (*kick, ParameterIds::instanceLinkMode, 0.0f);   // Hard
    setParameter (*snare, ParameterIds::instanceLinkMode, 0.0f);

    const auto kickTrack = makeDrumTrack (rate, length, { { 24000, DrumKind::kick, 0.8f } });
    const auto snareTrack = makeDrumTrack (rate, length, { { 24000, DrumKind::kick, 0.25f }, { 72000, DrumKind::snare, 0.7f } });

    TestPlayHead kickHead, snareHead;
    kickHead.playing = snareHead.playing = true;
    kickHead.timeInSamples = snareHead.timeInSamples = timelineStart;
    kick->setPlayHead (&kickHead);
    snare->setPlayHead (&snareHead);
    NewProjectAudioProcessor::AcceptedHitLog kickLog, snareLog;
    kick->setAcceptedHitLog (&kickLog);
    snare->setAcceptedHitLog (&snareLog);

    // Block by block, the kick instance first, as a host may run them.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int position = 0; position + blockSize <= length; position += blockSize)
    {
        for (auto [p, track, head] : { std::tuple { kick.get(), &kickTrack, &kickHead },
                                       std::tuple { snare.get(), &snareTrack, &snareHead } })
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, *track, c, position, blockSize);
            p->processBlock (buffer, midi);
            head->timeInSamples += blockSize;
        }
    }
    kick->setPlayHead (nullptr);
    snare->setPlayHead (nullptr);

    auto& registry = getInstanceLinkRegistry();
    ASSERT_EQ (kickLog.size(), 1);
    ASSERT_EQ (snareLog.size(), 2);
    const auto& kickEntry = registry.getEntry (kick->getLinkEntryIndex());
    ASSERT_EQ (kickEntry.hitCount.load(), 1u);
    const auto& published = kickEntry.hits[0];
    EXPECT_EQ (published.time.load(), kickLog[0].hostTime);
    EXPECT_GE (published.strength.load(), kickLog[0].strength);
    EXPECT_EQ (published.flags.load() & LinkedHit::valid, LinkedHit::valid);
    EXPECT_NEAR ((double) kickLog[0].hostTime, (double) (timelineStart + 24000), 48.0);
    EXPECT_EQ (registry.getEntry (snare->getLinkEntryIndex()).hitCount.load(), 2u);

    // Decide the snare instance's hits against what the kick instance published, with strengths
    // just below and at the near ratio of the published strength.
    const auto window = InstanceLinkRegistry::windowSamples (14.0f, rate);
    const auto nearWindow = InstanceLinkRegistry::nearWindowSamples (window, rate);
    const auto minimum = InstanceLinkRegistry::minimumLinkedStrength (-46.0f);
    const auto nearLimit = InstanceLinkRegistry::nearRatio * published.strength.load();
    auto isBleed = [&] (int64_t time, float strength)
    {
        return registry.isBleed (snare->getLinkEntryIndex(), time, strength, &kickId, 1, window, nearWindow, minimum,
                                 InstanceLinkRegistry::outerRatio, 0);
    };
    EXPECT_LE (std::abs (snareLog[0].hostTime - published.time.load()), nearWindow);
    EXPECT_TRUE (isBleed (snareLog[0].hostTime, nearLimit * 0.99f));
    EXPECT_FALSE (isBleed (snareLog[0].hostTime, nearLimit));
    EXPECT_FALSE (isBleed (snareLog[1].hostTime, 0.0f));
}

// Two instances process on their own threads, publishing into and checking against the registry
// through their entries, while a third thread renames, selects, creates and destroys instances.
TEST_F (InstanceLinkProcessor, ProcessingWhileTheMessageSideChangesTheLinks)
{
    auto a = vantrelo::test::makeProcessor();
    auto b = vantrelo::test::makeProcessor();
    a->setSelectedLinkIds ({ b->getInstanceLinkId() });
    b->setSelectedLinkIds ({ a->getInstanceLinkId() });

    vantrelo::test::TestPlayHead headA, headB;
    headA.playing = headB.playing = true;
    a->setPlayHead (&headA);
    b->setPlayHead (&headB);
    constexpr int blockSize = 128;
    a->prepareToPlay (rate, blockSize);
    b->prepareToPlay (rate, blockSize);

    std::atomic<bool> stop { false };
    auto audio = [&] (NewProjectAudioProcessor& p, vantrelo::test::TestPlayHead& head, float strength)
    {
        auto& registry = getInstanceLinkRegistry();
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int cooldown = 0;
        uint64_t lastSeen = 0;
        std::array<uint64_t, InstanceLinkRegistry::maxSelectedLinks> ids {};
        for (int block = 0; block < 4000 && ! stop.load(); ++block)
        {
            buffer.clear();
            buffer.setSample (0, block % blockSize, strength);
            p.processBlock (buffer, midi);

            const auto selected = p.getSelectedLinkIds();   // the test thread stands in for the engine here
            std::copy (selected.begin(), selected.end(), ids.begin());
            const int64_t time = head.timeInSamples.load();
            cooldown = 0;
            const auto stamp = registry.publishHit (p.getLinkEntryIndex(), time, strength, 1, cooldown, 58);
            registry.raiseHitStrength (p.getLinkEntryIndex(), stamp, strength);
            const auto bleed = registry.isBleed (p.getLinkEntryIndex(), time, strength, ids.data(), (int) selected.size(),
                                                 672, 168, 0.1459f, 0.75f, lastSeen);
            registry.setHitFlags (p.getLinkEntryIndex(), stamp, bleed ? LinkedHit::suppressed : LinkedHit::accepted,
                                  bleed ? LinkedHit::accepted : LinkedHit::suppressed);
            if (block % 500 == 0)
                registry.resetOwnEntry (p.getLinkEntryIndex(), cooldown, lastSeen);
            head.timeInSamples += blockSize;
        }
    };
    std::thread threadA (audio, std::ref (*a), std::ref (headA), 0.9f);
    std::thread threadB (audio, std::ref (*b), std::ref (headB), 0.2f);

    std::mt19937 random (7);
    for (int i = 0; i < 1000; ++i)
    {
        auto extra = vantrelo::test::makeProcessor();
        a->setInstanceLinkName ("Kick " + juce::String (i));
        b->setSelectedLinkIds ({ a->getInstanceLinkId(), extra->getInstanceLinkId(), (uint64_t) random() });
        a->setSelectedLinkIds ({ b->getInstanceLinkId(), extra->getInstanceLinkId() });
        EXPECT_GE (b->listLinkedInstances().size(), 2u);
        extra->setInstanceLinkName ("Room " + juce::String (i));
        if (i % 3 == 0)
            a->clearSelectedLinkIds();
    }
    stop.store (true);
    threadA.join();
    threadB.join();

    a->releaseResources();
    b->releaseResources();
    a->setPlayHead (nullptr);
    b->setPlayHead (nullptr);
    EXPECT_EQ (getInstanceLinkRegistry().countActiveEntries(), 2);
}
} // namespace
