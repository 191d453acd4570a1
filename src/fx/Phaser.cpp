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

// The kernels below run over a pair type T: lanes::Float2, left in one lane and right in the other, or
// lanes::FloatPair, each channel's own scalar operations (the definition, and the path where the lanes would not
// give its results).

// The all-pass stages of one channel, or of both at once.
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

template <int Stages, class T>
void loadCoefficients(const Phaser& p, T* c)
{
    for (int k = 0; k < Stages; ++k)
        c[k] = lanes::pairOf<T>(p.coefficientL[k], p.coefficientR[k]);
}

// The running state a kernel keeps in locals for a block: copied in at its start and back at its end. Local
// copies: the samples written in between cannot then alias the filter state.
template <int Stages, class T>
[[gnu::always_inline]] inline void loadState(const Phaser& p, T* c, T* s, T& last, double& phase,
                                             int32_t& countdown)
{
    loadCoefficients<Stages>(p, c);
    for (int k = 0; k < Stages; ++k)
        s[k] = lanes::pairOf<T>(p.stateL[k], p.stateR[k]);
    last = lanes::pairOf<T>(p.lastL, p.lastR);
    phase = p.phase;
    countdown = p.countdown;
}

template <int Stages, class T>
[[gnu::always_inline]] inline void storeState(Phaser& p, const T* s, T last, double phase, int32_t countdown)
{
    for (int k = 0; k < Stages; ++k) {
        p.stateL[k] = lanes::left(s[k]);
        p.stateR[k] = lanes::right(s[k]);
    }
    p.lastL = lanes::left(last);
    p.lastR = lanes::right(last);
    p.phase = phase;
    p.countdown = countdown;
}

[[gnu::always_inline]] inline void stepPhase(double& phase, double increment)
{
    phase += increment;
    if (phase >= 1.0)
        phase -= 1.0;
}

// One frame through both channels' chains, with the feedback of the previous frame's output.
template <int Stages, class T>
[[gnu::always_inline]] inline void framePair(float& left, float& right, const T* c, T* s, T& last, T feedback, T wet)
{
    const T x = lanes::pairOf<T>(left, right);
    last = allPassChain<Stages>(x + last * feedback, c, s);
    const T y = x + (lanes::half(last + x) - x) * wet;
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

// The update at its frame, and the frames up to the next one without a call, so that the chain stays in
// registers: the scalar definition, and the lanes where a call keeps few of them (NEON keeps 8 of its 32 double
// registers across a call, fewer than the 24 the stages' coefficients and states take).
template <int Stages, class T>
void runPhaserBatched(Phaser& p, float* left, float* right, int32_t n)
{
    const double increment = p.rate / p.sampleRate;
    const T feedback = lanes::constant<T>(p.feedback);
    const T wet = lanes::constant<T>(std::min(2.0f * p.mix, 1.0f));
    T c[Stages], s[Stages], last;
    double phase;
    int32_t countdown;
    loadState<Stages>(p, c, s, last, phase, countdown);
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
    storeState<Stages>(p, s, last, phase, countdown);
}

// The same samples as runPhaserBatched, with the next update's coefficients worked out a piece per frame.
template <int Stages>
void runPhaserPipelined(Phaser& p, float* left, float* right, int32_t n)
{
    using lanes::Float2;
    const double increment = p.rate / p.sampleRate;
    const Float2 feedback = lanes::constant<Float2>(p.feedback);
    const Float2 wet = lanes::constant<Float2>(std::min(2.0f * p.mix, 1.0f));
    Float2 c[Stages], s[Stages], last;
    double phase;
    int32_t countdown;
    loadState<Stages>(p, c, s, last, phase, countdown);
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
    storeState<Stages>(p, s, last, phase, countdown);
}

// The lanes where they give the scalar results (lanesExact: always on SSE2, in the plug-in's mode on NEON): on
// SSE2 with the tangents spread over the frames, where the processor overlaps them with the chain; on NEON with
// the chain kept in registers between updates.
template <int Stages>
void runPhaser(Phaser& p, float* left, float* right, int32_t n)
{
    if (!lanes::lanesExact())
        runPhaserBatched<Stages, lanes::FloatPair>(p, left, right, n);
    else if constexpr (lanes::kNeon)
        runPhaserBatched<Stages, lanes::Float2>(p, left, right, n);
    else
        runPhaserPipelined<Stages>(p, left, right, n);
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
