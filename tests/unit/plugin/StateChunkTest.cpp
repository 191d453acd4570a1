// The state chunk: layout, round trip, matching by id, the stored-position rule and rejected or cut chunks.
#include "unit/plugin/ChunkWriter.h"
#include "unit/plugin/TestPlugin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using testing_plugin::ChunkWriter;
using testing_plugin::readF32;
using testing_plugin::readU32;
using testing_plugin::RecordingEffect;
using testing_plugin::RecordingPlugin;

// Copies the bytes at once, because the returned address points into a buffer owned by the plug-in
// that the next request may rewrite. The dispatcher's result is the length.
std::vector<uint8_t> chunkOf(const RecordingEffect& fx)
{
    void* address = nullptr;
    const intptr_t size = fx.dispatch(vst::effGetChunk, 0, 0, &address);
    const auto* bytes = static_cast<const uint8_t*>(address);
    return std::vector<uint8_t>(bytes, bytes + size);
}

// The byte count travels in the value argument and the data in the pointer. The cast is needed
// because the dispatcher takes a non-const pointer. The result is 1 for an accepted chunk and 0
// for a rejected one.
intptr_t load(const RecordingEffect& fx, const std::vector<uint8_t>& bytes)
{
    return fx.dispatch(vst::effSetChunk, 0, intptr_t(bytes.size()), const_cast<uint8_t*>(bytes.data()));
}

TEST(StateChunk, LayoutOfAPluginWithoutExtraState)
{
    const RecordingEffect fx;
    fx.effect->setParameter(fx.effect, RecordingPlugin::kGain, 0.75f);
    const std::vector<uint8_t> chunk = chunkOf(fx);
    // The header is 12 bytes: magic, version and entry count. An entry is a length byte, the id,
    // the plain value and the stored position, and a four-byte length of the extra block ends the
    // chunk. Here that gives 12 + 13 + 14 + 15 + 13 + 4 = 71.
    ASSERT_EQ(chunk.size(), 12u + (1 + 4 + 8) + (1 + 5 + 8) + (1 + 6 + 8) + (1 + 4 + 8) + 4);
    EXPECT_EQ(std::memcmp(chunk.data(), "MPCP", 4), 0);
    EXPECT_EQ(readU32(&chunk[4]), 2u);
    EXPECT_EQ(readU32(&chunk[8]), 4u);
    EXPECT_EQ(chunk[12], 4);
    EXPECT_EQ(std::memcmp(&chunk[13], "gain", 4), 0);
    // Position 0.75 on the range -60 to 12 is -60 + 0.75 * 72 = -6.
    EXPECT_FLOAT_EQ(readF32(&chunk[17]), -6.0f);
    EXPECT_EQ(readF32(&chunk[21]), 0.75f);
    EXPECT_EQ(readU32(&chunk[chunk.size() - 4]), 0u);  // empty extra block

    // The buffer the host got stays valid until the next request.
    void* first = nullptr;
    fx.dispatch(vst::effGetChunk, 1, 0, &first);
    EXPECT_EQ(first, fx.plugin().chunkBuffer.data());
}

TEST(StateChunk, RoundTripRestoresTheExactCells)
{
    const RecordingEffect source;
    // 0.61 falls between two steps of the integer parameter. It has to come back unrounded, which
    // the plain value alone could not achieve.
    const float written[] = {0.123456f, 0.61f, 1.0f, 0.5f};
    for (int32_t i = 0; i < 4; ++i) source.effect->setParameter(source.effect, i, written[i]);
    const std::vector<uint8_t> chunk = chunkOf(source);

    const RecordingEffect target;
    RecordingPlugin& p = target.plugin();
    // Forgets earlier notifications, so that the four counted below come from loading.
    p.changes.clear();
    ASSERT_EQ(load(target, chunk), 1);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(*p.values[std::size_t(i)], *source.plugin().values[std::size_t(i)]) << i;
    }
    ASSERT_EQ(p.changes.size(), 4u);
    EXPECT_EQ(p.changes[1].second, p.plainValue(RecordingPlugin::kSteps));
    EXPECT_EQ(p.stateDirty.load(), 1);
}

