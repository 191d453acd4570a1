// tessaline-render: renders MIDI through a VST 2.x plug-in into a WAV file.
#include "RenderTool.h"

#include <iostream>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return tessaline::runRenderTool(args, tessaline::currentToolContext(argc > 0 ? argv[0] : nullptr), std::cout, std::cerr);
}
