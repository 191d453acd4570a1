// tessaline-render as a function: everything main does, with its streams and surroundings passed in.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace tessaline {

class PluginHost;

struct ToolContext {
    std::string executablePath;   // the tool's own file, to find the default plug-in
    bool stderrIsTerminal = false;
    std::string version = "unknown";  // the tool's version, for --version
};

// The running process's context: its executable (from /proc/self/exe, else argv0) and whether stderr is a terminal.
ToolContext currentToolContext(const char* argv0);

// Exit codes: 0 success, 1 a file, plug-in or render failed, 2 bad arguments.
int runRenderTool(const std::vector<std::string>& args, const ToolContext& context, std::ostream& out,
                  std::ostream& err);

// The plug-in built with the tool, next to it in the build tree; in a release package, the Tessaline.so one
// folder above the tool when the build tree's is not there.
std::string defaultPluginPath(const std::string& executablePath);

// Lists every parameter: index, shown name, label, display text, automatable.
void listParameters(PluginHost& host, std::ostream& out);

bool readBinaryFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
bool writeBinaryFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

} // namespace tessaline
