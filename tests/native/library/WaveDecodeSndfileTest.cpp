// The WAVE decoder against libsndfile on files libsndfile writes: every supported format, 1 to 16 channels.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "library/SampleLoader.h"
#include "library/WaveReader.h"

namespace tessaline {
namespace {

// Writes WAVE files with libsndfile, decodes them with both libsndfile and decodeWave, and
// requires identical samples. One table lists formats that must decode, the other formats that
// must be refused. The fixture gives each test its own temporary folder with a single path, which
// every writeFile call overwrites, so a file has to be read before the next one is written.
struct Format {
    const char* name;
    int container; // SF_FORMAT_WAV or SF_FORMAT_WAVEX
    int subtype;
};

constexpr Format kFormats[] = {
    {"8-bit", SF_FORMAT_WAV, SF_FORMAT_PCM_U8},       {"16-bit", SF_FORMAT_WAV, SF_FORMAT_PCM_16},
    {"24-bit", SF_FORMAT_WAV, SF_FORMAT_PCM_24},      {"32-bit", SF_FORMAT_WAV, SF_FORMAT_PCM_32},
    {"float", SF_FORMAT_WAV, SF_FORMAT_FLOAT},        {"extensible 8-bit", SF_FORMAT_WAVEX, SF_FORMAT_PCM_U8},
    {"extensible 16-bit", SF_FORMAT_WAVEX, SF_FORMAT_PCM_16}, {"extensible 24-bit", SF_FORMAT_WAVEX, SF_FORMAT_PCM_24},
    {"extensible 32-bit", SF_FORMAT_WAVEX, SF_FORMAT_PCM_32}, {"extensible float", SF_FORMAT_WAVEX, SF_FORMAT_FLOAT},
};

constexpr Format kRejected[] = {
    {"64-bit float", SF_FORMAT_WAV, SF_FORMAT_DOUBLE},
    {"extensible 64-bit float", SF_FORMAT_WAVEX, SF_FORMAT_DOUBLE},
    {"A-law", SF_FORMAT_WAV, SF_FORMAT_ALAW},
    {"IMA ADPCM", SF_FORMAT_WAV, SF_FORMAT_IMA_ADPCM},
};

class WaveAgainstSndfile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/tessaline-sndfile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/file.wav";
    }
    void TearDown() override
    {
        // The file goes first, because rmdir removes only an empty folder.
        std::remove(path.c_str());
        rmdir(folder.c_str());
    }

    // Writes frames of pseudo-random full-scale values with libsndfile; false when it refuses the format.
    bool writeFile(const Format& format, int channels, int rate, sf_count_t frames, const char* title)
    {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format.container | format.subtype;
        if (!sf_format_check(&info))
            return false;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!file)
            return false;
        // The title adds a text chunk besides the format and the audio, which the decoder has to
        // step over.
        if (title)
            sf_set_string(file, SF_STR_TITLE, title);
        // The seed depends only on channel count and format, so a failing file has the same
        // content on every run.
        uint32_t state = uint32_t(channels * 7919 + format.subtype);
        if (format.subtype == SF_FORMAT_FLOAT || format.subtype == SF_FORMAT_DOUBLE) {
            std::vector<float> data(size_t(frames * channels));
            for (float& v : data) {
                state = state * 1664525u + 1013904223u;
                // The upper 24 bits fit a float exactly. Divided by 2^24 they give 0 up to just
                // under 1, then -1.5 to 1.5: a state of 0x80000000 becomes 0.5 and ends as 0.
                v = (float(state >> 8) / float(1 << 24) * 2.0f - 1.0f) * 1.5f; // beyond full scale: kept
            }
            sf_writef_float(file, data.data(), frames);
        } else {
            std::vector<int> data(size_t(frames * channels));
            for (int& v : data) {
                state = state * 1664525u + 1013904223u;
                v = int(state); // libsndfile keeps the top bits for shorter formats
            }
            // Plants both extremes in the first channel, at frames 0 and 1, so at least two frames
            // are needed. In a 16-bit file they become -32768 and 32767.
            data[0] = INT32_MIN;
            data[size_t(channels)] = INT32_MAX;
            sf_writef_int(file, data.data(), frames);
        }
        sf_close(file);
        return true;
    }

    // Returns interleaved samples. libsndfile scales integer formats to the range -1 to 1 when
    // reading floats, and that sets the scale decodeWave must match. If the file does not open,
    // the result is empty and both references keep their values.
    std::vector<float> readWithSndfile(int& channels, int& rate)
    {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        EXPECT_NE(file, nullptr);
        if (!file)
            return {};
        channels = info.channels;
        rate = info.samplerate;
        std::vector<float> data(size_t(info.frames * info.channels));
        EXPECT_EQ(sf_readf_float(file, data.data(), info.frames), info.frames);
        sf_close(file);
        return data;
    }

    std::string folder;
    std::string path;
};

