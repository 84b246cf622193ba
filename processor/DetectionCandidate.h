#pragma once

#include <cstdint>

namespace vantrelo::engine
{
// The onset candidate that the transient detector tracks for at most a few milliseconds.
struct DetectionCandidate
{
    bool open = false;
    int64_t startIndex = -1;    // sample index at which the candidate opened
    int64_t onset = -1;         // onset estimate when it opened
    int64_t peakIndex = -1;     // sample index of its largest novelty so far
    float peakConfidence = 0.0f;
    float maxNovelty = 0.0f;
    float maxNoveltyRise = 0.0f;
    int activeCount = 0;        // samples with onset or support activity
    uint8_t bandMask = 0;       // bit b: band b was novel in some sample
    bool multiBand = false;
    int quietCount = 0;         // consecutive samples without activity
};

// A candidate that met every quality rule in the current sample (peakIndex -1: none).
struct FoundCandidate
{
    int64_t peakIndex = -1;
    int64_t onset = -1;
    float peakConfidence = 0.0f;
    float relativeConfidence = 0.0f;
    float clampedRelative = 0.0f;
    float maxNovelty = 0.0f;
    float maxNoveltyRise = 0.0f;
    int activeCount = 0;
    uint8_t bandMask = 0;
    bool multiBand = false;

    bool exists() const noexcept { return peakIndex >= 0; }
};
} // namespace vantrelo::engine
