// The built-in phrases, four bars each at 120 bpm in 4/4: the demo of single notes and chords, and a bass line.
#pragma once

#include "MidiFile.h"

namespace tessaline {

MidiFile demoPhrase();
MidiFile bassPhrase();

} // namespace tessaline
