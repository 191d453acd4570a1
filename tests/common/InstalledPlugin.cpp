// Scratch trees, fixture sample files and installed copies of the plug-in.
#include "common/InstalledPlugin.h"

#include "unit/library/WaveFixtures.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaline::test {
namespace {

// The walk hands over a folder as FTW_DP once its contents have been visited, which is when rmdir
// can succeed. Everything else, links included, is unlinked by its own name.
int removeEntry(const char* path, const struct stat*, int type, struct FTW*)
{
    if (type == FTW_DP)
        rmdir(path);
    else
        unlink(path);
    return 0;  // go on whatever could not be removed
}

// Gives the owner every right on each folder, so that a later walk can list and empty it.
int openUp(const char* path, const struct stat* status, int type, struct FTW*)
{
    // The mask drops the file type bits and keeps the permissions already there: a folder at 0555
    // becomes 0755.
    if (type == FTW_D || type == FTW_DNR) chmod(path, (status->st_mode & 07777) | S_IRWXU);
    return 0;
}

} // namespace

void removeTree(const std::string& path)
{
    // A ScratchTree whose folder could not be made has an empty path, and its destructor ends
    // here.
    if (path.empty()) return;
    // Two walks, because the orders conflict: rights must be given to a folder before its contents
    // are reached, while removal must empty a folder before taking it. FTW_PHYS keeps both from
    // following links.
    nftw(path.c_str(), openUp, 32, FTW_PHYS);
    nftw(path.c_str(), removeEntry, 32, FTW_PHYS | FTW_DEPTH);
}

ScratchTree::ScratchTree(const std::string& prefix)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // On failure path_ stays empty, which installPlugin takes as the sign to stop.
    if (!mkdtemp(buffer.data())) return;
    char real[PATH_MAX];
    path_ = realpath(buffer.data(), real) ? real : buffer.data();
}

ScratchTree::~ScratchTree() { removeTree(path_); }

bool makeFolders(const std::string& path)
{
    // Starting at 1 keeps the leading slash of an absolute path from giving an empty part. "/a/b"
    // makes "/a", then "/a/b"; parts that exist already are accepted.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the test so that the file is closed even after a short write, and
    // because buffered bytes may fail only when flushed here.
    return std::fclose(f) == 0 && written;
}

std::vector<uint8_t> toneWave(double hz, double seconds, unsigned channels, unsigned rate)
{
    const size_t frames = size_t(seconds * rate);
    std::vector<int16_t> samples;
    samples.reserve(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        // The last 64 frames fall in a straight line, so the tone does not stop abruptly: 32
        // frames before the end the factor is 0.5, and the last frame has 1/64.
        const double fade = std::min(1.0, double(frames - i) / 64.0);
        const auto v = int16_t(std::lround(12000.0 * fade * std::sin(2.0 * M_PI * hz * double(i) / rate)));
        for (unsigned c = 0; c < channels; ++c) samples.push_back(v);
    }
    return riff({chunk("fmt ", fmtPayload(1, uint16_t(channels), rate, 16)), chunk("data", pcm16Bytes(samples))});
}

FixtureLibrary writeFixtureLibrary(const std::string& root, int count)
{
    FixtureLibrary library;
    if (!makeFolders(root)) return library;
    std::string index = "# fixture library\n";
    for (int i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "fixture_%02d.wav", i);
        // Different pitches and lengths, so that a slot holding the wrong file would sound or read differently.
        writeFile(root + "/" + name, toneWave(110.0 * i, 0.1 + 0.02 * i, 1 + unsigned(i % 2)));
        index += std::string(name) + "\tOther\t60\n";
        library.paths.push_back(root + "/" + name);
    }
    writeFile(root + "/tessaline_index.txt", std::vector<uint8_t>(index.begin(), index.end()));
    return library;
}

// pluginPath is set only as the last step, so an early return leaves a fresh InstalledPlugin with
// it empty.
void installPlugin(InstalledPlugin& installed, const std::string& builtPlugin)
{
    const std::string& root = installed.scratch.path();
    if (root.empty()) return;
    installed.userRoot = root;
    installed.pluginFolder = root + "/VST2 Plugins/Tessaline";
    installed.samplesFolder = installed.pluginFolder + "/Content/Samples";
    if (!makeFolders(installed.samplesFolder)) return;
    std::ifstream in(builtPlugin, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string copy = installed.pluginFolder + "/Tessaline.so";
    // A built plug-in that cannot be opened reads as no bytes, so that case ends here too.
    if (bytes.empty() || !writeFile(copy, bytes) || chmod(copy.c_str(), 0755) != 0) return;
    installed.pluginPath = copy;
}

} // namespace tessaline::test
