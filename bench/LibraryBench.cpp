// Sample library costs: the worst-case slot load (8 s of 44.1 kHz stereo) and pitch detection alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "library/PitchDetector.h"
#include "library/SampleLoader.h"
#include "library/WaveReader.h"

namespace {

using namespace tessaline;

constexpr uint32_t kRate = 44100;
constexpr size_t kFrames = 8 * kRate;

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

void putId(std::vector<uint8_t>& b, const char* id)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(id[i]));
}

// 8 seconds of a 16-bit stereo harmonic tone at 110 Hz, as a complete WAVE file.
const std::vector<uint8_t>& stereoWave()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b;
        const uint32_t dataBytes = uint32_t(kFrames * 4);
        b.reserve(44 + dataBytes);
        putId(b, "RIFF");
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
            for (int k = 1; k <= 6; ++k)
                v += std::sin(2.0 * 3.14159265358979323846 * 110.0 * k * t) / k;
            putU16(b, uint16_t(int16_t(9000.0 * v)));
            putU16(b, uint16_t(int16_t(-7000.0 * v)));
        }
        return b;
    }();
    return bytes;
}

std::string writeStereoWave()
{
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

void BM_DecodeWave8sStereo(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = stereoWave();
    DecodedAudio audio;
    for (auto _ : state) {
        decodeWave(bytes, audio);
        benchmark::DoNotOptimize(audio.channels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_DecodeWave8sStereo)->Unit(benchmark::kMillisecond);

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
