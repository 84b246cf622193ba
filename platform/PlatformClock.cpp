/*
 * Forwards both clock queries straight to juce::Time, adding nothing of its own.
 */
#include "platform/PlatformClock.h"

#include <juce_core/juce_core.h>

namespace vantrelo::platform
{
int64_t highResolutionTicks() noexcept
{
    return juce::Time::getHighResolutionTicks();
}

int64_t wallClockMilliseconds() noexcept
{
    return juce::Time::currentTimeMillis();
}
} // namespace vantrelo::platform
