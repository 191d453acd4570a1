// The library index file of a scan root: per-file category and root note, tab-separated, read only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tessaline {

struct IndexRecord {
    int32_t category = -1;  // 1-15, or -1 when the line names no known category
    float rootNote = -1.0f; // 0 < note < 128, or -1.0 for none

    bool operator==(const IndexRecord&) const = default;
};

// Keyed by the file's path relative to the scan root, lower-cased.
using LibraryIndex = std::map<std::string, IndexRecord>;

constexpr const char* kIndexFileName = "/tessaline_index.txt";
constexpr size_t kIndexLineBufferBytes = 2048; // a longer line is split; its remainder reads as the next line

// Reads root + "/tessaline_index.txt"; an empty index when the file is missing or unreadable.
LibraryIndex readIndexFile(const std::string& root);

// Applies one line as the reader delivers it (at most kIndexLineBufferBytes - 1 bytes, line end included).
void parseIndexLine(std::string_view line, LibraryIndex& index);

// Splits text into lines exactly as readIndexFile does and applies each of them.
void parseIndexText(std::string_view text, LibraryIndex& index);

// Feeds bytes in pieces of any size and delivers the lines the index reader sees.
class IndexLineSplitter {
public:
    explicit IndexLineSplitter(LibraryIndex& index) : index_(index) {}
    void feed(std::string_view bytes);
    void finish(); // delivers a last line that has no line end

private:
    void deliver(std::string_view line);

    LibraryIndex& index_;
    std::string pending_;
    bool firstLine_ = true;  // a byte-order mark at the start of the file is skipped
};

} // namespace tessaline
