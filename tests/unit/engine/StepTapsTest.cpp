// Step taps: silencing and restoring pattern steps, and cycling through the step types.
#include <gtest/gtest.h>

#include "engine/ArpSequence.h"
#include "engine/StepTaps.h"

namespace tessaline {
namespace {

TEST(StepTaps, OnOffSilencesAndRestores) {
    struct Case {
        int start, afterFirst, afterSecond;
    };
    const Case cases[] = {
        {kStepAccent, kStepRest, kStepAccent},   {kStepOn, kStepRest, kStepOn},
        {kStepTie, kStepRest, kStepTie},         {kStepFifth, kStepRest, kStepFifth},
        {kStepRatchet, kStepRest, kStepRatchet},
    };
    for (const Case& c : cases) {
        int remembered = kStepOn;
        int type = tappedStepType(c.start, remembered, kStepTapOnOff);
        EXPECT_EQ(type, c.afterFirst);
        type = tappedStepType(type, remembered, kStepTapOnOff);
        EXPECT_EQ(type, c.afterSecond) << "start " << c.start;
    }
    // A step that was silent from the start comes back as "On".
    int remembered = kStepOn;
    EXPECT_EQ(tappedStepType(kStepRest, remembered, kStepTapOnOff), kStepOn);
}

TEST(StepTaps, CycleStepsThroughAllTypesAndKeepsTheMemory) {
    int remembered = kStepAccent;
    int type = kStepRest;
    for (int k = 1; k <= kNumStepTypes; ++k) {
        type = tappedStepType(type, remembered, kStepTapCycle);
        EXPECT_EQ(type, k % kNumStepTypes);
    }
    EXPECT_EQ(remembered, kStepAccent);
}

TEST(StepTaps, OnlyTappedStepsChange) {
    int types[kNumArpSteps], remembered[kNumArpSteps];
    for (int i = 0; i < kNumArpSteps; ++i) {
        types[i] = i % kNumStepTypes;
        remembered[i] = kStepOn;
    }
    // Steps 1, 3 and 16; bits above the sixteenth are ignored.
    tapSteps(types, remembered, kStepTapOnOff, 0x18005u);
    for (int i = 0; i < kNumArpSteps; ++i) {
        const bool tapped = i == 0 || i == 2 || i == 15;
        const int before = i % kNumStepTypes;
        if (!tapped) {
            EXPECT_EQ(types[i], before) << i;
            EXPECT_EQ(remembered[i], kStepOn) << i;
        }
    }
    EXPECT_EQ(types[0], kStepOn);     // was "Rest", nothing better remembered
    EXPECT_EQ(types[2], kStepRest);   // was "Accent"
    EXPECT_EQ(remembered[2], kStepAccent);
    EXPECT_EQ(types[15], kStepRest);  // was "Fifth"
    tapSteps(types, remembered, kStepTapOnOff, 0x8004u);
    EXPECT_EQ(types[2], kStepAccent);
    EXPECT_EQ(types[15], kStepFifth);
    tapSteps(types, remembered, kStepTapCycle, 0x0002u);
    EXPECT_EQ(types[1], kStepAccent);
}

} // namespace
} // namespace tessaline
