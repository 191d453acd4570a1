// A left and a right float side by side in SIMD lanes (SSE2 on x86-64, NEON on ARM), for the effects that run both
// channels through the same serial arithmetic.
//
// Every operation is the IEEE single-precision operation of each lane, so a lane gives exactly the float the
// one-channel code gives. NEON always flushes subnormals to zero and rounds to nearest; the plug-in runs the audio
// path with flush-to-zero on, where the VFP instructions do the same.
#pragma once

#if defined(__SSE2__)
#include <xmmintrin.h>
#define TESSALINE_LANE_PAIR 1
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#define TESSALINE_LANE_PAIR 1
#endif

#if defined(TESSALINE_LANE_PAIR)
namespace tessaline::lanes {

#if defined(__SSE2__)
using Pair = __m128;  // the upper two lanes are unused (zero)
[[gnu::always_inline]] inline Pair pairOf(float left, float right) { return _mm_setr_ps(left, right, 0.0f, 0.0f); }
[[gnu::always_inline]] inline Pair splat(float v) { return _mm_setr_ps(v, v, 0.0f, 0.0f); }
[[gnu::always_inline]] inline Pair add(Pair a, Pair b) { return _mm_add_ps(a, b); }
[[gnu::always_inline]] inline Pair sub(Pair a, Pair b) { return _mm_sub_ps(a, b); }
[[gnu::always_inline]] inline Pair mul(Pair a, Pair b) { return _mm_mul_ps(a, b); }
[[gnu::always_inline]] inline Pair half(Pair a) { return _mm_div_ps(a, _mm_set1_ps(2.0f)); }
[[gnu::always_inline]] inline float left(Pair a) { return _mm_cvtss_f32(a); }
[[gnu::always_inline]] inline float right(Pair a) { return _mm_cvtss_f32(_mm_shuffle_ps(a, a, 1)); }
// Writes left to to[0] and right to to[1].
[[gnu::always_inline]] inline void store(float* to, Pair a) { _mm_storel_pi(reinterpret_cast<__m64*>(to), a); }
#else
using Pair = float32x2_t;
[[gnu::always_inline]] inline Pair pairOf(float left, float right) { return vset_lane_f32(right, vdup_n_f32(left), 1); }
[[gnu::always_inline]] inline Pair splat(float v) { return vdup_n_f32(v); }
[[gnu::always_inline]] inline Pair add(Pair a, Pair b) { return vadd_f32(a, b); }
[[gnu::always_inline]] inline Pair sub(Pair a, Pair b) { return vsub_f32(a, b); }
[[gnu::always_inline]] inline Pair mul(Pair a, Pair b) { return vmul_f32(a, b); }
// NEON has no division; x × 0.5 is the same correctly rounded value as x / 2.
[[gnu::always_inline]] inline Pair half(Pair a) { return vmul_n_f32(a, 0.5f); }
[[gnu::always_inline]] inline float left(Pair a) { return vget_lane_f32(a, 0); }
[[gnu::always_inline]] inline float right(Pair a) { return vget_lane_f32(a, 1); }
[[gnu::always_inline]] inline void store(float* to, Pair a) { vst1_f32(to, a); }
#endif

} // namespace tessaline::lanes
#endif
