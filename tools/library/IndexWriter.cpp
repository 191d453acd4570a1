// Writing and checking a folder's tessaline_index.txt from what the instrument makes of the folder.
#include "IndexWriter.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "ReportOutput.h"
#include "library/CategoryList.h"
#include "library/IndexFile.h"

namespace tessaline {
namespace {

// Builds index lines, appends them to a folder's index and checks an existing index against the
// files listed. updateIndexFile works on the whole text in memory: it reads the old bytes, adds a
// line for each unnamed file, swaps the file in through a temporary one and then reads it back.
// Paths are compared in lower case throughout, and parseIndexLine serves both the update and the
// check, so both judge a line as the reader does.
constexpr const char* kIndexHeader =
    "# Tessaline library index: one line per file, three fields separated by TABs:\n"
    "# path below this folder, category (Bass, Lead, Pluck, Pad, Keys, Bell, Chord, Arp, Brass, Strings,\n"
    "# Guitar, Vocal, Synth, FX or Other; empty to let the names decide), root note as a MIDI number (60 is\n"
    "# C3, decimals are cents), or - to let the instrument decide. Lines starting with # are comments.\n"
    "# Written by tessaline-library; edit freely.\n";

// Changes only A to Z, whatever the locale. Bytes of accented letters in UTF-8 stay as they are,
// so names that differ in the case of such letters remain different keys.
std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

std::string indexPathOf(const FolderReport& report) { return report.folder + kIndexFileName; }

bool readText(const std::string& path, std::string& text, bool& exists)
{
    // Binary mode keeps "\r\n" as two bytes, which the line end detection and the byte-for-byte
    // copy of old lines depend on.
    std::ifstream in(path, std::ios::binary);
    exists = bool(in);
    if (!exists) return true;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return !in.bad();
}

// Why a file's line could not be read back as its own line, or "".
std::string unwritableReason(const std::string& relPath, const std::string& line)
{
    if (relPath.find_first_of("\t\r\n") != std::string::npos) return "its path holds a TAB or a line break";
    if (relPath.front() == '#') return "its path begins with '#', which makes the line a comment";
    if (line.size() + 1 > kIndexLineBufferBytes - 1) return "its line would be longer than the instrument reads";
    return "";
}

// Keeps empty fields, so n TABs give n + 1 fields: a path, two TABs and 60 give the path, "" and
// "60". Text without a TAB comes back as a single field.
std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

} // namespace

std::string indexLineFor(const FileReport& file)
{
    // A category below 1 or past the table is written as kCategoryOther, which also keeps the
    // lookup in kCategoryNames within bounds.
    const int32_t category = file.entry.category >= 1 && file.entry.category < kNumCategories ? file.entry.category
                                                                                               : kCategoryOther;
    const std::string root = file.loaded && file.rootKnown ? noteNumberText(file.rootNote) : "-";
    return file.relPath + "\t" + kCategoryNames[category] + "\t" + root;
}

std::string rootIndexLine(const std::string& relPath, double note)
{
    char root[32];
    // to_chars ignores the locale, so the decimal mark is a point even where the system uses a
    // comma. It writes no terminating zero, which is why the string is built from the range up to
    // result.ptr.
    const auto result = std::to_chars(root, root + sizeof root, note, std::chars_format::fixed, 2);
    return relPath + "\t\t" + std::string(root, result.ptr);
}

bool updateIndexFile(const FolderReport& report, IndexUpdate& update, std::string& error,
                     const IndexLineMaker& lineFor, bool dryRun)
{
    update = IndexUpdate{};
    update.path = indexPathOf(report);
    std::string text;
    bool exists = false;
    if (!readText(update.path, text, exists)) {
        error = "cannot read " + update.path;
        return false;
    }
    update.created = !exists;
    const LibraryIndex before = readIndexFile(report.folder);
    // A single "\r\n" anywhere in the old text makes the new lines end that way too. A new file
    // has no text yet and gets "\n".
    const std::string lineEnd = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    if (!exists) text = kIndexHeader;
    else if (!text.empty() && text.back() != '\n') text += lineEnd;

    std::set<std::string> keys;
    // Collects what the reader should find for the new lines, to be compared once the file is in
    // place.
    LibraryIndex expected;
    for (const FileReport& file : report.files) {
        const std::string key = lowerAscii(file.relPath);
        if (before.count(key)) {
            ++update.alreadyIndexed;
            continue;
        }
        const std::string line = lineFor(file);
        if (line.empty()) {
            ++update.withoutLine;
            continue;
        }
        std::string reason = unwritableReason(file.relPath, line);
        // The key is claimed only once the line has passed the other checks, so a rejected file
        // does not block another. Of "Kick.wav" and "kick.wav" the first in the report gets the
        // line and the second is listed as unwritable.
        if (reason.empty() && !keys.insert(key).second)
            reason = "another file's path differs from it only in case, and the index ignores case";
        if (!reason.empty()) {
            update.unwritable.push_back({file.relPath, reason});
            continue;
        }
        text += line + lineEnd;
        parseIndexLine(line, expected);
        update.lines.push_back(line);
        ++update.added;
    }
    // An existing index with nothing to add is not touched. A missing one is still created with
    // only its header, even when no file gets a line.
    if (dryRun || (update.added == 0 && exists)) return true;

    // Through a link to the file it names; replaced in one step, so a reader never sees half a file.
    std::error_code ignored;
    const std::filesystem::path target = exists ? std::filesystem::weakly_canonical(update.path, ignored)
                                                : std::filesystem::path(update.path);
    // The temporary file sits beside the target because rename can replace a file in one step only
    // within one file system.
    const std::string temporary = target.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing before the test flushes the last bytes, so a full disk shows up here and the old
        // index is kept.
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            error = "cannot write " + temporary;
            return false;
        }
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::remove(temporary.c_str());
        error = "cannot replace " + target.string();
        return false;
    }
    // By now the new file has replaced the old one, so a mismatch is reported as an error but the
    // new lines stay on disk.
    const LibraryIndex after = readIndexFile(report.folder);
    for (const auto& [key, record] : expected) {
        const auto found = after.find(key);
        if (found == after.end() || !(found->second == record)) {
            error = "the instrument reads the new line for " + key + " differently";
            return false;
        }
    }
    return true;
}

