// Render-only harness for counting the instructions of the audio path under an emulator: sets up one render
// case, then renders the given number of frames in 256-frame blocks and prints a checksum of the last block (so
// nothing is optimised away). Two runs of different lengths differ only in the rendering, so the difference of
// their instruction counts is the cost of the extra frames, with every set-up cost cancelled.
//
//   tessaline-render-cost CASE FRAMES     CASE: voices16 | voice1 | idle | chain, or one stage of the chain:
//                                         chain-limiter (the limiter only) | chain-drive | chain-crush |
//                                         chain-chorus | chain-phaser | chain-delay | chain-reverb (each with
//                                         the limiter) | chain-off (everything off) | heldN | chordsN (N
//                                         voices, 1 to 16, through the 24 dB low pass with vibrato and auto-pan:
//                                         held notes, or gliding, fading, gated chords as in the benchmarks)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../RenderCases.h"
#include "plugin/FlushToZero.h"

namespace {

using namespace tessaline;
using namespace tessaline::bench;

// The chain cases by name: every stage on, or one stage alone.
struct ChainCase { const char* name; int variant; };
constexpr ChainCase kChainCases[] = {{"chain", allOn},           {"chain-off", allOff},
                                     {"chain-limiter", defaults}, {"chain-drive", driveOnly},
                                     {"chain-crush", crushOnly},  {"chain-chorus", chorusOnly},
                                     {"chain-phaser", phaserOnly}, {"chain-delay", delayOnly},
                                     {"chain-reverb", reverbOnly}};

float lastBlockSum(const std::vector<float>& left, const std::vector<float>& right) {
    float sum = 0.0f;
    for (size_t i = 0; i < left.size(); ++i) sum += left[i] + right[i];
    return sum;
}

// N of "heldN" or "chordsN" (1 to 16), or 0.
int32_t voiceCountOf(const std::string& which) {
    for (const char* prefix : {"held", "chords"}) {
        const size_t length = std::strlen(prefix);
        if (which.compare(0, length, prefix) != 0 || which.size() == length) continue;
        char* end = nullptr;
        const long n = std::strtol(which.c_str() + length, &end, 10);
        if (*end == '\0' && n >= 1 && n <= 16) return int32_t(n);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tessaline-render-cost "
                             "voices16|voice1|idle|chain[-off|-limiter|-drive|-crush|-chorus]|heldN|chordsN FRAMES\n");
        return 2;
    }
    const std::string which = argv[1];
    const long frames = std::strtol(argv[2], nullptr, 10);
    if (frames < 0 || frames % kBlock != 0) {
        std::fprintf(stderr, "tessaline-render-cost: FRAMES must be a multiple of %d\n", int(kBlock));
        return 2;
    }
    const long blocks = frames / kBlock;
    // A short sample keeps the set-up cheap under the emulator; the notes are struck again when it ends.
    constexpr double kSampleSeconds = 1.0;
    float sum = 0.0f;
    const mpc::ScopedFlushToZero flushToZero;  // as the plug-in renders every call
    const ChainCase* chainCase = nullptr;
    for (const ChainCase& c : kChainCases)
        if (which == c.name) chainCase = &c;
    if (chainCase) {
        BenchChain bench(chainCase->variant);
        for (long b = 0; b < blocks; ++b) bench.processBlock();
        sum = lastBlockSum(bench.left, bench.right);
    } else if (which == "voices16" || which == "voice1" || which == "idle") {
        const int32_t voices = which == "voices16" ? 16 : (which == "voice1" ? 1 : 0);
        BenchEngine bench(voices, voices == 16 ? kFilterLowPass24 : kFilterOff, voices == 16, kSampleSeconds);
        for (long b = 0; b < blocks; ++b) bench.renderBlock();
        sum = lastBlockSum(bench.left, bench.right);
    } else if (const int32_t voices = voiceCountOf(which); voices > 0) {
        BenchEngine bench(voices, kFilterLowPass24, true, kSampleSeconds);
        if (which.rfind("chords", 0) == 0) bench.playChords();
        for (long b = 0; b < blocks; ++b) bench.renderBlock();
        sum = lastBlockSum(bench.left, bench.right);
    } else {
        std::fprintf(stderr, "tessaline-render-cost: unknown case %s\n", which.c_str());
        return 2;
    }
    std::printf("%s %ld %a\n", which.c_str(), frames, double(sum));
    return 0;
}
