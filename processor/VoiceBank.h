#pragma once

#include "realtime/RealtimeSafety.h"
#include "processor/SampleVoice.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vantrelo
{
struct LayerSet;   // samples/PlaybackTables.h
}

namespace vantrelo::engine
{
// The 32 voices that play the slots' samples, rendered block-wise into the wet signal of a chunk of at most
// chunkSize samples. Every voice adds a run of its frames to the chunk's wet sum, in voice order, caught
// up to the current sample before any voice starts or is stolen, so every wet sample is the same sum as
// one sample at a time. The voices read the playback tables of the current block, which the caller
// passes in; a voice whose table, layer or sample is gone stops. Audio thread only, apart from the
// views for tools and tests between blocks.
class VoiceBank
{
public:
    static constexpr int numVoices = 32;
    static constexpr int numSlots = 4;
    static constexpr int chunkSize = 256;
    using Tables = std::array<const LayerSet*, numSlots>;

    // The values of the current block that the voices play with.
    struct BlockState
    {
        Tables tables {};          // each slot's playback table for the block (null: nothing to play)
        int numLayers = 0;         // 12 when any slot has samples, else 0 (the voices stand still)
        bool anySamples = false;
        bool phaseInvert = false;  // "phaseInvert": a sample plays with its sign when this equals its polarity
    };

    // [audio thread] Starts a chunk of `length` samples whose first sample is engine sample startIndex.
    void beginChunk (int length, int64_t startIndex) noexcept VANTRELO_NONBLOCKING;
    // [audio thread] Adds every voice's frames from the last rendered chunk sample up to (not including)
    // chunk sample `end` to the wet sum, advancing the voices as that many single steps would.
    void render (int end, const BlockState& block) noexcept VANTRELO_NONBLOCKING;
    // [audio thread] Renders up to engine sample `now` while a chunk is open (before a voice starts).
    void catchUp (int64_t now, const BlockState& block) noexcept VANTRELO_NONBLOCKING;
    // [audio thread] Closes the chunk once the per-sample loop has reached its end.
    void endChunk() noexcept { chunk.open = false; }
    // [audio thread] Wet sample i of the chunk.
    float wetLeft (int i) const noexcept { return chunk.wet[0][(size_t) i]; }
    float wetRight (int i) const noexcept { return chunk.wet[1][(size_t) i]; }

    // What start did: whether a voice started, and the layer and matrix row it plays.
    struct Started
    {
        bool started = false;
        int layer = 0;
        int row = 0;
    };
    // [audio thread] Starts sample `index` (clamped to the layer's samples) of `layer` (clamped to
    // 0 .. numLayers - 1) of the slot's table at `gain`, on the first free voice, else the oldest. Nothing
    // starts when the table has no such playable sample. Call catchUp first.
    Started start (int slot, const LayerSet* table, int layer, int index, float gain, int numLayers) noexcept VANTRELO_NONBLOCKING;
    // [audio thread] Stops every voice.
    void reset() noexcept VANTRELO_NONBLOCKING;

    // [any thread, between blocks]
    const SampleVoice& voice (int index) const noexcept;
    int activeCount() const noexcept;

    // [any thread] Whether the table's layer holds a playable sample.
    static bool isFilledLayer (const LayerSet* table, int layer) noexcept VANTRELO_NONBLOCKING;

private:
    struct Chunk
    {
        alignas (16) std::array<std::array<float, chunkSize>, 2> wet {};
        int64_t startIndex = 0;    // engine sample index of chunk sample 0
        int renderedUntil = 0;     // chunk samples below this hold every voice's output
        bool open = false;         // inside the per-sample loop of a chunk
    };

    std::array<SampleVoice, numVoices> voices {};
    Chunk chunk;
    int64_t ageCounter = 1;
};
} // namespace vantrelo::engine
