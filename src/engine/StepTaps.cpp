// Step taps: the new type of every tapped pattern step.
#include "engine/StepTaps.h"

#include "engine/ArpSequence.h"
#include "dsp/IntMath.h"

namespace tessaline {

// Cycling leaves remembered untouched and wraps from the last type to type 0.
int32_t tappedStepType(int32_t current, int32_t& remembered, int32_t mode) {
    if (mode == kStepTapCycle) {
        return floorMod(current + 1, kNumStepTypes);
    }
    if (current != kStepRest) {
        remembered = current;
        return kStepRest;
    }
    // A remembered value below kStepAccent, including a rest, becomes kStepOn, so tapping a silent
    // step makes it sound.
    return remembered >= kStepAccent ? remembered : kStepOn;
}

// Steps are independent, so one call can apply several taps.
void tapSteps(int32_t types[kNumArpSteps], int32_t remembered[kNumArpSteps], int32_t mode, uint32_t bits) {
    for (int i = 0; i < kNumArpSteps; ++i) {
        if ((bits >> i) & 1u) types[i] = tappedStepType(types[i], remembered[i], mode);
    }
}

} // namespace tessaline
