// Musical keys in sample names, and note numbers as text.
#include "library/NoteNames.h"

#include <cmath>
#include <cstring>

namespace tessaline {

namespace {

// C-locale character classes, so that bytes of 0x80 and above never count as letters.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetterOrDigit(char c) { return isLetter(c) || isDigit(c); }

constexpr int kLetterClass[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
constexpr const char* kQualityWords[] = {"minor", "major", "min", "maj", "m"};
constexpr const char* kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// The remainder takes the sign of the dividend in C++, so a second step lifts negatives: Cb is 0 -
// 1 = -1 and becomes 11.
int positiveModulo12(long v) { return int(((v % 12) + 12) % 12); }

} // namespace

// Scans left to right without stopping at a match, so the last accepted key wins: "Am loop C#2"
// first yields 9, then ends as pitch class 1 with octave 2.
int parseKeyFromName(const std::string& name, int& octave)
{
    const size_t size = name.size();
    // Trailing spaces and closing brackets are left out of the end, so the bare letter in "Pad A "
    // still counts as closing the name.
    size_t effectiveEnd = size;
    while (effectiveEnd > 0) {
        const char c = name[effectiveEnd - 1];
        if (c != ' ' && c != ')' && c != ']')
            break;
        --effectiveEnd;
    }

    int pitchClass = -1;
    octave = kNoOctave;
    for (size_t i = 0; i < size; ++i) {
        const char letter = name[i];
        // Only a capital A to G that starts a word can be a key; an underscore or dash before it
        // is a word boundary too.
        if (letter < 'A' || letter > 'G' || (i > 0 && isLetterOrDigit(name[i - 1])))
            continue;
        size_t j = i + 1;

        int accidental = 0;
        if (j < size && (name[j] == '#' || name[j] == 'b')) {
            accidental = name[j] == '#' ? 1 : -1;
            ++j;
        }

        int candidateOctave = kNoOctave;
        // One digit at most is taken as the octave, so "C10" leaves a '0' behind and is turned
        // down by the check after the quality words.
        if (j < size && isDigit(name[j])) {
            candidateOctave = name[j] - '0';
            ++j;
        } else if (j + 1 < size && name[j] == '-' && isDigit(name[j + 1])) {
            candidateOctave = -(name[j + 1] - '0');
            j += 2;
        }

        bool hasQuality = false;
        for (const char* word : kQualityWords) {
            const size_t length = std::strlen(word);
            if (name.compare(j, length, word) != 0 || j + length > size)
                continue;
            // A quality word must end here too, otherwise "m" would match the start of any word
            // beginning with that letter.
            if (j + length < size && isLetterOrDigit(name[j + length]))
                continue;
            j += length;
            hasQuality = true;
            break;
        }

        // Leftover letters or digits mean an ordinary word: "Bass" gets past the B but stops at
        // the 'a'.
        if (j < size && (isLetterOrDigit(name[j]) || name[j] == '#'))
            continue;

        // A lone letter may just be an article or a label, so it needs support from its
        // surroundings: "A Bell" is refused, while "(A) Bell" and "Bell - A take" are accepted.
        const bool bracketed = i > 0 && (name[i - 1] == '(' || name[i - 1] == '[');
        const bool afterDash = i > 1 && name[i - 1] == ' ' && name[i - 2] == '-';
        const bool accepted = accidental != 0 || candidateOctave != kNoOctave || j >= effectiveEnd
                              || hasQuality || bracketed || afterDash;
        if (!accepted)
            continue;
        pitchClass = positiveModulo12(kLetterClass[letter - 'A'] + accidental);
        octave = candidateOctave;
    }
    return pitchClass;
}

// The octave shown is one lower than in the convention for file names: 60 / 12 - 2 gives "C3"
// here, while a file name has to say C4 to mean 60.
std::string noteName(float note)
{
    // Out-of-range and non-finite values are pinned before the integer conversion, which would be undefined.
    double value = std::isfinite(note) ? double(note) : 0.0;
    if (value > 1.0e9)
        value = 1.0e9;
    if (value < -1.0e9)
        value = -1.0e9;
    const long n = std::lround(value);
    return std::string(kNoteNames[positiveModulo12(n)]) + std::to_string(n / 12 - 2);
}

} // namespace tessaline
