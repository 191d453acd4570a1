// Categorisation of sample files by the words in their names and folders.
#include "library/Categorise.h"

#include "library/CategoryList.h"
#include "library/KeywordTable.h"

namespace tessaline {

namespace {

// Sorts a sample into a category by the words in its name and folders. tokenize cuts text into
// lower-case words, categoryFromKeywords tries them against the keyword table, and
// categoryFromFolderName tries the category names themselves before the keywords. categoryForFile
// chains these behind the index file's category and stops at the first source that answers; -1
// from any step means that the next one is asked.
bool isWordByte(char c)
{
    // The ranges are spelled out so that the locale has no say. Bytes above 127 separate words,
    // and '#' keeps a note such as "F#3" in one piece.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

char toLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string lowerAscii(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower)
        c = toLowerAscii(c);
    return lower;
}

// Short keywords ("sub", "ep", "fx") match whole words only; longer ones also match words that extend them
// by up to three characters ("basses", "risers"), but not compounds ("bassline").
constexpr size_t kPrefixKeywordMinLength = 4;
constexpr size_t kMaxKeywordExtension = 3;

bool wordMatches(const std::string& word, const std::string& keyword)
{
    if (word == keyword)
        return true;
    // A keyword of 4 letters such as "bass" accepts words of up to 7. compare cuts its range at
    // the end of a shorter word, which then simply differs.
    return keyword.size() >= kPrefixKeywordMinLength && word.size() <= keyword.size() + kMaxKeywordExtension
           && word.compare(0, keyword.size(), keyword) == 0;
}

} // namespace

std::vector<std::string> tokenize(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (isWordByte(c)) {
            word.push_back(toLowerAscii(c));
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    // The last word has no separator after it to push it.
    if (!word.empty())
        words.push_back(word);
    return words;
}

int32_t categoryFromKeywords(const std::string& text)
{
    const std::vector<std::string> words = tokenize(text);
    // The groups form the outer loop, so table order decides and not word order: "Piano Bass"
    // gives Bass, whose group comes before Keys.
    for (const KeywordGroup& group : keywordTable())
        for (const std::string& keyword : group.keywords)
            for (const std::string& word : words)
                if (wordMatches(word, keyword))
                    return group.category;
    return -1;
}

int32_t categoryFromFolderName(const std::string& folderName)
{
    const std::string lower = lowerAscii(folderName);
    // Starts at 1 to leave out "Any". "Others" gets 15 here and could not get it from the
    // keywords, as no group carries "Other".
    for (int32_t i = 1; i < kNumCategories; ++i) {
        const std::string category = lowerAscii(kCategoryNames[i]);
        if (lower == category || lower == category + "s" || lower == category + "es")
            return i;
    }
    return categoryFromKeywords(folderName);
}

int32_t categoryForFile(int32_t indexCategory, const std::string& stem, const std::string& folderPath,
                        bool byTopFolder, CategoryRule* rule)
{
    CategoryRule ignored;
    CategoryRule& decided = rule ? *rule : ignored;
    // Each rule is noted before it is tried, so whichever return is taken leaves the right one
    // behind.
    decided = CategoryRule::IndexFile;
    if (indexCategory >= 0)
        return indexCategory;
    decided = CategoryRule::TopFolder;
    if (byTopFolder && !folderPath.empty()) {
        // Without a '/' find gives npos and substr keeps the whole path, which is then the top
        // folder itself.
        const int32_t fromFolder = categoryFromFolderName(folderPath.substr(0, folderPath.find('/')));
        if (fromFolder >= 0)
            return fromFolder;
    }
    decided = CategoryRule::FileName;
    const int32_t fromStem = categoryFromKeywords(stem);
    if (fromStem >= 0)
        return fromStem;
    decided = CategoryRule::FolderPath;
    if (!folderPath.empty()) {
        const int32_t fromPath = categoryFromKeywords(folderPath);
        if (fromPath >= 0)
            return fromPath;
    }
    decided = CategoryRule::Other;
    return kCategoryOther;
}

} // namespace tessaline
