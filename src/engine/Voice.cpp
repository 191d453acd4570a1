// Starting a voice: root and pitch, voice choice in each voice mode, randomisation, envelopes, pan and filter.
#include <cmath>

#include "engine/Engine.h"

namespace tessaline {

constexpr int32_t kMinPlayableFrames = 16;
constexpr float kMaxStart = 0.95f;        // of the sample
constexpr double kGlideThreshold = 0.001; // seconds; shorter glides are no glide
constexpr float kPanLaw = 0.6f;           // centre gain of the constant-power pan
constexpr float kOneShotDecayScale = 4.0f;

// `octRange` choice indices.
enum OctaveRange : int32_t { kOctPlusMinus1 = 0, kOctPlusMinus2 = 1, kOctUp1 = 2, kOctUp2 = 3, kOctDown1 = 4 };

namespace {

// e^(−1 / max(rate × seconds, 1)): a one-pole factor that never exceeds one sample's decay to 1/e.
float decayFactor(double sampleRate, double seconds) {
    // The floor of 1 also covers a time of zero, which would otherwise divide by zero.
    return float(std::exp(-1.0 / std::fmax(sampleRate * seconds, 1.0)));
}

float clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

} // namespace

// Works out the pitch, chooses a voice, then fills in its whole playing state. Most random amounts
// draw numbers only when above zero, so the order and conditions of the draws determine what later
// draws receive.
void Engine::startVoice(int32_t note, int32_t gate, int32_t slot, float velocity, bool legato) {
    if (slot < 0 || slot >= kNumSlots) return;
    const Sample* sample = slotSample[slot].load(std::memory_order_acquire);
    if (sample == nullptr || sample->frames < kMinPlayableFrames) return;
    const SlotSettings& slotSettings = settings.slots[slot];
    const EngineSettings& s = settings;

    // Counted before the voice choice, so a legato retune that starts no new voice still counts as
    // a trigger.
    lastSlotPlayed = slot;
    slotTriggerCount[slot].fetch_add(1u);
    totalTriggerCount.fetch_add(1u);

    // Pitch.
    float root = slotSettings.root;
    // A negative slot root means "use the sample's own". For a root of 59.7, fineTune rounds to
    // 60, so note 60 plays uncorrected; otherwise it is raised by 0.3 semitones.
    if (root < 0.0f) root = s.fineTune ? std::round(sample->rootNote) : sample->rootNote;
    float semitones = (s.keyTrack ? float(note) - root : 0.0f) + (slotSettings.tune + s.transpose);
    // rndPitch is in cents: 50 spreads the pitch by up to half a semitone either way.
    if (s.rndPitch > 0.0f) semitones += s.rndPitch * (2.0f * random.uniform() - 1.0f) / 100.0f;
    if (s.rndOct > 0.0f && random.uniform() < s.rndOct) {
        switch (s.octRange) {
        case kOctPlusMinus1: semitones += random.uniform() < 0.5f ? -12.0f : 12.0f; break;
        case kOctPlusMinus2: {
            const uint32_t x1 = random.next();
            const uint32_t x2 = random.next();
            // One bit of the first number picks the direction, one bit of the second picks one or
            // two octaves.
            const int32_t octaves = (x1 & 2u) != 0 ? 1 + int32_t(x2 & 1u) : -1 - int32_t(x2 & 1u);
            semitones += 12.0f * float(octaves);
            break;
        }
        case kOctUp1: semitones += 12.0f; break;
        case kOctUp2: semitones += 12.0f * float(1u + (random.next() & 1u)); break;
        case kOctDown1: semitones -= 12.0f; break;
        default: break;
        }
    }
    // Source frames per output frame: a 44100 Hz sample an octave up at 48000 Hz output gives
    // 1.8375.
    const double increment = sample->sampleRate * std::exp2(double(semitones) / 12.0) / sampleRate;

    // Voice choice.
    Voice* v = nullptr;
    bool glideFromCurrent = false;
    if (s.voiceMode == kVoiceMono || s.voiceMode == kVoiceLegato) {
        Voice* sounding = nullptr;
        for (Voice& candidate : voices) {
            if (candidate.active && !candidate.released) {
                sounding = &candidate;
                break;
            }
        }
        // On the same sample only the target pitch, gate and note change; position and envelopes
        // run on. Legato mode does this for any new note, mono only when the caller passes legato.
        if (sounding != nullptr && (legato || s.voiceMode == kVoiceLegato) && sounding->sample == sample) {
            sounding->targetIncrement = increment;
            sounding->gate = gate;
            sounding->note = note;
            return;
        }
        if (sounding != nullptr && legato) {
            // The return to a held key landed on another sample: the voice of the key let go releases over its
            // release time while the return note starts on a voice of its own (restarting it would click).
            releaseVoice(*sounding);
            sounding = nullptr;
        }
        // Every other active voice goes into release, so only the new note is held. An idle
        // amplitude stage is left idle.
        for (Voice& other : voices)
            if (&other != sounding && other.active) {
                other.released = true;
                if (other.ampStage != kStageIdle) other.ampStage = kStageRelease;
            }
        v = sounding != nullptr ? sounding : &allocateVoice();
        // A voice that is still active hands its pitch, level and filter memory to the new note.
        glideFromCurrent = v->active && double(s.glide) > kGlideThreshold;
    } else {
        v = &allocateVoice();
    }
    // Read before the fields below are overwritten; glide and attack start from these values.
    const double previousIncrement = v->increment;
    const float previousLevel = v->ampLevel;

    v->active = true;
    v->released = false;
    v->samplesPlayed = 0;
    v->note = note;
    v->slot = slot;
    v->sample = sample;
    v->gate = gate;
    // Publishes which sample this voice reads, under the voice's index in voices; the voice itself
    // holds only a raw pointer.
    voiceSampleInUse[v - voices].store(sample, std::memory_order_release);

    // Direction and start.
    bool flip = false;
    if (s.rndRev > 0.0f) flip = random.uniform() < s.rndRev;
    // Forward when flip and reverse agree: a random flip on a reversed slot plays it forwards.
    v->direction = flip == slotSettings.reverse ? 1 : -1;
    float start = slotSettings.start;
    if (s.rndStart > 0.0f) start += s.rndStart * random.uniform() * 0.5f;
    start = start < 0.0f ? 0.0f : (start > kMaxStart ? kMaxStart : start);
    // Stopping two short of the frame count leaves a frame after the highest start. With 1002
    // frames, a start of 0.25 gives position 250 forwards and 750 in reverse.
    const double span = double(sample->frames - 2);
    v->position = v->direction > 0 ? double(start) * span : (1.0 - double(start)) * span;

    // Glide.
    v->targetIncrement = increment;
    float glide = s.glide;
    if (s.rndGlide > 0.0f) glide += s.rndGlide * random.uniform() * 0.3f;
    v->increment = glideFromCurrent ? previousIncrement : increment;
    if (!glideFromCurrent && double(glide) > kGlideThreshold && s.rndGlide > 0.0f && random.uniform() < s.rndGlide) {
        // Slide in from an octave or a fourth below.
        v->increment = increment * std::exp2(random.uniform() < 0.5f ? -1.0 : -5.0 / 12.0);
    }
    // A coefficient of 1 means no glide. Otherwise the time constant is 0.3 of the glide time, so
    // a one-pole approach covers about 96% of the way in that time.
    v->glideCoefficient = double(glide) <= kGlideThreshold
                              ? 1.0
                              : 1.0 - std::exp(-1.0 / (sampleRate * double(glide) * 0.3));

    // Level and pan.
    const float vs = s.velocity;
    // The velocity setting blends fixed and played level: 0.5 with velocity 0.4 gives 0.5 + 0.2 =
    // 0.7 of the gain.
    float level = slotSettings.gain * (1.0f - vs + vs * velocity);
    if (s.rndLevel > 0.0f) level *= 1.0f - 0.7f * s.rndLevel * random.uniform();
    float pan = slotSettings.pan;
    if (s.rndPan > 0.0f) pan += s.rndPan * (2.0f * random.uniform() - 1.0f);
    const float p = pan < -1.0f ? 0.0f : (std::fmin(pan, 1.0f) + 1.0f) * 0.5f;
    // Centre gives 0.6 on each side, hard left about 0.85 and 0; the sum of the squares stays at
    // 0.72 times the squared level.
    v->gainLeft = level * std::sqrt(2.0f * (1.0f - p)) * kPanLaw;
    v->gainRight = level * std::sqrt(2.0f * p) * kPanLaw;

    // Amplitude envelope.
    float attack = s.attack;
    if (s.rndAttack > 0.0f) attack *= 1.0f + 8.0f * s.rndAttack * random.uniform();
    float decay = s.decay;
    if (s.rndDecay > 0.0f) decay *= 1.0f + 0.8f * s.rndDecay * (2.0f * random.uniform() - 1.0f);
    // Applied after the random change, which can shorten the decay to a fifth.
    decay = std::fmax(decay, 0.01f);
    // The rate is a rise per sample; with a zero attack it is 1, the full level in one sample.
    v->attackRate = float(1.0 / std::fmax(sampleRate * double(attack), 1.0));
    v->decayCoefficient = decayFactor(sampleRate, double(decay) * 0.3);
    v->releaseCoefficient = decayFactor(sampleRate, double(s.release) * 0.3);
    v->sustainLevel = clamp01(s.sustain);
    // With no sustain the sound dies away by itself, over a decay four times as long.
    if (s.voiceMode == kVoiceOneShot) {
        v->sustainLevel = 0.0f;
        v->decayCoefficient = decayFactor(sampleRate, double(kOneShotDecayScale * decay) * 0.3);
    }
    v->ampStage = kStageAttack;
    // Restarting a sounding voice from zero would click, so the attack continues from its present
    // level.
    v->ampLevel = glideFromCurrent ? previousLevel : 0.0f;

    // Filter envelope: attack and decay to zero; its release uses the decay time.
    v->filterAttackRate = float(1.0 / std::fmax(sampleRate * double(s.filterAttack), 1.0));
    v->filterDecayCoefficient = decayFactor(sampleRate, double(s.filterDecay) * 0.3);
    v->filterReleaseCoefficient = v->filterDecayCoefficient;
    v->filterSustain = 0.0f;
    v->filterStage = kStageAttack;
    v->filterLevel = 0.0f;

    // Cutoff factor: random spread, key tracking and velocity.
    double spread = 1.0;
    // At full amount the cutoff moves by up to three octaves either way.
    if (s.rndFilter > 0.0f) spread = std::exp2(double(s.rndFilter * (2.0f * random.uniform() - 1.0f) * 3.0f));
    // Note 60 and velocity 0.7 are neutral. With filterKey at 1, note 72 doubles the cutoff.
    v->cutoffFactor = float(spread * std::exp2(double(s.filterKey * float(note - 60) +
                                                      24.0f * s.filterVel * (velocity - 0.7f)) / 12.0));

    v->quantise = 0.0f;
    // rndCrush is the chance that this voice is quantised, not the strength of the effect.
    if (s.rndCrush > 0.0f) v->quantise = random.uniform() < s.rndCrush ? 1.0f : 0.0f;

    v->fadeRate = float(1.0 / std::fmax(sampleRate * double(s.startFade), 1.0));
    v->fadeLevel = s.startFade > 0.0f ? 0.0f : 1.0f;

    // A voice that glides on keeps its filter memory, since clearing it in mid-sound would cause a
    // jump.
    if (!glideFromCurrent) clearFilterState(v->filter);

    // A random throw into the delay, from this frame on.
    if (s.rndDelay > 0.0f && random.uniform() < s.rndDelay) effects.throwDelay(currentFrame);
}

} // namespace tessaline
