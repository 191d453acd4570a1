// Guards the rendered built-in sounds against accidental change, and dumps or compares renders across targets.
//
// The C maths library may round differently in the last bit on another target, so the checksums are those of the
// x86-64 build. To compare targets, run the unit tests with TESSALINE_SOUND_DUMP=<file> on one and with
// TESSALINE_SOUND_COMPARE=<file> on the other; the comparison reports the largest difference.
#include "sounds/BuiltinBank.h"
#include "sounds/BuiltinCatalogue.h"
#include "unit/sounds/SoundChecksum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tessaline;

constexpr double kRate = 44100.0;

// Checksums of the 48 sounds at 44,100 Hz as rendered by the x86-64 build.
constexpr std::array<uint64_t, kBuiltinSoundCount> kChecksums = {
        0x448194ffa699ce9dull,  // 0 Star Pluck
        0xf0f3c2c5cfd42975ull,  // 1 Glass Bell
        0x030f889871edf3cdull,  // 2 Chip Square
        0xf0c30de208fc6001ull,  // 3 Chip Pulse 25
        0x9367228b689a49f1ull,  // 4 Chip Pulse 12
        0xe4e28d4e506370a5ull,  // 5 Chip Triangle
        0x110d2d46b1947525ull,  // 6 Kalimba
        0x72a636979a385391ull,  // 7 Marimba
        0x3a548f1b23a9150dull,  // 8 Music Box
        0xbc21bd9bcbc54825ull,  // 9 Comet EP
        0x891f4ef937dbd035ull,  // 10 Soft Keys
        0xe88da738587c6937ull,  // 11 Vapor Stab
        0x4f960c4d9306c429ull,  // 12 Hyper Pluck
        0xa79060f97242dd7dull,  // 13 Koto
        0xa5906508fd028665ull,  // 14 Nylon
        0x269d4e913905b125ull,  // 15 Vox Ah
        0x7731a18e839438bdull,  // 16 Bass Pluck
        0x39ec79288a0bfd35ull,  // 17 Sub Boop
        0x286a0d7f03bbb629ull,  // 18 Steel Pan
        0xca051bcd0555a319ull,  // 19 Nebula Bell
        0x02f2ac3431b34cc9ull,  // 20 Celesta
        0x27159462aeef55a5ull,  // 21 Organ Blip
        0x92d5769c85938215ull,  // 22 Brass Stab
        0x89a4e0ea9ef852d5ull,  // 23 Laser Zap
        0xc5b37c1a019241f9ull,  // 24 Sync Lead
        0x7a0ec3e8ff79f7d5ull,  // 25 Saturn Bell
        0x7bedc0cae63f0665ull,  // 26 Wood Flute
        0x5a2750ef0fb2dff1ull,  // 27 Pixel Arp
        0xca27db208beb0245ull,  // 28 Moon Harp
        0xc162fce59a57bf48ull,  // 29 Quasar Chord
        0x8c572fd42112d48dull,  // 30 Dream Piano
        0x2b662dfd9c327471ull,  // 31 Orbit Blip
        0x620275012728eb8dull,  // 32 808 Boom
        0x167f380d4f387d59ull,  // 33 808 Punch
        0x909771e1e7db5941ull,  // 34 808 Dirty
        0x9d75b15a192bca75ull,  // 35 Sub Bass
        0xccfd5ba604b6d995ull,  // 36 Reese Bass
        0x001679775d6a5f75ull,  // 37 Acid Bass
        0x98766a19a1693299ull,  // 38 Chip Bass
        0xa4637a6094b891c1ull,  // 39 Grand Piano
        0x073fa070ad33bbf9ull,  // 40 Lo-fi Piano
        0x6594dc627f39a971ull,  // 41 Toy Piano
        0xe7f0dada482b98acull,  // 42 Tubular Bell
        0xf01872d1a6fba8e9ull,  // 43 Crystal Bell
        0x7b9bb78e5ed9881dull,  // 44 Bright Pluck
        0xcd1f2a48893b6489ull,  // 45 Chip Lead
        0x21f82ea6cdc7aa25ull,  // 46 Chip Arp Major
        0x0aba87f856ee65a1ull,  // 47 Chip Bell
};

