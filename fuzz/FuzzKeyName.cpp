// Fuzz target: file stems through key parsing, note names and the name-based categorisation.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "library/Categorise.h"
#include "library/NoteNames.h"

using namespace tessaline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name(reinterpret_cast<const char*>(data), size);
    int octave = 0;
    const int pitchClass = parseKeyFromName(name, octave);
    if (pitchClass < -1 || pitchClass > 11)
        std::abort();
    if (octave != kNoOctave && (octave < -9 || octave > 9))
        std::abort();
    // With no pitch class found, the octave must come back as kNoOctave, not as a leftover number.
    if (pitchClass < 0 && octave != kNoOctave)
        std::abort();

    if (size >= 4) {
        // Four raw bytes can form any bit pattern, NaN and the infinities included, and noteName
        // must still return some text.
        float note;
        std::memcpy(&note, data, sizeof note);
        if (noteName(note).empty())
            std::abort();
    }

    const int32_t fromWords = categoryFromKeywords(name);
    const int32_t fromFolder = categoryFromFolderName(name);
    // The input's length, odd or even, sets the last argument, so both cases get tried. Unlike the
    // two lookups, this call may not answer -1.
    const int32_t forFile = categoryForFile(-1, name, name, size & 1);
    if (fromWords < -1 || fromWords > 14 || fromFolder < -1 || fromFolder > 15 || forFile < 1 || forFile > 15)
        std::abort();
    return 0;
}
