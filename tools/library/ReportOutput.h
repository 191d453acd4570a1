// A folder report as text for people and as JSON for scripts.
#pragma once

#include <iosfwd>
#include <string>

#include "LibraryReport.h"

namespace tessaline {

// The shortest decimal text that reads back as the same float ("60", "61.3"), independent of the locale.
std::string noteNumberText(float note);

// text as a JSON string, quotes included.
std::string jsonString(const std::string& text);

// value with a fixed number of decimals, independent of the locale.
std::string fixedText(double value, int decimals);

// A root as the tool prints it: the number ("48", "57.99") and the instrument's note name ("C2").
std::string rootNoteText(float note);

// The MIDI note a key in a file name means to the instrument when nothing is detected: octave digits count
// C4 as 60 (clamped to 24..96), a key without one lies in the octave from 60. -1 when there is no key.
int nameKeyNote(int keyClass, int keyOctave);

// The key as the file name writes it with the note it means: "C3 = MIDI 48"; "" when there is none.
std::string nameKeyText(int keyClass, int keyOctave);

// The header line of the text listing, naming its columns.
extern const char* const kReportColumns;

// One line per listed file in entry order, then the files passed over, then a summary line.
void printReportText(const FolderReport& report, std::ostream& out);

// The same as one JSON object.
void printReportJson(const FolderReport& report, std::ostream& out);

} // namespace tessaline
