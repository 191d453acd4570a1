// Sample library costs: the worst-case slot load (8 s of 44.1 kHz stereo) and pitch detection alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <filesystem>

#include <unistd.h>

#include "library/LibraryScan.h"
#include "library/PitchDetector.h"
#include "library/SampleLoader.h"
#include "library/WaveReader.h"

namespace {

using namespace tessaline;

constexpr uint32_t kRate = 44100;
// 8 × 44,100 = 352,800 frames per channel.
constexpr size_t kFrames = 8 * kRate;

// Appends the low byte first, as WAVE fields require: 0x1234 goes in as 0x34, 0x12. The casts drop
// anything above bit 15, so callers may pass a wider value and get its low half.
void putU16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void putU32(std::vector<uint8_t>& b, uint32_t v)
{
    putU16(b, v & 0xFFFF);
    putU16(b, v >> 16);
}

// Copies exactly four characters and no terminator, so the id needs at least four; "fmt " relies
// on its trailing space.
void putId(std::vector<uint8_t>& b, const char* id)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(id[i]));
}

// 8 seconds of a 16-bit stereo harmonic tone at 110 Hz, as a complete WAVE file.
const std::vector<uint8_t>& stereoWave()
{
    // Built once, on the first call, and shared by reference afterwards. The benchmarks make that
    // call before their timed loops, so synthesis never enters the figures.
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b;
        // Two channels of two bytes make 4 bytes a frame: 352,800 × 4 = 1,411,200.
        const uint32_t dataBytes = uint32_t(kFrames * 4);
        b.reserve(44 + dataBytes);
        putId(b, "RIFF");
        // The RIFF size leaves out its own 8-byte id and size, hence 44 - 8 = 36 plus the samples.
        putU32(b, 36 + dataBytes);
        putId(b, "WAVE");
        putId(b, "fmt ");
        putU32(b, 16);
        putU16(b, 1);
        putU16(b, 2);
        putU32(b, kRate);
        putU32(b, kRate * 4);
        putU16(b, 4);
        putU16(b, 16);
        putId(b, "data");
        putU32(b, dataBytes);
        for (size_t i = 0; i < kFrames; ++i) {
            const double t = double(i) / kRate;
            double v = 0.0;
            // Six harmonics at 1/k amplitude sum to at most 2.45, so the peak stays under 9000 ×
            // 2.45 = 22,050 and the 16-bit conversion below cannot overflow.
            for (int k = 1; k <= 6; ++k)
                v += std::sin(2.0 * 3.14159265358979323846 * 110.0 * k * t) / k;
            putU16(b, uint16_t(int16_t(9000.0 * v)));
            // The right channel is inverted but quieter, so the channels differ and a plain
            // average still leaves a tone of 1000 × v instead of silence.
            putU16(b, uint16_t(int16_t(-7000.0 * v)));
        }
        return b;
    }();
    return bytes;
}

std::string writeStereoWave()
{
    // The process id keeps simultaneous runs from overwriting each other's file. The caller
    // removes it.
    const std::string path = "/tmp/tessaline-bench-" + std::to_string(getpid()) + ".wav";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(stereoWave().data(), 1, stereoWave().size(), f);
        std::fclose(f);
    }
    return path;
}

