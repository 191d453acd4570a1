// Tessaline's state chunk: its size, the slot paths block, and what a load clears and requests.
#include "unit/instrument/TessalineEffect.h"
#include "unit/plugin/ChunkWriter.h"

#include "plugin/ParamMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testing_instrument::TessalineEffect;
using testing_plugin::ChunkWriter;
using testing_plugin::readU32;

// The tests save an instrument's state as a chunk, or build one by hand, load it and inspect the
// parameters, pending paths and request words. Saving copies the bytes out of the instrument's
// buffer, so they outlive it. A chunk is a header with the parameter count, the parameter entries,
// then a length-prefixed extra block with the slot paths. A load only queues paths and sets bits
// in the reload mask; the worker acts on them later. Tests that watch those therefore park the
// worker before loading and keep it parked until the checks are done.
std::vector<uint8_t> chunkOf(const TessalineEffect& fx)
{
    void* address = nullptr;
    const intptr_t size = fx.dispatch(vst::effGetChunk, 0, 0, &address);
    const auto* bytes = static_cast<const uint8_t*>(address);
    return std::vector<uint8_t>(bytes, bytes + size);
}

// Returns the instrument's answer: 1 when the chunk is accepted, 0 when it is refused. The cast is
// needed because the dispatcher takes a plain pointer.
intptr_t load(const TessalineEffect& fx, const std::vector<uint8_t>& bytes)
{
    return fx.dispatch(vst::effSetChunk, 0, intptr_t(bytes.size()), const_cast<uint8_t*>(bytes.data()));
}

// Puts a file entry with this path into the library and points the slot at it ("Any" and the entry's number); the
// worker is parked, so nothing is read.
void selectFileEntry(tessaline::Tessaline& t, std::size_t slot, const std::string& path)
{
    int32_t number = 0;
    {
        // The lock covers both the new entry and the rebuilt lists, so no other holder of it sees
        // an entry that the lists lack.
        const std::lock_guard<std::mutex> lock(t.library.mutex);
        tessaline::LibraryEntry entry;
        entry.path = path;
        entry.name = "file";
        t.library.entries.push_back(entry);
        t.rebuildCategoryLists();
        // Taken after the push, so numbers count from 1: the first entry in an empty library is
        // number 1.
        number = int32_t(t.library.entries.size());
    }
    t.setParameterPlain(t.param.slotCategory[slot], 0.0f);
    t.setParameterPlain(t.param.slots[slot].sound, float(number));
}

// Writes the magic, then each path as a 32-bit length and its bytes without a terminator; an empty
// path is just a zero length. Two 6-byte paths and six empty ones take 4 + 8 * 4 + 12 = 48 bytes.
// The block's own length is left to the caller, who must write it first.
ChunkWriter& paths(ChunkWriter& w, const std::vector<std::string>& slotPaths)
{
    w.raw("TSL1");
    for (const std::string& path : slotPaths) w.u32(uint32_t(path.size())).raw(path);
    return w;
}

TEST(ExtraState, ChunkWithBuiltInSlotsIs5902Bytes)
{
    const TessalineEffect fx;
    const std::vector<uint8_t> chunk = chunkOf(fx);
    ASSERT_EQ(chunk.size(), 5902u);
    EXPECT_EQ(readU32(&chunk[8]), 328u);
    // The last 40 bytes are the block's length word, the 4-byte magic and eight zero path lengths.
    // The length word does not count itself, hence 36.
    const std::size_t extraAt = chunk.size() - 40;
    EXPECT_EQ(readU32(&chunk[extraAt]), 36u);
    EXPECT_EQ(std::memcmp(&chunk[extraAt + 4], "TSL1", 4), 0);
    for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(readU32(&chunk[extraAt + 8 + 4 * k]), 0u);
}

TEST(ExtraState, RoundTripCarriesParametersAndSlotPaths)
{
    const TessalineEffect source;
    tessaline::Tessaline& s = source.instrument();
    const auto sourceParked = source.parkWorker();  // nothing is loaded: the save names what the slots select
    // Every seventh parameter gets a value from 0.0 to 1.0, such as 0.3 for parameter 14. This
    // comes before the slots are pointed at files, so it cannot overwrite their category or sound.
    for (int32_t i = 0; i < 328; i += 7) source.effect->setParameter(source.effect, i, float(i % 11) / 10.0f);
    const std::string bass = "/samples/Bass/deep one.wav", pool = "/pool_[ProjectData]/x.wav";
    selectFileEntry(s, 2, bass);
    selectFileEntry(s, 7, pool);
    const std::vector<uint8_t> chunk = chunkOf(source);
    // The eight length words are already in the 5902 bytes, so only the characters add to it: 26 +
    // 25 gives 5953.
    EXPECT_EQ(chunk.size(), 5902u + bass.size() + pool.size());

    const TessalineEffect target;
    tessaline::Tessaline& t = target.instrument();
    const auto parked = target.parkWorker();
    ASSERT_EQ(load(target, chunk), 1);
    for (std::size_t i = 0; i < 328; ++i) EXPECT_EQ(*t.values[i], *s.values[i]) << t.params[i].id;
    EXPECT_EQ(t.pendingPaths[2], bass);
    EXPECT_EQ(t.pendingPaths[7], pool);
    EXPECT_EQ(t.pendingPaths[0], "");
    EXPECT_EQ(t.slotReloadMask.load(), 0xFFu);  // every slot's sound was written, and two paths wait
    EXPECT_TRUE(t.loadedPaths[2].empty());  // the worker decides what gets loaded
    EXPECT_EQ(t.stateDirty.load(), 1);
}

