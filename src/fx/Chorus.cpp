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

constexpr int32_t kMaximumStretch = 64;
constexpr int32_t kMinimumStretch = 8;  // below this the frame loop is as good

// One voice's tap on one line: the LFO at this phase sets the delay behind the newest sample.
[[gnu::always_inline]] inline float tap(const float* line, uint32_t mask, uint32_t newest, double maxDelay, double base,
                                        double depth, double phase)
{
    const float m = (fastSine(phase) + 1.0f) / 2.0f;
    return readFractional(line, mask, newest, std::clamp(base + depth * m, 0.0, maxDelay));
}

// The settings of one block's run, and the state it carries from frame to frame.
template <int Voices>
struct ChorusRun {
    float* lineL;
    float* lineR;
    uint32_t maskL, maskR;
    double maxDelayL, maxDelayR;
    double increment, rightOffset, base, depth, feedback;
    double voiceOffset[Voices];
    float wet;
    uint32_t writeL, writeR;
    double phase;
    float lastL, lastR;

    explicit ChorusRun(const Chorus& c)
        : lineL(const_cast<float*>(c.bufferL.samples.data())), lineR(const_cast<float*>(c.bufferR.samples.data())),
          maskL(c.bufferL.mask), maskR(c.bufferR.mask), maxDelayL(double(maskL) - 2.0),
          maxDelayR(double(maskR) - 2.0), increment(c.rate / c.sampleRate), rightOffset(c.width * 0.5),
          base(c.baseDelay), depth(c.depth), feedback(c.feedback), wet(c.wet), writeL(c.writeL),
          writeR(c.writeR), phase(c.phase), lastL(c.lastWetL), lastR(c.lastWetR)
    {
        for (int k = 0; k < Voices; ++k)
            voiceOffset[k] = c.voiceSpread * k * 0.5;
    }

    void store(Chorus& c) const
    {
        c.writeL = writeL;
        c.writeR = writeR;
        c.phase = phase;
        c.lastWetL = lastL;
        c.lastWetR = lastR;
    }

    void advancePhase()
    {
        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;
    }

    // Writes the frame (with the feedback of the previous frame's wet signal) and advances the write positions;
    // returns the positions just written.
    void write(float l, float r)
    {
        lineL[writeL] = float(l + lastL * feedback);
        lineR[writeR] = float(r + lastR * feedback);
        writeL = (writeL + 1u) & maskL;
        writeR = (writeR + 1u) & maskR;
    }

    // The frame's output from the voices' sum; keeps the wet signal for the next frame's feedback.
    void mix(float sumL, float sumR, float& left, float& right)
    {
        const float voiceCount = float(Voices);
        const float wetL = sumL / voiceCount, wetR = sumR / voiceCount;
        lastL = wetL;
        lastR = wetR;
        left = left + (wetL - left) * wet;
        right = right + (wetR - right) * wet;
    }

    void frames(float* left, float* right, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t newestL = writeL, newestR = writeR;
            write(left[i], right[i]);
            advancePhase();
            float sumL = 0.0f, sumR = 0.0f;
            for (int k = 0; k < Voices; ++k) {
                const double voicePhase = phase + voiceOffset[k];
                sumL += tap(lineL, maskL, newestL, maxDelayL, base, depth, voicePhase);
                sumR += tap(lineR, maskR, newestR, maxDelayR, base, depth, voicePhase + rightOffset);
            }
            mix(sumL, sumR, left[i], right[i]);
        }
    }

    // Every tap lies at least `stretch` samples behind the frame that reads it, so within a stretch no read
    // sees that stretch's own writes: the serial phases come first, then the taps of all its frames
    // (independent of each other), then the writes with their feedback. The same samples as frames().
    void stretches(float* left, float* right, int32_t n, int32_t stretch)
    {
        double phases[kMaximumStretch];
        float sumL[kMaximumStretch], sumR[kMaximumStretch];
        for (int32_t start = 0; start < n; start += stretch) {
            const int32_t m = std::min(n - start, stretch);
            for (int32_t i = 0; i < m; ++i) {
                advancePhase();
                phases[i] = phase;
                sumL[i] = sumR[i] = 0.0f;
            }
            for (int k = 0; k < Voices; ++k) {
                const double offset = voiceOffset[k];
                for (int32_t i = 0; i < m; ++i) {
                    const double voicePhase = phases[i] + offset;
                    const uint32_t at = uint32_t(i);
                    sumL[i] += tap(lineL, maskL, writeL + at, maxDelayL, base, depth, voicePhase);
                    sumR[i] += tap(lineR, maskR, writeR + at, maxDelayR, base, depth, voicePhase + rightOffset);
                }
            }
            for (int32_t i = 0; i < m; ++i) {
                write(left[start + i], right[start + i]);
                mix(sumL[i], sumR[i], left[start + i], right[start + i]);
            }
        }
    }
};

template <int Voices>
void runChorus(Chorus& c, float* left, float* right, int32_t n)
{
    ChorusRun<Voices> run(c);
    // The shortest delay any tap takes (the LFO only adds to the base), in whole samples.
    const double shortest = std::min(run.base, std::min(run.maxDelayL, run.maxDelayR));
    const int32_t stretch = shortest >= double(kMaximumStretch) ? kMaximumStretch : int32_t(shortest);
    if (stretch >= kMinimumStretch)
        run.stretches(left, right, n, stretch);
    else
        run.frames(left, right, n);
    run.store(c);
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
