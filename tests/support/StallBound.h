#pragma once

// Catching a stall: the time of one run against a bound far above what the work takes. The work measured
// with it takes milliseconds; what the bound catches is a return of the stalls of tens of seconds or
// minutes that damaged or oversized input once caused, never a slowdown, and never a machine busy with
// other tests (the test command runs many at once). The sanitizer builds run the same code several times
// slower, so their bound is wider.
#include <chrono>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VANTRELO_TEST_SANITIZED 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#undef VANTRELO_TEST_SANITIZED
#define VANTRELO_TEST_SANITIZED 1
#endif

namespace vantrelo::test
{
#if defined(VANTRELO_TEST_SANITIZED)
constexpr double stallBoundSeconds = 60.0;
#else
constexpr double stallBoundSeconds = 10.0;
#endif

// The seconds that one call of fn takes.
template <typename Function>
double secondsToRun (Function&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace vantrelo::test
