// Opening files that the library reads whole: regular files only, so a pipe or a device cannot stall the worker.
#pragma once

#include <cstdio>
#include <string>

namespace tessaline {

// Opens path for reading in binary mode when it is a regular file (after following links); otherwise null.
// Opening never blocks, even on a named pipe that has no writer.
std::FILE* openRegularFile(const std::string& path);

// True when nothing is at path (it, or a folder on the way to it, does not exist), as opposed to a file that
// is there but cannot be read.
bool fileIsAbsent(const std::string& path);

} // namespace tessaline
