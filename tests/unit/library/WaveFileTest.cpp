// Reading sample files from disk: only the kept part is decoded, with the same result as a whole decode.
#include <gtest/gtest.h>

#include <fcntl.h>

#include "common/TempTree.h"
#include "library/SampleLoader.h"
#include "library/WaveFile.h"
#include "unit/library/WaveFixtures.h"

namespace tessaline {
namespace {

using namespace test;

// A 16-bit file of `channels` ramps, each channel offset so that they differ.
Bytes rampWave(uint16_t channels, uint32_t rate, size_t frames, uint16_t tag = 1, uint16_t bits = 16)
{
    Bytes data;
    for (size_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < channels; ++c) {
            // Written low byte first and cut to the sample width. In 8 bits channel 1 starts at
            // 1000 mod 256 = 232, so the channels still differ.
            const uint32_t v = uint32_t(i * 7 + c * 1000);
            for (uint16_t b = 0; b < bits / 8; ++b) data.push_back(uint8_t(v >> (8 * b)));
        }
    // The 3-byte LIST chunk and its pad byte push the sample data to offset 56, so a reader that
    // assumes a fixed 44-byte header would fail.
    return riff({chunk("LIST", Bytes(3, 'x')), chunk("fmt ", fmtPayload(tag, channels, rate, bits)), chunk("data", data)});
}

// decodeWave on the complete bytes serves as the reference, so the test proves that both ways
// agree, not that the conversion itself is right.
TEST(WaveFile, SameAsDecodingTheWholeFileAndCutting)
{
    struct Case {
        const char* what;
        uint16_t channels;
        uint32_t rate;
        size_t frames;
        uint16_t bits;
        WaveExtent extent;
    };
    // The extent holds seconds, minimum frames and channels. At 1000 Hz, 8 seconds keep 8000 of
    // 9001 frames. At 3 Hz they would be 24 frames, so the minimum of 64 takes over. At 100 Hz the
    // 800 frames just fit.
    const Case cases[] = {
        {"short mono", 1, 44100, 1000, 16, {8.0, 64, 2}},
        {"long stereo is cut", 2, 1000, 9001, 24, {8.0, 64, 2}},
        {"third channel dropped", 3, 2000, 500, 16, {8.0, 64, 2}},
        {"a tiny rate keeps the minimum", 1, 3, 100, 16, {8.0, 64, 2}},
        {"exactly the limit", 2, 100, 800, 32, {8.0, 64, 2}},
        {"one channel asked", 4, 100, 100, 8, {8.0, 64, 1}},
    };
    TempTree tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = rampWave(c.channels, c.rate, c.frames, 1, c.bits);
        DecodedAudio whole;
        ASSERT_TRUE(decodeWave(bytes, whole));
        DecodedAudio part;
        ASSERT_TRUE(readWaveFile(tree.file("f.wav", bytes), c.extent, part));
        EXPECT_EQ(part.sampleRate, whole.sampleRate);
        const size_t limit = std::max(size_t(double(c.rate) * c.extent.seconds), c.extent.minFrames);
        ASSERT_EQ(part.channels.size(), std::min<size_t>(c.channels, c.extent.channels));
        for (size_t ch = 0; ch < part.channels.size(); ++ch) {
            const std::vector<float>& w = whole.channels[ch];
            // The limit can exceed the file's length, so it is capped at w.size() to keep the end
            // iterator inside the vector.
            EXPECT_EQ(part.channels[ch], std::vector<float>(w.begin(), w.begin() + std::ptrdiff_t(std::min(limit, w.size()))));
        }
    }
}

TEST(WaveFile, LoadedSampleEqualsOneBuiltFromTheWholeFile)
{
    TempTree tree;
    // 90000 frames at 8000 Hz last 11.25 seconds, so both ways have to cut to 64000. The third
    // channel must leave no trace in the sample.
    const Bytes bytes = floatWave({sineTone(220.0, 8000.0, 90000), sineTone(330.0, 8000.0, 90000), sineTone(1.0, 8000.0, 90000)}, 8000);
    DecodedAudio whole;
    ASSERT_TRUE(decodeWave(bytes, whole));
    // buildSample gets the uncut audio and must apply the length limit itself. The hint of -1
    // leaves the root to detection, so equal roots also show that both ways analyse the same
    // signal.
    const SamplePtr expected = buildSample(whole, "Tone", 2, -1.0f);
    const SamplePtr loaded = loadSampleFile(tree.file("Tone.wav", bytes), 2, -1.0f);
    ASSERT_TRUE(expected && loaded);
    EXPECT_EQ(loaded->frames, 64000);
    EXPECT_EQ(loaded->left, expected->left);
    EXPECT_EQ(loaded->right, expected->right);
    EXPECT_EQ(loaded->rootNote, expected->rootNote);
    EXPECT_EQ(loaded->rootKnown, expected->rootKnown);
}

TEST(WaveFile, BadFilesFailWithoutChannels)
{
    TempTree tree;
    const Bytes good = rampWave(2, 44100, 100);
    const std::string pipe = tree.fifo("pipe.wav");
    const std::string folder = tree.folder("folder.wav");
    // The "fmt " payload starts at byte 32, so 8 of its 16 bytes remain.
    const std::string cut = tree.file("cut.wav", Bytes(good.begin(), good.begin() + 40));  // inside "fmt "
    // 100 stereo 16-bit frames end the file; cut 397 bytes short only 3 data bytes are left, 390 short 10.
    const std::string noFrame = tree.file("noframe.wav", Bytes(good.begin(), good.end() - 397));
    for (const std::string& path : {pipe, folder, cut, noFrame, tree.path("missing.wav"), tree.file("empty.wav")}) {
        DecodedAudio out;
        // Filled beforehand, so the empty check below proves that a failed read clears old
        // channels.
        out.channels.resize(3);
        EXPECT_FALSE(readWaveFile(path, {8.0, 64, 2}, out)) << path;
        EXPECT_TRUE(out.channels.empty());
    }
    DecodedAudio partial;
    ASSERT_TRUE(readWaveFile(tree.file("short.wav", Bytes(good.begin(), good.end() - 390)), {8.0, 64, 2}, partial));
    // Ten bytes hold two whole frames of four bytes, and the other two bytes are dropped. The
    // minimum of 64 in the extent raises the cut-off length; it does not reject shorter files.
    EXPECT_EQ(partial.channels[0].size(), 2u);
}

// A sparse recording that claims 4 GiB of frames: only 8 seconds are read, and the sample is that long.
TEST(WaveFile, HugeSparseFileReadsOnlyTheKeptPart)
{
    TempTree tree;
    Bytes header = riff({chunk("fmt ", fmtPayload(1, 2, 44100, 16))});
    putId(header, "data");
    // The declared data size, close to 4 GiB, is larger than the 3 GiB file made below, so the
    // reader can neither rely on it nor allocate by it.
    putU32(header, 0xFFFFFFF0u);
    const std::string path = tree.file("huge.wav", header);
    const int fd = ::open(path.c_str(), O_WRONLY | O_LARGEFILE);
    ASSERT_GE(fd, 0);
    // Extending the file leaves a hole that reads as zeros and takes almost no disk space. 3 GiB
    // does not fit a signed 32-bit offset, hence the 64-bit call and the cast before the shift.
    ASSERT_EQ(::ftruncate64(fd, off64_t(3) << 30), 0);
    ::close(fd);
    const SamplePtr sample = loadSampleFile(path, 2, 60.0f);
    ASSERT_TRUE(sample);
    // The kept part is 352800 frames of four bytes, about 1.4 MB out of 3 GiB. The hint of 60
    // spares a pitch search in silence.
    EXPECT_EQ(sample->frames, 8 * 44100);
}

} // namespace
} // namespace tessaline
