// The settings snapshot converts only the parameters that moved since the last block: after any sequence of
// writes and modulation offsets, its settings are byte for byte those of a snapshot that converts everything.
#include "InstrumentFixture.h"

#include <cstring>
#include <type_traits>

namespace tessaline::test {
namespace {

static_assert(std::is_trivially_copyable_v<EngineSettings>, "settings compared byte for byte");

uint32_t nextRandom(uint32_t& x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

TEST(SettingsSnapshot, ConvertsOnlyWhatMovedWithTheSameResults)
{
    Instrument inst;
    Tessaline& t = inst.instrument();
    const int32_t count = t.numParameters();
    std::vector<float> offsets(size_t(count), 0.0f);
    uint32_t random = 0x9E3779B9u;
    auto unit = [&random] { return float(nextRandom(random) >> 8) / 16777216.0f; };

    // Rounds of few writes, of every parameter, of none; offsets that come, change and go; extreme values.
    for (int round = 0; round < 60; ++round) {
        const int writes = round % 3 == 0 ? count : round % 3 == 1 ? 3 : 0;
        for (int w = 0; w < writes; ++w) {
            const int32_t index = writes == count ? w : int32_t(nextRandom(random) % uint32_t(count));
            const float value = round % 7 == 0 ? float(nextRandom(random) % 2) : unit();
            t.setParameterNormalised(index, value);
        }
        for (int k = 0; k < 8; ++k) {
            const size_t index = size_t(nextRandom(random) % uint32_t(count));
            offsets[index] = round % 4 == 3 ? 0.0f : unit() - 0.5f;
        }
        EngineSettings cached{}, fresh{};
        std::memset(static_cast<void*>(&cached), 0, sizeof cached);
        std::memset(static_cast<void*>(&fresh), 0, sizeof fresh);
        t.snapshot.take(t, offsets.data(), cached);
        SettingsSnapshot everything;
        everything.bind(t);
        everything.take(t, offsets.data(), fresh);
        ASSERT_EQ(std::memcmp(&cached, &fresh, sizeof cached), 0) << "round " << round;
    }
}

} // namespace
} // namespace tessaline::test
