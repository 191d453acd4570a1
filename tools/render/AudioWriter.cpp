// Audio file output through libsndfile: interleaving, clipping for integer files, non-finite samples zeroed.
#include "AudioWriter.h"

#include <sndfile.h>

#include <cmath>

namespace tessaline {

namespace {

constexpr double kVorbisQuality = 0.7;  // libsndfile's scale, 0 to 1: well above the usual 0.4

} // namespace

// Nobody can receive an error here, so callers who need to know that the file was completed must
// call close() themselves.
AudioWriter::~AudioWriter()
{
    if (file_) sf_close(file_);
}

bool AudioWriter::open(const std::string& path, int sampleRate, int channels, WavFormat format, std::string& error)
{
    // A writer can be opened again; an earlier file still open is closed first, and its result is
    // dropped.
    if (file_) sf_close(file_);
    file_ = nullptr;
    if (channels < 1) {
        error = "cannot write an audio file with no channels";
        return false;
    }
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    switch (audioContainerForPath(path)) {
    case AudioContainer::Wav:
        info.format = SF_FORMAT_WAV | (format == WavFormat::Pcm24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT);
        break;
    case AudioContainer::Flac:
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;  // FLAC holds integer samples only
        break;
    case AudioContainer::OggVorbis:
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        break;
    // Returns before sf_open, so a name with an unknown extension creates no file.
    case AudioContainer::Unknown:
        error = "cannot tell the kind of audio file from the name " + path + " (.wav, .flac or .ogg)";
        return false;
    }
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    // With no handle to ask, sf_strerror(nullptr) gives the reason for the failed open.
    if (!file_) {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    // The quality has to be set before the first samples are written.
    if (audioContainerForPath(path) == AudioContainer::OggVorbis) {
        double quality = kVorbisQuality;
        sf_command(file_, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    }
    // Integer output saturates at full scale instead of wrapping round.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    path_ = path;
    channels_ = channels;
    framesWritten_ = 0;
    nonFinite_ = 0;
    return true;
}

// Turns one array per channel into frames lying side by side: with two channels, frame 3 of
// channel 1 goes to index 3 * 2 + 1 = 7. An empty block counts as success.
bool AudioWriter::write(const float* const* channels, int frames, std::string& error)
{
    if (!file_) {
        error = "no WAV file open";
        return false;
    }
    if (frames <= 0) return true;
    interleaved_.resize(size_t(frames) * size_t(channels_));
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels_; ++c) {
            float sample = channels[c][i];
            if (!std::isfinite(sample)) {
                sample = 0.0f;
                ++nonFinite_;
            }
            interleaved_[size_t(i) * size_t(channels_) + size_t(c)] = sample;
        }
    }
    // sf_writef_float counts frames, not single samples, so the result is compared with frames;
    // fewer means a failed write, such as on a full disk.
    if (sf_writef_float(file_, interleaved_.data(), frames) != frames) {
        error = "write error on " + path_ + ": " + sf_strerror(file_);
        return false;
    }
    framesWritten_ += frames;
    return true;
}

// Closing twice is harmless. The counters are kept, so framesWritten() can still be read
// afterwards, as runPlay does.
bool AudioWriter::close(std::string& error)
{
    if (!file_) return true;
    const int result = sf_close(file_);
    // The handle is gone whatever sf_close returned. Clearing it keeps the destructor from closing
    // it again, and the message must come from the error number alone.
    file_ = nullptr;
    if (result != 0) {
        error = "cannot finish " + path_ + ": " + sf_error_number(result);
        return false;
    }
    return true;
}

} // namespace tessaline
