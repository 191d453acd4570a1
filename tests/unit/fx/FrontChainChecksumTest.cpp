// Guards the front of the effect chain (level and safety pass, drive, bit-crush, chorus), bit for bit: each
// unit over its modes and edge settings, at a low, the usual and a high sample rate, in calls of awkward lengths
// with the settings changing between calls. A restructured loop must give exactly these samples.
//
// These units use only basic arithmetic and no maths library call on the sample path: the sums are those of both
// targets built here (x86-64 and armhf agree); any other target skips.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "FxTestSupport.h"
#include "unit/SampleSum.h"

namespace tessaline {
namespace {

// The level and front cases both run a whole EffectChain and differ only in their settings; the
// other three run the bare unit.
enum class Unit { level, drive, crush, chorus, front };

// One case: the unit and the settings it cycles through, one per call.
struct Case {
    const char* name;
    Unit unit;
    // Call number modulo the size picks the entry, so the list must not be empty, and a single
    // entry stays in force for the whole run.
    std::vector<EngineSettings> settings;
};

// A rate as low as 30 Hz puts the chorus's longest delays beyond its short line, so its clamp is reached.
constexpr double kRates[] = {22050.0, 44100.0, 192000.0, 30.0};
// Must equal the number of entries in kRates: it bounds the loop that indexes them and sets the
// row width of the checksum table.
constexpr int kNumRates = 4;
// No length may exceed 300, the size of the buffers in checksum(), which also relies on there
// being eight entries. One round is 898 frames.
constexpr int32_t kCallFrames[] = {1, 7, 64, 256, 300, 13, 255, 2};
// Nine rounds of the eight lengths, 8082 frames in all. With three or five settings each one meets
// every length; with two or four, a setting keeps meeting the same few, since both cycles then
// share a factor.
constexpr int kCalls = 72;

// The drive fields are set on top of the neutral settings, so nothing else differs between the
// entries of a case. The values are passed on unclamped, which lets the edge cases hand the unit a
// type of 7 or a mix of 2.
EngineSettings driveSettings(int type, float amount, float tone, float mix)
{
    EngineSettings s = fxtest::neutralSettings();
    s.driveType = type;
    s.drive = amount;
    s.driveTone = tone;
    s.driveMix = mix;
    return s;
}

EngineSettings crushSettings(float bits, float rate, float mix)
{
    EngineSettings s = fxtest::neutralSettings();
    s.crushBits = bits;
    s.crushRate = rate;
    s.crushMix = mix;
    return s;
}

EngineSettings chorusSettings(int mode, float rate, float depth, float feedback, float mix, float width)
{
    EngineSettings s = fxtest::neutralSettings();
    s.chorusMode = mode;
    s.chorusRate = rate;
    s.chorusDepth = depth;
    s.chorusFb = feedback;
    s.chorusMix = mix;
    s.chorusWidth = width;
    return s;
}

// Turns on drive, bit-crush and chorus together, so the order of the stages counts in the sum as
// well. The drive's tone and mix and the crusher's rate are not set here and keep what
// neutralSettings() gives them.
EngineSettings frontSettings(float level)
{
    EngineSettings s = chorusSettings(1, 0.8f, 0.5f, 0.5f, 0.5f, 0.8f);
    s.level = level;
    s.drive = 0.5f;
    s.driveType = 3;
    s.crushMix = 0.5f;
    s.crushBits = 6.5f;
    return s;
}

// With the other stages neutral the rate plays no part in the result, which is why the four
// recorded sums of the level case are equal.
EngineSettings levelSettings(float level)
{
    EngineSettings s = fxtest::neutralSettings();
    s.level = level;
    return s;
}

// The order is that of the rows in kChecksums, matched by index alone, so a case added, moved or
// removed here needs the same change there. Within a case the order of the settings matters too:
// the unit keeps its state from one to the next.
std::vector<Case> makeCases()
{
    return {
        {"level", Unit::level, {levelSettings(1.0f), levelSettings(0.5f), levelSettings(3.7f)}},
        {"driveSoft", Unit::drive, {driveSettings(0, 0.5f, 0.7f, 1.0f)}},
        {"driveHard", Unit::drive, {driveSettings(1, 0.8f, 0.0f, 1.0f)}},
        {"driveFold", Unit::drive, {driveSettings(2, 1.0f, 1.0f, 0.6f)}},
        {"driveTube", Unit::drive, {driveSettings(3, 0.5f, 0.4f, 1.0f)}},
        {"driveEdges", Unit::drive,
         {driveSettings(0, 0.002f, 0.0f, 1.0f), driveSettings(7, 3.0f, 2.0f, 2.0f),
          driveSettings(-2, 0.3f, -1.0f, 0.3f),
          driveSettings(3, 0.0005f, 0.5f, 1.0f)}},
        {"driveTypeChanges", Unit::drive,
         {driveSettings(0, 0.6f, 0.5f, 0.8f), driveSettings(1, 0.6f, 0.5f, 0.8f), driveSettings(2, 0.6f, 0.5f, 0.8f),
          driveSettings(3, 0.6f, 0.5f, 0.8f)}},
        {"crushBits", Unit::crush,
         {crushSettings(6.5f, 11025.0f, 0.5f), crushSettings(2.0f, 11025.0f, 1.0f), crushSettings(16.0f, 3000.0f, 1.0f),
          crushSettings(24.0f, 11025.0f, 0.7f)}},
        {"crushRates", Unit::crush,
         {crushSettings(8.0f, 1000.0f, 1.0f), crushSettings(8.0f, 44100.0f, 1.0f), crushSettings(8.0f, 5.0f, 1.0f),
          crushSettings(8.0f, 300000.0f, 1.0f), crushSettings(8.0f, 7777.7f, 0.3f)}},
        {"crushEdges", Unit::crush,
         {crushSettings(0.5f, 11025.0f, 1.0f), crushSettings(40.0f, 20000.0f, 1.0f),
          crushSettings(3.3f, 2000.0f, 0.002f),
          crushSettings(4.0f, 9000.0f, 2.0f), crushSettings(4.0f, 9000.0f, 0.0005f)}},
        {"chorus", Unit::chorus, {chorusSettings(0, 0.6f, 0.4f, 0.0f, 0.5f, 0.8f)}},
        {"ensemble", Unit::chorus, {chorusSettings(1, 1.3f, 0.7f, 0.5f, 1.0f, 1.0f)}},
        {"flanger", Unit::chorus, {chorusSettings(2, 0.25f, 1.0f, 0.9f, 1.0f, 0.0f)}},
        {"flangerNegative", Unit::chorus,
         {chorusSettings(2, 0.4f, 0.6f, -1.0f, 0.8f, 0.5f), chorusSettings(2, 0.4f, 0.6f, -3.0f, 0.8f, 0.5f)}},
        {"vibrato", Unit::chorus, {chorusSettings(3, 5.0f, 0.5f, 0.0f, 0.2f, 1.0f)}},
        {"doubler", Unit::chorus, {chorusSettings(4, 0.1f, 0.2f, 0.3f, 0.7f, 0.0f)}},
        {"chorusRates", Unit::chorus,
         {chorusSettings(0, 0.0f, 0.4f, 0.2f, 0.5f, 0.8f), chorusSettings(0, 8.0f, 0.4f, 0.2f, 0.5f, 0.8f),
          chorusSettings(0, 200.0f, 0.4f, 0.2f, 0.5f, 0.8f)}},
        {"chorusEdges", Unit::chorus,
         {chorusSettings(1, 0.6f, -1.0f, 0.0f, 0.5f, 2.0f), chorusSettings(1, 0.6f, 5.0f, 2.0f, 3.0f, -1.0f),
          chorusSettings(9, 0.6f, 0.4f, 0.0f, 0.0005f, 0.8f), chorusSettings(-3, 0.6f, 0.4f, 0.0f, 0.002f, 0.8f)}},
        {"chorusModeChanges", Unit::chorus,
         {chorusSettings(0, 0.9f, 0.5f, 0.4f, 0.6f, 0.8f), chorusSettings(1, 0.9f, 0.5f, 0.4f, 0.6f, 0.8f),
          chorusSettings(2, 0.9f, 0.5f, 0.4f, 0.6f, 0.8f), chorusSettings(3, 0.9f, 0.5f, 0.4f, 0.6f, 0.8f),
          chorusSettings(4, 0.9f, 0.5f, 0.4f, 0.6f, 0.8f)}},
        {"front", Unit::front, {frontSettings(1.0f), frontSettings(0.6f)}},
    };
}

// Noise from integer arithmetic, louder than full scale now and then so the shapers and clamps are reached;
// the level cases also get non-finite samples.
float inputSample(fxtest::Noise& noise, int64_t frame, bool nonFinite)
{
    // A non-finite frame returns before the noise is drawn, so it does not advance the generator;
    // moving the draw up would change every later sample. Where both patterns fall on one frame,
    // NaN wins.
    if (nonFinite && frame % 97 == 5)
        return std::numeric_limits<float>::quiet_NaN();
    // Frame 7 is odd and gives plus infinity; frame 138, the next match, is even and gives minus
    // infinity.
    if (nonFinite && frame % 131 == 7)
        return frame % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    // Five frames in every fifty are drawn at amplitude 2.5, the rest at 0.8.
    return noise.next(frame % 50 < 5 ? 2.5f : 0.8f);
}

// Builds fresh units and fresh noise for each case and rate, so a sum does not depend on which
// cases ran before it. State carries over only between the calls of one run, which is where a
// fault at a block boundary would show.
uint64_t checksum(const Case& c, double rate)
{
    Drive drive;
    BitCrusher crush;
    Chorus chorus;
    // The chorus gets its rate here because its update() takes none; drive and bit-crush get
    // theirs with every update.
    chorus.prepare(rate);
    EffectChain chain;
    chain.prepare(rate);
    fxtest::Noise noise;
    // Only the cases that run the whole chain get NaN and infinity, since its entry pass silences
    // such frames. The bare units have no such pass in front of them.
    const bool nonFinite = c.unit == Unit::level || c.unit == Unit::front;

    test::SampleSum sum;
    std::vector<float> left(300), right(300);
    int64_t frame = 0;
    for (int call = 0; call < kCalls; ++call) {
        const EngineSettings& s = c.settings[size_t(call) % c.settings.size()];
        const int32_t n = kCallFrames[call % 8];
        for (int32_t i = 0; i < n; ++i, ++frame) {
            left[size_t(i)] = inputSample(noise, frame, nonFinite);
            // Both channels draw from one generator, left first. The offset of 3 moves the loud
            // and non-finite frames apart: the first NaN comes at frame 5 on the left but at frame
            // 2 on the right.
            right[size_t(i)] = inputSample(noise, frame + 3, nonFinite);
        }
        switch (c.unit) {
        case Unit::level:
        case Unit::front:
            // The settings go in before each block, so a change takes effect exactly at a call
            // boundary.
            chain.update(s, 120.0);
            chain.process(left.data(), right.data(), n);
            break;
        case Unit::drive:
            drive.update(s, rate);
            // The flag is read after update(), which may change it from call to call. While the
            // unit is off the buffers keep the plain input and still enter the sum, so a unit that
            // switches on or off at the wrong setting changes the result too.
            if (drive.on)
                drive.process(left.data(), right.data(), n);
            break;
        case Unit::crush:
            crush.update(s, rate);
            if (crush.on)
                crush.process(left.data(), right.data(), n);
            break;
        case Unit::chorus:
            chorus.update(s);
            if (chorus.on)
                chorus.process(left.data(), right.data(), n);
            break;
        }
        // The left block goes in whole before the right one, so the sequence fed to the sum also
        // follows kCallFrames. Changing the lengths or this order calls for new checksums.
        sum.add(left.data(), n);
        sum.add(right.data(), n);
    }
    return sum.hash;
}

#if defined(__x86_64__) || defined(__arm__)
// For each case, the sums at 22050, 44100, 192000 and 30 Hz.
constexpr uint64_t kChecksums[][kNumRates] = {
    {0x7aeb56e256bcbc97ull, 0x7aeb56e256bcbc97ull, 0x7aeb56e256bcbc97ull, 0x7aeb56e256bcbc97ull},  // level
    {0x52704e195ad27034ull, 0xfb3d96e60cfeb7cbull, 0x6bf6aa26d5d22e77ull, 0x3413f868d993e69eull},  // driveSoft
    {0x7417b7a92fa5fcb7ull, 0xa21e71a76568c8e7ull, 0xccc9723858237479ull, 0x0e75bd649f3c828aull},  // driveHard
    {0x60f7df5c955d82bbull, 0x515131d8fe282585ull, 0x79c4ba74409c75d1ull, 0x1c4c5d49d10533cdull},  // driveFold
    {0xea6d8554d610d200ull, 0x5f7f1b8434eb149eull, 0xdbe2e03e6358abcdull, 0x19568711f68e959bull},  // driveTube
    {0xc86c47f3105c77b0ull, 0xb31a845debf5a533ull, 0xc4949fc72f5dcfc6ull, 0x4a5742b15561c292ull},  // driveEdges
    {0x7983c4c4caf3d271ull, 0x2a0c5ad5ec8f6ea8ull, 0x62ac45adcd276a2eull, 0x2325ad92310d8bbdull},  // driveTypeChanges
    {0x39c1adb66c2a3d0aull, 0xf6e6d8153c0a8e60ull, 0xb37fcd2b4384188cull, 0x4b38fbde534ff7f6ull},  // crushBits
    {0xb7a2a90a741d696bull, 0x1c85c814b69520b0ull, 0xe66109a1f8ac80feull, 0x93a270f4c3fc45ceull},  // crushRates
    {0x883ac6a98628e450ull, 0x4633e4ca95360f87ull, 0x643b663aed3302edull, 0xb479abe04e1d250dull},  // crushEdges
    {0x6f401855b04ab0c3ull, 0x21473dda97298d90ull, 0x3dd2d0aaaa3d2dc6ull, 0xf8738329cff54419ull},  // chorus
    {0x254f67d11975669cull, 0x3ccbbe2d358f8c0dull, 0xfeb24afc35808da3ull, 0x6ad3630f37b5c4ddull},  // ensemble
    {0x241d0d99b7601fc9ull, 0x284510e7e5220370ull, 0xa200fb1f62f5e9b2ull, 0x84f3922ef8842d34ull},  // flanger
    {0x617d34656baac691ull, 0xa59731af784d2241ull, 0x51ed04091072eecdull, 0xbeb0ab82c57c1993ull},  // flangerNegative
    {0xe84d2589f4bc9bedull, 0xb830d8a0c9680b95ull, 0xe703699a328d723aull, 0x76623460e47f2884ull},  // vibrato
    {0x49a2ed036cb9cdbbull, 0x2309db1de3f18cbfull, 0x1f0218eae4fbd658ull, 0x424b1b26cb48d995ull},  // doubler
    {0xf3770ec43c9b34f5ull, 0x3afd1d755b62ce30ull, 0x053aa85c5aee11c4ull, 0x0fe8c4a90f1022d4ull},  // chorusRates
    {0x6ecfe2c0531e21a1ull, 0x6f8fcbd7a04570d0ull, 0xeaf23952400b6482ull, 0x6d27462f9e6c6029ull},  // chorusEdges
    {0x87575ccd6b742f84ull, 0xc4ac55c34949d2c1ull, 0xac5b4c90c7832456ull, 0x98b19cb089cf1dd1ull},  // chorusModeChanges
    {0xcb1deeafa7898503ull, 0x52204dde003f26deull, 0xefb58c7d4934fecaull, 0x285c95820878b1d4ull},  // front
};
// Defined next to the table so that the test names kChecksums only on targets where it exists;
// elsewhere the test would not compile.
#define TESSALINE_HAS_FRONT_CHECKSUMS 1
#endif

TEST(FrontChainChecksums, EveryModeRendersTheSameSamples)
{
#if !defined(TESSALINE_HAS_FRONT_CHECKSUMS)
    GTEST_SKIP() << "no checksums for this target";
#else
    const std::vector<Case> cases = makeCases();
    // An assertion, not an expectation: the loop below indexes the table by case number and would
    // read past its end if a case had no row.
    ASSERT_EQ(cases.size(), std::size(kChecksums));
    for (size_t k = 0; k < cases.size(); ++k) {
        for (int r = 0; r < kNumRates; ++r) {
            const uint64_t sum = checksum(cases[k], kRates[r]);
            // A mismatch does not stop the loop, so one run lists every case and rate that
            // changed, each with its new sum in hexadecimal like the table's entries.
            EXPECT_EQ(sum, kChecksums[k][r]) << cases[k].name << " at " << kRates[r] << " Hz: 0x" << std::hex << sum;
        }
    }
#endif
}

} // namespace
} // namespace tessaline
