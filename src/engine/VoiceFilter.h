// The voices' multi-mode state-variable filter: coefficients, drive and the per-sample filter of each type.
#pragma once

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dsp/FastMath.h"
#include "engine/Voice.h"

namespace tessaline {

// `filterType` choice indices.
enum FilterType : int32_t {
    kFilterOff = 0,
    kFilterLowPass = 1,
    kFilterLowPass24 = 2,
    kFilterBandPass = 3,
    kFilterHighPass = 4,
    kFilterNotch = 5,
    kFilterVowel = 6,
};
constexpr int32_t kNumFilterTypes = 7;

constexpr float kMaxCutoffFraction = 0.45f;  // of the sample rate
constexpr double kMinCutoffHz = 20.0;

// Drive in front of the filter: softClip(gain × x) / normaliser, gain = 1 + 6 × drive, normaliser = √gain.
struct FilterDrive {
    float gain = 1.0f;
    float normaliser = 1.0f;
};

FilterDrive filterDriveFor(float drive);

// Damping from the resonance: 2 at 0 (and below), 0.05 at 1 and above.
double filterDamping(float resonance);

// Cutoff limited to [20 Hz, 0.45 × rate], then the coefficients of a trapezoidal state-variable filter.
void setFilterCoefficients(VoiceFilterState& f, double cutoffHz, double k, double sampleRate);

// Clears the filter memories; the coefficients stay for the next update.
inline void clearFilterState(VoiceFilterState& f) {
    f.ic1L = f.ic2L = f.ic1R = f.ic2R = 0.0;
    f.s1L = f.s2L = f.s1R = f.s2R = 0.0;
}

// One step of a state-variable stage; returns band and low, and leaves x − k·band − low for the high output.
struct SvfOutputs {
    double band, low;
};

// memory = 2 × x − memory. On 32-bit ARM one VNMLS does it: it rounds the product (exact here) and then the sum of
// the product and the negated memory, the same two roundings as the multiplication and the subtraction.
[[gnu::always_inline]] inline void updateMemory(double& memory, double x) {
#if defined(__arm__) && defined(__ARM_FP)
    const double two = 2.0;
    __asm__("vnmls.f64 %P0, %P1, %P2" : "+w"(memory) : "w"(x), "w"(two));
#else
    memory = 2.0 * x - memory;
#endif
}

[[gnu::always_inline]] inline SvfOutputs svfStep(const VoiceFilterState& f, double x, double& ic1, double& ic2) {
    const double e = x - ic2;
    const double band = f.a1 * ic1 + f.a2 * e;
    const double low = ic2 + f.a2 * ic1 + f.a3 * e;
    updateMemory(ic1, band);
    updateMemory(ic2, low);
    return {band, low};
}

template <int32_t Type>
[[gnu::always_inline]] inline double filterChannel(const VoiceFilterState& f, double x, double& ic1, double& ic2, double& s1, double& s2) {
    const SvfOutputs o = svfStep(f, x, ic1, ic2);
    if constexpr (Type == kFilterLowPass) {
        return o.low;
    } else if constexpr (Type == kFilterLowPass24) {
        return svfStep(f, o.low, s1, s2).low;
    } else if constexpr (Type == kFilterBandPass) {
        return o.band;
    } else if constexpr (Type == kFilterHighPass) {
        return x - f.k * o.band - o.low;
    } else if constexpr (Type == kFilterNotch) {
        return o.low + (x - f.k * o.band - o.low);
    } else {
        static_assert(Type == kFilterVowel, "no filter for this type");
        return 0.6 * o.band + 0.8 * svfStep(f, o.band, s1, s2).band;
    }
}

#if defined(__SSE2__)
// Both channels at once, left in the low lane and right in the high one: every lane does exactly the double
// operation of filterChannel, in the same order, so the results are the same bit for bit.
struct SvfPair {
    __m128d band, low;
};

[[gnu::always_inline]] inline SvfPair svfStepPair(const VoiceFilterState& f, __m128d x, double* ic1, double* ic2) {
    const __m128d a1 = _mm_set1_pd(f.a1), a2 = _mm_set1_pd(f.a2), a3 = _mm_set1_pd(f.a3), two = _mm_set1_pd(2.0);
    const __m128d c1 = _mm_loadu_pd(ic1), c2 = _mm_loadu_pd(ic2);
    const __m128d e = _mm_sub_pd(x, c2);
    const __m128d band = _mm_add_pd(_mm_mul_pd(a1, c1), _mm_mul_pd(a2, e));
    const __m128d low = _mm_add_pd(_mm_add_pd(c2, _mm_mul_pd(a2, c1)), _mm_mul_pd(a3, e));
    _mm_storeu_pd(ic1, _mm_sub_pd(_mm_mul_pd(two, band), c1));
    _mm_storeu_pd(ic2, _mm_sub_pd(_mm_mul_pd(two, low), c2));
    return {band, low};
}

template <int32_t Type>
[[gnu::always_inline]] inline __m128d filterPair(VoiceFilterState& f, __m128d x) {
    const SvfPair o = svfStepPair(f, x, &f.ic1L, &f.ic2L);
    if constexpr (Type == kFilterLowPass) {
        return o.low;
    } else if constexpr (Type == kFilterLowPass24) {
        return svfStepPair(f, o.low, &f.s1L, &f.s2L).low;
    } else if constexpr (Type == kFilterBandPass) {
        return o.band;
    } else if constexpr (Type == kFilterHighPass) {
        return _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(_mm_set1_pd(f.k), o.band)), o.low);
    } else if constexpr (Type == kFilterNotch) {
        return _mm_add_pd(o.low, _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(_mm_set1_pd(f.k), o.band)), o.low));
    } else {
        static_assert(Type == kFilterVowel, "no filter for this type");
        return _mm_add_pd(_mm_mul_pd(_mm_set1_pd(0.6), o.band),
                          _mm_mul_pd(_mm_set1_pd(0.8), svfStepPair(f, o.band, &f.s1L, &f.s2L).band));
    }
}
#endif

