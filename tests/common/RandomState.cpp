// Random states through the VST interface alone, and the polls that wait for the worker.
#include "common/RandomState.h"

#include "common/ChunkView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <thread>

namespace tessaline::test {
namespace {

// Category names 1 to 14: every category but "Any" and "Other", which the fixture files are in.
const char* const kOtherCategories[] = {"Bass",  "Lead",    "Pluck",  "Pad",   "Keys",  "Bell", "Chord",
                                        "Arp",   "Brass",   "Strings", "Guitar", "Vocal", "Synth", "FX"};

// The distribution includes both ends, so 0, 1 and a sixteenth each come up once in ten draws and
// the uniform range takes the other seven. The ends get cases of their own because a uniform draw
// would hardly ever hit them.
float randomValue(std::mt19937& rng)
{
    switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
    case 0: return 0.0f;
    case 1: return 1.0f;
    case 2: return float(std::uniform_int_distribution<int>(0, 16)(rng)) / 16.0f;  // exact binary fractions
    default: return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
    }
}

// An id the chunk does not hold reads as 0, which writeRandomState would take as category "Any" or
// as no file entry.
float plainOf(const ChunkView& view, const std::string& id)
{
    const ChunkEntry* e = view.find(id);
    return e ? e->plain() : 0.0f;
}

} // namespace

uint32_t floatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Shown names count slots from 1 while the vectors count from 0: "S1 Sound" lands in sounds[0].
// Both vectors must stay in slot order, since writeRandomState indexes them by slot.
SlotTargets findSlotTargets(PluginHost& host)
{
    SlotTargets t;
    for (int s = 1; s <= kStateSlots; ++s) {
        char name[32];
        std::snprintf(name, sizeof name, "S%d Sound", s);
        t.sounds.push_back(host.findParameter(name));
        std::snprintf(name, sizeof name, "S%d Category", s);
        t.categories.push_back(host.findParameter(name));
    }
    return t;
}

std::vector<std::string> writeRandomState(PluginHost& host, std::mt19937& rng, const SlotTargets& slots,
                                          const FixtureLibrary& library)
{
    std::vector<int32_t> order(size_t(host.numParams()));
    std::iota(order.begin(), order.end(), 0);
    // A shuffled list of indices writes each parameter exactly once, while a slot's category and
    // sound may arrive either way round.
    std::shuffle(order.begin(), order.end(), rng);
    for (int32_t i : order) host.setParameter(i, randomValue(rng));

    // The slots as the random values left them, read from the state itself.
    ChunkView view;
    std::string reason;
    // This has to follow the random writes, as the loop judges each slot by what they left. One
    // reading serves all slots, because each pass writes only its own slot's parameters and looks
    // up only its own ids.
    readChunk(host.getChunk(), view, reason);
    const int files = int(library.paths.size());
    std::vector<std::string> paths(kStateSlots);
    for (int s = 0; s < kStateSlots; ++s) {
        const size_t k = size_t(s);
        // About one slot in three gets a file. With an empty library the first test fails and no
        // slot does. Two slots may draw the same file.
        if (files > 0 && std::uniform_int_distribution<int>(0, 2)(rng) == 0) {
            const int file = std::uniform_int_distribution<int>(0, files - 1)(rng);
            host.string2parameter(slots.categories[k], "Any");
            // Built-in sounds are entries 1 to 48, so file 0 is entry 49 and file 3 is entry 52.
            // This holds only while library.paths is in scan order.
            host.string2parameter(slots.sounds[k], std::to_string(kBuiltinSounds + 1 + file));
            paths[k] = library.paths[size_t(file)];
            continue;
        }
        char id[32];
        std::snprintf(id, sizeof id, "s%d_category", s + 1);
        const long category = std::lround(plainOf(view, id));
        std::snprintf(id, sizeof id, "s%d_sound", s + 1);
        const long sound = std::lround(plainOf(view, id));
        // A slot not given a file may still have landed on one by chance, and its expected path is
        // "". Category 15 is swapped for one of the fourteen others. Under category 0 only the
        // file entries matter: with 5 files, sounds 49 to 53.
        if (category == 15)  // "Other" lists the files
            host.string2parameter(slots.categories[k],
                                  kOtherCategories[std::uniform_int_distribution<int>(0, 13)(rng)]);
        else if (category == 0 && sound > kBuiltinSounds && sound <= kBuiltinSounds + files)
            host.setParameter(slots.sounds[k], 0.75f);  // an entry number past the library
    }
    return paths;
}

// The state is checked before the clock, so even a wait of 0 seconds looks once. All slots must
// match in the same reading; a slot that is right only for a moment while another is still loading
// does not count. The steady clock keeps changes of the system time out of the deadline.
bool waitForSlotPaths(PluginHost& host, const std::vector<std::string>& paths, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (slotPaths(host.getChunk()) == paths) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Entries are compared before their counts, so a chunk with an entry missing in the middle is
// reported at the place where the two part. Equal chunks give "no difference", not an empty
// string.
std::string chunkDifference(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual)
{
    ChunkView a, b;
    std::string reason;
    if (!readChunk(expected, a, reason)) return "the first chunk is unreadable: " + reason;
    if (!readChunk(actual, b, reason)) return "the second chunk is unreadable: " + reason;
    if (a.version != b.version) return "versions differ";
    for (size_t i = 0; i < std::min(a.entries.size(), b.entries.size()); ++i) {
        const ChunkEntry &x = a.entries[i], &y = b.entries[i];
        // Bits are compared instead of floats, so 0 and -0 differ and a NaN equals itself when its
        // bits agree.
        if (x.id != y.id || x.plainBits != y.plainBits || x.normalisedBits != y.normalisedBits) {
            char text[256];
            // Nine significant digits are enough to tell any two different floats apart in the
            // message. snprintf cuts a text too long for the buffer.
            std::snprintf(text, sizeof text, "entry %zu: %s plain %.9g normalised %.9g, then %s plain %.9g "
                          "normalised %.9g", i, x.id.c_str(), double(x.plain()), double(x.normalised()),
                          y.id.c_str(), double(y.plain()), double(y.normalised()));
            return text;
        }
    }
    if (a.entries.size() != b.entries.size()) return "entry counts differ";
    // Running to the longer list lets a slot that one chunk lacks show as "(none)", distinct from
    // a slot whose path is empty.
    for (size_t s = 0; s < std::max(a.paths.size(), b.paths.size()); ++s) {
        const std::string x = s < a.paths.size() ? a.paths[s] : "(none)";
        const std::string y = s < b.paths.size() ? b.paths[s] : "(none)";
        if (x != y) return "slot " + std::to_string(s + 1) + " path \"" + x + "\", then \"" + y + "\"";
    }
    // The last check is on the raw bytes, for differences the parsed views do not show.
    return expected == actual ? "no difference" : "the bytes differ outside the entries and paths";
}

} // namespace tessaline::test
