// Exchanges state chunks between builds: one build writes random states and what a fresh instance of it makes of
// them; another build (the other processor) loads the same chunks and must come to the same state.
//
//   tessaline-state-exchange write DIR COUNT [SEED]   writes DIR/state-N.chunk, .resaved and .expect
//   tessaline-state-exchange check DIR                loads every DIR/state-N.chunk and compares
//   tessaline-state-exchange corpus DIR               writes the fixed corpus kept in the tests: the default
//                                                     state, random states, and one naming missing sample files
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

// A chunk with its slot paths replaced.
std::vector<uint8_t> withSlotPaths(const std::vector<uint8_t>& chunk, const std::vector<std::string>& paths)
{
    test::ChunkView view;
    std::string reason;
    if (!test::readChunk(chunk, view, reason) || !view.hasSlotPaths) return chunk;
    size_t extraAt = 12;
    for (const test::ChunkEntry& e : view.entries) extraAt += 1 + e.id.size() + (view.version >= 2 ? 8 : 4);
    std::vector<uint8_t> block = {'T', 'S', 'L', '1'};
    auto put32 = [](std::vector<uint8_t>& b, uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    for (const std::string& p : paths) {
        put32(block, uint32_t(p.size()));
        block.insert(block.end(), p.begin(), p.end());
    }
    std::vector<uint8_t> out(chunk.begin(), chunk.begin() + long(extraAt));
    put32(out, uint32_t(block.size()));
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

int writeCorpus(const std::string& dir)
{
    constexpr int kRandomStates = 4;
    auto source = load();
    if (!source) return 1;
    std::vector<std::vector<uint8_t>> chunks = {source->getChunk()};
    const test::SlotTargets slots = test::findSlotTargets(*source);
    std::mt19937 rng(1200);
    for (int n = 0; n < kRandomStates; ++n) {
        test::writeRandomState(*source, rng, slots, test::FixtureLibrary{});
        chunks.push_back(source->getChunk());
    }
    // A project whose sample files have gone: the slots keep what their parameters select.
    chunks.push_back(withSlotPaths(chunks.back(), {"/nonexistent/Samples/Kick 01.wav", "", "/nonexistent/pad.wav",
                                                   "", "", "", "", "/nonexistent/Loops/a b/c.WAV"}));
    for (size_t n = 0; n < chunks.size(); ++n) {
        auto fresh = loadFresh(chunks[n]);
        if (!fresh) return 1;
        test::writeFile(statePath(dir, int(n), ".chunk"), chunks[n]);
        test::writeExpectation(statePath(dir, int(n), ".expect"), test::expectationOf(*fresh));
    }
    std::printf("state-exchange: wrote the corpus of %zu states to %s\n", chunks.size(), dir.c_str());
    return 0;
}

int checkStates(const std::string& dir)
{
    // An instance kept open keeps the built-in sounds rendered for the fresh ones, as in a host with several.
    auto keeper = load();
    if (!keeper) return 1;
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
    if (argc < 3 || (mode != "write" && mode != "check" && mode != "corpus") || (mode == "write" && argc < 4)) {
        std::fprintf(stderr, "usage: tessaline-state-exchange write DIR COUNT [SEED] | check DIR | corpus DIR\n");
        return 2;
    }
    const std::string dir = argv[2];
    // The corpus is made with empty sample folders, in a scratch tree; exchanged states use DIR/library.
    tessaline::test::ScratchTree scratch;
    const std::string library = mode == "corpus" ? scratch.path() : dir + "/library";
    if (!tessaline::test::makeFolders(dir) || !tessaline::test::makeFolders(library + "/Content/Samples")) {
        std::fprintf(stderr, "state-exchange: cannot make %s\n", dir.c_str());
        return 1;
    }
    // The data folder is found once per process, when the first instance scans: set it before any load.
    setenv("MPC_PLUGIN_FOLDER", library.c_str(), 1);
    if (mode == "corpus") return tessaline::writeCorpus(dir);
    if (mode == "write")
        return tessaline::writeStates(dir, std::atoi(argv[3]),
                                      argc > 4 ? uint32_t(std::strtoul(argv[4], nullptr, 10)) : 1u);
    return tessaline::checkStates(dir);
}