// Drive (when Drive is set) and the filter of one type, on one stereo sample of a voice.
template <int32_t Type, bool Drive>
[[gnu::always_inline]] inline void filterSample(VoiceFilterState& f, float& left, float& right, const FilterDrive& drive) {
    if constexpr (Drive) {
        left = softClip(drive.gain * left) / drive.normaliser;
        right = softClip(drive.gain * right) / drive.normaliser;
    }
#if defined(__SSE2__)
    const __m128d y = filterPair<Type>(f, _mm_cvtps_pd(_mm_setr_ps(left, right, 0.0f, 0.0f)));
    const __m128 out = _mm_cvtpd_ps(y);
    left = _mm_cvtss_f32(out);
    right = _mm_cvtss_f32(_mm_shuffle_ps(out, out, 1));
#else
    left = float(filterChannel<Type>(f, double(left), f.ic1L, f.ic2L, f.s1L, f.s2L));
    right = float(filterChannel<Type>(f, double(right), f.ic1R, f.ic2R, f.s1R, f.s2R));
#endif
}

// Member-by-member copies of a filter (a whole-record copy may become a library call); the loops below work on
// local copies, which the compiler keeps in registers.
inline void copyFilter(VoiceFilterState& to, const VoiceFilterState& from) {
    to.ic1L = from.ic1L, to.ic2L = from.ic2L, to.ic1R = from.ic1R, to.ic2R = from.ic2R;
    to.s1L = from.s1L, to.s2L = from.s2L, to.s1R = from.s1R, to.s2R = from.s2R;
    to.a1 = from.a1, to.a2 = from.a2, to.a3 = from.a3, to.k = from.k;
}

// Drive and filter over n consecutive stereo samples of one voice, with the coefficients held: exactly n calls of
// filterSample.
template <int32_t Type, bool Drive>
inline void filterSpan(VoiceFilterState& f, float* __restrict left, float* __restrict right, int32_t n,
                       const FilterDrive& drive) {
    VoiceFilterState s;
    copyFilter(s, f);
    const FilterDrive d = drive;
    for (int32_t j = 0; j < n; ++j) filterSample<Type, Drive>(s, left[j], right[j], d);
    copyFilter(f, s);
}

// The same with the type and drive chosen at run time (tests and one-off use; the voice loop uses the template).
void filterSample(VoiceFilterState& f, float& left, float& right, int32_t type, float drive);

} // namespace tessaline
