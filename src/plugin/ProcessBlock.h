// What one processing call hands to the plug-in: queued MIDI events, buffers and the host transport.
#pragma once

#include <cstdint>

namespace mpc {

struct QueuedMidiEvent {
    int32_t deltaFrames = 0;  // offset from the block start, never negative
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint8_t length = 0;       // 1, 2 or 3 bytes, from the status byte
};

// Length in bytes of a MIDI message that starts with this status byte.
constexpr uint8_t midiMessageLength(uint8_t status)
{
    if (status >= 0xF0) {
        if (status == 0xF1 || status == 0xF3) return 2;
        if (status == 0xF2) return 3;
        return 1;
    }
    if (status >= 0xC0 && status <= 0xDF) return 2;
    return 3;
}

struct ProcessBlock {
    float** inputs = nullptr;   // the host's pointers as passed (may be null)
    float** outputs = nullptr;
    int32_t numInputs = 0;      // the plug-in's declared counts
    int32_t numOutputs = 0;
    int32_t frames = 0;
    const QueuedMidiEvent* events = nullptr;  // valid only during the call
    int32_t eventCount = 0;
    double sampleRate = 44100.0;
    bool timeInfoValid = false;
    bool playing = false;
    bool recording = false;
    bool cycleActive = false;
    bool tempoValid = false;
    bool ppqValid = false;
    double tempo = 120.0;            // beats per minute
    double ppqPosition = 0.0;        // block start in quarter notes
    double barStartPosition = 0.0;
    double cycleStart = 0.0;
    double cycleEnd = 0.0;
    double samplePosition = 0.0;
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
};

} // namespace mpc
