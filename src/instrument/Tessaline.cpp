// The instrument: identity, construction order, the host program "Init", prepare and reset.
#include "instrument/Tessaline.h"

#include "instrument/ChoiceLists.h"
#include "instrument/ParameterTable.h"
#include "plugin/ParamMapping.h"

namespace tessaline {
namespace {

constexpr int32_t kUniqueId = ('M' << 24) | ('v' << 16) | ('T' << 8) | 's';
constexpr int32_t kVendorVersion = 1200;
constexpr int32_t kTailSamples = 264600;  // six seconds at 44100 Hz

} // namespace

Tessaline::Tessaline()
{
    name = "Tessaline";
    vendor = "MOLTAVEN";
    uniqueId = kUniqueId;
    version = kVendorVersion;
    isSynth = true;
    numInputs = 0;
    numOutputs = 2;
    receivesMidi = false;
    sendsMidi = false;
    initialDelay = 0;
    tailSize = kTailSamples;

    registerParameters(*this, param);
    buildModDestinations();
    modOffsets.assign(params.size(), 0.0f);
    buildInitProgram();
}

Tessaline::~Tessaline() = default;

void Tessaline::buildModDestinations()
{
    const ChoiceList& destinations = choices::modDestinations;
    modDestinations.assign(std::size_t(destinations.count), kNoParameter);
    for (int32_t d = 0; d < destinations.count; ++d) {
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (params[i].name == destinations[d]) {
                modDestinations[std::size_t(d)] = int32_t(i);
                break;
            }
        }
    }
}

void Tessaline::buildInitProgram()
{
    mpc::Program init;
    init.name = "Init";
    init.values.reserve(params.size());
    for (int32_t i = 0; i < numParameters(); ++i) init.values.push_back(plainValue(i));
    programs.push_back(std::move(init));
}

void Tessaline::prepare(double newSampleRate, int32_t)
{
    instrumentSampleRate = newSampleRate;
}

void Tessaline::reset()
{
    visualHoldOff = int32_t(kVisualHoldOffSeconds * instrumentSampleRate);
}

// Renders nothing yet: the bridge has already cleared the outputs.
void Tessaline::process(mpc::ProcessBlock&) {}

} // namespace tessaline
