// Starting a voice: root and pitch, voice choice in each voice mode, randomisation, envelopes, pan and filter.
// The steps run in a fixed order, and so do their random draws.
#include <cmath>

#include "engine/VoiceFilter.h"
#include "engine/VoicePool.h"

namespace tessaline {

constexpr float kMaxStart = 0.95f;        // of the sample
constexpr double kGlideThreshold = 0.001; // seconds; shorter glides are no glide
constexpr float kPanLaw = 0.6f;           // centre gain of the constant-power pan
constexpr float kOneShotDecayScale = 4.0f;

// `octRange` choice indices.
enum OctaveRange : int32_t { kOctPlusMinus1 = 0, kOctPlusMinus2 = 1, kOctUp1 = 2, kOctUp2 = 3, kOctDown1 = 4 };

namespace {

// e^(−1 / max(rate × seconds, 1)): a one-pole factor that never exceeds one sample's decay to 1/e.
float decayFactor(double sampleRate, double seconds) {
    return float(std::exp(-1.0 / std::fmax(sampleRate * seconds, 1.0)));
}

float clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// The read increment of the note: root, key tracking, tuning, random detune and random octave.
double pitchIncrement(const VoiceStart& in) {
    const EngineSettings& s = in.settings;
    float root = in.slotSettings.root;
    if (root < 0.0f) root = s.fineTune ? std::round(in.sample.rootNote) : in.sample.rootNote;
    float semitones = (s.keyTrack ? float(in.note) - root : 0.0f) + (in.slotSettings.tune + s.transpose);
    if (s.rndPitch > 0.0f) semitones += s.rndPitch * (2.0f * in.random.uniform() - 1.0f) / 100.0f;
    if (s.rndOct > 0.0f && in.random.uniform() < s.rndOct) {
        switch (s.octRange) {
        case kOctPlusMinus1: semitones += in.random.uniform() < 0.5f ? -12.0f : 12.0f; break;
        case kOctPlusMinus2: {
            const uint32_t x1 = in.random.next();
            const uint32_t x2 = in.random.next();
            const int32_t octaves = (x1 & 2u) != 0 ? 1 + int32_t(x2 & 1u) : -1 - int32_t(x2 & 1u);
            semitones += 12.0f * float(octaves);
            break;
        }
        case kOctUp1: semitones += 12.0f; break;
        case kOctUp2: semitones += 12.0f * float(1u + (in.random.next() & 1u)); break;
        case kOctDown1: semitones -= 12.0f; break;
        default: break;
        }
    }
    return in.sample.sampleRate * std::exp2(double(semitones) / 12.0) / in.sampleRate;
}

// Direction (random reverse) and start position (random start).
void startPosition(const VoiceStart& in, Voice& v) {
    const EngineSettings& s = in.settings;
    bool flip = false;
    if (s.rndRev > 0.0f) flip = in.random.uniform() < s.rndRev;
    v.direction = flip == in.slotSettings.reverse ? 1 : -1;
    float start = in.slotSettings.start;
    if (s.rndStart > 0.0f) start += s.rndStart * in.random.uniform() * 0.5f;
    start = start < 0.0f ? 0.0f : (start > kMaxStart ? kMaxStart : start);
    const double span = double(in.sample.frames - 2);
    v.position = v.direction > 0 ? double(start) * span : (1.0 - double(start)) * span;
}

// Glide towards the note's increment: from the voice's own pitch in mono, or a random slide in.
void startGlide(const VoiceStart& in, Voice& v, double increment, double previousIncrement, bool glideFromCurrent) {
    const EngineSettings& s = in.settings;
    v.targetIncrement = increment;
    float glide = s.glide;
    if (s.rndGlide > 0.0f) glide += s.rndGlide * in.random.uniform() * 0.3f;
    v.increment = glideFromCurrent ? previousIncrement : increment;
    if (!glideFromCurrent && double(glide) > kGlideThreshold && s.rndGlide > 0.0f && in.random.uniform() < s.rndGlide) {
        // Slide in from an octave or a fourth below.
        v.increment = increment * std::exp2(in.random.uniform() < 0.5f ? -1.0 : -5.0 / 12.0);
    }
    v.glideCoefficient = double(glide) <= kGlideThreshold
                             ? 1.0
                             : 1.0 - std::exp(-1.0 / (in.sampleRate * double(glide) * 0.3));
}

// Level from gain and velocity (random level) and the constant-power pan (random pan).
void startLevelAndPan(const VoiceStart& in, Voice& v) {
    const EngineSettings& s = in.settings;
    const float vs = s.velocity;
    float level = in.slotSettings.gain * (1.0f - vs + vs * in.velocity);
    if (s.rndLevel > 0.0f) level *= 1.0f - 0.7f * s.rndLevel * in.random.uniform();
    float pan = in.slotSettings.pan;
    if (s.rndPan > 0.0f) pan += s.rndPan * (2.0f * in.random.uniform() - 1.0f);
    const float p = pan < -1.0f ? 0.0f : (std::fmin(pan, 1.0f) + 1.0f) * 0.5f;
    v.gainLeft = level * std::sqrt(2.0f * (1.0f - p)) * kPanLaw;
    v.gainRight = level * std::sqrt(2.0f * p) * kPanLaw;
}

// Amplitude envelope (random attack and decay); a one-shot voice decays to silence instead of sustaining.
void startAmpEnvelope(const VoiceStart& in, Voice& v, float previousLevel, bool glideFromCurrent) {
    const EngineSettings& s = in.settings;
    const double sampleRate = in.sampleRate;
    float attack = s.attack;
    if (s.rndAttack > 0.0f) attack *= 1.0f + 8.0f * s.rndAttack * in.random.uniform();
    float decay = s.decay;
    if (s.rndDecay > 0.0f) decay *= 1.0f + 0.8f * s.rndDecay * (2.0f * in.random.uniform() - 1.0f);
    decay = std::fmax(decay, 0.01f);
    v.attackRate = float(1.0 / std::fmax(sampleRate * double(attack), 1.0));
    v.decayCoefficient = decayFactor(sampleRate, double(decay) * 0.3);
    v.releaseCoefficient = decayFactor(sampleRate, double(s.release) * 0.3);
    v.sustainLevel = clamp01(s.sustain);
    if (s.voiceMode == kVoiceOneShot) {
        v.sustainLevel = 0.0f;
        v.decayCoefficient = decayFactor(sampleRate, double(kOneShotDecayScale * decay) * 0.3);
    }
    v.ampStage = kStageAttack;
    v.ampLevel = glideFromCurrent ? previousLevel : 0.0f;
}

// Filter envelope: attack and decay to zero; its release uses the decay time.
void startFilterEnvelope(const VoiceStart& in, Voice& v) {
    const EngineSettings& s = in.settings;
    v.filterAttackRate = float(1.0 / std::fmax(in.sampleRate * double(s.filterAttack), 1.0));
    v.filterDecayCoefficient = decayFactor(in.sampleRate, double(s.filterDecay) * 0.3);
    v.filterReleaseCoefficient = v.filterDecayCoefficient;
    v.filterSustain = 0.0f;
    v.filterStage = kStageAttack;
    v.filterLevel = 0.0f;
}

// Cutoff factor (random spread, key tracking and velocity), random crush and the start fade.
void startTone(const VoiceStart& in, Voice& v) {
    const EngineSettings& s = in.settings;
    double spread = 1.0;
    if (s.rndFilter > 0.0f) spread = std::exp2(double(s.rndFilter * (2.0f * in.random.uniform() - 1.0f) * 3.0f));
    v.cutoffFactor = float(spread * std::exp2(double(s.filterKey * float(in.note - 60) +
                                                     24.0f * s.filterVel * (in.velocity - 0.7f)) / 12.0));

    v.quantise = 0.0f;
    if (s.rndCrush > 0.0f) v.quantise = in.random.uniform() < s.rndCrush ? 1.0f : 0.0f;

    v.fadeRate = float(1.0 / std::fmax(in.sampleRate * double(s.startFade), 1.0));
    v.fadeLevel = s.startFade > 0.0f ? 0.0f : 1.0f;
}

} // namespace

// The voice the note starts on, or null when a mono or legato voice playing the same sample was retuned instead.
// In mono and legato every other voice is released.
Voice* VoicePool::chooseVoice(const VoiceStart& in, double increment, bool& glideFromCurrent) {
    const EngineSettings& s = in.settings;
    glideFromCurrent = false;
    if (s.voiceMode != kVoiceMono && s.voiceMode != kVoiceLegato) return &allocate(s.polyphony);

    Voice* sounding = nullptr;
    for (Voice& candidate : voices) {
        if (candidate.active && !candidate.released) {
            sounding = &candidate;
            break;
        }
    }
    if (sounding != nullptr && (in.legato || s.voiceMode == kVoiceLegato) && sounding->sample == &in.sample) {
        sounding->targetIncrement = increment;
        sounding->gate = in.gate;
        sounding->note = in.note;
        return nullptr;
    }
    if (sounding != nullptr && in.legato) {
        // The return to a held key landed on another sample: the voice of the key let go releases over its
        // release time while the return note starts on a voice of its own (restarting it would click).
        release(*sounding);
        sounding = nullptr;
    }
    for (Voice& other : voices)
        if (&other != sounding && other.active) {
            other.released = true;
            if (other.ampStage != kStageIdle) other.ampStage = kStageRelease;
        }
    Voice* v = sounding != nullptr ? sounding : &allocate(s.polyphony);
    glideFromCurrent = v->active && double(s.glide) > kGlideThreshold;
    return v;
}

bool VoicePool::start(const VoiceStart& in) {
    const double increment = pitchIncrement(in);
    bool glideFromCurrent;
    Voice* found = chooseVoice(in, increment, glideFromCurrent);
    if (found == nullptr) return false;
    Voice& v = *found;
    const double previousIncrement = v.increment;
    const float previousLevel = v.ampLevel;

    v.active = true;
    v.released = false;
    v.samplesPlayed = 0;
    v.note = in.note;
    v.slot = in.slot;
    v.sample = &in.sample;
    v.gate = in.gate;
    voiceSampleInUse[&v - voices].store(&in.sample, std::memory_order_release);

    startPosition(in, v);
    startGlide(in, v, increment, previousIncrement, glideFromCurrent);
    startLevelAndPan(in, v);
    startAmpEnvelope(in, v, previousLevel, glideFromCurrent);
    startFilterEnvelope(in, v);
    startTone(in, v);
    if (!glideFromCurrent) clearFilterState(v.filter);

    // A random throw into the delay, from this frame on.
    return in.settings.rndDelay > 0.0f && in.random.uniform() < in.settings.rndDelay;
}

} // namespace tessaline
