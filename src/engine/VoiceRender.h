// One output sample of one voice: glide, pitch modulation, interpolated read, envelopes, fade, filter and pan.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/Voice.h"
#include "engine/VoiceFilter.h"

namespace tessaline {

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

// Advances one envelope; returns false when it has finished (idle, or its release has decayed).
inline bool advanceEnvelope(int32_t& stage, float& level, float attackRate, float decayCoefficient, float sustain,
                            float releaseCoefficient) {
    switch (stage) {
    case kStageAttack:
        level += attackRate;
        if (level >= 1.0f) {
            level = 1.0f;
            stage = kStageDecay;
        }
        return true;
    case kStageDecay:
        level = sustain + (level - sustain) * decayCoefficient;
        if (std::fabs(level - sustain) < kDecayEndDistance) {
            level = sustain;
            stage = kStageSustain;
        }
        return true;
    case kStageSustain:
        level = sustain;
        return true;
    case kStageRelease:
        level *= releaseCoefficient;
        if (level < kReleaseEndLevel) {
            level = 0.0f;
            stage = kStageIdle;
            return false;
        }
        return true;
    default:
        level = 0.0f;
        return false;
    }
}

// Adds one sample of an active voice to the mix. Returns false when the voice has just ended (its read
// position left the sample or its amplitude envelope finished); it is then inactive and added nothing.
template <int32_t FilterType, bool Drive>
inline bool renderVoice(Voice& v, float& mixLeft, float& mixRight, const VoicePathConstants& c) {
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

    if constexpr (FilterType != kFilterOff) filterSample<FilterType, Drive>(v.filter, left, right, c.drive);

    if (v.quantise > 0.0f) {
        left = std::round(12.0f * left) / 12.0f;
        right = std::round(12.0f * right) / 12.0f;
    }

    mixLeft += v.ampLevel * left * v.gainLeft;
    mixRight += v.ampLevel * right * v.gainRight;
    return true;
}

} // namespace tessaline
