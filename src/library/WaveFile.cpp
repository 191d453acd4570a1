// Reading a sample file from disk without holding more of it than the sample will keep.
#include "library/WaveFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "library/RegularFile.h"
#include "library/WaveLayout.h"

namespace tessaline {
namespace {

// Frames are read in pieces of about this size, so the raw bytes never outweigh the decoded ones.
constexpr size_t kFramePieceBytes = 65536;

// Reads at absolute offsets; a short read (the file shrank) fails read and shortens readSome.
struct FileSource {
    int fd;
    uint64_t bytes;
    uint64_t size() const { return bytes; }
    bool read(uint64_t offset, uint8_t* out, size_t count) const { return readSome(offset, out, count) == count; }
    size_t readSome(uint64_t offset, uint8_t* out, size_t count) const
    {
        size_t done = 0;
        while (done < count) {
            const ssize_t got = ::pread64(fd, out + done, count - done, off64_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += size_t(got);
        }
        return done;
    }
};

bool decodeFrom(const FileSource& source, const WaveExtent& extent, DecodedAudio& out, WaveProblem& problem,
                WaveFormat& format)
{
    WaveLayout layout;
    const bool walked = walkWave(source, layout, &problem);
    format = layout.format;
    if (!walked)
        return false;
    problem = WaveProblem::NoWholeFrame;
    out.sampleRate = double(layout.format.sampleRate);
    const uint64_t frameBytes = layout.frameBytes();
    // The same truncation as the loader's cut (rate x seconds, converted to an integer).
    const double limit = out.sampleRate * extent.seconds;
    uint64_t frameCount64 = layout.usableBytes / frameBytes;
    if (limit < double(frameCount64))
        frameCount64 = std::min(frameCount64, std::max<uint64_t>(uint64_t(limit), extent.minFrames));
    const size_t frameCount = size_t(frameCount64);
    if (frameCount == 0)
        return false;
    const size_t fileChannels = layout.format.channels;
    const size_t kept = std::min(fileChannels, std::max<size_t>(extent.channels, 1));
    out.channels.assign(kept, std::vector<float>(frameCount, 0.0f));

    const size_t piece = std::max<size_t>(1, size_t(kFramePieceBytes / frameBytes));
    std::vector<uint8_t> bytes(piece * size_t(frameBytes));
    size_t done = 0;
    while (done < frameCount) {
        const size_t want = std::min(piece, frameCount - done);
        const size_t got = source.readSome(layout.frameStart + done * frameBytes, bytes.data(),
                                           want * size_t(frameBytes)) / size_t(frameBytes);
        convertWaveFrames(layout.format, bytes.data(), got, fileChannels, kept, out, done);
        done += got;
        if (got < want)
            break;
    }
    if (done == 0)
        return false;
    for (auto& channel : out.channels)
        channel.resize(done);
    problem = WaveProblem::None;
    return true;
}

} // namespace

bool readWaveFile(const std::string& path, const WaveExtent& extent, DecodedAudio& out, WaveProblem* problem,
                  WaveFormat* format)
{
    WaveProblem ignoredProblem;
    WaveFormat ignoredFormat;
    WaveProblem& why = problem ? *problem : ignoredProblem;
    WaveFormat& stated = format ? *format : ignoredFormat;
    why = WaveProblem::CannotOpen;
    stated = WaveFormat{};
    out.sampleRate = 44100.0;
    out.channels.clear();
    std::FILE* file = openRegularFile(path);
    if (!file)
        return false;
    // The 64-bit forms, so that a file past 2 GiB still opens on the 32-bit target.
    struct stat64 status;
    bool ok = false;
    if (::fstat64(fileno(file), &status) == 0 && status.st_size >= 0)
        ok = decodeFrom(FileSource{fileno(file), uint64_t(status.st_size)}, extent, out, why, stated);
    std::fclose(file);
    if (!ok)
        out.channels.clear();
    return ok;
}

} // namespace tessaline
