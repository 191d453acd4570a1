// The instrument's MIDI dispatch: note on and off, mod wheel, pitch bend and the panic controllers.
#pragma once

#include <cstdint>

namespace tessaline {

class Engine;
struct ModSources;

// Monotonic clock in nanoseconds: the only system call the audio thread makes.
uint64_t monotonicNanoseconds();

// One MIDI message, all channels alike.
void dispatchMidi(uint8_t status, uint8_t data1, uint8_t data2, Engine& engine, ModSources& sources);

} // namespace tessaline
