// The preset listing: the first host program as the baseline, then each preset against it.
#include "PresetListing.h"

#include "PluginHost.h"

#include <ostream>
#include <vector>

namespace tessaline {

namespace {

// Finds out what each preset changes by loading it into the plug-in and reading the parameters
// back. A snapshot of the parameter values is taken once, then each preset number goes in as text
// and the values that differ from the snapshot are printed. The run changes the plug-in as it goes
// and, when it succeeds, leaves it on the last preset.
constexpr int32_t kMaxListedPresets = 4096;  // a wider range is no preset list

} // namespace

bool listPresets(PluginHost& host, std::ostream& out, std::string& error)
{
    const int32_t preset = host.findParameter("Preset");
    if (preset < 0) {
        error = "the plug-in has no parameter named \"Preset\"";
        return false;
    }
    vst::VstParameterProperties properties{};
    // The integer flag comes first because the bounds are only meaningful with it. Subtracting in
    // 64 bits keeps extreme bounds from overflowing: 0 to 4095 gives 4095 and passes, 0 to 4096 is
    // refused.
    if (!host.parameterProperties(preset, properties) ||
        (properties.flags & vst::kVstParameterUsesIntegerMinMax) == 0 ||
        properties.maxInteger < properties.minInteger ||
        int64_t(properties.maxInteger) - properties.minInteger >= kMaxListedPresets) {
        error = "the plug-in's \"" + host.paramName(preset) + "\" parameter has no whole-number range of presets";
        return false;
    }

    if (host.numPrograms() > 0) host.setProgram(0);
    std::vector<float> baseline(size_t(host.numParams()));
    for (int32_t i = 0; i < host.numParams(); ++i) baseline[size_t(i)] = host.getParameter(i);

    for (int32_t value = properties.minInteger; value <= properties.maxInteger; ++value) {
        if (!host.string2parameter(preset, std::to_string(value))) {
            error = "the plug-in did not accept " + std::to_string(value) + " for \"" + host.paramName(preset) + "\"";
            return false;
        }
        out << value << '\t' << host.paramDisplay(preset) << '\n';
        for (int32_t i = 0; i < host.numParams(); ++i) {
            if (i == preset || host.getParameter(i) == baseline[size_t(i)]) continue;
            const std::string label = host.paramLabel(i);
            out << '\t' << host.paramName(i) << '\t' << host.paramDisplay(i) << (label.empty() ? "" : " ")
                << label << '\n';
        }
    }
    return true;
}

} // namespace tessaline
