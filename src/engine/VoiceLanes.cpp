// Four voices in vector lanes: the filter (AVX or SSE2 code from one source) and the mix of a 16-frame group.
#include "engine/VoiceLanes.h"

#if defined(TESSALINE_VOICE_LANES)

#include <cmath>
#include <cstring>

// The four-double lanes are passed between functions that are always inlined, so the argument-passing ABI that
// Clang warns about for the SSE2 form never applies.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wpsabi"
#endif

namespace tessaline {

namespace {

constexpr LaneDoubles broadcast(double x) { return LaneDoubles{x, x, x, x}; }
constexpr LaneFloats broadcast(float x) { return LaneFloats{x, x, x, x}; }
constexpr LaneInts broadcast(int32_t x) { return LaneInts{x, x, x, x}; }

using LaneCoefficients = SvfCoefficients<LaneDoubles>;

struct LaneChannel {
    LaneDoubles ic1, ic2, s1, s2;
};

// The filter of one quad over n frames, its voices' states and coefficients gathered into lanes and put back.
// An empty lane filters zeros with neutral coefficients and is dropped.
template <int32_t Type, bool Drive>
[[gnu::always_inline]] inline void filterQuad(VoiceQuad& q, int32_t n, const FilterDrive& drive) {
    static const VoiceFilterState kEmptyLane;
    const VoiceFilterState* f[kVoiceLanes];
    for (int32_t lane = 0; lane < kVoiceLanes; ++lane) f[lane] = lane < q.count ? &q.voice[lane]->filter : &kEmptyLane;
#define TESSALINE_LANES(member) LaneDoubles{f[0]->member, f[1]->member, f[2]->member, f[3]->member}
    const LaneCoefficients c{TESSALINE_LANES(a1), TESSALINE_LANES(a2), TESSALINE_LANES(a3), TESSALINE_LANES(k)};
    LaneChannel l{TESSALINE_LANES(ic1L), TESSALINE_LANES(ic2L), TESSALINE_LANES(s1L), TESSALINE_LANES(s2L)};
    LaneChannel r{TESSALINE_LANES(ic1R), TESSALINE_LANES(ic2R), TESSALINE_LANES(s1R), TESSALINE_LANES(s2R)};
#undef TESSALINE_LANES
    const FilterDrive d = drive;
    for (int32_t j = 0; j < n; ++j) {
        LaneFloats xl = q.left[j], xr = q.right[j];
        if constexpr (Drive) {
            xl = driveSample(xl, d);
            xr = driveSample(xr, d);
        }
        const LaneDoubles yl = filterChannel<Type>(c, __builtin_convertvector(xl, LaneDoubles), l.ic1, l.ic2, l.s1, l.s2);
        const LaneDoubles yr = filterChannel<Type>(c, __builtin_convertvector(xr, LaneDoubles), r.ic1, r.ic2, r.s1, r.s2);
        q.left[j] = __builtin_convertvector(yl, LaneFloats);
        q.right[j] = __builtin_convertvector(yr, LaneFloats);
    }
    for (int32_t lane = 0; lane < q.count; ++lane) {
        VoiceFilterState& state = q.voice[lane]->filter;
        state.ic1L = l.ic1[lane], state.ic2L = l.ic2[lane], state.s1L = l.s1[lane], state.s2L = l.s2[lane];
        state.ic1R = r.ic1[lane], state.ic2R = r.ic2[lane], state.s1R = r.s1[lane], state.s2R = r.s2[lane];
    }
}

template <int32_t Type, bool Drive>
void filterQuadsNarrow(VoiceQuad* quads, int32_t quadCount, int32_t n, const FilterDrive& drive) {
    for (int32_t i = 0; i < quadCount; ++i) filterQuad<Type, Drive>(quads[i], n, drive);
}

template <int32_t Type, bool Drive>
[[gnu::target("avx")]] void filterQuadsWide(VoiceQuad* quads, int32_t quadCount, int32_t n,
                                            const FilterDrive& drive) {
    for (int32_t i = 0; i < quadCount; ++i) filterQuad<Type, Drive>(quads[i], n, drive);
}

// Row j of a quad: the live lanes' samples and amplitude, zeros in the others; one more frame for each live lane.
[[gnu::always_inline]] inline void storeRow(VoiceQuad& q, int32_t j, LaneInts live, LaneFloats left, LaneFloats right,
                                            LaneFloats amp, LaneInts& rendered) {
    rendered = rendered - live;
    q.left[j] = live ? left : broadcast(0.0f);
    q.right[j] = live ? right : broadcast(0.0f);
    q.amp[j] = live ? amp : broadcast(0.0f);
}

// advanceEnvelope, lane by lane, on the live lanes (the others keep their stage and level); returns the lanes that
// still sound.
[[gnu::always_inline]] inline LaneInts advanceEnvelopeLanes(LaneInts& stage, LaneFloats& level, LaneFloats attackRate,
                                                            LaneFloats decayCoefficient, LaneFloats sustain,
                                                            LaneFloats releaseCoefficient, LaneInts live) {
    const LaneInts attack = stage == broadcast(int32_t(kStageAttack));
    const LaneInts decay = stage == broadcast(int32_t(kStageDecay));
    const LaneInts hold = stage == broadcast(int32_t(kStageSustain));
    const LaneInts release = stage == broadcast(int32_t(kStageRelease));
    LaneFloats rise = level, fall = level, fade = level;
    const LaneInts top = attackStep(rise, attackRate);
    const LaneInts settled = decayStep(fall, sustain, decayCoefficient);
    const LaneInts silent = releaseStep(fade, releaseCoefficient);
    const LaneFloats next =
        attack ? rise : (decay ? fall : (hold ? sustain : (release ? fade : broadcast(0.0f))));
    const LaneInts nextStage =
        attack ? (top ? broadcast(int32_t(kStageDecay)) : stage)
               : (decay ? (settled ? broadcast(int32_t(kStageSustain)) : stage)
                        : (release ? (silent ? broadcast(int32_t(kStageIdle)) : stage) : stage));
    level = live ? next : level;
    stage = live ? nextStage : stage;
    return attack | decay | hold | (release & ~silent);
}

// The stages an envelope of a plain group's lanes can take until the group's end (no gate closes it there): the
// stages its lanes start in and those they move on to. A set of (1 << stage) bits.
constexpr int32_t stageBit(int32_t stage) { return 1 << stage; }
constexpr int32_t kHeldStages = stageBit(kStageSustain);
constexpr int32_t kRisingStages = stageBit(kStageAttack) | stageBit(kStageDecay) | stageBit(kStageSustain);
constexpr int32_t kSettlingStages =
    stageBit(kStageDecay) | stageBit(kStageSustain) | stageBit(kStageRelease) | stageBit(kStageIdle);
constexpr int32_t kAllStages = kRisingStages | kSettlingStages;

// The sets the plain lanes are built for, from the smallest.
constexpr int32_t kStageSets[] = {kHeldStages, kRisingStages, kSettlingStages, kAllStages};
constexpr int32_t kNumStageSets = 4;

// The stage's bit; a stage outside the envelope's (never set) stands for every one.
constexpr int32_t stageBitOf(int32_t stage) {
    return stage >= kStageIdle && stage <= kStageRelease ? stageBit(stage) : ~0;
}

// The index of the smallest set above that holds every stage reachable from the stages in started.
constexpr int32_t stageSetFrom(int32_t started) {
    int32_t reach = started;
    if (reach & stageBit(kStageAttack)) reach |= stageBit(kStageDecay);
    if (reach & stageBit(kStageDecay)) reach |= stageBit(kStageSustain);
    if (reach & stageBit(kStageRelease)) reach |= stageBit(kStageIdle);
    for (int32_t set = 0; set + 1 < kNumStageSets; ++set)
        if ((reach & ~kStageSets[set]) == 0) return set;
    return kNumStageSets - 1;
}

// advanceEnvelopeLanes for lanes whose stages stay in the set Stages: the same steps and the same choices, nested
// in the same order, for the stages of the set only (the innermost one present needs no test).
template <int32_t Stages>
[[gnu::always_inline]] inline LaneInts advanceEnvelopeLanesIn(LaneInts& stage, LaneFloats& level, LaneFloats attackRate,
                                                              LaneFloats decayCoefficient, LaneFloats sustain,
                                                              LaneFloats releaseCoefficient, LaneInts live) {
    constexpr bool kIdle = (Stages & stageBit(kStageIdle)) != 0;
    constexpr bool kRelease = (Stages & stageBit(kStageRelease)) != 0;
    constexpr bool kHold = (Stages & stageBit(kStageSustain)) != 0;
    constexpr bool kDecay = (Stages & stageBit(kStageDecay)) != 0;
    LaneFloats next = broadcast(0.0f);
    LaneInts nextStage = stage, sounding = broadcast(int32_t(0));
    // Sets a lane's results where the stage's mask is set, or every lane's where no inner stage is present.
    const auto choose = [&](bool inner, LaneInts is, LaneFloats value, LaneInts to, LaneInts sounds) {
        if (inner) {
            next = is ? value : next;
            nextStage = is ? to : nextStage;
            sounding = is ? sounds : sounding;
        } else {
            next = value, nextStage = to, sounding = sounds;
        }
    };
    if constexpr (kRelease) {
        LaneFloats fade = level;
        const LaneInts silent = releaseStep(fade, releaseCoefficient);
        choose(kIdle, stage == broadcast(int32_t(kStageRelease)), fade,
               silent ? broadcast(int32_t(kStageIdle)) : stage, ~silent);
    }
    if constexpr (kHold)
        choose(kIdle || kRelease, stage == broadcast(int32_t(kStageSustain)), sustain, stage, broadcast(int32_t(-1)));
    if constexpr (kDecay) {
        LaneFloats fall = level;
        const LaneInts settled = decayStep(fall, sustain, decayCoefficient);
        choose(kIdle || kRelease || kHold, stage == broadcast(int32_t(kStageDecay)), fall,
               settled ? broadcast(int32_t(kStageSustain)) : stage, broadcast(int32_t(-1)));
    }
    if constexpr ((Stages & stageBit(kStageAttack)) != 0) {
        LaneFloats rise = level;
        const LaneInts top = attackStep(rise, attackRate);
        choose(kIdle || kRelease || kHold || kDecay, stage == broadcast(int32_t(kStageAttack)), rise,
               top ? broadcast(int32_t(kStageDecay)) : stage, broadcast(int32_t(-1)));
    }
    level = live ? next : level;
    stage = live ? nextStage : stage;
    return sounding;
}

// The masks of the double lanes from those of the integer and float lanes, and back.
[[gnu::always_inline]] inline lanes::VectorMasks wideMask(LaneInts m) {
    return __builtin_convertvector(m, lanes::VectorMasks);
}
[[gnu::always_inline]] inline LaneInts narrowMask(lanes::VectorMasks m) { return __builtin_convertvector(m, LaneInts); }

// What an empty lane runs on: a voice that stands still on two frames of silence with both envelopes holding a
// zero sustain level. Its state is never stored and its frames are never counted (the mix drops the lane), so it
// only has to keep every read inside and every operation finite; the plain lanes run it as a held voice, the
// masked lanes mask it out from the first frame.
constexpr float kSilence[2] = {0.0f, 0.0f};
Voice makeEmptyLaneVoice() {
    Voice v;
    v.released = true;
    v.increment = v.targetIncrement = 0.0;
    v.direction = 0;
    v.ampStage = v.filterStage = kStageSustain;
    v.ampLevel = v.sustainLevel = v.filterLevel = v.filterSustain = 0.0f;
    return v;
}
const Voice kEmptyLaneVoice = makeEmptyLaneVoice();

// The voice of a lane (the stand-in for an empty one) and its sample's channels: a sample too short to read
// between two frames ends its voice on the first frame, before any read, so its lane reads the silence.
struct LaneVoices {
    const Voice* voice[kVoiceLanes];
    const float* left[kVoiceLanes];
    const float* right[kVoiceLanes];
    LaneInts occupied;  // -1 for a lane with a voice, 0 for an empty lane

