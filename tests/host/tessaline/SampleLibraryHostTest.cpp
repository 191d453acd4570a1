// The built plug-in in a "VST2 Plugins/Tessaline" folder with sample folders beside it, through the VST
// interface alone: what the scan lists, how file slots play and show, and how a saved project comes back.
#include "PluginHost.h"
#include "common/ChunkView.h"
#include "common/Eventually.h"
#include "common/HostTestCalls.h"
#include "common/TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace tessaline {
namespace {

using test::eventually;
using test::TempTree;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kFirstFile = 49;  // entry number of the first file, after the 48 built-in sounds
constexpr float kMaxSound = 4095.0f;
constexpr float kLastCategory = 15.0f;
constexpr int32_t kBass = 1, kKeys = 5;

void putU16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void putU32(Bytes& b, uint32_t v)
{
    putU16(b, v & 0xFFFF);
    putU16(b, v >> 16);
}
void putId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }

// The header of a 16-bit mono file at 44.1 kHz whose data chunk claims `dataBytes`.
Bytes waveHeader(uint32_t dataBytes)
{
    Bytes b;
    putId(b, "RIFF");
    putU32(b, 36 + dataBytes);
    putId(b, "WAVE");
    putId(b, "fmt ");
    putU32(b, 16);
    putU16(b, 1);
    putU16(b, 1);
    putU32(b, 44100);
    putU32(b, 88200);
    putU16(b, 2);
    putU16(b, 16);
    putId(b, "data");
    putU32(b, dataBytes);
    return b;
}

// One second of a sine tone as a complete file.
Bytes toneWave(double hz)
{
    const uint32_t frames = 44100;
    Bytes b = waveHeader(frames * 2);
    for (uint32_t i = 0; i < frames; ++i)
        putU16(b, uint16_t(int16_t(std::lround(12000.0 * std::sin(2.0 * M_PI * hz * i / 44100.0)))));
    return b;
}

// A user root R with the plug-in copied into R/VST2 Plugins/Tessaline.
struct Installation {
    TempTree tree;
    std::string plugin;

    Installation()
    {
        ::unsetenv("MPC_PLUGIN_FOLDER");
        tree.folder("VST2 Plugins/Tessaline");
        plugin = tree.path("VST2 Plugins/Tessaline/tessaline.so");
        std::filesystem::copy_file(TESSALINE_PLUGIN_PATH, plugin);
    }

    std::unique_ptr<PluginHost> load() const { return test::loadPlugin(plugin); }
};

void setSound(PluginHost& host, int slot, float value, float category = 0.0f)
{
    const std::string s = "S" + std::to_string(slot) + " ";
    host.setParameter(test::parameterIndex(host, s + "Category"), category / kLastCategory);
    host.setParameter(test::parameterIndex(host, s + "Sound"), value / kMaxSound);
}

std::string soundText(PluginHost& host, int slot) { return host.paramDisplay(test::parameterIndex(host, "S" + std::to_string(slot) + " Sound")); }
std::string infoText(PluginHost& host, int slot) { return host.paramDisplay(test::parameterIndex(host, "S" + std::to_string(slot) + " Info")); }

// The scan is over once an entry number past the library no longer shows "Scanning...".
bool scanned(PluginHost& host)
{
    setSound(host, 8, kMaxSound);
    return eventually([&] { return soundText(host, 8) != "Scanning..."; });
}

// The shown names of entries first .. first + count - 1.
std::vector<std::string> entryTexts(PluginHost& host, int32_t first, int32_t count)
{
    std::vector<std::string> out;
    for (int32_t e = first; e < first + count; ++e) {
        setSound(host, 8, float(e));
        out.push_back(soundText(host, 8));
    }
    return out;
}

