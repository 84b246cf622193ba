/*
 * Tests binArrangement, which places a list of sample cells into a matrix of velocity layers and
 * rows. Tagged lists are placed by their velocity and round-robin tags. They must fail with exact
 * rule messages on duplicate targets, out-of-range tags, and too many layers or round robins. A
 * list holding any untagged sample is instead spread by level, softest first. Every arrangement
 * empties its input list, and a failed one leaves the output table as it was. The comparators are
 * tested directly, and dryRunBinArrangement must reach the same verdicts and messages from file
 * names alone.
 */
#include "samples/BinArrangement.h"
#include "tests/support/MatrixTestKit.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace vantrelo;
using namespace vantrelo::test;
namespace ba = vantrelo::binArrangement;

// velocityTag -1 marks an untagged sample in these tests, and roundRobinTag 0 a sample with no
// round-robin tag. levelDb orders samples that share a target layer.
struct TaggedSample
{
    std::string name;
    int velocityTag;
    int roundRobinTag;
    float levelDb;
};

// Builds each cell's path as /kit/<name>.wav, the same scheme the placement checks rebuild to find
// each sample.
std::vector<MatrixCell> cellsFor (const std::vector<TaggedSample>& samples)
{
    std::vector<MatrixCell> cells;
    for (const auto& s : samples)
        cells.push_back (makeTestCell (juce::String ("/kit/") + juce::String (s.name) + ".wav", s.velocityTag, s.roundRobinTag, s.levelDb));
    return cells;
}

struct Placement
{
    std::string name;
    int layer;
    int row;
};

// succeeds selects which of message and placements the test checks. Each placement gives a layer
// and a row, which cellIndex maps to a table slot.
struct TagCase
{
    const char* label;
    std::vector<TaggedSample> samples;
    bool succeeds;
    const char* message;                 // when it fails
    std::vector<Placement> placements;   // when it succeeds
};

class TaggedArrangementTest : public ::testing::TestWithParam<TagCase>
{
};

TEST_P (TaggedArrangementTest, PlacesByTagsOrFailsWithTheRuleMessage)
{
    const auto& c = GetParam();
    auto list = cellsFor (c.samples);

    CellTable out;
    // Slot 59 is filled beforehand so the test can see that a failed arrangement neither clears
    // nor overwrites the output.
    out[59] = makeTestCell ("/kit/untouched.wav", -1, 0, -10.0f);   // must survive a failure
    juce::String message;

    const auto ok = ba::arrangeBinIntoMatrix (list, 0, out, &message);

    EXPECT_EQ (ok, c.succeeds);
    // Checked for both outcomes: the list is emptied whether or not the arrangement succeeds.
    EXPECT_TRUE (list.empty()) << "the list is consumed";

    if (! c.succeeds)
    {
        EXPECT_EQ (message, juce::String (c.message));
        EXPECT_EQ (out[59].path, "/kit/untouched.wav");
        // Slots 0 to 58 must still be empty, so nothing from the failed list was written before a
        // rule was broken.
        for (int i = 0; i < 59; ++i)
            EXPECT_FALSE (out[(size_t) i].hasSample);
        return;
    }

    EXPECT_TRUE (message.isEmpty());
    // The count includes slot 59's pre-filled cell, so success must replace the whole table. For
    // example, EmptyList expects 0 filled slots, so even an empty successful arrangement clears
    // slot 59.
    int filled = 0;
    for (const auto& cell : out)
        filled += cell.hasSample ? 1 : 0;
    EXPECT_EQ (filled, (int) c.placements.size());

    for (const auto& p : c.placements)
    {
        const auto& cell = out[(size_t) cellIndex (p.layer, p.row)];
        EXPECT_EQ (cell.path, juce::String ("/kit/") + juce::String (p.name) + ".wav") << p.name;
        EXPECT_EQ (cell.source, sourceTagged);
        EXPECT_TRUE (cell.enabled);
        EXPECT_TRUE (cell.isFilled());
    }
}

// Makes count samples that share one velocity and round-robin tag, named prefix0 upward. Each is 1
// dB louder than the one before, starting at -30 dB, so with round-robin tag 0 they fill free rows
// quietest first.
std::vector<TaggedSample> numbered (const char* prefix, int count, int velocityTag, int roundRobinTag)
{
    std::vector<TaggedSample> result;
    for (int i = 0; i < count; ++i)
        result.push_back ({ std::string (prefix) + std::to_string (i), velocityTag, roundRobinTag, -30.0f + (float) i });
    return result;
}

