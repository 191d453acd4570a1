// The eight-slot mod matrix: source values times amounts, summed as offsets on parameters' normalised values.
#pragma once

#include <array>
#include <cstdint>

namespace tessaline {

constexpr int32_t kNumMatrixSlots = 8;

// `modN_src` choice indices.
enum ModSource : int32_t {
    kModOff = 0,
    kModLfoA = 1,
    kModLfoB = 2,
    kModVelocity = 3,
    kModWheel = 4,
    kModRandom = 5,
    kModArpRamp = 6,
    kModNote = 7,
    kModPitchBend = 8,
    kNumModSources = 9,
};

// One matrix slot as its parameters set it this block.
struct ModSlot {
    int32_t source = kModOff;  // choice index
    int32_t destination = 0;   // choice index into the destination table
    float amount = 0.0f;       // -1..1
};

// The value of every source this block, by source index (the "Off" entry is unused).
using ModSourceValues = std::array<float, kNumModSources>;

// "Arp Ramp": 0 while the arpeggiator is stopped, otherwise rising from 0 to 1 across the pattern's steps.
float arpRamp(bool arpRunning, int32_t arpCurrentStep, int32_t arpSteps);

// "Note": the last note around middle C, two octaves either way, -1..1.
float noteSource(float lastNote);

class ModMatrix {
public:
    // Clears the offsets it set last block, then adds every active slot's value to its destination's offset.
    // destinations maps a destination choice to a parameter index (-1: inert); offsets has one entry per
    // parameter. Several slots on one parameter add up; the sum is not limited here.
    void apply(const std::array<ModSlot, kNumMatrixSlots>& slots, const ModSourceValues& sources,
               const int32_t* destinations, int32_t destinationCount, float* offsets, int32_t parameterCount);

    // The parameters that received an offset in the last block. Each slot adds at most one entry per block and
    // the list is emptied first, so this fixed capacity is never exceeded and the audio thread never grows it.
    std::array<int32_t, kNumMatrixSlots> touchedParams{};
    int32_t touchedCount = 0;
};

} // namespace tessaline
