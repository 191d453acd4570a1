// The instrument's visual outputs: metering every block and, about 30 times a second, writing the `vis_`
// parameters that changed.
#include "instrument/Tessaline.h"

#include <cmath>

namespace tessaline {
namespace {

constexpr uint32_t kOrbitPositions = 24;
constexpr int32_t kBeyondPatternMark = 16;  // added to a step's type past the pattern's length
constexpr int32_t kPlayingStepMark = 8;     // added to the type of the step now playing

} // namespace

int32_t Tessaline::visualHoldOffFrames() const
{
    // At least one frame, so that even at a rate that is not usable a reset still re-sends every output.
    const int32_t frames = framesIn(kVisualHoldOffSeconds, instrumentSampleRate);
    return frames > 1 ? frames : 1;
}

void Tessaline::meterBlock(const float* left, const float* right, int32_t frames)
{
    if (frames <= 0) return;
    meters.measure(left, right, frames);

    int32_t holdOff = visualHoldOff.load(std::memory_order_seq_cst);
    if (holdOff >= 1) {
        // A reset or load rewrote the cells: once the pause is over every output is sent again. A load that
        // sets the counter meanwhile wins over this count-down.
        meters.forgetSent();
        const int32_t next = holdOff > frames ? holdOff - frames : 0;
        visualHoldOff.compare_exchange_strong(holdOff, next, std::memory_order_seq_cst);
        return;
    }
    if (meters.pace(frames)) {
        // The outputs are parameters too: none is written while a state load writes the cells.
        const mpc::OutsideStateLoad section(*this);
        if (section.entered()) publishVisuals();
    }
}

void Tessaline::publishVisuals()
{
    auto send = [&](int32_t index, int32_t value, int32_t& sent) {
        if (value == sent) return;
        setParameterPlain(index, float(value));
        sent = value;
    };

    for (int32_t i = 0; i < kNumVisSlots; ++i) {
        const uint32_t count = engine.slotTriggerCount[i].load(std::memory_order_relaxed);
        if (count != meters.lastSeenTrigger[i]) {
            meters.lastSeenTrigger[i] = count;
            meters.flash[i] = kSlotFlashLength;
        }
        send(param.visSlotFirst + i, meters.flash[i], meters.sentSlot[i]);
        if (meters.flash[i] > 0) meters.flash[i] -= 1;
    }
    send(param.visNow, engine.lastSlotPlayed + 1, meters.sentNow);
    send(param.visOrbit, int32_t(engine.totalTriggerCount.load(std::memory_order_relaxed) % kOrbitPositions),
         meters.sentOrbit);
    // A panic stops the arpeggiator without clearing its step, so a stopped arpeggiator shows no step.
    const int32_t playingStep = engine.arpeggiator.running ? engine.arpeggiator.currentStep : -1;
    send(param.visArp, playingStep + 1, meters.sentArp);

    const int32_t steps = roundedPlain(param.arpSteps);
    const bool arpOn = plainValue(param.arpOn) >= 0.5f;
    for (int32_t j = 0; j < kNumVisSteps; ++j) {
        const int32_t mark = j + 1 > steps ? kBeyondPatternMark : (arpOn && playingStep == j ? kPlayingStepMark : 0);
        const int32_t value = roundedPlain(param.arpStep[j]) + mark;
        if (value != roundedPlain(param.visStep[j])) setParameterPlain(param.visStep[j], float(value));
    }

    send(param.visOut, meters.outputLevel(), meters.sentOut);
    for (int32_t k = 0; k < kNumSpectrumBands; ++k)
        send(param.visSpecFirst + k, meters.spectrumLevel(k), meters.sentSpec[k]);
    meters.flushTiny();
}

} // namespace tessaline
