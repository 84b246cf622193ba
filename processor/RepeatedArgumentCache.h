#pragma once

#include <cmath>
#include <limits>

namespace vantrelo::engine
{
// Remembers the last argument and result of a pure single-precision function, so that a follower that
// sits still (a floor, a silent input) does not compute the same logarithm or exponential again. The
// result is always exactly f (x): a new argument is computed, an equal one returns the remembered
// value (for +0 and -0, which compare equal, std::log and std::exp give the same result). NaN never
// compares equal, so it is always computed.
template <float (*Function) (float)>
struct RepeatedArgumentCache
{
    float argument = std::numeric_limits<float>::quiet_NaN();
    float value = 0.0f;

    // [any thread] f (x); one object belongs to one thread (the audio thread in the engine).
    float operator() (float x) noexcept
    {
        if (! isSame (x))
        {
            argument = x;
            value = Function (x);
        }
        return value;
    }

private:
    // x == argument, written without a float equality (false whenever either is NaN).
    bool isSame (float x) const noexcept { return x >= argument && x <= argument; }
};

inline float logOf (float x) noexcept { return std::log (x); }
inline float expOf (float x) noexcept { return std::exp (x); }

using LogCache = RepeatedArgumentCache<logOf>;
using ExpCache = RepeatedArgumentCache<expOf>;
} // namespace vantrelo::engine
