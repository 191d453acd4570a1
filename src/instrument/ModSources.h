// What the audio thread learns from MIDI for the modulation: velocity, wheel, bend, note, note random.
#pragma once

#include <cstdint>

namespace tessaline {

struct ModSources {
    uint32_t noteRandomState = 0x00C0FFEEu;  // time-salted linear congruential generator, shared with the dice
    float lastVelocity = 0.8f;
    float modWheel = 0.0f;
    float pitchBend = 0.0f;
    float lastNote = 60.0f;
    float noteRandom = 0.0f;                 // [-1, 1), renewed at every note-on and arpeggiator step
    int32_t lastSeenArpStep = -1;

    // Mixes the monotonic clock into the generator and returns the next state.
    uint32_t nextNoteRandomState(uint64_t clockNanoseconds)
    {
        noteRandomState = uint32_t(clockNanoseconds) + noteRandomState * 1664525u + 1013904223u;
        return noteRandomState;
    }
    // One draw as a value in [-1, 1).
    float drawBipolar(uint64_t clockNanoseconds)
    {
        return float(nextNoteRandomState(clockNanoseconds) >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f;
    }
    void renewNoteRandom(uint64_t clockNanoseconds) { noteRandom = drawBipolar(clockNanoseconds); }
};

} // namespace tessaline