// Thirteen distinct layers, V0 through V12: one more than the twelve allowed, since V0 is a layer
// of its own.
std::vector<TaggedSample> velocities0To12()
{
    std::vector<TaggedSample> result;
    for (int v = 0; v <= 12; ++v)
        result.push_back ({ std::string ("v").append (std::to_string (v)), v, 0, -20.0f });
    return result;
}

// Layers are numbered by ascending tag, so V1, V3 and V7 land in layers 0, 1 and 2. Round-robin
// tags count from 1 while rows count from 0. In TaggedRowThenFreeRows, RR2 takes row 1 and the
// untagged round robins fill rows 0, 2 and 3, quietest first.
INSTANTIATE_TEST_SUITE_P (
    Tags, TaggedArrangementTest,
    ::testing::Values (
        TagCase { "V1_V3_V7", { { "kick_v1", 1, 0, -20 }, { "kick_v3", 3, 0, -10 }, { "kick_v7", 7, 0, -5 } }, true, "",
                  { { "kick_v1", 0, 0 }, { "kick_v3", 1, 0 }, { "kick_v7", 2, 0 } } },
        TagCase { "TagsInAnyOrderSortByTag", { { "c", 9, 0, -20 }, { "a", 2, 0, -10 }, { "b", 5, 0, -5 } }, true, "",
                  { { "a", 0, 0 }, { "b", 1, 0 }, { "c", 2, 0 } } },
        TagCase { "DuplicateTarget", { { "a", 2, 1, -20 }, { "b", 2, 1, -10 } }, false, "Duplicate target: V2 RR1.", {} },
        TagCase { "DuplicateTargetV3RR2", { { "a", 3, 2, -20 }, { "b", 3, 2, -10 } }, false, "Duplicate target: V3 RR2.", {} },
        TagCase { "SixUntaggedRoundRobins", numbered ("s", 6, 4, 0), false, "Too many round robins for V4. Maximum 5.", {} },
        TagCase { "FiveRoundRobinsQuietestFirst", numbered ("f", 5, 4, 0), true, "",
                  { { "f0", 0, 0 }, { "f1", 0, 1 }, { "f2", 0, 2 }, { "f3", 0, 3 }, { "f4", 0, 4 } } },
        TagCase { "TaggedRowThenFreeRows",
                  { { "free_a", 4, 0, -30 }, { "rr2", 4, 2, -5 }, { "free_b", 4, 0, -20 }, { "free_c", 4, 0, -10 } }, true, "",
                  { { "rr2", 0, 1 }, { "free_a", 0, 0 }, { "free_b", 0, 2 }, { "free_c", 0, 3 } } },
        TagCase { "ThirteenLayers", velocities0To12(), false, "Too many velocity layers. Maximum 12.", {} },
        TagCase { "VelocityOutOfRange", { { "a", 13, 0, -20 }, { "b", 1, 0, -10 } }, false, "Velocity tag out of range. Use V1-V12.", {} },
        TagCase { "RoundRobinOutOfRange", { { "a", 1, 6, -20 } }, false, "Round-robin tag out of range. Use RR1-RR5.", {} },
        TagCase { "VelocityZeroIsItsOwnLayer", { { "zero", 0, 0, -20 }, { "one", 1, 0, -10 } }, true, "",
                  { { "zero", 0, 0 }, { "one", 1, 0 } } },
        TagCase { "EmptyList", {}, true, "", {} }),
    [] (const ::testing::TestParamInfo<TagCase>& param) { return std::string (param.param.label); });

TEST (BinArrangement, OneUntaggedSampleArrangesEverythingByLevel)
{
    std::vector<MatrixCell> list;
    for (int i = 0; i < 23; ++i)
        list.push_back (makeTestCell ("/kit/t" + juce::String (i).paddedLeft ('0', 2) + ".wav", 3, 1, -40.0f + (float) i));
    // The untagged sample is the loudest at 0 dB, so it takes the last slot.
    list.push_back (makeTestCell ("/kit/untagged.wav", -1, 0, 0.0f));

    CellTable out;
    ASSERT_TRUE (ba::arrangeBinIntoMatrix (list, 0, out, nullptr));

    // 24 samples, layers first: 2 rows over layers 0..11, softest first.
    for (int k = 0; k < 24; ++k)
    {
        // With 24 samples two rows per layer are used, so sample k goes to layer k / 2, row k % 2;
        // for example, k = 5 lands in layer 2, row 1.
        const auto& cell = out[(size_t) cellIndex (k / 2, k % 2)];
        ASSERT_TRUE (cell.hasSample) << k;
        EXPECT_EQ (cell.source, sourceByLevel);
        EXPECT_EQ (cell.path, k < 23 ? "/kit/t" + juce::String (k).paddedLeft ('0', 2) + ".wav" : juce::String ("/kit/untagged.wav"));
    }
}

