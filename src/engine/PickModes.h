// Choice indices of the pick modes and change rules that decide which slots a note sounds on.
#pragma once

#include <cstdint>

namespace tessaline {

enum PickMode : int32_t {
    kPickRandom = 0,
    kPickNoRepeat = 1,
    kPickShuffle = 2,
    kPickCycleUp = 3,
    kPickCycleDown = 4,
    kPickPingPong = 5,
    kPickWeighted = 6,
    kPickVelocityZones = 7,
    kPickKeyZones = 8,
    kPickDrunkWalk = 9,
    kPickBarShuffle = 10,
};

enum ChangeRule : int32_t {
    kChangeNote = 0,
    kChange2Notes = 1,
    kChange3Notes = 2,
    kChange4Notes = 3,
    kChange8Notes = 4,
    kChangeBeat = 5,
    kChange2Beats = 6,
    kChangeBar = 7,
    kChange2Bars = 8,
    kChangeChord = 9,
    kChangeHold = 10,
};

} // namespace tessaline
