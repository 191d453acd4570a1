// Slot picking: when a note's slots change (change rules) and which slots are chosen (pick modes).
#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/Engine.h"
#include "dsp/IntMath.h"
#include "engine/PickModes.h"

namespace tessaline {

namespace {

// Available slots in ascending order, minus the excluded ones.
struct Candidates {
    // Only the first count entries are filled; the rest stay uninitialised, so no reader may go
    // past count.
    int32_t slot[kNumSlots];
    int32_t count = 0;

    bool contains(int32_t s) const { return std::find(slot, slot + count, s) != slot + count; }
    // Index k >= 1 holding s, or 0 when none does: a walk that lost its place starts again from the bottom.
    int32_t indexAbove0(int32_t s) const {
        for (int32_t k = 1; k < count; ++k)
            if (slot[k] == s) return k;
        return 0;
    }
};

} // namespace

// The range check comes first because slot indexes both arrays; -1, the "no slot" value, therefore
// counts as unavailable.
bool Engine::slotAvailable(int32_t slot) const {
    if (slot < 0 || slot >= kNumSlots) return false;
    return settings.slots[slot].enabled && slotSample[slot].load(std::memory_order_acquire) != nullptr;
}

// The flag set here latches until pickSlots makes a change. The 1e-9 nudge makes a position that
// rounding left just short of a boundary, such as 3.9999999999, count as beat 4.
void Engine::tickBoundaries(double position) {
    const int32_t beat = floorToInt32(position + 1e-9);
    if (beat != lastBeat) {
        if (settings.changeEvery == kChangeBeat || (settings.changeEvery == kChange2Beats && beat % 2 == 0))
            boundaryFlag = true;
        lastBeat = beat;
    }
    // A bar is always four quarter notes.
    const int32_t bar = floorToInt32(position * 0.25 + 1e-9);
    if (bar != lastBar) {
        if (settings.changeEvery == kChangeBar || (settings.changeEvery == kChange2Bars && bar % 2 == 0))
            boundaryFlag = true;
        lastBar = bar;
        // An empty count makes dealFromBag shuffle a new bag on the next pick, even if slots were
        // left in the old one.
        if (settings.pickMode == kPickBarShuffle) shuffleCount = 0;
    }
}

// Decides whether this note changes slots, repicks if so, then copies the held slots to out. The
// result is 0 when nothing is available.
int32_t Engine::pickSlots(int32_t note, float velocity, int32_t out[kMaxLayers]) {
    const int32_t stackSize = std::clamp(settings.stack, 1, kMaxLayers);

    bool due;
    switch (settings.changeEvery) {
    // The note that changes sets the counter to 1, so it counts as the first of its group. With
    // this rule the second note sees 1 and keeps the slots; the third sees 2 and changes.
    case kChange2Notes: due = notesSinceChange > 1; break;
    case kChange3Notes: due = notesSinceChange > 2; break;
    case kChange4Notes: due = notesSinceChange > 3; break;
    case kChange8Notes: due = notesSinceChange > 7; break;
    case kChangeBeat:
    case kChange2Beats:
    case kChangeBar:
    case kChange2Bars: due = boundaryFlag; break;
    case kChangeChord: due = newChordFlag; break;
    case kChangeHold: due = primarySlot < 0; break;
    case kChangeNote:
    default: due = true; break;
    }
    // The zone modes follow the playing hand on every note.
    if (settings.pickMode == kPickVelocityZones || settings.pickMode == kPickKeyZones) due = true;

    bool change;
    if (settings.freeze) {
        change = due && primarySlot < 0;
    } else if (due) {
        // With no slot yet, the chance is skipped and no random number is drawn. A failed draw
        // leaves the flags set and the counter running, so the next note tries again.
        change = primarySlot < 0 || uniform() <= settings.changeChance;
    } else {
        change = false;
    }

    // A slot that was disabled or lost its sample is replaced whatever the rule says.
    if (primarySlot >= 0 && !slotAvailable(primarySlot)) change = true;
    // Only layers within the present stack size are checked, so a leftover beyond it cannot force
    // a change.
    for (int32_t j = 1; j < stackSize; ++j)
        if (layers[j - 1] >= 0 && !slotAvailable(layers[j - 1])) change = true;

    if (change) {
        primarySlot = -1;
        for (int32_t& layer : layers) layer = -1;
        const int32_t first = pickSlot(note, 0, velocity);
        if (first >= 0) {
            primarySlot = first;
            // One bit per used slot keeps layers distinct: slot 2 gives 4, and adding slot 5 gives
            // 36.
            uint32_t chosen = 1u << first;
            for (int32_t j = 1; j < stackSize; ++j) {
                const int32_t next = pickSlot(note, chosen, velocity);
                if (next < 0) break;
                layers[j - 1] = next;
                chosen |= 1u << next;
            }
        }
        newChordFlag = false;
        boundaryFlag = false;
        notesSinceChange = 1;
    } else if (notesSinceChange < std::numeric_limits<int32_t>::max()) {
        notesSinceChange += 1;
    }

    // Layers are packed without gaps after the primary. A raised stack size adds voices only at
    // the next change, since the new layers still hold -1.
    int32_t count = 0;
    if (primarySlot >= 0) out[count++] = primarySlot;
    for (int32_t j = 1; j < stackSize; ++j)
        if (layers[j - 1] >= 0) out[count++] = layers[j - 1];
    return count;
}

// Gathers the usable slots and lets the pick mode choose one. It runs once per layer, so the
// walking modes advance once for each layer, not once for each note.
int32_t Engine::pickSlot(int32_t note, uint32_t exclude, float velocity) {
    Candidates a;
    for (int32_t s = 0; s < kNumSlots; ++s)
        if (!((exclude >> s) & 1u) && slotAvailable(s)) a.slot[a.count++] = s;
    const int32_t m = a.count;
    if (m == 0) return -1;

    // A single candidate is returned without using up a random number.
    auto randomSlot = [&]() { return m == 1 ? a.slot[0] : a.slot[nextRandom() % static_cast<uint32_t>(m)]; };

    auto dealFromBag = [&]() {
        if (shuffleCount <= 0) {
            std::copy(a.slot, a.slot + m, shuffleBag);
            // Fisher-Yates shuffle: each position from the top swaps with a random one at or below
            // it.
            for (int32_t i = m - 1; i >= 1; --i) {
                const int32_t j = static_cast<int32_t>(nextRandom() % static_cast<uint32_t>(i + 1));
                std::swap(shuffleBag[i], shuffleBag[j]);
            }
            // The first slot dealt from a new bag never repeats the last one of the old bag.
            if (shuffleBag[m - 1] == lastPicked) std::swap(shuffleBag[m - 1], shuffleBag[0]);
            shuffleCount = m;
        }
        shuffleCount -= 1;
        const int32_t candidate = shuffleBag[shuffleCount];
        // The bag may hold a slot that has since been disabled or is excluded for this layer; a
        // random candidate then takes its place. A slot that becomes available later waits for the
        // next bag.
        return a.contains(candidate) ? candidate : randomSlot();
    };

    auto cycle = [&](int32_t step) {
        // With eight slots, 9 moves up by one and 7 moves down by one without a negative
        // remainder: from slot 0, 7 leads to slot 7. Starting at -1, a step of 9 lands on slot 0.
        int32_t c = (cyclePosition + step) % kNumSlots;
        for (int32_t tried = 1; tried < kNumSlots && !a.contains(c); ++tried) c = (c + step) % kNumSlots;
        cyclePosition = c;
        return c;
    };

    int32_t chosen;
    switch (settings.pickMode) {
    case kPickNoRepeat:
        chosen = a.slot[0];
        if (m > 1) {
            // The cap keeps the loop finite; with two slots and even draws, a repeat survives all
            // nine about once in 512.
            for (int32_t draw = 0; draw < 9; ++draw) {
                chosen = a.slot[nextRandom() % static_cast<uint32_t>(m)];
                if (chosen != lastPicked) break;
            }
        }
        break;
    case kPickShuffle:
    case kPickBarShuffle:
        chosen = dealFromBag();
        break;
    case kPickCycleUp:
        chosen = cycle(9);
        break;
    case kPickCycleDown:
        chosen = cycle(7);
        break;
    case kPickPingPong: {
        if (m == 1) {
            chosen = a.slot[0];
            break;
        }
        // With slots 0, 2 and 5, standing on 2 and going up gives 5, then 2, 0 and 2 again, so an
        // end slot is not played twice at the turn.
        const int32_t e = a.indexAbove0(cyclePosition);
        const int32_t base = slotAvailable(std::max(cyclePosition, 0)) ? e : 0;
        int32_t o = pingPongDirection + base;
        int32_t index;
        if (o >= m) {
            pingPongDirection = -1;
            index = m - 2;
        } else {
            if (o <= -1) {
                pingPongDirection = 1;
                o = 1;
            }
            index = std::min(o, m - 1);
        }
        chosen = a.slot[index];
        cyclePosition = chosen;
        break;
    }
    case kPickWeighted: {
        auto weightOf = [&](int32_t s) {
            const float w = settings.slots[s].weight;
            // Negative and NaN weights count as zero.
            return w > 0.0f ? w : 0.0f;
        };
        float total = 0.0f;
        for (int32_t k = 0; k < m; ++k) total += weightOf(a.slot[k]);
        if (!(total > 0.0f)) {
            chosen = randomSlot();
            break;
        }
        // Subtracts weights until the draw is used up: weights 1 and 3 with a draw of 0.5 start at
        // 2, leave 1, then -2, so the second slot wins.
        float t = total * uniform();
        // Fallback for when rounding leaves t slightly above zero after the last weight.
        chosen = a.slot[m - 1];
        for (int32_t k = 0; k < m; ++k) {
            t -= weightOf(a.slot[k]);
            if (t <= 0.0f) {
                chosen = a.slot[k];
                break;
            }
        }
        break;
    }
    case kPickVelocityZones: {
        const float zone = velocity * static_cast<float>(m);
        // Four slots at velocity 0.6 give 2.4, hence index 2; velocity 1 gives 4 and is held at
        // index 3. Comparing before the cast keeps oversized values out of the integer conversion.
        const int32_t index = zone >= static_cast<float>(m) ? m - 1 : (zone > 0.0f ? static_cast<int32_t>(zone) : 0);
        chosen = a.slot[index];
        break;
    }
    case kPickKeyZones: {
        // m equal zones over the four octaves from note 36.
        const int32_t clampedNote = std::clamp(note, -1000000, 1000000);
        // With four slots, note 60 gives 96 / 48 = 2, the third slot. Notes outside the range take
        // the nearest end zone, and the earlier clamp keeps the product from overflowing.
        chosen = a.slot[std::clamp(floorDiv((clampedNote - 36) * m, 48), 0, m - 1)];
        break;
    }
    case kPickDrunkWalk: {
        int32_t g = a.indexAbove0(drunkPosition);
        g += uniform() < 0.5f ? -1 : 1;
        // A step past either end is clamped, so the walk can repeat an end slot.
        chosen = a.slot[std::clamp(g, 0, m - 1)];
        drunkPosition = chosen;
        break;
    }
    case kPickRandom:
    default:
        chosen = randomSlot();
        break;
    }

    // Recorded in every mode, so no-repeat and shuffle know the last slot even just after a mode
    // switch.
    lastPicked = chosen;
    return chosen;
}

} // namespace tessaline
