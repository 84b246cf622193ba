#pragma once

#include <cstdint>

// Small stand-ins for the operating system's clocks.
namespace vantrelo::platform
{
// [any thread] A monotonic high-resolution tick count (the performance counter).
int64_t highResolutionTicks() noexcept;

// [any thread] Wall-clock time as seconds since 1970 × 1000 + milliseconds.
int64_t wallClockMilliseconds() noexcept;
} // namespace vantrelo::platform
