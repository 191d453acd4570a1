// The keyword groups that map words in sample names to categories, in priority order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessaline {

struct KeywordGroup {
    int32_t category;
    std::vector<std::string> keywords; // lower-case ASCII
};

// Built once on first use (thread-safe) and constant afterwards.
const std::vector<KeywordGroup>& keywordTable();

} // namespace tessaline
