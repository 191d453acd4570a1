// index --detect: measures the roots of the files a folder's index does not name yet and writes the confident
// ones into the index, so the instrument plays them at the measured root.
#include "DetectCommand.h"

#include <cmath>
#include <map>
#include <ostream>

#include "IndexWriter.h"
#include "ReportOutput.h"
#include "library/CategoryList.h"
#include "library/NoteNames.h"
#include "library/SampleLoader.h"

namespace tessaline {
namespace {

// Measures the root of each loaded file that the index leaves unnamed, turns the confident results
// into index lines and reports all of them as text or JSON. runDetect sets the order: detectRoots
// fills one DetectedRoot per file, updateIndexFile asks back through a callback for each line, and
// printing waits until the update has told which files cannot have one. A DetectedRoot points into
// report.files, so the report must outlive the roots and its file list must not change meanwhile.
constexpr double kSameRootSemitones = 0.5;
constexpr double kNearKeySemitones = 1.0;

std::string instrumentRootText(const FileReport& file)
{
    if (!file.rootKnown) return "none (plays as 60 C3?)";
    return rootNoteText(file.rootNote) + " by " + rootRuleText(file.load.rule);
}

std::string estimateText(const RootEstimate& estimate)
{
    if (!estimate.measured) return "nothing measured";
    return "measured " + rootNoteText(float(estimate.note)) + ", confidence " + fixedText(estimate.confidence, 2);
}

// Expects the written flags in their final state, so runDetect clears those of unwritable files
// first. Values that are unknown become a bare null rather than an empty string, which lets a
// reader tell "no root" from a root of 0.
void printJson(const FolderReport& report, const std::vector<DetectedRoot>& roots, const IndexUpdate& update,
               bool dryRun, std::ostream& out)
{
    out << "{\"folder\": " << jsonString(report.folder) << ", \"index\": " << jsonString(update.path)
        << ", \"dryRun\": " << (dryRun ? "true" : "false") << ", \"added\": " << update.added
        << ", \"alreadyNamed\": " << update.alreadyIndexed << ",\n \"files\": [";
    // The separator goes before each record and changes after the first, so no comma follows the
    // last one and an empty list still gives valid JSON.
    const char* separator = "\n  ";
    for (const DetectedRoot& root : roots) {
        const FileReport& file = *root.file;
        const RootEstimate& e = root.estimate;
        out << separator << "{\"path\": " << jsonString(file.relPath)
            << ", \"instrumentRoot\": " << (file.rootKnown ? noteNumberText(file.rootNote) : "null")
            << ", \"instrumentRule\": " << jsonString(rootRuleText(file.load.rule))
            << ", \"measuredRoot\": " << (e.measured ? fixedText(e.note, 2) : "null")
            << ", \"confidence\": " << fixedText(e.confidence, 2)
            << ", \"frames\": " << e.frames << ", \"agreeingFrames\": " << e.agreeing
            << ", \"octaveCheck\": " << e.octaves
            << ", \"newRoot\": " << (root.written ? fixedText(e.note, 2) : "null")
            << ", \"written\": " << (root.written ? "true" : "false")
            << ", \"doubt\": " << (e.doubt.empty() ? "null" : jsonString(e.doubt))
            << ", \"difference\": " << (root.difference.empty() ? "null" : jsonString(root.difference)) << "}";
        separator = ",\n  ";
    }
    out << "],\n \"unwritable\": [";
    separator = "\n  ";
    for (const UnwritableFile& file : update.unwritable) {
        out << separator << "{\"path\": " << jsonString(file.relPath) << ", \"reason\": " << jsonString(file.reason)
            << "}";
        separator = ",\n  ";
    }
    out << "]}\n";
}

void printText(const std::vector<DetectedRoot>& roots, const IndexUpdate& update, bool dryRun, std::ostream& out)
{
    for (const DetectedRoot& root : roots) {
        const FileReport& file = *root.file;
        out << file.relPath << "  ";
        if (root.written) out << "root " << rootNoteText(float(root.estimate.note)) << " (confidence "
                              << fixedText(root.estimate.confidence, 2) << ")";
        else out << "no root written: " << root.estimate.doubt << " (" << estimateText(root.estimate) << ")";
        out << "; the instrument alone: " << instrumentRootText(file);
        if (!root.difference.empty()) out << "; " << root.difference;
        out << "\n";
    }
    for (const UnwritableFile& file : update.unwritable) out << "no line for " << file.relPath << ": " << file.reason << "\n";
    size_t uncertain = 0;
    for (const DetectedRoot& root : roots) uncertain += root.written ? 0 : 1;
    // The dry run is tested first because updateIndexFile sets created for a missing index even
    // when it writes nothing. An index that is created counts as "wrote" even with no roots added,
    // since it still gets its header.
    out << (dryRun ? "would add to " : update.created ? "wrote " : update.added ? "updated " : "kept ") << update.path
        << ": " << update.added << " roots added, " << uncertain
        << " files left to the instrument's own rules (not confident), " << update.alreadyIndexed
        << " files already named, " << update.unwritable.size() << " files without a line\n";
}

// A measurement of middling confidence a fraction of a semitone to a semitone from the key its name gives is
// more likely a bell's or a mallet's partials pulling the estimate than a mislabelled file: the instrument's own
// rules, which move such a detection to the key, then decide.
std::string keyDoubt(const FileReport& file, double note)
{
    // The octave read from the name is dropped: only the pitch class in key, 0 for C to 11 for B,
    // takes part in the comparison.
    int octave = kNoOctave;
    const int key = parseKeyFromName(file.entry.name, octave);
    if (key < 0) return "";
    // remainder folds the distance into -6 to 6 semitones, whatever the octave. With key C (0), a
    // note of 60.70 gives 0.70 and 59.20 gives -0.80; a plain fmod would give 11.20 for the second
    // and miss that it is near.
    const double fromKey = std::remainder(note - double(key), 12.0);
    // Doubt is raised only from 0.5 to 1.0 semitones away. Closer than that the name and the
    // measurement agree; further away the file is taken to sound another note than its name says,
    // and the measurement stands.
    if (std::fabs(fromKey) < kSameRootSemitones || std::fabs(fromKey) > kNearKeySemitones) return "";
    static const char* const kPitchClassNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return std::string("a semitone or less from the key in its name, ") + kPitchClassNames[key];
}

} // namespace

std::vector<DetectedRoot> detectRoots(const FolderReport& report, const LoadProgress& progress)
{
    // Collected first so that progress can tell the full count before the slow measuring starts.
    // Files the index names keep their lines, and files that did not load are left out.
    std::vector<const FileReport*> open;
    for (const FileReport& file : report.files)
        if (!file.indexed && file.loaded) open.push_back(&file);
    std::vector<DetectedRoot> roots;
    for (size_t i = 0; i < open.size(); ++i) {
        DetectedRoot root;
        root.file = open[i];
        root.estimate = estimateFileRoot(open[i]->entry.path);
        // Only a confident estimate below kConfidentDetection is held against the name. A stronger
        // one overrules the key, and one that is already doubtful keeps its own reason, which
        // keyDoubt's empty answer would otherwise wipe out.
        if (root.estimate.confident() && root.estimate.confidence < kConfidentDetection)
            root.estimate.doubt = keyDoubt(*open[i], root.estimate.note);
        // confident() is asked again here, after doubt may have been filled in, so this line must
        // stay below the keyDoubt step.
        root.written = root.estimate.confident();
        if (root.estimate.measured) root.difference = rootDifference(*open[i], root.estimate.note);
        roots.push_back(std::move(root));
        if (progress) progress(i + 1, open.size());
    }
    return roots;
}

std::string rootDifference(const FileReport& file, double measured)
{
    const LoadReport& load = file.load;
    if (!file.rootKnown) return "the instrument finds no root of its own";
    // Positive when the instrument plays the file as a higher root than the measured one. This
    // sign is the one shown in every message below.
    const double apart = double(file.rootNote) - measured;
    if (std::fabs(apart) < kSameRootSemitones) return "";
    // Finds the nearest whole number of octaves, then asks whether what remains is under half a
    // semitone. A root of 60 against a measured 47.80 is 12.20 apart: one octave with 0.20 left,
    // so it counts as an octave error. Zero octaves is excluded, as that would be no octave error
    // at all.
    const long octaves = std::lround(apart / 12.0);
    const bool octaveApart = octaves != 0 && std::fabs(apart - 12.0 * double(octaves)) < kSameRootSemitones;
    std::string by = apart > 0 ? "+" : "";
    by += fixedText(apart, 2);
    by += " semitones";
    // The rule that decided the instrument's root picks the explanation. Only RootRule::Detection
    // leaves the switch, because a root that came from the detector needs its detected note looked
    // at as well.
    switch (load.rule) {
    case RootRule::IndexFile: return "the index names another root (" + by + ")";
    case RootRule::NameKey: return "the instrument, detecting nothing, takes the name's key (" + by + ")";
    case RootRule::DetectionToKey:
        return "the instrument moves its weak detection " + fixedText(load.detectedNote, 2) + " to the name's key (" +
               by + ")";
    case RootRule::Fallback: return "the instrument finds no root of its own";
    case RootRule::Detection: break;
    }
    const double detected = load.detectedNote;
    // Must come before the octave test, since a raised note is also whole octaves away. A
    // detection of 24 played as 36 against a measured 24.10 is 11.90 apart and would otherwise be
    // blamed on the detector, though it heard the right note.
    if (detected >= 0.0 && detected < kLowestRaisedNote && file.entry.category != kCategoryBass &&
        std::fabs(detected - measured) < kSameRootSemitones)
        return "the instrument raises its detection " + fixedText(detected, 2) +
               " by octaves, as it does with every note below 36 outside \"Bass\" (" + by + ")";
    if (octaveApart) return "octave error of the instrument's detector (" + by + ")";
    return "the instrument's detector hears another note (" + by + ")";
}

int runDetect(const FolderReport& report, bool dryRun, bool json, const LoadProgress& progress, std::ostream& out,
              std::ostream& err)
{
    std::vector<DetectedRoot> roots = detectRoots(report, progress);
    std::map<const FileReport*, const DetectedRoot*> byFile;
    // The map holds addresses of elements of roots, so roots must not grow or be reordered until
    // updateIndexFile has returned.
    for (const DetectedRoot& root : roots) byFile[root.file] = &root;
    const IndexLineMaker lineFor = [&](const FileReport& file) -> std::string {
        const auto found = byFile.find(&file);
        // An empty answer means no line. It covers files that were never measured, such as those
        // that failed to load, as well as those whose estimate is not confident.
        if (found == byFile.end() || !found->second->written) return "";
        return rootIndexLine(file.relPath, found->second->estimate.note);
    };
    IndexUpdate update;
    std::string error;
    if (!updateIndexFile(report, update, error, lineFor, dryRun)) {
        err << "tessaline-library: " << error << "\n";
        return 1;
    }
    // A confident root can still lack a line, because of a TAB in its path for example, and that
    // is known only after the update. Clearing the flag here keeps the report from claiming it was
    // written.
    for (DetectedRoot& root : roots)
        for (const UnwritableFile& file : update.unwritable)
            if (file.relPath == root.file->relPath) root.written = false;
    if (json) printJson(report, roots, update, dryRun, out);
    else {
        // The raw lines are printed only in text mode, so that the JSON output stays a single
        // object.
        if (dryRun)
            for (const std::string& line : update.lines) out << line << "\n";
        printText(roots, update, dryRun, out);
    }
    return 0;
}

} // namespace tessaline
