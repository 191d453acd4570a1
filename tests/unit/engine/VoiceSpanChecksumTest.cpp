// Guards, bit for bit, the voice paths a group of frames can take between its first and last frame: the read
// position leaving a short sample forwards and backwards, gates running out, every envelope stage beginning and
// ending, the vibrato delay running out, glides, fades and crushed voices, over calls of awkward lengths. Each case
// is one sum of every rendered sample; the sums are those of the unchanged frame-by-frame code on both targets,
// rendered with and without denormals flushed.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "plugin/FlushToZero.h"
#include "unit/SampleSum.h"
#include "unit/engine/EngineTestSupport.h"

namespace {

using namespace tessaline;
using namespace tessaline::test;

// A noisy tone.
std::shared_ptr<Sample> makeGrainyTone(int32_t frames) { return grainyTone(frames, 0x9E3779B9u, 73, 0.2f, 0.45f, 0.35f); }

struct SpanCase {
    const char* name;
    int32_t sampleFrames;
    std::function<void(EngineSettings&)> configure;
    // Called before each call's render: notes, releases and anything else the case plays.
    std::function<void(Engine&, int call)> play;
};

uint64_t renderSum(const SpanCase& c, VoiceRenderer renderer) {
    EngineRig rig(renderer);
    const std::shared_ptr<Sample> tone = makeGrainyTone(c.sampleFrames);
    rig.load(0, tone.get());
    Engine& e = rig.engine;
    EngineSettings& s = e.settings;
    s.cutoff = 2500.0f;
    s.resonance = 0.4f;
    s.filterEnv = 0.5f;
    s.filterAttack = 0.002f;
    s.filterDecay = 0.04f;
    s.attack = 0.003f;
    s.decay = 0.05f;
    s.sustain = 0.7f;
    s.release = 0.02f;
    s.rndPan = 0.6f;
    s.rndPitch = 20.0f;
    c.configure(s);
    e.tempo = 121.0;

    static constexpr int32_t kCallFrames[] = {48, 29, 160, 3, 250, 16, 33, 97, 1, 200};
    constexpr int kCalls = 60;
    return renderAndSum(e, kCallFrames, kCalls, [&](int call) { c.play(e, call); });
}

// Notes struck every few calls and let go a few calls later.
void strikeAndRelease(Engine& e, int call, int every, int hold) {
    if (call % every == 0) e.noteOn(50 + (call * 5) % 23, 0.6f + 0.005f * float(call));
    if (call % every == hold % every && call >= hold) e.noteOff(50 + ((call - hold) * 5) % 23);
}

const SpanCase kSpanCases[] = {
    {"a short sample runs out forwards, unfiltered", 1400,
     [](EngineSettings& s) { s.filterType = kFilterOff; },
     [](Engine& e, int call) { if (call % 4 == 0) e.noteOn(55 + call % 17, 0.8f); }},
    {"a short sample runs out backwards, filtered", 1400,
     [](EngineSettings& s) { s.filterType = kFilterLowPass24; s.slots[0].reverse = true; },
     [](Engine& e, int call) { if (call % 4 == 1) e.noteOn(57 + call % 13, 0.8f); }},
    {"held notes: sustain, vibrato delay running out, bend", 40000,
     [](EngineSettings& s) {
         s.filterType = kFilterLowPass24;
         s.filterDrive = 0.3f;
         s.vibrato = 0.6f;
         s.vibDelay = 0.013f;
         s.autoPan = 0.4f;
     },
     [](Engine& e, int call) {
         if (call < 6) e.noteOn(48 + 3 * call, 0.7f);
         e.pitchBend = call >= 30 ? 0.25f : 0.0f;
         if (call == 45) e.noteOff(51);
     }},
    {"gates run out inside groups (ratchets)", 40000,
     [](EngineSettings& s) {
         s.filterType = kFilterBandPass;
         s.ratchetChance = 1.0f;
         s.ratchetCount = 4;
         s.ratchetRate = 9;
     },
     [](Engine& e, int call) { strikeAndRelease(e, call, 7, 3); }},
    {"four plain voices side by side while their gates run out (a ratcheted chord)", 40000,
     [](EngineSettings& s) {
         s.filterType = kFilterOff;
         s.rndPitch = 0.0f;
         s.ratchetChance = 1.0f;
         s.ratchetCount = 2;
         s.ratchetRate = 10;  // "1/32T": the repeats start at frame 1822 and their gates run out at 3462
     },
     [](Engine& e, int call) {
         for (int32_t k = 0; k < 4; ++k) {
             if (call == 0) e.noteOn(48 + 4 * k, 0.7f);
             if (call == 2) e.noteOff(48 + 4 * k);
         }
     }},
    {"slow attack released in attack, decay and release ending", 40000,
     [](EngineSettings& s) {
         s.filterType = kFilterHighPass;
         s.attack = 0.02f;
         s.filterAttack = 0.015f;
         s.decay = 0.03f;
         s.release = 0.01f;
     },
     [](Engine& e, int call) { strikeAndRelease(e, call, 5, 2); }},
    {"glide, start fade and crushed voices", 40000,
     [](EngineSettings& s) {
         s.filterType = kFilterNotch;
         s.glide = 0.03f;
         s.rndGlide = 0.5f;
         s.startFade = 0.006f;
         s.rndCrush = 0.5f;
         s.tremolo = 0.5f;
     },
     [](Engine& e, int call) { strikeAndRelease(e, call, 3, 7); }},
    {"legato glide and a one-shot voice", 40000,
     [](EngineSettings& s) {
         s.filterType = kFilterVowel;
         s.voiceMode = kVoiceLegato;
         s.glide = 0.05f;
     },
     [](Engine& e, int call) {
         if (call % 6 == 0) e.noteOn(52 + call % 11, 0.7f);
         if (call == 30) e.settings.voiceMode = kVoiceOneShot;
     }},
    {"full sustain, no filter envelope movement", 40000,
     [](EngineSettings& s) {
         s.filterType = kFilterLowPass;
         s.sustain = 1.0f;
         s.filterEnv = 0.0f;
         s.rndStart = 0.3f;
         s.rndRev = 0.5f;
     },
     [](Engine& e, int call) { if (call < 10) e.noteOn(60 + call, 0.9f); }},
};

constexpr std::array<uint64_t, std::size(kSpanCases)> kSpanSums = {
        0x74490b85d20c0c46ull,  // 0
        0x672a8916d8962867ull,  // 1
        0xc8228f09922a66ceull,  // 2
        0xf3658f84f6e2a632ull,  // 3
        0x1b3cd47472e4d491ull,  // 4
        0x3107e09c29f18359ull,  // 5
        0x92130e5f1eae66c5ull,  // 6
        0xc9f252bd9eb48d48ull,  // 7
        0x4422f4465aa29dc0ull,  // 8
};

TEST(VoiceSpanChecksums, EveryWayThroughAGroupRendersTheSameSamples) {
#if !defined(__x86_64__) && !defined(__arm__)
    GTEST_SKIP() << "no checksums for this target";
#else
    for (const VoiceRenderer renderer : kVoiceRenderers) {
        for (size_t c = 0; c < std::size(kSpanCases); ++c) {
            const uint64_t sum = renderSum(kSpanCases[c], renderer);
            EXPECT_EQ(sum, kSpanSums[c]) << kSpanCases[c].name << " (" << rendererName(renderer) << "): 0x"
                                         << std::hex << sum;
        }
    }
#endif
}

// The plug-in renders with denormals flushed, where the ARM build adds voices in NEON lanes: the same sums (no
// case comes near a denormal, so flushing changes nothing in them).
TEST(VoiceSpanChecksums, FlushingDenormalsRendersTheSameSamples) {
#if !defined(__x86_64__) && !defined(__arm__)
    GTEST_SKIP() << "no checksums for this target";
#else
    const mpc::ScopedFlushToZero flushToZero;
    for (const VoiceRenderer renderer : kVoiceRenderers) {
        for (size_t c = 0; c < std::size(kSpanCases); ++c) {
            const uint64_t sum = renderSum(kSpanCases[c], renderer);
            EXPECT_EQ(sum, kSpanSums[c]) << kSpanCases[c].name << " (" << rendererName(renderer) << "): 0x"
                                         << std::hex << sum;
        }
    }
#endif
}

} // namespace
