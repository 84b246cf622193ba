#pragma once

#include "realtime/RealtimeSafety.h"

namespace vantrelo::engine
{
// The rate-dependent one-pole coefficients and sample counts of the detector, the input stage and
// the onset look-back. The names give the time constant: attack / release pairs are used as
// "attack when the input is above the follower, release otherwise".
struct DetectorTiming
{
    double sampleRate = 0.0;   // the rate these values were made for; 0 before the first preparation

    // Input stage and sidechain gate.
    float inputGain = 0.0f;                            // 8 ms
    float sidechainAttack = 0.0f, sidechainRelease = 0.0f; // 0.35 ms / 35 ms
    int sidechainHold = 1;                             // 12 ms

    // Band followers.
    float bandFastAttack = 0.0f, bandFastRelease = 0.0f;   // 0.45 ms / 5.5 ms
    float bandSlowAttack = 0.0f, bandSlowRelease = 0.0f;   // 16 ms / 72 ms
    float bandPower = 0.0f;                                // 0.8 ms
    float powerRiseFastAttack = 0.0f, powerRiseFastRelease = 0.0f; // 0.55 ms / 7 ms
    float powerRiseSlowAttack = 0.0f, powerRiseSlowRelease = 0.0f; // 12 ms / 7 ms

    // Novelty and level followers.
    float noveltyFastAttack = 0.0f, noveltyFastRelease = 0.0f; // 0.12 ms / 1.8 ms
    float noveltySlowAttack = 0.0f, noveltySlowRelease = 0.0f; // 2 ms / 10 ms
    float strengthAttack = 0.0f, strengthRelease = 0.0f;       // 0.3 ms / 3 ms
    float confidenceRelease = 0.0f;                            // 3 ms
    float levelFastAttack = 0.0f, levelFastRelease = 0.0f;     // 0.3 ms / 3 ms
    float levelSlowAttack = 0.0f, levelSlowRelease = 0.0f;     // 20 ms / 120 ms
    float floorAttack = 0.0f, floorRelease = 0.0f;             // 8 ms / 220 ms

    // Candidate tracking.
    int maxCandidateLength = 1;   // round (8 ms), before the lookahead limit

    // Onset look-back and hit candidates.
    int reachBefore = 1;          // 1 ms
    int reachAfter = 1;           // 8 ms
    int maxLookBack = 1;          // 20 ms
    int windowExtension = 1;      // 5 ms
};

// [any thread] The values for a sample rate (above 0).
DetectorTiming makeDetectorTiming (double fs) noexcept VANTRELO_NONBLOCKING;
} // namespace vantrelo::engine