// rows is how many rows per layer the arrangement is expected to use for count samples at the
// given priority.
struct LevelCase
{
    int count;
    int priority;
    int rows;
};

class LevelArrangementTest : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P (LevelArrangementTest, SpreadsSoftestFirstByPriority)
{
    const auto c = GetParam();
    std::vector<MatrixCell> list;
    // Given loudest first, so the sort has work to do.
    for (int i = 0; i < c.count; ++i)
        list.push_back (makeTestCell ("/kit/s" + juce::String (i).paddedLeft ('0', 2) + ".wav", -1, 0, -(float) i));

    CellTable out;
    ASSERT_TRUE (ba::arrangeBinIntoMatrix (list, c.priority, out, nullptr));

    int filled = 0;
    for (const auto& cell : out)
        filled += cell.hasSample ? 1 : 0;
    EXPECT_EQ (filled, c.count);

    for (int k = 0; k < c.count; ++k)
    {
        const auto softest = c.count - 1 - k;   // level -(i) is quietest for the largest i
        // Samples fill layer by layer: k goes to row k % rows of layer k / rows. With 13 samples
        // at priority 1 and 5 rows, k = 7 lands in layer 1, row 2.
        const auto& cell = out[(size_t) cellIndex (k / c.rows, k % c.rows)];
        EXPECT_EQ (cell.path, "/kit/s" + juce::String (softest).paddedLeft ('0', 2) + ".wav") << "k=" << k;
        EXPECT_EQ (cell.source, sourceByLevel);
        EXPECT_TRUE (cell.enabled);
    }
}

// Priority 0 keeps two rows for 13 and 24 samples, while priority 1 uses five. 60 samples need
// five rows at either priority, since twelve layers of five rows hold exactly the 60-sample
// maximum.
INSTANTIATE_TEST_SUITE_P (Level, LevelArrangementTest,
                          ::testing::Values (LevelCase { 13, 0, 2 }, LevelCase { 13, 1, 5 }, LevelCase { 24, 0, 2 },
                                             LevelCase { 24, 1, 5 }, LevelCase { 60, 0, 5 }, LevelCase { 60, 1, 5 },
                                             LevelCase { 3, 1, 3 }, LevelCase { 1, 0, 1 }));

TEST (BinArrangement, SixtyOneSamplesAreTooManyAndEmptyCellsDoNotCount)
{
    std::vector<MatrixCell> list;
    for (int i = 0; i < 61; ++i)
        list.push_back (makeTestCell ("/kit/s" + juce::String (i) + ".wav", -1, 0, -(float) i));

    CellTable out;
    juce::String message;
    EXPECT_FALSE (ba::arrangeBinIntoMatrix (list, 0, out, &message));
    EXPECT_EQ (message, "BIN full. Maximum 60 samples.");

    std::vector<MatrixCell> withEmpty;
    for (int i = 0; i < 60; ++i)
        withEmpty.push_back (makeTestCell ("/kit/s" + juce::String (i) + ".wav", -1, 0, -(float) i));
    withEmpty.emplace_back();   // an empty cell is dropped before counting
    EXPECT_TRUE (ba::arrangeBinIntoMatrix (withEmpty, 0, out, &message));
}