struct FourRoots : Installation {
    FourRoots()
    {
        tree.file("VST2 Plugins/Tessaline/Content/Samples/Keys/Rhodes.wav", toneWave(220.0));
        tree.file("Tessaline Samples/Bass/Sub.wav", toneWave(110.0));
        tree.file("Tessaline Samples/tessaline_index.txt", std::string("bass/sub.WAV\tBass\t45\n"));
        tree.file("One Shots/Whistle Lead.wav", toneWave(440.0));
        tree.file("Samples/Pads/Warm.wav", toneWave(330.0));
        tree.file("Beats_[ProjectData]/Pads/Vocal Chop.wav", toneWave(262.0));
    }
};

TEST(SampleLibraryHost, FourRootsAndAPoolInOrderWithTheirTexts)
{
    FourRoots install;
    auto host = install.load();
    ASSERT_TRUE(host);
    ASSERT_TRUE(scanned(*host));
    EXPECT_EQ(entryTexts(*host, kFirstFile, 6),
              (std::vector<std::string>{"Rhodes", "Sub", "Whistle Lead", "Warm", "Vocal Chop (Pool: Beats)", "-"}));

    // Root, length and category of each, as the slot's info text shows once the file is loaded.
    const std::pair<int32_t, const char*> infos[] = {
        {kFirstFile, "A2  1.0s  Keys"},      // 220 Hz detected: MIDI 57
        {kFirstFile + 1, "A1  1.0s  Bass"},  // from the index file: 45
        {kFirstFile + 2, "A3  1.0s  Lead"},
        {kFirstFile + 3, "E3  1.0s  Pad"},   // the top folder "Pads" decides
        {kFirstFile + 4, "C3  1.0s  Vocal"}, // in a pool the name decides
    };
    for (const auto& [entry, text] : infos) {
        setSound(*host, 1, float(entry));
        EXPECT_TRUE(eventually([&] { return infoText(*host, 1) == text; })) << entry << ": " << infoText(*host, 1);
    }
}

