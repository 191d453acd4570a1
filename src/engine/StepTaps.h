// What a tap on a pattern step does to its type: silence and restore it ("On / Off"), or step through the types.
#pragma once

#include <cstdint>

#include "dsp/EngineSettings.h"

namespace tessaline {

enum StepTapMode : int32_t { kStepTapOnOff = 0, kStepTapCycle = 1 };

// The type a tapped step takes. In "On / Off" a sounding step is silenced and its type kept in remembered;
// a silent step gets the remembered type back when that was "Accent" or above, otherwise "On".
int32_t tappedStepType(int32_t current, int32_t& remembered, int32_t mode);

// Applies the taps of bits (bit i = step i + 1) to types, updating remembered; untapped steps keep both.
// The caller then writes the tapped steps' types, resets their tap switches and turns the arpeggiator on.
void tapSteps(int32_t types[kNumArpSteps], int32_t remembered[kNumArpSteps], int32_t mode, uint32_t bits);

} // namespace tessaline
