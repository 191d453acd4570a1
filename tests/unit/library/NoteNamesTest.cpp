// Keys in file names and note names, as tables.
#include <gtest/gtest.h>

#include "library/NoteNames.h"

namespace tessaline {
namespace {

TEST(NoteNames, ParseKeyFromName)
{
    struct Case {
        const char* name;
        int pitchClass;
        int octave;
    };
    const Case cases[] = {
        // no key
        {"Cmaj7", -1, kNoOctave},
        {"Ebony", -1, kNoOctave},
        {"A Day", -1, kNoOctave},
        {"Drums B1x", -1, kNoOctave},
        {"", -1, kNoOctave},
        {"Kick 808", -1, kNoOctave},
        {"c3 lower case", -1, kNoOctave},
        {"XC3", -1, kNoOctave},          // preceded by a letter
        {"4C", -1, kNoOctave},           // preceded by a digit
        {"C##", -1, kNoOctave},          // '#' after the token
        {"Bass A 01", -1, kNoOctave},    // a bare letter inside the name says nothing
        {"C-", -1, kNoOctave},           // '-' without a digit is not an octave
        // keys
        {"Keys Bbmaj", 10, kNoOctave},
        {"Piano (C)", 0, kNoOctave},
        {"Piano [F#]", 6, kNoOctave},
        {"Strings - D", 2, kNoOctave},
        {"Strings - D loop", 2, kNoOctave},
        {"C-1 Sub", 0, -1},
        {"Am to C#2", 1, 2},
        {"Pad Am", 9, kNoOctave},
        {"Bass C2", 0, 2},
        {"Lead C8", 0, 8},
        {"Lead G", 7, kNoOctave},        // reaches the end
        {"Lead G )]", 7, kNoOctave},     // trailing spaces and brackets are not part of the end
        {"Cb", 11, kNoOctave},           // wraps below C
        {"B#", 0, kNoOctave},
        {"Fminor chord", 5, kNoOctave},
        {"Emin_loop", 4, kNoOctave},
        {"Dmaj-stab", 2, kNoOctave},
        {"Gm7", -1, kNoOctave},          // "m" followed by a digit is no quality, and the token is cut
        {"Eb3 Horn", 3, 3},
        {"Ab-2", 8, -2},
        {"Bass_E1_Sub", 4, 1},
        {"F2 then A", 9, kNoOctave},     // the later accepted key wins, octave included
        {"A3 then Bmin", 11, kNoOctave},
        {"\xc3\x89" "C3", 0, 3},         // a byte above 0x7F is no letter
        {"C", 0, kNoOctave},
        {"b", -1, kNoOctave},
    };
    for (const Case& c : cases) {
        int octave = 12345;
        EXPECT_EQ(parseKeyFromName(c.name, octave), c.pitchClass) << c.name;
        EXPECT_EQ(octave, c.octave) << c.name;
    }
}

TEST(NoteNames, NoteName)
{
    const std::pair<float, const char*> cases[] = {
        {60.0f, "C3"}, {36.0f, "C1"}, {69.0f, "A3"}, {60.4f, "C3"}, {59.5f, "C3"}, {59.49f, "B2"},
        {11.0f, "B-2"}, {0.0f, "C-2"}, {127.0f, "G8"}, {61.0f, "C#3"}, {-1.0f, "B-2"}, {-12.0f, "C-3"},
        {std::numeric_limits<float>::quiet_NaN(), "C-2"}, {std::numeric_limits<float>::infinity(), "C-2"},
    };
    for (const auto& [note, name] : cases)
        EXPECT_EQ(noteName(note), name) << note;
}

} // namespace
} // namespace tessaline
