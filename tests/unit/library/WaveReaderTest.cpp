// The WAVE decoder on hand-built files: conversions, the chunk walk, format checks and malformed input.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "library/WaveReader.h"
#include "unit/library/WaveFixtures.h"

namespace tessaline {
namespace {

using test::Bytes;
using test::chunk;
using test::fmtExtensiblePayload;
using test::fmtPayload;
using test::riff;

// Feeds the WAVE decoder files assembled byte by byte and checks the channels, rate and success
// flag it returns. Many accepted variants carry the same three stereo frames made here, so one
// shared check can confirm that an unusual chunk layout changes nothing in the result. Failing
// input must return false and leave no channels, which some tests prove by filling the output
// first. The last tests cover the helpers around the decoder: reading a file's bytes and taking
// the stem of a path.
Bytes stereo16Frames() { return test::pcm16Bytes({1000, -1000, 32767, -32768, 0, 16384}); }

// The frames are interleaved, so the left channel is 1000, 32767, 0 and the right one -1000,
// -32768, 16384. The size checks come first because a failed ASSERT leaves this helper before the
// indexing below; it does not end the calling test.
void expectStereo16(const DecodedAudio& audio)
{
    ASSERT_EQ(audio.channels.size(), 2u);
    ASSERT_EQ(audio.channels[0].size(), 3u);
    EXPECT_FLOAT_EQ(audio.channels[0][0], 1000.0f / 32768.0f);
    EXPECT_FLOAT_EQ(audio.channels[1][0], -1000.0f / 32768.0f);
    EXPECT_EQ(audio.channels[0][1], 32767.0f / 32768.0f);
    EXPECT_EQ(audio.channels[1][1], -1.0f);
    EXPECT_EQ(audio.channels[1][2], 0.5f);
}

TEST(WaveReader, ConvertsEachSampleFormat)
{
    struct Case {
        const char* what;
        uint16_t tag;
        uint16_t bits;
        // The bytes of a single mono sample, lowest byte first.
        Bytes frame;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto floatFrame = [](float v) { return test::floatBytes({v}); };
    // Integer formats are divided by half their range: 8-bit samples are unsigned around 0x80, so
    // 0xFF gives (255 - 128) / 128, while wider ones are signed and 0x8000 gives -32768 / 32768 =
    // -1. The largest 32-bit value, 2147483647, has no exact float and rounds up to 1.0. Float
    // samples may exceed 1, but NaN and infinity become 0.
    const Case cases[] = {
        {"8-bit midpoint", 1, 8, {0x80}, 0.0f},
        {"8-bit zero byte", 1, 8, {0x00}, -1.0f},
        {"8-bit top", 1, 8, {0xFF}, 127.0f / 128.0f},
        {"16-bit negative", 1, 16, {0x00, 0x80}, -1.0f},
        {"24-bit 00 00 80", 1, 24, {0x00, 0x00, 0x80}, -1.0f},
        {"24-bit low byte first", 1, 24, {0x01, 0x00, 0x00}, 1.0f / 8388608.0f},
        {"24-bit -1", 1, 24, {0xFF, 0xFF, 0xFF}, -1.0f / 8388608.0f},
        {"32-bit min", 1, 32, {0x00, 0x00, 0x00, 0x80}, -1.0f},
        {"32-bit max rounds to 1", 1, 32, {0xFF, 0xFF, 0xFF, 0x7F}, 1.0f},
        {"float unclipped", 3, 32, floatFrame(1.75f), 1.75f},
        {"float NaN silenced", 3, 32, floatFrame(nan), 0.0f},
        {"float infinity silenced", 3, 32, floatFrame(-inf), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DecodedAudio audio;
        ASSERT_TRUE(decodeWave(riff({chunk("fmt ", fmtPayload(c.tag, 1, 48000, c.bits)), chunk("data", c.frame)}),
                               audio));
        EXPECT_EQ(audio.sampleRate, 48000.0);
        ASSERT_EQ(audio.channels.size(), 1u);
        // The 8-bit and 24-bit payloads have an odd length and are followed by a pad byte, which
        // must not be taken for sample data.
        ASSERT_EQ(audio.channels[0].size(), 1u);
        EXPECT_EQ(audio.channels[0][0], c.expected);
    }
}

// Sixteen is the largest accepted channel count; 17 is among the rejected cases further down.
TEST(WaveReader, DeinterleavesSixteenChannels)
{
    Bytes data;
    for (int frame = 0; frame < 2; ++frame)
        for (int c = 0; c < 16; ++c)
            test::putU16(data, uint16_t(int16_t((c + 1) * 100 * (frame ? -1 : 1))));
    DecodedAudio audio;
    ASSERT_TRUE(decodeWave(riff({chunk("fmt ", fmtPayload(1, 16, 44100, 16)), chunk("data", data)}), audio));
    ASSERT_EQ(audio.channels.size(), 16u);
    for (int c = 0; c < 16; ++c) {
        ASSERT_EQ(audio.channels[c].size(), 2u);
        EXPECT_EQ(audio.channels[c][0], float((c + 1) * 100) / 32768.0f);
        EXPECT_EQ(audio.channels[c][1], -float((c + 1) * 100) / 32768.0f);
    }
}

TEST(WaveReader, WalksChunks)
{
    const Bytes fmt = chunk("fmt ", fmtPayload(1, 2, 44100, 16));
    const Bytes data = chunk("data", stereo16Frames());
    const Bytes odd = chunk("INFO", {'a', 'b', 'c'}); // 3 bytes and a pad byte
    // Thirteen bytes are three frames and one spare byte. Its chunk is built without padding, so
    // the file really ends in the middle of a frame.
    Bytes partialFrame = stereo16Frames();
    partialFrame.push_back(7);
    struct Case {
        const char* what;
        Bytes file;
    };
    // Every variant must decode to the same three frames at 44100 Hz. The size in the RIFF header
    // has no say, and a data chunk that claims too much is limited to the bytes present. The
    // contradicting "fmt " chunks use another rate, width and channel count, so picking the wrong
    // one would fail the checks: the last one before the data counts, and one after the data is
    // ignored.
    const Case accepted[] = {
        {"plain", riff({fmt, data})},
        {"odd chunk with pad byte before fmt", riff({odd, fmt, data})},
        {"odd chunk with pad byte between fmt and data", riff({fmt, odd, data})},
        {"RIFF size too small", riff({fmt, data}, 4)},
        {"RIFF size too large", riff({fmt, data}, 0x7FFFFFFF)},
        {"later fmt overrides earlier", riff({chunk("fmt ", fmtPayload(1, 1, 8000, 8)), fmt, data})},
        {"extensible PCM", riff({chunk("fmt ", fmtExtensiblePayload(1, 2, 44100, 16)), data})},
        {"trailing chunk after data ignored", riff({fmt, data, chunk("fmt ", fmtPayload(3, 1, 8, 32))})},
        {"data chunk size beyond the file", riff({fmt, chunk("data", stereo16Frames(), 0xFFFFFFF0)})},
        {"partial trailing frame", riff({fmt, chunk("data", partialFrame, -1, false)})},
    };
    for (const Case& c : accepted) {
        SCOPED_TRACE(c.what);
        DecodedAudio audio;
        ASSERT_TRUE(decodeWave(c.file, audio));
        EXPECT_EQ(audio.sampleRate, 44100.0);
        expectStereo16(audio);
    }
}

TEST(WaveReader, ExtensibleFloatDecodesLikePlainFloat)
{
    DecodedAudio audio;
    // The tag in the header is 0xFFFE; the sub-format 3 inside the extension is what selects
    // float.
    ASSERT_TRUE(decodeWave(riff({chunk("fmt ", fmtExtensiblePayload(3, 1, 96000, 32)),
                                 chunk("data", test::floatBytes({0.25f, -2.0f}))}),
                           audio));
    EXPECT_EQ(audio.sampleRate, 96000.0);
    ASSERT_EQ(audio.channels.size(), 1u);
    EXPECT_EQ(audio.channels[0], (std::vector<float>{0.25f, -2.0f}));
}

TEST(WaveReader, DataByteCountGivesWholeFramesOnly)
{
    // 16-bit stereo: four bytes a frame.
    const Bytes fmt = chunk("fmt ", fmtPayload(1, 2, 44100, 16));
    DecodedAudio audio;
    // 5 / 4 gives one frame and the fifth byte is dropped.
    EXPECT_TRUE(decodeWave(riff({fmt, chunk("data", {1, 2, 3, 4, 5})}), audio));
    EXPECT_EQ(audio.channels[0].size(), 1u);
    // The pad byte brings the chunk to four bytes in the file, so counting it would produce a
    // frame. Going by the declared 3 bytes there is none, and a file without a whole frame is
    // refused.
    EXPECT_FALSE(decodeWave(riff({fmt, chunk("data", {1, 2, 3})}), audio));
    // The successful call above left channels in audio; the failed one has to clear them.
    EXPECT_TRUE(audio.channels.empty());
    EXPECT_FALSE(decodeWave(riff({fmt, chunk("data", {})}), audio));
    // The declared size is smaller than the bytes present: only the declared bytes are frames.
    EXPECT_TRUE(decodeWave(riff({fmt, chunk("data", stereo16Frames(), 8)}), audio));
    EXPECT_EQ(audio.channels[0].size(), 2u);
}

TEST(WaveReader, RejectsMalformedAndUnsupportedFiles)
{
    const Bytes data = chunk("data", stereo16Frames());
    auto withFmt = [&](uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
        return riff({chunk("fmt ", fmtPayload(tag, channels, rate, bits)), data});
    };
    // The bare header is 12 bytes, so 7 bytes follow it, one short of a chunk's id and size.
    Bytes nineteen = riff({});
    nineteen.resize(19, 0);
    Bytes notRiff = withFmt(1, 2, 44100, 16);
    notRiff[0] = 'R', notRiff[1] = 'I', notRiff[2] = 'F', notRiff[3] = 'X';
    Bytes notWave = withFmt(1, 2, 44100, 16);
    // Byte 11 is the last letter of "WAVE".
    notWave[11] = 'X';
    Bytes fmtCutShort = riff({chunk("fmt ", fmtPayload(1, 2, 44100, 16))});
    // The chunk still declares 16 bytes while 12 are left.
    fmtCutShort.resize(fmtCutShort.size() - 4);
    Bytes fmt14 = fmtPayload(1, 2, 44100, 16);
    // Here the chunk honestly declares 14 bytes, which leaves out the bits per sample.
    fmt14.resize(14);

    struct Case {
        const char* what;
        Bytes file;
    };
    // Both LIST cases are followed by a data chunk, but the walk must trust the declared size and
    // end there. With 0xFFFFFFFF, the size plus its pad byte would wrap to 0 in 32-bit arithmetic
    // and the walk would carry on inside the payload. The extensible "fmt " of 24 bytes stops just
    // before the sub-format, so its tag stays 0xFFFE, which is not a supported format.
    const Case cases[] = {
        {"empty", {}},
        {"11 bytes", Bytes(11, 'R')},
        {"19 bytes of RIFF header", nineteen},
        {"not RIFF", notRiff},
        {"not WAVE", notWave},
        {"data before fmt", riff({data, chunk("fmt ", fmtPayload(1, 2, 44100, 16))})},
        {"no data chunk", riff({chunk("fmt ", fmtPayload(1, 2, 44100, 16))})},
        {"no fmt chunk", riff({data})},
        {"fmt payload cut by the end of file", fmtCutShort},
        {"fmt chunk shorter than 16", riff({chunk("fmt ", fmt14), data})},
        {"chunk pointing past the end", riff({chunk("LIST", {1, 2, 3, 4}, 0x7FFFFFFF), data})},
        {"chunk size near 4 GiB", riff({chunk("LIST", {1, 2, 3, 4}, 0xFFFFFFFF), data})},
        {"zero channels", withFmt(1, 0, 44100, 16)},
        {"17 channels", withFmt(1, 17, 44100, 16)},
        {"zero rate", withFmt(1, 2, 0, 16)},
        {"64-bit float", withFmt(3, 1, 44100, 64)},
        {"16-bit float", withFmt(3, 1, 44100, 16)},
        {"12-bit PCM", withFmt(1, 1, 44100, 12)},
        {"20-bit PCM", withFmt(1, 1, 44100, 20)},
        {"0-bit PCM", withFmt(1, 1, 44100, 0)},
        {"A-law", withFmt(6, 1, 44100, 8)},
        {"extensible with short fmt keeps 0xFFFE",
         riff({chunk("fmt ", fmtExtensiblePayload(1, 2, 44100, 16, 24)), data})},
        {"extensible cut by the end of file", [] {
             Bytes b = riff({chunk("fmt ", fmtExtensiblePayload(1, 2, 44100, 16))});
             // 24 of the 40 declared payload bytes remain, which again ends just before the
             // sub-format.
             b.resize(b.size() - 16);
             return b;
         }()},
        {"extensible with 64-bit float", riff({chunk("fmt ", fmtExtensiblePayload(3, 1, 44100, 64)), data})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DecodedAudio audio;
        audio.channels.assign(1, std::vector<float>(3, 1.0f));
        EXPECT_FALSE(decodeWave(c.file, audio));
        EXPECT_TRUE(audio.channels.empty());
    }
}

TEST(WaveReader, EveryTruncationOfAValidFileIsHandled)
{
    // 12 bytes of RIFF header, 12 of JUNK with its pad byte, 48 of "fmt " and 8 of data header put
    // the samples at offset 80 of 110. Two 24-bit channels make 6 bytes a frame, so there are five
    // frames.
    const Bytes full = riff({chunk("JUNK", {9, 9, 9}), chunk("fmt ", fmtExtensiblePayload(1, 2, 44100, 24)),
                             chunk("data", Bytes(6 * 5, 0x11))});
    for (size_t size = 0; size <= full.size(); ++size) {
        DecodedAudio audio;
        // The buffer keeps its full content past size, so a decoder that looked beyond the given
        // length could find valid bytes there and succeed too early.
        const bool ok = decodeWave(full.data(), size, audio);
        const size_t dataStart = full.size() - 30;
        // 85 bytes give no frame, 86 give one and the full 110 give five. Success is expected from
        // the first whole frame on.
        const size_t wholeFrames = size > dataStart ? (size - dataStart) / 6 : 0;
        EXPECT_EQ(ok, wholeFrames > 0) << "size " << size;
        if (ok) {
            ASSERT_EQ(audio.channels.size(), 2u);
            EXPECT_EQ(audio.channels[0].size(), wholeFrames);
        }
    }
}

TEST(WaveReader, ReadsWholeFiles)
{
    test::ScratchFolder folder;
    Bytes big(40000);
    // The pattern repeats after 256 bytes, so a lost or misplaced piece of another length would
    // show.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7);
    const std::string path = folder.write("big.bin", big);
    // Old content in the buffer shows that reading replaces it and does not append.
    Bytes bytes = {1, 2, 3};
    EXPECT_TRUE(readFileBytes(path, bytes));
    EXPECT_EQ(bytes, big);

    bytes = {1, 2, 3};
    // An empty regular file is a success with no bytes, unlike the missing file below, which
    // returns false.
    EXPECT_TRUE(readFileBytes(folder.write("empty.bin", Bytes{}), bytes));
    EXPECT_TRUE(bytes.empty());

    bytes = {1, 2, 3};
    EXPECT_FALSE(readFileBytes(folder.path() + "/missing.wav", bytes));
    EXPECT_TRUE(bytes.empty());

    // Only regular files are read: a folder, a device or a named pipe without a writer (which would block an
    // ordinary open for ever) give false at once.
    const std::string fifo = folder.path() + "/pipe.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The scratch folder deletes just the files it knows, and rmdir fails on a folder that is not
    // empty, so the pipe has to be registered.
    folder.adopt(fifo);
    // /dev/null would otherwise look like an empty file, and /dev/zero has no end to read up to.
    for (const std::string& other : {folder.path(), std::string("/dev/null"), std::string("/dev/zero"), fifo}) {
        bytes = {1, 2, 3};
        EXPECT_FALSE(readFileBytes(other, bytes)) << other;
        EXPECT_TRUE(bytes.empty());
    }
}

TEST(WaveReader, FileStem)
{
    // The stem runs from the last slash to the last dot after it. So "loop.final.wav" loses one
    // suffix, the dot in "/a.dir/file" does not count because it belongs to a folder, and ".wav"
    // leaves an empty stem.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/Bass C2.wav", "Bass C2"}, {"/a/b/loop.final.wav", "loop.final"}, {"/a/b/readme", "readme"},
        {"/a/b/.wav", ""},               {"Kick.WAV", "Kick"},                  {"/a.dir/file", "file"},
        {"/a/b/", ""},                   {"", ""},
    };
    for (const auto& [path, stem] : cases)
        EXPECT_EQ(fileStem(path), stem) << path;
}

} // namespace
} // namespace tessaline
