// Restored slot paths: which library entry a saved path names now, and what a file slot with no sound says.
#include "instrument/Tessaline.h"

#include <algorithm>
#include <cmath>

#include "library/RegularFile.h"
#include "library/SavedPath.h"
#include "library/WaveReader.h"

namespace tessaline {

std::string silentSlotText(const std::string& path, bool missing)
{
    if (path.empty()) return std::string();
    return (missing || fileIsAbsent(path) ? "Missing: " : "Unreadable: ") + fileStem(path);
}

int32_t Tessaline::findRestoredEntry(int32_t slot, const std::string& path)
{
    const size_t i = size_t(slot);
    const int32_t v = int32_t(std::lround(plainValue(param.slots[i].sound)));
    const int32_t c = std::clamp(int32_t(std::lround(plainValue(param.slotCategory[i]))), 0, kNumCategories - 1);
    const std::lock_guard<std::mutex> lock(library.mutex);
    // The slot's own parameters, as the state stored them, tell entries with the same path apart.
    return findSavedPath(path, library.entries, library.entryForLocked(c, v), c);
}

const std::string* Tessaline::missingPathLocked(int32_t slot, int32_t soundValue, int32_t categoryValue) const
{
    const MissingFile& missing = missingFiles[size_t(slot)];
    if (missing.path.empty() || missing.soundValue != soundValue || missing.categoryValue != categoryValue)
        return nullptr;
    return &missing.path;
}

} // namespace tessaline
