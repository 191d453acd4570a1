// Four float lanes on x86-64 (SSE2) for the effects' memoryless loops: each lane does exactly the scalar operations.
#pragma once

#if defined(__SSE2__)
#define TESSALINE_FLOAT_LANES 1
#include <emmintrin.h>

namespace tessaline::lanes {

using Float4 = __m128;

inline Float4 splat(float x) { return _mm_set1_ps(x); }
inline Float4 load(const float* p) { return _mm_loadu_ps(p); }
inline void store(float* p, Float4 x) { _mm_storeu_ps(p, x); }
inline Float4 add(Float4 a, Float4 b) { return _mm_add_ps(a, b); }
inline Float4 sub(Float4 a, Float4 b) { return _mm_sub_ps(a, b); }
inline Float4 mul(Float4 a, Float4 b) { return _mm_mul_ps(a, b); }
inline Float4 div(Float4 a, Float4 b) { return _mm_div_ps(a, b); }
// mask ? a : b, lane by lane, for a mask from a comparison.
inline Float4 select(Float4 mask, Float4 a, Float4 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// roundExact (std::round) in each lane.
inline Float4 roundExact(Float4 x)
{
    const Float4 signBit = splat(-0.0f);
    const Float4 sign = _mm_and_ps(signBit, x);
    const Float4 fractional = _mm_cmplt_ps(_mm_andnot_ps(signBit, x), splat(8388608.0f));
    const Float4 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_and_ps(fractional, x)));
    const Float4 away = add(t, _mm_or_ps(sign, splat(1.0f)));
    const Float4 up = _mm_cmpge_ps(_mm_andnot_ps(signBit, sub(x, t)), splat(0.5f));
    const Float4 r = _mm_or_ps(_mm_andnot_ps(signBit, select(up, away, t)), sign);
    return select(fractional, r, x);
}

} // namespace tessaline::lanes
#endif
