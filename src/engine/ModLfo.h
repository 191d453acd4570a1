// The two modulation LFOs of the mod matrix: free or locked to the host position, with fresh random values
// at every cycle.
#pragma once

#include <cstdint>

namespace tessaline {

// What one block tells an LFO about time. Values a host may leave unusable are checked by the LFO itself:
// a tempo that is not a positive number counts as 120, a position that is not a number as no position, and a
// rate that is not a positive number as 44100 Hz.
struct ModLfoClock {
    int32_t frames = 0;
    double sampleRate = 44100.0;
    bool running = false;   // host transport running with a valid position
    double position = 0.0;  // quarter notes at the block start
    double tempo = 120.0;   // beats per minute, not clamped
};

struct ModLfo {
    double phase = 0.0;          // [0, 1)
    float held = 0.0f;           // sample-and-hold value, -1..1
    float previousTarget = 0.0f; // smooth-random start value
    float target = 0.0f;         // smooth-random end value
    // Whole cycles of the host position at the last block that was locked to it; meaningful while `locked`.
    double hostCycle = 0.0;
    bool locked = false;

    // Moves the phase on by one block at the `sync` choice (0 "Free" at rateHz). Returns true when the cycle
    // wrapped (locked to the host: the position is in another cycle) or the host position jumped back by more
    // than half a cycle: the caller then draws two values and calls renew.
    bool advance(const ModLfoClock& clock, int32_t sync, double rateHz);
    void renew(float first, float second)
    {
        previousTarget = target;
        held = first;
        target = second;
    }
    // The output for an `lfoShape` choice, -1..1.
    float value(int32_t shape) const;
};

} // namespace tessaline
