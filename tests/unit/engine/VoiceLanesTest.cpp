// The source half of voice quads against its definition, voiceSource frame by frame: quads of one to four voices
// (1 to 8 voices), each special situation (glide, gates running out, fade-in, envelope stages ending, reads
// leaving the sample at either end, the vibrato delay running out) in turn in every lane, beside held voices and
// beside each other, over whole and short groups, on the SSE2 and (where the processor has it) the AVX code. The
// rows, the frames rendered and every voice's state must be the same bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/VoiceLanes.h"

namespace {

using namespace tessaline;

#if defined(TESSALINE_VOICE_LANES)

uint32_t bits(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
uint64_t bits(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

Sample makeTone(int32_t frames) {
    Sample s;
    s.frames = frames;
    s.left.resize(size_t(frames));
    s.right.resize(size_t(frames));
    uint32_t noise = 0x2545F491u;
    for (int32_t i = 0; i < frames; ++i) {
        noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
        s.left[size_t(i)] = float(int32_t(noise)) * 2.0e-10f;
        s.right[size_t(i)] = float(int32_t(noise * 2654435761u)) * 2.0e-10f;
    }
    return s;
}

const Sample kTone = makeTone(3000);
const Sample kOneFrame = makeTone(1);

constexpr int32_t kVibratoDelay = 100;

enum Situation {
    held,             // sustain on both envelopes, inside the sample
    attack,           // the amplitude attack reaches its peak, the filter envelope decays
    decayEnds,        // the decay reaches the sustain level
    releaseEnds,      // the release falls silent: the voice ends
    glide,            // the increment glides to its target
    gateRunsOut,      // both envelopes switch to release
    gateReleased,     // the gate runs out after the note was let go
    gateIdleFilter,   // the gate runs out with the filter envelope idle: it stays idle
    longGate,         // the gate counts down and outlasts the group
    fadeIn,           // the fade-in reaches 1
    endForward,       // the read position reaches the end
    endBackward,      // a reversed read reaches the start
    vibratoStarts,    // the vibrato delay runs out
    oneFrameSample,   // a sample too short to read: ends at once
    outside,          // a position already before the start
    allAtOnce,        // a glide, a gate running out and a fade-in together
    glideToTheEnd,    // a glide that reads up to the end: the increment glides once more, then holds
    longGateEnds,     // a long gate on a voice whose release falls silent: the last frame counts too
    situationCount
};

Voice makeVoice(Situation s, int32_t index) {
    Voice v;
    v.active = true;
    v.sample = &kTone;
    v.position = 700.25 + 37.5 * index;
    v.increment = v.targetIncrement = 1.0 + 0.0625 * index;
    v.glideCoefficient = 0.0;
    v.samplesPlayed = 5000;
    v.ampStage = v.filterStage = kStageSustain;
    v.ampLevel = v.sustainLevel = 0.7f;
    v.filterLevel = v.filterSustain = 0.4f;
    v.attackRate = 0.03f, v.decayCoefficient = 0.6f, v.releaseCoefficient = 0.8f;
    v.filterAttackRate = 0.05f, v.filterDecayCoefficient = 0.7f, v.filterReleaseCoefficient = 0.75f;
    v.fadeLevel = 1.0f, v.fadeRate = 0.07f;
    v.gate = -1;
    switch (s) {
    case held: break;
    case attack: v.ampStage = kStageAttack, v.ampLevel = 0.8f, v.filterStage = kStageDecay, v.filterLevel = 0.9f; break;
    case decayEnds: v.ampStage = kStageDecay, v.ampLevel = 0.702f; break;
    case releaseEnds: v.released = true, v.ampStage = kStageRelease, v.ampLevel = 0.0001f; break;
    case glide: v.targetIncrement = 1.7, v.glideCoefficient = 0.2; break;
    case gateRunsOut: v.gate = 5, v.filterStage = kStageDecay, v.filterLevel = 0.6f; break;
    case gateReleased: v.gate = 3, v.released = true, v.ampStage = kStageRelease, v.ampLevel = 0.5f; break;
    case gateIdleFilter: v.gate = 2, v.filterStage = kStageIdle, v.filterLevel = 0.0f; break;
    case longGate: v.gate = 1000; break;
    case fadeIn: v.fadeLevel = 0.3f; break;
    case endForward: v.position = double(kTone.frames - 1) - 4.5; break;
    case endBackward: v.direction = -1, v.position = 3.2; break;
    case vibratoStarts: v.samplesPlayed = kVibratoDelay - 3; break;
    case oneFrameSample: v.sample = &kOneFrame, v.position = 0.0; break;
    case outside: v.position = -0.5; break;
    case allAtOnce: v.targetIncrement = 0.6, v.glideCoefficient = 0.1, v.gate = 9, v.fadeLevel = 0.5f; break;
    case glideToTheEnd:
        v.targetIncrement = 2.5, v.glideCoefficient = 0.3, v.position = double(kTone.frames - 1) - 6.0;
        break;
    case longGateEnds: v.gate = 1000, v.ampStage = kStageRelease, v.ampLevel = 0.0001f; break;
    default: break;
    }
    return v;
}

// The definition: voiceSource frame by frame until the voice ends.
struct Rendered {
    std::vector<float> left, right, amp;
};
Rendered renderByFrames(Voice& v, int32_t n, const VoicePathConstants& c) {
    Rendered r;
    for (int32_t j = 0; j < n; ++j) {
        float left, right;
        if (!voiceSource(v, left, right, c)) break;
        r.left.push_back(left);
        r.right.push_back(right);
        r.amp.push_back(v.ampLevel);
    }
    return r;
}

void expectSameVoice(const Voice& a, const Voice& b, const char* what) {
    EXPECT_EQ(a.active, b.active) << what;
    EXPECT_EQ(a.released, b.released) << what;
    EXPECT_EQ(bits(a.position), bits(b.position)) << what;
    EXPECT_EQ(bits(a.increment), bits(b.increment)) << what;
    EXPECT_EQ(a.samplesPlayed, b.samplesPlayed) << what;
    EXPECT_EQ(a.gate, b.gate) << what;
    EXPECT_EQ(a.ampStage, b.ampStage) << what;
    EXPECT_EQ(bits(a.ampLevel), bits(b.ampLevel)) << what;
    EXPECT_EQ(a.filterStage, b.filterStage) << what;
    EXPECT_EQ(bits(a.filterLevel), bits(b.filterLevel)) << what;
    EXPECT_EQ(bits(a.fadeLevel), bits(b.fadeLevel)) << what;
}

// Renders the voices' source half in quads and by frames, and compares them.
void expectQuadsMatchFrames(const std::vector<Situation>& situations, int32_t n, bool wide) {
    const VoicePathConstants c{1.0123, 0.9876, kVibratoDelay, {}};
    Voice voices[kMaxVoiceQuads * kVoiceLanes];
    Voice reference[kMaxVoiceQuads * kVoiceLanes];
    const int32_t count = int32_t(situations.size());
    for (int32_t i = 0; i < count; ++i) voices[i] = reference[i] = makeVoice(situations[size_t(i)], i);
    VoiceQuad quads[kMaxVoiceQuads];
    const int32_t quadCount = gatherQuads(voices, count, quads);
    ASSERT_EQ(quadCount, (count + kVoiceLanes - 1) / kVoiceLanes);
    sourceQuads(quads, quadCount, n, c, wide);
    std::string what;
    for (int32_t i = 0; i < count; ++i) {
        what = std::to_string(count) + " voices, voice " + std::to_string(i) + " (situation " +
               std::to_string(int(situations[size_t(i)])) + "), " + std::to_string(n) + " frames" +
               (wide ? ", AVX" : ", SSE2");
        const Rendered r = renderByFrames(reference[i], n, c);
        const VoiceQuad& q = quads[i / kVoiceLanes];
        const int32_t lane = i % kVoiceLanes;
        const int32_t frames = int32_t(r.left.size());
        EXPECT_EQ(q.frames[lane], frames) << what;
        for (int32_t j = 0; j < frames; ++j) {
            EXPECT_EQ(bits(q.left[j][lane]), bits(r.left[size_t(j)])) << what << ", frame " << j;
            EXPECT_EQ(bits(q.right[j][lane]), bits(r.right[size_t(j)])) << what << ", frame " << j;
            EXPECT_EQ(bits(q.amp[j][lane]), bits(r.amp[size_t(j)])) << what << ", frame " << j;
        }
        expectSameVoice(voices[i], reference[i], what.c_str());
    }
    // The empty lanes render nothing.
    const VoiceQuad& last = quads[quadCount - 1];
    for (int32_t lane = last.count; lane < kVoiceLanes; ++lane) EXPECT_EQ(last.frames[lane], 0) << lane;
}

// Every situation in turn in every lane of quads of 1 to 8 voices, the other voices held; then every situation
// beside the others, each count of voices taking a different run of them.
TEST(VoiceLanes, EverySituationInEveryLaneRendersAsFrameByFrame) {
    std::vector<bool> codes{false};
    if (voiceLanesWide()) codes.push_back(true);
    for (const bool wide : codes)
        for (const int32_t n : {kGroupFrames, 7, 1})
            for (int32_t count = 1; count <= 2 * kVoiceLanes; ++count) {
                for (int32_t s = 0; s < situationCount; ++s)
                    for (int32_t at = 0; at < count; ++at) {
                        std::vector<Situation> situations(size_t(count), held);
                        situations[size_t(at)] = Situation(s);
                        expectQuadsMatchFrames(situations, n, wide);
                    }
                for (int32_t first = 0; first < situationCount; ++first) {
                    std::vector<Situation> situations;
                    for (int32_t i = 0; i < count; ++i) situations.push_back(Situation((first + 3 * i) % situationCount));
                    expectQuadsMatchFrames(situations, n, wide);
                }
            }
}

// Sixteen voices, all gliding, fading in and gated (the masked lanes with every step), and all held (the held
// lanes), in full quads.
TEST(VoiceLanes, FullQuadsOfOneSituationRenderAsFrameByFrame) {
    std::vector<bool> codes{false};
    if (voiceLanesWide()) codes.push_back(true);
    for (const bool wide : codes)
        for (const Situation s : {held, attack, releaseEnds, glide, gateRunsOut, fadeIn, endForward, endBackward, allAtOnce})
            expectQuadsMatchFrames(std::vector<Situation>(kMaxVoiceQuads * kVoiceLanes, s), kGroupFrames, wide);
}

#else

TEST(VoiceLanes, EverySituationInEveryLaneRendersAsFrameByFrame) { GTEST_SKIP() << "no voice quads on this target"; }

#endif

} // namespace
