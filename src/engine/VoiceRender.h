// One output sample of one voice: glide, pitch modulation, interpolated read, envelopes, fade, filter and pan.
#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/Lanes.h"
#include "engine/Voice.h"
#include "engine/VoiceFilter.h"

namespace tessaline {

// Frames of a group: the voice filters and modulators update on a group's first frame, and a group renders voice by
// voice (spans, or quads of voices in lanes). Every per-group buffer is sized by it.
constexpr int32_t kGroupFrames = 16;

// What the per-sample voice path needs from the settings, computed outside the loops so that the path
// itself has no settings lookup and no transcendental function.
struct VoicePathConstants {
    double vibratoFactor = 1.0;       // 2^(vibrato amount / 12); exactly 1 without vibrato; every 16 frames
    double bendFactor = 1.0;          // 2^(bend × bend range / 12); exactly 1 without bend; per call
    int32_t vibratoDelaySamples = 0;  // vibrato starts after this many samples of a voice
    FilterDrive drive;
};

constexpr float kDecayEndDistance = 0.0001f;  // decay ends this close to the sustain level
constexpr float kReleaseEndLevel = 0.00001f;  // release ends below this level

// The step of each envelope stage, on one level or on lanes of levels: the next level, and whether the stage ends
// there (a bool, or a mask of the lanes). The envelope loops below (sample by sample, stage by stage over a span,
// and four voices in lanes) all step with these.
// Attack: up by the rate, ending at 1.
template <class T>
[[gnu::always_inline]] inline auto attackStep(T& level, T rate) {
    using namespace lanes;
    const T x = level + rate;
    const auto peak = x >= constant<T>(1.0f);
    level = select(peak, constant<T>(1.0f), x);
    return peak;
}

// Decay: towards the sustain level by the coefficient, ending on it once within kDecayEndDistance.
template <class T>
[[gnu::always_inline]] inline auto decayStep(T& level, T sustain, T coefficient) {
    using namespace lanes;
    const T x = sustain + (level - sustain) * coefficient;
    const auto reached = abs(x - sustain) < constant<T>(kDecayEndDistance);
    level = select(reached, sustain, x);
    return reached;
}

// Release: scaled by the coefficient, ending at 0 once below kReleaseEndLevel.
template <class T>
[[gnu::always_inline]] inline auto releaseStep(T& level, T coefficient) {
    using namespace lanes;
    const T x = level * coefficient;
    const auto silent = x < constant<T>(kReleaseEndLevel);
    level = select(silent, constant<T>(0.0f), x);
    return silent;
}

// Advances one envelope; returns false when it has finished (idle, or its release has decayed).
[[gnu::always_inline]] inline bool advanceEnvelope(int32_t& stage, float& level, float attackRate, float decayCoefficient, float sustain,
                            float releaseCoefficient) {
    switch (stage) {
    case kStageAttack:
        if (attackStep(level, attackRate)) stage = kStageDecay;
        return true;
    case kStageDecay:
        if (decayStep(level, sustain, decayCoefficient)) stage = kStageSustain;
        return true;
    case kStageSustain:
        level = sustain;
        return true;
    case kStageRelease:
        if (releaseStep(level, releaseCoefficient)) {
            stage = kStageIdle;
            return false;
        }
        return true;
    default:
        level = 0.0f;
        return false;
    }
}

// The first half of one sample of an active voice: glide and pitch, the interpolated read, the gate, both
// envelopes and the fade-in, giving the sample before the filter. Returns false when the voice has just ended
// (its read position left the sample or its amplitude envelope finished); it is then inactive.
[[gnu::always_inline]] inline bool voiceSource(Voice& v, float& outLeft, float& outRight, const VoicePathConstants& c) {
    if (v.increment != v.targetIncrement) v.increment += (v.targetIncrement - v.increment) * v.glideCoefficient;

    double rate = v.increment;
    if (v.samplesPlayed > c.vibratoDelaySamples) rate *= c.vibratoFactor;
    rate *= c.bendFactor;

    // A position below 0 has left the sample (truncation alone would read one extrapolated frame
    // between -1 and 0 on the way out of a reversed sample). The end is compared in double precision, before
    // the conversion, so a position far beyond any index cannot wrap into the sample.
    const Sample& s = *v.sample;
    if (!(v.position >= 0.0) || v.position >= double(s.frames - 1)) {
        v.active = false;
        return false;
    }
    const int32_t i = int32_t(v.position);
    const float f = float(v.position - double(i));
    const float* l = s.left.data() + i;
    const float* r = s.right.data() + i;
    float left = l[0] + (l[1] - l[0]) * f;
    float right = r[0] + (r[1] - r[0]) * f;

    v.samplesPlayed += 1;
    v.position += rate * double(v.direction);

    if (v.gate >= 1) {
        v.gate -= 1;
        if (v.gate == 0 && !v.released) {
            v.released = true;
            if (v.ampStage != kStageIdle) v.ampStage = kStageRelease;
            if (v.filterStage != kStageIdle) v.filterStage = kStageRelease;
        }
    }

    const bool sounding = advanceEnvelope(v.ampStage, v.ampLevel, v.attackRate, v.decayCoefficient, v.sustainLevel,
                                          v.releaseCoefficient);
    advanceEnvelope(v.filterStage, v.filterLevel, v.filterAttackRate, v.filterDecayCoefficient, v.filterSustain,
                    v.filterReleaseCoefficient);
    if (!sounding) {
        v.active = false;
        return false;
    }

    if (v.fadeLevel < 1.0f) {
        v.fadeLevel = std::fmin(v.fadeLevel + v.fadeRate, 1.0f);
        left *= v.fadeLevel;
        right *= v.fadeLevel;
    }
    outLeft = left;
    outRight = right;
    return true;
}

// The quantiser of a "crushed" voice: twelve steps each way.
[[gnu::always_inline]] inline float crushSample(float x) { return std::round(12.0f * x) / 12.0f; }

// The second half: the quantiser of a "crushed" voice, then the voice's level and pan into the mix.
[[gnu::always_inline]] inline void voiceToMix(const Voice& v, float ampLevel, float left, float right, float& mixLeft,
                                              float& mixRight) {
    if (v.quantise > 0.0f) {
        left = crushSample(left);
        right = crushSample(right);
    }
    mixLeft += ampLevel * left * v.gainLeft;
    mixRight += ampLevel * right * v.gainRight;
}

// Adds one sample of an active voice to the mix. Returns false when the voice has just ended (its read
// position left the sample or its amplitude envelope finished); it is then inactive and added nothing.
template <int32_t FilterType, bool Drive>
[[gnu::always_inline]] inline bool renderVoice(Voice& v, float& mixLeft, float& mixRight, const VoicePathConstants& c) {
    float left, right;
    if (!voiceSource(v, left, right, c)) return false;
    if constexpr (FilterType != kFilterOff) filterSample<FilterType, Drive>(v.filter, left, right, c.drive);
    voiceToMix(v, v.ampLevel, left, right, mixLeft, mixRight);
    return true;
}

// A group of frames renders voice by voice, in passes that do every operation of the frame-by-frame order on the
// same values: the source half and the filter of each voice over the whole span, the filter state in registers
// (it depends on nothing but its own state, its samples and the coefficients, which hold over a span), then the
// mix, voice after voice in voice order, which adds each frame's voices in the same order as the frame loop.
struct VoiceSpan {
    float left[kGroupFrames], right[kGroupFrames], amp[kGroupFrames];
    int32_t frames;  // the voice ended after this many frames when fewer than asked
};

// n calls of advanceEnvelope, each stage's samples in a loop of its own. Stores every level (when Store is set)
// and returns how many calls returned true; when fewer than n, the next one returned false and the envelope has
// finished (calls after that change nothing).
template <bool Store>
[[gnu::always_inline]] inline int32_t advanceEnvelopeSpan(int32_t& stage, float& level, float attackRate,
                                                          float decayCoefficient, float sustain,
                                                          float releaseCoefficient, float* out, int32_t n) {
    int32_t j = 0;
    int32_t st = stage;
    float x = level;
    while (j < n) {
        switch (st) {
        case kStageAttack:
            while (j < n) {
                const bool peak = attackStep(x, attackRate);
                if constexpr (Store) out[j] = x;
                ++j;
                if (peak) {
                    st = kStageDecay;
                    break;
                }
            }
            break;
        case kStageDecay:
            while (j < n) {
                const bool reached = decayStep(x, sustain, decayCoefficient);
                if constexpr (Store) out[j] = x;
                ++j;
                if (reached) {
                    st = kStageSustain;
                    break;
                }
            }
            break;
        case kStageSustain:
            x = sustain;
            if constexpr (Store)
                for (; j < n; ++j) out[j] = x;
            j = n;
            break;
        case kStageRelease:
            for (; j < n; ++j) {
                if (releaseStep(x, releaseCoefficient)) {
                    stage = kStageIdle;
                    level = 0.0f;
                    return j;
                }
                if constexpr (Store) out[j] = x;
            }
            break;
        default:
            stage = st;
            level = 0.0f;
            return j;
        }
    }
    stage = st;
    level = x;
    return n;
}

// How the read position moves over a span: at one constant step towards the end or towards the start (so only
// that bound can be crossed), or with the rate worked out per sample (a glide, or the vibrato delay running out).
enum class SpanRead { forward, backward, perSample };

// The interpolated reads of n frames, the read position and the glide as n calls of voiceSource would leave them,
// into `position` and `increment`, each frame then through the drive and filter of FilterType (on `filter`, held in
// registers). Returns false, with nothing kept, when a position leaves the sample. With Lanes (where lanesExact
// holds) an unfiltered constant-step read interpolates both channels in one pair of NEON lanes.
template <SpanRead Read, bool Lanes, int32_t FilterType, bool Drive>
[[gnu::always_inline]] inline bool readSpan(const Voice& v, double step, double& position, double& increment,
                                            VoiceFilterState& filter, float* __restrict left,
                                            float* __restrict right, int32_t n, const VoicePathConstants& c) {
    const Sample& s = *v.sample;
    const float* sl = s.left.data();
    const float* sr = s.right.data();
    const double end = double(s.frames - 1);
    double p = position;
    double inc = increment;
    for (int32_t j = 0; j < n; ++j) {
        if constexpr (Read == SpanRead::perSample) {
            if (inc != v.targetIncrement) inc += (v.targetIncrement - inc) * v.glideCoefficient;
            double rate = inc;
            if (v.samplesPlayed + j > c.vibratoDelaySamples) rate *= c.vibratoFactor;
            rate *= c.bendFactor;
            step = rate * double(v.direction);
            if (!(p >= 0.0) || p >= end) return false;
        } else if constexpr (Read == SpanRead::forward) {
            if (p >= end) return false;
        } else {
            if (!(p >= 0.0)) return false;
        }
        const int32_t i = int32_t(p);
        const float f = float(p - double(i));
        if constexpr (Lanes && Read != SpanRead::perSample && FilterType == kFilterOff) {
            // Left in lane 0, right in lane 1: each lane does the subtraction, multiplication and addition.
            lanes::Float2 y0, y1;
            lanes::loadFramePairs(sl + i, sr + i, y0, y1);  // {l0, r0}, {l1, r1}
            const lanes::Float2 y = y0 + (y1 - y0) * f;
            left[j] = lanes::left(y);
            right[j] = lanes::right(y);
            p += step;
            continue;
        }
        const float* pl = sl + i;  // both frames from one address
        const float* pr = sr + i;
        float l = pl[0] + (pl[1] - pl[0]) * f;
        float r = pr[0] + (pr[1] - pr[0]) * f;
        if constexpr (FilterType != kFilterOff) filterSample<FilterType, Drive>(filter, l, r, c.drive);
        left[j] = l;
        right[j] = r;
        p += step;
    }
    position = p;
    increment = inc;
    return true;
}

// The source half of up to n frames (n at most kGroupFrames) and the voice filter; stops at the frame where the
// voice ends. A span in which the voice runs on, its fade done and no gate running out, renders stage by stage: the
// reads with the filter, then each envelope over the whole span. Anything else (the voice ending, a fade, a gate)
// renders sample by sample, then filters the frames rendered.
template <int32_t FilterType, bool Drive, bool Lanes>
inline void voiceSourceSpan(Voice& v, VoiceSpan& span, int32_t n, const VoicePathConstants& c) {
    if (!(v.fadeLevel < 1.0f) && !(v.gate >= 1 && v.gate <= n)) {
        double position = v.position, increment = v.increment;
        const int64_t played = v.samplesPlayed;
        const bool vibratoThroughout = played > c.vibratoDelaySamples;
        const bool uniformRate = v.increment == v.targetIncrement &&
                                 (vibratoThroughout || played + n - 1 <= c.vibratoDelaySamples);
        double step = 0.0;
        if (uniformRate) {
            double rate = v.increment;
            if (vibratoThroughout) rate *= c.vibratoFactor;
            rate *= c.bendFactor;
            step = rate * double(v.direction);
        }
        VoiceFilterState filter;
        if constexpr (FilterType != kFilterOff) copyFilter(filter, v.filter);
        float* l = span.left;
        float* r = span.right;
        bool read;
        if (uniformRate && step >= 0.0 && position >= 0.0)
            read = readSpan<SpanRead::forward, Lanes, FilterType, Drive>(v, step, position, increment, filter, l, r,
                                                                         n, c);
        else if (uniformRate && step < 0.0 && position < double(v.sample->frames - 1))
            read = readSpan<SpanRead::backward, Lanes, FilterType, Drive>(v, step, position, increment, filter, l, r,
                                                                          n, c);
        else
            read = readSpan<SpanRead::perSample, false, FilterType, Drive>(v, step, position, increment, filter, l,
                                                                           r, n, c);
        int32_t ampStage = v.ampStage;
        float ampLevel = v.ampLevel;
        if (read && advanceEnvelopeSpan<true>(ampStage, ampLevel, v.attackRate, v.decayCoefficient, v.sustainLevel,
                                              v.releaseCoefficient, span.amp, n) == n) {
            advanceEnvelopeSpan<false>(v.filterStage, v.filterLevel, v.filterAttackRate, v.filterDecayCoefficient,
                                       v.filterSustain, v.filterReleaseCoefficient, nullptr, n);
            if constexpr (FilterType != kFilterOff) copyFilter(v.filter, filter);
            v.ampStage = ampStage;
            v.ampLevel = ampLevel;
            v.position = position;
            v.increment = increment;
            v.samplesPlayed += n;
            if (v.gate >= 1) v.gate -= n;
            span.frames = n;
            return;
        }
    }
    int32_t m = 0;
    while (m < n && voiceSource(v, span.left[m], span.right[m], c)) {
        span.amp[m] = v.ampLevel;
        ++m;
    }
    span.frames = m;
    if constexpr (FilterType != kFilterOff) filterSpan<FilterType, Drive>(v.filter, span.left, span.right, m, c.drive);
}

// Zeroes n floats (a group's mix) with stores in line, where a library call would cost more than the stores.
inline void clearSpan(float* __restrict x, int32_t n) {
    int32_t j = 0;
    if constexpr (lanes::kNeon)
        for (; j + 4 <= n; j += 4) lanes::store(x + j, lanes::splat4(0.0f));
    for (; j < n; ++j) x[j] = 0.0f;
}

// Adds a voice's span to the mix, frame by frame as voiceToMix does; with Lanes (where lanesExact holds),
// four frames at a time in NEON lanes, each lane doing the same two multiplications and the addition.
template <bool Lanes>
inline void voiceMixSpan(const Voice& v, const VoiceSpan& span, float* __restrict mixLeft, float* __restrict mixRight) {
    const int32_t n = span.frames;
    if (v.quantise > 0.0f) {
        for (int32_t j = 0; j < n; ++j)
            voiceToMix(v, span.amp[j], span.left[j], span.right[j], mixLeft[j], mixRight[j]);
        return;
    }
    const float gainLeft = v.gainLeft, gainRight = v.gainRight;
    int32_t j = 0;
    if constexpr (Lanes) {
        using namespace lanes;
        const Float4 gl = splat4(gainLeft), gr = splat4(gainRight);
        for (; j + 4 <= n; j += 4) {
            const Float4 amp = load4(span.amp + j);
            store(mixLeft + j, load4(mixLeft + j) + amp * load4(span.left + j) * gl);
            store(mixRight + j, load4(mixRight + j) + amp * load4(span.right + j) * gr);
        }
    }
    for (; j < n; ++j) {
        mixLeft[j] += span.amp[j] * span.left[j] * gainLeft;
        mixRight[j] += span.amp[j] * span.right[j] * gainRight;
    }
}

} // namespace tessaline
