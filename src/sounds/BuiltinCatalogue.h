// The catalogue of the 48 built-in sounds: name, category, length, root note and stereo widening, in one table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "library/CategoryList.h"

namespace tessaline {

struct BuiltinSoundInfo {
    const char* name;
    int32_t category;  // index into the sixteen library categories ("Bass" = 1 ... "Other" = 15)
    double length;     // seconds
    float rootNote;    // MIDI note stored as the rendered Sample's root
    bool wide;         // rendered with the slow stereo widening
};

inline constexpr uint32_t kBuiltinSoundCount = 48;

// Catalogue index = sound number - 1.
inline constexpr std::array<BuiltinSoundInfo, kBuiltinSoundCount> kBuiltinCatalogue = {{
    {"Star Pluck", 3, 1.6, 60.0f, true},
    {"Glass Bell", 6, 3.0, 60.0f, false},
    {"Chip Square", 2, 1.6, 60.0f, false},
    {"Chip Pulse 25", 2, 1.6, 60.0f, false},
    {"Chip Pulse 12", 2, 1.6, 60.0f, false},
    {"Chip Triangle", 2, 1.6, 60.0f, false},
    {"Kalimba", 3, 1.6, 60.0f, false},
    {"Marimba", 6, 1.6, 60.0f, false},
    {"Music Box", 6, 3.0, 60.0f, false},
    {"Comet EP", 5, 1.6, 60.0f, false},
    {"Soft Keys", 5, 1.6, 60.0f, false},
    {"Vapor Stab", 7, 2.4, 60.0f, true},
    {"Hyper Pluck", 3, 1.6, 60.0f, true},
    {"Koto", 3, 1.6, 60.0f, false},
    {"Nylon", 11, 1.6, 60.0f, false},
    {"Vox Ah", 12, 1.6, 60.0f, false},
    {"Bass Pluck", 1, 1.6, 60.0f, false},
    {"Sub Boop", 1, 1.2, 60.0f, false},
    {"Steel Pan", 6, 1.6, 60.0f, false},
    {"Nebula Bell", 6, 3.0, 60.0f, true},
    {"Celesta", 6, 3.0, 60.0f, false},
    {"Organ Blip", 5, 1.6, 60.0f, false},
    {"Brass Stab", 9, 1.6, 60.0f, false},
    {"Laser Zap", 14, 1.6, 60.0f, false},
    {"Sync Lead", 2, 1.6, 60.0f, false},
    {"Saturn Bell", 6, 3.0, 60.0f, false},
    {"Wood Flute", 2, 1.6, 60.0f, false},
    {"Pixel Arp", 8, 1.6, 60.0f, false},
    {"Moon Harp", 3, 1.6, 60.0f, false},
    {"Quasar Chord", 7, 2.4, 60.0f, true},
    {"Dream Piano", 5, 2.4, 60.0f, false},
    {"Orbit Blip", 14, 1.6, 60.0f, false},
    {"808 Boom", 1, 2.6, 36.0f, false},
    {"808 Punch", 1, 1.6, 36.0f, false},
    {"808 Dirty", 1, 2.6, 36.0f, false},
    {"Sub Bass", 1, 1.8, 36.0f, false},
    {"Reese Bass", 1, 1.8, 36.0f, false},
    {"Acid Bass", 1, 1.8, 48.0f, false},
    {"Chip Bass", 1, 1.8, 36.0f, false},
    {"Grand Piano", 5, 3.2, 60.0f, true},
    {"Lo-fi Piano", 5, 3.2, 60.0f, true},
    {"Toy Piano", 5, 1.8, 60.0f, false},
    {"Tubular Bell", 6, 4.5, 60.0f, true},
    {"Crystal Bell", 6, 3.0, 60.0f, true},
    {"Bright Pluck", 3, 1.8, 60.0f, false},
    {"Chip Lead", 2, 1.8, 60.0f, false},
    {"Chip Arp Major", 8, 1.8, 60.0f, false},
    {"Chip Bell", 6, 1.8, 60.0f, true},
}};

// What an index past the catalogue renders: a silent 1.8 s sound at root 60, named after the last entry.
inline constexpr BuiltinSoundInfo kBuiltinOutOfRange = {kBuiltinCatalogue[kBuiltinSoundCount - 1].name, kCategoryOther,
                                                       1.8, 60.0f, false};

inline constexpr const BuiltinSoundInfo& builtinSoundInfo(uint32_t index) {
    return index < kBuiltinSoundCount ? kBuiltinCatalogue[index] : kBuiltinOutOfRange;
}

// The category column, indexed by catalogue index.
inline constexpr std::array<int32_t, kBuiltinSoundCount> builtinSoundCategory = [] {
    std::array<int32_t, kBuiltinSoundCount> categories{};
    for (uint32_t i = 0; i < kBuiltinSoundCount; ++i) categories[i] = kBuiltinCatalogue[i].category;
    return categories;
}();

// Category of a built-in sound by catalogue index; "Other" for any index past the catalogue.
inline constexpr int32_t builtinCategoryOf(uint32_t index) {
    return index < kBuiltinSoundCount ? builtinSoundCategory[index] : kCategoryOther;
}

// The 48 names in catalogue order; built once on first use (safe when threads race) and kept for the process.
const std::vector<std::string>& builtinSoundNames();

} // namespace tessaline
