// The built-in demo phrase: four bars of single notes and chords at 120 bpm in 4/4.
#pragma once

#include "MidiFile.h"

namespace tessaline {

MidiFile demoPhrase();

} // namespace tessaline
