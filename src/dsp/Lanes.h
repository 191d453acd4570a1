// The one lane layer: four floats, two floats, two doubles and their masks, on SSE2, NEON or plain scalars.
//
// Exactness: every lane operation is the IEEE operation of its element type on each lane, rounded to nearest, in
// the order the kernel writes it (no fused multiply-add: the build uses -ffp-contract=off), so a kernel written
// over a lane type gives in each lane exactly what its scalar instance gives on the same values. Masks are all
// ones or all zeros per lane and `select(mask, a, b)` takes a's lane where the mask is set. NEON always flushes
// subnormals to zero and rounds to nearest: its float lanes stand in for the scalar VFP instructions only where
// neonMatchesVfp() holds (the plug-in sets that mode for every call), which `lanesExact()` answers for every back
// end. armv7 NEON has no double lanes, so Double2 is two scalars there. The scalar back end (built with
// TESSALINE_SIMD=OFF, which defines TESSALINE_SCALAR_LANES) does each lane's operation in a loop: code written
// over the lanes still builds and gives the same results, and the callers take their scalar definitions.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "dsp/FpuMode.h"

#if !defined(TESSALINE_SCALAR_LANES) && defined(__SSE2__)
#define TESSALINE_LANES_SSE2 1
#include <emmintrin.h>
#elif !defined(TESSALINE_SCALAR_LANES) && defined(__ARM_NEON)
#define TESSALINE_LANES_NEON 1
#include <arm_neon.h>
#else
#define TESSALINE_LANES_SCALAR 1
#endif