std::vector<IndexProblem> checkIndexFile(const FolderReport& report)
{
    std::vector<IndexProblem> problems;
    std::string text;
    bool exists = false;
    if (!readText(indexPathOf(report), text, exists) || !exists) return problems;

    std::set<std::string> files;
    for (const FileReport& file : report.files) files.insert(lowerAscii(file.relPath));
    // Files the library had no room for do exist in the folder, so their lines are not reported as
    // matching nothing.
    for (const SkippedName& skipped : report.skipped)
        if (skipped.reason == ScanSkip::LibraryFull) files.insert(lowerAscii(skipped.relPath));

    size_t number = 0;
    size_t start = 0;
    while (start < text.size()) {
        const size_t newline = text.find('\n', start);
        const size_t end = newline == std::string::npos ? text.size() : newline + 1;
        std::string line = text.substr(start, end - start);
        start = end;
        ++number;
        // Measured before the line end is cut off, as those bytes take up room in the reader's
        // buffer too.
        const bool tooLong = line.size() > kIndexLineBufferBytes - 1;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        if (tooLong) {
            problems.push_back({number, line, "longer than the instrument reads in one piece: it splits the line"});
            continue;
        }
        LibraryIndex parsed;
        parseIndexLine(line, parsed);
        if (parsed.empty()) {
            problems.push_back({number, line, "fewer than three TAB-separated fields: ignored"});
            continue;
        }
        // Exactly one line was parsed into an empty index, so its first record is this line's. The
        // uses of fields[1] and fields[2] below rely on a record being made only from a line with
        // at least three fields. One line can be reported for several problems.
        const auto& [key, record] = *parsed.begin();
        const std::vector<std::string> fields = splitTabs(line);
        if (!files.count(key)) problems.push_back({number, line, "matches no file the instrument lists"});
        if (record.category < 0)
            problems.push_back({number, line, "\"" + fields[1] + "\" is not a category: the names decide"});
        if (record.rootNote < 0.0f && fields[2] != "-")
            problems.push_back({number, line, "\"" + fields[2] + "\" is not a root note above 0 and below 128: "
                                              "the loader decides"});
    }
    return problems;
}

} // namespace tessaline
