// Standard MIDI File reader: formats 0 and 1, merged into one time-ordered list of channel messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaline {

// One channel message (note, controller, pitch bend ...) at its time from the start of the file.
struct MidiMessage {
    double seconds = 0.0;
    uint64_t tick = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint8_t length = 3;  // bytes in the message: 2 for program change and channel pressure, else 3
    int track = 0;
};

struct TempoChange {
    double seconds = 0.0;
    uint64_t tick = 0;
    double bpm = 120.0;
};

struct TimeSignatureChange {
    double seconds = 0.0;
    uint64_t tick = 0;
    int numerator = 4;
    int denominator = 4;
};

struct MidiFile {
    int format = 0;
    int trackCount = 0;
    int ticksPerQuarter = 0;   // 0 for a file timed in SMPTE frames
    double ticksPerSecond = 0; // only for a file timed in SMPTE frames
    std::vector<MidiMessage> messages;  // all tracks merged, by time; equal times keep track, then file order
    std::vector<TempoChange> tempoChanges;
    std::vector<TimeSignatureChange> timeSignatures;
    double lengthSeconds = 0.0;  // time of the last event, end-of-track included

    // Tempo in effect at a time (120 before the first tempo event, as the file format defines).
    double tempoAt(double seconds) const;
};

// Parses a whole file held in memory. Returns false with a one-line reason for anything that is not a
// readable format 0 or 1 file; never reads outside [data, data + size).
bool parseMidiFile(const uint8_t* data, size_t size, MidiFile& file, std::string& error);
bool readMidiFile(const std::string& path, MidiFile& file, std::string& error);

} // namespace tessaline