namespace tessaline::lanes {

#if defined(TESSALINE_LANES_SSE2)
constexpr bool kSse2 = true, kNeon = false;
#elif defined(TESSALINE_LANES_NEON)
constexpr bool kSse2 = false, kNeon = true;
#else
constexpr bool kSse2 = false, kNeon = false;
#endif
constexpr bool kSimd = kSse2 || kNeon;  // false in the scalar build: callers run their scalar definitions

// True when the lanes give the scalar results in the current floating-point mode: always on SSE2, where
// neonMatchesVfp() holds on NEON, never in the scalar build (whose lanes are exact but no faster).
[[gnu::always_inline]] inline bool lanesExact()
{
    if constexpr (kSse2)
        return true;
    else if constexpr (kNeon)
        return neonMatchesVfp();
    else
        return false;
}

#define TESSALINE_LANE [[gnu::always_inline]] inline

// ---- Four floats --------------------------------------------------------------------------------------------
#if defined(TESSALINE_LANES_SSE2)
struct Mask4 { __m128 v; };
struct Float4 {
    __m128 v;
    TESSALINE_LANE static Float4 of(__m128 x) { return {x}; }
};
TESSALINE_LANE Float4 splat4(float x) { return {_mm_set1_ps(x)}; }
TESSALINE_LANE Float4 load4(const float* p) { return {_mm_loadu_ps(p)}; }
TESSALINE_LANE Float4 set4(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
TESSALINE_LANE void store(float* p, Float4 x) { _mm_storeu_ps(p, x.v); }
TESSALINE_LANE Float4 operator+(Float4 a, Float4 b) { return {_mm_add_ps(a.v, b.v)}; }
TESSALINE_LANE Float4 operator-(Float4 a, Float4 b) { return {_mm_sub_ps(a.v, b.v)}; }
TESSALINE_LANE Float4 operator*(Float4 a, Float4 b) { return {_mm_mul_ps(a.v, b.v)}; }
TESSALINE_LANE Float4 operator/(Float4 a, Float4 b) { return {_mm_div_ps(a.v, b.v)}; }
TESSALINE_LANE Float4 operator-(Float4 a) { return {_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))}; }
TESSALINE_LANE Mask4 operator<(Float4 a, Float4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
TESSALINE_LANE Mask4 operator<=(Float4 a, Float4 b) { return {_mm_cmple_ps(a.v, b.v)}; }
TESSALINE_LANE Mask4 operator>(Float4 a, Float4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
TESSALINE_LANE Mask4 operator>=(Float4 a, Float4 b) { return {_mm_cmpge_ps(a.v, b.v)}; }
TESSALINE_LANE Mask4 operator&(Mask4 a, Mask4 b) { return {_mm_and_ps(a.v, b.v)}; }
TESSALINE_LANE Float4 select(Mask4 m, Float4 a, Float4 b)
{
    return {_mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v))};
}
TESSALINE_LANE Float4 keepOrZero(Mask4 m, Float4 a) { return {_mm_and_ps(m.v, a.v)}; }  // select(m, a, +0)
TESSALINE_LANE Float4 abs(Float4 a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
TESSALINE_LANE Float4 copysign(Float4 magnitude, Float4 sign)
{
    const __m128 s = _mm_set1_ps(-0.0f);
    return {_mm_or_ps(_mm_andnot_ps(s, magnitude.v), _mm_and_ps(s, sign.v))};
}
// float(int32_t(x)) in each lane, for |x| below 2^31.
TESSALINE_LANE Float4 truncate(Float4 a) { return {_mm_cvtepi32_ps(_mm_cvttps_epi32(a.v))}; }
// a > b ? a : b in each lane (b where either is not a number), as std::max(b, a) chooses.
TESSALINE_LANE Float4 maxOf(Float4 a, Float4 b) { return {_mm_max_ps(a.v, b.v)}; }
#elif defined(TESSALINE_LANES_NEON)
struct Mask4 { uint32x4_t v; };
struct Float4 { float32x4_t v; };
TESSALINE_LANE Float4 splat4(float x) { return {vdupq_n_f32(x)}; }
TESSALINE_LANE Float4 load4(const float* p) { return {vld1q_f32(p)}; }
TESSALINE_LANE Float4 set4(float a, float b, float c, float d)
{
    const float x[4] = {a, b, c, d};
    return {vld1q_f32(x)};
}
TESSALINE_LANE void store(float* p, Float4 x) { vst1q_f32(p, x.v); }
TESSALINE_LANE Float4 operator+(Float4 a, Float4 b) { return {vaddq_f32(a.v, b.v)}; }
TESSALINE_LANE Float4 operator-(Float4 a, Float4 b) { return {vsubq_f32(a.v, b.v)}; }
TESSALINE_LANE Float4 operator*(Float4 a, Float4 b) { return {vmulq_f32(a.v, b.v)}; }
TESSALINE_LANE Float4 operator/(Float4 a, Float4 b)  // NEON has no division: each lane on the VFP
{
    float x[4], y[4];
    vst1q_f32(x, a.v);
    vst1q_f32(y, b.v);
    for (int k = 0; k < 4; ++k)
        x[k] /= y[k];
    return {vld1q_f32(x)};
}
TESSALINE_LANE Float4 operator-(Float4 a) { return {vnegq_f32(a.v)}; }
TESSALINE_LANE Mask4 operator<(Float4 a, Float4 b) { return {vcltq_f32(a.v, b.v)}; }
TESSALINE_LANE Mask4 operator<=(Float4 a, Float4 b) { return {vcleq_f32(a.v, b.v)}; }
TESSALINE_LANE Mask4 operator>(Float4 a, Float4 b) { return {vcgtq_f32(a.v, b.v)}; }
TESSALINE_LANE Mask4 operator>=(Float4 a, Float4 b) { return {vcgeq_f32(a.v, b.v)}; }
TESSALINE_LANE Mask4 operator&(Mask4 a, Mask4 b) { return {vandq_u32(a.v, b.v)}; }
TESSALINE_LANE Float4 select(Mask4 m, Float4 a, Float4 b) { return {vbslq_f32(m.v, a.v, b.v)}; }
TESSALINE_LANE Float4 keepOrZero(Mask4 m, Float4 a)
{
    return {vreinterpretq_f32_u32(vandq_u32(m.v, vreinterpretq_u32_f32(a.v)))};
}
TESSALINE_LANE Float4 abs(Float4 a) { return {vabsq_f32(a.v)}; }
TESSALINE_LANE Float4 copysign(Float4 magnitude, Float4 sign)
{
    return {vbslq_f32(vdupq_n_u32(0x80000000u), sign.v, magnitude.v)};
}
TESSALINE_LANE Float4 truncate(Float4 a) { return {vcvtq_f32_s32(vcvtq_s32_f32(a.v))}; }
TESSALINE_LANE Float4 maxOf(Float4 a, Float4 b) { return {vbslq_f32(vcgtq_f32(a.v, b.v), a.v, b.v)}; }
#else
struct Mask4 { bool v[4]; };
struct Float4 { float v[4]; };
#define TESSALINE_EACH4(expr) { expr(0), expr(1), expr(2), expr(3) }
TESSALINE_LANE Float4 splat4(float x) { return {{x, x, x, x}}; }
TESSALINE_LANE Float4 load4(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
TESSALINE_LANE Float4 set4(float a, float b, float c, float d) { return {{a, b, c, d}}; }
TESSALINE_LANE void store(float* p, Float4 x) { std::memcpy(p, x.v, sizeof x.v); }
#define TESSALINE_BINARY4(op, Result)                                                                             \
    TESSALINE_LANE Result operator op(Float4 a, Float4 b)                                                     \
    {                                                                                                           \
        return {{a.v[0] op b.v[0], a.v[1] op b.v[1], a.v[2] op b.v[2], a.v[3] op b.v[3]}};                      \
    }
TESSALINE_BINARY4(+, Float4)
TESSALINE_BINARY4(-, Float4)
TESSALINE_BINARY4(*, Float4)
TESSALINE_BINARY4(/, Float4)
TESSALINE_BINARY4(<, Mask4)
TESSALINE_BINARY4(<=, Mask4)
TESSALINE_BINARY4(>, Mask4)
TESSALINE_BINARY4(>=, Mask4)
#undef TESSALINE_BINARY4
TESSALINE_LANE Float4 operator-(Float4 a) { return {{-a.v[0], -a.v[1], -a.v[2], -a.v[3]}}; }
TESSALINE_LANE Mask4 operator&(Mask4 a, Mask4 b)
{
    return {{a.v[0] && b.v[0], a.v[1] && b.v[1], a.v[2] && b.v[2], a.v[3] && b.v[3]}};
}
TESSALINE_LANE Float4 select(Mask4 m, Float4 a, Float4 b)
{
    Float4 r;
    for (int k = 0; k < 4; ++k)
        r.v[k] = m.v[k] ? a.v[k] : b.v[k];
    return r;
}
TESSALINE_LANE Float4 keepOrZero(Mask4 m, Float4 a) { return select(m, a, splat4(0.0f)); }
TESSALINE_LANE Float4 abs(Float4 a)
{
    return {{std::fabs(a.v[0]), std::fabs(a.v[1]), std::fabs(a.v[2]), std::fabs(a.v[3])}};
}
TESSALINE_LANE Float4 copysign(Float4 m, Float4 s)
{
    Float4 r;
    for (int k = 0; k < 4; ++k)
        r.v[k] = std::copysign(m.v[k], s.v[k]);
    return r;
}
TESSALINE_LANE Float4 truncate(Float4 a)
{
    Float4 r;
    for (int k = 0; k < 4; ++k)
        r.v[k] = float(int32_t(a.v[k]));
    return r;
}
TESSALINE_LANE Float4 maxOf(Float4 a, Float4 b) { return select(a > b, a, b); }
#undef TESSALINE_EACH4
#endif

// ---- Four bit patterns of floats (the output stage's finite and silence tests) -------------------------------
#if defined(TESSALINE_LANES_SSE2)
struct Bits4 { __m128i v; };
TESSALINE_LANE Bits4 splatBits4(uint32_t x) { return {_mm_set1_epi32(int32_t(x))}; }
TESSALINE_LANE Bits4 loadBits4(const float* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
TESSALINE_LANE void store(float* p, Bits4 x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x.v); }
TESSALINE_LANE Bits4 operator&(Bits4 a, Bits4 b) { return {_mm_and_si128(a.v, b.v)}; }
// a & ~b
TESSALINE_LANE Bits4 andNot(Bits4 a, Bits4 b) { return {_mm_andnot_si128(b.v, a.v)}; }
// All ones where a < b, for patterns below 2^31 (the signed comparison then orders them as unsigned ones).
TESSALINE_LANE Bits4 below(Bits4 a, Bits4 b) { return {_mm_cmplt_epi32(a.v, b.v)}; }
#elif defined(TESSALINE_LANES_NEON)
struct Bits4 { uint32x4_t v; };
TESSALINE_LANE Bits4 splatBits4(uint32_t x) { return {vdupq_n_u32(x)}; }
TESSALINE_LANE Bits4 loadBits4(const float* p) { return {vreinterpretq_u32_f32(vld1q_f32(p))}; }
TESSALINE_LANE void store(float* p, Bits4 x) { vst1q_f32(p, vreinterpretq_f32_u32(x.v)); }
TESSALINE_LANE Bits4 operator&(Bits4 a, Bits4 b) { return {vandq_u32(a.v, b.v)}; }
TESSALINE_LANE Bits4 andNot(Bits4 a, Bits4 b) { return {vbicq_u32(a.v, b.v)}; }
TESSALINE_LANE Bits4 below(Bits4 a, Bits4 b) { return {vcltq_u32(a.v, b.v)}; }
#else
struct Bits4 { uint32_t v[4]; };
TESSALINE_LANE Bits4 splatBits4(uint32_t x) { return {{x, x, x, x}}; }
TESSALINE_LANE Bits4 loadBits4(const float* p)
{
    Bits4 r;
    std::memcpy(r.v, p, sizeof r.v);
    return r;
}
TESSALINE_LANE void store(float* p, Bits4 x) { std::memcpy(p, x.v, sizeof x.v); }
TESSALINE_LANE Bits4 operator&(Bits4 a, Bits4 b)
{
    return {{a.v[0] & b.v[0], a.v[1] & b.v[1], a.v[2] & b.v[2], a.v[3] & b.v[3]}};
}
TESSALINE_LANE Bits4 andNot(Bits4 a, Bits4 b)
{
    return {{a.v[0] & ~b.v[0], a.v[1] & ~b.v[1], a.v[2] & ~b.v[2], a.v[3] & ~b.v[3]}};
}
TESSALINE_LANE Bits4 below(Bits4 a, Bits4 b)
{
    Bits4 r;
    for (int k = 0; k < 4; ++k)
        r.v[k] = a.v[k] < b.v[k] ? 0xFFFFFFFFu : 0u;
    return r;
}
#endif

// ---- Two floats: a left and a right channel side by side -------------------------------------------------------
#if defined(TESSALINE_LANES_SSE2)
struct Float2 { __m128 v; };  // the upper two lanes hold zeros and are never read
TESSALINE_LANE Float2 pairOf(float left, float right) { return {_mm_setr_ps(left, right, 0.0f, 0.0f)}; }
TESSALINE_LANE Float2 splat2(float x) { return {_mm_setr_ps(x, x, 0.0f, 0.0f)}; }
TESSALINE_LANE Float2 operator+(Float2 a, Float2 b) { return {_mm_add_ps(a.v, b.v)}; }
TESSALINE_LANE Float2 operator-(Float2 a, Float2 b) { return {_mm_sub_ps(a.v, b.v)}; }
TESSALINE_LANE Float2 operator*(Float2 a, Float2 b) { return {_mm_mul_ps(a.v, b.v)}; }
TESSALINE_LANE Float2 half(Float2 a) { return {_mm_div_ps(a.v, _mm_set1_ps(2.0f))}; }
TESSALINE_LANE float left(Float2 a) { return _mm_cvtss_f32(a.v); }
TESSALINE_LANE float right(Float2 a) { return _mm_cvtss_f32(_mm_shuffle_ps(a.v, a.v, 1)); }
// Writes left to p[0] and right to p[1].
TESSALINE_LANE void store(float* p, Float2 a) { _mm_storel_pi(reinterpret_cast<__m64*>(p), a.v); }
TESSALINE_LANE Float2 operator*(Float2 a, float b) { return {_mm_mul_ps(a.v, _mm_set1_ps(b))}; }
// {a[0], b[0]} and {a[1], b[1]}: two consecutive frames of a left and a right channel as pairs.
TESSALINE_LANE void loadFramePairs(const float* a, const float* b, Float2& first, Float2& second)
{
    const __m128 x = _mm_unpacklo_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(a)),
                                     _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(b)));
    first = {_mm_movelh_ps(x, _mm_setzero_ps())};
    second = {_mm_movehl_ps(_mm_setzero_ps(), x)};
}
#elif defined(TESSALINE_LANES_NEON)
struct Float2 { float32x2_t v; };
TESSALINE_LANE Float2 pairOf(float left, float right) { return {vset_lane_f32(right, vdup_n_f32(left), 1)}; }
TESSALINE_LANE Float2 splat2(float x) { return {vdup_n_f32(x)}; }
TESSALINE_LANE Float2 operator+(Float2 a, Float2 b) { return {vadd_f32(a.v, b.v)}; }
TESSALINE_LANE Float2 operator-(Float2 a, Float2 b) { return {vsub_f32(a.v, b.v)}; }
TESSALINE_LANE Float2 operator*(Float2 a, Float2 b) { return {vmul_f32(a.v, b.v)}; }
// NEON has no division; x × 0.5 is the same correctly rounded value as x / 2.
TESSALINE_LANE Float2 half(Float2 a) { return {vmul_n_f32(a.v, 0.5f)}; }
TESSALINE_LANE float left(Float2 a) { return vget_lane_f32(a.v, 0); }
TESSALINE_LANE float right(Float2 a) { return vget_lane_f32(a.v, 1); }
TESSALINE_LANE void store(float* p, Float2 a) { vst1_f32(p, a.v); }
TESSALINE_LANE Float2 operator*(Float2 a, float b) { return {vmul_n_f32(a.v, b)}; }
TESSALINE_LANE void loadFramePairs(const float* a, const float* b, Float2& first, Float2& second)
{
    const float32x2x2_t pairs = vzip_f32(vld1_f32(a), vld1_f32(b));
    first = {pairs.val[0]};
    second = {pairs.val[1]};
}
#endif