    explicit LaneVoices(const VoiceQuad& q) {
        for (int32_t k = 0; k < kVoiceLanes; ++k) {
            const Voice* v = k < q.count ? q.voice[k] : &kEmptyLaneVoice;
            const bool readable = v->sample != nullptr && v->sample->frames >= 2;
            voice[k] = v;
            left[k] = readable ? v->sample->left.data() : kSilence;
            right[k] = readable ? v->sample->right.data() : kSilence;
            occupied[k] = k < q.count ? -1 : 0;
        }
    }
};

// A gate longer than the group counts down by one for every frame the voice reads, and does not run out in it.
[[gnu::always_inline]] inline void countGate(Voice& v, int32_t framesRead) {
    if (v.gate >= 1) v.gate -= framesRead;
}

// True when a quad's whole group can run in the plain lanes, each voice tested in a lane (an empty lane repeats
// the first voice's test): no glide, no gate running out in the group, no fade-in, and a read position that stays
// inside the sample for every frame of the group whichever rate it takes (with a frame to spare, far beyond the
// rounding of n additions). The lanes then do exactly what voiceSource does on that path.
[[gnu::always_inline]] inline bool plainQuad(const VoiceQuad& q, int32_t n, const VoicePathConstants& path) {
    LaneDoubles increment, target, position, direction, limit;
    LaneInts gate;
    LaneFloats fade;
    for (int32_t k = 0; k < kVoiceLanes; ++k) {
        const Voice& v = *q.voice[k < q.count ? k : 0];
        increment[k] = v.increment, target[k] = v.targetIncrement, position[k] = v.position;
        direction[k] = double(v.direction), limit[k] = double(v.sample->frames - 1);
        gate[k] = v.gate, fade[k] = v.fadeLevel;
    }
    const LaneInts gateEnds = (gate >= broadcast(int32_t(1))) & (gate <= broadcast(n));
    const LaneInts steady = narrowMask(increment == target) & ~gateEnds & ~(fade < broadcast(1.0f));
    const LaneDoubles frames = broadcast(double(n)), one = broadcast(1.0), away = lanes::abs(direction);
    const LaneDoubles plain = frames * (lanes::abs(increment * broadcast(path.bendFactor)) * away) + one;
    const LaneDoubles vibrato =
        frames * (lanes::abs(increment * broadcast(path.vibratoFactor) * broadcast(path.bendFactor)) * away) + one;
    const lanes::VectorMasks inside = (position - plain >= broadcast(0.0)) & (position + plain < limit) &
                                      (position - vibrato >= broadcast(0.0)) & (position + vibrato < limit);
    const LaneInts all = steady & narrowMask(inside);
    return (all[0] & all[1] & all[2] & all[3]) != 0;
}

// GCC 12 reports the blends of the four-double lanes as maybe uninitialised where it splits them in two halves for
// SSE2; every lane of them is set before the loops below.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The source half of a quad of plain voices in lanes. A voice whose amplitude envelope ends stops there, as
// voiceSource stops it. Each envelope takes the steps of the stages its lanes can reach in the group (AmpStages,
// FilterStages: one of kStageSets). One that holds its sustain level in every lane (kHeldStages) stays there for
// the whole group: its level is the sustain level on every frame, and it never ends the voice.
template <int32_t AmpStages, int32_t FilterStages>
[[gnu::always_inline]] inline void sourceQuadLanes(VoiceQuad& q, int32_t n, const VoicePathConstants& path,
                                                   int32_t (&frames)[kVoiceLanes]) {
    // The play count runs in double lanes (exact for any count) so that its comparison with the vibrato delay gives
    // a mask of the rate's width.
    LaneDoubles position, plainRate, vibratoRate, direction, played;
    LaneInts ampStage, filterStage;
    LaneFloats ampLevel, attackRate, decayCoefficient, sustainLevel, releaseCoefficient;
    LaneFloats filterLevel, filterAttackRate, filterDecayCoefficient, filterSustain, filterReleaseCoefficient;
    const float* left[kVoiceLanes];
    const float* right[kVoiceLanes];
    for (int32_t k = 0; k < kVoiceLanes; ++k) {
        // A plain voice's sample has at least two frames (its reads stay inside).
        const bool occupied = k < q.count;
        const Voice& v = occupied ? *q.voice[k] : kEmptyLaneVoice;
        left[k] = occupied ? v.sample->left.data() : kSilence;
        right[k] = occupied ? v.sample->right.data() : kSilence;
        position[k] = v.position;
        // An empty lane stands still whatever the bend.
        plainRate[k] = occupied ? v.increment * path.bendFactor : 0.0;
        vibratoRate[k] = occupied ? v.increment * path.vibratoFactor * path.bendFactor : 0.0;
        direction[k] = double(v.direction);
        played[k] = double(v.samplesPlayed);
        ampStage[k] = v.ampStage, ampLevel[k] = v.ampLevel, attackRate[k] = v.attackRate;
        decayCoefficient[k] = v.decayCoefficient, sustainLevel[k] = v.sustainLevel;
        releaseCoefficient[k] = v.releaseCoefficient;
        filterStage[k] = v.filterStage, filterLevel[k] = v.filterLevel, filterAttackRate[k] = v.filterAttackRate;
        filterDecayCoefficient[k] = v.filterDecayCoefficient, filterSustain[k] = v.filterSustain;
        filterReleaseCoefficient[k] = v.filterReleaseCoefficient;
    }
    const LaneDoubles delay = broadcast(double(path.vibratoDelaySamples));
    if constexpr (AmpStages == kHeldStages) ampLevel = sustainLevel;
    if constexpr (FilterStages == kHeldStages) filterLevel = filterSustain;
    // An empty lane's stand-in sounds on silence, holding its zero sustain level; its frames are never counted.
    LaneInts live = broadcast(int32_t(-1)), rendered = broadcast(int32_t(0));
    // Position and play count of a voice as it ended; its lane runs on, unused, to the end of the group.
    double endPosition[kVoiceLanes] = {}, endPlayed[kVoiceLanes] = {};
    for (int32_t j = 0; j < n; ++j) {
        const LaneDoubles rate = played > delay ? vibratoRate : plainRate;
        const LaneInts i = __builtin_convertvector(position, LaneInts);
        const LaneFloats f = __builtin_convertvector(position - __builtin_convertvector(i, LaneDoubles), LaneFloats);
        LaneFloats l0, l1, r0, r1;
        lanes::loadAdjacent(left, i, l0, l1);
        lanes::loadAdjacent(right, i, r0, r1);
        const LaneFloats sampleLeft = l0 + (l1 - l0) * f;
        const LaneFloats sampleRight = r0 + (r1 - r0) * f;
        played = played + broadcast(1.0);
        position = position + rate * direction;
        if constexpr (FilterStages != kHeldStages)
            advanceEnvelopeLanesIn<FilterStages>(filterStage, filterLevel, filterAttackRate, filterDecayCoefficient,
                                                 filterSustain, filterReleaseCoefficient, live);
        if constexpr (AmpStages == kRisingStages) {
            advanceEnvelopeLanesIn<AmpStages>(ampStage, ampLevel, attackRate, decayCoefficient, sustainLevel,
                                              releaseCoefficient, live);  // every lane sounds on
        } else if constexpr (AmpStages != kHeldStages) {
            const LaneInts sounding = advanceEnvelopeLanesIn<AmpStages>(ampStage, ampLevel, attackRate,
                                                                        decayCoefficient, sustainLevel,
                                                                        releaseCoefficient, live);
            const LaneInts ended = live & ~sounding;
            if (ended[0] | ended[1] | ended[2] | ended[3]) {
                for (int32_t k = 0; k < kVoiceLanes; ++k)
                    if (ended[k]) endPosition[k] = position[k], endPlayed[k] = played[k];
            }
            live = live & sounding;
        }
        storeRow(q, j, live, sampleLeft, sampleRight, ampLevel, rendered);
    }
    for (int32_t k = 0; k < q.count; ++k) {
        Voice& v = *q.voice[k];
        v.position = live[k] ? position[k] : endPosition[k];
        v.samplesPlayed = int32_t(live[k] ? played[k] : endPlayed[k]);
        v.ampStage = ampStage[k], v.ampLevel = ampLevel[k];
        v.filterStage = filterStage[k], v.filterLevel = filterLevel[k];
        frames[k] = rendered[k];
        // The frame on which the envelope ended the voice read its sample and counted its gate too.
        countGate(v, rendered[k] < n ? rendered[k] + 1 : n);
        if (rendered[k] < n) v.active = false;
    }
}

// The source half of any quad in lanes, every step of voiceSource on every lane, each step's state kept only on
// the lanes still playing: the glide step (Glide: some lane glides), the rate with the vibrato delay and the bend,
// the bounds check before the read (a lane whose position has left its sample ends there, reading nothing: its
// index is taken from 0), the gate counting down and releasing both envelopes where it runs out (Gate: some lane's
// gate runs out in the group; a longer gate is counted down at the end), both envelope steps (unless Held: every
// lane holds both envelopes at their sustain levels, and no gate runs out), and the fade-in (Fade: some lane fades
// in).
template <bool Glide, bool Gate, bool Fade, bool Held>
[[gnu::always_inline]] inline void sourceQuadMasked(VoiceQuad& q, int32_t n, const VoicePathConstants& path,
                                                    int32_t (&frames)[kVoiceLanes]) {
    const LaneVoices lanesOf(q);
    const float* const* left = lanesOf.left;
    const float* const* right = lanesOf.right;
    const Voice* const* w = lanesOf.voice;
#define TESSALINE_LANES(Type, value) Type{value(*w[0]), value(*w[1]), value(*w[2]), value(*w[3])}
#define TESSALINE_MEMBER(Type, member) Type{w[0]->member, w[1]->member, w[2]->member, w[3]->member}
    const auto endOf = [](const Voice& v) { return v.sample != nullptr ? double(v.sample->frames - 1) : -1.0; };
    const auto directionOf = [](const Voice& v) { return double(v.direction); };
    const auto playedOf = [](const Voice& v) { return double(v.samplesPlayed); };
    const auto releasedOf = [](const Voice& v) { return v.released ? int32_t(-1) : int32_t(0); };
    LaneDoubles position = TESSALINE_MEMBER(LaneDoubles, position);
    LaneDoubles increment = TESSALINE_MEMBER(LaneDoubles, increment);
    const LaneDoubles target = TESSALINE_MEMBER(LaneDoubles, targetIncrement);
    const LaneDoubles glide = TESSALINE_MEMBER(LaneDoubles, glideCoefficient);
    const LaneDoubles direction = TESSALINE_LANES(LaneDoubles, directionOf);
    LaneDoubles played = TESSALINE_LANES(LaneDoubles, playedOf);
    const LaneDoubles end = TESSALINE_LANES(LaneDoubles, endOf);
    LaneInts gate = TESSALINE_MEMBER(LaneInts, gate), released = TESSALINE_LANES(LaneInts, releasedOf);
    LaneInts ampStage = TESSALINE_MEMBER(LaneInts, ampStage), filterStage = TESSALINE_MEMBER(LaneInts, filterStage);
    LaneFloats ampLevel = TESSALINE_MEMBER(LaneFloats, ampLevel);
    const LaneFloats attackRate = TESSALINE_MEMBER(LaneFloats, attackRate);
    const LaneFloats decayCoefficient = TESSALINE_MEMBER(LaneFloats, decayCoefficient);
    const LaneFloats sustainLevel = TESSALINE_MEMBER(LaneFloats, sustainLevel);
    const LaneFloats releaseCoefficient = TESSALINE_MEMBER(LaneFloats, releaseCoefficient);
    LaneFloats filterLevel = TESSALINE_MEMBER(LaneFloats, filterLevel);
    const LaneFloats filterAttackRate = TESSALINE_MEMBER(LaneFloats, filterAttackRate);
    const LaneFloats filterDecayCoefficient = TESSALINE_MEMBER(LaneFloats, filterDecayCoefficient);
    const LaneFloats filterSustain = TESSALINE_MEMBER(LaneFloats, filterSustain);
    const LaneFloats filterReleaseCoefficient = TESSALINE_MEMBER(LaneFloats, filterReleaseCoefficient);
    LaneFloats fade = TESSALINE_MEMBER(LaneFloats, fadeLevel);
    const LaneFloats fadeRate = TESSALINE_MEMBER(LaneFloats, fadeRate);
#undef TESSALINE_MEMBER
#undef TESSALINE_LANES
    const LaneDoubles delay = broadcast(double(path.vibratoDelaySamples));
    const LaneDoubles vibratoFactor = broadcast(path.vibratoFactor), bendFactor = broadcast(path.bendFactor);
    if constexpr (Held) ampLevel = sustainLevel, filterLevel = filterSustain;
    LaneInts live = lanesOf.occupied, rendered = broadcast(int32_t(0)), read = broadcast(int32_t(0));
    for (int32_t j = 0; j < n; ++j) {
        if constexpr (Glide) {
            const LaneDoubles glided = increment + (target - increment) * glide;
            increment = (wideMask(live) & (increment != target)) ? glided : increment;
        }
        const LaneDoubles rate = (played > delay ? increment * vibratoFactor : increment) * bendFactor;
        // Inside: 0 <= position < end, false for a position that is not a number.
        const lanes::VectorMasks inside = wideMask(live) & (position >= broadcast(0.0)) & (position < end);
        live = narrowMask(inside);
        const LaneDoubles at = inside ? position : broadcast(0.0);
        const LaneInts i = __builtin_convertvector(at, LaneInts);
        const LaneFloats f = __builtin_convertvector(at - __builtin_convertvector(i, LaneDoubles), LaneFloats);
        LaneFloats l0, l1, r0, r1;
        lanes::loadAdjacent(left, i, l0, l1);
        lanes::loadAdjacent(right, i, r0, r1);
        LaneFloats sampleLeft = l0 + (l1 - l0) * f;
        LaneFloats sampleRight = r0 + (r1 - r0) * f;
        played = inside ? played + broadcast(1.0) : played;
        position = inside ? position + rate * direction : position;
        if constexpr (Gate) {
            const LaneInts counting = live & (gate >= broadcast(int32_t(1)));
            gate = counting ? gate - broadcast(int32_t(1)) : gate;
            const LaneInts closes = counting & (gate == broadcast(int32_t(0))) & ~released;
            released = released | closes;
            const LaneInts releaseStage = broadcast(int32_t(kStageRelease));
            const LaneInts idle = broadcast(int32_t(kStageIdle));
            ampStage = (closes & (ampStage != idle)) ? releaseStage : ampStage;
            filterStage = (closes & (filterStage != idle)) ? releaseStage : filterStage;
        } else {
            read = read - live;
        }
        if constexpr (!Held) {
            const LaneInts sounding = advanceEnvelopeLanes(ampStage, ampLevel, attackRate, decayCoefficient,
                                                           sustainLevel, releaseCoefficient, live);
            advanceEnvelopeLanes(filterStage, filterLevel, filterAttackRate, filterDecayCoefficient, filterSustain,
                                 filterReleaseCoefficient, live);
            live = live & sounding;
        }
        if constexpr (Fade) {
            const LaneInts fading = live & (fade < broadcast(1.0f));
            // fmin(x, 1): x when below 1, else 1 (also for a fade that is not a number).
            const LaneFloats x = fade + fadeRate;
            fade = fading ? (x < broadcast(1.0f) ? x : broadcast(1.0f)) : fade;
            sampleLeft = fading ? sampleLeft * fade : sampleLeft;
            sampleRight = fading ? sampleRight * fade : sampleRight;
        }
        storeRow(q, j, live, sampleLeft, sampleRight, ampLevel, rendered);
    }
    for (int32_t k = 0; k < q.count; ++k) {
        Voice& v = *q.voice[k];
        v.position = position[k];
        v.samplesPlayed = int32_t(played[k]);
        if constexpr (Glide) v.increment = increment[k];
        if constexpr (Gate) {
            v.gate = gate[k];
            v.released = released[k] != 0;
        } else {
            countGate(v, read[k]);
        }
        v.ampStage = ampStage[k], v.ampLevel = ampLevel[k];
        v.filterStage = filterStage[k], v.filterLevel = filterLevel[k];
        if constexpr (Fade) v.fadeLevel = fade[k];
        frames[k] = rendered[k];
        if (rendered[k] < n) v.active = false;
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// The fewest voices of a quad that the masked lanes render for less than the voices on their own (2 voices cost
// about 8 % more instructions in the masked lanes than alone, 3 about 2 % less).
constexpr int32_t kMinMaskedVoices = 3;

// The source half of a quad of two or more voices in lanes; returns false (and changes nothing) for two voices
// that need the masked lanes, which cost less voice by voice. The plain lanes (with held envelopes where every
// voice holds its sustain) take the common case of notes held inside their samples; any glide, gate running out,
// fade-in or read that may reach an end takes the masked lanes with just the steps the quad needs. The choice is
// made once per group.
[[gnu::always_inline]] inline bool sourceQuadLanes(VoiceQuad& q, int32_t n, const VoicePathConstants& path,
                                                   int32_t (&frames)[kVoiceLanes]) {
    const bool plain = plainQuad(q, n, path);
    int32_t ampStarted = 0, filterStarted = 0;
    for (int32_t k = 0; k < q.count; ++k) {
        const Voice& v = *q.voice[k];
        ampStarted |= stageBitOf(v.ampStage);
        filterStarted |= stageBitOf(v.filterStage);
    }
    // An empty group changes nothing, which the held kernels would not leave alone (they set the levels).
    const int32_t ampSet = n > 0 ? stageSetFrom(ampStarted) : kNumStageSets - 1;
    const int32_t filterSet = n > 0 ? stageSetFrom(filterStarted) : kNumStageSets - 1;
    const bool ampHeld = kStageSets[ampSet] == kHeldStages, filterHeld = kStageSets[filterSet] == kHeldStages;
    if (plain) {
        switch (ampSet * kNumStageSets + filterSet) {
#define TESSALINE_PLAIN(amp, filter)                                                    \
    case amp * kNumStageSets + filter:                                                  \
        sourceQuadLanes<kStageSets[amp], kStageSets[filter]>(q, n, path, frames);       \
        break;
#define TESSALINE_PLAIN_AMP(amp) \
    TESSALINE_PLAIN(amp, 0) TESSALINE_PLAIN(amp, 1) TESSALINE_PLAIN(amp, 2) TESSALINE_PLAIN(amp, 3)
            TESSALINE_PLAIN_AMP(0) TESSALINE_PLAIN_AMP(1) TESSALINE_PLAIN_AMP(2) TESSALINE_PLAIN_AMP(3)
#undef TESSALINE_PLAIN_AMP
#undef TESSALINE_PLAIN
        default: break;
        }
        return true;
    }
    // Two voices alone cost less than the masked lanes.
    if (q.count < kMinMaskedVoices) return false;
    bool glide = false, gate = false, fade = false;
    for (int32_t k = 0; k < q.count; ++k) {
        const Voice& v = *q.voice[k];
        glide = glide || v.increment != v.targetIncrement;
        gate = gate || (v.gate >= 1 && v.gate <= n);
        fade = fade || v.fadeLevel < 1.0f;
    }
    const bool held = ampHeld && filterHeld && !gate;
    switch ((glide ? 8 : 0) | (gate ? 4 : 0) | (fade ? 2 : 0) | (held ? 1 : 0)) {
#define TESSALINE_MASKED(steps)                                                                              \
    case steps:                                                                                              \
        sourceQuadMasked<(steps & 8) != 0, (steps & 4) != 0, (steps & 2) != 0, (steps & 1) != 0>(q, n, path, \
                                                                                                 frames);    \
        break;
        TESSALINE_MASKED(0) TESSALINE_MASKED(1) TESSALINE_MASKED(2) TESSALINE_MASKED(3)
        TESSALINE_MASKED(4) TESSALINE_MASKED(6)
        TESSALINE_MASKED(8) TESSALINE_MASKED(9) TESSALINE_MASKED(10) TESSALINE_MASKED(11)
        TESSALINE_MASKED(12) TESSALINE_MASKED(14)
#undef TESSALINE_MASKED
    default: break;  // a gate running out never holds
    }
    return true;
}

// The source half of one lane's voice over up to n frames, on a local copy of the voice, which the compiler keeps
// in registers (the stores into the rows cannot touch it), stored back at the end; returns the frames rendered.
[[gnu::always_inline]] inline int32_t sourceLane(VoiceQuad& q, int32_t lane, int32_t n, const VoicePathConstants& path) {
    Voice v = *q.voice[lane];
    int32_t j = 0;
    for (; j < n; ++j) {
        float left, right;
        if (!voiceSource(v, left, right, path)) break;
        q.left[j][lane] = left;
        q.right[j][lane] = right;
        q.amp[j][lane] = v.ampLevel;
    }
    *q.voice[lane] = v;
    return j;
}

// The source half of one quad, in lanes or voice by voice; the rows past n hold zeros (the mix reads whole fours),
// and so do a lane's rows after its voice ended and an empty lane's.
[[gnu::always_inline]] inline void sourceQuad(VoiceQuad& q, int32_t n, const VoicePathConstants& path) {
    const int32_t rows = (n + kVoiceLanes - 1) / kVoiceLanes * kVoiceLanes;
    int32_t frames[kVoiceLanes] = {0, 0, 0, 0};
    for (int32_t j = n; j < rows; ++j) q.left[j] = q.right[j] = q.amp[j] = broadcast(0.0f);
    // A voice alone runs its own loop, with the branches of its one state: that costs less than four lanes.
    if (q.count == 1 || !sourceQuadLanes(q, n, path, frames)) {
        for (int32_t j = 0; j < n; ++j) q.left[j] = q.right[j] = q.amp[j] = broadcast(0.0f);
        for (int32_t lane = 0; lane < q.count; ++lane) frames[lane] = sourceLane(q, lane, n, path);
    }
    q.frames = LaneInts{frames[0], frames[1], frames[2], frames[3]};
}

void sourceQuadsNarrow(VoiceQuad* quads, int32_t quadCount, int32_t n, const VoicePathConstants& c) {
    const VoicePathConstants path = c;
    for (int32_t i = 0; i < quadCount; ++i) sourceQuad(quads[i], n, path);
}

[[gnu::target("avx")]] void sourceQuadsWide(VoiceQuad* quads, int32_t quadCount, int32_t n,
                                            const VoicePathConstants& c) {
    const VoicePathConstants path = c;
    for (int32_t i = 0; i < quadCount; ++i) sourceQuad(quads[i], n, path);
}

} // namespace

int32_t gatherQuads(Voice* voices, int32_t voiceCount, VoiceQuad* quads) {
    int32_t active = 0;
    for (int32_t i = 0; i < voiceCount; ++i) {
        if (!voices[i].active) continue;
        VoiceQuad& q = quads[active / kVoiceLanes];
        const int32_t lane = active % kVoiceLanes;
        if (lane == 0) {
            q.gainLeft = q.gainRight = broadcast(0.0f);
            q.count = 0;
        }
        q.voice[lane] = &voices[i];
        q.index[lane] = i;
        q.gainLeft[lane] = voices[i].gainLeft;
        q.gainRight[lane] = voices[i].gainRight;
        q.count = lane + 1;
        ++active;
    }
    return (active + kVoiceLanes - 1) / kVoiceLanes;
}

void sourceQuads(VoiceQuad* quads, int32_t quadCount, int32_t n, const VoicePathConstants& c, bool wide) {
    if (wide)
        sourceQuadsWide(quads, quadCount, n, c);
    else
        sourceQuadsNarrow(quads, quadCount, n, c);
}

bool voiceLanesWide() {
    __builtin_cpu_init();  // the processor's features, in case this runs before the library's own start-up
    return __builtin_cpu_supports("avx");
}

template <int32_t Type, bool Drive>
void filterQuads(VoiceQuad* quads, int32_t quadCount, int32_t n, const FilterDrive& drive, bool wide) {
    if (wide)
        filterQuadsWide<Type, Drive>(quads, quadCount, n, drive);
    else
        filterQuadsNarrow<Type, Drive>(quads, quadCount, n, drive);
}

#define TESSALINE_FILTER_QUADS(Type)                                                                          \
    template void filterQuads<Type, false>(VoiceQuad*, int32_t, int32_t, const FilterDrive&, bool);           \
    template void filterQuads<Type, true>(VoiceQuad*, int32_t, int32_t, const FilterDrive&, bool);
TESSALINE_FILTER_QUADS(kFilterLowPass)
TESSALINE_FILTER_QUADS(kFilterLowPass24)
TESSALINE_FILTER_QUADS(kFilterBandPass)
TESSALINE_FILTER_QUADS(kFilterHighPass)
TESSALINE_FILTER_QUADS(kFilterNotch)
TESSALINE_FILTER_QUADS(kFilterVowel)
#undef TESSALINE_FILTER_QUADS

void quantiseQuads(VoiceQuad* quads, int32_t quadCount) {
    for (int32_t i = 0; i < quadCount; ++i) {
        VoiceQuad& q = quads[i];
        for (int32_t lane = 0; lane < q.count; ++lane) {
            if (!(q.voice[lane]->quantise > 0.0f)) continue;
            for (int32_t j = 0; j < q.frames[lane]; ++j) {
                q.left[j][lane] = crushSample(q.left[j][lane]);
                q.right[j][lane] = crushSample(q.right[j][lane]);
            }
        }
    }
}

// Four frames at a time: each lane's contribution, level × sample × pan gain as in voiceToMix (minus zero, which
// adds nothing, where the voice has ended or the lane is empty), turned from frame rows into voice columns, then
// added voice after voice.
namespace {

// Full: every voice of the quads sounds on every frame of the group. Its lanes then need no choice, and neither do
// the empty lanes: their level, sample and gain are zeros and finite values, whose product is a zero, and a zero
// added to a sum that started at +0 (so is never -0) leaves it as minus zero does.
template <bool Full>
[[gnu::always_inline]] inline void mixQuadRows(const VoiceQuad* quads, int32_t quadCount, int32_t n, float* mixLeft,
                                               float* mixRight) {
    const LaneFloats minusZero = broadcast(-0.0f);
    for (int32_t j0 = 0; j0 < n; j0 += kVoiceLanes) {
        LaneFloats sumL = broadcast(0.0f), sumR = broadcast(0.0f);
        for (int32_t i = 0; i < quadCount; ++i) {
            const VoiceQuad& q = quads[i];
            LaneFloats l[kVoiceLanes], r[kVoiceLanes];
            for (int32_t t = 0; t < kVoiceLanes; ++t) {
                const int32_t j = j0 + t;
                if constexpr (Full) {
                    l[t] = q.amp[j] * q.left[j] * q.gainLeft;
                    r[t] = q.amp[j] * q.right[j] * q.gainRight;
                } else {
                    const LaneInts sounding = q.frames > broadcast(j);
                    l[t] = lanes::select(sounding, q.amp[j] * q.left[j] * q.gainLeft, minusZero);
                    r[t] = lanes::select(sounding, q.amp[j] * q.right[j] * q.gainRight, minusZero);
                }
            }
            lanes::transpose(l);
            lanes::transpose(r);
            for (int32_t lane = 0; lane < kVoiceLanes; ++lane) {
                sumL = sumL + l[lane];
                sumR = sumR + r[lane];
            }
        }
        if (n - j0 >= kVoiceLanes) {
            std::memcpy(mixLeft + j0, &sumL, sizeof sumL);
            std::memcpy(mixRight + j0, &sumR, sizeof sumR);
        } else {
            for (int32_t t = 0; t < n - j0; ++t) {
                mixLeft[j0 + t] = sumL[t];
                mixRight[j0 + t] = sumR[t];
            }
        }
    }
}

// True when every voice of the quads rendered all n frames (the choice is made once per group).
bool fullQuads(const VoiceQuad* quads, int32_t quadCount, int32_t n) {
    bool full = true;
    for (int32_t i = 0; i < quadCount; ++i)
        for (int32_t lane = 0; lane < quads[i].count; ++lane) full = full && quads[i].frames[lane] >= n;
    return full;
}

void mixQuadsNarrow(const VoiceQuad* quads, int32_t quadCount, int32_t n, float* mixLeft, float* mixRight) {
    if (fullQuads(quads, quadCount, n))
        mixQuadRows<true>(quads, quadCount, n, mixLeft, mixRight);
    else
        mixQuadRows<false>(quads, quadCount, n, mixLeft, mixRight);
}

// The same arithmetic in AVX's three-operand forms, which spare the register copies of the SSE2 code.
[[gnu::target("avx")]] void mixQuadsWide(const VoiceQuad* quads, int32_t quadCount, int32_t n, float* mixLeft,
                                         float* mixRight) {
    if (fullQuads(quads, quadCount, n))
        mixQuadRows<true>(quads, quadCount, n, mixLeft, mixRight);
    else
        mixQuadRows<false>(quads, quadCount, n, mixLeft, mixRight);
}

} // namespace

void mixQuads(const VoiceQuad* quads, int32_t quadCount, int32_t n, float* mixLeft, float* mixRight, bool wide) {
    if (wide)
        mixQuadsWide(quads, quadCount, n, mixLeft, mixRight);
    else
        mixQuadsNarrow(quads, quadCount, n, mixLeft, mixRight);
}

} // namespace tessaline

#endif
