// The voices' multi-mode state-variable filter: coefficients, drive and the per-sample filter of each type.
#pragma once

#include <cstdint>

#include "dsp/FastMath.h"
#include "dsp/Lanes.h"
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
template <class T>
struct SvfOutputs {
    T band, low;
};

// The coefficients of a stage in a lane type (the same in each lane, or one voice's in each).
template <class T>
struct SvfCoefficients {
    T a1, a2, a3, k;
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

template <class T>
[[gnu::always_inline]] inline void updateMemory(T& memory, T x) {
    memory = lanes::constant<T>(2.0) * x - memory;
}

// The step on a double (c a VoiceFilterState) or on lanes (c an SvfCoefficients of the lane type).
template <class T, class C>
[[gnu::always_inline]] inline SvfOutputs<T> svfStep(const C& c, T x, T& ic1, T& ic2) {
    const T e = x - ic2;
    const T band = c.a1 * ic1 + c.a2 * e;
    const T low = ic2 + c.a2 * ic1 + c.a3 * e;
    updateMemory(ic1, band);
    updateMemory(ic2, low);
    return {band, low};
}

// One channel's filter of one type, on a double or on lanes.
template <int32_t Type, class T, class C>
[[gnu::always_inline]] inline T filterChannel(const C& c, T x, T& ic1, T& ic2, T& s1, T& s2) {
    using lanes::constant;
    const SvfOutputs<T> o = svfStep(c, x, ic1, ic2);
    if constexpr (Type == kFilterLowPass) {
        return o.low;
    } else if constexpr (Type == kFilterLowPass24) {
        return svfStep(c, o.low, s1, s2).low;
    } else if constexpr (Type == kFilterBandPass) {
        return o.band;
    } else if constexpr (Type == kFilterHighPass) {
        return x - c.k * o.band - o.low;
    } else if constexpr (Type == kFilterNotch) {
        return o.low + (x - c.k * o.band - o.low);
    } else {
        static_assert(Type == kFilterVowel, "no filter for this type");
        return constant<T>(0.6) * o.band + constant<T>(0.8) * svfStep(c, o.band, s1, s2).band;
    }
}

// The drive of one sample or of lanes: softClip(gain × x) / normaliser.
template <class T>
[[gnu::always_inline]] inline T driveSample(T x, const FilterDrive& d) {
    return softClip(lanes::constant<T>(d.gain) * x) / lanes::constant<T>(d.normaliser);
}

// Drive (when Drive is set) and the filter of one type, on one stereo sample of a voice: with double lanes (SSE2)
// both channels at once, left in the low lane and right in the high one, each lane doing filterChannel's
// operations; otherwise a channel at a time.
template <int32_t Type, bool Drive>
[[gnu::always_inline]] inline void filterSample(VoiceFilterState& f, float& left, float& right, const FilterDrive& drive) {
    if constexpr (Drive) {
        left = driveSample(left, drive);
        right = driveSample(right, drive);
    }
    if constexpr (lanes::kSse2) {
        using namespace lanes;
        const SvfCoefficients<Double2> c{splat2(f.a1), splat2(f.a2), splat2(f.a3), splat2(f.k)};
        Double2 ic1 = load2(&f.ic1L), ic2 = load2(&f.ic2L), s1{}, s2{};
        if constexpr (Type == kFilterLowPass24 || Type == kFilterVowel)
            s1 = load2(&f.s1L), s2 = load2(&f.s2L);
        const Float2 out = narrow(filterChannel<Type>(c, widen(pairOf(left, right)), ic1, ic2, s1, s2));
        store(&f.ic1L, ic1);
        store(&f.ic2L, ic2);
        if constexpr (Type == kFilterLowPass24 || Type == kFilterVowel)
            store(&f.s1L, s1), store(&f.s2L, s2);
        left = lanes::left(out);
        right = lanes::right(out);
    } else {
        left = float(filterChannel<Type>(f, double(left), f.ic1L, f.ic2L, f.s1L, f.s2L));
        right = float(filterChannel<Type>(f, double(right), f.ic1R, f.ic2R, f.s1R, f.s2R));
    }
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