// Frequency of the steady part of a rendered note, from its rising zero crossings.
double measuredHz(const std::vector<float>& out, double rate)
{
    int first = -1, last = -1, crossings = 0;
    for (size_t i = size_t(rate * 0.2); i + 1 < out.size(); ++i)
        if (out[i] <= 0.0f && out[i + 1] > 0.0f) {
            if (first < 0) first = int(i);
            last = int(i);
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * rate / double(last - first) : 0.0;
}

// Each note in a fresh instance, so that no earlier note's tail or glide reaches the measurement.
TEST(SampleLibraryHost, FileSlotPlaysAtItsRoot)
{
    FourRoots install;
    const std::pair<int, double> notes[] = {{69, 440.0}, {57, 220.0}, {76, 440.0 * std::pow(2.0, 7.0 / 12.0)}};
    for (const auto& [note, hz] : notes) {
        SCOPED_TRACE(note);
        auto host = install.load();
        ASSERT_TRUE(host);
        ASSERT_TRUE(scanned(*host));
        for (int slot = 2; slot <= 8; ++slot) setSound(*host, slot, 0.0f);
        setSound(*host, 1, float(kFirstFile + 2));  // 440 Hz, detected root A3 (MIDI 69)
        // Only slot 1 can sound once the other slots have emptied.
        ASSERT_TRUE(eventually([&] {
            for (int slot = 2; slot <= 8; ++slot)
                if (infoText(*host, slot) != "-") return false;
            return infoText(*host, 1) == "A3  1.0s  Lead";
        }));

        host->resume(44100.0, 512);
        host->queueMidi(0, 0x90, uint8_t(note), 100);
        std::vector<float> out;
        for (int block = 0; block < 40; ++block) {
            host->process(512);
            out.insert(out.end(), host->output(0), host->output(0) + 512);
        }
        // 0.2 to 0.45 s: inside the note even where the one-second file plays faster than its own rate.
        EXPECT_NEAR(measuredHz(std::vector<float>(out.begin(), out.begin() + 20000), 44100.0), hz, hz * 0.01);
    }
}

// A measured root as the library tool writes it: a fractional MIDI note and an empty category, which leaves the
// category to the names. The 110 Hz tone (MIDI 45) written a quarter tone low at 44.50 must play note 57 at
// 110 Hz times 2^(12.5/12), not at the 220 Hz its own detection would give.
TEST(SampleLibraryHost, IndexRootWithEmptyCategoryPlaysAtThatRoot)
{
    Installation install;
    install.tree.file("Tessaline Samples/Brass/Tuba Low.wav", toneWave(110.0));
    install.tree.file("Tessaline Samples/tessaline_index.txt", std::string("Brass/Tuba Low.wav\t\t44.50\n"));
    auto host = install.load();
    ASSERT_TRUE(host);
    ASSERT_TRUE(scanned(*host));
    for (int slot = 2; slot <= 8; ++slot) setSound(*host, slot, 0.0f);
    setSound(*host, 1, float(kFirstFile));
    ASSERT_TRUE(eventually([&] {
        for (int slot = 2; slot <= 8; ++slot)
            if (infoText(*host, slot) != "-") return false;
        return infoText(*host, 1) == "A1  1.0s  Brass";  // 44.5 shows as 45; the top folder gives the category
    })) << infoText(*host, 1);

    host->resume(44100.0, 512);
    host->queueMidi(0, 0x90, 57, 100);
    std::vector<float> out;
    for (int block = 0; block < 40; ++block) {
        host->process(512);
        out.insert(out.end(), host->output(0), host->output(0) + 512);
    }
    const double hz = 110.0 * std::pow(2.0, 12.5 / 12.0);
    EXPECT_NEAR(measuredHz(std::vector<float>(out.begin(), out.begin() + 20000), 44100.0), hz, hz * 0.005);
}

TEST(SampleLibraryHost, SavedFileSlotsComeBackByPath)
{
    FourRoots install;
    std::vector<uint8_t> chunk;
    {
        auto host = install.load();
        ASSERT_TRUE(host);
        ASSERT_TRUE(scanned(*host));
        setSound(*host, 1, float(kFirstFile + 2));                // "Whistle Lead" by entry number
        for (float position = 1.0f; position < 60.0f; ++position) {  // "Sub" by its place in the Bass list
            setSound(*host, 2, position, float(kBass));
            if (soundText(*host, 2) == "Sub") break;
        }
        ASSERT_EQ(soundText(*host, 2), "Sub");
        ASSERT_TRUE(eventually([&] { return infoText(*host, 1) == "A3  1.0s  Lead" && infoText(*host, 2) == "A1  1.0s  Bass"; }));
        chunk = host->getChunk();
    }

    // A new bass sample sorts before both files and before Sub in the Bass list: the numbers move, the paths
    // bring the same sounds back.
    install.tree.file("Tessaline Samples/Bass/Another.wav", toneWave(110.0));
    {
        auto host = install.load();
        ASSERT_TRUE(host);
        ASSERT_TRUE(host->setChunk(chunk));
        EXPECT_TRUE(eventually([&] { return soundText(*host, 1) == "Whistle Lead" && soundText(*host, 2) == "Sub"; }))
            << soundText(*host, 1) << " / " << soundText(*host, 2);
        EXPECT_EQ(host->paramDisplay(test::parameterIndex(*host, "S2 Category")), "Bass");
        EXPECT_TRUE(eventually([&] { return infoText(*host, 1) == "A3  1.0s  Lead"; }));
    }

    // Once the file is gone the slot keeps its stored parameters but plays nothing in the file's place, says
    // that its file is missing and still names it in a save.
    std::filesystem::remove(install.tree.path("One Shots/Whistle Lead.wav"));
    {
        auto host = install.load();
        ASSERT_TRUE(host);
        ASSERT_TRUE(host->setChunk(chunk));
        const float stored = host->getParameter(test::parameterIndex(*host, "S1 Sound"));
        ASSERT_TRUE(scanned(*host));
        EXPECT_TRUE(eventually([&] { return infoText(*host, 1) == "Missing: Whistle Lead"; })) << infoText(*host, 1);
        EXPECT_EQ(host->getParameter(test::parameterIndex(*host, "S1 Sound")), stored);
        EXPECT_EQ(soundText(*host, 1), "Missing: Whistle Lead");  // not "Sub", which has the number 51 now
        EXPECT_EQ(test::slotPaths(host->getChunk())[0], install.tree.path("One Shots/Whistle Lead.wav"));
    }
}

// A slot parameter's index by its shown name, "S<slot> <what>".
int32_t slotParam(PluginHost& host, int slot, const char* what)
{
    char name[32];
    std::snprintf(name, sizeof name, "S%d %s", slot, what);
    return test::parameterIndex(host, name);
}

// The loudest output sample over a second of one note, with only `slot` switched on.
float peakWithOnly(PluginHost& host, int slot)
{
    for (int k = 1; k <= 8; ++k) host.setParameter(slotParam(host, k, "On"), k == slot ? 1.0f : 0.0f);
    host.resume(44100.0, 512);
    host.queueMidi(0, 0x90, 60, 110);
    float peak = 0.0f;
    for (int block = 0; block < 86; ++block) {
        host.process(512);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i) peak = std::max(peak, std::fabs(host.output(c)[i]));
    }
    host.queueMidi(0, 0x80, 60, 0);
    host.process(512);
    host.suspend();
    return peak;
}

