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

bool PreviewPlayback::pickUpNewBuffer() noexcept
{
    // The buffer held by this thread stays alive until this thread acquires another one, so a
    // newly published buffer never has the held one's address. Null is never published, so while the
    // newest is the held one (or there is none yet), the last acquire has already marked it in use and
    // the check needs no store.
    if (buffers.peek() == current)
        return false;

    const auto* newest = buffers.acquire();

    if (newest == nullptr || newest == current)
        return false;

    current = newest;
    position = 0;
    length = newest->getNumSamples();
    playing.store (true, std::memory_order_release);
    return true;
}
} // namespace vantrelo
