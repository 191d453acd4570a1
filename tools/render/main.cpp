// tessaline-render: renders MIDI through a VST 2.x plug-in into a WAV file.
#include "RenderTool.h"

#include <iostream>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    tessaline::ToolContext context = tessaline::currentToolContext(argc > 0 ? argv[0] : nullptr);
#ifdef TESSALINE_VERSION
    context.version = TESSALINE_VERSION;
#endif
    return tessaline::runRenderTool(args, context, std::cout, std::cerr);
}
