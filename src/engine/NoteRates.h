// Tempo divisions of the note-rate choices: beats per arpeggiator step or per ratchet repeat.
#pragma once

#include <cstdint>

namespace tessaline {

// "1/2", "1/4", "1/4T", "1/8", "1/8D", "1/8T", "1/16", "1/16D", "1/16T", "1/32", "1/32T"
constexpr int kNumNoteRates = 11;
constexpr double kNoteRateBeats[kNumNoteRates] = {
    2.0, 1.0, 2.0 / 3.0, 0.5, 0.75, 1.0 / 3.0, 0.25, 0.375, 1.0 / 6.0, 0.125, 1.0 / 12.0,
};

// Beats of a note-rate choice; an index outside the list is taken as the nearest end.
inline double noteRateBeats(int32_t index) {
    if (index < 0) index = 0;
    if (index >= kNumNoteRates) index = kNumNoteRates - 1;
    return kNoteRateBeats[index];
}

} // namespace tessaline
