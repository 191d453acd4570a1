// Slot picking: when a note's slots change (change rules) and which slots are chosen (pick modes).
#include "engine/SlotPicker.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tessaline {

// Available slots in ascending order, minus the excluded ones.
struct SlotPicker::Candidates {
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

bool SlotPicker::slotAvailable(int32_t slot) const {
    if (slot < 0 || slot >= kNumSlots) return false;
    return settings_.slots[slot].enabled && slotSample_[slot].load(std::memory_order_acquire) != nullptr;
}

// --- when the slots change ---

// Whether the change rule asks for new slots on this note.
bool SlotPicker::changeDue() const {
    bool due;
    switch (settings_.changeEvery) {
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
    if (settings_.pickMode == kPickVelocityZones || settings_.pickMode == kPickKeyZones) due = true;
    return due;
}

// Whether a due change happens: freeze keeps the slots once there are some, the change chance draws otherwise.
bool SlotPicker::changeNow(bool due) {
    if (settings_.freeze) return due && primarySlot < 0;
    if (due) return primarySlot < 0 || random_.uniform() <= settings_.changeChance;
    return false;
}

// New primary slot and layers, each layer on a slot the others do not use.
void SlotPicker::repick(int32_t note, float velocity, int32_t stackSize) {
    primarySlot = -1;
    for (int32_t& layer : layers) layer = -1;
    const int32_t first = pickSlot(note, 0, velocity);
    if (first < 0) return;
    primarySlot = first;
    uint32_t chosen = 1u << first;
    for (int32_t j = 1; j < stackSize; ++j) {
        const int32_t next = pickSlot(note, chosen, velocity);
        if (next < 0) break;
        layers[j - 1] = next;
        chosen |= 1u << next;
    }
}

int32_t SlotPicker::pickSlots(int32_t note, float velocity, int32_t out[kMaxLayers]) {
    const int32_t stackSize = std::clamp(settings_.stack, 1, kMaxLayers);
    bool change = changeNow(changeDue());

    // A slot that was disabled or lost its sample is replaced whatever the rule says.
    if (primarySlot >= 0 && !slotAvailable(primarySlot)) change = true;
    for (int32_t j = 1; j < stackSize; ++j)
        if (layers[j - 1] >= 0 && !slotAvailable(layers[j - 1])) change = true;

    if (change) {
        repick(note, velocity, stackSize);
        newChordFlag = false;
        boundaryFlag = false;
        notesSinceChange = 1;
    } else if (notesSinceChange < std::numeric_limits<int32_t>::max()) {
        notesSinceChange += 1;
    }

    int32_t count = 0;
    if (primarySlot >= 0) out[count++] = primarySlot;
    for (int32_t j = 1; j < stackSize; ++j)
        if (layers[j - 1] >= 0) out[count++] = layers[j - 1];
    return count;
}

// --- which slot: one step per pick mode ---

int32_t SlotPicker::randomSlot(const Candidates& a) {
    const int32_t m = a.count;
    return m == 1 ? a.slot[0] : a.slot[random_.next() % static_cast<uint32_t>(m)];
}

// Up to nine draws for a slot other than the last one picked.
int32_t SlotPicker::noRepeat(const Candidates& a) {
    const int32_t m = a.count;
    int32_t chosen = a.slot[0];
    if (m > 1) {
        for (int32_t draw = 0; draw < 9; ++draw) {
            chosen = a.slot[random_.next() % static_cast<uint32_t>(m)];
            if (chosen != lastPicked) break;
        }
    }
    return chosen;
}

// Every available slot once per bag, in shuffled order.
int32_t SlotPicker::dealFromBag(const Candidates& a) {
    const int32_t m = a.count;
    if (shuffleCount <= 0) {
        std::copy(a.slot, a.slot + m, shuffleBag);
        for (int32_t i = m - 1; i >= 1; --i) {
            const int32_t j = static_cast<int32_t>(random_.next() % static_cast<uint32_t>(i + 1));
            std::swap(shuffleBag[i], shuffleBag[j]);
        }
        // The first slot dealt from a new bag never repeats the last one of the old bag.
        if (shuffleBag[m - 1] == lastPicked) std::swap(shuffleBag[m - 1], shuffleBag[0]);
        shuffleCount = m;
    }
    shuffleCount -= 1;
    const int32_t candidate = shuffleBag[shuffleCount];
    return a.contains(candidate) ? candidate : randomSlot(a);
}

// The next available slot round the eight, a step of 9 going up and 7 going down.
int32_t SlotPicker::cycle(const Candidates& a, int32_t step) {
    int32_t c = (cyclePosition + step) % kNumSlots;
    for (int32_t tried = 1; tried < kNumSlots && !a.contains(c); ++tried) c = (c + step) % kNumSlots;
    cyclePosition = c;
    return c;
}

// Up and down the available slots, turning at either end.
int32_t SlotPicker::pingPong(const Candidates& a) {
    const int32_t m = a.count;
    if (m == 1) return a.slot[0];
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
    const int32_t chosen = a.slot[index];
    cyclePosition = chosen;
    return chosen;
}

// A draw in proportion to the slots' weights; with no weight at all, any slot.
int32_t SlotPicker::weighted(const Candidates& a) {
    const int32_t m = a.count;
    auto weightOf = [&](int32_t s) {
        const float w = settings_.slots[s].weight;
        return w > 0.0f ? w : 0.0f;
    };
    float total = 0.0f;
    for (int32_t k = 0; k < m; ++k) total += weightOf(a.slot[k]);
    if (!(total > 0.0f)) return randomSlot(a);
    float t = total * random_.uniform();
    for (int32_t k = 0; k < m; ++k) {
        t -= weightOf(a.slot[k]);
        if (t <= 0.0f) return a.slot[k];
    }
    return a.slot[m - 1];
}

// One step down or up from the last slot of the walk.
int32_t SlotPicker::drunkWalk(const Candidates& a) {
    int32_t g = a.indexAbove0(drunkPosition);
    g += random_.uniform() < 0.5f ? -1 : 1;
    const int32_t chosen = a.slot[std::clamp(g, 0, a.count - 1)];
    drunkPosition = chosen;
    return chosen;
}

int32_t SlotPicker::pickSlot(int32_t note, uint32_t exclude, float velocity) {
    Candidates a;
    for (int32_t s = 0; s < kNumSlots; ++s)
        if (!((exclude >> s) & 1u) && slotAvailable(s)) a.slot[a.count++] = s;
    const int32_t m = a.count;
    if (m == 0) return -1;

    int32_t chosen;
    switch (settings_.pickMode) {
    case kPickNoRepeat: chosen = noRepeat(a); break;
    case kPickShuffle:
    case kPickBarShuffle: chosen = dealFromBag(a); break;
    case kPickCycleUp: chosen = cycle(a, 9); break;
    case kPickCycleDown: chosen = cycle(a, 7); break;
    case kPickPingPong: chosen = pingPong(a); break;
    case kPickWeighted: chosen = weighted(a); break;
    case kPickVelocityZones: {
        const float zone = velocity * static_cast<float>(m);
        const int32_t index = zone >= static_cast<float>(m) ? m - 1 : (zone > 0.0f ? static_cast<int32_t>(zone) : 0);
        chosen = a.slot[index];
        break;
    }
    case kPickKeyZones: {
        // m equal zones over the four octaves from note 36.
        const int32_t clampedNote = std::clamp(note, -1000000, 1000000);
        chosen = a.slot[std::clamp(floorDiv((clampedNote - 36) * m, 48), 0, m - 1)];
        break;
    }
    case kPickDrunkWalk: chosen = drunkWalk(a); break;
    case kPickRandom:
    default: chosen = randomSlot(a); break;
    }

    lastPicked = chosen;
    return chosen;
}

} // namespace tessaline