// A slot load from disk: read, decode, keep two channels, detect the pitch, fade the end.
void BM_LoadSampleFile8sStereo(benchmark::State& state)
{
    const std::string path = writeStereoWave();
    for (auto _ : state) {
        SamplePtr s = loadSampleFile(path, 2, -1.0f);
        if (!s)
            state.SkipWithError("the benchmark file did not load");
        benchmark::DoNotOptimize(s);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_LoadSampleFile8sStereo)->Unit(benchmark::kMillisecond);

// A minute-long stereo recording: only its first 8 seconds are read and decoded, so it costs what the 8-second
// file costs.
void BM_LoadSampleFile60sStereo(benchmark::State& state)
{
    const std::vector<uint8_t>& eight = stereoWave();
    const size_t header = 44;
    // 60 × 44,100 × 4 = 10,584,000 bytes.
    const uint32_t dataBytes = uint32_t(60 * kRate * 4);
    std::vector<uint8_t> bytes(eight.begin(), eight.begin() + header);
    // Bytes 40 to 43 of the copied header hold the data chunk's size, low byte first; they are
    // overwritten with the longer length.
    for (int i = 0; i < 4; ++i) bytes[40 + i] = uint8_t(dataBytes >> (8 * i));
    // Repeats the 8-second tone without its header. Seven full copies give 56 seconds, and the min
    // cuts the eighth to 705,600 bytes, the last 4 seconds.
    while (bytes.size() < header + dataBytes)
        bytes.insert(bytes.end(), eight.begin() + header, eight.begin() + header + std::min<size_t>(eight.size() - header, header + dataBytes - bytes.size()));
    const std::string path = "/tmp/tessaline-bench-long-" + std::to_string(getpid()) + ".wav";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    for (auto _ : state) {
        SamplePtr s = loadSampleFile(path, 2, -1.0f);
        // Exactly 352,800 frames must come back, so a loader that decoded the whole minute would
        // fail here instead of just looking slow.
        if (!s || s->frames != int32_t(8 * kRate))
            state.SkipWithError("the long file did not load 8 seconds");
        benchmark::DoNotOptimize(s);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_LoadSampleFile60sStereo)->Unit(benchmark::kMillisecond);

// A realistic sample folder of 4,095 files: packs, categories and sub-folders three levels deep, an index
// file naming half of them. The file cache is warm after the first iteration.
void BM_ScanLibrary4095Files(benchmark::State& state)
{
    const std::string root = "/tmp/tessaline-bench-scan-" + std::to_string(getpid());
    const std::string samples = root + "/Content/Samples";
    const char* categories[] = {"Bass", "Keys", "Pads", "Leads", "FX", "Vocals", "Plucks", "Misc"};
    std::string index;
    for (int i = 0; i < 4095; ++i) {
        // Each folder gets a run of 16 consecutive files. For i = 100 this gives "Pack 0/Keys/Take
        // 2" and the name "Sample 100 C1.wav".
        const std::string folder = "Pack " + std::to_string(i / 512) + "/" + categories[(i / 64) % 8] + "/Take " + std::to_string((i / 16) % 4);
        const std::string name = "Sample " + std::to_string(i) + " C" + std::to_string(1 + i % 5) + ".wav";
        std::filesystem::create_directories(samples + "/" + folder);
        // The files are left empty, so the scan is timed on names and folders, not on audio data.
        if (std::FILE* f = std::fopen((samples + "/" + folder + "/" + name).c_str(), "wb")) std::fclose(f);
        // Even numbers only, 2,048 lines of path, category and number separated by tabs. The
        // category can differ from the folder's: i = 100 lies under Keys but is listed as FX with
        // number 40.
        if (i % 2 == 0) index += folder + "/" + name + "\t" + categories[i % 8] + "\t" + std::to_string(36 + i % 48) + "\n";
    }
    if (std::FILE* f = std::fopen((samples + "/tessaline_index.txt").c_str(), "wb")) {
        std::fwrite(index.data(), 1, index.size(), f);
        std::fclose(f);
    }
    for (auto _ : state) {
        const std::vector<LibraryEntry> entries = scanSampleFolders(root + "/Content", "");
        // The exact count also catches an indexed file listed twice, or the index itself listed as
        // a sample.
        if (entries.size() != 4095)
            state.SkipWithError("the scan did not list every file");
        benchmark::DoNotOptimize(entries.data());
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_ScanLibrary4095Files)->Unit(benchmark::kMillisecond);

void BM_DecodeWave8sStereo(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = stereoWave();
    DecodedAudio audio;
    for (auto _ : state) {
        decodeWave(bytes, audio);
        benchmark::DoNotOptimize(audio.channels.data());
    }
    // Counts the whole file, header included: 1,411,244 bytes per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_DecodeWave8sStereo)->Unit(benchmark::kMillisecond);

// Builds the sample straight from the decoder, bypassing loadSampleFile, so no pitch detection has
// run on it beforehand. Taking channels 0 and 1 relies on the tone being stereo.
Sample decodedSample()
{
    DecodedAudio audio;
    decodeWave(stereoWave(), audio);
    Sample s;
    s.left = audio.channels[0];
    s.right = audio.channels[1];
    s.frames = int32_t(s.left.size());
    s.sampleRate = audio.sampleRate;
    return s;
}

// Detection alone: the mono conversion of all 8 s plus at most four windows of 1024 terms per lag.
void BM_DetectPitch8sStereo(benchmark::State& state)
{
    const Sample s = decodedSample();
    for (auto _ : state) {
        float note = 0.0f;
        float confidence = 0.0f;
        benchmark::DoNotOptimize(detectPitch(s, note, &confidence));
        benchmark::DoNotOptimize(note);
    }
}
BENCHMARK(BM_DetectPitch8sStereo)->Unit(benchmark::kMillisecond);

// One window at 44.1 kHz: 1,470 lags of 1,024 squared differences.
void BM_EstimatePeriodOneWindow(benchmark::State& state)
{
    const Sample s = decodedSample();
    // The left channel alone serves as mono, and 8,192 frames are ample for one window. The 110 Hz
    // tone repeats about every 401 samples, well inside the 1,470 lags.
    std::vector<double> mono(s.left.begin(), s.left.begin() + 8192);
    for (auto _ : state) {
        double hz = 0.0;
        double aperiodicity = 0.0;
        benchmark::DoNotOptimize(estimatePeriod(mono, 1000, kPitchWindowFrames, double(kRate), hz, aperiodicity));
        benchmark::DoNotOptimize(hz);
    }
}
BENCHMARK(BM_EstimatePeriodOneWindow)->Unit(benchmark::kMicrosecond);

} // namespace
