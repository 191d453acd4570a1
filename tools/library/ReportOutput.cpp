// A folder report as text for people and as JSON for scripts.
#include "ReportOutput.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "library/CategoryList.h"
#include "library/NoteNames.h"

namespace tessaline {
namespace {

// Indexed by pitch class, 0 for C to 11 for B.
const char* kPitchClasses[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A number outside the table is shown as kCategoryOther instead of reading past the end.
const char* categoryName(int32_t category)
{
    return kCategoryNames[category >= 0 && category < kNumCategories ? category : kCategoryOther];
}

// "C3" as the instrument shows notes; the key as the name writes it, octave digit and all ("C4" is MIDI 60).
std::string nameKeyText(const LoadReport& load)
{
    // A class outside 0 to 11 means the name holds no key, and callers test for the empty string.
    // Class 1 with octave 3 gives "C#3"; with kNoOctave it gives just "C#".
    if (load.keyClass < 0 || load.keyClass > 11) return "";
    std::string key = kPitchClasses[load.keyClass];
    if (load.keyOctave != kNoOctave) key += std::to_string(load.keyOctave);
    return key;
}

// Builds the root, its note name and, in brackets, the reason for it. A whole root prints without
// decimals, as "60", and any other with two, so 61.304 becomes "61.30". A question mark after the
// note name marks a root that is not known.
std::string rootText(const FileReport& file)
{
    const float rounded = std::round(file.rootNote);
    std::string text = rounded == file.rootNote ? noteNumberText(file.rootNote) : fixed(file.rootNote, 2);
    text += ' ';
    text += noteName(file.rootNote);
    if (!file.rootKnown) text += '?';
    text += std::string(" (") + rootRuleText(file.load.rule);
    const LoadReport& load = file.load;
    // When the index file decided the root, detection and the key in the name played no part and
    // are left out.
    if (load.rule != RootRule::IndexFile) {
        if (load.detectedNote != kNoDetection)
            text += "; detected " + fixed(load.detectedNote, 2) + ", confidence " + fixed(load.confidence, 2);
        else
            text += "; nothing detected";
        const std::string key = nameKeyText(load);
        if (!key.empty()) text += "; name key " + key;
    }
    return text + ")";
}

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, the bytes of a UTF-8 sequence are negative and would pass for
        // control characters in the test below.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            // Six characters and the terminating zero fit.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string jsonNumber(float value) { return noteNumberText(value); }

// The fields up to "loaded" are written for every file. One that did not load ends with its
// reason; the others go on with root, detection and audio data. Values that do not exist are null,
// not left out: an index root that is not above 0, a detection that found nothing, a name without
// a key.
void printFileJson(const FileReport& file, std::ostream& out)
{
    const LoadReport& load = file.load;
    out << "{\"number\": " << file.number << ", \"path\": " << jsonString(file.relPath)
        << ", \"name\": " << jsonString(file.entry.name) << ", \"category\": " << jsonString(categoryName(file.entry.category))
        << ", \"categoryRule\": " << jsonString(categoryRuleText(file.categoryRule))
        << ", \"indexed\": " << (file.indexed ? "true" : "false")
        << ", \"indexRoot\": " << (file.entry.rootNote > 0.0f ? jsonNumber(file.entry.rootNote) : "null")
        << ", \"loaded\": " << (file.loaded ? "true" : "false");
    if (!file.loaded) {
        out << ", \"reason\": " << jsonString(loadProblemText(load)) << "}";
        return;
    }
    const std::string key = nameKeyText(load);
    out << ", \"root\": " << jsonNumber(file.rootNote) << ", \"rootName\": " << jsonString(noteName(file.rootNote))
        << ", \"rootKnown\": " << (file.rootKnown ? "true" : "false")
        << ", \"rootRule\": " << jsonString(rootRuleText(load.rule))
        << ", \"detectedNote\": " << (load.detectedNote != kNoDetection ? jsonNumber(load.detectedNote) : "null")
        << ", \"confidence\": " << (load.detectedNote != kNoDetection ? jsonNumber(load.confidence) : "null")
        << ", \"nameKey\": " << (key.empty() ? "null" : jsonString(key))
        << ", \"frames\": " << file.frames << ", \"seconds\": " << fixed(double(file.frames) / file.sampleRate, 3)
        << ", \"channels\": " << load.channels << ", \"sampleRate\": " << fixed(file.sampleRate, 0) << "}";
}

} // namespace

// to_chars writes no terminating zero, so the string is built from the start and the returned end
// pointer. 32 characters are ample for the shortest form of a float.
std::string noteNumberText(float note)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, note);
    return std::string(text, result.ptr);
}

// Failed files are counted while their lines are printed and stay part of the total: ten files of
// which two fail give "10 entries (2 cannot load)".
void printReportText(const FolderReport& report, std::ostream& out)
{
    out << report.folder << " as " << (report.pool ? "a sample pool (" + report.source + ")" : "\"My Samples\"") << "\n";
    size_t failed = 0;
    for (const FileReport& file : report.files) {
        out << file.number << "  " << file.relPath << "  " << categoryName(file.entry.category) << " ("
            << categoryRuleText(file.categoryRule) << ")  ";
        // Leaves before the line below divides by the sample rate, which has a meaning only for a
        // loaded file.
        if (!file.loaded) {
            ++failed;
            out << "cannot load: " << loadProblemText(file.load) << "\n";
            continue;
        }
        out << "root " << rootText(file) << "  " << fixed(double(file.frames) / file.sampleRate, 2) << " s  "
            << file.load.channels << " ch  " << fixed(file.sampleRate, 0) << " Hz\n";
    }
    // An empty relative path stands for the folder itself and is shown as a dot.
    for (const SkippedName& skipped : report.skipped)
        out << "skipped  " << (skipped.relPath.empty() ? "." : skipped.relPath) << "  (" << skipText(skipped.reason)
            << ")\n";
    out << report.files.size() << " entries (" << failed << " cannot load), " << report.skipped.size()
        << " skipped\n";
}

void printReportJson(const FolderReport& report, std::ostream& out)
{
    out << "{\"folder\": " << jsonString(report.folder) << ", \"source\": " << jsonString(report.source)
        << ", \"pool\": " << (report.pool ? "true" : "false") << ",\n \"entries\": [";
    // The separator goes before each entry and gains its comma after the first one. The list thus
    // never ends in a comma, and an empty one stays "[]".
    const char* separator = "\n  ";
    for (const FileReport& file : report.files) {
        out << separator;
        printFileJson(file, out);
        separator = ",\n  ";
    }
    out << "],\n \"skipped\": [";
    // Back to the form without a comma, as the second list has a first entry of its own.
    separator = "\n  ";
    for (const SkippedName& skipped : report.skipped) {
        out << separator << "{\"path\": " << jsonString(skipped.relPath) << ", \"reason\": "
            << jsonString(skipText(skipped.reason)) << "}";
        separator = ",\n  ";
    }
    out << "]}\n";
}

} // namespace tessaline