// ---- Two floats as two scalars, in every build: a pair kernel's scalar instance ------------------------------------
// A kernel over a left and a right channel written once for Float2 also runs over FloatPair, which does each
// channel's scalar operation: the readable definition, the path where the lanes would not give the scalar results,
// and the back end of Float2 in the scalar build. `pairOf<T>` and `constant<T>` below make either.
struct FloatPair { float v[2]; };
TESSALINE_LANE FloatPair operator+(FloatPair a, FloatPair b) { return {{a.v[0] + b.v[0], a.v[1] + b.v[1]}}; }
TESSALINE_LANE FloatPair operator-(FloatPair a, FloatPair b) { return {{a.v[0] - b.v[0], a.v[1] - b.v[1]}}; }
TESSALINE_LANE FloatPair operator*(FloatPair a, FloatPair b) { return {{a.v[0] * b.v[0], a.v[1] * b.v[1]}}; }
TESSALINE_LANE FloatPair half(FloatPair a) { return {{a.v[0] / 2.0f, a.v[1] / 2.0f}}; }
TESSALINE_LANE float left(FloatPair a) { return a.v[0]; }
TESSALINE_LANE float right(FloatPair a) { return a.v[1]; }
TESSALINE_LANE void store(float* p, FloatPair a) { p[0] = a.v[0], p[1] = a.v[1]; }
TESSALINE_LANE FloatPair operator*(FloatPair a, float b) { return {{a.v[0] * b, a.v[1] * b}}; }

