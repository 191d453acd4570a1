// The effect chain: preparation, per-block update and the stage-by-stage block loop.
#include "fx/EffectChain.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/Lanes.h"

namespace tessaline {
namespace {

constexpr double kDefaultSampleRate = 44100.0;
constexpr double kMaximumSampleRate = 384000.0;  // bounds the line allocations

// A frame with a non-finite sample would poison every filter and line state behind it for good; it enters
// as silence instead. Then the level gain.
void applyLevel(float gain, float* left, float* right, int32_t n)
{
    int32_t i = 0;
    if (lanes::lanesExact()) {
        using namespace lanes;
        const Float4 gain4 = splat4(gain), largest = splat4(std::numeric_limits<float>::max());
        for (; i + 4 <= n; i += 4) {
            const Float4 l = load4(left + i), r = load4(right + i);
            // Finite means a magnitude of at most the largest float; a NaN compares false.
            const Mask4 finite = (abs(l) <= largest) & (abs(r) <= largest);
            store(left + i, keepOrZero(finite, l) * gain4);
            store(right + i, keepOrZero(finite, r) * gain4);
        }
    }
    for (; i < n; ++i) {
        float l = left[i], r = right[i];
        if (!std::isfinite(l) || !std::isfinite(r))
            l = r = 0.0f;
        left[i] = l * gain;
        right[i] = r * gain;
    }
}

} // namespace

void EffectChain::prepare(double rateHz)
{
    if (!(rateHz > 0.0) || !std::isfinite(rateHz))
        rateHz = kDefaultSampleRate;
    sampleRate = std::min(rateHz, kMaximumSampleRate);
    chorus.prepare(sampleRate);
    phaser.prepare(sampleRate);
    delay.prepare(sampleRate);
    reverb.prepare(sampleRate);
    output.prepare(sampleRate);
    clear();
    spare.allocateLike(lines());
    prepared = true;
}

SpareLines::Lines EffectChain::lines()
{
    return {&chorus.bufferL, &chorus.bufferR, &delay.lines, &reverb.combLines, &reverb.allPassLines,
            &reverb.preDelayLine};
}

void EffectChain::clear()
{
    for (DelayBuffer* line : lines()) line->clear();
    clearStates();
}

void EffectChain::clearWithSpareLines()
{
    if (!spare.swapInto(lines()))
        for (DelayBuffer* line : lines()) line->clear();
    clearStates();
}

void EffectChain::clearStates()
{
    drive.clear();
    crush.clear();
    chorus.clearState();
    phaser.clear();
    delay.clearState();
    reverb.clearState();
    output.clear();
    delayThrow = 0.0f;
    delayStartFrame = kNoFrame;
}

void EffectChain::update(const EngineSettings& s, double tempo)
{
    levelGain = s.level;
    drive.update(s, sampleRate);
    crush.update(s, sampleRate);
    chorus.update(s);
    phaser.update(s);
    delay.update(s, tempo, delayThrow);
    delayStartFrame = delay.on ? 0 : kNoFrame;
    reverb.update(s);
    output.update(s);
}

void EffectChain::throwDelay(int32_t frame)
{
    delayThrow = 1.0f;
    delayStartFrame = std::min(delayStartFrame, std::max(frame, 0));
}

void EffectChain::process(float* left, float* right, int32_t n)
{
    if (n <= 0)
        return;
    if (!prepared) {
        std::fill(left, left + n, 0.0f);
        std::fill(right, right + n, 0.0f);
        return;
    }
    applyLevel(levelGain, left, right, n);
    if (drive.on)
        drive.process(left, right, n);
    if (crush.on)
        crush.process(left, right, n);
    if (chorus.on)
        chorus.process(left, right, n);
    if (phaser.on)
        phaser.process(left, right, n);
    // A throw written straight into delayThrow before this call counts from the first frame.
    const int32_t delayStart = delayStartFrame == kNoFrame && delayThrow > 0.01f ? 0 : delayStartFrame;
    if (delayStart < n)
        delay.process(left + delayStart, right + delayStart, n - delayStart);
    if (reverb.on)
        reverb.process(left, right, n);
    output.process(left, right, n);
}

} // namespace tessaline
