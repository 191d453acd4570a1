// Parameter texts of the preset, of the slots' sound, root and info parameters, and the shown text of a library
// entry.
#include "instrument/Tessaline.h"

#include <cmath>

#include "dice/FactoryPresets.h"
#include "library/NoteNames.h"

namespace tessaline {
namespace {

constexpr int32_t kRootNoteOffset = 11;  // root value 1 is MIDI note 12, "C-1"

} // namespace

std::string Tessaline::entryTextLocked(int32_t entry) const
{
    if (entry < 1) return "Empty";
    if (size_t(entry) > library.entries.size()) return library.scanComplete ? "-" : "Scanning...";
    const LibraryEntry& found = library.entries[size_t(entry - 1)];
    if (found.source == "Built-in" || found.source == "My Samples") return found.name;
    return found.name + " (" + found.source + ")";
}

std::string Tessaline::entryText(int32_t entry)
{
    if (entry < 1) return "Empty";
    const std::lock_guard<std::mutex> lock(library.mutex);
    return entryTextLocked(entry);
}

bool Tessaline::parameterText(int32_t index, std::string& text)
{
    if (index == param.preset) {
        text = presetText(plainValue(index));
        return true;
    }
    for (int32_t k = 0; k < kNumSlots; ++k) {
        const SlotParams& slot = param.slots[size_t(k)];
        if (index == slot.sound) {
            const int32_t value = int32_t(std::lround(plainValue(index)));
            const int32_t category = int32_t(std::lround(plainValue(param.slotCategory[size_t(k)])));
            // One lock for the category lookup and the entry's text.
            const std::lock_guard<std::mutex> lock(library.mutex);
            // A restored file found nowhere is named, not the entry that now has the slot's number.
            if (const std::string* missing = missingPathLocked(k, value, category)) text = silentSlotText(*missing, true);
            else text = entryTextLocked(slotEntryLocked(k, value));
            return true;
        }
        if (index == slot.root) {
            const int32_t root = int32_t(std::lround(plainValue(index)));
            text = root == 0 ? std::string("Auto") : noteName(float(root + kRootNoteOffset));
            return true;
        }
        if (index == slot.info) {
            const std::lock_guard<std::mutex> lock(library.mutex);
            text = slotInfoTexts[size_t(k)].empty() ? std::string("-") : slotInfoTexts[size_t(k)];
            return true;
        }
    }
    return false;
}

} // namespace tessaline
