// The preset tables hold each setting and each default already converted for the cells: exactly what converting
// the plain value gives at load time, on a thread that flushes denormals to zero (the audio thread) or not (a
// host's thread).
#include "InstrumentFixture.h"

#include "plugin/FlushToZero.h"
#include "plugin/ParamMapping.h"

#include <cstring>

namespace tessaline::test {
namespace {

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Calls check(index, plain, normalised) for every setting of every factory and effect preset and every default.
template <typename Check>
void forEachConversion(const Tessaline& t, Check check)
{
    const PresetTables& tables = *t.presets;
    auto settingsOf = [&](const ResolvedPresets& resolved) {
        for (const ResolvedPreset& preset : resolved.presets)
            for (const ResolvedSetting& s : preset.settings) check(s.index, s.value, s.normalised);
    };
    settingsOf(tables.factory);
    for (const ResolvedPresets& effect : tables.effects) settingsOf(effect);
    ASSERT_EQ(tables.defaultsNormalised.size(), tables.defaultsPass.size());
    for (size_t k = 0; k < tables.defaultsPass.size(); ++k) {
        const int32_t index = tables.defaultsPass[k];
        check(index, t.params[size_t(index)].defaultValue, tables.defaultsNormalised[k]);
    }
}

TEST(PresetTables, ConvertedValuesAreThoseOfTheLoadOnAnyThread)
{
    Instrument inst;
    const Tessaline& t = inst.instrument();
    int checked = 0;
    forEachConversion(t, [&](int32_t index, float plain, float normalised) {
        const mpc::ParamInfo& info = t.params[size_t(index)];
        EXPECT_TRUE(sameBits(mpc::toNormalised(info, plain), normalised)) << info.id << " = " << plain;
        const mpc::ScopedFlushToZero flush;
        EXPECT_TRUE(sameBits(mpc::toNormalised(info, plain), normalised)) << info.id << " = " << plain << ", flushed";
        ++checked;
    });
    EXPECT_GT(checked, 500);
}

} // namespace
} // namespace tessaline::test
