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

template <bool PingPong>
void runDelay(StereoDelay& d, float* left, float* right, int32_t n)
{
    float* lines = d.lines.samples.data();
    const uint32_t mask = d.lineMask;
    // Read delay samples behind the write position: the newest sample is one behind it.
    const LineTap tapL = lineTap(std::clamp(d.delayL - 1.0, 0.0, double(mask) - 2.0));
    const LineTap tapR = lineTap(std::clamp(d.delayR - 1.0, 0.0, double(mask) - 2.0));
    uint32_t write = d.write;
    if constexpr (lanes::kSse2) {
        // Left in one lane and right in the other, each doing exactly the scalar operations of the loop below. (On
        // ARM, moving the taps and samples in and out of NEON lanes costs more than the pair saves.)
        using lanes::Float2;
        const Float2 coefficient = lanes::splat2(d.toneCoefficient);
        const Float2 fraction = lanes::pairOf(tapL.fraction, tapR.fraction);
        const Float2 fb = lanes::pairOf(d.feedbackL, d.feedbackR), wet = lanes::pairOf(d.wetL, d.wetR);
        Float2 tone = lanes::pairOf(d.toneL, d.toneR);
        for (int32_t i = 0; i < n; ++i) {
            const float l = left[i], r = right[i];
            const Float2 x = lanes::pairOf(l, r);
            const Float2 in = PingPong ? lanes::splat2((l + r) / 2.0f) : x;
            tone = tone + (in - tone) * coefficient;
            const uint32_t newest = write - 1u;
            const Float2 a = lanes::pairOf(lines[2 * ((newest - tapL.whole) & mask)],
                                           lines[2 * ((newest - tapR.whole) & mask) + 1]);
            const Float2 b = lanes::pairOf(lines[2 * ((newest - tapL.whole - 1u) & mask)],
                                           lines[2 * ((newest - tapR.whole - 1u) & mask) + 1]);
            const Float2 echo = a + (b - a) * fraction;
            lanes::store(lines + 2 * write, tone + echo * fb);
            write = (write + 1u) & mask;
            const Float2 out = x + echo * wet;
            left[i] = lanes::left(out);
            right[i] = lanes::right(out);
        }
        d.toneL = lanes::left(tone);
        d.toneR = lanes::right(tone);
    } else {
        const float coefficient = d.toneCoefficient;
        const float fbL = d.feedbackL, fbR = d.feedbackR, wetL = d.wetL, wetR = d.wetR;
        float toneL = d.toneL, toneR = d.toneR;
        for (int32_t i = 0; i < n; ++i) {
            const float l = left[i], r = right[i];
            float inL = l, inR = r;
            if constexpr (PingPong)
                inL = inR = (l + r) / 2.0f;
            toneL += (inL - toneL) * coefficient;
            toneR += (inR - toneR) * coefficient;
            const uint32_t newest = write - 1u;
            const float aL = lines[2 * ((newest - tapL.whole) & mask)];
            const float bL = lines[2 * ((newest - tapL.whole - 1u) & mask)];
            const float aR = lines[2 * ((newest - tapR.whole) & mask) + 1];
            const float bR = lines[2 * ((newest - tapR.whole - 1u) & mask) + 1];
            const float echoL = aL + (bL - aL) * tapL.fraction;
            const float echoR = aR + (bR - aR) * tapR.fraction;
            lines[2 * write] = toneL + echoL * fbL;
            lines[2 * write + 1] = toneR + echoR * fbR;
            write = (write + 1u) & mask;
            left[i] = l + echoL * wetL;
            right[i] = r + echoR * wetR;
        }
        d.toneL = toneL;
        d.toneR = toneR;
    }
    d.write = write;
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
