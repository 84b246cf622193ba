#pragma once

#include "realtime/RealtimeSafety.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>

#if VANTRELO_REALTIME_SANITIZER
 #include <sanitizer/rtsan_interface.h>
#endif

// The JUCE functions that the audio path calls, each behind a VANTRELO_NONBLOCKING wrapper.
//
// JUCE's declarations carry no [[clang::nonblocking]], so clang's compile-time check cannot follow a call
// into JUCE's own sources and would reject it. Each function below was read and is real-time safe as the
// engine uses it (the reason stands at each); only this list is exempt from the compile-time check, so a new
// call into JUCE from the audio path fails the sanitizer build until it is added here with its reason. The
// RealtimeSanitizer still watches everything these functions do at run time: apart from reportLatency, no
// report is silenced.
namespace vantrelo::realtime
{
#if VANTRELO_REALTIME_SANITIZER
 #pragma clang diagnostic push
 #pragma clang diagnostic ignored "-Wfunction-effects"
#endif

// [audio thread] Flush-to-zero and denormals-are-zero for its lifetime: juce::ScopedNoDenormals reads and
// writes the FPU control register.
class ScopedNoDenormals final
{
public:
    ScopedNoDenormals() noexcept VANTRELO_NONBLOCKING {}
    ~ScopedNoDenormals() VANTRELO_NONBLOCKING {}

private:
    juce::ScopedNoDenormals scoped;

    JUCE_DECLARE_NON_COPYABLE (ScopedNoDenormals)
};

// [audio thread] Zeroes samples: AudioBuffer::clear is FloatVectorOperations::clear, a loop of stores.
inline void clear (juce::AudioBuffer<float>& buffer) noexcept VANTRELO_NONBLOCKING
{
    buffer.clear();
}

inline void clear (juce::AudioBuffer<float>& buffer, int channel, int startSample, int numSamples) noexcept VANTRELO_NONBLOCKING
{
    buffer.clear (channel, startSample, numSamples);
}

// [audio thread] A buffer that refers to channels of the block's buffer without copying them. The
// referring buffer keeps its channel pointers in its own table of 32 entries (it would allocate only for
// more than 31 channels; a bus here has one or two), and freeing its empty heap block frees nothing.
class BufferView final
{
public:
    BufferView() noexcept VANTRELO_NONBLOCKING {}
    ~BufferView() VANTRELO_NONBLOCKING {}

    // The channels of one bus of the processor within the block's buffer (AudioProcessor::getBusBuffer).
    void referToBus (const juce::AudioProcessor& processor, juce::AudioBuffer<float>& block, bool isInput, int busIndex) noexcept VANTRELO_NONBLOCKING
    {
        view = processor.getBusBuffer (block, isInput, busIndex);
    }

    const juce::AudioBuffer<float>& get() const noexcept VANTRELO_NONBLOCKING { return view; }

private:
    juce::AudioBuffer<float> view;

    JUCE_DECLARE_NON_COPYABLE (BufferView)
};

// [audio thread] Bus queries: flags and channel counts of the processor's bus objects, read without locks.
inline bool isEnabled (const juce::AudioProcessor::Bus& bus) noexcept VANTRELO_NONBLOCKING
{
    return bus.isEnabled();
}

inline int channelIndexInBlock (const juce::AudioProcessor& processor, bool isInput, int busIndex, int channel) noexcept VANTRELO_NONBLOCKING
{
    return processor.getChannelIndexInProcessBlockBuffer (isInput, busIndex, channel);
}

// [audio thread] The host's transport for this block. The play head is the host's, called from the audio
// callback as the host intends: JUCE's VST3 wrapper answers from the process context of the current block.
inline juce::Optional<juce::AudioPlayHead::PositionInfo> position (juce::AudioPlayHead& playHead) VANTRELO_NONBLOCKING
{
    return playHead.getPosition();
}

// [any thread] The monotonic millisecond counter: clock_gettime and an atomic.
inline uint32_t millisecondCounter() noexcept VANTRELO_NONBLOCKING
{
    return juce::Time::getMillisecondCounter();
}

// [any thread] Butterworth designs (b0, b1, b2, a0, a1, a2) into arrays: arithmetic only.
inline std::array<float, 6> highPassDesign (double sampleRate, float hz) noexcept VANTRELO_NONBLOCKING
{
    return juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (sampleRate, hz);
}

inline std::array<float, 6> lowPassDesign (double sampleRate, float hz) noexcept VANTRELO_NONBLOCKING
{
    return juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (sampleRate, hz);
}

// [audio thread] Refills a coefficient object from a design; the object clears and refills the storage it
// reserved for eight values when it was made, so nothing is allocated.
inline void assign (juce::dsp::IIR::Coefficients<float>& target, const std::array<float, 6>& design) noexcept VANTRELO_NONBLOCKING
{
    target = design;
}

// [audio thread] The framework filter's reset and step. They allocate new state only when the order of the
// filter's coefficients changed since the filter last ran; the engine makes second-order coefficients at
// preparation and afterwards only rewrites their values in place, so the order never changes here.
inline void reset (juce::dsp::IIR::Filter<float>& filter) noexcept VANTRELO_NONBLOCKING
{
    filter.reset();
}

inline float processSample (juce::dsp::IIR::Filter<float>& filter, float x) noexcept VANTRELO_NONBLOCKING
{
    return filter.processSample (x);
}

// [audio thread] The one call of the audio path that may block. Live mode is a parameter that the audio
// callback reads, and its lookahead length is the plug-in's latency, so the host must learn the new latency
// from that callback. AudioProcessor::setLatencySamples takes the processor's listener lock and notifies the
// listeners; JUCE's VST3 wrapper then asks the host to restart with the new latency, at once when called on
// the message thread, else by posting a message (which allocates). Hosts accept this call from the audio
// thread. The RealtimeSanitizer is told to look away for this call only; every other report stays fatal.
inline void reportLatency (juce::AudioProcessor& processor, int samples) VANTRELO_NONBLOCKING
{
#if VANTRELO_REALTIME_SANITIZER
    __rtsan::ScopedDisabler hostNotification;
#endif
    processor.setLatencySamples (samples);
}

#if VANTRELO_REALTIME_SANITIZER
 #pragma clang diagnostic pop
#endif
} // namespace vantrelo::realtime
