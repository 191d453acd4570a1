// A sample folder as the instrument sees it: the entries its scan lists, how each one loads, and what it skips.
#include "LibraryReport.h"

#include <algorithm>

#include "library/IndexFile.h"
#include "sounds/BuiltinCatalogue.h"

namespace tessaline {
namespace {

// Everything the instrument's scan says about one root, gathered as it goes.
class Collector : public ScanObserver {
public:
    // Keeps a reference, so the report must outlive the collector. reportFolder declares the
    // report first for this.
    explicit Collector(FolderReport& report) : report_(report) {}

    // Records only what the scan knows. The load results keep their defaults until reportFolder
    // loads the file.
    void added(const LibraryEntry& entry, const std::string& relPath, bool indexed, CategoryRule rule) override
    {
        FileReport file;
        file.entry = entry;
        file.relPath = relPath;
        file.indexed = indexed;
        file.categoryRule = rule;
        report_.files.push_back(std::move(file));
    }

    // Only an index file directly in the folder is left out of the list. One in a subfolder gives
    // a longer relative path, fails the comparison and is reported like other files that are not
    // .wav.
    void skipped(const std::string& path, ScanSkip reason) override
    {
        const std::string relPath = below(path);
        // The index file is read, not skipped.
        if (reason == ScanSkip::NotWave && "/" + relPath == kIndexFileName) return;
        report_.skipped.push_back({relPath, reason});
    }

private:
    // With the root "/a/Samples", "/a/Samples/Bass/x.wav" becomes "Bass/x.wav". The test for '/'
    // after the root keeps "/a/Samples2/x.wav" from being cut; a path that is not below the root
    // comes back whole.
    std::string below(const std::string& path) const
    {
        const std::string& root = report_.folder;
        if (path == root) return "";
        if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/')
            return path.substr(root.size() + 1);
        return path;
    }