#if defined(TESSALINE_LANES_SCALAR)
using Float2 = FloatPair;
TESSALINE_LANE Float2 pairOf(float left, float right) { return {{left, right}}; }
TESSALINE_LANE Float2 splat2(float x) { return {{x, x}}; }
TESSALINE_LANE void loadFramePairs(const float* a, const float* b, Float2& first, Float2& second)
{
    first = pairOf(a[0], b[0]);
    second = pairOf(a[1], b[1]);
}
#endif

// ---- Two doubles: a left and a right channel side by side ------------------------------------------------------
#if defined(TESSALINE_LANES_SSE2)
struct Double2 { __m128d v; };
TESSALINE_LANE Double2 pairOf(double left, double right) { return {_mm_setr_pd(left, right)}; }
TESSALINE_LANE Double2 splat2(double x) { return {_mm_set1_pd(x)}; }
TESSALINE_LANE Double2 load2(const double* p) { return {_mm_loadu_pd(p)}; }
TESSALINE_LANE void store(double* p, Double2 a) { _mm_storeu_pd(p, a.v); }
TESSALINE_LANE Double2 operator+(Double2 a, Double2 b) { return {_mm_add_pd(a.v, b.v)}; }
TESSALINE_LANE Double2 operator-(Double2 a, Double2 b) { return {_mm_sub_pd(a.v, b.v)}; }
TESSALINE_LANE Double2 operator*(Double2 a, Double2 b) { return {_mm_mul_pd(a.v, b.v)}; }
TESSALINE_LANE double left(Double2 a) { return _mm_cvtsd_f64(a.v); }
TESSALINE_LANE double right(Double2 a) { return _mm_cvtsd_f64(_mm_unpackhi_pd(a.v, a.v)); }
// The floats of a pair widened, and a pair of doubles rounded to floats.
TESSALINE_LANE Double2 widen(Float2 a) { return {_mm_cvtps_pd(a.v)}; }
TESSALINE_LANE Float2 narrow(Double2 a) { return {_mm_cvtpd_ps(a.v)}; }
// Each lane rounded to float and back.
TESSALINE_LANE Double2 roundToFloat(Double2 a) { return {_mm_cvtps_pd(_mm_cvtpd_ps(a.v))}; }
#else
struct Double2 { double v[2]; };
TESSALINE_LANE Double2 pairOf(double left, double right) { return {{left, right}}; }
TESSALINE_LANE Double2 splat2(double x) { return {{x, x}}; }
TESSALINE_LANE Double2 load2(const double* p) { return {{p[0], p[1]}}; }
TESSALINE_LANE void store(double* p, Double2 a) { p[0] = a.v[0], p[1] = a.v[1]; }
TESSALINE_LANE Double2 operator+(Double2 a, Double2 b) { return {{a.v[0] + b.v[0], a.v[1] + b.v[1]}}; }
TESSALINE_LANE Double2 operator-(Double2 a, Double2 b) { return {{a.v[0] - b.v[0], a.v[1] - b.v[1]}}; }
TESSALINE_LANE Double2 operator*(Double2 a, Double2 b) { return {{a.v[0] * b.v[0], a.v[1] * b.v[1]}}; }
TESSALINE_LANE double left(Double2 a) { return a.v[0]; }
TESSALINE_LANE double right(Double2 a) { return a.v[1]; }
TESSALINE_LANE Double2 widen(Float2 a) { return {{double(left(a)), double(right(a))}}; }
TESSALINE_LANE Float2 narrow(Double2 a) { return pairOf(float(a.v[0]), float(a.v[1])); }
TESSALINE_LANE Double2 roundToFloat(Double2 a) { return {{double(float(a.v[0])), double(float(a.v[1]))}}; }
#endif

