// Guards the output of many voices sounding at once, bit for bit: up to sixteen voices of every filter type,
// with and without drive, struck at odd frames so that they start, end (by release or by running off a short
// sample, forwards and reversed) and steal one another inside a 16-frame group, with crushed voices, fades,
// glide and a delayed vibrato among them. A restructured voice loop must give exactly these samples, and so must
// each form of the x86-64 voice filter.
//
// The filters call the C maths library, which may round differently on another target: these are the sums of
// both targets built here (x86-64 and armhf agree); any other target skips.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/VoiceLanes.h"
#include "unit/SampleSum.h"
#include "unit/engine/EngineTestSupport.h"

namespace {

using namespace tessaline;
using namespace tessaline::test;

constexpr int kCases = 15;

// A short bright tone.
std::shared_ptr<Sample> makeShortTone(int32_t frames, uint32_t seed) {
    return grainyTone(frames, seed, 73, 0.2f, 0.5f, 0.45f);
}

// Case c: filter type c % 7, drive on cases 7 to 9, crushed voices, fades and glide on some. From case 10 on the
// notes are held longer and both envelopes reach their sustain levels, which the voices then hold; from case 13
// on without the filter LFO, so that a voice's cutoff holds still between changes of the mod wheel.
void configure(EngineSettings& s, int c) {
    s.filterType = c % kNumFilterTypes;
    s.filterDrive = c >= 7 ? 0.5f : 0.0f;
    s.cutoff = 700.0f + 450.0f * float(c);
    s.resonance = 0.3f + 0.07f * float(c);
    s.filterEnv = c % 2 == 0 ? 0.5f : -0.3f;
    s.filterAttack = 0.002f;
    s.filterDecay = 0.03f;
    s.lfoCutoff = 0.4f;
    s.lfoRate = 5.0f;
    s.vibrato = c % 3 != 2 ? 0.6f : 0.0f;
    s.vibRate = 5.5f;
    s.vibDelay = c % 2 == 0 ? 0.004f : 0.0f;
    s.tremolo = c % 4 == 3 ? 0.5f : 0.0f;
    s.autoPan = c % 4 == 1 ? 0.6f : 0.0f;
    s.glide = c % 4 == 2 ? 0.01f : 0.0f;
    s.rndGlide = c % 4 == 2 ? 0.5f : 0.0f;
    s.startFade = c % 3 == 1 ? 0.002f : 0.0f;
    s.attack = 0.0005f;
    s.decay = 0.05f;
    s.sustain = 0.5f;
    s.release = 0.004f + 0.002f * float(c % 3);
    s.rndCrush = c % 3 == 0 ? 0.4f : 0.0f;
    s.rndRev = 0.3f;
    s.rndPitch = 40.0f;
    s.rndOct = 0.2f;
    s.rndPan = 0.7f;
    s.rndStart = 0.5f;
    s.polyphony = c == 5 ? 7 : 16;
    if (c >= 10) {
        s.sustain = c == 10 ? 1.0f : 0.7f;
        s.decay = 0.002f;
        s.filterDecay = 0.002f;
        s.startFade = 0.0f;
        s.glide = 0.0f;
        s.rndGlide = 0.0f;
        s.rndPitch = c == 12 ? 0.0f : 40.0f;
    }
    if (c >= 13) s.lfoCutoff = 0.0f;
    if (c == 14) s.filterType = kFilterLowPass24;
}

uint64_t renderChecksum(int c, VoiceRenderer renderer, bool wideLanes) {
    EngineRig rig(renderer);
    rig.engine.wideLanes = wideLanes;
    const std::shared_ptr<Sample> shortTone = makeShortTone(1500, 0x1234567u);
    const std::shared_ptr<Sample> longTone = makeShortTone(9000, 0x7654321u);
    rig.load(0, shortTone.get());
    rig.load(1, longTone.get());
    Engine& e = rig.engine;
    e.settings.pickMode = 1;  // the slots take turns
    e.settings.changeEvery = 0;
    configure(e.settings, c);
    e.tempo = 127.0;

    static constexpr int32_t kCallFrames[] = {16, 53, 7, 128, 33, 1, 96, 250};
    constexpr int kCalls = 64;
    return renderAndSum(e, kCallFrames, kCalls, [&](int call) {
        // Several notes a call, held for a few calls, so that the voices overlap and are stolen.
        for (int k = 0; k < 1 + call % 4; ++k) e.noteOn(36 + (call * 11 + k * 5) % 48, 0.4f + 0.009f * float(call));
        const int held = c >= 10 ? 7 : 2;  // calls a note is held
        if (call >= held)
            for (int k = 0; k < 1 + (call - held) % 4; ++k) e.noteOff(36 + ((call - held) * 11 + k * 5) % 48);
        e.pitchBend = call % 9 >= 5 ? -0.3f : 0.0f;
        if (c >= 13) e.modWheel = call % 16 >= 10 ? 0.2f : 0.0f;
    });
}

#if defined(__x86_64__) || defined(__arm__)
constexpr std::array<uint64_t, kCases> kChecksums = {
        0x1053c6a7a85eb881ull,  // 0
        0xfb80349ee2b4f490ull,  // 1
        0xfe99d499b41ab9cdull,  // 2
        0x20df56bccb4aa624ull,  // 3
        0x38457a767857ae0cull,  // 4
        0x6c9adefdb6add695ull,  // 5
        0xfc5de01e8fc72288ull,  // 6
        0xb0bf2b7d04268b1cull,  // 7
        0x0d4d47c753271241ull,  // 8
        0x5d4e89d80617dcfeull,  // 9
        0xaf6c6a00fcaf0646ull,  // 10
        0x9989c3c05e000723ull,  // 11
        0x89d4e0b36a0eb0c3ull,  // 12
        0x1d8ad10e7277b4c4ull,  // 13
        0x7b12c5e028f4417eull,  // 14
};
#define TESSALINE_HAS_DENSE_CHECKSUMS 1
#endif

TEST(DenseVoicesChecksums, ManyVoicesRenderTheSameSamples) {
#if !defined(TESSALINE_HAS_DENSE_CHECKSUMS)
    GTEST_SKIP() << "no checksums for this target";
#else
    // Every voice renderer built for this target, and both forms of the x86-64 quads (four double lanes per
    // instruction and two), must give these samples.
#if defined(TESSALINE_VOICE_LANES)
    const bool forms[] = {false, voiceLanesWide()};
#else
    const bool forms[] = {false};
#endif
    for (const VoiceRenderer renderer : kVoiceRenderers) {
        for (const bool wide : forms) {
            if (wide && renderer != VoiceRenderer::quads) continue;
            for (int c = 0; c < kCases; ++c) {
                const uint64_t sum = renderChecksum(c, renderer, wide);
                EXPECT_EQ(sum, kChecksums[size_t(c)]) << "case " << c << " (" << rendererName(renderer)
                                                      << (wide ? ", wide" : "") << "): 0x" << std::hex << sum;
            }
        }
    }
#endif
}

} // namespace
