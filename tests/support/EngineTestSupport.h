#pragma once

// Generated signals and block drivers for tests that run the audio engine.

#include "processor/NewProjectAudioProcessor.h"
#include "tests/support/ProcessorTestSupport.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace vantrelo::test
{
// A small deterministic generator (xorshift32), so generated signals are the same everywhere.
class SignalRandom
{
public:
    explicit SignalRandom (uint32_t seed) : state (seed != 0 ? seed : 0x1234567u) {}

    uint32_t next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    // Uniform in -1 .. 1.
    float bipolar() noexcept { return (float) ((double) next() / 2147483648.0 - 1.0); }

    int between (int lo, int hi) noexcept { return lo + (int) (next() % (uint32_t) (hi - lo + 1)); }

private:
    uint32_t state;
};

enum class DrumKind
{
    kick,
    snare,
    hat
};

struct DrumHit
{
    int64_t time = 0;   // sample index of the first sample of the hit
    DrumKind kind = DrumKind::kick;
    float peak = 0.5f;  // absolute peak of the hit's waveform
};

// Adds one synthetic drum hit at hit.time to every channel of the buffer. The waveform is scaled
// so that its absolute peak equals hit.peak.
inline void addDrumHit (juce::AudioBuffer<float>& buffer, double rate, const DrumHit& hit, uint32_t seed)
{
    const auto length = (int) (rate * (hit.kind == DrumKind::kick ? 0.35 : hit.kind == DrumKind::snare ? 0.25 : 0.08));
    std::vector<float> wave ((size_t) length);
    SignalRandom random (seed);

    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const auto t = (double) i / rate;
        double value = 0.0;
        switch (hit.kind)
        {
            case DrumKind::kick:
            {
                const auto frequency = 50.0 + 110.0 * std::exp (-t / 0.03);
                phase += 2.0 * juce::MathConstants<double>::pi * frequency / rate;
                value = std::sin (phase) * std::exp (-t / 0.12) + 0.3 * random.bipolar() * std::exp (-t / 0.002);
                break;
            }
            case DrumKind::snare:
            {
                phase += 2.0 * juce::MathConstants<double>::pi * 190.0 / rate;
                value = 0.5 * std::sin (phase) * std::exp (-t / 0.05) + 0.7 * random.bipolar() * std::exp (-t / 0.07);
                break;
            }
            case DrumKind::hat:
            {
                // Metallic partials in the upper band, the same at every rate, over a little noise.
                static constexpr double partials[] = { 3130.0, 4710.0, 6340.0, 8870.0, 10530.0 };
                double sum = 0.0;
                for (size_t k = 0; k < std::size (partials); ++k)
                    sum += std::sin (2.0 * juce::MathConstants<double>::pi * partials[k] * t + (double) k * 1.7);
                value = (0.2 * sum + 0.2 * random.bipolar()) * std::exp (-t / 0.02);
                break;
            }
        }
        // A short fade-in avoids a step that no real drum has.
        const auto fade = std::min (1.0, t / 0.0003);
        wave[(size_t) i] = (float) (value * fade);
    }

    float peak = 0.0f;
    for (auto s : wave)
        peak = std::max (peak, std::abs (s));
    const auto scale = peak > 0.0f ? hit.peak / peak : 0.0f;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* data = buffer.getWritePointer (c);
        for (int i = 0; i < length && hit.time + i < buffer.getNumSamples(); ++i)
            data[hit.time + i] += wave[(size_t) i] * scale;
    }
}

// A stereo buffer holding the given hits.
inline juce::AudioBuffer<float> makeDrumTrack (double rate, int numSamples, const std::vector<DrumHit>& hits)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    uint32_t seed = 1;
    for (const auto& hit : hits)
        addDrumHit (buffer, rate, hit, seed++ * 7919u);
    return buffer;
}

// A pattern of kick, snare and hat hits at musical positions, with varied peaks.
inline std::vector<DrumHit> makeGroove (double rate, int bars, double bpm = 120.0)
{
    std::vector<DrumHit> hits;
    const auto eighth = rate * 60.0 / bpm / 2.0;
    static constexpr DrumKind pattern[8] = { DrumKind::kick, DrumKind::hat, DrumKind::snare, DrumKind::hat,
                                             DrumKind::kick, DrumKind::kick, DrumKind::snare, DrumKind::hat };
    static constexpr float peaks[8] = { 0.8f, 0.3f, 0.7f, 0.25f, 0.6f, 0.45f, 0.75f, 0.35f };
    const auto start = (int64_t) (0.1 * rate);
    for (int bar = 0; bar < bars; ++bar)
        for (int step = 0; step < 8; ++step)
            hits.push_back ({ start + (int64_t) std::llround ((bar * 8 + step) * eighth), pattern[step], peaks[step] });
    return hits;
}

// Prepares a processor with a stereo main bus and no sidechain.
inline std::unique_ptr<NewProjectAudioProcessor> makePreparedProcessor (double rate, int blockSize)
{
    auto p = makeProcessor();
    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    return p;
}

// Runs the input through processBlock in blocks whose sizes come from nextBlockSize, returns the output.
inline juce::AudioBuffer<float> runBlocks (NewProjectAudioProcessor& p, const juce::AudioBuffer<float>& input,
                                           const std::function<int()>& nextBlockSize,
                                           const std::function<void (int64_t)>& beforeBlock = {})
{
    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (input.getNumChannels(), 8192 * 2);

    int position = 0;
    while (position < input.getNumSamples())
    {
        const auto n = std::min (std::max (1, nextBlockSize()), input.getNumSamples() - position);
        if (beforeBlock)
            beforeBlock (position);
        block.setSize (input.getNumChannels(), n, false, false, true);
        for (int c = 0; c < input.getNumChannels(); ++c)
            block.copyFrom (c, 0, input, c, position, n);
        p.processBlock (block, midi);
        for (int c = 0; c < input.getNumChannels(); ++c)
            output.copyFrom (c, position, block, c, 0, n);
        position += n;
    }
    return output;
}

inline std::function<int()> fixedBlocks (int size)
{
    return [size] { return size; };
}

struct HitSummary
{
    int64_t onset = 0;
    float strength = 0.0f;
    int64_t hostTime = -1;

    bool operator== (const HitSummary& other) const
    {
        return onset == other.onset && juce::exactlyEqual (strength, other.strength) && hostTime == other.hostTime;
    }
};

inline std::vector<HitSummary> summarise (const NewProjectAudioProcessor::AcceptedHitLog& log)
{
    std::vector<HitSummary> result;
    for (int i = 0; i < log.size(); ++i)
        result.push_back ({ log[i].onsetIndex, log[i].strength, log[i].hostTime });
    return result;
}

inline void PrintTo (const HitSummary& hit, std::ostream* os)
{
    *os << "{" << hit.onset << ", " << hit.strength << ", " << hit.hostTime << "}";
}
} // namespace vantrelo::test
