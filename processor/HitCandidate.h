#pragma once

#include <cstdint>

namespace vantrelo::engine
{
// A placed onset waiting to become a pending trigger.
struct HitCandidate
{
    int64_t index = -1;   // sample index of the onset; -1 empty
    float peak = 0.0f;    // the hit's strength, a raw input peak
    float novelty = 0.0f;
};
} // namespace vantrelo::engine
