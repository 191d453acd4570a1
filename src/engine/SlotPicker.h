// Slot picking: when a note's slots change (the change rules) and which slots are chosen (the pick modes).
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/EngineSettings.h"
#include "dsp/IntMath.h"
#include "engine/PickModes.h"
#include "engine/RandomSource.h"
#include "engine/Sample.h"

namespace tessaline {

constexpr int kMaxLayers = 4;

// The samples published in the slots (null for an empty slot).
using SlotSamples = std::atomic<const Sample*>[kNumSlots];

class SlotPicker {
public:
    // The picker reads the engine's settings and slot samples and draws from its random numbers.
    SlotPicker(const EngineSettings& settings, const SlotSamples& slotSample, RandomSource& random)
        : settings_(settings), slotSample_(slotSample), random_(random) {}

    // Once per frame (or per group with no boundary in it): the beat and bar flags of the time-based change rules.
    [[gnu::always_inline]] inline void tickBoundaries(double position, int32_t changeEvery, int32_t pickMode) {
        const int32_t beat = floorToInt32(position + 1e-9);
        if (beat != lastBeat) {
            if (changeEvery == kChangeBeat || (changeEvery == kChange2Beats && beat % 2 == 0)) boundaryFlag = true;
            lastBeat = beat;
        }
        // A bar is always four quarter notes.
        const int32_t bar = floorToInt32(position * 0.25 + 1e-9);
        if (bar != lastBar) {
            if (changeEvery == kChangeBar || (changeEvery == kChange2Bars && bar % 2 == 0)) boundaryFlag = true;
            lastBar = bar;
            if (pickMode == kPickBarShuffle) shuffleCount = 0;
        }
    }

    // The slots a note plays, the primary first and then the stacked layers; returns the count.
    int32_t pickSlots(int32_t note, float velocity, int32_t out[kMaxLayers]);
    // One slot by the pick mode, not one of the excluded ones (a bit per slot); -1 when none is available.
    int32_t pickSlot(int32_t note, uint32_t exclude, float velocity);
    bool slotAvailable(int32_t slot) const;

    // --- state ---
    int32_t primarySlot = -1;
    int32_t layers[kMaxLayers - 1] = {-1, -1, -1};
    int32_t lastPicked = -1;
    int32_t cyclePosition = -1;
    int32_t pingPongDirection = 1;
    int32_t drunkPosition = 0;
    int32_t notesSinceChange = 1048576;
    int32_t shuffleBag[kNumSlots] = {};
    int32_t shuffleCount = 0;
    bool newChordFlag = true;
    bool boundaryFlag = true;
    int32_t lastBeat = -1;
    int32_t lastBar = -1;

private:
    struct Candidates;
    bool changeDue() const;
    bool changeNow(bool due);
    void repick(int32_t note, float velocity, int32_t stackSize);
    int32_t randomSlot(const Candidates& a);
    int32_t noRepeat(const Candidates& a);
    int32_t dealFromBag(const Candidates& a);
    int32_t cycle(const Candidates& a, int32_t step);
    int32_t pingPong(const Candidates& a);
    int32_t weighted(const Candidates& a);
    int32_t drunkWalk(const Candidates& a);

    const EngineSettings& settings_;
    const SlotSamples& slotSample_;
    RandomSource& random_;
};

} // namespace tessaline
