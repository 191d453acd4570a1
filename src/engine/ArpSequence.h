// The arpeggiator's note orders: the next element of the sequence built from the held keys and octaves.
#pragma once

#include <cstdint>

namespace tessaline {

enum ArpMode : int32_t {
    kArpUp = 0,
    kArpDown = 1,
    kArpUpDown = 2,
    kArpDownUp = 3,
    kArpRandom = 4,
    kArpAsPlayed = 5,
    kArpChord = 6,
    kArpConverge = 7,
    kArpDiverge = 8,
    kArpPinky = 9,
    kArpThumb = 10,
    kArpChipTrill = 11,
};

enum StepType : int32_t {
    kStepRest = 0,
    kStepOn = 1,
    kStepAccent = 2,
    kStepTie = 3,
    kStepOctaveUp = 4,
    kStepOctaveDown = 5,
    kStepRatchet = 6,
    kStepFifth = 7,
};

constexpr int kNumStepTypes = 8;
constexpr int kMaxArpNotes = 16;
constexpr int kMaxArpChordNotes = 4;

struct ArpElement {
    int32_t note = 0;
    float velocity = 0.0f;
};

// Where the arpeggiator stands in its sequence; survives key changes while the clock runs.
struct ArpSequenceState {
    int32_t position = -1;
    int32_t direction = 1;
};

// True when the mode needs one random draw for a sequence of n notes over the given octaves; the caller then
// passes the generator's next state as randomValue.
bool arpSequenceDraws(int32_t mode, int32_t noteCount, int32_t octaves);

// Writes the notes of the next step into out (one note, or up to four for "Chord") and returns their count,
// 0 when there are no notes. notes are the source keys (at most 16 are used) in the order they were played;
// every mode except "As Played" works on them sorted by pitch. step is the pattern step number ("Chord"
// rises by an octave per step), octaves is clamped to 1..4.
int32_t nextArpElements(const ArpElement* notes, int32_t noteCount, int32_t octaves, int32_t mode, int32_t step,
                        uint32_t randomValue, ArpSequenceState& state, ArpElement out[kMaxArpChordNotes]);

} // namespace tessaline