TEST(StateChunk, StoredPositionIsUsedOnlyWhileItAgreesWithThePlainValue)
{
    const RecordingEffect fx;
    RecordingPlugin& p = fx.plugin();
    const mpc::ParamInfo& gain = p.params[RecordingPlugin::kGain];
    // 1.0 sits at 61 / 72, about 0.8472. The extra 1e-6 moves the plain value by roughly 0.00007,
    // so the stored position must be taken over bit for bit.
    const float close = mpc::toNormalised(gain, 1.0f) + 1e-6f;  // toPlain within the tolerance of 1.0
    ASSERT_EQ(load(fx, ChunkWriter{}.header(2, 1).entry("gain", 1.0f, close).u32(0).bytes), 1);
    EXPECT_EQ(*p.values[RecordingPlugin::kGain], close);

    // Position 0.2 means -45.6, which contradicts the plain value 1.0. The plain value wins and
    // the position is recomputed from it.
    ASSERT_EQ(load(fx, ChunkWriter{}.header(2, 1).entry("gain", 1.0f, 0.2f).u32(0).bytes), 1);
    EXPECT_FLOAT_EQ(*p.values[RecordingPlugin::kGain], mpc::toNormalised(gain, 1.0f));

    ASSERT_EQ(load(fx, ChunkWriter{}.header(2, 1).entry("gain", 1.0f, 1.5f).u32(0).bytes), 1);  // not a position
    EXPECT_FLOAT_EQ(*p.values[RecordingPlugin::kGain], mpc::toNormalised(gain, 1.0f));

    // 100 is limited to the maximum of 12, which is position 1. The stored 0.5 would mean -24, so
    // it is discarded.
    ASSERT_EQ(load(fx, ChunkWriter{}.header(2, 1).entry("gain", 100.0f, 0.5f).u32(0).bytes), 1);  // out of range
    EXPECT_EQ(*p.values[RecordingPlugin::kGain], 1.0f);

    // Beyond the end at the maximum: toPlain of the stored position agrees, yet a position above 1 is no position.
    for (const float stored : {1.5f, 1.0000001f, 1e30f}) {
        ASSERT_EQ(load(fx, ChunkWriter{}.header(2, 1).entry("gain", gain.max, stored).u32(0).bytes), 1);
        EXPECT_EQ(fx.effect->getParameter(fx.effect, RecordingPlugin::kGain), 1.0f) << stored;
    }
}

TEST(StateChunk, VersionOneHasNoStoredPositions)
{
    const RecordingEffect fx;
    RecordingPlugin& p = fx.plugin();
    // The positions have to be derived from the plain values: choice 2 on 0 to 2 gives 1.0, and
    // -24 gives 36 / 72 = 0.5. The entries are also out of parameter order, which matching by id
    // allows.
    ASSERT_EQ(load(fx, ChunkWriter{}.header(1, 2).entry("mode", 2.0f).entry("gain", -24.0f).u32(0).bytes), 1);
    EXPECT_EQ(*p.values[RecordingPlugin::kMode], 1.0f);
    EXPECT_FLOAT_EQ(*p.values[RecordingPlugin::kGain], 0.5f);
}

TEST(StateChunk, UnknownIdsAreSkippedAndMissingOnesKeepTheirValues)
{
    const RecordingEffect fx;
    RecordingPlugin& p = fx.plugin();
    fx.effect->setParameter(fx.effect, RecordingPlugin::kSteps, 0.9f);
    p.changes.clear();
    // "gai" is a prefix of "gain", so comparing only the characters present would match wrongly.
    // Of the three entries only "mode" names a parameter, hence the single notification below.
    const std::vector<uint8_t> chunk =
        ChunkWriter{}.header(2, 3).entry("volume", 3.0f, 0.3f).entry("gai", 0.0f, 0.1f).entry("mode", 0.0f, 0.0f).u32(0).bytes;
    ASSERT_EQ(load(fx, chunk), 1);
    EXPECT_EQ(*p.values[RecordingPlugin::kSteps], 0.9f);
    EXPECT_EQ(*p.values[RecordingPlugin::kMode], 0.0f);
    ASSERT_EQ(p.changes.size(), 1u);
    EXPECT_EQ(p.changes[0].first, RecordingPlugin::kMode);
}

