// The mod matrix: slot sums and cancelling, inactive slots, resetting only what was touched, the sources'
// ranges and the destination table's edges.
#include <gtest/gtest.h>

#include <vector>

#include "engine/ModMatrix.h"

namespace tessaline::test {
namespace {

// Five parameters; destination choices 0..2 point at parameters 3, 1 and nothing.
struct MatrixFixture {
    ModMatrix matrix;
    std::vector<float> offsets = std::vector<float>(5, 0.0f);
    std::vector<int32_t> destinations{3, 1, -1};
    std::array<ModSlot, kNumMatrixSlots> slots{};
    ModSourceValues sources{};

    MatrixFixture()
    {
        sources[kModLfoA] = 0.7f;
        sources[kModLfoB] = -0.25f;
        sources[kModVelocity] = 0.8f;
    }
    void apply()
    {
        matrix.apply(slots, sources, destinations.data(), int32_t(destinations.size()), offsets.data(),
                     int32_t(offsets.size()));
    }
};

TEST(ModMatrix, SlotsOnOneDestinationAddUpAndCancel)
{
    MatrixFixture f;
    f.slots[0] = {kModLfoA, 0, 1.0f};
    f.slots[1] = {kModLfoA, 0, -1.0f};
    f.apply();
    EXPECT_EQ(f.offsets[3], 0.0f) << "+100 % and -100 % of one source cancel exactly";
    ASSERT_EQ(f.matrix.touchedCount, 1);

    f.slots[2] = {kModVelocity, 0, 0.5f};
    f.slots[3] = {kModLfoB, 1, 2.0f};  // beyond the amount range, not limited here
    f.apply();
    EXPECT_FLOAT_EQ(f.offsets[3], 0.4f);
    EXPECT_FLOAT_EQ(f.offsets[1], -0.5f);
}

TEST(ModMatrix, OffAmountZeroAndInertDestinationsLeaveOffsetsAlone)
{
    MatrixFixture f;
    f.offsets = {0.0f, 0.0f, 0.0f, 0.3f, 0.0f};  // an offset the matrix did not set
    f.slots[0] = {kModOff, 0, 1.0f};
    f.slots[1] = {kModLfoA, 0, 0.0f};
    f.slots[2] = {kModLfoA, 2, 1.0f};      // destination without a parameter
    f.slots[3] = {kNumModSources, 0, 1.0f};  // not a source
    f.slots[4] = {-1, 0, 1.0f};
    f.apply();
    f.apply();
    EXPECT_EQ(f.offsets, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.3f, 0.0f}));
    EXPECT_EQ(f.matrix.touchedCount, 0);
}

TEST(ModMatrix, OffsetsResetOnlyWhereTouched)
{
    MatrixFixture f;
    f.offsets[0] = 0.125f;
    f.slots[0] = {kModLfoA, 0, 1.0f};
    f.apply();
    EXPECT_FLOAT_EQ(f.offsets[3], 0.7f);
    f.slots[0] = {kModLfoA, 1, 1.0f};  // moved to another destination
    f.apply();
    EXPECT_EQ(f.offsets[3], 0.0f);
    EXPECT_FLOAT_EQ(f.offsets[1], 0.7f);
    EXPECT_EQ(f.offsets[0], 0.125f);

    // Destination choices outside the table are taken as its ends.
    f.slots[0] = {kModLfoA, 99, 1.0f};
    f.slots[1] = {kModLfoA, -4, 1.0f};
    f.apply();
    EXPECT_EQ(f.offsets[1], 0.0f);
    EXPECT_FLOAT_EQ(f.offsets[3], 0.7f);
}

TEST(ModMatrix, AllEightSlotsFitTheTouchedList)
{
    // Eight slots that cancel in pairs on one parameter append it once per pair; the list never overflows.
    MatrixFixture f;
    for (int32_t s = 0; s < kNumMatrixSlots; ++s) f.slots[size_t(s)] = {kModLfoA, 0, s % 2 == 0 ? 1.0f : -1.0f};
    for (int block = 0; block < 3; ++block) {
        f.apply();
        EXPECT_EQ(f.matrix.touchedCount, kNumMatrixSlots / 2);
        EXPECT_EQ(f.offsets[3], 0.0f);
    }
}

TEST(ModMatrix, EverySourcePassesItsValueThrough)
{
    for (int32_t source = kModLfoA; source < kNumModSources; ++source) {
        MatrixFixture f;
        for (int32_t s = 0; s < kNumModSources; ++s) f.sources[size_t(s)] = 0.01f * float(s + 1);
        f.slots[0] = {source, 1, 1.0f};
        f.apply();
        EXPECT_FLOAT_EQ(f.offsets[1], 0.01f * float(source + 1)) << source;
    }
}

TEST(ModMatrix, ArpRampAndNoteRanges)
{
    for (int32_t step = 0; step < 16; ++step)
        EXPECT_FLOAT_EQ(arpRamp(true, step, 16), float(step) / 15.0f) << step;
    EXPECT_EQ(arpRamp(true, 0, 1), 0.0f);
    EXPECT_EQ(arpRamp(true, 3, 1), 0.0f);
    EXPECT_FLOAT_EQ(arpRamp(true, 3, 4), 1.0f);
    EXPECT_EQ(arpRamp(false, 5, 16), 0.0f) << "stopped";
    EXPECT_EQ(arpRamp(true, -1, 16), 0.0f) << "running before its first step";

    struct Case { float note; float value; };
    for (Case c : {Case{60, 0}, Case{72, 0.5f}, Case{36, -1}, Case{84, 1}, Case{127, 1}, Case{0, -1}})
        EXPECT_FLOAT_EQ(noteSource(c.note), c.value) << c.note;
}

} // namespace
} // namespace tessaline::test
