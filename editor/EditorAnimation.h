#pragma once

#include <algorithm>
#include <cmath>

// The refresh tick's small arithmetic: easing of animated amounts, meter ballistics and peak hold, and
// the guard that turns non-finite values read from the processor into silence. Every time constant counts
// one tick as exactly 1/60 s. Pure functions, [any thread].
namespace vantrelo
{
// [any thread] The value, or 0 when it is NaN or infinite: what the editor reads from the processor
// (meter peaks, display frames, parameter values) enters it through this, so a bad value never sticks.
inline float finiteOrZero (float value) noexcept
{
    return std::isfinite (value) ? value : 0.0f;
}

// [any thread] One easing step of an animated amount toward 1 (target set) or 0, at the rate for that
// direction. Returns whether the amount counts as changed (moved by more than 0.001).
inline bool easeAmount (float& amount, bool towardOne, float rateUp, float rateDown) noexcept
{
    const auto target = towardOne ? 1.0f : 0.0f;
    const auto before = amount;
    amount = before + (target - before) * (towardOne ? rateUp : rateDown);
    return std::abs (amount - before) > 0.001f;
}

namespace meter
{
inline constexpr float floorDb = -68.0f;
inline constexpr float holdSeconds = 0.11f;
inline constexpr float slowestFallDbPerSecond = 104.0f;
inline constexpr float fastestFallDbPerSecond = 480.0f;
inline constexpr float fallCurve = 3.0f;
inline constexpr float markerHoldSeconds = 0.2f;
inline constexpr float markerFadeSeconds = 0.5f;
inline constexpr float tickSeconds = 1.0f / 60.0f;
inline constexpr float peakLimit = 1.5f;
} // namespace meter

// [any thread] A linear meter peak as the meters read it: non-finite as 0, limited to 0..1.5, in dB
// (20 log10), not below -68; 0 gives -68.
inline float meterPeakToDecibels (float peak) noexcept
{
    const auto v = std::clamp (finiteOrZero (peak), 0.0f, meter::peakLimit);
    if (v <= 0.0f)
        return meter::floorDb;
    return std::max (meter::floorDb, 20.0f * std::log10 (v));
}

// [any thread] Meter ballistics for one meter: instant rise to a measured level m (dB), a hold of 0.11 s,
// then a fall of 104 dB/s at 0 dB up to 480 dB/s at the floor. level and holdSeconds are updated in place.
inline void updateMeterLevel (float m, float& level, float& holdSeconds) noexcept
{
    const auto measured = std::clamp (m, meter::floorDb, 0.0f);
    level = std::clamp (level, meter::floorDb, 0.0f);

    if (measured > level)
    {
        level = measured;
        holdSeconds = meter::holdSeconds;
        return;
    }

    if (holdSeconds > 0.0f)
    {
        holdSeconds = std::max (holdSeconds - meter::tickSeconds, 0.0f);
        return;
    }

    const auto h = std::clamp ((level - meter::floorDb) / -meter::floorDb, 0.0f, 1.0f);
    const auto rate = meter::slowestFallDbPerSecond
                      + (meter::fastestFallDbPerSecond - meter::slowestFallDbPerSecond)
                            * (std::exp (meter::fallCurve * (1.0f - h)) - 1.0f) / (std::exp (meter::fallCurve) - 1.0f);
    level = std::max (level - rate / 60.0f, meter::floorDb);
}

// [any thread] The peak-hold marker of one meter, after updateMeterLevel with the same measured level m and
// the meter's new level: no marker while the bar follows the signal; when the signal drops below the bar
// the marker shows at the bar's top, holds 0.2 s at full opacity, then fades over about 0.5 s.
inline void updatePeakHold (float m, float level, float& peakDb, float& holdSeconds, float& alpha) noexcept
{
    const auto measured = std::clamp (m, meter::floorDb, 0.0f);
    const auto bar = std::clamp (level, meter::floorDb, 0.0f);

    if (measured >= bar - 0.01f)
    {
        peakDb = bar;
        holdSeconds = meter::markerHoldSeconds;
        alpha = 0.0f;
        return;
    }

    if (bar > peakDb + 0.02f)
    {
        peakDb = bar;
        holdSeconds = meter::markerHoldSeconds;
        alpha = 1.0f;
        return;
    }

    if (holdSeconds > 0.0f)
    {
        holdSeconds = std::max (holdSeconds - meter::tickSeconds, 0.0f);
        alpha = 1.0f;
        return;
    }

    alpha = std::max (alpha - meter::tickSeconds / meter::markerFadeSeconds * std::max (1.0f - alpha, 0.12f), 0.0f);
    if (alpha <= 0.0f)
        peakDb = meter::floorDb;
}
} // namespace vantrelo
