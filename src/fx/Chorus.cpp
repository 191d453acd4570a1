// Chorus: mode table, per-block settings and the voice loop chosen per block by the voice count.
#include "fx/Chorus.h"

#include <algorithm>

#include "engine/FastMath.h"

namespace tessaline {

const ChorusModeInfo kChorusModes[kNumChorusModes] = {
    {0.015, 0.004, 2, 0.0f, 1.0f, false},   // "Chorus"
    {0.012, 0.006, 3, 0.0f, 1.0f, false},   // "Ensemble"
    {0.0015, 0.003, 1, 0.3f, 0.6f, false},  // "Flanger"
    {0.004, 0.003, 1, 0.0f, 1.0f, true},    // "Vibrato"
    {0.025, 0.0015, 2, 0.0f, 1.0f, false},  // "Doubler"
};

namespace {

constexpr float kWetScale = 0.6f;
constexpr double kMinimumRate = 0.001, kMaximumRate = 60.0;  // Hz
constexpr double kMaximumFeedback = 0.95;

template <int Voices>
void runChorus(Chorus& c, float* left, float* right, int32_t n)
{
    float* lineL = c.bufferL.samples.data();
    float* lineR = c.bufferR.samples.data();
    const uint32_t maskL = c.bufferL.mask, maskR = c.bufferR.mask;
    const double maxDelayL = double(maskL) - 2.0, maxDelayR = double(maskR) - 2.0;
    const double increment = c.rate / c.sampleRate;
    const double rightOffset = c.width * 0.5;
    const double base = c.baseDelay, depth = c.depth, feedback = c.feedback;
    double voiceOffset[Voices];
    for (int k = 0; k < Voices; ++k)
        voiceOffset[k] = c.voiceSpread * k * 0.5;
    const float wet = c.wet;
    const float voiceCount = float(Voices);
    uint32_t writeL = c.writeL, writeR = c.writeR;
    double phase = c.phase;
    float lastL = c.lastWetL, lastR = c.lastWetR;

    for (int32_t i = 0; i < n; ++i) {
        const float l = left[i], r = right[i];
        lineL[writeL] = float(l + lastL * feedback);
        lineR[writeR] = float(r + lastR * feedback);
        const uint32_t newestL = writeL, newestR = writeR;
        writeL = (writeL + 1u) & maskL;
        writeR = (writeR + 1u) & maskR;

        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;

        float sumL = 0.0f, sumR = 0.0f;
        for (int k = 0; k < Voices; ++k) {
            const double voicePhase = phase + voiceOffset[k];
            const float mL = (fastSine(voicePhase) + 1.0f) / 2.0f;
            const float mR = (fastSine(voicePhase + rightOffset) + 1.0f) / 2.0f;
            const double dL = base + depth * mL;
            const double dR = base + depth * mR;
            sumL += readFractional(lineL, maskL, newestL, std::clamp(dL, 0.0, maxDelayL));
            sumR += readFractional(lineR, maskR, newestR, std::clamp(dR, 0.0, maxDelayR));
        }
        const float wetL = sumL / voiceCount, wetR = sumR / voiceCount;
        lastL = wetL;
        lastR = wetR;
        left[i] = l + (wetL - l) * wet;
        right[i] = r + (wetR - r) * wet;
    }
    c.writeL = writeL;
    c.writeR = writeR;
    c.phase = phase;
    c.lastWetL = lastL;
    c.lastWetR = lastR;
}

} // namespace

void Chorus::prepare(double rateHz)
{
    sampleRate = rateHz;
    bufferL.allocate(int64_t(rateHz * kBufferSeconds));
    bufferR.allocate(int64_t(rateHz * kBufferSeconds));
    clear();
}

void Chorus::clear()
{
    bufferL.clear();
    bufferR.clear();
    writeL = writeR = 0;
    lastWetL = lastWetR = 0.0f;
}

void Chorus::update(const EngineSettings& s)
{
    const ChorusModeInfo& mode = kChorusModes[std::clamp(s.chorusMode, 0, kNumChorusModes - 1)];
    feedback = std::clamp(double(mode.feedbackOffset + mode.feedbackScale * s.chorusFb), -kMaximumFeedback,
                          kMaximumFeedback);
    const float mixWet = mode.wetOnly ? (s.chorusMix > 0.0f ? 1.0f : 0.0f) : kWetScale * s.chorusMix;
    wet = std::clamp(mixWet, 0.0f, 1.0f);
    rate = std::clamp(double(s.chorusRate), kMinimumRate, kMaximumRate);
    width = std::clamp(double(s.chorusWidth), 0.0, 1.0);
    voices = mode.voices;
    baseDelay = mode.baseSeconds * sampleRate;
    depth = std::clamp(mode.depthSeconds * (double(s.chorusDepth) + 0.3), 0.0, kMaximumDepthSeconds) * sampleRate;
    on = s.chorusMix > 0.001f;
}

void Chorus::process(float* left, float* right, int32_t n)
{
    switch (voices) {
    case 1: runChorus<1>(*this, left, right, n); break;
    case 2: runChorus<2>(*this, left, right, n); break;
    default: runChorus<3>(*this, left, right, n); break;
    }
}

} // namespace tessaline
