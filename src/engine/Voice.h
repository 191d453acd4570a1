// One of the engine's sixteen voices: plays one slot's sample once through envelopes, filter and pan.
#pragma once

#include <cstdint>

#include "engine/Sample.h"

namespace tessaline {

// Envelope stages shared by the amplitude and the filter envelope.
enum EnvelopeStage : int32_t { kStageIdle = 0, kStageAttack = 1, kStageDecay = 2, kStageSustain = 3, kStageRelease = 4 };

// State-variable filter of one voice: two stages per channel, double precision. Each memory sits beside its
// other channel's, so both channels can be loaded, filtered and stored as one pair.
struct VoiceFilterState {
    double ic1L = 0.0, ic1R = 0.0, ic2L = 0.0, ic2R = 0.0;  // first stage
    double s1L = 0.0, s1R = 0.0, s2L = 0.0, s2R = 0.0;      // second stage ("Low Pass 24", "Vowel")
    double a1 = 1.0, a2 = 0.0, a3 = 0.0;
    double k = 1.0;                                         // damping, 2 down to 0.05
    double cutoffHz = 0.0, sampleRate = 0.0;                // what a1 to a3 were computed for (0: nothing yet)
};

struct Voice {
    bool active = false;
    bool released = false;
    const Sample* sample = nullptr;  // kept alive for as long as the voice reads it (see the engine)
    int32_t slot = -1;
    int32_t note = 60;
    int32_t samplesPlayed = 0;
    double position = 0.0;
    double increment = 1.0;
    double targetIncrement = 1.0;
    double glideCoefficient = 0.0;
    int32_t direction = 1;
    float gainLeft = 1.0f, gainRight = 1.0f;
    float fadeLevel = 1.0f, fadeRate = 1.0f;
    float cutoffFactor = 1.0f;
    float quantise = 0.0f;
    int32_t gate = -1;

    int32_t ampStage = kStageIdle;
    float ampLevel = 0.0f, attackRate = 1.0f, decayCoefficient = 0.999f, sustainLevel = 1.0f,
          releaseCoefficient = 0.999f;

    int32_t filterStage = kStageIdle;
    float filterLevel = 0.0f, filterAttackRate = 1.0f, filterDecayCoefficient = 0.999f, filterSustain = 1.0f,
          filterReleaseCoefficient = 0.999f;

    VoiceFilterState filter;
};

} // namespace tessaline
