#pragma once

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define VANTRELO_LANES_SSE2 1
#else
 #define VANTRELO_LANES_SSE2 0
#endif

namespace vantrelo::engine
{
// Four single-precision lanes for the detector's per-band arithmetic. Every operation is the exact
// IEEE operation of the scalar code in each lane (no fused or approximate instructions), and the
// comparisons and selections keep the scalar expressions' results, NaN and signed zero included:
// maxOf (a, b) is std::max (a, b), minOf (a, b) is std::min (a, b), limit (lo, hi, v) is
// juce::jlimit (lo, hi, v) for lo <= hi.
struct Lanes
{
#if VANTRELO_LANES_SSE2
    __m128 v;

    static Lanes load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    static Lanes fill (float x) noexcept { return { _mm_set1_ps (x) }; }
    static Lanes of (float a, float b, float c, float d) noexcept { return { _mm_setr_ps (a, b, c, d) }; }
    float first() const noexcept { return _mm_cvtss_f32 (v); }
    // Lane I as a scalar, and lane I in every lane (both without a trip through memory).
    template <int I>
    float lane() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (I, I, I, I))); }
    template <int I>
    Lanes broadcast() const noexcept { return { _mm_shuffle_ps (v, v, _MM_SHUFFLE (I, I, I, I)) }; }
    void store (float* p) const noexcept { _mm_storeu_ps (p, v); }

    friend Lanes operator+ (Lanes a, Lanes b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend Lanes operator- (Lanes a, Lanes b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend Lanes operator* (Lanes a, Lanes b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend Lanes operator/ (Lanes a, Lanes b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
    static Lanes sqrt (Lanes a) noexcept { return { _mm_sqrt_ps (a.v) }; }

    // _mm_max_ps (x, y) is x > y ? x : y and _mm_min_ps (x, y) is x < y ? x : y.
    static Lanes maxOf (Lanes a, Lanes b) noexcept { return { _mm_max_ps (b.v, a.v) }; }
    static Lanes minOf (Lanes a, Lanes b) noexcept { return { _mm_min_ps (b.v, a.v) }; }
    static Lanes limit (Lanes lo, Lanes hi, Lanes x) noexcept { return { _mm_max_ps (lo.v, _mm_min_ps (hi.v, x.v)) }; }

    // a > b ? ifGreater : otherwise, lane by lane.
    static Lanes selectGreater (Lanes a, Lanes b, Lanes ifGreater, Lanes otherwise) noexcept
    {
        const auto mask = _mm_cmpgt_ps (a.v, b.v);
        return { _mm_or_ps (_mm_and_ps (mask, ifGreater.v), _mm_andnot_ps (mask, otherwise.v)) };
    }

    // Bit i set where lane i of a >= b (or a > b).
    static int greaterEqualMask (Lanes a, Lanes b) noexcept { return _mm_movemask_ps (_mm_cmpge_ps (a.v, b.v)); }
    static int greaterMask (Lanes a, Lanes b) noexcept { return _mm_movemask_ps (_mm_cmpgt_ps (a.v, b.v)); }
#else
    float v[4];

    static Lanes load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    static Lanes fill (float x) noexcept { return { { x, x, x, x } }; }
    static Lanes of (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
    float first() const noexcept { return v[0]; }
    template <int I>
    float lane() const noexcept { return v[I]; }
    template <int I>
    Lanes broadcast() const noexcept { return fill (v[I]); }
    void store (float* p) const noexcept
    {
        for (int i = 0; i < 4; ++i)
            p[i] = v[i];
    }

    template <typename Op>
    static Lanes each (Op op) noexcept
    {
        Lanes r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = op (i);
        return r;
    }

    friend Lanes operator+ (Lanes a, Lanes b) noexcept { return each ([&] (int i) { return a.v[i] + b.v[i]; }); }
    friend Lanes operator- (Lanes a, Lanes b) noexcept { return each ([&] (int i) { return a.v[i] - b.v[i]; }); }
    friend Lanes operator* (Lanes a, Lanes b) noexcept { return each ([&] (int i) { return a.v[i] * b.v[i]; }); }
    friend Lanes operator/ (Lanes a, Lanes b) noexcept { return each ([&] (int i) { return a.v[i] / b.v[i]; }); }
    static Lanes sqrt (Lanes a) noexcept { return each ([&] (int i) { return std::sqrt (a.v[i]); }); }

    static Lanes maxOf (Lanes a, Lanes b) noexcept { return each ([&] (int i) { return a.v[i] < b.v[i] ? b.v[i] : a.v[i]; }); }
    static Lanes minOf (Lanes a, Lanes b) noexcept { return each ([&] (int i) { return b.v[i] < a.v[i] ? b.v[i] : a.v[i]; }); }
    static Lanes limit (Lanes lo, Lanes hi, Lanes x) noexcept
    {
        return each ([&] (int i) { return x.v[i] < lo.v[i] ? lo.v[i] : (hi.v[i] < x.v[i] ? hi.v[i] : x.v[i]); });
    }

    static Lanes selectGreater (Lanes a, Lanes b, Lanes ifGreater, Lanes otherwise) noexcept
    {
        return each ([&] (int i) { return a.v[i] > b.v[i] ? ifGreater.v[i] : otherwise.v[i]; });
    }

    static int greaterEqualMask (Lanes a, Lanes b) noexcept
    {
        int mask = 0;
        for (int i = 0; i < 4; ++i)
            mask |= (a.v[i] >= b.v[i] ? 1 : 0) << i;
        return mask;
    }
    static int greaterMask (Lanes a, Lanes b) noexcept
    {
        int mask = 0;
        for (int i = 0; i < 4; ++i)
            mask |= (a.v[i] > b.v[i] ? 1 : 0) << i;
        return mask;
    }
#endif

    // y += (x - y) * k, with the attack coefficient where x is above y.
    static void follow (Lanes& y, Lanes x, Lanes attack, Lanes release) noexcept
    {
        y = y + (x - y) * selectGreater (x, y, attack, release);
    }
};
} // namespace vantrelo::engine
