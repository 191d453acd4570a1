// --set "Name=text": the text parsed by the plug-in, or matched against the texts the parameter shows, and the
// check that the parameter then shows what was asked.
#pragma once

#include <string>

namespace tessaline {

class PluginHost;

// Sets the parameter from the text: through effString2Parameter when the plug-in takes it, otherwise by finding
// the value whose shown text is the text (exactly; else ignoring case, or ignoring a number in front such as a
// preset's "5 " in "5 Galaxy Bells", when only one value matches). The values tried are a switch's two, or every
// whole value of an integer range the plug-in reports (up to 4096); the parameter keeps its value when none
// matches. False when nothing was set.
bool setParameterFromText(PluginHost& host, int32_t index, const std::string& text);

// Empty when the shown text agrees with what was asked; otherwise a warning: the text asked for a number and the
// parameter shows another number (to the digits it shows), as when the plug-in limited the value to its range.
std::string readBackWarning(const std::string& asked, const std::string& shown);

} // namespace tessaline
