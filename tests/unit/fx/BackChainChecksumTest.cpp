// Guards the output of the back of the effect chain, bit for bit: the phaser, the stereo delay, the reverb and the
// output stage, each driven alone across its settings, at three sample rates and in blocks of awkward lengths, with
// the settings changed between blocks where a state must carry over. A restructured loop must give exactly these
// samples.
//
// The units call the C maths library for their coefficients, which may round differently on another target: these
// are the sums of both targets built here (x86-64 and armhf agree); any other target skips.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "dsp/EngineSettings.h"
#include "fx/OutputStage.h"
#include "fx/Phaser.h"
#include "fx/Reverb.h"
#include "fx/StereoDelay.h"
#include "unit/SampleSum.h"

namespace tessaline {
namespace {

enum class Unit { phaser, delay, reverb, output };

struct Case {
    const char* name;
    Unit unit;
    void (*configure)(EngineSettings& s, int block);  // called before every block
    float amplitude = 0.7f;
    bool nonFinite = false;   // a few frames of NaN and infinities in the input
    int throwBlock = -1;      // the delay's throw is set to 1 before this block
    double tempo = 120.0;
};

// Every stage's settings as the defaults have them, with the unit under test then set by the case.
const Case kCases[] = {
    // Phaser: pole counts, both feedback signs, rates from the slowest to the fastest, the sweep's extremes, and
    // the pole count changed between blocks.
    {"phaser 2 poles", Unit::phaser, [](EngineSettings& s, int) { s.phaserMix = 0.5f; s.phaserPoles = 2; }},
    {"phaser 3 poles, negative feedback", Unit::phaser, [](EngineSettings& s, int) {
         s.phaserMix = 0.6f; s.phaserPoles = 3; s.phaserFb = -0.6f; s.phaserRate = 2.0f; }},
    {"phaser 4 poles", Unit::phaser, [](EngineSettings& s, int) {
         s.phaserMix = 0.4f; s.phaserPoles = 4; s.phaserRate = 0.9f; s.phaserCentre = 300.0f; }},
    {"phaser 5 poles, fast", Unit::phaser, [](EngineSettings& s, int) {
         s.phaserMix = 1.0f; s.phaserPoles = 5; s.phaserRate = 40.0f; s.phaserDepth = 1.0f; }},
    {"phaser 6 poles, defaults", Unit::phaser, [](EngineSettings& s, int) { s.phaserMix = 0.5f; }},
    {"phaser 7 poles, high centre", Unit::phaser, [](EngineSettings& s, int) {
         s.phaserMix = 0.7f; s.phaserPoles = 7; s.phaserCentre = 18000.0f; s.phaserFb = 0.9f; }},
    {"phaser 8 poles, no depth", Unit::phaser, [](EngineSettings& s, int) {
         s.phaserMix = 0.5f; s.phaserPoles = 8; s.phaserDepth = 0.0f; s.phaserFb = -0.3f; }},
    {"phaser 9 poles, low centre", Unit::phaser, [](EngineSettings& s, int) {
         s.phaserMix = 0.5f; s.phaserPoles = 9; s.phaserCentre = 40.0f; s.phaserRate = 7.0f; }},
    {"phaser 10 poles, slowest", Unit::phaser, [](EngineSettings& s, int) {
         s.phaserMix = 0.3f; s.phaserPoles = 10; s.phaserRate = 0.001f; s.phaserFb = 0.95f; }},
    {"phaser 11 poles, full feedback both ways", Unit::phaser, [](EngineSettings& s, int block) {
         s.phaserMix = 0.8f; s.phaserPoles = 11; s.phaserFb = block % 2 == 0 ? 0.99f : -0.99f; }},
    {"phaser 12 poles", Unit::phaser, [](EngineSettings& s, int) {
         s.phaserMix = 0.5f; s.phaserPoles = 12; s.phaserRate = 3.3f; s.phaserDepth = 0.8f; }},
    {"phaser pole count changing", Unit::phaser, [](EngineSettings& s, int block) {
         s.phaserMix = 0.5f; s.phaserPoles = 2 + (block * 5) % 11; s.phaserRate = 1.0f + 0.5f * float(block % 4);
         s.phaserFb = 0.2f * float(block % 5) - 0.4f; }},

    // Delay: free and synced times (whole and fractional samples), spread and ping-pong, feedback, tone, the
    // throw, and times changing between blocks.
    {"delay free, no feedback, dark", Unit::delay, [](EngineSettings& s, int) {
         s.delayMix = 0.5f; s.delaySync = false; s.delayPing = false; s.delayMs = 10.0f; s.delayFb = 0.0f;
         s.delayTone = 0.0f; }},
    {"delay free, spread, feedback", Unit::delay, [](EngineSettings& s, int) {
         s.delayMix = 0.4f; s.delaySync = false; s.delayPing = false; s.delayMs = 37.3f; s.delayFb = 60.0f;
         s.delaySpread = 0.8f; }},
    {"delay free ping-pong, full feedback, bright", Unit::delay, [](EngineSettings& s, int) {
         s.delayMix = 1.0f; s.delaySync = false; s.delayMs = 23.0f; s.delayFb = 100.0f; s.delayTone = 1.0f; }},
    {"delay synced 1/32", Unit::delay, [](EngineSettings& s, int) {
         s.delayMix = 0.4f; s.delayTime = 0; s.delayPing = false; s.delayFb = 50.0f; }, 0.7f, false, -1, 97.3},
    {"delay synced 1/16 triplet ping-pong", Unit::delay, [](EngineSettings& s, int) {
         s.delayMix = 0.6f; s.delayTime = 1; s.delayFb = 70.0f; s.delayTone = 0.3f; }, 0.7f, false, -1, 181.0},
    {"delay synced divisions changing", Unit::delay, [](EngineSettings& s, int block) {
         s.delayMix = 0.5f; s.delayTime = block % 3; s.delayPing = block % 2 == 0; s.delayFb = 40.0f; },
     0.7f, false, -1, 240.0},
    {"delay time changing every block", Unit::delay, [](EngineSettings& s, int block) {
         s.delayMix = 0.5f; s.delaySync = false; s.delayPing = false; s.delayMs = 10.0f + 3.7f * float(block % 9);
         s.delayFb = 45.0f; s.delayTone = 0.8f; }},
    {"delay shortest time", Unit::delay, [](EngineSettings& s, int) {
         s.delayMix = 0.5f; s.delaySync = false; s.delayMs = 0.0f; s.delayFb = 30.0f; }},
    {"delay throw without mix", Unit::delay, [](EngineSettings& s, int) {
         s.delaySync = false; s.delayMs = 15.0f; s.delayFb = 55.0f; }, 0.7f, false, 3},
    {"delay throw over mix", Unit::delay, [](EngineSettings& s, int) {
         s.delayMix = 0.3f; s.delaySync = false; s.delayPing = false; s.delayMs = 12.5f; s.delayFb = 20.0f; },
     0.7f, false, 5},

    // Reverb: sizes, damping, brightness, pre-delay (none, under one sample, clamped), width and mix.
    {"reverb defaults", Unit::reverb, [](EngineSettings& s, int) { s.reverbMix = 0.3f; }},
    {"reverb smallest, no damping, no pre-delay", Unit::reverb, [](EngineSettings& s, int) {
         s.reverbMix = 0.5f; s.reverbSize = 0.1f; s.reverbDamp = 0.0f; s.reverbPre = 0.0f; }},
    {"reverb large, heavy damping, dark", Unit::reverb, [](EngineSettings& s, int) {
         s.reverbMix = 0.4f; s.reverbSize = 20.0f; s.reverbDamp = 0.95f; s.reverbBright = 0.0f; }},
    {"reverb largest, bright, narrow", Unit::reverb, [](EngineSettings& s, int) {
         s.reverbMix = 1.0f; s.reverbSize = 80.0f; s.reverbDamp = 1.0f; s.reverbBright = 1.0f;
         s.reverbWidth = 0.0f; }},
    {"reverb fractional pre-delay, half width", Unit::reverb, [](EngineSettings& s, int) {
         s.reverbMix = 0.6f; s.reverbSize = 6.0f; s.reverbPre = 0.00001f; s.reverbWidth = 0.5f; }},
    {"reverb long pre-delay", Unit::reverb, [](EngineSettings& s, int) {
         s.reverbMix = 0.3f; s.reverbSize = 1.5f; s.reverbPre = 0.043f; s.reverbDamp = 0.6f; }},
    {"reverb pre-delay beyond the line", Unit::reverb, [](EngineSettings& s, int) {
         s.reverbMix = 0.3f; s.reverbPre = 1.2f; }},
    {"reverb settings changing", Unit::reverb, [](EngineSettings& s, int block) {
         s.reverbMix = 0.2f + 0.1f * float(block % 5); s.reverbSize = 0.5f + 2.0f * float(block % 3);
         s.reverbDamp = 0.15f * float(block % 7); s.reverbPre = 0.002f * float(block % 4); }},

    // Output stage: width, the cuts (their states run while off and are switched between blocks), gain, the
    // limiter with loud input, the silence threshold and frames that are not finite.
    {"output defaults", Unit::output, [](EngineSettings&, int) {}},
    {"output width 0, no limiter", Unit::output, [](EngineSettings& s, int) { s.width = 0.0f; s.limiter = false; }},
    {"output width 1.3", Unit::output, [](EngineSettings& s, int) { s.width = 1.3f; }},
    {"output width 2, loud", Unit::output, [](EngineSettings& s, int) { s.width = 2.0f; }, 3.0f},
    {"output both cuts", Unit::output, [](EngineSettings& s, int) {
         s.lowCut = 60.0f; s.highCut = 12000.0f; s.limiter = false; }},
    {"output low cut only", Unit::output, [](EngineSettings& s, int) { s.lowCut = 500.0f; s.limiter = false; }},
    {"output high cut only", Unit::output, [](EngineSettings& s, int) { s.highCut = 800.0f; s.limiter = false; }},
    {"output crossed cuts, out of range", Unit::output, [](EngineSettings& s, int) {
         s.lowCut = 5000.0f; s.highCut = 100.0f; }},
    {"output cuts switched between blocks", Unit::output, [](EngineSettings& s, int block) {
         s.lowCut = block % 3 == 1 ? 150.0f : 20.0f; s.highCut = block % 4 >= 2 ? 3000.0f : 20000.0f;
         s.limiter = false; }},
    {"output cuts and width switched, limiter, loud", Unit::output, [](EngineSettings& s, int block) {
         s.lowCut = block % 2 == 0 ? 80.0f : 10.0f; s.highCut = block % 5 == 0 ? 20000.0f : 6000.0f;
         s.width = block % 3 == 0 ? 1.0f : 1.6f; s.output = 3.0f; }, 2.5f},
    {"output gain down", Unit::output, [](EngineSettings& s, int) { s.output = -12.0f; s.limiter = false; }},
    {"output gain up, no limiter, loud", Unit::output, [](EngineSettings& s, int) {
         s.output = 6.0f; s.limiter = false; }, 4.0f},
    {"output limiter, loud, gain up", Unit::output, [](EngineSettings& s, int) { s.output = 12.0f; }, 4.0f},
    {"output limiter switched, loud", Unit::output, [](EngineSettings& s, int block) {
         s.limiter = block % 3 != 2; s.highCut = 9000.0f; }, 5.0f},
    {"output near the silence threshold", Unit::output, [](EngineSettings& s, int) {
         s.limiter = false; }, 3e-15f},
    {"output not finite, cuts and limiter", Unit::output, [](EngineSettings& s, int) {
         s.lowCut = 100.0f; s.highCut = 5000.0f; s.width = 1.2f; s.output = 2.0f; }, 1.5f, true},
    {"output not finite, cuts off, no limiter", Unit::output, [](EngineSettings& s, int) {
         s.limiter = false; }, 0.7f, true},
    {"output not finite, cuts switched", Unit::output, [](EngineSettings& s, int block) {
         s.lowCut = block % 2 == 0 ? 40.0f : 20.0f; s.highCut = block % 3 == 0 ? 19000.0f : 20000.0f; },
     2.0f, true},
};
constexpr size_t kNumCases = sizeof kCases / sizeof kCases[0];

constexpr double kRates[] = {44100.0, 8000.0, 192000.0};
constexpr size_t kNumRates = sizeof kRates / sizeof kRates[0];
constexpr int32_t kBlockSizes[] = {1, 7, 64, 256, 300};

// Enough frames for the longest lines to come round several times at every rate.
int32_t framesFor(double rate) { return 3000 + int32_t(rate * 0.12); }

// Noise from integer arithmetic only, so the input is the same on every target; a few frames not finite.
void makeInput(const Case& c, std::vector<float>& left, std::vector<float>& right)
{
    uint32_t noise = 0x2545F491u;
    const float scale = c.amplitude / 8388608.0f;
    for (size_t i = 0; i < left.size(); ++i) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        left[i] = float(int32_t(noise >> 8) - 8388608) * scale;
        right[i] = float(int32_t((noise * 2654435761u) >> 8) - 8388608) * scale;
    }
    if (c.nonFinite) {
        const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
        const size_t frames[] = {100, 101, 523, 1500, 2222};
        const float valuesL[] = {nan, 0.5f, inf, -inf, nan};
        const float valuesR[] = {0.25f, -inf, 0.1f, -inf, nan};
        for (size_t k = 0; k < 5; ++k) {
            left[frames[k]] = valuesL[k];
            right[frames[k]] = valuesR[k];
        }
    }
}

uint64_t renderChecksum(const Case& c, double rate)
{
    std::vector<float> left(size_t(framesFor(rate))), right(left.size());
    makeInput(c, left, right);
    Phaser phaser;
    StereoDelay delay;
    Reverb reverb;
    OutputStage output;
    switch (c.unit) {
    case Unit::phaser: phaser.prepare(rate); break;
    case Unit::delay: delay.prepare(rate); break;
    case Unit::reverb: reverb.prepare(rate); break;
    case Unit::output: output.prepare(rate); break;
    }
    float delayThrow = 0.0f;
    int block = 0;
    for (size_t start = 0; start < left.size(); ++block) {
        const int32_t n = int32_t(std::min(left.size() - start, size_t(kBlockSizes[block % 5])));
        EngineSettings s;
        c.configure(s, block);
        float* l = left.data() + start;
        float* r = right.data() + start;
        switch (c.unit) {
        case Unit::phaser: phaser.update(s); phaser.process(l, r, n); break;
        case Unit::delay:
            if (block == c.throwBlock)
                delayThrow = 1.0f;
            delay.update(s, c.tempo, delayThrow);
            delay.process(l, r, n);
            break;
        case Unit::reverb: reverb.update(s); reverb.process(l, r, n); break;
        case Unit::output: output.update(s); output.process(l, r, n); break;
        }
        start += size_t(n);
    }
    test::SampleSum sum;
    for (float v : left) sum.add(v);
    for (float v : right) sum.add(v);
    return sum.hash;
}

#if defined(__x86_64__) || defined(__arm__)
// One row per case, one column per rate (44.1 kHz, 8 kHz, 192 kHz).
constexpr std::array<std::array<uint64_t, kNumRates>, kNumCases> kChecksums = {{
        {0xa21052d8b053ba5dull, 0xa8d65c02546f7806ull, 0x61a03f493f072aefull},  // phaser 2 poles
        {0x430e0c31188f585dull, 0x13fc355ce824b140ull, 0xcefc3ee9a7bdf361ull},  // phaser 3 poles, negative feedback
        {0x5bed1a289e4493aull, 0xf7f2be1f6998157dull, 0x2118a89d0702898eull},  // phaser 4 poles
        {0x4baffafd0cd1aba9ull, 0x6230c218f14ddd85ull, 0x7584000ab84aa7abull},  // phaser 5 poles, fast
        {0x537403743c116671ull, 0x29b4affb5fc2be2aull, 0x6b81742a7cff1dc9ull},  // phaser 6 poles, defaults
        {0x53aede1bdd1d3d21ull, 0x52b8b7daf4d622d9ull, 0x608e1bb9d4abae5full},  // phaser 7 poles, high centre
        {0xf4e9c791937d9906ull, 0x601cfcf6661ebd0cull, 0x3d06526a1d7a7389ull},  // phaser 8 poles, no depth
        {0xef982a93c6f8c9ffull, 0x19263d75e6214e97ull, 0xdb10d481a8a7805aull},  // phaser 9 poles, low centre
        {0x992963aed80fe0a3ull, 0xff739cd8221a6f38ull, 0xe6cc7947c10cbf13ull},  // phaser 10 poles, slowest
        {0xd03cb338b2342590ull, 0x4bb6df70e157972aull, 0x87fdf5be207c7398ull},  // phaser 11 poles, full feedback both ways
        {0x8607daa8588906e5ull, 0x463f99adbf4e756bull, 0x9fd01eb56d4a240aull},  // phaser 12 poles
        {0xcda257593555d27eull, 0xb73250f0f172df4eull, 0xce557028b5169debull},  // phaser pole count changing
        {0x9d299d297e370cb3ull, 0x919c18fc123777b3ull, 0x177f3ea1232bc957ull},  // delay free, no feedback, dark
        {0xb4b2590b6bfa0737ull, 0x91c45bd81ca3a6eeull, 0xd91a16c525b8f3b2ull},  // delay free, spread, feedback
        {0xc4d9eb11bc4bd14cull, 0xa4e5187415089302ull, 0x89265e05402dc203ull},  // delay free ping-pong, full feedback, bright
        {0x9719d3be43d8904dull, 0x92985c0df18edea1ull, 0x78fc741bb463ab11ull},  // delay synced 1/32
        {0x72224f30f5d9c41aull, 0x7941045a0c1af9cull, 0x31d41dacdc3bcd60ull},  // delay synced 1/16 triplet ping-pong
        {0xff966bdc4604a74dull, 0xd4b2ac7cf740fa20ull, 0x9328c3b3eec8c8c6ull},  // delay synced divisions changing
        {0xf9fbbff8708ccf92ull, 0xaae4119eb276b4cull, 0xed7fdab70f27161bull},  // delay time changing every block
        {0x61426f0570282da9ull, 0x958424ba828e282aull, 0x5221e246b0d95cc6ull},  // delay shortest time
        {0x62ada7bf1ee90f1dull, 0x351c699c656049b1ull, 0x87ec213022c7d6d1ull},  // delay throw without mix
        {0x31f7a615663dcafdull, 0x128e8312a209626eull, 0xce2069865c2ee3cfull},  // delay throw over mix
        {0xbfc9dd8c9b3c65cdull, 0xd91a4def5911c23ull, 0xbc526c5f85df3290ull},  // reverb defaults
        {0xd6bb384a96d84d6full, 0xde7dee12f6e2d035ull, 0x2a71c9854bf99d7eull},  // reverb smallest, no damping, no pre-delay
        {0xc3414630b7ce6b55ull, 0x9b956e0c202eeb91ull, 0x92859b468d754f04ull},  // reverb large, heavy damping, dark
        {0xc5e2e77a52c437c6ull, 0xc34e8b77d8a7c5a4ull, 0x951003ffe1b3b479ull},  // reverb largest, bright, narrow
        {0xb067795371db79baull, 0x37d8c80b274a485eull, 0x339291a38aee0824ull},  // reverb fractional pre-delay, half width
        {0x1898c71447278f87ull, 0xf45df44da6d3b721ull, 0x7b7bbc4e6aeab20cull},  // reverb long pre-delay
        {0x5908b64d679b1b89ull, 0xbc4df51932f0e750ull, 0xc93b3bb67bfeef42ull},  // reverb pre-delay beyond the line
        {0x15545bd81b93e67aull, 0x6147980ccfbda2e6ull, 0x6d16cfb19dd311e5ull},  // reverb settings changing
        {0x6dc1ee3d126f6162ull, 0x595215ddc8391abeull, 0xd33361d52167bd49ull},  // output defaults
        {0xfe51d2b6eed48c55ull, 0x56e7817f812cab0dull, 0x79ab5418066ea8fdull},  // output width 0, no limiter
        {0x3df28c8ee9affe9cull, 0x146cb9b3ed717a58ull, 0x4daa144d8f2a1edfull},  // output width 1.3
        {0x132bec24dfa3f915ull, 0x807beb70da0ad6e6ull, 0xd1cf3e92915084f6ull},  // output width 2, loud
        {0x66b42e21131e1df0ull, 0x956d55406ea18bfeull, 0xf9b273f9b29c71ccull},  // output both cuts
        {0x51158c08cc4fbd34ull, 0x5d07a1d8acd36588ull, 0xa9f21161610a6a13ull},  // output low cut only
        {0x3cf49a6e50448d27ull, 0xd6bd354bee471825ull, 0x41ca15dac8115a8eull},  // output high cut only
        {0xfc0460f07261ef6ull, 0x89d2bf1f9865084aull, 0x162414c470157ac6ull},  // output crossed cuts, out of range
        {0x1dff7cf7815a7e09ull, 0x911b51da8d0ae89cull, 0x8f20ab20f697fadcull},  // output cuts switched between blocks
        {0x32d9355f690b8d60ull, 0x9235e9f1c3457e74ull, 0xb1bfacb185a656cdull},  // output cuts and width switched, limiter, loud
        {0x514fac8de4001b16ull, 0x25a84d4d2908387dull, 0xb45801e369df7875ull},  // output gain down
        {0x3109391c520c63a5ull, 0x5c650fb439caeab3ull, 0xcf5d8bafdbb3ef78ull},  // output gain up, no limiter, loud
        {0xa4c043e2ed2d2edcull, 0xe81ce243c930f38ull, 0xe71faa23a1c18776ull},  // output limiter, loud, gain up
        {0x120ea93ac6b8895bull, 0x6c916ff03b49fc9eull, 0xccdda2734fe0a59aull},  // output limiter switched, loud
        {0x8c19952632f52c0full, 0x6e1708bfdf7393bfull, 0x4b1d3930c024f2d7ull},  // output near the silence threshold
        {0x221a605d91fc66ccull, 0xac85cefdb25ccbe0ull, 0x1829a38541e5c375ull},  // output not finite, cuts and limiter
        {0x5ff665626ab73788ull, 0xf775dca76409a70ull, 0x8fe074437d4d34dbull},  // output not finite, cuts off, no limiter
        {0xea264f681f5376bull, 0x6428f32b46d47f66ull, 0x81f3807447294a3eull},  // output not finite, cuts switched
}};
#define TESSALINE_HAS_BACK_CHAIN_CHECKSUMS 1
#endif

TEST(BackChainChecksums, EveryUnitRendersTheSameSamples)
{
#if !defined(TESSALINE_HAS_BACK_CHAIN_CHECKSUMS)
    GTEST_SKIP() << "no checksums for this target";
#else
    for (size_t c = 0; c < kNumCases; ++c) {
        std::array<uint64_t, kNumRates> sums;
        for (size_t r = 0; r < kNumRates; ++r)
            sums[r] = renderChecksum(kCases[c], kRates[r]);
        EXPECT_EQ(sums, kChecksums[c]) << kCases[c].name << ": {0x" << std::hex << sums[0] << "ull, 0x" << sums[1]
                                       << "ull, 0x" << sums[2] << "ull},";
    }
#endif
}

} // namespace
} // namespace tessaline
