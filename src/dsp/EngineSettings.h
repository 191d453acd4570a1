// Every parameter the sound depends on, in engine units, rewritten once per block.
#pragma once

#include <cstdint>

namespace tessaline {

constexpr int kNumSlots = 8;
constexpr int kNumArpSteps = 16;

struct SlotSettings {
    bool enabled = false;  // on and a sound number above 0
    bool reverse = false;
    float weight = 0.5f;   // 0..1
    float gain = 1.0f;     // linear
    float pan = 0.0f;      // -1..1
    float tune = 0.0f;     // semitones, tune + fine
    float start = 0.0f;    // 0..0.9 of the sample
    float root = -1.0f;    // note number, -1 = use the sample's own root
};

struct EngineSettings {
    SlotSettings slots[kNumSlots];

    // Slot picking and per-note randomisation
    int32_t pickMode = 1;
    int32_t changeEvery = 0;
    int32_t stack = 1;
    float changeChance = 1.0f;
    bool freeze = false;
    float rndPitch = 0.0f;       // 0..100, cents of one semitone
    float rndOct = 0.0f;
    float rndLevel = 0.0f;
    float rndPan = 0.0f;
    float rndStart = 0.0f;
    float rndRev = 0.0f;
    float rndFilter = 0.0f;
    float rndAttack = 0.0f;
    float rndDecay = 0.0f;
    float rndTiming = 0.0f;      // milliseconds
    float ratchetChance = 0.0f;
    float rndDelay = 0.0f;
    float rndCrush = 0.0f;
    float rndGlide = 0.0f;
    int32_t octRange = 0;
    int32_t ratchetRate = 6;
    int32_t ratchetCount = 2;
    int32_t voiceMode = 0;
    int32_t polyphony = 12;

    // Voice and envelopes (times in seconds)
    float glide = 0.0f;
    float attack = 0.002f;
    float decay = 1.2f;
    float sustain = 1.0f;
    float release = 0.35f;
    float velocity = 0.7f;       // velocity sensitivity 0..1
    float transpose = 0.0f;      // semitones
    float bendRange = 2.0f;      // semitones
    float level = 0.70794576f;   // linear gain
    float startFade = 0.0f;      // seconds
    bool keyTrack = true;
    bool fineTune = false;       // true: "Semitone" (sample roots rounded)

    // Voice filter
    int32_t filterType = 1;      // 0 = "Off"
    float cutoff = 18000.0f;     // Hz
    float resonance = 0.1f;
    float filterEnv = 0.0f;      // -1..1
    float filterAttack = 0.001f;
    float filterDecay = 0.3f;
    float filterKey = 0.5f;
    float filterVel = 0.3f;
    float filterDrive = 0.0f;

    // Engine LFO, vibrato, tremolo, auto-pan
    int32_t lfoShape = 0;
    int32_t lfoSync = 0;
    float lfoRate = 2.0f;        // Hz
    float lfoCutoff = 0.0f;      // -1..1
    float vibrato = 0.0f;
    float vibRate = 5.5f;        // Hz
    float vibDelay = 0.3f;       // seconds
    float tremolo = 0.0f;
    float tremRate = 4.0f;       // Hz
    float autoPan = 0.0f;
    float panRate = 0.5f;        // Hz

    // Arpeggiator
    bool arpOn = false;
    bool arpLatch = false;
    int32_t arpMode = 0;
    int32_t arpRate = 6;
    int32_t arpOct = 1;
    int32_t arpSteps = 16;
    int32_t arpRatchet = 2;
    float arpGate = 0.6f;
    float arpSwing = 0.0f;
    float arpAccent = 0.3f;
    float arpNewSlot = 1.0f;     // 1 when on, else 0
    int32_t arpStep[kNumArpSteps] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

    // Drive and bit-crush
    float drive = 0.0f;
    float driveTone = 0.7f;
    float driveMix = 1.0f;
    int32_t driveType = 0;
    float crushBits = 8.0f;      // 2..16, continuous
    float crushRate = 11025.0f;  // Hz
    float crushMix = 0.0f;

    // Chorus and phaser
    int32_t chorusMode = 0;
    float chorusRate = 0.6f;     // Hz
    float chorusDepth = 0.4f;
    float chorusFb = 0.0f;
    float chorusMix = 0.0f;
    float chorusWidth = 0.8f;
    float phaserRate = 0.3f;     // Hz
    float phaserDepth = 0.5f;
    float phaserFb = 0.3f;       // -0.9..0.9
    float phaserCentre = 900.0f; // Hz
    float phaserMix = 0.0f;
    int32_t phaserPoles = 6;     // number of stages

    // Delay
    int32_t delayTime = 6;       // choice index
    bool delaySync = true;
    bool delayPing = true;
    float delayMs = 350.0f;      // milliseconds
    float delayFb = 35.0f;       // percent
    float delayTone = 0.6f;
    float delayMix = 0.0f;       // includes 0.3 x space
    float delaySpread = 0.3f;

    // Reverb
    float reverbSize = 3.0f;     // seconds, includes (1 + space)
    float reverbDamp = 0.3f;
    float reverbBright = 0.6f;
    float reverbPre = 0.02f;     // seconds
    float reverbWidth = 1.0f;
    float reverbMix = 0.0f;      // includes 0.5 x space

    // Output stage
    float width = 1.0f;          // 0..2
    float lowCut = 20.0f;        // Hz
    float highCut = 20000.0f;    // Hz
    float output = 0.0f;         // dB
    bool limiter = true;
};

} // namespace tessaline
