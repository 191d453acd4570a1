// Opening files that the library reads whole: regular files only, so a pipe or a device cannot stall the worker.
#include "library/RegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaline {

std::FILE* openRegularFile(const std::string& path)
{
    // Non-blocking, so that opening a named pipe returns at once; it has no effect on regular files.
    // O_LARGEFILE and the 64-bit status: on the 32-bit target a file past 2 GiB would not open otherwise.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_LARGEFILE);
    if (fd < 0)
        return nullptr;
    struct stat64 status;
    if (::fstat64(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return file;
}

bool fileIsAbsent(const std::string& path)
{
    struct stat64 status;
    if (::stat64(path.c_str(), &status) == 0) return false;
    return errno == ENOENT || errno == ENOTDIR;
}

} // namespace tessaline