// ---- Two doubles compared and chosen, and the meeting of double, float and integer lanes (the chorus taps) ----
#if defined(TESSALINE_LANES_SSE2)
struct Mask2 { __m128d v; };
TESSALINE_LANE Mask2 operator<(Double2 a, Double2 b) { return {_mm_cmplt_pd(a.v, b.v)}; }
TESSALINE_LANE Mask2 operator>(Double2 a, Double2 b) { return {_mm_cmpgt_pd(a.v, b.v)}; }
TESSALINE_LANE Mask2 operator>=(Double2 a, Double2 b) { return {_mm_cmpge_pd(a.v, b.v)}; }
TESSALINE_LANE bool allOf(Mask2 a, Mask2 b)  // every lane of both masks set
{
    return (_mm_movemask_pd(a.v) & _mm_movemask_pd(b.v)) == 3;
}
TESSALINE_LANE Double2 select(Mask2 m, Double2 a, Double2 b)
{
    return {_mm_or_pd(_mm_and_pd(m.v, a.v), _mm_andnot_pd(m.v, b.v))};
}
TESSALINE_LANE Double2 abs(Double2 a) { return {_mm_andnot_pd(_mm_set1_pd(-0.0), a.v)}; }
TESSALINE_LANE Double2 copysign(Double2 magnitude, Double2 sign)
{
    const __m128d s = _mm_set1_pd(-0.0);
    return {_mm_or_pd(_mm_andnot_pd(s, magnitude.v), _mm_and_pd(s, sign.v))};
}
// double(int32_t(x)) in each lane, for |x| below 2^31.
TESSALINE_LANE Double2 truncate(Double2 a) { return {_mm_cvtepi32_pd(_mm_cvttpd_epi32(a.v))}; }
// {a0, b0} and {a1, b1}.
TESSALINE_LANE Double2 interleaveLow(Double2 a, Double2 b) { return {_mm_unpacklo_pd(a.v, b.v)}; }
TESSALINE_LANE Double2 interleaveHigh(Double2 a, Double2 b) { return {_mm_unpackhi_pd(a.v, b.v)}; }
// Four floats from two pairs, the pairs of four floats, four masks from two pairs of double masks.
TESSALINE_LANE Float4 join(Float2 low, Float2 high) { return {_mm_movelh_ps(low.v, high.v)}; }
TESSALINE_LANE Float2 lowHalf(Float4 a) { return {a.v}; }
TESSALINE_LANE Float2 highHalf(Float4 a) { return {_mm_movehl_ps(a.v, a.v)}; }
TESSALINE_LANE Mask4 join(Mask2 low, Mask2 high)
{
    return {_mm_shuffle_ps(_mm_castpd_ps(low.v), _mm_castpd_ps(high.v), _MM_SHUFFLE(2, 0, 2, 0))};
}
// Four 32-bit integers (positions in the delay lines).
struct Int4 { __m128i v; };
TESSALINE_LANE Int4 set4(int32_t a, int32_t b, int32_t c, int32_t d) { return {_mm_setr_epi32(a, b, c, d)}; }
TESSALINE_LANE Int4 splatInt4(int32_t x) { return {_mm_set1_epi32(x)}; }
TESSALINE_LANE Int4 operator+(Int4 a, Int4 b) { return {_mm_add_epi32(a.v, b.v)}; }
TESSALINE_LANE Int4 operator-(Int4 a, Int4 b) { return {_mm_sub_epi32(a.v, b.v)}; }
TESSALINE_LANE Int4 operator&(Int4 a, Int4 b) { return {_mm_and_si128(a.v, b.v)}; }
// int32_t(x) of each lane of two pairs, for |x| below 2^31.
TESSALINE_LANE Int4 truncateToInts(Double2 low, Double2 high)
{
    return {_mm_unpacklo_epi64(_mm_cvttpd_epi32(low.v), _mm_cvttpd_epi32(high.v))};
}
TESSALINE_LANE void store(uint32_t* p, Int4 a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a.v); }
#else
struct Mask2 { bool v[2]; };
TESSALINE_LANE Mask2 operator<(Double2 a, Double2 b) { return {{a.v[0] < b.v[0], a.v[1] < b.v[1]}}; }
TESSALINE_LANE Mask2 operator>(Double2 a, Double2 b) { return {{a.v[0] > b.v[0], a.v[1] > b.v[1]}}; }
TESSALINE_LANE Mask2 operator>=(Double2 a, Double2 b) { return {{a.v[0] >= b.v[0], a.v[1] >= b.v[1]}}; }
TESSALINE_LANE bool allOf(Mask2 a, Mask2 b) { return a.v[0] && a.v[1] && b.v[0] && b.v[1]; }
TESSALINE_LANE Double2 select(Mask2 m, Double2 a, Double2 b)
{
    return {{m.v[0] ? a.v[0] : b.v[0], m.v[1] ? a.v[1] : b.v[1]}};
}
TESSALINE_LANE Double2 abs(Double2 a) { return {{std::fabs(a.v[0]), std::fabs(a.v[1])}}; }
TESSALINE_LANE Double2 copysign(Double2 m, Double2 s)
{
    return {{std::copysign(m.v[0], s.v[0]), std::copysign(m.v[1], s.v[1])}};
}
TESSALINE_LANE Double2 truncate(Double2 a) { return {{double(int32_t(a.v[0])), double(int32_t(a.v[1]))}}; }
TESSALINE_LANE Double2 interleaveLow(Double2 a, Double2 b) { return {{a.v[0], b.v[0]}}; }
TESSALINE_LANE Double2 interleaveHigh(Double2 a, Double2 b) { return {{a.v[1], b.v[1]}}; }
TESSALINE_LANE Float4 join(Float2 low, Float2 high) { return set4(left(low), right(low), left(high), right(high)); }
TESSALINE_LANE Float2 lowHalf(Float4 a)
{
    float x[4];
    store(x, a);
    return pairOf(x[0], x[1]);
}
TESSALINE_LANE Float2 highHalf(Float4 a)
{
    float x[4];
    store(x, a);
    return pairOf(x[2], x[3]);
}
TESSALINE_LANE Mask4 join(Mask2 low, Mask2 high)
{
    const float one = 1.0f, zero = 0.0f;
    const Float4 m = set4(low.v[0] ? one : zero, low.v[1] ? one : zero, high.v[0] ? one : zero, high.v[1] ? one : zero);
    return m > splat4(0.5f);
}
struct Int4 { int32_t v[4]; };
TESSALINE_LANE Int4 set4(int32_t a, int32_t b, int32_t c, int32_t d) { return {{a, b, c, d}}; }
TESSALINE_LANE Int4 splatInt4(int32_t x) { return {{x, x, x, x}}; }
TESSALINE_LANE Int4 operator+(Int4 a, Int4 b)
{
    Int4 r;
    for (int k = 0; k < 4; ++k)
        r.v[k] = int32_t(uint32_t(a.v[k]) + uint32_t(b.v[k]));
    return r;
}
TESSALINE_LANE Int4 operator-(Int4 a, Int4 b)
{
    Int4 r;
    for (int k = 0; k < 4; ++k)
        r.v[k] = int32_t(uint32_t(a.v[k]) - uint32_t(b.v[k]));
    return r;
}
TESSALINE_LANE Int4 operator&(Int4 a, Int4 b)
{
    return {{a.v[0] & b.v[0], a.v[1] & b.v[1], a.v[2] & b.v[2], a.v[3] & b.v[3]}};
}
TESSALINE_LANE Int4 truncateToInts(Double2 low, Double2 high)
{
    return {{int32_t(low.v[0]), int32_t(low.v[1]), int32_t(high.v[0]), int32_t(high.v[1])}};
}
TESSALINE_LANE void store(uint32_t* p, Int4 a) { std::memcpy(p, a.v, sizeof a.v); }
#endif

