/*
 * Arranges a BIN of samples into the cell table, and checks the same rules from file names before
 * anything is decoded. arrangeBinIntoMatrix keeps the filled cells and then takes one of two
 * paths. If every sample has a velocity tag, arrangeTagged packs the distinct tags into layers in
 * ascending order and places the samples through TaggedArrangement. Otherwise arrangeByLevel sorts
 * the samples quietest first and fills the table in that order. dryRunBinArrangement repeats the
 * tag rules on paths, and sortPathsIntoBinOrder uses the same compareTags order. Every rule broken
 * goes through fail.
 */
#include "samples/BinArrangement.h"
#include "samples/FileNameTags.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vantrelo::binArrangement
{
juce::String binFullMessage()
{
    return "BIN full. Maximum 60 samples.";
}

juce::String velocityTagOutOfRangeMessage()
{
    return "Velocity tag out of range. Use V1-V12.";
}

juce::String tooManyVelocityLayersMessage()
{
    return "Too many velocity layers. Maximum 12.";
}

juce::String roundRobinTagOutOfRangeMessage()
{
    return "Round-robin tag out of range. Use RR1-RR5.";
}

juce::String duplicateTargetMessage (int velocityTag, int roundRobinTag)
{
    return "Duplicate target: V" + juce::String (velocityTag) + " RR" + juce::String (roundRobinTag) + ".";
}

juce::String tooManyRoundRobinsMessage (int velocityTag)
{
    return "Too many round robins for V" + juce::String (velocityTag) + ". Maximum 5.";
}

namespace
{
// Returns false so callers can write return fail (...). errorText may be null, and then the false
// result is the only report.
bool fail (juce::String* errorText, const juce::String& message)
{
    if (errorText != nullptr)
        *errorText = message;

    return false;
}

int velocityTagOf (const MatrixCell& cell) noexcept
{
    return cell.sample != nullptr ? cell.sample->velocityTag : 0;
}

int roundRobinTagOf (const MatrixCell& cell) noexcept
{
    return cell.sample != nullptr ? cell.sample->roundRobinTag : 0;
}

// A cell without a sample counts as -120 dB, so compareUntaggedCells sorts it with the quietest.
float levelDbOf (const MatrixCell& cell) noexcept
{
    return cell.sample != nullptr ? cell.sample->levelDb : -120.0f;
}

bool pathBefore (const MatrixCell& a, const MatrixCell& b)
{
    return a.path.compare (b.path) < 0;
}

// A tag's layer is its index among the sorted distinct tags, so layers are packed without gaps:
// with distinctTags {1, 3, 7}, tag 7 gives layer 2. Every caller builds the list from the same
// clamped tags it looks up.
int layerOfTag (const std::vector<int>& distinctTags, int tag)
{
    const auto it = std::lower_bound (distinctTags.begin(), distinctTags.end(), tag);
    return (int) std::distance (distinctTags.begin(), it);
}

bool arrangeTagged (std::vector<MatrixCell>& list, CellTable& out, juce::String* errorText)
{
    TaggedArrangement arrangement;
    arrangement.errorText = errorText;

    std::vector<int> tags;
    tags.reserve (list.size());

    for (const auto& cell : list)
    {
        const auto tag = velocityTagOf (cell);
        // Tags above matrixLayers are rejected before layers are counted. Tag 0 is kept as a layer
        // of its own, below V1.
        if (tag > matrixLayers)
            return fail (errorText, velocityTagOutOfRangeMessage());

        tags.push_back (std::max (tag, 0));
    }

    std::sort (tags.begin(), tags.end());
    tags.erase (std::unique (tags.begin(), tags.end()), tags.end());

    // Every tag can be in range and there can still be more distinct tags than layers to hold
    // them.
    if (tags.size() > (size_t) matrixLayers)
        return fail (errorText, tooManyVelocityLayersMessage());

    arrangement.distinctTags = std::move (tags);
    // Placement follows this order, so the free samples of one layer take its free rows quietest
    // first.
    std::stable_sort (list.begin(), list.end(), compareTaggedCells);

    // Round-robin-tagged samples go first, so the rows they name are taken before any free sample
    // fills them. If a free sample were placed first, it could take such a row and turn a valid
    // name into a duplicate error.
    for (auto& cell : list)
        if (roundRobinTagOf (cell) >= 1 && ! arrangement.placeTaggedSample (cell, true))
            return false;

    for (auto& cell : list)
        if (roundRobinTagOf (cell) < 1 && ! arrangement.placeTaggedSample (cell, false))
            return false;

    // out is written only here, so on any failure it keeps its previous contents.
    out = std::move (arrangement.working);
    return true;
}

bool arrangeByLevel (std::vector<MatrixCell>& list, int priority, CellTable& out, juce::String* errorText)
{
    std::stable_sort (list.begin(), list.end(), compareUntaggedCells);

    const auto n = (int) list.size();
    // With priority 1 the rows of one layer fill before the next, up to matrixRows. Otherwise (n +
    // 11) / 12 rows, clamped to 1..matrixRows, spreads the samples over the layers: for n = 20
    // that is 2 rows (when matrixRows allows 2), so sample k goes to layer k / 2, row k % 2. An
    // empty list still gets 1 row, which keeps the division below valid.
    const auto rows = priority == 1 ? (n == 0 ? 1 : std::min (n, matrixRows))
                                    : juce::jlimit (1, matrixRows, (n + 11) / 12);

    // n divided by rows, rounded up, is the number of layers the fill needs.
    if ((n + rows - 1) / rows > matrixLayers)
        return fail (errorText, tooManyVelocityLayersMessage());

    CellTable working;
    for (int k = 0; k < n; ++k)
    {
        // The sorted order decides placement, so the quietest samples land in the lowest layers.
        auto& target = working[(size_t) cellIndex (k / rows, k % rows)];
        target = std::move (list[(size_t) k]);
        target.enabled = true;
        target.source = sourceByLevel;
    }

    out = std::move (working);
    return true;
}
} // namespace

int compareTags (int velocityA, int roundRobinA, int velocityB, int roundRobinB) noexcept
{
    if (velocityA != velocityB)
        return velocityA < velocityB ? -1 : 1;

    // A round-robin tag below 1 counts as larger than any other, so (V3, RR0) sorts after (V3,
    // RR2).
    const auto untaggedLast = [] (int tag) { return tag < 1 ? std::numeric_limits<int>::max() : tag; };
    const auto ra = untaggedLast (roundRobinA);
    const auto rb = untaggedLast (roundRobinB);
    if (ra != rb)
        return ra < rb ? -1 : 1;

    return 0;
}

bool compareTaggedCells (const MatrixCell& a, const MatrixCell& b)
{
    if (const auto byTags = compareTags (velocityTagOf (a), roundRobinTagOf (a), velocityTagOf (b), roundRobinTagOf (b)); byTags != 0)
        return byTags < 0;

    // Levels closer than 0.00001 count as equal and fall through to the path, which keeps the
    // order deterministic.
    if (a.sample != nullptr && b.sample != nullptr && std::abs (a.sample->levelDb - b.sample->levelDb) > 0.00001f)
        return a.sample->levelDb < b.sample->levelDb;

    return pathBefore (a, b);
}

bool compareUntaggedCells (const MatrixCell& a, const MatrixCell& b)
{
    const auto la = levelDbOf (a);
    const auto lb = levelDbOf (b);
    if (std::abs (la - lb) > 0.00001f)
        return la < lb;

    if (std::abs (a.rms - b.rms) > 0.000001f)
        return a.rms < b.rms;

    return pathBefore (a, b);
}

void sortPathsIntoBinOrder (juce::StringArray& paths)
{
    struct Record
    {
        juce::String path;
        int velocity;   // -1: no velocity tag
        int roundRobin; // 0: no round-robin tag
    };

    std::vector<Record> records;
    records.reserve ((size_t) paths.size());
    // Tags are parsed once per path, not on every comparison.
    for (const auto& path : paths)
        records.push_back ({ path, fileNameTags::velocityTagOfPath (path), fileNameTags::roundRobinTagOfPath (path) });

    std::stable_sort (records.begin(), records.end(), [] (const Record& a, const Record& b)
    {
        // Tagged names go before untagged ones. Two untagged names compare equal, so the stable
        // sort keeps their given order.
        const auto taggedA = a.velocity >= 0, taggedB = b.velocity >= 0;
        if (taggedA != taggedB)
            return taggedA;
        if (! taggedA)
            return false; // untagged names keep the order they were given in

        if (const auto byTags = compareTags (a.velocity, a.roundRobin, b.velocity, b.roundRobin); byTags != 0)
            return byTags < 0;

        return a.path.compare (b.path) < 0;
    });

    for (int i = 0; i < paths.size(); ++i)
        paths.set (i, records[(size_t) i].path);
}

bool TaggedArrangement::placeTaggedSample (MatrixCell& cell, bool roundRobinPass)
{
    if (! cell.isFilled())
        return true;

    const auto velocityTag = cell.sample->velocityTag;
    const auto roundRobinTag = cell.sample->roundRobinTag;

    // A tag beyond matrixRows has no row; dryRunBinArrangement rejects the same case.
    if (roundRobinTag > matrixRows)
        return fail (errorText, roundRobinTagOutOfRangeMessage());

    const auto layer = layerOfTag (distinctTags, std::max (velocityTag, 0));
    if (layer >= matrixLayers)
        return fail (errorText, tooManyVelocityLayersMessage());

    int row = -1;

    if (roundRobinPass)
    {
        // RRn belongs at row n - 1. A row that already holds a sample means two files name the
        // same target.
        row = roundRobinTag - 1;
        if (row < 0 || working[(size_t) cellIndex (layer, row)].hasSample)
            return fail (errorText, duplicateTargetMessage (velocityTag, roundRobinTag));
    }
    else
    {
        // The first row of the layer without a sample; the loop stops as soon as row is set.
        for (int r = 0; r < matrixRows && row < 0; ++r)
            if (! working[(size_t) cellIndex (layer, r)].hasSample)
                row = r;

        if (row < 0)
            return fail (errorText, tooManyRoundRobinsMessage (velocityTag));
    }

    auto& target = working[(size_t) cellIndex (layer, row)];
    // The sample is moved, so the caller's list entry is left moved-from.
    target = std::move (cell);
    target.enabled = true;
    target.source = sourceTagged;
    return true;
}

bool arrangeBinIntoMatrix (std::vector<MatrixCell>& list, int priority, CellTable& out, juce::String* errorText)
{
    std::vector<MatrixCell> cells;
    cells.reserve (list.size());
    // Filled cells are moved out and the list is cleared, so the list is consumed whether the
    // arrangement succeeds or fails.
    for (auto& cell : list)
        if (cell.isFilled())
            cells.push_back (std::move (cell));

    list.clear();

    if (cells.size() > (size_t) maxBinSamples)
        return fail (errorText, binFullMessage());

    // A velocity tag of 0 counts as tagged. A single negative tag sends the whole BIN to the
    // arrangement by level.
    const auto allTagged = std::all_of (cells.begin(), cells.end(),
                                        [] (const MatrixCell& c) { return c.sample->velocityTag >= 0; });

    return allTagged ? arrangeTagged (cells, out, errorText)
                     : arrangeByLevel (cells, priority, out, errorText);
}

bool dryRunBinArrangement (const juce::StringArray& paths, int mode, juce::String* errorText)
{
    if (paths.size() > maxBinSamples)
        return fail (errorText, binFullMessage());

    if (mode == 1)
        return true;

    struct Tags
    {
        int velocity;
        int roundRobin;
    };

    std::vector<Tags> tags;
    tags.reserve ((size_t) paths.size());

    for (const auto& path : paths)
        tags.push_back ({ fileNameTags::velocityTagOfPath (path), fileNameTags::roundRobinTagOfPath (path) });

    // Any name without a velocity tag means the arrangement by level, which this check does not
    // test beyond the count.
    if (std::any_of (tags.begin(), tags.end(), [] (const Tags& t) { return t.velocity < 0; }))
        return true;

    std::vector<int> distinct;
    for (const auto& t : tags)
    {
        if (t.velocity > matrixLayers)
            return fail (errorText, velocityTagOutOfRangeMessage());
        if (t.roundRobin > matrixRows)
            return fail (errorText, roundRobinTagOutOfRangeMessage());

        distinct.push_back (std::max (t.velocity, 0));
    }

    std::sort (distinct.begin(), distinct.end());
    distinct.erase (std::unique (distinct.begin(), distinct.end()), distinct.end());

    if (distinct.size() > (size_t) matrixLayers)
        return fail (errorText, tooManyVelocityLayersMessage());

    // Simulates both passes without moving anything: claimed marks the rows named by round-robin
    // tags, and free samples are only counted per layer.
    std::array<bool, matrixCellCount> claimed {};
    std::array<int, matrixLayers> claimedCount {};
    std::array<int, matrixLayers> freeCount {};

    for (const auto& t : tags)
    {
        const auto layer = layerOfTag (distinct, std::max (t.velocity, 0));

        if (t.roundRobin >= 1)
        {
            auto& slot = claimed[(size_t) cellIndex (layer, t.roundRobin - 1)];
            if (slot)
                return fail (errorText, duplicateTargetMessage (t.velocity, t.roundRobin));

            slot = true;
            ++claimedCount[(size_t) layer];
        }
        else
        {
            ++freeCount[(size_t) layer];
        }
    }

    // A layer fails when its claimed and free samples together exceed matrixRows, the case in
    // which the free pass would find no row. For example, 2 claimed plus 4 free fails whenever
    // matrixRows is below 6.
    for (size_t layer = 0; layer < distinct.size(); ++layer)
        if (claimedCount[layer] + freeCount[layer] > matrixRows)
            return fail (errorText, tooManyRoundRobinsMessage (distinct[layer]));

    return true;
}
} // namespace vantrelo::binArrangement
