// The texts of every choice parameter, each list written once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaline {

// Describes a fixed list of texts as a borrowed pointer and a count, and declares one constant of
// that type for each choice parameter. Copying a list copies no text, so the array behind it has
// to live as long as any copy; toStrings makes independent strings for callers that need to own
// them.
struct ChoiceList {
    const char* const* texts;
    int32_t count;

    // There is no range check: i has to be from 0 to count - 1.
    const char* operator[](int32_t i) const { return texts[i]; }
    std::vector<std::string> toStrings() const { return std::vector<std::string>(texts, texts + count); }
};

namespace choices {

// Only declared here, so all users share the single definition in the source file.
extern const ChoiceList diceSources;
extern const ChoiceList pickModes;
extern const ChoiceList changeIntervals;
extern const ChoiceList octaveRanges;
extern const ChoiceList noteRates;
extern const ChoiceList voiceModes;
extern const ChoiceList filterTypes;
extern const ChoiceList lfoShapes;
extern const ChoiceList lfoSyncs;
extern const ChoiceList arpModes;
extern const ChoiceList stepTypes;
extern const ChoiceList driveTypes;
extern const ChoiceList chorusModes;
extern const ChoiceList phaserPoles;
extern const ChoiceList delayTimes;
extern const ChoiceList stripPaths;
extern const ChoiceList categories;
extern const ChoiceList fineTuneModes;
extern const ChoiceList drivePresets;
extern const ChoiceList chorusPresets;
extern const ChoiceList phaserPresets;
extern const ChoiceList delayPresets;
extern const ChoiceList reverbPresets;
extern const ChoiceList stepTapModes;
extern const ChoiceList modSources;
extern const ChoiceList modDestinations;  // shown names of the parameters the mod matrix can reach

} // namespace choices
} // namespace tessaline
