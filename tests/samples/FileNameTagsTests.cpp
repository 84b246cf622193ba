#include "samples/FileNameTags.h"

#include <gtest/gtest.h>

using namespace vantrelo::fileNameTags;

namespace
{
struct TagCase
{
    const char* name;
    int velocity;
    int roundRobin;
};

// Base names and the tags they carry: the keyword order, word boundaries, separators between the
// keyword and the number, one trailing letter a..h, and the round-robin floor of 1.
const TagCase tagCases[] = {
    { "Kick_V3_RR2", 3, 2 },
    { "snare velocity 7 rr 4", 7, 4 },
    { "Tom-vel12", 12, 0 },
    { "hat_v3a", 3, 0 },
    { "hat_v3h", 3, 0 },
    { "hat_v3i", -1, 0 },
    { "hat_v3ab", -1, 0 },
    { "level5", -1, 0 },
    { "barrel_rr2", -1, 2 },
    { "snare_va", 0, 0 },
    { "crash_rr0", -1, 0 },
    { "kick v", -1, 0 },
    { "snare_release_v2", 2, 0 },
    { "Snare_V3_RR2", 3, 2 },
    { "Snare RR0", -1, 0 },
    { "kick_v0", 0, 0 },
    { "Kick_V12-RR5", 12, 5 },
    { "kick v7", 7, 0 },
    { "Velocity3", 3, 0 },
    { "VEL_9", 9, 0 },
    { "round_robin_3 vel 2", 2, 3 },
    { "RoundRobin-4", -1, 4 },
    { "tom-r3", -1, 3 },
    { "tom r2", -1, 2 },
    { "tom_R2", -1, 2 },
    { "v3", -1, 0 },                       // no keyword: "v" alone is none
    { "rr3", -1, 3 },                      // a keyword at the very start needs no boundary
    { "xrr3", -1, 0 },                     // ... but inside a word it is none
    { "kick_v3.5", 3, 0 },                 // '.' ends the digits like any separator
    { "kick_v-3", 3, 0 },                  // separators between keyword and number are skipped
    { "kick_vel_v4", 4, 0 },               // "vel" followed by another word is passed over
    { "kick_v00012", 12, 0 },
    { "Kick_V4294967299", 2147483647, 0 }, // saturates, never wraps to 3
    { "Kick_RR99999999999999999999", -1, 2147483647 },
    { "", -1, 0 },
};
} // namespace

TEST (FileNameTags, TagTable)
{
    for (const auto& c : tagCases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.velocity, findTagNumber (c.name, velocityKeywords()));
        const auto r = findTagNumber (c.name, roundRobinKeywords());
        EXPECT_EQ (c.roundRobin, r >= 1 ? r : 0);

        const auto path = juce::File::getSeparatorString() + "samples" + juce::File::getSeparatorString()
                        + juce::String (c.name) + ".wav";
        EXPECT_EQ (c.velocity, velocityTagOfPath (path));
        EXPECT_EQ (c.roundRobin, roundRobinTagOfPath (path));
    }
}

TEST (FileNameTags, KeywordsAreTriedInOrderAndOccurrencesLeftToRight)
{
    // "velocity" wins over the shorter "vel" and "_v" that come later in its name.
    EXPECT_EQ (5, findTagNumber ("kick_v9 velocity5", velocityKeywords()));
    // The first qualifying occurrence of a keyword wins; rejected ones are passed over.
    EXPECT_EQ (7, findTagNumber ("x_vab_v7_v8", velocityKeywords()));
    // Occurrences may overlap: "rrr2" holds "rr" at 0 (followed by the letter r, rejected) and at 1
    // (inside a word, rejected); none qualifies.
    EXPECT_EQ (-1, findTagNumber ("rrr2", roundRobinKeywords()));
    // An empty keyword is skipped and a keyword is compared lower-cased.
    EXPECT_EQ (4, findTagNumber ("TAKE_X4", juce::StringArray { "", "_X" }));
}

TEST (FileNameTags, BaseNameIgnoresFoldersAndTheirDots)
{
    const auto sep = juce::File::getSeparatorString();
    const struct
    {
        juce::String path;
        juce::String base;
    } cases[] = {
        { sep + "Samples" + sep + "Kick_V3.RR2" + sep + "take", "take" },
        { sep + "Samples" + sep + "Kick_V3" + sep + "take.wav", "take" },
        { sep + "Samples" + sep + "snare.v2.wav", "snare.v2" },
        { "Kick_V3_RR2.wav", "Kick_V3_RR2" },
        { "noextension", "noextension" },
        { sep + "x" + sep + ".hidden", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (c.base, baseName (c.path));
    }

    // A folder named like a tag never tags the files inside it.
    EXPECT_EQ (-1, velocityTagOfPath (sep + "Samples" + sep + "Kick_V3" + sep + "take.wav"));
    EXPECT_EQ (0, roundRobinTagOfPath (sep + "Samples" + sep + "Kick_RR2" + sep + "take.wav"));
    EXPECT_EQ (-1, velocityTagOfPath (sep + "Samples" + sep + "Kick_V3.RR2" + sep + "take"));
}
