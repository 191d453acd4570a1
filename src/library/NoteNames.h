// Musical keys in sample names, and note numbers as text (MIDI 60 reads "C3").
#pragma once

#include <string>

namespace tessaline {

constexpr int kNoOctave = -1000;

// Finds a key such as "C#2", "Bbmaj", "(A)" or "- D" in a file stem. Returns its pitch class 0-11, or -1 when
// the name has none; octave receives the key's octave digit (C4 = MIDI 60), or kNoOctave.
int parseKeyFromName(const std::string& name, int& octave);

// The note name of a note number rounded to the nearest integer, with MIDI 60 shown as "C3".
std::string noteName(float note);

} // namespace tessaline
