// The instrument's MIDI dispatch: note on and off, mod wheel, pitch bend and the panic controllers.
#include "instrument/MidiInput.h"

#include <ctime>

#include "engine/Engine.h"
#include "instrument/ModSources.h"

namespace tessaline {

uint64_t monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

void dispatchMidi(uint8_t status, uint8_t data1, uint8_t data2, Engine& engine, ModSources& sources)
{
    // The shift drops the channel, so 0x90 and 0x9F both arrive as 0x9.
    switch (status >> 4) {
    case 0x9:
        // MIDI lets a note-on with velocity 0 stand for a note-off; returning here keeps it from
        // overwriting the last velocity and note.
        if (data2 == 0) {
            engine.noteOff(data1);
            return;
        }
        engine.noteOn(data1, float(data2) / 127.0f);
        sources.lastVelocity = float(data2) / 127.0f;
        sources.lastNote = float(data1);
        sources.renewNoteRandom(monotonicNanoseconds());
        return;
    case 0x8:
        engine.noteOff(data1);
        return;
    case 0xB:
        if (data1 == 1) {
            sources.modWheel = engine.modWheel = float(data2) / 127.0f;
        } else if (data1 == 120 || data1 == 123) {
            // All sound off (120) and all notes off (123) are treated alike.
            engine.allNotesOff();
        }
        return;
    case 0xE: {
        // Two 7-bit halves, data1 the low one. Centre is 64 * 128 + 0 - 8192 = 0; the lowest bend
        // gives -1, the highest 8191 / 8192, just under 1.
        const float bend = float(int32_t(data2) * 128 + int32_t(data1) - 8192) / 8192.0f;
        sources.pitchBend = engine.pitchBend = bend;
        return;
    }
    default:
        return;  // aftertouch, program change, channel pressure, system messages
    }
}

} // namespace tessaline
