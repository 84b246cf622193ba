/*
 * Mixes up to 32 sample voices into the two wet channels of one chunk. beginChunk zeroes the sum
 * and opens the chunk. catchUp and render then add each active voice's frames from renderedUntil
 * up to a given chunk sample. start takes a free voice or steals the oldest, so callers run
 * catchUp before it, and samples already mixed keep the old voices' output. During render a voice
 * stops when its frames run out or when its table, layer or sample is gone.
 */
#include "processor/VoiceBank.h"
#include "samples/PlaybackTables.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace vantrelo::engine
{
bool VoiceBank::isFilledLayer (const LayerSet* table, int layer) noexcept
{
    // A null table, an out-of-range layer or a layer with no samples all count as unfilled.
    return table != nullptr && layer >= 0 && layer < (int) table->layers.size()
           && ! table->layers[(size_t) layer].samples.empty();
}

void VoiceBank::beginChunk (int length, int64_t startIndex) noexcept
{
    // Only the first length samples are zeroed, so render must not be asked to go past length;
    // later entries still hold an older chunk's sum.
    std::fill_n (chunk.wet[0].begin(), length, 0.0f);
    std::fill_n (chunk.wet[1].begin(), length, 0.0f);
    chunk.startIndex = startIndex;
    chunk.renderedUntil = 0;
    chunk.open = true;
}

void VoiceBank::catchUp (int64_t now, const BlockState& block) noexcept
{
    if (chunk.open)
        render ((int) (now - chunk.startIndex), block);
}

VoiceBank::Started VoiceBank::start (int slot, const LayerSet* table, int layer, int index, float gain, int numLayers) noexcept
{
    Started result;
    if (table == nullptr || numLayers <= 0)
        return result;

    // Layer 15 with 12 layers clamps to 11; if that layer is empty, nothing starts.
    const auto L = juce::jlimit (0, numLayers - 1, layer);
    if (! isFilledLayer (table, L))
        return result;

    const auto& samples = table->layers[(size_t) L].samples;
    const auto k = juce::jlimit (0, (int) samples.size() - 1, index);
    const auto& rows = table->layers[(size_t) L].rows;
    // When the layer has fewer rows than samples, the sample index doubles as the matrix row.
    const auto row = k < (int) rows.size() ? rows[(size_t) k] : k;
    const auto& sample = *samples[(size_t) k];
    const auto frames = sample.buffer.getNumSamples();
    if (frames <= 0)
        return result;

    // The first free voice, else the oldest.
    auto* voice = &voices[0];
    bool found = false;
    for (auto& v : voices)
    {
        if (! v.active)
        {
            voice = &v;
            found = true;
            break;
        }
    }
    // No voice is free, so the voice with the smallest age, the earliest started, is stolen.
    if (! found)
        for (auto& v : voices)
            if (v.age < voice->age)
                voice = &v;

    voice->active = true;
    voice->slot = juce::jlimit (0, numSlots - 1, slot);
    // A trim start beyond the buffer clamps to the last frame, so position is always a valid
    // frame.
    voice->position = juce::jlimit (0, frames - 1, sample.trimStart);
    voice->frames = frames;
    voice->startDelay = 0;
    voice->gain = gain;
    // ageCounter rises with each start, so later starts always have larger ages.
    voice->age = ageCounter++;
    voice->layer = L;
    voice->roundRobinIndex = k;
    voice->matrixRow = row;

    result.started = true;
    result.layer = L;
    result.row = row;
    return result;
}

void VoiceBank::reset() noexcept
{
    // The chunk and ageCounter are left as they are.
    voices.fill (SampleVoice {});
}

const SampleVoice& VoiceBank::voice (int index) const noexcept
{
    // An out-of-range index clamps, so 40 reads voice 31.
    return voices[(size_t) juce::jlimit (0, numVoices - 1, index)];
}

int VoiceBank::activeCount() const noexcept
{
    return (int) std::count_if (voices.begin(), voices.end(), [] (const SampleVoice& v) { return v.active; });
}

void VoiceBank::render (int end, const BlockState& block) noexcept
{
    const auto from = chunk.renderedUntil;
    if (end <= from)
        return;
    // This is set before the anySamples check, so a silent span counts as rendered; render (40)
    // twice adds nothing the second time.
    chunk.renderedUntil = end;

    // Without samples the voices stand still.
    if (! block.anySamples)
        return;

    const auto numLayers = block.numLayers;
    const auto invert = block.phaseInvert;
    float* const wetL = chunk.wet[0].data();
    float* const wetR = chunk.wet[1].data();
    for (auto& voice : voices)
    {
        if (! voice.active)
            continue;

        // A voice waits out its start delay first, one sample at a time.
        auto j = from;
        if (voice.startDelay > 0)
        {
            // With startDelay 10, from 0 and end 6, the voice waits 6 samples, keeps 4, and adds
            // nothing this call.
            const auto wait = std::min (voice.startDelay, end - j);
            voice.startDelay -= wait;
            j += wait;
            if (j >= end)
                continue;
        }

        // The checks of a single step: a voice that cannot play its next frame stops at sample j.
        if (voice.position >= voice.frames)
        {
            voice.active = false;
            continue;
        }

        const auto* table = block.tables[(size_t) juce::jlimit (0, numSlots - 1, voice.slot)];
        const auto layer = numLayers > 0 ? juce::jlimit (0, numLayers - 1, voice.layer) : 0;
        if (numLayers <= 0 || ! isFilledLayer (table, layer))
        {
            voice.active = false;
            continue;
        }

        const auto& samples = table->layers[(size_t) layer].samples;
        const auto& sample = *samples[(size_t) juce::jlimit (0, (int) samples.size() - 1, voice.roundRobinIndex)];
        const auto& buffer = sample.buffer;
        // The table's sample may now be shorter than the frame count recorded at start, so the
        // smaller length bounds playback.
        const auto limit = std::min (voice.frames, buffer.getNumSamples());
        if (voice.position >= limit)
        {
            voice.active = false;
            continue;
        }

        // Frames position .. limit - 1 play at samples j, j + 1, ...; the step after the last one stops it.
        const auto count = std::min (limit - voice.position, end - j);
        // The gain keeps its sign when phaseInvert equals the sample's polarity, and is negated
        // otherwise.
        const auto sign = invert == sample.polarityPositive ? 1.0f : -1.0f;
        const auto g = sign * voice.gain;
        const auto channels = buffer.getNumChannels();
        if (channels > 0)
        {
            const float* const left = buffer.getReadPointer (0, voice.position);
            // A mono buffer feeds its one channel to both sides.
            const float* const right = buffer.getReadPointer (channels > 1 ? 1 : 0, voice.position);
            float* const outL = wetL + j;
            float* const outR = wetR + j;
            for (int k = 0; k < count; ++k)
            {
                outL[k] += left[k] * g;
                outR[k] += right[k] * g;
            }
            // The frames of the next chunk, fetched ahead: many voices read many streams at once.
            if (count < limit - voice.position)
            {
                const auto ahead = std::min (chunkSize, limit - voice.position - count);
                // One prefetch is issued per 16 floats, which is 64 bytes.
                for (int k = 0; k < ahead; k += 16)
                {
                    __builtin_prefetch (left + count + k);
                    __builtin_prefetch (right + count + k);
                }
            }
        }
        voice.position += count;
        // With 5 frames left and 8 samples to go, count is 5 and the voice stops. An exact fit
        // stays active until the next call's frame check stops it.
        if (j + count < end)
            voice.active = false;
    }
}
} // namespace vantrelo::engine
