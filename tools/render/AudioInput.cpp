// The input file, read whole and split into channels.
#include "AudioInput.h"

#include <sndfile.h>

namespace tessaline {

// Opens the file, checks its header before allocating, decodes all frames in one call and deals
// them out to one vector per channel. The fields of input are set only once those checks have
// passed, so a refused file leaves it as it came.
bool readAudioInput(const std::string& path, double maxSeconds, AudioInput& input, std::string& error)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        error = "cannot read input " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels < 1 || info.samplerate < 1 || double(info.frames) > maxSeconds * info.samplerate) {
        sf_close(file);
        error = "input " + path + " has no channels or lasts longer than " + std::to_string(int64_t(maxSeconds)) + " s";
        return false;
    }
    std::vector<float> interleaved(size_t(info.frames) * size_t(info.channels));
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    input.sampleRate = info.samplerate;
    // Decoding can stop short of the header's count, so the frames really read set the length.
    input.frames = read > 0 ? int64_t(read) : 0;
    input.channels.assign(size_t(info.channels), std::vector<float>(size_t(input.frames)));
    // With two channels, frame 3 of channel 1 comes from index 3 * 2 + 1 = 7.
    for (int64_t i = 0; i < input.frames; ++i)
        for (size_t c = 0; c < input.channels.size(); ++c)
            input.channels[c][size_t(i)] = interleaved[size_t(i) * input.channels.size() + c];
    return true;
}

} // namespace tessaline
