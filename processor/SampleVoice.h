#pragma once

#include <cstdint>

namespace vantrelo::engine
{
// One playing sample of a slot's playback table.
struct SampleVoice
{
    bool active = false;
    int slot = 0;              // 0..3
    int position = 0;          // next frame to play
    int frames = 0;            // frame count of the sample when the voice started
    int startDelay = 0;        // samples to wait before playing
    float gain = 1.0f;
    int64_t age = 0;           // start order: the smallest age is the oldest voice
    int layer = 0;             // where the sample came from
    int roundRobinIndex = 0;
    int matrixRow = 0;
};
} // namespace vantrelo::engine
