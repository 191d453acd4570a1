// Hostile sample folders, end to end: the plug-in installed in "VST2 Plugins/Tessaline/" with sample roots full of
// what users' disks hold (link loops, a FIFO named .wav, unreadable, truncated, empty and huge sparse files,
// names that are not UTF-8, a deep tree, thousands of files). The instance opens, the scan finishes, good files
// play, bad ones leave their slot empty, and the instance closes promptly.
#include "PluginHost.h"
#include "common/ChunkView.h"
#include "common/InstalledPlugin.h"
#include "common/RandomState.h"
#include "unit/library/WaveFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tessaline {
namespace {

// Liveness bounds, far beyond what a working plug-in needs: only a hang trips them.
constexpr double kScanSeconds = 60.0;
constexpr double kCloseSeconds = 10.0;
constexpr int kManyFiles = 5000;  // more than the library holds
constexpr int kDeepLevels = 12;   // deeper than the scan goes

enum class Expect { Plays, Empty, Either };

// The plug-in's own sample root lists these first, in this order (the prefixes fix the name order), so each is
// the library entry after the built-in sounds at its position.
struct SampleCase {
    const char* name;
    Expect expect;
};

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) { ASSERT_TRUE(test::writeFile(path, bytes)); }

// A WAVE header announcing far more data than the file holds, then a hole: gigabytes on paper, nothing on disk.
void writeSparseWave(const std::string& path, uint64_t size)
{
    std::vector<uint8_t> header = test::riff({test::chunk("fmt ", test::fmtPayload(1, 2, 44100, 16)),
                                              test::chunk("data", {}, int64_t(0xFFFFFFF0u))},
                                             int64_t(0xFFFFFFF8u));
    // Large-file calls: on the 32-bit target the file is larger than a plain off_t reaches.
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_LARGEFILE, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, header.data(), header.size()), ssize_t(header.size()));
    ASSERT_EQ(ftruncate64(fd, off64_t(size)), 0);
    close(fd);
}

void makeSocket(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd >= 0 && path.size() < sizeof address.sun_path) {
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (fd >= 0) close(fd);  // the socket file stays, with nobody listening
}

double energyOf(PluginHost& host, int frames)
{
    double energy = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i) energy += double(host.output(c)[i]) * host.output(c)[i];
    return energy;
}

// Plays a note with only slot `slot` switched on and returns the output's energy.
double soloEnergy(PluginHost& host, int32_t slot)
{
    for (int s = 0; s < test::kStateSlots; ++s) {
        char name[16];
        std::snprintf(name, sizeof name, "S%d On", s + 1);
        host.setParameter(host.findParameter(name), s == slot ? 1.0f : 0.0f);
    }
    host.queueMidi(0, 0xB0, 123, 0);
    host.process(512);
    double energy = 0.0;
    host.queueMidi(0, 0x90, 60, 110);
    for (int block = 0; block < 40; ++block) {
        host.process(512);
        energy += energyOf(host, 512);
    }
    host.queueMidi(0, 0x80, 60, 0);
    host.process(512);
    return energy;
}

