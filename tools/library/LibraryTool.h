// tessaline-library as a function: scan, index and play, with its streams passed in.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "RenderTool.h"

namespace tessaline {

// Exit codes: 0 success, 1 a folder, file, plug-in or render failed (or --check found problems), 2 bad arguments.
int runLibraryTool(const std::vector<std::string>& args, const ToolContext& context, std::ostream& out,
                   std::ostream& err);

std::string libraryUsage();

// The help of one command (scan, index or play); the usage for any other.
std::string commandHelp(const std::string& command);

// "tessaline-library VERSION" and a line end.
std::string versionText();

} // namespace tessaline