TEST(ExtraState, EmptyParameterListWithExtraBlockRestoresOnlyThePaths)
{
    const TessalineEffect fx;
    tessaline::Tessaline& t = fx.instrument();
    const auto parked = fx.parkWorker();
    std::vector<float> before;
    // The list holds pointers to live cells, so the numbers themselves must be copied to compare
    // them after the load.
    for (const float* cell : t.values) before.push_back(*cell);
    ChunkWriter w;
    w.header(2, 0);
    ChunkWriter extra;
    paths(extra, {"/a.wav", "", "", "", "", "", "", "/h.wav"});
    w.u32(uint32_t(extra.bytes.size()));
    w.bytes.insert(w.bytes.end(), extra.bytes.begin(), extra.bytes.end());
    ASSERT_EQ(load(fx, w.bytes), 1);
    for (std::size_t i = 0; i < 328; ++i) EXPECT_EQ(*t.values[i], before[i]);
    EXPECT_EQ(t.pendingPaths[0], "/a.wav");
    EXPECT_EQ(t.pendingPaths[7], "/h.wav");
    // Bits 0 and 7, the two slots with a path. No sound parameter was written, so the empty paths
    // mark nothing.
    EXPECT_EQ(t.slotReloadMask.load(), 0x81u);
}

TEST(ExtraState, LoadDropsPendingRequestsAndHoldsTheVisualOutputs)
{
    const TessalineEffect fx;
    tessaline::Tessaline& t = fx.instrument();
    const auto parked = fx.parkWorker();
    fx.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    fx.dispatch(vst::effMainsChanged, 0, 1);
    t.visualHoldOff = 0;
    t.diceRequests = 15;
    t.categoryRequests = 3;
    t.fxPresetRequests = 16;
    t.stepTapRequests = 0x8000;
    // Deliberately differs from the parameter set next; the load must bring it to the parameter's
    // 0.25.
    t.xyStripPosition = 0.9f;
    fx.effect->setParameter(fx.effect, t.param.xyStrip, 0.25f);

    ChunkWriter w;
    // The length of 8 matches the bytes that follow, so only the magic is wrong. The chunk is
    // still accepted and the pending requests are cleared, but no path is taken.
    w.header(2, 0).u32(8).raw("XXXX").u32(0);  // an extra block with a wrong magic
    ASSERT_EQ(load(fx, w.bytes), 1);
    EXPECT_EQ(t.diceRequests.load(), 0u);
    EXPECT_EQ(t.categoryRequests.load(), 0u);
    EXPECT_EQ(t.fxPresetRequests.load(), 0u);
    EXPECT_EQ(t.stepTapRequests.load(), 0u);
    // Equals two seconds of samples at the 48 kHz set above.
    EXPECT_EQ(t.visualHoldOff, 96000);
    EXPECT_EQ(t.xyStripPosition, 0.25f);
    EXPECT_EQ(t.slotReloadMask.load(), 0u);
    for (const std::string& path : t.pendingPaths) EXPECT_TRUE(path.empty());
}

TEST(ExtraState, CutPathListKeepsTheCompletePaths)
{
    const TessalineEffect fx;
    tessaline::Tessaline& t = fx.instrument();
    const auto parked = fx.parkWorker();
    ChunkWriter extra;
    paths(extra, {"/one.wav", "/two.wav"});
    extra.u32(500).raw("/short");  // claims more bytes than there are
    ChunkWriter w;
    // The outer length is correct here, so the cut is found only inside the path list, at the
    // third path.
    w.header(2, 0).u32(uint32_t(extra.bytes.size()));
    w.bytes.insert(w.bytes.end(), extra.bytes.begin(), extra.bytes.end());
    ASSERT_EQ(load(fx, w.bytes), 1);
    EXPECT_EQ(t.pendingPaths[0], "/one.wav");
    EXPECT_EQ(t.pendingPaths[1], "/two.wav");
    EXPECT_EQ(t.pendingPaths[2], "");
    // Bits 0 and 1: the path that was cut does not mark its slot.
    EXPECT_EQ(t.slotReloadMask.load(), 3u);

    // An extra length beyond the chunk skips the block altogether.
    t.slotReloadMask = 0;
    t.diceRequests = 1;
    ChunkWriter overlong;
    // Claims 1000 bytes where 4 follow. The load still returns 1, but the dice request survives,
    // unlike with a complete block whose magic is wrong.
    overlong.header(2, 0).u32(1000).raw("TSL1");
    ASSERT_EQ(load(fx, overlong.bytes), 1);
    EXPECT_EQ(t.diceRequests.load(), 1u);
    EXPECT_EQ(t.slotReloadMask.load(), 0u);
}

} // namespace

