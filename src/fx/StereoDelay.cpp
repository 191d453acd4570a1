// Stereo feedback delay: division table, per-block times and gains, and the line loop.
#include "fx/StereoDelay.h"
#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>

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

template <bool PingPong>
void runDelay(StereoDelay& d, float* left, float* right, int32_t n)
{
    float* lineL = d.bufferL.samples.data();
    float* lineR = d.bufferR.samples.data();
    const uint32_t maskL = d.bufferL.mask, maskR = d.bufferR.mask;
    // Read delay samples behind the write position: the newest sample is one behind it.
    const double readL = std::clamp(d.delayL - 1.0, 0.0, double(maskL) - 2.0);
    const double readR = std::clamp(d.delayR - 1.0, 0.0, double(maskR) - 2.0);
    const float coefficient = d.toneCoefficient;
    const float fbL = d.feedbackL, fbR = d.feedbackR, wetL = d.wetL, wetR = d.wetR;
    uint32_t writeL = d.writeL, writeR = d.writeR;
    float toneL = d.toneL, toneR = d.toneR;
    for (int32_t i = 0; i < n; ++i) {
        const float l = left[i], r = right[i];
        float inL = l, inR = r;
        if constexpr (PingPong)
            inL = inR = (l + r) / 2.0f;
        toneL += (inL - toneL) * coefficient;
        toneR += (inR - toneR) * coefficient;
        const float echoL = readFractional(lineL, maskL, writeL - 1u, readL);
        const float echoR = readFractional(lineR, maskR, writeR - 1u, readR);
        lineL[writeL] = toneL + echoL * fbL;
        lineR[writeR] = toneR + echoR * fbR;
        writeL = (writeL + 1u) & maskL;
        writeR = (writeR + 1u) & maskR;
        left[i] = l + echoL * wetL;
        right[i] = r + echoR * wetR;
    }
    d.writeL = writeL;
    d.writeR = writeR;
    d.toneL = toneL;
    d.toneR = toneR;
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
    bufferL.allocate(int64_t(rateHz * kBufferSeconds));
    bufferR.allocate(int64_t(rateHz * kBufferSeconds));
    writeL = writeR = 0;
}

void StereoDelay::clear()
{
    bufferL.clear();
    bufferR.clear();
    writeL = writeR = 0;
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
