// Fuzz target: WAVE bytes through the decoder and, when they decode, through sample building and pitch detection.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "library/SampleLoader.h"
#include "library/WaveReader.h"

using namespace tessaline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodedAudio audio;
    const bool ok = decodeWave(data, size, audio);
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

    const int32_t category = size > 40 ? int32_t(data[size - 1] % 16) : 5;
    const SamplePtr sample = buildSample(audio, "Fuzz C3", category, -1.0f);
    if (frames < size_t(kMinSampleFrames)) {
        if (sample)
            std::abort();
        return 0;
    }
    if (!sample || sample->frames < kMinSampleFrames || sample->left.size() != size_t(sample->frames)
        || sample->right.size() != size_t(sample->frames) || sample->left.back() != 0.0f
        || !std::isfinite(sample->rootNote))
        std::abort();
    return 0;
}
