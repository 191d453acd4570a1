// Tempo divisions in beats: note and ratchet rates, and the cycle lengths of the synced filter LFO.
#pragma once

#include <cstdint>

namespace tessaline {

// "1/2", "1/4", "1/4T", "1/8", "1/8D", "1/8T", "1/16", "1/16D", "1/16T", "1/32", "1/32T"
constexpr int kNumNoteRates = 11;
constexpr double kNoteRateBeats[kNumNoteRates] = {2.0,        1.0,   2.0 / 3.0, 0.5,   0.75,      1.0 / 3.0,
                                                  0.25,       0.375, 1.0 / 6.0, 0.125, 1.0 / 12.0};

// "Free", "4 Bars", "2 Bars", "1 Bar", "1/2", "1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T", "1/32";
// "Free" runs at its rate in Hz and has no length in beats.
constexpr int kNumLfoSyncs = 12;
constexpr double kLfoSyncBeats[kNumLfoSyncs] = {0.0, 16.0, 8.0,       4.0,  2.0,       1.0,
                                                2.0 / 3.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};

inline double noteRateBeats(int32_t index) {
    return kNoteRateBeats[index < 0 ? 0 : (index >= kNumNoteRates ? kNumNoteRates - 1 : index)];
}

inline double lfoSyncBeats(int32_t index) {
    return kLfoSyncBeats[index < 0 ? 0 : (index >= kNumLfoSyncs ? kNumLfoSyncs - 1 : index)];
}

} // namespace tessaline
