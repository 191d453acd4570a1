// The plug-in's presets as the host sees them: every value of its "Preset" parameter, with the settings it makes.
#pragma once

#include <iosfwd>
#include <string>

namespace tessaline {

class PluginHost;

// For each whole value of the parameter named "Preset", from its lowest to its highest (the plug-in's integer
// range), writes the value through the plug-in's own text parsing and prints one line "VALUE<TAB>DISPLAY" (the
// preset parameter's display text), then one line "<TAB>NAME<TAB>DISPLAY[ LABEL]" for every other parameter whose
// value differs from the plug-in's first host program (for Tessaline, "Init": the registered defaults), in
// parameter order. Fails when there is no such parameter or it has no whole-number range.
bool listPresets(PluginHost& host, std::ostream& out, std::string& error);

} // namespace tessaline
