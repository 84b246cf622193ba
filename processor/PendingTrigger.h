#pragma once

#include <cstdint>

namespace vantrelo::engine
{
// One queued hit, due when its onset leaves the delay line of the dry signal.
struct PendingTrigger
{
    int64_t onsetIndex = -1;
    int64_t hostTime = -1;     // host timeline position of the onset, -1 when unknown
    int64_t dueIndex = -1;     // sample index at which the trigger fires
    float strength = 0.0f;     // raised every sample while the trigger waits (in studio mode, for a lookahead)
    int earliestBlock = 0;     // not due before the block counter reaches this value
    int stamp = 0;             // registry write stamp of the published hit, 0 when none
};
} // namespace vantrelo::engine
