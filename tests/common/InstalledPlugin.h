// The built plug-in installed as a host finds it: a copy in "<root>/VST2 Plugins/Tessaline/", with its own
// sample folders beside it, in a scratch tree removed afterwards.
#pragma once

#include <string>
#include <vector>

namespace tessaline::test {

// Removes a tree without following links (a link loop or a link out of the tree is removed, not entered),
// making unreadable folders readable first.
void removeTree(const std::string& path);

// A scratch folder under TMPDIR (or /tmp), with its real path (no links in it: the plug-in finds its own file
// through the process map, which shows real paths). Removed with everything in it.
class ScratchTree {
public:
    explicit ScratchTree(const std::string& prefix = "tessaline");
    ~ScratchTree();
    ScratchTree(const ScratchTree&) = delete;
    ScratchTree& operator=(const ScratchTree&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Creates every missing folder of path; false when one cannot be made.
bool makeFolders(const std::string& path);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A short 16-bit PCM tone: a good sample file that any loader accepts.
std::vector<uint8_t> toneWave(double hz, double seconds, unsigned channels = 1, unsigned rate = 44100);

// The fixture library: sample files in one scan root, with an index file that puts all of them in the category
// "Other" at root 60 (so nothing else in a test selects them by category and no pitch detection runs).
struct FixtureLibrary {
    std::vector<std::string> paths;  // full paths, in the order the scan lists them
};
FixtureLibrary writeFixtureLibrary(const std::string& root, int count);

// The number of built-in sounds: library entries 1 to this; files follow in scan order.
constexpr int kBuiltinSounds = 48;

// A copy of the built plug-in at "<scratch>/VST2 Plugins/Tessaline/Tessaline.so". Each copy is a file of its own,
// so the dynamic linker loads it apart from every other copy, with its own once-per-process state (the folders
// it found). userRoot holds "VST2 Plugins"; samplesFolder is the plug-in's own "Content/Samples".
struct InstalledPlugin {
    ScratchTree scratch{"tessaline-install"};
    std::string userRoot;
    std::string pluginFolder;
    std::string pluginPath;
    std::string samplesFolder;
};
// Empty pluginPath when the copy failed.
void installPlugin(InstalledPlugin& installed, const std::string& builtPlugin);

} // namespace tessaline::test