// ---- Compiler vectors: four lanes in GCC's generic vector types ---------------------------------------------------
// For code compiled twice, once for AVX and once for the base instruction set (the x86 voice quads): the compiler
// maps each operator to the widest instructions the function is built for, and to plain scalars elsewhere, every
// lane doing the IEEE operation of its element type. Comparisons give VectorInts masks (-1 or 0 per lane).
typedef float VectorFloats __attribute__((vector_size(16)));
typedef double VectorDoubles __attribute__((vector_size(32)));
typedef int32_t VectorInts __attribute__((vector_size(16)));
typedef int64_t VectorMasks __attribute__((vector_size(32)));  // the masks of VectorDoubles
[[gnu::always_inline]] inline VectorFloats select(VectorInts m, VectorFloats a, VectorFloats b) { return m ? a : b; }
[[gnu::always_inline]] inline VectorFloats abs(VectorFloats a)
{
    return VectorFloats(VectorInts(a) & VectorInts{0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff});
}
[[gnu::always_inline]] inline VectorDoubles abs(VectorDoubles a)
{
    return VectorDoubles(VectorMasks(a) & VectorMasks{INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX});
}
[[gnu::always_inline]] inline VectorDoubles select(VectorMasks m, VectorDoubles a, VectorDoubles b)
{
    return m ? a : b;
}

