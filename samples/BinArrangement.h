#pragma once

#include "samples/SlotMatrix.h"

#include <vector>

// Turns a list of loaded samples into one 60-cell table: by their file-name tags when every sample has
// a velocity tag, otherwise by level, spread over the matrix by the slot's priority. [message thread]
namespace vantrelo::binArrangement
{
// The messages of the rules, exactly as the user sees them.
juce::String binFullMessage();                                        // "BIN full. Maximum 60 samples."
juce::String velocityTagOutOfRangeMessage();                          // "Velocity tag out of range. Use V1-V12."
juce::String tooManyVelocityLayersMessage();                          // "Too many velocity layers. Maximum 12."
juce::String roundRobinTagOutOfRangeMessage();                        // "Round-robin tag out of range. Use RR1-RR5."
juce::String duplicateTargetMessage (int velocityTag, int roundRobinTag);   // "Duplicate target: V3 RR2."
juce::String tooManyRoundRobinsMessage (int velocityTag);             // "Too many round robins for V4. Maximum 5."

constexpr int maxBinSamples = 60;

// [any thread] The order of two tag pairs: the smaller velocity tag first, then the smaller round-robin
// tag, where 0 (no round-robin tag) goes after every tag. Negative when a goes first, 0 when equal.
int compareTags (int velocityA, int roundRobinA, int velocityB, int roundRobinB) noexcept;

// a goes before b in the tagged arrangement: velocity tag, then round-robin tag (untagged last), then
// the quieter, then the path.
bool compareTaggedCells (const MatrixCell& a, const MatrixCell& b);

// [any thread] Puts sample paths into the BIN's order, from their file names alone: names with a
// velocity tag first, by their tags (compareTags), equal tags by the path (code points, case-sensitive);
// names without a velocity tag after them, in the order given. Stable.
void sortPathsIntoBinOrder (juce::StringArray& paths);
// a goes before b in the arrangement by level: the quieter first, then the smaller rms, then the path.
bool compareUntaggedCells (const MatrixCell& a, const MatrixCell& b);

// One tagged arrangement in progress: the working table, the sorted distinct velocity tags and the
// message of the first rule broken.
struct TaggedArrangement
{
    CellTable working;
    std::vector<int> distinctTags;
    juce::String* errorText = nullptr;

    // Places one sample by its tags: in the round-robin pass at its round-robin row, in the free pass
    // at the first free row of its layer. A cell without a sample is dropped and counts as success.
    bool placeTaggedSample (MatrixCell& cell, bool roundRobinPass);
};

// Arranges the filled cells of list into out with the given priority (1 round robins first, anything
// else layers first). The list is consumed. On success out is replaced whole; on failure out is
// untouched and errorText (when given) receives the message of the first rule broken.
bool arrangeBinIntoMatrix (std::vector<MatrixCell>& list, int priority, CellTable& out, juce::String* errorText);

// The same verdict from the file names alone, before anything is decoded; mode 1 (manual) only limits
// the count.
bool dryRunBinArrangement (const juce::StringArray& paths, int mode, juce::String* errorText);
} // namespace vantrelo::binArrangement
