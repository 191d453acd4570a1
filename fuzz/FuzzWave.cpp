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