// Rows of four lanes turned into columns: rows[i][k] becomes rows[k][i].
[[gnu::always_inline]] inline void transpose(VectorFloats (&rows)[4])
{
#if defined(TESSALINE_LANES_SSE2)
    __m128 r0 = rows[0], r1 = rows[1], r2 = rows[2], r3 = rows[3];
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    rows[0] = r0, rows[1] = r1, rows[2] = r2, rows[3] = r3;
#else
    VectorFloats t[4];
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            t[k][i] = rows[i][k];
    for (int i = 0; i < 4; ++i)
        rows[i] = t[i];
#endif
}

// Each lane's two adjacent floats, p[k][i[k]] into at and p[k][i[k] + 1] into next (a linear interpolation's two
// sample reads): on SSE2 one 64-bit load per lane and two shuffles instead of eight single loads and inserts.
[[gnu::always_inline]] inline void loadAdjacent(const float* const* p, VectorInts i, VectorFloats& at,
                                                VectorFloats& next)
{
#if defined(TESSALINE_LANES_SSE2)
    const auto pair = [](__m128 x, const float* q) { return _mm_loadl_pi(x, reinterpret_cast<const __m64*>(q)); };
    const auto pairHigh = [](__m128 x, const float* q) { return _mm_loadh_pi(x, reinterpret_cast<const __m64*>(q)); };
    const __m128 low = pairHigh(pair(_mm_setzero_ps(), p[0] + i[0]), p[1] + i[1]);   // at0 next0 at1 next1
    const __m128 high = pairHigh(pair(_mm_setzero_ps(), p[2] + i[2]), p[3] + i[3]);  // at2 next2 at3 next3
    at = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    next = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
#else
    for (int k = 0; k < 4; ++k) {
        at[k] = p[k][i[k]];
        next[k] = p[k][i[k] + 1];
    }
#endif
}

