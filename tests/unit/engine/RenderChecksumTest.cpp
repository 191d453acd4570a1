// Guards the engine's rendered output, bit for bit, across every specialisation of the voice and frame loops:
// each filter type with and without drive, the modulators, glide, bend, fades, voice modes, the arpeggiator and
// the effect chain, rendered in calls of awkward lengths. A restructured loop must give exactly these samples.
//
// The filters and modulators call the C maths library, which may round differently on another target: these are
// the sums of both targets built here (x86-64 and armhf agree today); any other target skips.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "unit/SampleSum.h"
#include "unit/engine/EngineTestSupport.h"

namespace {

using namespace tessaline;
using namespace tessaline::test;

constexpr int kCases = 18;
constexpr int32_t kSampleFrames = 30000;

// A bright, noisy tone.
std::shared_ptr<Sample> makeTone() { return grainyTone(kSampleFrames, 0x2545F491u, 100, 0.25f, 0.5f, 0.4f); }

// Case c: filter type c % 7, drive from case 7 on, and a changing mix of everything else.
void configure(EngineSettings& s, int c) {
    s.filterType = c % kNumFilterTypes;
    s.filterDrive = c >= 7 && c < 14 ? 0.6f : 0.0f;
    s.cutoff = 900.0f + 300.0f * float(c);
    s.resonance = 0.2f + 0.05f * float(c % 9);
    s.filterEnv = (c % 3 == 0) ? -0.4f : 0.6f;
    s.filterAttack = 0.003f;
    s.filterDecay = 0.05f;
    s.lfoShape = c % 7;
    s.lfoCutoff = 0.5f;
    s.lfoRate = 7.0f;
    s.lfoSync = c % 5 == 4 ? 3 : 0;
    s.vibrato = c % 2 == 0 ? 0.8f : 0.0f;
    s.vibRate = 6.0f;
    s.vibDelay = 0.01f;
    s.tremolo = c % 4 == 1 ? 0.6f : 0.0f;
    s.autoPan = c % 4 == 2 ? 0.7f : 0.0f;
    s.glide = c % 3 == 0 ? 0.02f : 0.0f;
    s.startFade = c % 2 == 1 ? 0.004f : 0.0f;
    s.attack = 0.001f;
    s.decay = 0.08f;
    s.sustain = 0.6f;
    s.release = 0.03f;
    s.rndCrush = c % 5 == 0 ? 0.5f : 0.0f;
    s.rndRev = c % 6 == 1 ? 0.5f : 0.0f;
    s.rndPitch = 30.0f;
    s.rndPan = 0.5f;
    s.rndStart = 0.2f;
    s.polyphony = 6;
    s.voiceMode = c == 15 ? kVoiceLegato : (c == 16 ? kVoiceOneShot : kVoicePoly);
    if (c == 14) {  // every effect on
        s.drive = 0.5f;
        s.driveType = 3;
        s.crushMix = 0.5f;
        s.crushBits = 6.5f;
        s.chorusMix = 0.5f;
        s.chorusMode = 1;
        s.chorusFb = 0.5f;
        s.phaserMix = 0.5f;
        s.phaserPoles = 12;
        s.delayMix = 0.4f;
        s.delayFb = 60.0f;
        s.reverbMix = 0.3f;
        s.reverbSize = 2.0f;
        s.width = 1.3f;
        s.lowCut = 60.0f;
        s.highCut = 12000.0f;
        s.limiter = true;
    }
    if (c == 17) {  // the arpeggiator with ratchets and swing
        s.arpOn = true;
        s.arpRate = 9;
        s.arpSwing = 0.3f;
        s.arpStep[3] = 0;
        s.ratchetChance = 0.5f;
        s.rndTiming = 3.0f;
    }
}

uint64_t renderChecksum(int c, VoiceRenderer renderer) {
    EngineRig rig(renderer);
    const std::shared_ptr<Sample> tone = makeTone();
    rig.load(0, tone.get());
    Engine& e = rig.engine;
    configure(e.settings, c);
    e.transportRunning = c % 2 == 1;
    e.tempo = 133.0;
    e.songPosition = 3.7;

    static constexpr int32_t kCallFrames[] = {64, 37, 128, 1, 300, 16, 17, 255};
    constexpr int kCalls = 40;
    return renderAndSum(
        e, kCallFrames, kCalls,
        [&](int call) {
            if (call % 3 == 0) e.noteOn(48 + (call * 7) % 24, 0.5f + 0.01f * float(call));
            if (call % 5 == 2) e.noteOff(48 + ((call - 2) * 7) % 24);
            e.pitchBend = call >= 20 && c % 3 == 1 ? 0.4f : 0.0f;
            e.modWheel = call >= 10 ? 0.3f : 0.0f;
        },
        [&](int32_t n) { e.songPosition += double(n) * e.tempo / 60.0 / kRate; });
}

#if defined(__x86_64__) || defined(__arm__)
constexpr std::array<uint64_t, kCases> kChecksums = {
        0x281aa4869820c0a0ull,  // 0
        0x9df62b96c78ccb5bull,  // 1
        0xc0b6919b9a9b29aaull,  // 2
        0x8889c25c9ca5ec35ull,  // 3
        0x7fa279f35528f95full,  // 4
        0x3b3412026e0d55bfull,  // 5
        0x3fe6c0a61ba68e52ull,  // 6
        0xd888b7d3b050f334ull,  // 7
        0xa397f8d4df410689ull,  // 8
        0x2a9c106ee4245698ull,  // 9
        0xd01ce6b5b1072dbfull,  // 10
        0xc9636a46c315c3b1ull,  // 11
        0x6b5476cef84b5677ull,  // 12
        0x746a3bce951624afull,  // 13
        0x9e4fb3c7bd6197bbull,  // 14
        0x249310ac50347eacull,  // 15
        0xda83230a8a2812cbull,  // 16
        0xe90bf6c526bd1509ull,  // 17
};
#define TESSALINE_HAS_RENDER_CHECKSUMS 1
#endif

TEST(EngineRenderChecksums, EverySpecialisationRendersTheSameSamples) {
#if !defined(TESSALINE_HAS_RENDER_CHECKSUMS)
    GTEST_SKIP() << "no checksums for this target";
#else
    // Every voice renderer built for this target gives these samples.
    for (const VoiceRenderer renderer : kVoiceRenderers) {
        for (int c = 0; c < kCases; ++c) {
            const uint64_t sum = renderChecksum(c, renderer);
            EXPECT_EQ(sum, kChecksums[size_t(c)])
                << "case " << c << " (" << rendererName(renderer) << "): 0x" << std::hex << sum;
        }
    }
#endif
}

} // namespace