TEST(BuiltinSoundChecksums, RendersAreUnchanged) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "checksums are those of the x86-64 maths library; compare targets with TESSALINE_SOUND_COMPARE";
#endif
    const std::shared_ptr<const BuiltinBank> bank = builtinSampleBank(kRate);
    for (uint32_t i = 0; i < kBuiltinSoundCount; ++i) {
        EXPECT_EQ(soundtest::sampleChecksum(*bank->samples[i]), kChecksums[i])
            << i << " " << bank->samples[i]->name << ": 0x" << std::hex << soundtest::sampleChecksum(*bank->samples[i]);
    }
}

constexpr char kDumpMagic[4] = {'T', 'S', 'B', 'D'};

// The dump: "TSBD", the sound count and the rate, then per sound its frame count, left and right as raw floats.
bool writeDump(const char* path, const BuiltinBank& bank) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const uint32_t count = static_cast<uint32_t>(bank.samples.size());
    bool ok = std::fwrite(kDumpMagic, 1, 4, file) == 4 && std::fwrite(&count, 4, 1, file) == 1 &&
              std::fwrite(&bank.sampleRate, 8, 1, file) == 1;
    for (const SamplePtr& s : bank.samples) {
        const auto frames = static_cast<uint32_t>(s->frames);
        ok = ok && std::fwrite(&frames, 4, 1, file) == 1 &&
             std::fwrite(s->left.data(), 4, frames, file) == frames &&
             std::fwrite(s->right.data(), 4, frames, file) == frames;
    }
    return std::fclose(file) == 0 && ok;
}

TEST(BuiltinSoundDump, WritesOrComparesAllRenders) {
    const char* dumpPath = std::getenv("TESSALINE_SOUND_DUMP");
    const char* comparePath = std::getenv("TESSALINE_SOUND_COMPARE");
    if (!dumpPath && !comparePath) GTEST_SKIP() << "set TESSALINE_SOUND_DUMP or TESSALINE_SOUND_COMPARE to a file";
    const std::shared_ptr<const BuiltinBank> bank = builtinSampleBank(kRate);
    if (dumpPath) {
        ASSERT_TRUE(writeDump(dumpPath, *bank)) << dumpPath;
    }
    if (!comparePath) return;

    FILE* file = std::fopen(comparePath, "rb");
    ASSERT_NE(file, nullptr) << comparePath;
    char magic[4] = {};
    uint32_t count = 0;
    double rate = 0.0;
    ASSERT_EQ(std::fread(magic, 1, 4, file), 4u);
    ASSERT_EQ(std::memcmp(magic, kDumpMagic, 4), 0);
    ASSERT_EQ(std::fread(&count, 4, 1, file), 1u);
    ASSERT_EQ(std::fread(&rate, 8, 1, file), 1u);
    ASSERT_EQ(count, bank->samples.size());
    ASSERT_EQ(rate, kRate);
    double largest = 0.0;
    int identical = 0;
    std::vector<float> left, right;
    for (const SamplePtr& s : bank->samples) {
        uint32_t frames = 0;
        ASSERT_EQ(std::fread(&frames, 4, 1, file), 1u);
        ASSERT_EQ(frames, static_cast<uint32_t>(s->frames)) << s->name;
        left.resize(frames);
        right.resize(frames);
        ASSERT_EQ(std::fread(left.data(), 4, frames, file), frames);
        ASSERT_EQ(std::fread(right.data(), 4, frames, file), frames);
        double soundLargest = 0.0;
        for (uint32_t n = 0; n < frames; ++n) {
            soundLargest = std::max({soundLargest, std::fabs(double(left[n]) - s->left[n]),
                                     std::fabs(double(right[n]) - s->right[n])});
        }
        identical += soundLargest == 0.0 ? 1 : 0;
        if (soundLargest > 0.0) std::cout << "  " << s->name << ": largest difference " << soundLargest << "\n";
        largest = std::max(largest, soundLargest);
    }
    std::fclose(file);
    std::cout << "built-in sounds against " << comparePath << ": " << identical << " of " << count
              << " bit-identical, largest difference " << largest << "\n";
    RecordProperty("largestDifference", std::to_string(largest));
    EXPECT_LT(largest, 1e-6);
}

} // namespace
