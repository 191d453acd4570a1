// The arpeggiator's twelve note orders over the held keys and one to four octaves.
#include "engine/ArpSequence.h"

#include <algorithm>

#include "dsp/IntMath.h"

namespace tessaline {

namespace {

int32_t clampOctaves(int32_t octaves) { return std::clamp(octaves, 1, 4); }

// Element k of the sequence: the k mod n-th note, raised by one octave per pass through the notes.
ArpElement element(const ArpElement* notes, int32_t n, int32_t k) {
    ArpElement e = notes[k % n];
    e.note += 12 * (k / n);
    return e;
}

// "Up-Down" and "Down-Up": bounce between the ends without repeating them. A single element plays without moving
// the position, so a second key joining it continues from where the bounce stood.
int32_t bounce(ArpSequenceState& state, int32_t total, bool startDown) {
    if (state.position <= -1) {
        state.direction = startDown ? -1 : 1;
        if (startDown) state.position = total;
    }
    if (total == 1) return 0;
    int32_t q = state.position + state.direction;
    if (q >= total) {
        state.direction = -1;
        q = std::max(total, 2) - 2;
    } else if (q <= -1) {
        state.direction = 1;
        q = 1;
    }
    state.position = std::min(q, total - 1);
    return state.position;
}

int32_t advance(ArpSequenceState& state, int32_t length) {
    state.position = floorMod(state.position + 1, length);
    return state.position;
}

// Middle outwards: elements in order of their distance from the centre, the lower one first at equal
// distance. For an even length that is lower middle, upper middle, then alternately below and above; for an
// odd length the middle comes first (5 elements: 2, 1, 3, 0, 4), so every element sounds once per cycle.
int32_t divergeIndex(int32_t j, int32_t total) {
    const int32_t jj = j + (total & 1);
    const int32_t lower = (total - 1) / 2;
    const int32_t upper = total / 2;
    if ((jj & 1) == 0) return std::max(lower - jj / 2, 0);
    return std::min(upper + jj / 2, total - 1);
}

} // namespace

bool arpSequenceDraws(int32_t mode, int32_t noteCount, int32_t octaves) {
    return mode == kArpRandom && noteCount > 0 && std::min(noteCount, kMaxArpNotes) * clampOctaves(octaves) >= 2;
}

int32_t nextArpElements(const ArpElement* notes, int32_t noteCount, int32_t octaves, int32_t mode, int32_t step,
                        uint32_t randomValue, ArpSequenceState& state, ArpElement out[kMaxArpChordNotes]) {
    const int32_t n = std::min(noteCount, kMaxArpNotes);
    if (n <= 0 || notes == nullptr) return 0;
    const int32_t o = clampOctaves(octaves);
    const int32_t total = o * n;

    ArpElement sorted[kMaxArpNotes];
    for (int32_t i = 0; i < n; ++i) sorted[i] = notes[i];
    if (mode != kArpAsPlayed) {
        // Stable insertion sort by pitch: equal notes keep the order they were played in.
        for (int32_t i = 1; i < n; ++i) {
            const ArpElement key = sorted[i];
            int32_t j = i - 1;
            while (j >= 0 && sorted[j].note > key.note) {
                sorted[j + 1] = sorted[j];
                --j;
            }
            sorted[j + 1] = key;
        }
    }

    switch (mode) {
    case kArpDown: {
        // A sequence that shrank under the position continues from its new top.
        const int32_t p = state.position;
        state.position = (p < 1 ? total : std::min(p, total)) - 1;
        out[0] = element(sorted, n, state.position);
        return 1;
    }
    case kArpUpDown:
    case kArpDownUp:
        out[0] = element(sorted, n, bounce(state, total, mode == kArpDownUp));
        return 1;
    case kArpRandom:
        state.position = total < 2 ? 0 : static_cast<int32_t>(randomValue % static_cast<uint32_t>(total));
        out[0] = element(sorted, n, state.position);
        return 1;
    case kArpChord: {
        const int32_t count = std::min(n, kMaxArpChordNotes);
        const int32_t lift = 12 * floorMod(step, o);
        for (int32_t i = 0; i < count; ++i) {
            out[i] = sorted[i];
            out[i].note += lift;
        }
        return count;
    }
    case kArpConverge: {
        const int32_t j = advance(state, total);
        out[0] = element(sorted, n, (j & 1) == 0 ? j / 2 : total - 1 - j / 2);
        return 1;
    }
    case kArpDiverge:
        out[0] = element(sorted, n, divergeIndex(advance(state, total), total));
        return 1;
    case kArpPinky:
    case kArpThumb: {
        const int32_t j = advance(state, 2 * total);
        const int32_t pedal = mode == kArpPinky ? total - 1 : 0;
        out[0] = element(sorted, n, (j & 1) == 0 ? pedal : (j / 2) % total);
        return 1;
    }
    case kArpChipTrill: {
        static constexpr int32_t kTrill[4] = {0, 12, 7, 12};
        const int32_t j = advance(state, 4 * n);
        out[0] = sorted[(j / 4) % n];
        out[0].note += kTrill[j % 4];
        return 1;
    }
    case kArpUp:
    case kArpAsPlayed:
    default:
        out[0] = element(sorted, n, advance(state, total));
        return 1;
    }
}

} // namespace tessaline