TEST(StateChunk, RejectedChunksChangeNothing)
{
    const RecordingEffect fx;
    RecordingPlugin& p = fx.plugin();
    std::vector<uint8_t> wrongMagic = ChunkWriter{}.header(2, 1).entry("mode", 0.0f, 0.0f).u32(0).bytes;
    wrongMagic[3] = 'Q';
    // Magic and version make 8 bytes, so the entry count that completes the 12-byte header is
    // absent.
    const std::vector<uint8_t> shortHeader = ChunkWriter{}.raw("MPCP").u32(2).bytes;
    p.changes.clear();
    EXPECT_EQ(load(fx, wrongMagic), 0);
    EXPECT_EQ(load(fx, shortHeader), 0);
    EXPECT_EQ(fx.dispatch(vst::effSetChunk, 0, 64, nullptr), 0);
    EXPECT_EQ(fx.dispatch(vst::effSetChunk, 0, -5, wrongMagic.data()), 0);
    EXPECT_TRUE(p.changes.empty());
    // The default choice 1 on the range 0 to 2 is position 0.5, so this shows the starting value
    // is untouched.
    EXPECT_EQ(*p.values[RecordingPlugin::kMode], 0.5f);
    EXPECT_EQ(p.stateDirty.load(), 0);
}

TEST(StateChunk, CutChunksChangeNothing)
{
    const RecordingEffect fx;
    RecordingPlugin& p = fx.plugin();
    const std::vector<uint8_t> whole =
        ChunkWriter{}.header(2, 3).entry("mode", 0.0f, 0.0f).entry("gain", 12.0f, 1.0f).entry("bypass", 1.0f, 1.0f).u32(0).bytes;
    // The "mode" entry takes 13 bytes after the header, so the second entry starts at 25.
    const std::size_t secondEntry = 12 + 1 + 4 + 8;
    const std::size_t listEnd = whole.size() - 4;
    // In order, the cuts leave no entry, one whole entry, then the second entry ending after its
    // length byte, inside its plain value, after its plain value and one byte short of its end.
    // The last cut removes the final byte of the third entry.
    for (const std::size_t cut : {std::size_t(12), secondEntry, secondEntry + 1, secondEntry + 7, secondEntry + 9,
                                  secondEntry + 12, listEnd - 1}) {
        // A fresh effect for each cut, so that one wrongly applied chunk cannot hide behind
        // another.
        const RecordingEffect target;
        RecordingPlugin& t = target.plugin();
        t.changes.clear();
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
        EXPECT_EQ(load(target, part), 0) << cut;
        EXPECT_TRUE(t.changes.empty()) << cut;
        EXPECT_EQ(*t.values[RecordingPlugin::kMode], 0.5f) << cut;  // not even the first entry
        EXPECT_EQ(*t.values[RecordingPlugin::kGain], mpc::toNormalised(p.params[0], t.params[0].defaultValue)) << cut;
        EXPECT_EQ(t.stateDirty.load(), 0) << cut;
    }
    // Entries complete, extra length missing: still accepted.
    const std::vector<uint8_t> noExtra(whole.begin(), whole.begin() + std::ptrdiff_t(listEnd));
    EXPECT_EQ(load(fx, noExtra), 1);
    EXPECT_EQ(*p.values[RecordingPlugin::kMode], 0.0f);
    EXPECT_EQ(*p.values[RecordingPlugin::kBypass], 1.0f);

    // A count far beyond the data ends at the data, and nothing was applied.
    const RecordingEffect target;
    std::vector<uint8_t> hugeCount = whole;
    // Bytes 8 to 11 hold the entry count, which now reads 0xFFFFFFFF. The three real entries still
    // parse, so this also checks that nothing is applied until the whole list has been read.
    hugeCount[8] = hugeCount[9] = hugeCount[10] = hugeCount[11] = 0xFF;
    EXPECT_EQ(load(target, hugeCount), 0);
    EXPECT_EQ(*target.plugin().values[RecordingPlugin::kMode], 0.5f);
}

} // namespace