    FolderReport& report_;
};

} // namespace

// "/packs/Deep_[ProjectData]" gives "Deep". A folder named exactly like the suffix keeps its name,
// because the size test is strict and the result would otherwise be empty. A trailing slash would
// give an empty name, so reportFolder strips it before calling.
std::string poolNameOf(const std::string& folder)
{
    const std::string suffix = kPoolSuffix;
    const size_t slash = folder.rfind('/');
    std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    return name;
}

// The order matters: the scan fills the report through the collector, the skipped names are
// sorted, the list is cut to the library's room, and only then are files loaded, so no time goes
// into files that would be dropped.
FolderReport reportFolder(const std::string& folder, bool pool, const LoadProgress& progress)
{
    FolderReport report;
    // Trailing slashes would upset the relative paths, the pool name and the index path, which all
    // build on this string. "/" alone is kept.
    report.folder = folder;
    while (report.folder.size() > 1 && report.folder.back() == '/') report.folder.pop_back();
    report.pool = pool;
    report.source = pool ? "Pool: " + poolNameOf(report.folder) : "My Samples";

    Collector collector(report);
    // The scan needs somewhere to put its entries, but the report uses the copies the collector
    // made, which also carry the relative path and the rule.
    std::vector<LibraryEntry> entries;
    scanFolder(report.folder, report.source, entries, !pool, nullptr, &collector);

    // Folders list their names in no fixed order: the names passed over are shown in the scan's name order.
    std::stable_sort(report.skipped.begin(), report.skipped.end(),
                     [](const SkippedName& a, const SkippedName& b) { return nameBefore(a.relPath, b.relPath); });

    // The instrument appends the scan after its built-in sounds and keeps no more than its limit.
    const size_t room = size_t(kMaxLibraryEntries) - kBuiltinSoundCount;
    // With room for 3 and 5 files listed, the files at positions 3 and 4 move to the skipped
    // names. They are added after the sort, so they stand at the end in scan order, and their
    // paths must be copied before the resize destroys them.
    if (report.files.size() > room) {
        for (size_t i = room; i < report.files.size(); ++i)
            report.skipped.push_back({report.files[i].relPath, ScanSkip::LibraryFull});
        report.files.resize(room);
    }

    for (size_t i = 0; i < report.files.size(); ++i) {
        FileReport& file = report.files[i];
        // Numbers start at 1 and the built-in sounds come first: with 100 of those, the first file
        // here would be number 101.
        file.number = int32_t(kBuiltinSoundCount + i + 1);
        // The slot's loader, given what the slot's worker gives it: the entry's category and index root.
        const SamplePtr sample = loadSampleFile(file.entry.path, file.entry.category, file.entry.rootNote, &file.load);
        // A file that fails to load stays in the list with loaded and rootKnown false, which makes
        // indexLineFor write "-" for its root. The reason is in file.load.
        if (sample) {
            file.loaded = true;
            file.rootNote = sample->rootNote;
            file.rootKnown = sample->rootKnown;
            file.frames = sample->frames;
            file.sampleRate = sample->sampleRate;
        }
        // Calling an empty std::function would throw, and the default argument is empty. Failed
        // loads count as done too, so the last call reports done equal to total.
        if (progress) progress(i + 1, report.files.size());
    }
    return report;
}

// The switch has no default, so compilers that warn about unhandled enumerators can point out a
// new rule that has no text here. The empty string after it covers values outside the enumeration.
const char* categoryRuleText(CategoryRule rule)
{
    switch (rule) {
    case CategoryRule::IndexFile: return "index file";
    case CategoryRule::TopFolder: return "top folder";
    case CategoryRule::FileName: return "file name";
    case CategoryRule::FolderPath: return "folder path";
    case CategoryRule::Other: return "none matched";
    }
    return "";
}

const char* rootRuleText(RootRule rule)
{
    switch (rule) {
    case RootRule::IndexFile: return "index file";
    case RootRule::Detection: return "detection";
    case RootRule::DetectionToKey: return "detection moved to the name's key";
    case RootRule::NameKey: return "name key";
    case RootRule::Fallback: return "fallback";
    }
    return "";
}

// The folder depth and the library size are spelled out in these texts, so a change to either
// limit needs a change here as well.
const char* skipText(ScanSkip reason)
{
    switch (reason) {
    case ScanSkip::Hidden: return "name begins with '.'";
    case ScanSkip::MacMetadata: return "__MACOSX folder";
    case ScanSkip::NotWave: return "not a .wav file";
    case ScanSkip::NotFile: return "not a regular file or folder";
    case ScanSkip::CannotOpen: return "folder cannot be opened";
    case ScanSkip::FolderLoop: return "link back to a folder above it";
    case ScanSkip::TooDeep: return "more than seven folder levels down";
    case ScanSkip::LibraryFull: return "the library is full (4,095 entries with the built-in sounds)";
    }
    return "";
}

// An empty result means the load had no problem to report.
std::string loadProblemText(const LoadReport& report)
{
    const WaveFormat& f = report.format;
    switch (report.problem) {
    case WaveProblem::None: return "";
    case WaveProblem::CannotOpen: return "cannot be opened, or not a regular file";
    case WaveProblem::NotWave: return "not a RIFF WAVE file";
    case WaveProblem::BrokenChunks: return "a chunk runs past the end of the file before the data chunk";
    case WaveProblem::UnsupportedFormat:
        // A tag and channel count that are both still zero are taken to mean that no format was
        // read, which gets a clearer message than a row of zeros.
        if (f.channels == 0 && f.tag == 0) return "no \"fmt \" chunk before the data chunk";
        return "unsupported format (tag " + std::to_string(f.tag) + ", " + std::to_string(f.bitsPerSample) +
               " bits, " + std::to_string(f.channels) + " channels, " + std::to_string(f.sampleRate) +
               " Hz): needs 8, 16, 24 or 32-bit PCM or 32-bit float, 1 to 16 channels";
    case WaveProblem::NoWholeFrame:
        // The same problem value covers two cases, and tooShort picks the one that names the
        // minimum length.
        return report.tooShort ? "shorter than 64 frames" : "no whole frame of audio";
    }
    return "";
}

} // namespace tessaline