TEST (BinArrangement, ComparatorsOrderAsTheRulesSay)
{
    const auto quiet = makeTestCell ("/b.wav", 2, 0, -30.0f);
    const auto loud = makeTestCell ("/a.wav", 2, 0, -10.0f);
    const auto tagged = makeTestCell ("/z.wav", 2, 1, 0.0f);
    const auto lowerVelocity = makeTestCell ("/y.wav", 1, 0, 0.0f);

    EXPECT_TRUE (ba::compareTaggedCells (lowerVelocity, quiet));
    EXPECT_TRUE (ba::compareTaggedCells (tagged, quiet)) << "untagged round robins go last";
    EXPECT_TRUE (ba::compareTaggedCells (quiet, loud));
    EXPECT_FALSE (ba::compareTaggedCells (loud, quiet));

    const auto samePathLater = makeTestCell ("/c.wav", 2, 0, -30.0f + 0.000001f);
    EXPECT_TRUE (ba::compareTaggedCells (quiet, samePathLater)) << "levels within 0.00001 compare by path";

    // The last argument sets rms, which breaks ties between untagged cells of equal level: the
    // smaller rms sorts first.
    auto rmsSmall = makeTestCell ("/q.wav", -1, 0, -20.0f, 0.1f);
    auto rmsLarge = makeTestCell ("/p.wav", -1, 0, -20.0f, 0.2f);
    EXPECT_TRUE (ba::compareUntaggedCells (rmsSmall, rmsLarge));
    EXPECT_FALSE (ba::compareUntaggedCells (rmsLarge, rmsSmall));
    rmsLarge.rms = rmsSmall.rms;
    EXPECT_TRUE (ba::compareUntaggedCells (rmsLarge, rmsSmall)) << "then by path";

    MatrixCell empty;
    EXPECT_TRUE (ba::compareUntaggedCells (empty, rmsSmall)) << "a cell without sample counts as -120 dB";
}

struct DryRunCase
{
    const char* label;
    std::vector<const char*> names;
    int mode;
    bool passes;
    const char* message;
};

class DryRunTest : public ::testing::TestWithParam<DryRunCase>
{
};

// The paths are never created as files, so the verdict can come only from the names.
TEST_P (DryRunTest, ReachesTheArrangementsVerdictFromNamesAlone)
{
    const auto& c = GetParam();
    juce::StringArray paths;
    for (const auto* name : c.names)
        paths.add (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name).getFullPathName());

    juce::String message;
    EXPECT_EQ (ba::dryRunBinArrangement (paths, c.mode, &message), c.passes);
    EXPECT_EQ (message, juce::String (c.message));
}

// Names carry their tags as _vN and _rrN. Mode 1 passes duplicates that mode 0 refuses. One
// untagged name among tagged duplicates passes because the list is then arranged by level.
INSTANTIATE_TEST_SUITE_P (
    Names, DryRunTest,
    ::testing::Values (
        DryRunCase { "Tagged", { "kick_v1.wav", "kick_v3.wav", "kick_v7.wav" }, 0, true, "" },
        DryRunCase { "Duplicate", { "a_v2_rr1.wav", "b_v2_rr1.wav" }, 0, false, "Duplicate target: V2 RR1." },
        DryRunCase { "TooManyRoundRobins", { "a_v4.wav", "b_v4.wav", "c_v4.wav", "d_v4.wav", "e_v4_rr2.wav", "f_v4.wav" }, 0,
                     false, "Too many round robins for V4. Maximum 5." },
        DryRunCase { "VelocityOutOfRange", { "a_v13.wav" }, 0, false, "Velocity tag out of range. Use V1-V12." },
        DryRunCase { "RoundRobinOutOfRange", { "a_v1_rr6.wav" }, 0, false, "Round-robin tag out of range. Use RR1-RR5." },
        DryRunCase { "ThirteenLayers",
                     { "a_v0.wav", "a_v1.wav", "a_v2.wav", "a_v3.wav", "a_v4.wav", "a_v5.wav", "a_v6.wav", "a_v7.wav",
                       "a_v8.wav", "a_v9.wav", "a_v10.wav", "a_v11.wav", "a_v12.wav" },
                     0, false, "Too many velocity layers. Maximum 12." },
        DryRunCase { "OneUntaggedPasses", { "a_v2_rr1.wav", "b_v2_rr1.wav", "plain.wav" }, 0, true, "" },
        DryRunCase { "ManualModePassesAnything", { "a_v2_rr1.wav", "b_v2_rr1.wav" }, 1, true, "" }),
    [] (const ::testing::TestParamInfo<DryRunCase>& param) { return std::string (param.param.label); });

TEST (BinArrangement, DryRunCountsInBothModes)
{
    juce::StringArray paths;
    for (int i = 0; i < 61; ++i)
        paths.add ("/kit/s" + juce::String (i) + ".wav");

    for (const auto mode : { 0, 1 })
    {
        juce::String message;
        EXPECT_FALSE (ba::dryRunBinArrangement (paths, mode, &message));
        EXPECT_EQ (message, "BIN full. Maximum 60 samples.");
    }

    // Removing the last path leaves exactly 60, which passes in both modes, while 61 failed in
    // both with the same message.
    paths.remove (60);
    EXPECT_TRUE (ba::dryRunBinArrangement (paths, 1, nullptr));
    EXPECT_TRUE (ba::dryRunBinArrangement (paths, 0, nullptr));
}
} // namespace
