// The instrument's sample library: slot texts, file slots, restored paths, pending saves and retired samples.
#include "unit/instrument/TessalineEffect.h"

#include "common/TempTree.h"
#include "library/CategoryList.h"
#include "sounds/BuiltinCatalogue.h"
#include "unit/library/WaveFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cstring>
#include <thread>

namespace {

using namespace tessaline;
using testing_instrument::TessalineEffect;
using test::eventually;
using test::TempTree;

// Drives a complete plug-in with its worker thread and checks how slots find, load, save and
// release their sounds. Tests write a slot's category and sound, the worker loads the sample, and
// the results are read back as display texts or as bytes of a saved chunk. Since loading happens
// on another thread, outcomes are polled with eventually(). State shared with the worker is mostly
// read under libraryMutex or while parkWorker() holds the worker still. File entries are added by
// hand after the worker's own scan, so their entry numbers are predictable.
constexpr int32_t kFirstFile = int32_t(kBuiltinSoundCount) + 1;  // entry number of the first file

// The plug-in returns a pointer to its own memory and the size, so the bytes are copied out before
// another save can change them.
std::vector<uint8_t> chunkOf(const TessalineEffect& fx)
{
    void* address = nullptr;
    const intptr_t size = fx.dispatch(vst::effGetChunk, 0, 0, &address);
    const auto* bytes = static_cast<const uint8_t*>(address);
    return std::vector<uint8_t>(bytes, bytes + size);
}

// Sets a parameter entry's plain value in a chunk; its stored position becomes invalid, so the plain value counts.
void setChunkEntry(std::vector<uint8_t>& chunk, const std::string& id, float plain)
{
    const float unusable = -1.0f;
    // An entry is a length byte, the id, four bytes of plain value and four of position. The
    // search tries each offset after the first 12 bytes, and the bound keeps all of that inside
    // the chunk. Comparing the length byte as well stops an id from matching the tail or the start
    // of a longer one.
    for (size_t p = 12; p + 1 + id.size() + 8 <= chunk.size(); ++p) {
        if (chunk[p] != id.size() || std::memcmp(chunk.data() + p + 1, id.data(), id.size()) != 0) continue;
        std::memcpy(chunk.data() + p + 1 + id.size(), &plain, 4);
        std::memcpy(chunk.data() + p + 1 + id.size() + 4, &unusable, 4);
        return;
    }
    ADD_FAILURE() << id << " is not in the chunk";
}

// Index 0 asks for the whole bank in VST 2. The cast is needed only because the dispatcher takes a
// non-const pointer.
void load(const TessalineEffect& fx, const std::vector<uint8_t>& bytes)
{
    fx.dispatch(vst::effSetChunk, 0, intptr_t(bytes.size()), const_cast<uint8_t*>(bytes.data()));
}

// Paths are stored as plain bytes, so a simple search tells whether a save names a given file.
bool chunkNames(const std::vector<uint8_t>& chunk, const std::string& path)
{
    return std::search(chunk.begin(), chunk.end(), path.begin(), path.end()) != chunk.end();
}

// Waits for the worker's own (empty) scan, then appends file entries as a scan would have.
void addEntries(const TessalineEffect& fx, const std::vector<LibraryEntry>& entries)
{
    Tessaline& t = fx.instrument();
    ASSERT_TRUE(eventually([&] {
        const std::lock_guard<std::mutex> lock(t.library.mutex);
        return t.library.scanComplete;
    }));
    const std::lock_guard<std::mutex> lock(t.library.mutex);
    for (const LibraryEntry& e : entries) t.library.entries.push_back(e);
    t.rebuildCategoryLists();
}

LibraryEntry fileEntry(const std::string& path, const std::string& name, int32_t category, const std::string& source = "My Samples")
{
    return LibraryEntry{path, name, source, category, -1.0f};
}

std::string info(const TessalineEffect& fx, int slot) { return fx.text(vst::effGetParamDisplay, fx.instrument().param.slots[slot].info); }
std::string sound(const TessalineEffect& fx, int slot) { return fx.text(vst::effGetParamDisplay, fx.instrument().param.slots[slot].sound); }

// One second of a 220 Hz tone, which the loader detects as A2 (MIDI 57).
std::vector<uint8_t> toneFile() { return test::floatWave({test::sineTone(220.0, 44100.0, 44100)}, 44100); }

// Files on disk and the entries that name them. The tree is declared first because members are
// built in order and the files are written into it; it is also destroyed last. Broken.wav has the
// start of a wave file but no usable content. On an otherwise empty file list, addTo() numbers the
// entries kFirstFile for Tone, then + 1 for Broken, + 2 for Low and + 3 for Kick. Kick.wav is
// never written, as only its text is used.
struct Library {
    TempTree tree;
    std::string tone = tree.file("Tone.wav", toneFile());
    std::string broken = tree.file("Broken.wav", std::string("RIFF....WAVEjunk"));
    std::string bass = tree.file("Bass/Low.wav", toneFile());

