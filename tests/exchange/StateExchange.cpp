// Exchanges state chunks between builds: one build writes random states and what a fresh instance of it makes of
// them; another build (the other processor) loads the same chunks and must come to the same state.
//
//   tessaline-state-exchange write DIR COUNT [SEED]   writes DIR/state-N.chunk, .resaved and .expect
//   tessaline-state-exchange check DIR                loads every DIR/state-N.chunk and compares
//
// The plug-in's data folder is DIR/library (MPC_PLUGIN_FOLDER), holding the fixture samples, so that the slot
// paths in the chunks name the same files for both builds.
#include "PluginHost.h"
#include "common/ChunkView.h"
#include "common/InstalledPlugin.h"
#include "common/RandomState.h"
#include "common/StateExpectation.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tessaline {
namespace {

constexpr int kFixtureFiles = 8;
constexpr double kFirstScanSeconds = 10.0;
constexpr double kSettleSeconds = 60.0;

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string statePath(const std::string& dir, int n, const char* extension)
{
    return dir + "/state-" + std::to_string(n) + extension;
}

std::unique_ptr<PluginHost> load()
{
    std::string error;
    auto host = PluginHost::load(TESSALINE_PLUGIN_PATH, error);
    if (!host) std::fprintf(stderr, "state-exchange: %s\n", error.c_str());
    return host;
}

// Loads a chunk into a fresh instance and waits for its slot paths; null when the load was refused.
std::unique_ptr<PluginHost> loadFresh(const std::vector<uint8_t>& chunk)
{
    auto host = load();
    if (!host || !host->setChunk(chunk)) return nullptr;
    test::waitForSlotPaths(*host, test::slotPaths(chunk), kSettleSeconds);
    return host;
}

int writeStates(const std::string& dir, int count, uint32_t seed)
{
    // States of an earlier, longer run would be checked with the new ones.
    for (int n = 0; std::remove(statePath(dir, n, ".chunk").c_str()) == 0; ++n) {
        std::remove(statePath(dir, n, ".resaved").c_str());
        std::remove(statePath(dir, n, ".expect").c_str());
    }
    const test::FixtureLibrary library = test::writeFixtureLibrary(dir + "/library/Content/Samples", kFixtureFiles);
    auto source = load();
    if (!source || int(library.paths.size()) != kFixtureFiles) return 1;
    const test::SlotTargets slots = test::findSlotTargets(*source);
    std::mt19937 rng(seed);
    bool scans = false;
    for (int n = 0; n < count; ++n) {
        const std::vector<std::string> expected = test::writeRandomState(*source, rng, slots, library);
        if (n == 0)
            scans = test::waitForSlotPaths(*source, expected, kFirstScanSeconds);
        else if (scans)
            test::waitForSlotPaths(*source, expected, kSettleSeconds);
        const std::vector<uint8_t> chunk = source->getChunk();
        auto fresh = loadFresh(chunk);
        if (!fresh) {
            std::fprintf(stderr, "state-exchange: state %d: a fresh instance refused the chunk\n", n);
            return 1;
        }
        test::writeFile(statePath(dir, n, ".chunk"), chunk);
        test::writeFile(statePath(dir, n, ".resaved"), fresh->getChunk());
        test::writeExpectation(statePath(dir, n, ".expect"), test::expectationOf(*fresh));
    }
    std::printf("state-exchange: wrote %d states to %s\n", count, dir.c_str());
    return 0;
}

int checkStates(const std::string& dir)
{
    int passed = 0, failed = 0;
    for (int n = 0;; ++n) {
        const std::vector<uint8_t> chunk = readBytes(statePath(dir, n, ".chunk"));
        if (chunk.empty()) break;
        auto fresh = loadFresh(chunk);
        std::string problem;
        if (!fresh) {
            problem = "the chunk was refused";
        } else {
            const std::vector<uint8_t> resaved = fresh->getChunk();
            const std::vector<uint8_t> expected = readBytes(statePath(dir, n, ".resaved"));
            problem = test::compareExpectation(test::readExpectation(statePath(dir, n, ".expect")),
                                               test::expectationOf(*fresh), true);
            if (problem.empty() && resaved != expected) problem = test::chunkDifference(expected, resaved);
        }
        if (problem.empty()) {
            ++passed;
        } else {
            ++failed;
            std::printf("state-exchange: state %d: %s\n", n, problem.c_str());
        }
    }
    std::printf("state-exchange: checked %s\n%d passed, %d failed\n", dir.c_str(), passed, failed);
    return failed == 0 && passed > 0 ? 0 : 1;
}

} // namespace
} // namespace tessaline

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc < 3 || (mode != "write" && mode != "check") || (mode == "write" && argc < 4)) {
        std::fprintf(stderr, "usage: tessaline-state-exchange write DIR COUNT [SEED] | check DIR\n");
        return 2;
    }
    const std::string dir = argv[2];
    if (!tessaline::test::makeFolders(dir + "/library/Content/Samples")) {
        std::fprintf(stderr, "state-exchange: cannot make %s\n", dir.c_str());
        return 1;
    }
    // The data folder is found once per process, when the first instance scans: set it before any load.
    setenv("MPC_PLUGIN_FOLDER", (dir + "/library").c_str(), 1);
    if (mode == "write")
        return tessaline::writeStates(dir, std::atoi(argv[3]),
                                      argc > 4 ? uint32_t(std::strtoul(argv[4], nullptr, 10)) : 1u);
    return tessaline::checkStates(dir);
}
