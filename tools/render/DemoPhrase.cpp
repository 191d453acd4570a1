// The built-in phrases as note tables, turned into the same sequence a MIDI file gives.
#include "DemoPhrase.h"

#include <algorithm>
#include <iterator>

namespace tessaline {

namespace {

constexpr double kDemoBpm = 120.0;
constexpr double kDemoBars = 4.0;

struct DemoNote {
    double beat;    // start, in quarter notes
    double length;  // in quarter notes
    uint8_t note;
    uint8_t velocity;
};

// Bar 1 a rising line, bar 2 two chords, bar 3 a chord under a falling line, bar 4 a held chord.
constexpr DemoNote kDemoNotes[] = {
    {0.0, 0.9, 60, 100}, {1.0, 0.9, 64, 90}, {2.0, 0.9, 67, 95}, {3.0, 0.9, 72, 110},
    {4.0, 1.9, 48, 90}, {4.0, 1.9, 60, 80}, {4.0, 1.9, 64, 80}, {4.0, 1.9, 67, 80},
    {6.0, 1.9, 45, 90}, {6.0, 1.9, 57, 80}, {6.0, 1.9, 60, 80}, {6.0, 1.9, 64, 80},
    {8.0, 3.8, 41, 85}, {8.0, 3.8, 53, 75}, {8.0, 3.8, 57, 75}, {8.0, 3.8, 60, 75},
    {10.0, 0.45, 72, 100}, {10.5, 0.45, 71, 90}, {11.0, 0.45, 69, 95}, {11.5, 0.45, 67, 90},
    {12.0, 3.5, 43, 95}, {12.0, 3.5, 55, 85}, {12.0, 3.5, 59, 85}, {12.0, 3.5, 62, 85}, {12.0, 3.5, 65, 85},
};

// A bass line around C1 to C2: octave jumps, two slides where one note starts before the last one ends (a
// legato or glide voice slides there), short stabs and a held low note with a fall at the end.
constexpr DemoNote kBassNotes[] = {
    {0.0, 0.45, 36, 110}, {0.5, 0.45, 36, 80}, {1.0, 0.45, 48, 100}, {1.5, 0.45, 36, 80},
    {2.0, 0.9, 39, 105}, {3.0, 0.6, 41, 100}, {3.5, 0.5, 43, 95},
    {4.0, 1.6, 31, 115}, {5.5, 0.45, 43, 90}, {6.0, 0.45, 41, 95}, {6.5, 0.45, 39, 85}, {7.0, 0.9, 36, 100},
    {8.0, 0.45, 36, 110}, {8.5, 0.45, 48, 90}, {9.0, 0.45, 36, 100}, {9.5, 0.45, 46, 90},
    {10.0, 1.1, 34, 105}, {11.0, 0.9, 46, 95},
    {12.0, 2.6, 29, 120}, {14.5, 1.4, 24, 110},
};

template <size_t N>
MidiFile phraseOf(const DemoNote (&notes)[N])
{
    constexpr double secondsPerBeat = 60.0 / kDemoBpm;
    MidiFile phrase;
    phrase.format = 0;
    phrase.trackCount = 1;
    phrase.ticksPerQuarter = 480;
    phrase.tempoChanges.push_back({0.0, 0, kDemoBpm});
    phrase.timeSignatures.push_back({0.0, 0, 4, 4});
    for (const DemoNote& note : notes) {
        MidiMessage on;
        on.seconds = note.beat * secondsPerBeat;
        on.tick = uint64_t(note.beat * phrase.ticksPerQuarter);
        on.status = 0x90;
        on.data1 = note.note;
        on.data2 = note.velocity;
        MidiMessage off = on;
        off.seconds = (note.beat + note.length) * secondsPerBeat;
        off.tick = uint64_t((note.beat + note.length) * phrase.ticksPerQuarter);
        off.status = 0x80;
        off.data2 = 0;
        phrase.messages.push_back(on);
        phrase.messages.push_back(off);
    }
    // By time; at equal times note-offs first, so a repeated key is released before it sounds again.
    std::stable_sort(phrase.messages.begin(), phrase.messages.end(), [](const MidiMessage& a, const MidiMessage& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        return (a.status & 0xF0) == 0x80 && (b.status & 0xF0) != 0x80;
    });
    phrase.lengthSeconds = kDemoBars * 4.0 * secondsPerBeat;
    return phrase;
}

} // namespace

MidiFile demoPhrase()
{
    return phraseOf(kDemoNotes);
}

MidiFile bassPhrase()
{
    return phraseOf(kBassNotes);
}

} // namespace tessaline
