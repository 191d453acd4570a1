// Output meters for the host's display: peak meters, a 12-band half-rate spectrum analyser, the pacing of the
// visual outputs and the values they last sent.
#include "engine/MeterState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "dsp/FastMath.h"
#include "dsp/Lanes.h"

namespace tessaline {
namespace {

constexpr double kPeakDecaySeconds = 0.3;
constexpr double kBandDecaySeconds = 0.18;
constexpr double kLowestBandHz = 40.0;
constexpr double kBandSpacingOctaves = 0.73;
constexpr double kHighestBandOfNyquist = 0.45;  // of the analyser's own Nyquist frequency
constexpr float kBandDamping = 0.625f;
constexpr double kBandWeightStep = 1.22;  // tilts the display towards the high bands
constexpr double kVisualIntervalSeconds = 0.033;
constexpr float kMeterRangeDb = 48.0f;
constexpr float kMeterFloor = 1e-6f;
constexpr float kTiny = 1e-20f;

float finiteOrSilence(float x) { return std::isfinite(x) ? x : 0.0f; }

// floor(((48 + 20 log10(max(a, 1e-6))) / 48) * steps + 0.5) within [0, steps], for any amplitude. The decibels
// are taken in double precision and rounded to single, like the meters: a sample at -24 dBFS then lands on its
// step on every target, not a rounding error below it.
int32_t levelStep(float amplitude, int32_t steps)
{
    const float db = float(20.0 * std::log10(double(std::max(amplitude, kMeterFloor))));
    const float v = std::floor((kMeterRangeDb + db) / kMeterRangeDb * float(steps) + 0.5f);
    if (!(v > 0.0f)) return 0;  // also a value that is not a number
    if (v >= float(steps)) return steps;
    return int32_t(v);
}

int32_t bitsOf(float x)
{
    int32_t i;
    std::memcpy(&i, &x, sizeof i);
    return i;
}

// level > envelope ? level : decayed, for the non-negative values an envelope follows. Their bit patterns order
// like the numbers, and an integer mask instead of a floating-point comparison lets the compiler vectorise the
// band loop while floating-point traps stay on.
float peakFollow(float level, float envelope, float decayed)
{
    const int32_t mask = -int32_t(bitsOf(level) > bitsOf(envelope));
    const int32_t chosen = (bitsOf(level) & mask) | (bitsOf(decayed) & ~mask);
    float out;
    std::memcpy(&out, &chosen, sizeof out);
    return out;
}

void analyse(AnalyserBands& b, float m, float decay)
{
    for (int32_t k = 0; k < kNumAnalyserBands; ++k) {
        const float e = m - b.ic2[k];
        const float band = e * b.a2[k] + b.ic1[k] * b.a1[k];
        const float low = b.ic2[k] + b.a2[k] * b.ic1[k] + b.a3[k] * e;
        b.ic1[k] = 2.0f * band - b.ic1[k];
        b.ic2[k] = 2.0f * low - b.ic2[k];
        b.envelope[k] = peakFollow(std::fabs(band), b.envelope[k], b.envelope[k] * decay);
    }
}

} // namespace

int32_t framesIn(double seconds, double sampleRate)
{
    const double frames = seconds * sampleRate;
    if (!(frames > 0.0)) return 0;  // also a rate that is not a number
    return frames >= double(INT32_MAX) ? INT32_MAX : int32_t(frames);
}

void MeterState::setUp(double rate)
{
    if (std::isfinite(rate) && rate > 0.0) sampleRate = rate;
    const double sr = sampleRate;
    peakL = peakR = 0.0f;
    peakDecay = float(std::exp(-1.0 / (sr * kPeakDecaySeconds)));
    // The analyser runs at half the sample rate.
    const double nyquist = sr / 2.0;
    for (int32_t k = 0; k < kNumAnalyserBands; ++k) {
        const double f = std::min(kLowestBandHz * std::exp2(kBandSpacingOctaves * k), kHighestBandOfNyquist * nyquist);
        const float g = float(std::tan(kPi * f / nyquist));
        bands.g[k] = g;
        bands.k[k] = kBandDamping;
        bands.a1[k] = 1.0f / (1.0f + g * (g + kBandDamping));
        bands.a2[k] = g * bands.a1[k];
        bands.a3[k] = g * bands.a2[k];
        bands.ic1[k] = bands.ic2[k] = bands.envelope[k] = 0.0f;
        bandWeight[k] = float(std::pow(kBandWeightStep, k));
    }
    bandDecay = float(std::exp(-1.0 / (nyquist * kBandDecaySeconds)));
    visualInterval = framesIn(kVisualIntervalSeconds, sr);
    visualCount = 0;
}

namespace {

// The meters over n frames, inlined into each instruction set's copy of the loop.
[[gnu::always_inline]] inline void measureFrames(MeterState& m, const float* left, const float* right, int32_t n)
{
    // Local copies: the compiler then knows no output sample aliases them and keeps them in registers.
    AnalyserBands b = m.bands;
    float pl = m.peakL, pr = m.peakR;
    const float pd = m.peakDecay, bd = m.bandDecay;
    auto peaks = [&](int32_t j) {
        const float l = std::fabs(finiteOrSilence(left[j]));
        const float r = std::fabs(finiteOrSilence(right[j]));
        pl = peakFollow(l, pl, pl * pd);
        pr = peakFollow(r, pr, pr * pd);
    };
    auto analyseFrame = [&](int32_t j) {
        analyse(b, (finiteOrSilence(left[j]) + finiteOrSilence(right[j])) * 0.5f, bd);
    };
    // Every second frame, counted across blocks, is analysed. The meters and the bands run in one loop, so
    // their independent chains of arithmetic overlap.
    int32_t j = 0;
    if (!m.analyserPhase) peaks(j++);
    for (; j + 1 < n; j += 2) {
        peaks(j);
        analyseFrame(j);
        peaks(j + 1);
    }
    if (j < n) {
        peaks(j);
        analyseFrame(j);
    }
    if ((n & 1) != 0) m.analyserPhase = !m.analyserPhase;
    m.bands = b;
    m.peakL = pl;
    m.peakR = pr;
}

void measureNarrow(MeterState& m, const float* left, const float* right, int32_t n) { measureFrames(m, left, right, n); }

#if defined(TESSALINE_LANES_SSE2)
// The same loop for processors with AVX2: the twelve bands then take one eight-lane and one four-lane step per
// analysed frame instead of three four-lane ones, each lane doing the same IEEE operations (no fused multiply-add:
// the build keeps floating-point contraction off).
[[gnu::target("avx2")]] void measureWide(MeterState& m, const float* left, const float* right, int32_t n)
{
    measureFrames(m, left, right, n);
}

bool metersWide()
{
    __builtin_cpu_init();  // the processor's features, in case this runs before the library's own start-up
    return __builtin_cpu_supports("avx2");
}
const bool kMetersWide = metersWide();
#endif

} // namespace

void MeterState::measure(const float* left, const float* right, int32_t n)
{
    if (left == nullptr || right == nullptr || n <= 0) return;
#if defined(TESSALINE_LANES_SSE2)
    if (kMetersWide)
        measureWide(*this, left, right, n);
    else
        measureNarrow(*this, left, right, n);
#else
    measureNarrow(*this, left, right, n);
#endif

    // Two samples near the float limit add up to infinity; such a band starts again from silence.
    for (int32_t k = 0; k < kNumAnalyserBands; ++k) {
        if (!std::isfinite(bands.ic1[k]) || !std::isfinite(bands.ic2[k]) || !std::isfinite(bands.envelope[k]))
            bands.ic1[k] = bands.ic2[k] = bands.envelope[k] = 0.0f;
    }
}

bool MeterState::pace(int32_t n)
{
    if (n > 0) visualCount = visualCount > INT32_MAX - n ? INT32_MAX : visualCount + n;
    if (visualCount < visualInterval) return false;
    visualCount = 0;  // the remainder is dropped
    return true;
}

int32_t MeterState::outputLevel() const
{
    return levelStep(std::max(peakL, peakR), kOutputLevelSteps);
}

int32_t MeterState::spectrumLevel(int32_t band) const
{
    if (band < 0 || band >= kNumAnalyserBands) return 0;
    const float h = bands.envelope[band] * bandWeight[band];
    return levelStep(2.0f * h, kSpectrumLevelSteps);
}

void MeterState::flushTiny()
{
    auto flush = [](float& x) {
        if (std::fabs(x) < kTiny) x = 0.0f;
    };
    if (peakL < kTiny) peakL = 0.0f;
    if (peakR < kTiny) peakR = 0.0f;
    for (int32_t k = 0; k < kNumAnalyserBands; ++k) {
        flush(bands.ic1[k]);
        flush(bands.ic2[k]);
        if (bands.envelope[k] < kTiny) bands.envelope[k] = 0.0f;
    }
}

void MeterState::forgetSent()
{
    std::fill(std::begin(sentSlot), std::end(sentSlot), kNotSent);
    sentNow = sentOrbit = sentArp = sentOut = kNotSent;
    std::fill(std::begin(sentSpec), std::end(sentSpec), kNotSent);
}

} // namespace tessaline