    void addTo(const TessalineEffect& fx) const
    {
        addEntries(fx, {fileEntry(tone, "Tone", kCategoryLead), fileEntry(broken, "Broken", kCategoryLead),
                        fileEntry(bass, "Low", kCategoryBass), fileEntry("/p/Kick.wav", "Kick", kCategoryOther, "Pool: Drums")});
    }
};

TEST(SampleLibrary, SlotTexts)
{
    const TessalineEffect fx;
    Tessaline& t = fx.instrument();
    Library library;
    library.addTo(fx);
    const int32_t bassCount = int32_t(t.library.categoryLists[kCategoryBass].size());

    struct Case {
        const char* what;
        int slot;
        int32_t category;
        int32_t value;
        const char* text;
    };
    const Case cases[] = {
        {"no sound", 0, kCategoryAny, 0, "Empty"},
        {"first built-in sound", 0, kCategoryAny, 1, kBuiltinCatalogue[0].name},
        {"a file of My Samples", 1, kCategoryAny, kFirstFile, "Tone"},
        {"a pool's file", 2, kCategoryAny, kFirstFile + 3, "Kick (Pool: Drums)"},
        {"past the library after the scan", 3, kCategoryAny, 4000, "-"},
        {"the last of a category list", 4, kCategoryBass, bassCount, "Low"},
        {"past a category list", 4, kCategoryBass, bassCount + 1, "Empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t.setParameterPlain(t.param.slotCategory[c.slot], float(c.category));
        t.setParameterPlain(t.param.slots[c.slot].sound, float(c.value));
        EXPECT_EQ(sound(fx, c.slot), c.text);
    }
    {
        const std::lock_guard<std::mutex> lock(t.library.mutex);
        t.library.scanComplete = false;  // as before the worker's scan is done
    }
    EXPECT_EQ(sound(fx, 3), "Scanning...");
    {
        const std::lock_guard<std::mutex> lock(t.library.mutex);
        t.library.scanComplete = true;
    }

    const std::pair<float, const char*> roots[] = {{0, "Auto"}, {1, "C-1"}, {49, "C3"}, {58, "A3"}, {108, "B7"}};
    for (const auto& [value, text] : roots) {
        t.setParameterPlain(t.param.slots[5].root, value);
        EXPECT_EQ(fx.text(vst::effGetParamDisplay, t.param.slots[5].root), text);
    }
    t.setParameterPlain(t.param.slots[6].sound, 0.0f);
    EXPECT_TRUE(eventually([&] { return info(fx, 6) == "-"; }));
}

TEST(SampleLibrary, FileSlotPlaysItsFileAndKeepsItsPathWhenALoadFails)
{
    const TessalineEffect fx;
    Tessaline& t = fx.instrument();
    Library library;
    library.addTo(fx);

    t.setParameterPlain(t.param.slotCategory[0], float(kCategoryAny));
    t.setParameterPlain(t.param.slots[0].sound, float(kFirstFile));
    EXPECT_TRUE(eventually([&] { return info(fx, 0) == "A2  1.0s  Lead"; })) << info(fx, 0);
    EXPECT_TRUE(chunkNames(chunkOf(fx), library.tone));

    // By category: the first Bass file.
    t.setParameterPlain(t.param.slotCategory[1], float(kCategoryBass));
    t.setParameterPlain(t.param.slots[1].sound, float(t.library.categoryLists[kCategoryBass].size()));
    EXPECT_TRUE(eventually([&] { return info(fx, 1) == "A2  1.0s  Bass"; })) << info(fx, 1);

    // A file that does not decode leaves the slot silent but still named in a save, and says so.
    t.setParameterPlain(t.param.slotCategory[2], float(kCategoryAny));
    t.setParameterPlain(t.param.slots[2].sound, float(kFirstFile + 1));
    EXPECT_TRUE(eventually([&] { return info(fx, 2) == "Unreadable: Broken"; })) << info(fx, 2);
    EXPECT_TRUE(chunkNames(chunkOf(fx), library.broken));
    {
        const auto parked = fx.parkWorker();
        EXPECT_EQ(t.engine.slotSample[2].load(), nullptr);
    }
    // Once the file is good, asking for the same sound again loads it.
    library.tree.file("Broken.wav", toneFile());
    t.setParameterPlain(t.param.slots[2].sound, float(kFirstFile + 1));
    EXPECT_TRUE(eventually([&] { return info(fx, 2) == "A2  1.0s  Lead"; })) << info(fx, 2);
}

TEST(SampleLibrary, StateRestoresFileSlotsByPath)
{
    Library library;
    std::vector<uint8_t> chunk;
    {
        const TessalineEffect source;
        Tessaline& s = source.instrument();
        library.addTo(source);
        s.setParameterPlain(s.param.slotCategory[0], float(kCategoryAny));
        s.setParameterPlain(s.param.slots[0].sound, float(kFirstFile));
        s.setParameterPlain(s.param.slotCategory[1], float(kCategoryBass));
        s.setParameterPlain(s.param.slots[1].sound, float(s.library.categoryLists[kCategoryBass].size()));
        s.setParameterPlain(s.param.slotCategory[2], float(kCategoryAny));
        s.setParameterPlain(s.param.slots[2].sound, float(kFirstFile + 2));  // the bass file, by number
        ASSERT_TRUE(eventually([&] {
            const std::vector<uint8_t> c = chunkOf(source);
            // Every slot's own file loaded: the first factory preset's sounds show other texts until then.
            return chunkNames(c, library.tone) && chunkNames(c, library.bass) && info(source, 0) == "A2  1.0s  Lead" &&
                   info(source, 1) == "A2  1.0s  Bass" && info(source, 2) == "A2  1.0s  Bass";
        }));
        chunk = chunkOf(source);
    }

    // The new instance has one more Bass entry before ours and the bass file in a Keys slot: the positions
    // follow the library, not the stored numbers.
    const TessalineEffect fx;
    Tessaline& t = fx.instrument();
    addEntries(fx, {fileEntry("/elsewhere/Other Bass.wav", "Other Bass", kCategoryBass)});
    library.addTo(fx);
    // Slot 3's category is "Keys" in the state itself, so no write races the worker's restore.
    setChunkEntry(chunk, "s3_category", float(kCategoryKeys));
    load(fx, chunk);
    EXPECT_TRUE(eventually([&] { return info(fx, 0) == "A2  1.0s  Lead" && info(fx, 1) == "A2  1.0s  Bass"; }));
    EXPECT_EQ(t.plainValue(t.param.slots[0].sound), float(kFirstFile + 1));
    EXPECT_EQ(t.plainValue(t.param.slotCategory[1]), float(kCategoryBass));
    EXPECT_EQ(sound(fx, 1), "Low");
    EXPECT_TRUE(eventually([&] { return t.plainValue(t.param.slotCategory[2]) == float(kCategoryAny); }));
    EXPECT_EQ(sound(fx, 2), "Low");

    // A path the library no longer holds leaves the parameters as the chunk set them and the slot silent, the
    // path kept for the next save.
    const TessalineEffect gone;
    addEntries(gone, {});
    load(gone, chunk);
    Tessaline& g = gone.instrument();
    const float stored = g.plainValue(g.param.slots[0].sound);
    EXPECT_TRUE(eventually([&] {
        const auto parked = gone.parkWorker();
        return g.pendingPaths[0].empty();
    }));
    EXPECT_EQ(g.plainValue(g.param.slots[0].sound), stored);
    EXPECT_TRUE(eventually([&] { return info(gone, 0) == "Missing: Tone"; })) << info(gone, 0);
    EXPECT_EQ(sound(gone, 0), "Missing: Tone");
    EXPECT_TRUE(chunkNames(chunkOf(gone), library.tone));
    {
        const auto parked = gone.parkWorker();
        EXPECT_EQ(g.engine.slotSample[0].load(), nullptr);
    }
}

// A restored file found nowhere keeps its slot silent while the slot's sound and category still select it,
// whoever writes them; a new selection or a new state ends it.
TEST(SampleLibrary, MissingFileKeepsItsSlotSilentUntilTheSlotChanges)
{
    Library library;
    const std::string third = library.tree.file("Third.wav", toneFile());
    auto chunkWithSlot1On = [&](const std::vector<LibraryEntry>& entries, int32_t sound) {
        const TessalineEffect source;
        Tessaline& s = source.instrument();
        addEntries(source, entries);
        s.setParameterPlain(s.param.slotCategory[0], float(kCategoryAny));
        s.setParameterPlain(s.param.slots[0].sound, float(sound));
        EXPECT_TRUE(eventually([&] {
            const auto parked = source.parkWorker();
            return (s.slotReloadMask.load() & 1u) == 0 && s.loadedSoundValues[0] == sound;
        }));
        return chunkOf(source);
    };
    const std::vector<uint8_t> chunk = chunkWithSlot1On(
        {fileEntry(library.tone, "Tone", kCategoryLead), fileEntry(library.broken, "Broken", kCategoryLead),
         fileEntry(library.bass, "Low", kCategoryBass)}, kFirstFile + 2);
    ASSERT_TRUE(chunkNames(chunk, library.bass));
    // The same number with no path: a state whose slot was past its library.
    const std::vector<uint8_t> pathless = chunkWithSlot1On({}, kFirstFile + 2);

    // Here the bass file is gone and its number selects another file.
    const TessalineEffect fx;
    Tessaline& t = fx.instrument();
    addEntries(fx, {fileEntry(library.tone, "Tone", kCategoryLead), fileEntry(library.broken, "Broken", kCategoryLead),
                    fileEntry(third, "Third", kCategoryLead)});
    auto served = [&] {
        EXPECT_TRUE(eventually([&] {
            const auto parked = fx.parkWorker();
            return (t.slotReloadMask.load() & 1u) == 0 && t.pendingPaths[0].empty();
        }));
    };
    auto silent = [&] {
        const auto parked = fx.parkWorker();
        return t.engine.slotSample[0].load() == nullptr && info(fx, 0) == "Missing: Low" &&
               sound(fx, 0) == "Missing: Low" && chunkNames(chunkOf(fx), library.bass);
    };
    struct Case {
        const char* what;
        std::function<void()> write;
        bool staysSilent;
    };
    const Case cases[] = {
        {"the same sound written", [&] { t.setParameterPlain(t.param.slots[0].sound, float(kFirstFile + 2)); }, true},
        {"the same category written", [&] { t.setParameterPlain(t.param.slotCategory[0], float(kCategoryAny)); }, true},
        {"the number chosen again after another", [&] {
             t.setParameterPlain(t.param.slots[0].sound, float(kFirstFile));
             EXPECT_TRUE(eventually([&] { return info(fx, 0) == "A2  1.0s  Lead"; }));
             t.setParameterPlain(t.param.slots[0].sound, float(kFirstFile + 2));
         }, false},
        {"another state with the same number and no path", [&] { load(fx, pathless); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(fx, chunk);
        ASSERT_TRUE(eventually(silent)) << info(fx, 0);
        c.write();
        served();
        if (c.staysSilent) {
            EXPECT_TRUE(silent());
        } else {
            // The slot's number now selects the third file, and that is what it plays.
            EXPECT_TRUE(eventually([&] { return info(fx, 0) == "A2  1.0s  Lead" && sound(fx, 0) == "Third"; }))
                << info(fx, 0);
            EXPECT_FALSE(chunkNames(chunkOf(fx), library.bass));
        }
    }
}

TEST(SampleLibrary, PendingPathIsSavedUntilSomethingElseTakesTheSlot)
{
    Library library;
    const TessalineEffect fx;
    Tessaline& t = fx.instrument();
    library.addTo(fx);
    t.setParameterPlain(t.param.slotCategory[0], float(kCategoryAny));
    t.setParameterPlain(t.param.slots[0].sound, float(kFirstFile));
    ASSERT_TRUE(eventually([&] { return chunkNames(chunkOf(fx), library.tone); }));
    const std::vector<uint8_t> chunk = chunkOf(fx);

    struct Case {
        const char* what;
        std::function<void()> after;  // runs while the restore waits
        bool restored;
    };
    // Each action runs after the state is loaded but before the worker can act on it. The flag
    // says whether the path should survive that action, both in the next save and in the slot.
    const Case cases[] = {
        {"nothing else happens", [] {}, true},
        {"the host writes the sound", [&] { fx.effect->setParameter(fx.effect, t.param.slots[0].sound, 0.0f); }, false},
        {"a program change", [&] { fx.dispatch(vst::effSetProgram, 0, 0); }, false},
        {"another state without paths", [&] {
             const TessalineEffect other;
             load(fx, chunkOf(other));
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts a built-in sound in the slot first. Were the tone still there from the previous
        // case, the checks after the load could pass without any restore.
        t.setParameterPlain(t.param.slots[0].sound, 2.0f);
        ASSERT_TRUE(eventually([&] { return !chunkNames(chunkOf(fx), library.tone); }));
        {
            // Has to end with this block: the waits below need the worker running again to finish
            // the restore.
            const auto parked = fx.parkWorker();  // the worker waits as it would during a long start-up scan
            load(fx, chunk);
            EXPECT_TRUE(chunkNames(chunkOf(fx), library.tone));
            c.after();
            // Still parked, so the answer can come only from the pending path and not from a
            // sample that was loaded.
            EXPECT_EQ(chunkNames(chunkOf(fx), library.tone), c.restored);
        }
        // Both conditions are needed: no path waiting, and no reload request for slot 1 left in
        // bit 0. The text is checked only after that.
        EXPECT_TRUE(eventually([&] {
            const auto parked = fx.parkWorker();
            return t.pendingPaths[0].empty() && (t.slotReloadMask.load() & 1u) == 0;
        }));
        // Compares two truths, so in the cases without a restore the slot must show something
        // other than the tone.
        EXPECT_TRUE(eventually([&] { return (info(fx, 0) == "A2  1.0s  Lead") == c.restored; })) << info(fx, 0);
    }
}

// A host that reads the whole state when it is asked to redraw, as some do.
std::atomic<int> redrawsServed{0};
// Calls back into the plug-in from inside its own redraw request. If the worker asked while
// holding a lock that saving needs, this would block and the test would fail or hang. The null
// check covers calls that come without an effect.
intptr_t stateReadingHost(vst::AEffect* effect, int32_t opcode, int32_t, intptr_t, void*, float)
{
    if (opcode == vst::audioMasterVersion) return 2400;
    if (opcode == vst::audioMasterUpdateDisplay && effect != nullptr) {
        void* address = nullptr;
        effect->dispatcher(effect, vst::effGetChunk, 0, 0, &address, 0.0f);
        redrawsServed.fetch_add(1);
    }
    return 0;
}

TEST(SampleLibrary, RedrawIsAskedWithoutTheWorkersLock)
{
    const TessalineEffect fx([] { return static_cast<mpc::Plugin*>(new Tessaline); }, stateReadingHost);
    Tessaline& t = fx.instrument();
    // The counter is global and may have moved already during start-up, so only growth from here
    // on is counted.
    const int before = redrawsServed.load();
    t.setParameterPlain(t.param.slotCategory[0], float(kCategoryAny));
    t.setParameterPlain(t.param.slots[0].sound, 7.0f);
    EXPECT_TRUE(eventually([&] { return redrawsServed.load() > before; }));
    t.setParameterPlain(t.param.slots[0].sound, 8.0f);
    // A second load with a further redraw shows that the worker carried on after the first request
    // was served.
    EXPECT_TRUE(eventually([&] { return info(fx, 0) != "-" && redrawsServed.load() > before + 1; }));
}

// A replaced sample is freed as soon as no processing call can pick it up: at once while the host does not
// process (no block has to finish first), and after the call running as it left its slot has returned.
TEST(SampleLibrary, RetiredSampleIsFreedOnceNoCallCanPickItUp)
{
    TessalineEffect fx;
    Tessaline& t = fx.instrument();
    Library library;
    library.addTo(fx);
    fx.resume();
    t.setParameterPlain(t.param.slotCategory[7], float(kCategoryAny));
    auto loadFile = [&] {
        t.setParameterPlain(t.param.slots[7].sound, float(kFirstFile));
        EXPECT_TRUE(eventually([&] { return info(fx, 7) == "A2  1.0s  Lead"; }));
        const auto parked = fx.parkWorker();
        return std::weak_ptr<const Sample>(t.slotSamples[7]);
    };

    const std::weak_ptr<const Sample> idle = loadFile();
    t.setParameterPlain(t.param.slots[7].sound, 3.0f);
    EXPECT_TRUE(eventually([&] { return idle.expired(); }));  // no block processed meanwhile

    const std::weak_ptr<const Sample> reachable = loadFile();
    {
        const ProcessingScope call(t.processingEdges);  // a processing call in progress
        t.setParameterPlain(t.param.slots[7].sound, 3.0f);
        ASSERT_TRUE(eventually([&] { return info(fx, 7) != "A2  1.0s  Lead"; }));
        const auto parked = fx.parkWorker();  // the pass that replaced it is over
        EXPECT_FALSE(reachable.expired());
    }
    EXPECT_TRUE(eventually([&] { return reachable.expired(); }));
}

// Texts are read on the control thread while the worker loads files and built-in sounds into the slots.
TEST(SampleLibrary, TextsWhileTheWorkerLoads)
{
    const TessalineEffect fx;
    Tessaline& t = fx.instrument();
    Library library;
    std::atomic<bool> done{false};
    // Started before the files are added, so the texts are also read while the entry list and the
    // category lists grow. It uses the instance and the flag by reference, so it must be joined
    // before they go out of scope.
    std::thread reader([&] {
        while (!done.load())
            for (int slot = 0; slot < 8; ++slot) {
                EXPECT_FALSE(sound(fx, slot).empty());
                EXPECT_FALSE(info(fx, slot).empty());
            }
    });
    library.addTo(fx);
    // Forty rounds over eight slots change each slot five times, switching between a file and
    // built-in numbers.
    for (int round = 0; round < 40; ++round) {
        const int slot = round % 8;
        t.setParameterPlain(t.param.slotCategory[slot], float(round % 3 == 0 ? kCategoryLead : kCategoryAny));
        t.setParameterPlain(t.param.slots[slot].sound, float(round % 2 == 0 ? kFirstFile : round + 1));
        // The short pause gives the worker time to start loads between writes; without it the
        // requests for a slot would mostly merge into one.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Setting the flag before joining is what ends the reader's loop; in the other order join()
    // would wait forever.
    done.store(true);
    reader.join();
}

} // namespace
