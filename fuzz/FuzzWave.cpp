// Fuzz target: WAVE bytes through the decoder and, when they decode, through sample building and pitch detection;
// the same bytes as a file through the reader that keeps only the first 8 seconds, which must agree.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "library/SampleLoader.h"
#include "library/WaveFile.h"
#include "library/WaveReader.h"

using namespace tessaline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodedAudio audio;
    const bool ok = decodeWave(data, size, audio);

    // One scratch file per fuzzing process, removed when it ends.
    static const struct Scratch {
        std::string path = "/tmp/tessaline-fuzz-wave-" + std::to_string(getpid()) + ".wav";
        ~Scratch() { std::remove(path.c_str()); }
    } scratch;
    const std::string& path = scratch.path;
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    DecodedAudio kept;
    const WaveExtent extent{8.0, size_t(kMinSampleFrames), 2};
    if (readWaveFile(path, extent, kept) != ok)
        std::abort();
    if (ok) {
        const size_t limit = std::max(size_t(audio.sampleRate * extent.seconds), extent.minFrames);
        if (kept.sampleRate != audio.sampleRate || kept.channels.size() != std::min<size_t>(audio.channels.size(), 2))
            std::abort();
        for (size_t c = 0; c < kept.channels.size(); ++c) {
            const std::vector<float>& whole = audio.channels[c];
            if (!std::equal(kept.channels[c].begin(), kept.channels[c].end(), whole.begin(),
                            whole.begin() + std::ptrdiff_t(std::min(limit, whole.size()))))
                std::abort();
        }
    }
    if (ok != !audio.channels.empty() || audio.channels.size() > size_t(kMaxWaveChannels))
        std::abort();
    if (!ok)
        return 0;
    const size_t frames = audio.channels[0].size();
    // Every decoded value came from a byte of the file: at least one byte per channel and frame.
    if (frames == 0 || frames * audio.channels.size() > size || !(audio.sampleRate >= 1.0))
        std::abort();
    for (const auto& channel : audio.channels) {
        if (channel.size() != frames)
            std::abort();
        for (const float v : channel)
            if (!std::isfinite(v))
                std::abort();
    }

    // Pitch detection costs milliseconds a call; running it on one input in eight keeps the decoder's share of
    // the time large while every detection path is still reached.
    const uint8_t last = data[size - 1];
    const int32_t category = int32_t(last % 16);
    const float rootHint = (last & 0x70) == 0 ? -1.0f : 60.0f;
    const SamplePtr sample = buildSample(audio, "Fuzz C3", category, rootHint);
    if (frames < size_t(kMinSampleFrames)) {
        if (sample)
            std::abort();
        return 0;
    }
    // At rates below 8 Hz the 8-second limit keeps fewer than 64 frames; below 100 Hz there is no end fade.
    if (!sample || sample->frames < 1 || sample->left.size() != size_t(sample->frames)
        || sample->right.size() != size_t(sample->frames) || !std::isfinite(sample->rootNote)
        || (sample->sampleRate >= 100.0 && (sample->left.back() != 0.0f || sample->right.back() != 0.0f)))
        std::abort();
    return 0;
}