// FourRoots' files laid out again, under another root: relative path and tone of each file.
using Layout = std::vector<std::pair<std::string, double>>;

struct Machine : Installation {
    explicit Machine(const Layout& files)
    {
        for (const auto& [path, hz] : files) tree.file(path, toneWave(hz));
        tree.file("Tessaline Samples/tessaline_index.txt", std::string("bass/sub.WAV\tBass\t45\n"));
    }
};

// The five files of FourRoots, as they sit there.
const Layout kFiveFiles = {
    {"VST2 Plugins/Tessaline/Content/Samples/Keys/Rhodes.wav", 220.0}, {"Tessaline Samples/Bass/Sub.wav", 110.0},
    {"One Shots/Whistle Lead.wav", 440.0}, {"Samples/Pads/Warm.wav", 330.0},
    {"Beats_[ProjectData]/Pads/Vocal Chop.wav", 262.0}};

// A project made on one machine and opened on another, where the same files sit under another root (a pool
// one folder deeper, and a new file sorting first), where one file is gone, or where no sample folder exists.
// Found files come back, each slot on its own file; a file found nowhere leaves its slot silent, says so, and
// its path is saved again unchanged; opened again where the files are, the project is what it was.
TEST(SampleLibraryHost, ProjectOpenedWhereTheSamplesMovedOrAreMissing)
{
    FourRoots made;
    std::vector<uint8_t> chunk;
    const char* const names[] = {"Rhodes", "Sub", "Whistle Lead", "Warm", "Vocal Chop (Pool: Beats)"};
    const char* const infos[] = {"A2  1.0s  Keys", "A1  1.0s  Bass", "A3  1.0s  Lead", "E3  1.0s  Pad", "C3  1.0s  Vocal"};
    {
        auto host = made.load();
        ASSERT_TRUE(host);
        ASSERT_TRUE(scanned(*host));
        for (int slot = 1; slot <= 5; ++slot) setSound(*host, slot, float(kFirstFile - 1 + slot));
        for (float position = 1.0f; position < 60.0f && soundText(*host, 2) != "Sub"; ++position)
            setSound(*host, 2, position, float(kBass));  // slot 2 by its place in the Bass list
        for (int slot = 6; slot <= 8; ++slot) setSound(*host, slot, 0.0f);
        ASSERT_TRUE(eventually([&] {
            for (int slot = 1; slot <= 5; ++slot)
                if (infoText(*host, slot) != infos[slot - 1]) return false;
            return true;
        }));
        chunk = host->getChunk();
    }
    const std::vector<std::string> saved = test::slotPaths(chunk);

    Layout moved = {{"Tessaline Samples/Bass/Aaa.wav", 100.0}};
    for (const auto& file : kFiveFiles)
        moved.push_back({file.first[0] == 'B' ? "Work/" + file.first : file.first, file.second});
    Layout oneGone = moved;
    oneGone.erase(oneGone.begin() + 3);  // Whistle Lead
    struct Case {
        const char* what;
        Layout files;
        std::vector<bool> found;  // slots 1 to 5
    };
    const Case cases[] = {
        {"the files under another root", moved, {true, true, true, true, true}},
        {"one file removed", oneGone, {true, true, false, true, true}},
        {"no sample folder", {}, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine other(c.files);
        auto host = other.load();
        ASSERT_TRUE(host);
        ASSERT_TRUE(host->setChunk(chunk));
        std::vector<std::string> paths(8);
        std::vector<std::string> texts(5);
        for (size_t k = 0; k < 5; ++k) {
            const std::string& stored = saved[k];
            const std::string below = stored.substr(made.tree.root().size() + 1);
            paths[k] = c.found[k] ? other.tree.path(below[0] == 'B' ? "Work/" + below : below) : stored;
            const std::string stem = stored.substr(stored.rfind('/') + 1, stored.size() - stored.rfind('/') - 5);
            texts[k] = c.found[k] ? infos[k] : "Missing: " + stem;
        }
        ASSERT_TRUE(eventually([&] {
            for (int slot = 1; slot <= 5; ++slot)
                if (infoText(*host, slot) != texts[size_t(slot - 1)]) return false;
            return test::slotPaths(host->getChunk()) == paths;
        })) << test::slotPaths(host->getChunk())[0] << " / " << infoText(*host, 1);
        for (int slot = 1; slot <= 5; ++slot)
            EXPECT_EQ(soundText(*host, slot), c.found[size_t(slot - 1)] ? names[slot - 1] : texts[size_t(slot - 1)]) << slot;
        const std::vector<uint8_t> resaved = host->getChunk();
        if (c.files.empty()) {
            EXPECT_EQ(resaved, chunk);  // nothing found: nothing changed, nothing lost
        }

        // Opened again where it was made, the project is exactly what was saved.
        {
            auto back = made.load();
            ASSERT_TRUE(back);
            ASSERT_TRUE(back->setChunk(resaved));
            EXPECT_TRUE(eventually([&] { return back->getChunk() == chunk; }, 20.0));
        }
        // A missing file's slot plays nothing (no other file in its place); a found one plays.
        for (int slot = 1; slot <= 5; ++slot) {
            if (c.found[size_t(slot - 1)]) EXPECT_GT(peakWithOnly(*host, slot), 0.01f) << slot;
            else EXPECT_EQ(peakWithOnly(*host, slot), 0.0f) << slot;
        }
    }
}

// A pool folder inside a user folder ("Samples/Bass_[ProjectData]") lists its files twice, as the user
// folder's files and as the pool's: each slot comes back on the entry it was saved on, with its category, here
// and where the folders moved to.
TEST(SampleLibraryHost, EqualPathsComeBackOnTheSavedEntry)
{
    const Layout files = {{"Samples/Bass_[ProjectData]/Low Tone.wav", 110.0}};
    Machine made(files);
    std::vector<uint8_t> chunk;
    std::vector<std::string> sounds, categories, infos;
    {
        auto host = made.load();
        ASSERT_TRUE(host);
        ASSERT_TRUE(scanned(*host));
        ASSERT_EQ(entryTexts(*host, kFirstFile, 2), (std::vector<std::string>{"Low Tone", "Low Tone (Pool: Bass)"}));
        const std::string file = made.tree.path(files[0].first);
        const std::string before[2] = {infoText(*host, 1), infoText(*host, 2)};
        setSound(*host, 1, float(kFirstFile + 1));  // the pool's entry by number
        setSound(*host, 2, float(kFirstFile));      // the user folder's
        // A save names the files at once; the info texts follow once the worker has read them.
        ASSERT_TRUE(eventually([&] {
            const std::vector<std::string> paths = test::slotPaths(host->getChunk());
            return paths[0] == file && paths[1] == file && infoText(*host, 1) != before[0] &&
                   infoText(*host, 2) != before[1];
        }));
        // Slots 3 and 4 on the same two by their places in their own categories' lists.
        for (int slot = 3; slot <= 4; ++slot) {
            const std::string want = slot == 3 ? "Low Tone (Pool: Bass)" : "Low Tone";
            const std::string info = infoText(*host, slot - 2);
            host->string2parameter(slotParam(*host, slot, "Category"), info.substr(info.rfind(' ') + 1));
            const int32_t sound = slotParam(*host, slot, "Sound");
            for (int position = 1; position < 60 && host->paramDisplay(sound) != want; ++position)
                host->setParameter(sound, float(position) / kMaxSound);
            ASSERT_EQ(host->paramDisplay(sound), want) << slot;
        }
        for (int slot = 1; slot <= 4; ++slot) {
            sounds.push_back(soundText(*host, slot));
            categories.push_back(host->paramDisplay(slotParam(*host, slot, "Category")));
        }
        ASSERT_TRUE(eventually([&] { return infoText(*host, 3) == infoText(*host, 1) && infoText(*host, 4) == infoText(*host, 2); }));
        for (int slot = 1; slot <= 4; ++slot) infos.push_back(infoText(*host, slot));
        ASSERT_TRUE(eventually([&] { return test::slotPaths(host->getChunk())[3] == file; }));
        chunk = host->getChunk();
    }
    Machine moved(files);
    for (const Machine* where : {&made, &moved}) {
        SCOPED_TRACE(where == &made ? "here" : "moved");
        auto host = where->load();
        ASSERT_TRUE(host);
        ASSERT_TRUE(host->setChunk(chunk));
        const std::vector<std::string> paths(4, where->tree.path(files[0].first));
        // The file's info shows once the slot is restored (until then a built-in sound of the first preset's).
        ASSERT_TRUE(eventually([&] {
            const std::vector<std::string> now = test::slotPaths(host->getChunk());
            for (int slot = 1; slot <= 4; ++slot)
                if (infoText(*host, slot) != infos[size_t(slot - 1)]) return false;
            return std::vector<std::string>(now.begin(), now.begin() + 4) == paths;
        })) << infoText(*host, 1) << " / " << infoText(*host, 2);
        for (int slot = 1; slot <= 4; ++slot) {
            EXPECT_EQ(soundText(*host, slot), sounds[size_t(slot - 1)]) << slot;
            EXPECT_EQ(host->paramDisplay(slotParam(*host, slot, "Category")), categories[size_t(slot - 1)]) << slot;
        }
        if (where == &made) {
            EXPECT_EQ(host->getChunk(), chunk);
        }
    }
}

// A file slot that plays nothing says why: its file cannot be decoded, or is gone since the scan listed it. The
// slot's sound still names the entry, and a save still names the file.
TEST(SampleLibraryHost, SilentFileSlotSaysWhy)
{
    Installation install;
    install.tree.file("Tessaline Samples/Broken.wav", std::string("RIFF....WAVEjunk"));
    const std::string gone = install.tree.file("Tessaline Samples/Gone.wav", toneWave(440.0));
    install.tree.file("Tessaline Samples/Short.wav", waveHeader(0));
    auto host = install.load();
    ASSERT_TRUE(host);
    ASSERT_TRUE(scanned(*host));
    std::filesystem::remove(gone);
    const std::tuple<int32_t, const char*, const char*> cases[] = {
        {kFirstFile, "Broken", "Unreadable: Broken"},
        {kFirstFile + 1, "Gone", "Missing: Gone"},
        {kFirstFile + 2, "Short", "Unreadable: Short"},
        {3, nullptr, nullptr},  // a built-in sound shows its own text again
    };
    for (const auto& [entry, name, text] : cases) {
        setSound(*host, 1, float(entry));
        if (name == nullptr) {
            EXPECT_TRUE(eventually([&] { return infoText(*host, 1).find(':') == std::string::npos; })) << infoText(*host, 1);
            continue;
        }
        EXPECT_TRUE(eventually([&] { return infoText(*host, 1) == text; })) << infoText(*host, 1);
        EXPECT_EQ(soundText(*host, 1), name);
        EXPECT_EQ(test::slotPaths(host->getChunk())[0], install.tree.path(std::string("Tessaline Samples/") + name + ".wav"));
    }
}

// A sample folder with a link loop, a pipe, an unreadable file, a 3 GB sparse recording and odd names.
TEST(SampleLibraryHost, HostileFolderIsScannedAndServed)
{
    Installation install;
    TempTree& tree = install.tree;
    tree.file("Tessaline Samples/Good.wav", toneWave(440.0));
    tree.link("Tessaline Samples/loop", ".");
    tree.link("Tessaline Samples/Deep/back", "..");
    tree.fifo("Tessaline Samples/Pipe.wav");
    tree.file("Tessaline Samples/Locked.wav", toneWave(440.0));
    ::chmod(tree.path("Tessaline Samples/Locked.wav").c_str(), 0);
    tree.file("Tessaline Samples/\xff\xfe.wav", toneWave(440.0));
    const std::string huge = tree.file("Tessaline Samples/Huge.wav", waveHeader(0xFFFFFFF0u));
    const int fd = ::open(huge.c_str(), O_WRONLY | O_LARGEFILE);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate64(fd, off64_t(3) << 30), 0);
    ::close(fd);

    auto host = install.load();
    ASSERT_TRUE(host);
    ASSERT_TRUE(scanned(*host));
    // Good, Huge, Locked, and the non-UTF-8 name last (bytes above 0x7F sort after ASCII); loop listed once.
    EXPECT_EQ(entryTexts(*host, kFirstFile, 5), (std::vector<std::string>{"Good", "Huge", "Locked", "\xff\xfe", "-"}));

    setSound(*host, 1, float(kFirstFile + 1));  // the silent 3 GB file: its first 8 seconds
    EXPECT_TRUE(eventually([&] { return infoText(*host, 1) == "C3?  8.0s  Other"; })) << infoText(*host, 1);
    setSound(*host, 2, float(kFirstFile + 3));
    EXPECT_TRUE(eventually([&] { return infoText(*host, 2) == "A3  1.0s  Other"; })) << infoText(*host, 2);
    setSound(*host, 1, float(kFirstFile));
    EXPECT_TRUE(eventually([&] { return infoText(*host, 1) == "A3  1.0s  Other"; })) << infoText(*host, 1);
}

// 4,050 files and 48 built-in sounds fill the library to 4,095 entries; texts are read while it scans, and
// closing during a scan returns.
TEST(SampleLibraryHost, FullLibrary)
{
    Installation install;
    for (int i = 0; i < 4050; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "Tessaline Samples/Pack %d/Part %d/f%04d.wav", i / 1000, (i / 100) % 10, i);
        install.tree.file(name);
    }
    install.load().reset();  // closed while its scan runs

    auto host = install.load();
    ASSERT_TRUE(host);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            const std::string text = infoText(*host, 3);
            EXPECT_FALSE(text.empty());
        }
    });
    ASSERT_TRUE(scanned(*host));
    done.store(true);
    reader.join();
    EXPECT_EQ(soundText(*host, 8), "f4046");
    EXPECT_EQ(entryTexts(*host, kFirstFile, 1), std::vector<std::string>{"f0000"});
}

} // namespace
} // namespace tessaline
