// The sixteen sound categories, in choice-list order.
#include "library/CategoryList.h"

namespace tessaline {

const char* const kCategoryNames[kNumCategories] = {
    "Any", "Bass", "Lead", "Pluck", "Pad", "Keys", "Bell", "Chord",
    "Arp", "Brass", "Strings", "Guitar", "Vocal", "Synth", "FX", "Other",
};

} // namespace tessaline