TEST_F(WaveAgainstSndfile, EveryFormatAndChannelCount)
{
    for (const Format& format : kFormats) {
        for (int channels = 1; channels <= 16; ++channels) {
            SCOPED_TRACE(std::string(format.name) + ", " + std::to_string(channels) + " channels");
            const int rate = channels % 2 ? 44100 : 96000;
            // 301 frames make some data sizes odd, such as 301 bytes for 8-bit mono or 903 for
            // 24-bit mono, which brings in the RIFF pad byte.
            ASSERT_TRUE(writeFile(format, channels, rate, 301, channels % 3 == 0 ? "odd" : nullptr));
            int expectedChannels = 0;
            int expectedRate = 0;
            const std::vector<float> expected = readWithSndfile(expectedChannels, expectedRate);

            std::vector<uint8_t> bytes;
            ASSERT_TRUE(readFileBytes(path, bytes));
            DecodedAudio audio;
            ASSERT_TRUE(decodeWave(bytes, audio));
            EXPECT_EQ(audio.sampleRate, double(expectedRate));
            ASSERT_EQ(int(audio.channels.size()), expectedChannels);
            // Samples must match exactly, without a tolerance. Counting the differences gives one
            // failure per file instead of one per sample.
            size_t mismatches = 0;
            for (int c = 0; c < expectedChannels; ++c) {
                ASSERT_EQ(audio.channels[size_t(c)].size(), 301u);
                // The decoder keeps one vector per channel while libsndfile interleaves: channel 1
                // of frame 2 in a stereo file is expected[5].
                for (size_t i = 0; i < 301; ++i)
                    mismatches += audio.channels[size_t(c)][i] != expected[i * size_t(expectedChannels) + size_t(c)];
            }
            EXPECT_EQ(mismatches, 0u);
        }
    }
}

TEST_F(WaveAgainstSndfile, FormatsOutsideTheSupportedSetAreRejected)
{
    for (const Format& format : kRejected) {
        SCOPED_TRACE(format.name);
        // A format this libsndfile cannot write is skipped, since there is then no file to refuse.
        if (!writeFile(format, 2, 44100, 300, nullptr))
            continue;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(readFileBytes(path, bytes));
        DecodedAudio audio;
        EXPECT_FALSE(decodeWave(bytes, audio));
        // The loader must refuse the same file with a null pointer, not hand out an empty sample.
        EXPECT_EQ(loadSampleFile(path, 5, -1.0f), nullptr);
    }
    // Seventeen channels: libsndfile writes them, the decoder refuses them.
    ASSERT_TRUE(writeFile(kFormats[1], 17, 44100, 300, nullptr));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(readFileBytes(path, bytes));
    DecodedAudio audio;
    EXPECT_FALSE(decodeWave(bytes, audio));
}

TEST_F(WaveAgainstSndfile, LoaderKeepsTheFirstTwoChannels)
{
    ASSERT_TRUE(writeFile(kFormats[2], 4, 48000, 5000, "title"));
    int channels = 0;
    int rate = 0;
    const std::vector<float> expected = readWithSndfile(channels, rate);
    const SamplePtr sample = loadSampleFile(path, 5, 60.0f);
    ASSERT_NE(sample, nullptr);
    ASSERT_EQ(sample->frames, 5000);
    EXPECT_EQ(sample->sampleRate, 48000.0);
    // The name comes from the file name without its extension, even though the file carries the
    // title "title".
    EXPECT_EQ(sample->name, "file");
    // Up to the fade at the end the channels are libsndfile's first two.
    for (size_t i = 0; i < 4000; ++i) {
        // The stride of 4 is the channel count written above; channels 2 and 3 are skipped.
        ASSERT_EQ(sample->left[i], expected[i * 4]) << i;
        ASSERT_EQ(sample->right[i], expected[i * 4 + 1]) << i;
    }
}

} // namespace
} // namespace tessaline
