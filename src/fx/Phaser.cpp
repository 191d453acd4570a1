// Phaser: per-block settings, the coefficient update every 32 samples and the stage loop chosen per block.
#include "fx/Phaser.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "dsp/FastMath.h"
#include "dsp/Lanes.h"

namespace tessaline {
namespace {

constexpr double kStageSpacing = 0.12;      // each stage 12 % above the previous one
constexpr double kRightPhaseOffset = 0.25;  // right LFO a quarter cycle ahead
constexpr double kMinimumFrequency = 20.0, kMaximumFrequencyRatio = 0.45;

using lanes::Float2;

// The all-pass stages of one channel, or of both at once with left in one lane and right in the other.
template <int Stages, class T>
[[gnu::always_inline]] inline T allPassChain(T x, const T* c, T* state)
{
    for (int i = 0; i < Stages; ++i) {
        const T y = c[i] * x + state[i];
        state[i] = x - c[i] * y;
        x = y;
    }
    return x;
}

template <int Stages>
void loadCoefficients(const Phaser& p, Float2* c)
{
    for (int k = 0; k < Stages; ++k)
        c[k] = lanes::pairOf(p.coefficientL[k], p.coefficientR[k]);
}

[[gnu::always_inline]] inline void stepPhase(double& phase, double increment)
{
    phase += increment;
    if (phase >= 1.0)
        phase -= 1.0;
}

// One frame through both channels' chains in the lanes, with the feedback of the previous frame's output.
template <int Stages>
[[gnu::always_inline]] inline void framePair(float& left, float& right, const Float2* c, Float2* s, Float2& last,
                                             Float2 feedback, Float2 wet)
{
    const Float2 x = lanes::pairOf(left, right);
    last = allPassChain<Stages>(x + last * feedback, c, s);
    const Float2 y = x + (lanes::half(last + x) - x) * wet;
    left = lanes::left(y);
    right = lanes::right(y);
}

// The frames from i on that run before the next update (countdown of them, at most up to n), counted off.
[[gnu::always_inline]] inline int32_t framesBeforeUpdate(int32_t i, int32_t n, int32_t& countdown)
{
    const int32_t frames = std::min(n - i, countdown);
    countdown -= frames;
    return i + frames;
}

// The lanes where a call keeps few of them (NEON keeps 8 of its 32 double registers across a call, fewer than
// the 24 the stages' coefficients and states take): the update at its frame, and the frames up to the next one
// without a call, so that the chain stays in registers. The same samples as runPhaserLanes.
template <int Stages>
void runPhaserLanesBatched(Phaser& p, float* left, float* right, int32_t n)
{
    const double increment = p.rate / p.sampleRate;
    const Float2 feedback = lanes::splat2(p.feedback);
    const Float2 wet = lanes::splat2(std::min(2.0f * p.mix, 1.0f));
    // Local copies: the samples written below cannot then alias the filter state.
    Float2 c[Stages], s[Stages];
    loadCoefficients<Stages>(p, c);
    for (int k = 0; k < Stages; ++k)
        s[k] = lanes::pairOf(p.stateL[k], p.stateR[k]);
    double phase = p.phase;
    int32_t countdown = p.countdown;
    Float2 last = lanes::pairOf(p.lastL, p.lastR);
    for (int32_t i = 0; i < n;) {
        stepPhase(phase, increment);
        if (countdown < 1) {
            p.phase = phase;
            p.updateCoefficients();
            loadCoefficients<Stages>(p, c);
            countdown = Phaser::kCoefficientInterval - 1;
        } else {
            --countdown;
        }
        framePair<Stages>(left[i], right[i], c, s, last, feedback, wet);
        ++i;
        for (const int32_t end = framesBeforeUpdate(i, n, countdown); i < end; ++i) {
            stepPhase(phase, increment);
            framePair<Stages>(left[i], right[i], c, s, last, feedback, wet);
        }
    }
    for (int k = 0; k < Stages; ++k) {
        p.stateL[k] = lanes::left(s[k]);
        p.stateR[k] = lanes::right(s[k]);
    }
    p.phase = phase;
    p.countdown = countdown;
    p.lastL = lanes::left(last);
    p.lastR = lanes::right(last);
}

template <int Stages>
void runPhaserLanes(Phaser& p, float* left, float* right, int32_t n)
{
    const double increment = p.rate / p.sampleRate;
    const Float2 feedback = lanes::splat2(p.feedback);
    const Float2 wet = lanes::splat2(std::min(2.0f * p.mix, 1.0f));
    // Local copies: the samples written below cannot then alias the filter state.
    Float2 c[Stages], s[Stages];
    loadCoefficients<Stages>(p, c);
    for (int k = 0; k < Stages; ++k)
        s[k] = lanes::pairOf(p.stateL[k], p.stateR[k]);
    double phase = p.phase;
    int32_t countdown = p.countdown;
    Float2 last = lanes::pairOf(p.lastL, p.lastR);
    // After an update within the block, the next one's coefficients are worked out a piece per frame (the sweep
    // factors, then a stage at a time) at the phase it will have: the tangents then overlap the serial all-pass
    // chain instead of stalling it, and give exactly what the update would have computed.
    constexpr int32_t kNothingPending = -1, kReady = Stages + 1;
    float nextL[Stages], nextR[Stages];
    double nextPhase = 0.0, nextML = 1.0, nextMR = 1.0;
    int32_t pending = kNothingPending;  // 0: the sweep factors next; k > 0: stage k - 1 next
    for (int32_t i = 0; i < n; ++i) {
        stepPhase(phase, increment);
        if (countdown < 1) {
            if (pending == kReady) {
                std::copy_n(nextL, Stages, p.coefficientL);
                std::copy_n(nextR, Stages, p.coefficientR);
            } else {
                p.phase = phase;
                p.updateCoefficients();
            }
            loadCoefficients<Stages>(p, c);
            countdown = Phaser::kCoefficientInterval - 1;
            nextPhase = phase;
            for (int32_t k = 0; k < Phaser::kCoefficientInterval; ++k)
                stepPhase(nextPhase, increment);
            pending = 0;
        } else {
            --countdown;
        }
        framePair<Stages>(left[i], right[i], c, s, last, feedback, wet);
        if (pending == 0) {
            p.sweepFactors(nextPhase, nextML, nextMR);
            pending = 1;
        } else if (pending > 0 && pending < kReady) {
            nextL[pending - 1] = p.stageCoefficient(nextML, pending - 1);
            nextR[pending - 1] = p.stageCoefficient(nextMR, pending - 1);
            ++pending;
        }
    }
    for (int k = 0; k < Stages; ++k) {
        p.stateL[k] = lanes::left(s[k]);
        p.stateR[k] = lanes::right(s[k]);
    }
    p.phase = phase;
    p.countdown = countdown;
    p.lastL = lanes::left(last);
    p.lastR = lanes::right(last);
}

template <int Stages>
void runPhaserScalar(Phaser& p, float* left, float* right, int32_t n)
{
    const double increment = p.rate / p.sampleRate;
    const float feedback = p.feedback;
    const float wet = std::min(2.0f * p.mix, 1.0f);
    // Local copies: the samples written below cannot then alias the filter state.
    float cL[Stages], cR[Stages], sL[Stages], sR[Stages];
    std::copy_n(p.coefficientL, Stages, cL);
    std::copy_n(p.coefficientR, Stages, cR);
    std::copy_n(p.stateL, Stages, sL);
    std::copy_n(p.stateR, Stages, sR);
    double phase = p.phase;
    int32_t countdown = p.countdown;
    float lastL = p.lastL, lastR = p.lastR;
    // The frames up to the next update run without a call, so that the chain stays in registers.
    auto frame = [&](int32_t i) {
        const float l = left[i], r = right[i];
        lastL = allPassChain<Stages>(l + lastL * feedback, cL, sL);
        lastR = allPassChain<Stages>(r + lastR * feedback, cR, sR);
        left[i] = l + ((lastL + l) / 2.0f - l) * wet;
        right[i] = r + ((lastR + r) / 2.0f - r) * wet;
    };
    for (int32_t i = 0; i < n;) {
        stepPhase(phase, increment);
        if (countdown < 1) {
            p.phase = phase;
            p.updateCoefficients();
            std::copy_n(p.coefficientL, Stages, cL);
            std::copy_n(p.coefficientR, Stages, cR);
            countdown = Phaser::kCoefficientInterval - 1;
        } else {
            --countdown;
        }
        frame(i++);
        for (const int32_t end = framesBeforeUpdate(i, n, countdown); i < end; ++i) {
            stepPhase(phase, increment);
            frame(i);
        }
    }
    std::copy_n(sL, Stages, p.stateL);
    std::copy_n(sR, Stages, p.stateR);
    p.phase = phase;
    p.countdown = countdown;
    p.lastL = lastL;
    p.lastR = lastR;
}

// The lanes where they give the scalar results (lanesExact: always on SSE2, in the plug-in's mode on NEON): on
// SSE2 with the tangents spread over the frames, where the processor overlaps them with the chain; on NEON with
// the chain kept in registers between updates.
template <int Stages>
void runPhaser(Phaser& p, float* left, float* right, int32_t n)
{
    if (!lanes::lanesExact())
        runPhaserScalar<Stages>(p, left, right, n);
    else if constexpr (lanes::kNeon)
        runPhaserLanesBatched<Stages>(p, left, right, n);
    else
        runPhaserLanes<Stages>(p, left, right, n);
}

} // namespace

double Phaser::stageFrequency(double centreHz, double m, int32_t stage, double rateHz)
{
    double f = centreHz * m * (1.0 + kStageSpacing * stage);
    f = std::min(f, kMaximumFrequencyRatio * rateHz);
    if (f < kMinimumFrequency)
        f = kMinimumFrequency;
    return f;
}

float Phaser::allPassCoefficient(double frequency, double rateHz)
{
    const double w = std::tan(kPi * frequency / rateHz);
    return float((w - 1.0) / (w + 1.0));
}

void Phaser::sweepFactors(double atPhase, double& mL, double& mR) const
{
    mL = std::pow(2.0, depth * fastSine(atPhase) * 0.5);
    mR = std::pow(2.0, depth * fastSine(atPhase + kRightPhaseOffset) * 0.5);
}

float Phaser::stageCoefficient(double m, int32_t stage) const
{
    return allPassCoefficient(stageFrequency(centre, m, stage, sampleRate), sampleRate);
}

void Phaser::updateCoefficients()
{
    double mL, mR;
    sweepFactors(phase, mL, mR);
    for (int32_t i = 0; i < stages; ++i) {
        coefficientL[i] = stageCoefficient(mL, i);
        coefficientR[i] = stageCoefficient(mR, i);
    }
}

void Phaser::prepare(double rateHz)
{
    sampleRate = rateHz;
    clear();
}

void Phaser::clear()
{
    std::fill(std::begin(stateL), std::end(stateL), 0.0f);
    std::fill(std::begin(stateR), std::end(stateR), 0.0f);
    lastL = lastR = 0.0f;
}

void Phaser::update(const EngineSettings& s)
{
    rate = std::clamp(double(s.phaserRate), 0.001, 40.0);
    centre = std::clamp(double(s.phaserCentre), 40.0, 18000.0);
    depth = 4.0 * std::clamp(double(s.phaserDepth), 0.0, 1.0);
    feedback = std::clamp(s.phaserFb, -0.95f, 0.95f);
    stages = std::clamp(s.phaserPoles, 2, kMaxStages);
    mix = std::clamp(s.phaserMix, 0.0f, 1.0f);
    on = s.phaserMix > 0.001f;
}

void Phaser::process(float* left, float* right, int32_t n)
{
    switch (stages) {
    case 2: runPhaser<2>(*this, left, right, n); break;
    case 3: runPhaser<3>(*this, left, right, n); break;
    case 4: runPhaser<4>(*this, left, right, n); break;
    case 5: runPhaser<5>(*this, left, right, n); break;
    case 6: runPhaser<6>(*this, left, right, n); break;
    case 7: runPhaser<7>(*this, left, right, n); break;
    case 8: runPhaser<8>(*this, left, right, n); break;
    case 9: runPhaser<9>(*this, left, right, n); break;
    case 10: runPhaser<10>(*this, left, right, n); break;
    case 11: runPhaser<11>(*this, left, right, n); break;
    default: runPhaser<12>(*this, left, right, n); break;
    }
}

} // namespace tessaline
