// The library index file of a scan root: per-file category and root note, tab-separated, read only.
#include "library/IndexFile.h"

#include "library/CategoryList.h"
#include "library/RegularFile.h"
#include "text/NumberText.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tessaline {

namespace {

// Turns an index file into a map from lower-cased relative path to category and root note.
// readIndexFile passes raw chunks to an IndexLineSplitter, which puts lines together across chunk
// borders and hands each to parseIndexLine. parseIndexText sends text from memory down the same
// path. finish has to follow the last feed, or a last line without a line end is lost.
constexpr size_t kIndexLineMaxBytes = kIndexLineBufferBytes - 1; // one byte of the buffer holds the terminator
constexpr size_t kIndexReadChunkBytes = 16384;
constexpr size_t kIndexFieldsUsed = 3;
constexpr float kMaxRootNote = 128.0f;

std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

// Only the exact name counts, in any case: "pad" gives 4, while "Pads" and "Any" give -1.
int32_t categoryFromIndexName(std::string_view field)
{
    const std::string lower = lowerAscii(field);
    for (int32_t i = 1; i < kNumCategories; ++i)
        if (lower == lowerAscii(kCategoryNames[i]))
            return i;
    return -1;
}

float rootFromIndexField(std::string_view field)
{
    if (field == "-")
        return -1.0f;
    const std::string text(field); // the parser needs a terminated string
    char* end = nullptr;
    const double value = parseNumber(text.c_str(), &end);
    // Written as a negated range so that NaN is refused too; 0 and 128 both lie outside it.
    if (end == text.c_str() || !(value > 0.0 && value < double(kMaxRootNote)))
        return -1.0f;
    return float(value);
}

} // namespace

void parseIndexLine(std::string_view line, LibraryIndex& index)
{
    if (!line.empty() && line.front() == '#')
        return;
    // Stripped before the split, since a '\r' would otherwise stay in the last field.
    // "Bass/A.wav", "Bass" and "36" between tabs become the key "bass/a.wav" with category 1 and
    // root 36.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);

    std::string_view fields[kIndexFieldsUsed];
    size_t count = 0;
    size_t start = 0;
    while (count < kIndexFieldsUsed) {
        const size_t tab = line.find('\t', start);
        fields[count++] = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    // Fields after the third are ignored, but a line with fewer than three is dropped whole.
    if (count < kIndexFieldsUsed)
        return;

    IndexRecord record;
    record.category = categoryFromIndexName(fields[1]);
    record.rootNote = rootFromIndexField(fields[2]);
    // A later line for the same path replaces the earlier one.
    index[lowerAscii(fields[0])] = record;
}

void IndexLineSplitter::feed(std::string_view bytes)
{
    while (!bytes.empty()) {
        // Never 0, because pending_ is emptied as soon as it reaches the limit; so every turn
        // takes at least one byte and the loop ends.
        const size_t room = kIndexLineMaxBytes - pending_.size();
        const size_t newline = bytes.substr(0, room).find('\n');
        const size_t take = newline == std::string_view::npos ? (room < bytes.size() ? room : bytes.size())
                                                              : newline + 1;
        pending_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        // A line of 3000 bytes is delivered as pieces of 2047 and 953.
        if (newline != std::string_view::npos || pending_.size() == kIndexLineMaxBytes) {
            deliver(pending_);
            pending_.clear();
        }
    }
}

void IndexLineSplitter::finish()
{
    if (!pending_.empty())
        deliver(pending_);
    pending_.clear();
}

// Editors on Windows start a UTF-8 file with a byte-order mark; left in place it would be part of the first path.
void IndexLineSplitter::deliver(std::string_view line)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // Tested here and not in feed, where a small first piece could cut the mark in two.
    if (firstLine_ && line.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        line.remove_prefix(kByteOrderMark.size());
    firstLine_ = false;
    parseIndexLine(line, index_);
}

void parseIndexText(std::string_view text, LibraryIndex& index)
{
    IndexLineSplitter splitter(index);
    splitter.feed(text);
    splitter.finish();
}

LibraryIndex readIndexFile(const std::string& root)
{
    LibraryIndex index;
    std::FILE* file = openRegularFile(root + kIndexFileName);
    if (!file)
        return index;
    // One splitter serves all chunks, as it holds the unfinished line between two reads.
    IndexLineSplitter splitter(index);
    std::vector<char> chunk(kIndexReadChunkBytes);
    size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0)
        splitter.feed(std::string_view(chunk.data(), got));
    // A read error ends the file like its end would; the lines read so far still count.
    splitter.finish();
    std::fclose(file);
    return index;
}

} // namespace tessaline
