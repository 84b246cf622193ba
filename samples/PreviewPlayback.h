#pragma once

#include "realtime/PublishedSnapshot.h"
#include "realtime/RealtimeSafety.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

namespace vantrelo
{
// The sample browser's preview: hands immutable audio buffers from the message thread to the
// audio thread through the engine's snapshot publication (no lock, allocation or free on the audio
// side; replaced buffers are freed on the message thread once the audio thread has moved past them).
// Known as NewProjectAudioProcessor::PreviewPlayback.
class PreviewPlayback final
{
public:
    using Buffer = juce::AudioBuffer<float>;

    PreviewPlayback() = default;

    //==============================================================================
    // [message thread] Publishes a new preview buffer; the audio thread starts playing it from
    // frame 0 at its next hand-off check. A buffer without channels or frames is not published
    // (false). Frees the buffers the audio thread has let go.
    bool publish (std::unique_ptr<Buffer> newBuffer);

    // [message thread] Frees the buffers the audio thread has let go (publish does this too).
    void releaseUnused() { buffers.collectGarbage(); }

    // [message thread] Stops the preview; the audio thread sees it at its next sample.
    void stop() noexcept { playing.store (false, std::memory_order_release); }

    // [message thread] The buffer most recently published, or null.
    std::shared_ptr<const Buffer> latest() const { return buffers.latest(); }

    //==============================================================================
    // [audio thread] The hand-off check of every sample: when a buffer newer than the one held has
    // been published, it becomes the current one and playback restarts from frame 0 (playing,
    // position and length set); returns true then. Lock-free; never allocates or frees. The
    // current buffer stays valid until the next call.
    bool pickUpNewBuffer() noexcept VANTRELO_NONBLOCKING
    {
        // The buffer held by this thread stays alive until this thread acquires another one, so a
        // newly published buffer never has the held one's address. Null is never published, so while the
        // newest is the held one (or there is none yet), the last acquire has already marked it in use and
        // the check needs no store.
        if (buffers.peek() == current)
            return false;
        return takeNewBuffer();
    }

    // [audio thread] The buffer that playback reads (null before the first one arrives).
    const Buffer* currentBuffer() const noexcept { return current; }

    //==============================================================================
    std::atomic<bool> playing { false };  // set by the audio thread; cleared by either thread
    int position = 0;                      // audio thread only
    int length = 0;                        // audio thread only

private:
    bool takeNewBuffer() noexcept VANTRELO_NONBLOCKING;   // pickUpNewBuffer past its check

    PublishedSnapshot<Buffer> buffers;
    const Buffer* current = nullptr;  // audio thread: the buffer it holds

    JUCE_DECLARE_NON_COPYABLE (PreviewPlayback)
};
} // namespace vantrelo
