/*
 * Publishes non-empty preview buffers from the message thread and, on the audio thread, adopts the
 * newest one, restarting playback from frame 0.
 */
#include "samples/PreviewPlayback.h"

namespace vantrelo
{
bool PreviewPlayback::publish (std::unique_ptr<Buffer> newBuffer)
{
    if (newBuffer == nullptr || newBuffer->getNumChannels() < 1 || newBuffer->getNumSamples() < 1)
        return false;

    buffers.publish (std::shared_ptr<const Buffer> (std::move (newBuffer)));
    return true;
}

bool PreviewPlayback::takeNewBuffer() noexcept
{
    const auto* newest = buffers.acquire();

    // Null means nothing has been published yet, and equal to current means the held buffer is
    // still the newest.
    if (newest == nullptr || newest == current)
        return false;

    current = newest;
    position = 0;
    length = newest->getNumSamples();
    playing.store (true, std::memory_order_release);
    return true;
}
} // namespace vantrelo
