// A folder report as text for people and as JSON for scripts.
#include "ReportOutput.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "library/CategoryList.h"
#include "library/NoteNames.h"

namespace tessaline {
namespace {

// Turns a finished FolderReport into a text listing or one JSON object, written straight to the
// caller's stream entry by entry. The text path builds its root column in rootText, and the JSON
// path builds each entry in printFileJson. Both share the number and key helpers further down, so
// a value is derived the same way in either form. A file that did not load gets its reason in
// place of the root and audio fields. The report is only read, and nothing is kept between calls.
const char* kPitchClasses[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

std::string fixed(double value, int decimals) { return fixedText(value, decimals); }

const char* categoryName(int32_t category)
{
    // A category outside the table is shown as kCategoryOther, so a bad number never indexes past
    // the names.
    return kCategoryNames[category >= 0 && category < kNumCategories ? category : kCategoryOther];
}

// The key alone, as the name writes it.
std::string nameKey(const LoadReport& load)
{
    // The class indexes the twelve names, so anything outside 0 to 11 counts as no key and gives
    // an empty string, which printFileJson writes as null.
    if (load.keyClass < 0 || load.keyClass > 11) return "";
    std::string key = kPitchClasses[load.keyClass];
    if (load.keyOctave != kNoOctave) key += std::to_string(load.keyOctave);
    return key;
}

std::string rootText(const FileReport& file)
{
    std::string text = rootNoteText(file.rootNote);
    // The question mark follows the note name when the root is not known.
    if (!file.rootKnown) text += '?';
    text += std::string(" (") + rootRuleText(file.load.rule);
    const LoadReport& load = file.load;
    // For a root taken from the index file, the detection and the name key are left out of the
    // brackets.
    if (load.rule != RootRule::IndexFile) {
        if (load.detectedNote != kNoDetection)
            text += "; detected " + fixed(load.detectedNote, 2) + ", confidence " + fixed(load.confidence, 2);
        else
            text += "; nothing detected";
        const std::string key = tessaline::nameKeyText(load.keyClass, load.keyOctave);
        if (!key.empty()) text += "; name key " + key;
    }
    return text + ")";
}

} // namespace

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        // Without the unsigned copy, bytes from 0x80 up would be negative where char is signed and
        // would be taken for control characters. UTF-8 bytes pass through unchanged.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

namespace {

std::string jsonNumber(float value) { return noteNumberText(value); }

void printFileJson(const FileReport& file, std::ostream& out)
{
    const LoadReport& load = file.load;
    out << "{\"number\": " << file.number << ", \"path\": " << jsonString(file.relPath)
        << ", \"name\": " << jsonString(file.entry.name) << ", \"category\": " << jsonString(categoryName(file.entry.category))
        << ", \"categoryRule\": " << jsonString(categoryRuleText(file.categoryRule))
        << ", \"indexed\": " << (file.indexed ? "true" : "false")
        << ", \"indexRoot\": " << (file.entry.rootNote > 0.0f ? jsonNumber(file.entry.rootNote) : "null")
        << ", \"loaded\": " << (file.loaded ? "true" : "false");
    // An entry that failed to load ends here with its reason, so readers must test "loaded" before
    // using "root" or any later field.
    if (!file.loaded) {
        out << ", \"reason\": " << jsonString(loadProblemText(load)) << "}";
        return;
    }
    const std::string key = nameKey(load);
    const int keyNote = nameKeyNote(load.keyClass, load.keyOctave);
    // Missing values are written as null but keep their names. Confidence is null together with
    // the detected note, since it means nothing without one.
    out << ", \"root\": " << jsonNumber(file.rootNote) << ", \"rootName\": " << jsonString(noteName(file.rootNote))
        << ", \"rootKnown\": " << (file.rootKnown ? "true" : "false")
        << ", \"rootRule\": " << jsonString(rootRuleText(load.rule))
        << ", \"detectedNote\": " << (load.detectedNote != kNoDetection ? jsonNumber(load.detectedNote) : "null")
        << ", \"confidence\": " << (load.detectedNote != kNoDetection ? jsonNumber(load.confidence) : "null")
        << ", \"nameKey\": " << (key.empty() ? "null" : jsonString(key))
        << ", \"nameKeyNote\": " << (keyNote < 0 ? "null" : std::to_string(keyNote))
        << ", \"frames\": " << file.frames << ", \"seconds\": " << fixed(double(file.frames) / file.sampleRate, 3)
        << ", \"channels\": " << load.channels << ", \"sampleRate\": " << fixed(file.sampleRate, 0) << "}";
}

} // namespace

// The extern declaration in the header gives this constant external linkage. Its columns follow
// the order in which printReportText writes them, so change both together.
const char* const kReportColumns =
    "entry  file  category (rule)  root: MIDI note, name (rule; detection; key in the name = the MIDI note it "
    "means)  seconds  channels  rate";

std::string fixedText(double value, int decimals)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // to_chars writes no terminator, so the end pointer sets the length. A value whose text needs
    // more than 64 characters also comes back as "nan".
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("nan");
}

std::string rootNoteText(float note)
{
    const float rounded = std::round(note);
    // Whole notes print without decimals, others with two: 48 gives "48", while 59.999 gives
    // "60.00", which still shows that it is not exactly 60.
    return (rounded == note ? noteNumberText(note) : fixedText(note, 2)) + " " + noteName(note);
}

int nameKeyNote(int keyClass, int keyOctave)
{
    if (keyClass < 0 || keyClass > 11) return -1;
    // kNoOctave is tested before the arithmetic below, which would otherwise use it as a real
    // octave. An A without digits gives 60 + 9 = 69.
    if (keyOctave == kNoOctave) return 60 + keyClass;
    // C3 gives 0 + 36 + 12 = 48; C0 would give 12 and is raised to 24. Keys beyond the limits
    // therefore share a note.
    return std::clamp(keyClass + 12 * keyOctave + 12, 24, 96);
}

std::string nameKeyText(int keyClass, int keyOctave)
{
    if (keyClass < 0 || keyClass > 11) return "";
    std::string key = kPitchClasses[keyClass];
    if (keyOctave != kNoOctave) key += std::to_string(keyOctave);
    return key + " = MIDI " + std::to_string(nameKeyNote(keyClass, keyOctave));
}

std::string noteNumberText(float note)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, note);
    return std::string(text, result.ptr);
}

