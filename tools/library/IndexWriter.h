// Writing and checking a folder's tessaline_index.txt from what the instrument makes of the folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "LibraryReport.h"

namespace tessaline {

// A listed file that cannot have a line of its own, and why.
struct UnwritableFile {
    std::string relPath;
    std::string reason;
};

struct IndexUpdate {
    std::string path;                     // the index file
    bool created = false;
    size_t added = 0;                     // lines written for files the index did not name
    size_t alreadyIndexed = 0;            // files the index already names; their lines are kept as written
    size_t withoutLine = 0;               // files the line maker gave no line
    std::vector<UnwritableFile> unwritable;
    std::vector<std::string> lines;       // the lines added (or, on a dry run, that would be), no line ends
};

// The line for a file the index does not name yet, or "" to write none for it.
using IndexLineMaker = std::function<std::string(const FileReport&)>;

// The line the tool writes for a file: its path, its category and the root the loader decides for it ("-" when
// nothing is known, so the instrument goes on deciding). No line end.
std::string indexLineFor(const FileReport& file);

// The line for a measured root: the path, an empty category (the name rules go on deciding it) and the note
// with two decimals (cents), such as "Brass/Tuba C1.wav<TAB><TAB>23.87".
std::string rootIndexLine(const std::string& relPath, double note);

// Appends one line per listed file that the folder's index does not name yet, keeping every existing byte
// (comments, a person's lines, their line ends); creates the file with a comment header when there is none.
// The file is replaced in one step. Reads the result back with the instrument's reader to check every new
// line. False with a reason when the file cannot be written or a line does not read back. lineFor makes each
// new line (indexLineFor by default); a dry run works out the same lines and writes nothing.
bool updateIndexFile(const FolderReport& report, IndexUpdate& update, std::string& error,
                     const IndexLineMaker& lineFor = indexLineFor, bool dryRun = false);

// One line of an index file that does not do what it seems to.
struct IndexProblem {
    size_t line;       // 1-based
    std::string text;  // the line, without its line end
    std::string problem;
};

// The index file's lines that match no listed file, that the instrument ignores, or whose category or root it
// cannot read. Empty when the folder has no index file.
std::vector<IndexProblem> checkIndexFile(const FolderReport& report);

} // namespace tessaline
