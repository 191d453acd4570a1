// tessaline-library: a sample folder as the instrument sees it, its index file, and one file played by the plug-in.
#include "LibraryTool.h"

#include <iostream>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return tessaline::runLibraryTool(args, tessaline::currentToolContext(argc > 0 ? argv[0] : nullptr), std::cout, std::cerr);
}