namespace {

// A block with more paths than slots: the first eight are taken, the rest is ignored, and the instrument (whose
// load holds its lock while it fills the eight) loads again afterwards.
TEST(ExtraState, PathsBeyondTheEighthSlotAreIgnored)
{
    const TessalineEffect fx;
    tessaline::Tessaline& t = fx.instrument();
    std::vector<std::string> slotPaths;
    for (int k = 0; k < 12; ++k) slotPaths.push_back("/slot" + std::to_string(k + 1) + ".wav");
    ChunkWriter extra;
    paths(extra, slotPaths);
    ChunkWriter w;
    w.header(2, 0).u32(uint32_t(extra.bytes.size()));
    w.bytes.insert(w.bytes.end(), extra.bytes.begin(), extra.bytes.end());
    for (int round = 0; round < 2; ++round) {
        const auto parked = fx.parkWorker();
        // Cleared each round, so the second 0xFF can only come from the second load.
        t.slotReloadMask = 0;
        ASSERT_EQ(load(fx, w.bytes), 1) << round;
        for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(t.pendingPaths[k], slotPaths[k]) << round;
        EXPECT_EQ(t.slotReloadMask.load(), 0xFFu) << round;
    }
}

// A cut project file must not leave the instrument half loaded, nor load the factory preset its first entry names.
TEST(ExtraState, CutChunkChangesNothingAtAll)
{
    const TessalineEffect source;
    std::vector<uint8_t> chunk;
    {
        // Parked, so the worker's reload of the preset's slots cannot rewrite the path meanwhile.
        const auto parked = source.parkWorker();
        // The preset goes first because loading it writes other parameters, which would undo the
        // cutoff and the slot chosen below.
        source.effect->setParameter(source.effect, source.instrument().param.preset, 0.5f);
        source.effect->setParameter(source.effect, source.instrument().param.cutoff, 0.123f);
        selectFileEntry(source.instrument(), 3, "/samples/x.wav");
        chunk = chunkOf(source);
    }

    // The header ends at byte 12, so 13 leaves one byte of the first entry. The path has 14 bytes;
    // with the other seven empty the extra block takes 4 + 4 + 32 + 14 = 54 bytes, so dropping 55
    // also takes the last byte of the parameter list.
    for (const std::size_t cut : {std::size_t(13), std::size_t(40), chunk.size() / 2, chunk.size() - 55}) {
        const TessalineEffect target;
        tessaline::Tessaline& t = target.instrument();
        const auto parked = target.parkWorker();
        std::vector<float> before;
        for (const float* cell : t.values) before.push_back(*cell);
        t.slotReloadMask = 0;
        const std::vector<uint8_t> part(chunk.begin(), chunk.begin() + std::ptrdiff_t(cut));
        EXPECT_EQ(load(target, part), 0) << cut;
        for (std::size_t i = 0; i < before.size(); ++i) ASSERT_EQ(*t.values[i], before[i]) << cut << " " << t.params[i].id;
        EXPECT_EQ(t.slotReloadMask.load(), 0u) << cut;
        EXPECT_EQ(t.pendingPaths[3], "") << cut;
        // A refused chunk does not mark the state as changed, whereas an accepted one sets this to
        // 1.
        EXPECT_EQ(t.stateDirty.load(), 0) << cut;
    }
}

TEST(ExtraState, CutoffEntryWithADisagreeingPositionFollowsThePlainValue)
{
    const TessalineEffect fx;
    tessaline::Tessaline& t = fx.instrument();
    const auto parked = fx.parkWorker();
    const mpc::ParamInfo& cutoff = t.params[std::size_t(t.param.cutoff)];
    // Checks the premise: position 0.2 must map to a cutoff more than about 0.1 away from 1000, or
    // the two values would not disagree and the test would prove nothing.
    ASSERT_GT(std::fabs(mpc::toPlain(cutoff, 0.2f) - 1000.0f), 1001.0f * 0.0001f);
    // The entry carries the plain value 1000 and then the position 0.2. The chunk ends right after
    // it, without an extra block, and is still accepted.
    ASSERT_EQ(load(fx, ChunkWriter{}.header(2, 1).entry("cutoff", 1000.0f, 0.2f).bytes), 1);
    EXPECT_NEAR(t.plainValue(t.param.cutoff), 1000.0f, 0.01f);
}

} // namespace
