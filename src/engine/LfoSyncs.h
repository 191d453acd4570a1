// Cycle lengths in beats of the synced filter LFO, by `lfoSync` choice.
#pragma once

#include <cstdint>

namespace tessaline {

// "Free", "4 Bars", "2 Bars", "1 Bar", "1/2", "1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T", "1/32";
// "Free" runs at its rate in Hz and has no length in beats.
constexpr int kNumLfoSyncs = 12;
constexpr double kLfoSyncBeats[kNumLfoSyncs] = {0.0, 16.0, 8.0,       4.0,  2.0,       1.0,
                                                2.0 / 3.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};

// An index outside the list is taken as the nearest end.
inline double lfoSyncBeats(int32_t index) {
    return kLfoSyncBeats[index < 0 ? 0 : (index >= kNumLfoSyncs ? kNumLfoSyncs - 1 : index)];
}

} // namespace tessaline