void printReportText(const FolderReport& report, std::ostream& out)
{
    out << report.folder << " as " << (report.pool ? "a sample pool (" + report.source + ")" : "\"My Samples\"") << "\n";
    out << kReportColumns << "\n";
    // Counts files that are listed but cannot load; skipped names are counted apart, in
    // report.skipped.
    size_t failed = 0;
    for (const FileReport& file : report.files) {
        out << file.number << "  " << file.relPath << "  " << categoryName(file.entry.category) << " ("
            << categoryRuleText(file.categoryRule) << ")  ";
        if (!file.loaded) {
            ++failed;
            out << "cannot load: " << loadProblemText(file.load) << "\n";
            continue;
        }
        out << "root " << rootText(file) << "  " << fixed(double(file.frames) / file.sampleRate, 2) << " s  "
            << file.load.channels << " ch  " << fixed(file.sampleRate, 0) << " Hz\n";
    }
    // An empty relative path is shown as "." here, while the JSON form keeps the empty string.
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
    // The separator goes before each element and gains its comma after the first, so there is no
    // trailing comma and an empty list stays "[]".
    const char* separator = "\n  ";
    for (const FileReport& file : report.files) {
        out << separator;
        printFileJson(file, out);
        separator = ",\n  ";
    }
    out << "],\n \"skipped\": [";
    // Reset for the second list, whose first element would otherwise start with a comma.
    separator = "\n  ";
    for (const SkippedName& skipped : report.skipped) {
        out << separator << "{\"path\": " << jsonString(skipped.relPath) << ", \"reason\": "
            << jsonString(skipText(skipped.reason)) << "}";
        separator = ",\n  ";
    }
    out << "]}\n";
}

} // namespace tessaline
