// Stereo feedback delay: division table, per-block times and gains, and the line loop.
#include "fx/StereoDelay.h"
#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>

#include "dsp/Lanes.h"

namespace tessaline {

const double kDelayDivisionBeats[kNumDelayDivisions] = {
    1.0 / 8, 1.0 / 6, 1.0 / 4, 3.0 / 8, 1.0 / 3, 1.0 / 2, 3.0 / 4, 2.0 / 3, 1.0, 1.5, 2.0, 4.0,
};

namespace {

constexpr double kMinimumSeconds = 0.01;
constexpr double kMinimumLineSeconds = 0.001;
constexpr float kMaximumFeedback = 0.95f;
constexpr float kThrowWet = 0.35f;
constexpr float kThrowDecay = 0.98f;     // per update
constexpr float kThrowThreshold = 0.01f;

// A read of the lines `delay` samples behind the newest, split as readFractional splits it: between the sample
// floor(delay) behind and the one before it, by the fraction.
struct LineTap {
    uint32_t whole;
    float fraction;
};

LineTap lineTap(double delay) { return {uint32_t(delay), float(delay - double(uint32_t(delay)))}; }

// Both lines over a pair type T: lanes::Float2, left in one lane and right in the other, or lanes::FloatPair,
// each channel's own scalar operations (the definition).
template <bool PingPong, class T>
void runLines(StereoDelay& d, float* left, float* right, int32_t n)
{
    float* lines = d.lines.samples.data();
    const uint32_t mask = d.lineMask;
    // Read delay samples behind the write position: the newest sample is one behind it.
    const LineTap tapL = lineTap(std::clamp(d.delayL - 1.0, 0.0, double(mask) - 2.0));
    const LineTap tapR = lineTap(std::clamp(d.delayR - 1.0, 0.0, double(mask) - 2.0));
    const T coefficient = lanes::constant<T>(d.toneCoefficient);
    const T fraction = lanes::pairOf<T>(tapL.fraction, tapR.fraction);
    const T fb = lanes::pairOf<T>(d.feedbackL, d.feedbackR), wet = lanes::pairOf<T>(d.wetL, d.wetR);
    T tone = lanes::pairOf<T>(d.toneL, d.toneR);
    uint32_t write = d.write;
    for (int32_t i = 0; i < n; ++i) {
        const float l = left[i], r = right[i];
        const T x = lanes::pairOf<T>(l, r);
        const T in = PingPong ? lanes::constant<T>((l + r) / 2.0f) : x;
        tone = tone + (in - tone) * coefficient;
        const uint32_t newest = write - 1u;
        const T a = lanes::pairOf<T>(lines[2 * ((newest - tapL.whole) & mask)],
                                     lines[2 * ((newest - tapR.whole) & mask) + 1]);
        const T b = lanes::pairOf<T>(lines[2 * ((newest - tapL.whole - 1u) & mask)],
                                     lines[2 * ((newest - tapR.whole - 1u) & mask) + 1]);
        const T echo = a + (b - a) * fraction;
        lanes::store(lines + 2 * write, tone + echo * fb);
        write = (write + 1u) & mask;
        const T out = x + echo * wet;
        left[i] = lanes::left(out);
        right[i] = lanes::right(out);
    }
    d.toneL = lanes::left(tone);
    d.toneR = lanes::right(tone);
    d.write = write;
}

// The SSE2 lanes; on ARM, moving the taps and samples in and out of NEON lanes costs more than the pair saves.
template <bool PingPong>
void runDelay(StereoDelay& d, float* left, float* right, int32_t n)
{
    if constexpr (lanes::kSse2)
        runLines<PingPong, lanes::Float2>(d, left, right, n);
    else
        runLines<PingPong, lanes::FloatPair>(d, left, right, n);
}

} // namespace

DelayTimes delayTimes(const EngineSettings& s, double tempo)
{
    double t = s.delaySync ? kDelayDivisionBeats[std::clamp(s.delayTime, 0, kNumDelayDivisions - 1)] * 60.0 / tempo
                           : double(s.delayMs) / 1000.0;
    // fmin and fmax rather than a clamp: a tempo that is not a number must not become a delay that is not one.
    t = std::fmax(kMinimumSeconds, std::fmin(t, StereoDelay::kMaximumSeconds));
    const double right = s.delayPing ? std::min(1.5 * t, StereoDelay::kMaximumSeconds)
                                     : t * (1.0 + 0.25 * double(s.delaySpread));
    return {t, right};
}

void StereoDelay::prepare(double rateHz)
{
    sampleRate = rateHz;
    const uint32_t lineSize = nextPowerOfTwo(int64_t(rateHz * kBufferSeconds));
    lines.allocate(int64_t(lineSize) * 2);
    lineMask = lineSize - 1;
    write = 0;
}

void StereoDelay::clear()
{
    lines.clear();
    clearState();
}

void StereoDelay::clearState()
{
    write = 0;
    toneL = toneR = 0.0f;
}

void StereoDelay::update(const EngineSettings& s, double tempo, float& delayThrow)
{
    const DelayTimes times = delayTimes(s, tempo);
    feedbackL = feedbackR = std::clamp(s.delayFb / 100.0f, 0.0f, kMaximumFeedback);
    wetL = wetR = std::clamp(std::min(s.delayMix + kThrowWet * delayThrow, 1.0f), 0.0f, 1.0f);
    delayThrow *= kThrowDecay;
    delayL = std::max(times.left, kMinimumLineSeconds) * sampleRate;
    delayR = std::clamp(times.right, kMinimumLineSeconds, kMaximumSeconds) * sampleRate;
    toneCoefficient = float(1.0 - std::exp(-kTwoPi * 500.0 * std::pow(2.0, 5.0 * double(s.delayTone)) / sampleRate));
    pingPong = s.delayPing;
    on = s.delayMix > 0.001f || delayThrow > kThrowThreshold;
}

void StereoDelay::process(float* left, float* right, int32_t n)
{
    if (pingPong)
        runDelay<true>(*this, left, right, n);
    else
        runDelay<false>(*this, left, right, n);
}

} // namespace tessaline
