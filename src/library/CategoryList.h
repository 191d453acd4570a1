// The sixteen sound categories shared by the library, the slots and the dice.
#pragma once

#include <cstdint>

namespace tessaline {

constexpr int kNumCategories = 16;
// Category indices; "Any" (0) is a filter value only and no entry has it, "Other" (15) is the fallback.
constexpr int32_t kCategoryAny = 0;
constexpr int32_t kCategoryBass = 1;
constexpr int32_t kCategoryLead = 2;
constexpr int32_t kCategoryPluck = 3;
constexpr int32_t kCategoryPad = 4;
constexpr int32_t kCategoryKeys = 5;
constexpr int32_t kCategoryBell = 6;
constexpr int32_t kCategoryChord = 7;
constexpr int32_t kCategoryArp = 8;
constexpr int32_t kCategoryBrass = 9;
constexpr int32_t kCategoryStrings = 10;
constexpr int32_t kCategoryGuitar = 11;
constexpr int32_t kCategoryVocal = 12;
constexpr int32_t kCategorySynth = 13;
constexpr int32_t kCategoryFx = 14;
constexpr int32_t kCategoryOther = 15;

extern const char* const kCategoryNames[kNumCategories];

} // namespace tessaline