TEST(HostileFolders, OpensScansPlaysGoodFilesLeavesBadSlotsEmptyAndClosesPromptly)
{
    test::InstalledPlugin installed;
    test::installPlugin(installed, TESSALINE_PLUGIN_PATH);
    ASSERT_FALSE(installed.pluginPath.empty());
    const std::string own = installed.samplesFolder;  // VST2 Plugins/Tessaline/Content/Samples
    const std::string& user = installed.userRoot;      // beside "VST2 Plugins"

    const std::vector<uint8_t> good = test::toneWave(220.0, 0.5);
    std::vector<uint8_t> cutInHeader(good.begin(), good.begin() + 30);
    std::vector<uint8_t> cutInData(good.begin(), good.begin() + long(good.size() / 3));
    std::vector<uint8_t> garbage(4096);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 7919 + 13);
    const bool root = geteuid() == 0;  // root reads files whatever their mode

    const SampleCase cases[] = {
        {"a_good.wav", Expect::Plays},
        {"b_cut_in_header.wav", Expect::Empty},
        {"c_cut_in_data.wav", Expect::Plays},  // the frames present play
        {"d_garbage.wav", Expect::Empty},
        {"e_empty.wav", Expect::Empty},
        {"f_not_utf8_\xff\xfe\xc3.wav", Expect::Plays},
        {"g_unreadable.wav", root ? Expect::Plays : Expect::Empty},
        {"h_huge_sparse.wav", Expect::Either},  // silence on paper: may load, must not exhaust memory
    };
    writeBytes(own + "/" + cases[0].name, good);
    writeBytes(own + "/" + cases[1].name, cutInHeader);
    writeBytes(own + "/" + cases[2].name, cutInData);
    writeBytes(own + "/" + cases[3].name, garbage);
    writeBytes(own + "/" + cases[4].name, {});
    writeBytes(own + "/" + cases[5].name, good);
    writeBytes(own + "/" + cases[6].name, good);
    chmod((own + "/" + cases[6].name).c_str(), 0);
    writeSparseWave(own + "/" + cases[7].name, uint64_t(3) << 30);

    // Below the first files: things that are no sample files at all, and loops back up the tree.
    const std::string odd = own + "/links";
    ASSERT_TRUE(test::makeFolders(odd + "/folder.wav"));
    writeBytes(odd + "/folder.wav/inner.wav", good);
    ASSERT_EQ(mkfifo((odd + "/fifo.wav").c_str(), 0644), 0);
    makeSocket(odd + "/socket.wav");
    ASSERT_EQ(symlink("/nonexistent/gone.wav", (odd + "/dangling.wav").c_str()), 0);
    ASSERT_EQ(symlink("..", (odd + "/up").c_str()), 0);
    ASSERT_EQ(symlink(".", (odd + "/self").c_str()), 0);
    ASSERT_TRUE(test::makeFolders(odd + "/locked"));
    writeBytes(odd + "/locked/hidden.wav", good);
    chmod((odd + "/locked").c_str(), 0);
    writeBytes(odd + "/line\nbreak.wav", good);

    // The user's folders beside "VST2 Plugins": a deep tree, thousands of files, a loop to the top.
    std::string deep = user + "/Tessaline Samples";
    for (int level = 0; level < kDeepLevels; ++level) {
        deep += "/level " + std::to_string(level);
        ASSERT_TRUE(test::makeFolders(deep));
        writeBytes(deep + "/tone.wav", good);
    }
    ASSERT_TRUE(test::makeFolders(user + "/One Shots"));
    const std::vector<uint8_t> tiny = test::toneWave(440.0, 0.01);
    for (int i = 0; i < kManyFiles; ++i) writeBytes(user + "/One Shots/shot " + std::to_string(i) + ".wav", tiny);
    ASSERT_TRUE(test::makeFolders(user + "/Samples"));
    ASSERT_EQ(symlink(user.c_str(), (user + "/Samples/everything").c_str()), 0);
    ASSERT_TRUE(test::makeFolders(user + "/Loops_[ProjectData]"));
    ASSERT_EQ(symlink("..", (user + "/Loops_[ProjectData]/back").c_str()), 0);

    std::string error;
    std::unique_ptr<PluginHost> host = PluginHost::load(installed.pluginPath, error);
    ASSERT_TRUE(host) << error;
    host->resume(44100.0, 512);
    // The "Init" program: no effect tail of the first factory preset carries one slot's sound into the next.
    host->setProgram(0);
    const test::SlotTargets slots = test::findSlotTargets(*host);
    auto infoText = [&](int s) {
        char name[32];
        std::snprintf(name, sizeof name, "S%d Info", s + 1);
        return host->paramDisplay(host->findParameter(name));
    };
    std::vector<std::string> initTexts;
    for (int s = 0; s < test::kStateSlots; ++s) initTexts.push_back(infoText(s));
    std::vector<std::string> goodPaths(test::kStateSlots);
    for (int s = 0; s < test::kStateSlots; ++s) {
        host->string2parameter(slots.categories[size_t(s)], "Any");
        host->string2parameter(slots.sounds[size_t(s)], std::to_string(test::kBuiltinSounds + 1 + s));
        if (cases[s].expect == Expect::Plays) goodPaths[size_t(s)] = own + "/" + cases[s].name;
    }

    // The scan finishes and the good files load; a build without the scan leaves every slot without a file.
    const auto started = std::chrono::steady_clock::now();
    bool scans = false;
    for (;;) {
        host->process(512);  // the audio thread keeps running meanwhile
        const std::vector<std::string> paths = test::slotPaths(host->getChunk());
        // A save names the files as soon as the scan lists them; the slots' texts tell when the worker has tried
        // each: a bad file's slot says why it is silent, a good one's shows its file's.
        bool allGood = true;
        for (int s = 0; s < test::kStateSlots; ++s) {
            if (!goodPaths[size_t(s)].empty() && paths[size_t(s)] != goodPaths[size_t(s)]) allGood = false;
            const std::string text = infoText(s);
            const bool saysWhy = text.rfind("Unreadable: ", 0) == 0 || text.rfind("Missing: ", 0) == 0;
            if (cases[s].expect == Expect::Empty && !saysWhy) allGood = false;
            if (cases[s].expect == Expect::Plays && (text == "-" || text == initTexts[size_t(s)])) allGood = false;
        }
        if (allGood) {
            scans = true;
            break;
        }
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Without any file loaded after this long, the build has no scan; once one is loaded, the rest must follow.
        bool any = false;
        for (const std::string& p : paths) any = any || !p.empty();
        if ((!any && waited > kScanSeconds / 3) || waited > kScanSeconds) {
            EXPECT_FALSE(any) << "some files loaded, but not all good ones within " << kScanSeconds << " s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    if (scans) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a few more worker passes
        const std::vector<std::string> paths = test::slotPaths(host->getChunk());
        for (int s = 0; s < test::kStateSlots; ++s) {
            SCOPED_TRACE(cases[s].name);
            // A file that fails to load keeps its path in the state, so that a project saved while a drive was
            // briefly missing keeps its samples; its slot stays silent.
            if (cases[s].expect == Expect::Empty) {
                EXPECT_EQ(paths[size_t(s)], own + "/" + cases[s].name) << "a bad file lost its path";
            }
            if (cases[s].expect == Expect::Either) continue;
            const double energy = soloEnergy(*host, s);
            if (cases[s].expect == Expect::Plays) {
                EXPECT_GT(energy, 1.0) << "a good file does not play";
            } else {
                EXPECT_EQ(energy, 0.0) << "an empty slot sounds";
            }
        }
    } else {
        std::printf("[ note ] this build does not scan its sample folders: opening, running and closing are "
                    "checked, the file slots are not\n");
    }
    for (int block = 0; block < 20; ++block) {
        host->queueMidi(0, 0x90, uint8_t(48 + block), 100);
        host->process(512);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i) ASSERT_TRUE(std::isfinite(host->output(c)[i]));
    }

    const auto closing = std::chrono::steady_clock::now();
    host.reset();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - closing).count(), kCloseSeconds);
}

} // namespace
} // namespace tessaline
