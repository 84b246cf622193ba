#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vantrelo::engine
{
// What the editor's scope, meters and matrix flash show of 288 processed samples.
struct DisplayFrame
{
    float detectionLevel = 0.0f;      // largest gated detection peak, 0..1
    float confidence = 0.0f;          // largest confidence envelope, 0..1
    float triggerStrength = 0.0f;     // largest strength of the front pending trigger, 0..1
    float strength = 0.0f;            // largest strength follower, 0..1
    float levelFast = 0.0f;
    float levelSlow = 0.0f;
    float effectiveThreshold = 0.0f;
    float thresholdGain = 0.0f;       // the block's threshold gain at the push
    float novelty = 0.0f;             // largest novelty / 6, 0..1
    uint8_t hitInFrame = 0;           // a voice started during the frame
    float hitStrength = 0.0f;
    float hitVelocity = 0.0f;
    uint8_t triggered = 0;
    uint8_t voiceStarted = 0;
    float hitAge = 0.0f;              // frames from the frame's first hit to its end, 0..1024
    uint8_t layer = 0;
    uint8_t row = 0;
    uint8_t slotMask = 0;             // bit s: slot s started a voice since the previous frame
    std::array<uint8_t, 4> slotLayers {};
    std::array<uint8_t, 4> slotRows {};
    float inputSample = 0.0f;         // signed input value of largest magnitude, -1..1
    float suppressedPeak = 0.0f;      // -1..1
    float suppressorBody = 0.0f;      // 0..1
    float suppressorSlow = 0.0f;      // 0..1
};

// What triggering tells the display about the hits and voices since the previous frame.
struct TriggerFeedback
{
    float hitStrength = 0.0f;
    float hitVelocity = 0.0f;         // before leveling's pull and the velocity curve
    bool triggered = false;
    bool voiceStarted = false;
    int64_t hitIndex = -1;
    int layer = 0;
    int row = 0;
    uint8_t slotMask = 0;
    std::array<int, 4> slotLayers {};
    std::array<int, 4> slotRows {};
};

// The maxima and counters of the frame being built.
struct DisplayAccumulator
{
    int frameSampleCount = 0;
    float detectionLevel = 0.0f;
    float confidence = 0.0f;
    float triggerStrength = 0.0f;
    float strength = 0.0f;
    float levelFast = 0.0f;
    float levelSlow = 0.0f;
    float effectiveThreshold = 0.0f;
    float novelty = 0.0f;
    float suppressedPeak = 0.0f;
    float suppressorBody = 0.0f;
    float suppressorSlow = 0.0f;
    float inputSample = 0.0f;
    bool hitInFrame = false;
    int64_t earliestHitIndex = -1;
};

// Single-producer, single-consumer ring of display frames. The audio thread pushes, the editor's
// timer drains; the producer never writes the read index and the consumer never writes the write
// index. reset() empties the ring from the preparation thread (while the audio thread is idle) even
// when an editor drains at the same moment: it only moves the write index and bumps a generation,
// and the consumer restarts from the beginning when it sees a new generation.
class DisplayFifo
{
public:
    static constexpr int capacity = 4096;   // holds at most capacity - 1 frames
    static constexpr int maxDrain = 512;    // frames per drain

    // [audio thread] False when the ring is full: the frame is dropped.
    bool push (const DisplayFrame& frame) noexcept
    {
        const auto w = writeIndex.load (std::memory_order_relaxed);
        const auto next = (w + 1) % capacity;
        if (next == readIndex.load (std::memory_order_acquire))
            return false;

        storeFrame ((size_t) w, frame);
        writeIndex.store (next, std::memory_order_release);
        return true;
    }

    // [host preparation thread, audio thread idle] Empties the ring; both indices read as 0 once the
    // consumer has seen the reset.
    void reset() noexcept
    {
        generation.fetch_add (1);   // odd: a reset is under way
        writeIndex.store (0);
        generation.fetch_add (1);
    }

    // [message thread, the one consumer] Copies up to min (maxFrames, 512) of the oldest frames into
    // destination and frees their places; returns the count.
    int drain (DisplayFrame* destination, int maxFrames) noexcept
    {
        if (destination == nullptr || maxFrames <= 0)
            return 0;

        const auto g = generation.load();
        if ((g & 1u) != 0)
            return 0;

        auto r = readIndex.load (std::memory_order_relaxed);
        if (g != consumerGeneration)
        {
            consumerGeneration = g;
            r = 0;
            readIndex.store (0, std::memory_order_release);
        }

        const auto w = writeIndex.load (std::memory_order_acquire);
        const auto limit = maxFrames < maxDrain ? maxFrames : maxDrain;
        int count = 0;
        while (r != w && count < limit)
        {
            destination[count++] = loadFrame ((size_t) r);
            r = (r + 1) % capacity;
        }

        // A reset that overtook the copy may have handed over frames of the old ring: drop them.
        if (generation.load() != g)
            return 0;

        readIndex.store (r, std::memory_order_release);
        return count;
    }

    // [message thread, the one consumer]
    bool pop (DisplayFrame& frame) noexcept { return drain (&frame, 1) == 1; }

    // [any thread] Indices as last published (for tests).
    int getWriteIndex() const noexcept { return writeIndex.load (std::memory_order_acquire); }
    int getReadIndex() const noexcept { return readIndex.load (std::memory_order_acquire); }

private:
    // A frame is stored as relaxed atomic words: after a reset the producer may start writing a slot
    // the consumer is still copying for the previous preparation. That copy is discarded (the
    // generation check), and with atomic words it is never a data race.
    static_assert (std::is_trivially_copyable_v<DisplayFrame> && sizeof (DisplayFrame) % sizeof (uint32_t) == 0);
    static constexpr size_t wordsPerFrame = sizeof (DisplayFrame) / sizeof (uint32_t);
    using FrameWords = std::array<std::atomic<uint32_t>, wordsPerFrame>;

    void storeFrame (size_t slot, const DisplayFrame& frame) noexcept
    {
        std::array<uint32_t, wordsPerFrame> words;
        std::memcpy (words.data(), &frame, sizeof (DisplayFrame));
        auto& target = frames[slot];
        for (size_t i = 0; i < wordsPerFrame; ++i)
            target[i].store (words[i], std::memory_order_relaxed);
    }

    DisplayFrame loadFrame (size_t slot) const noexcept
    {
        std::array<uint32_t, wordsPerFrame> words;
        const auto& source = frames[slot];
        for (size_t i = 0; i < wordsPerFrame; ++i)
            words[i] = source[i].load (std::memory_order_relaxed);
        DisplayFrame frame;
        std::memcpy (static_cast<void*> (&frame), words.data(), sizeof (DisplayFrame));
        return frame;
    }

    std::array<FrameWords, capacity> frames {};
    std::atomic<int> writeIndex { 0 };
    std::atomic<int> readIndex { 0 };
    std::atomic<uint32_t> generation { 0 };
    uint32_t consumerGeneration = 0;   // consumer only
};
} // namespace vantrelo::engine
