// tessaline-library: a sample folder as the instrument sees it, its index file, and one file played by the plug-in.
#include "LibraryTool.h"

#include <unistd.h>

#include <climits>
#include <iostream>

int main(int argc, char** argv)
{
    tessaline::ToolContext context;
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    context.executablePath = length > 0 ? std::string(self, size_t(length)) : std::string(argc > 0 ? argv[0] : "");
    context.stderrIsTerminal = isatty(STDERR_FILENO) == 1;
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return tessaline::runLibraryTool(args, context, std::cout, std::cerr);
}
