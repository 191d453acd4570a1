// Where the plug-in lives and where the user's sample folders are.
#include "library/PluginFolders.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <unistd.h>

#include "library/RegularFile.h"

namespace tessaline {
namespace {

// Leaves room for a 4096-byte path plus the address, permission and inode columns, so that one
// fgets call takes in a whole mapping.
constexpr size_t kMapsLineBytes = 4608;
constexpr size_t kWorkingFolderBytes = 4096;
constexpr int kPluginJsonLevels = 4;  // the plug-in's folder and three ancestors

// The text before the last '/'; rootParent when that '/' is the first character; "" without a '/'.
std::string parentOf(const std::string& path, const char* rootParent)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // The folder walk passes "/" so that it can still look in the root folder; userRootFor passes
    // "", so a folder directly below the root has no usable parent.
    if (slash == 0) return rootParent;
    return path.substr(0, slash);
}

std::string lastComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Probed with the regular-file open: a named pipe called plugin.json must not block the start-up.
bool regularFileExists(const std::string& path)
{
    // A file that exists but cannot be opened for reading counts as missing here.
    std::FILE* file = openRegularFile(path);
    if (!file) return false;
    std::fclose(file);
    return true;
}

// Any function of the plug-in: its address tells which mapping (and file) holds the plug-in's code.
void addressMarker() {}

// Looks for the mapping whose address range contains the given address and returns the path at the
// end of its line. The result is empty when the map cannot be opened or no range matches, and
// pluginFilePath then asks the dynamic linker.
std::string pathFromProcessMap(uintptr_t address)
{
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return {};
    std::string found;
    char line[kMapsLineBytes];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long long start = 0, end = 0;
        char permissions[8] = {};
        int position = -1;
        // The path is located with %n rather than read with %s because it may contain spaces, as
        // "VST2 Plugins" does. %n does not add to the returned count, so three conversions are a
        // full result, and position stays -1 if the line ends too early.
        const int read = std::sscanf(line, "%llx-%llx %7s %*s %*s %*s %n", &start, &end, permissions, &position);
        // The end address is exclusive: it is the first byte after the mapping.
        if (read < 3 || position < 0 || address < start || address >= end) continue;
        found = line + position;
        while (!found.empty() && (found.back() == '\n' || found.back() == '\r')) found.pop_back();
        // Linux adds this ending once a mapped file has been unlinked, for instance when it is
        // replaced while loaded. Without the cut it would become part of the file name.
        const std::string deleted = " (deleted)";
        if (found.size() >= deleted.size() && found.compare(found.size() - deleted.size(), deleted.size(), deleted) == 0)
            found.resize(found.size() - deleted.size());
        break;
    }
    std::fclose(maps);
    return found;
}

} // namespace

std::string normalisePath(std::string path)
{
    for (char& c : path)
        if (c == '\\') c = '/';
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string dataFolderFor(const std::string& pluginFile, const char* environmentFolder)
{
    // The variable wins without any check that the folder exists.
    if (environmentFolder != nullptr && environmentFolder[0] != '\0') return normalisePath(environmentFolder);
    const std::string file = normalisePath(pluginFile);
    if (file.empty()) return {};
    const std::string folder = parentOf(file, "/");
    const std::string folderParent = parentOf(folder, "/");
    // Only the folder names are tested: "/p/X.vst/Contents/MacOS/X" gives
    // "/p/X.vst/Contents/Resources".
    if (lastComponent(folder) == "MacOS" && lastComponent(folderParent) == "Contents")
        return folderParent + "/Resources";
    std::string candidate = folder;
    for (int level = 0; level < kPluginJsonLevels && !candidate.empty(); ++level) {
        if (regularFileExists(candidate + "/plugin.json")) return candidate;
        const std::string parent = parentOf(candidate, "/");
        // The parent of "/" is "/" again, so the walk ends here instead of probing the root
        // repeatedly.
        if (parent == candidate) break;
        candidate = parent;
    }
    return lastComponent(folder) == "VST" ? folderParent : folder;
}

std::string userRootFor(const std::string& dataFolder)
{
    // The data folder must be a direct child: "/media/VST2 Plugins/Synth" gives "/media", while a
    // folder one level deeper gives "".
    const std::string parent = parentOf(dataFolder, "");
    if (lastComponent(parent) == "VST2 Plugins") return parentOf(parent, "");
    return {};
}

std::string pluginFilePath()
{
    const auto address = reinterpret_cast<uintptr_t>(&addressMarker);
    std::string path = pathFromProcessMap(address);
    if (!path.empty()) return path;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(address), &info) == 0 || info.dli_fname == nullptr) return {};
    path = info.dli_fname;
    // The linker may report the name as it was given at load time. A relative one is resolved
    // against the current working folder, which is right only if that has not changed since; if
    // getcwd fails, the path stays relative.
    if (!path.empty() && path[0] != '/') {
        char working[kWorkingFolderBytes];
        if (getcwd(working, sizeof working) != nullptr) path = std::string(working) + "/" + path;
    }
    return path;
}

const std::string& pluginDataFolder()
{
    // Initialised on the first call, so a later change to the environment variable has no effect,
    // and the returned reference stays valid while the process runs normally.
    static const std::string folder = dataFolderFor(pluginFilePath(), std::getenv("MPC_PLUGIN_FOLDER"));
    return folder;
}

std::string contentFolder()
{
    const std::string& data = pluginDataFolder();
    return data.empty() ? std::string("Content") : data + "/Content";
}

std::string userRootFolder() { return userRootFor(pluginDataFolder()); }

} // namespace tessaline