// ---- The scalar instances: a kernel written over a lane type also takes float and double ------------------------
TESSALINE_LANE float select(bool m, float a, float b) { return m ? a : b; }
TESSALINE_LANE double select(bool m, double a, double b) { return m ? a : b; }
TESSALINE_LANE float keepOrZero(bool m, float a) { return m ? a : 0.0f; }
TESSALINE_LANE float abs(float a) { return std::fabs(a); }
TESSALINE_LANE float copysign(float m, float s) { return std::copysign(m, s); }
TESSALINE_LANE float truncate(float a) { return float(int32_t(a)); }
TESSALINE_LANE float maxOf(float a, float b) { return a > b ? a : b; }
TESSALINE_LANE double roundToFloat(double a) { return double(float(a)); }

// A left and a right value in a pair kernel's type: a Float2 or a FloatPair.
template <class T>
TESSALINE_LANE T pairOf(float left, float right)
{
    if constexpr (std::is_same_v<T, FloatPair>)
        return {{left, right}};
    else
        return pairOf(left, right);
}

// A constant in a kernel's lane type: splat for the lanes, the value itself for a scalar.
template <class T>
TESSALINE_LANE T constant(float x)
{
    if constexpr (std::is_same_v<T, float>)
        return x;
    else if constexpr (std::is_same_v<T, FloatPair>)
        return {{x, x}};
    else if constexpr (std::is_same_v<T, Float4>)
        return splat4(x);
    else if constexpr (std::is_same_v<T, VectorFloats>)
        return VectorFloats{x, x, x, x};
    else
        return splat2(x);
}
template <class T>
TESSALINE_LANE T constant(double x)
{
    if constexpr (std::is_same_v<T, double>)
        return x;
    else if constexpr (std::is_same_v<T, VectorDoubles>)
        return VectorDoubles{x, x, x, x};
    else
        return splat2(x);
}

#undef TESSALINE_LANE

} // namespace tessaline::lanes
