// Categorisation of sample files by the words in their names and folders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessaline {

// Lower-case words of letters, digits and '#'; every other byte separates words.
std::vector<std::string> tokenize(const std::string& text);

// The category of the first keyword group that one of the text's words matches (1-14), or -1.
int32_t categoryFromKeywords(const std::string& text);

// A folder named after a category (also with "s" or "es" appended) gives that category (1-15); otherwise
// the folder name's keywords decide, or -1.
int32_t categoryFromFolderName(const std::string& folderName);

// The rule that decided a file's category, for tools that explain a scan.
enum class CategoryRule { IndexFile, TopFolder, FileName, FolderPath, Other };

// The category of one scanned file, by the scanner's order of rules: the index file's category (-1 when the
// index names none), the top folder's name when byTopFolder is set, the file stem, the folder path below the
// scan root ("" in the root itself), and last "Other". Always 1-15. rule, when given, receives the deciding rule.
int32_t categoryForFile(int32_t indexCategory, const std::string& stem, const std::string& folderPath,
                        bool byTopFolder, CategoryRule* rule = nullptr);

} // namespace tessaline
