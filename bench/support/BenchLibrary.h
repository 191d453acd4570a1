// The sample library the plug-in benchmarks make at run time: a temporary data folder and 16-bit sine WAV files.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>

namespace tessaline::bench {

// ROOT/VST2 Plugins/Tessaline, the folder MPC_PLUGIN_FOLDER names, with its Content/Samples made; the whole of
// ROOT, a fresh folder under /tmp, is removed again on destruction. `tool` names the benchmark in the error line
// and the folder; a folder that cannot be made ends the program.
class BenchDataFolder {
public:
    explicit BenchDataFolder(const std::string& tool)
    {
        std::string pattern = "/tmp/" + tool + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "%s: cannot make a temporary folder\n", tool.c_str());
            std::exit(1);
        }
        root = pattern;
        data = root / "VST2 Plugins" / "Tessaline";
        samples = data / "Content" / "Samples";
        std::filesystem::create_directories(samples);
    }
    ~BenchDataFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
    BenchDataFolder(const BenchDataFolder&) = delete;
    BenchDataFolder& operator=(const BenchDataFolder&) = delete;

    std::filesystem::path root, data, samples;
};

// Writes a 16-bit PCM WAV file of `frames` frames at `rate`, every channel the same sine of `hz` at `amplitude`
// (of 32767). False when the file could not be written.
inline bool writeSineWave(const std::filesystem::path& path, uint32_t rate, uint16_t channels, uint32_t frames,
                          double hz, double amplitude)
{
    const uint32_t frameBytes = 2u * channels, dataBytes = frames * frameBytes;
    std::vector<unsigned char> bytes;
    bytes.reserve(44 + size_t(dataBytes));
    auto put = [&bytes](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    };
    auto tag = [&bytes](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
    tag("RIFF"), put(36 + dataBytes, 4), tag("WAVE");
    tag("fmt "), put(16, 4), put(1, 2), put(channels, 2), put(rate, 4), put(rate * frameBytes, 4), put(frameBytes, 2),
        put(16, 2);
    tag("data"), put(dataBytes, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const auto v = uint16_t(int16_t(amplitude * std::sin(6.283185307179586 * hz * double(i) / rate)));
        for (uint16_t c = 0; c < channels; ++c) put(v, 2);
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace tessaline::bench
