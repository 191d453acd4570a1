// Base class of the plug-in object: registry, value cells, parameter writes and host programs.
#include "plugin/Plugin.h"

#include "plugin/HostQuirks.h"
#include "plugin/ParamMapping.h"

#include <algorithm>
#include <memory>

namespace mpc {

Plugin::~Plugin()
{
    for (float* cell : values) delete cell;
}

void Plugin::prepare(double, int32_t) {}
void Plugin::reset() {}
void Plugin::parameterChanged(int32_t, float) {}
void Plugin::saveExtraState(std::vector<uint8_t>&) {}
void Plugin::loadExtraState(const uint8_t*, uint32_t) {}
bool Plugin::parameterText(int32_t, std::string&) { return false; }
void Plugin::readyForReset() {}

// Both vectors get their room first, so once params has taken the copy, appending the cell cannot
// throw and the two stay the same length. The return value is the new parameter's index.
int32_t Plugin::addParameter(const ParamInfo& info)
{
    params.reserve(params.size() + 1);
    values.reserve(values.size() + 1);
    // Cells hold normalised values, so the plain default is converted; parameterChanged is not
    // told of it.
    auto cell = std::make_unique<float>(toNormalised(info, info.defaultValue));
    params.push_back(info);
    values.push_back(cell.release());
    return numParameters() - 1;
}

float Plugin::plainValue(int32_t index) const
{
    if (!isValidParameter(index)) return 0.0f;
    return toPlain(params[std::size_t(index)], normalisedValue(index));
}

void Plugin::setParameterNormalised(int32_t index, float normalised)
{
    if (!isValidParameter(index)) return;
    const float n = clampNormalised(normalised);
    // The cell is stored before the hook runs, so a hook that reads it sees the new value. The
    // hook gets the clamped value: 1.5 is stored as 1 and reported as the plain value for 1.
    storeCell(values[std::size_t(index)], n);
    if (hooksChange(std::size_t(index))) parameterChanged(index, toPlain(params[std::size_t(index)], n));
}

void Plugin::setParameterPlain(int32_t index, float plain)
{
    if (!isValidParameter(index)) return;
    setParameterNormalised(index, toNormalised(params[std::size_t(index)], plain));
}

std::string Plugin::parameterDisplay(int32_t index)
{
    if (!isValidParameter(index)) return {};
    std::string text;
    if (parameterText(index, text)) return text;
    return defaultText(params[std::size_t(index)], plainValue(index));
}

bool Plugin::setProgram(int32_t n)
{
    if (n < 0 || std::size_t(n) >= programs.size()) return false;
    const StateLoadScope loading(*this);
    currentProgram = n;
    const Program& program = programs[std::size_t(n)];
    // A program may hold fewer or more values than there are parameters. With 8 values and 10
    // parameters, the last two keep what they had; surplus values are ignored.
    const std::size_t count = std::min(program.values.size(), params.size());
    for (std::size_t i = 0; i < count; ++i) setParameterPlain(int32_t(i), program.values[i]);
    // Raised after the writes, while the load scope is still open, so the reset made for this
    // request finds the program's values in place.
    markStateDirty();
    return true;
}

StateLoadScope::StateLoadScope(Plugin& plugin) : owner(plugin), oneAtATime(plugin.stateLoadMutex)
{
    // Set before the load is counted, so that a thread seeing this load as active also finds its
    // loader. The mutex, already held here, is not recursive, so scopes must not nest on one
    // thread.
    owner.stateLoader.store(std::this_thread::get_id(), std::memory_order_seq_cst);
    owner.stateLoadsBegun.fetch_add(1, std::memory_order_seq_cst);
    // From here no section begins; one already inside ends within a few parameter writes.
    while (owner.sectionsOutsideLoads.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}

StateLoadScope::~StateLoadScope()
{
    // Equal counters mean no load is active. The mutex is a member, so it is released after this
    // body, and clearing the thread id cannot wipe out that of the next load.
    owner.stateLoadsEnded.fetch_add(1, std::memory_order_seq_cst);
    owner.stateLoader.store(std::thread::id(), std::memory_order_seq_cst);
}

// Announces itself before it looks for a load, and a load announces itself before it looks for sections: of a
// section and a load starting together, at least one sees the other.
OutsideStateLoad::OutsideStateLoad(Plugin& plugin) : owner(plugin)
{
    owner.sectionsOutsideLoads.fetch_add(1, std::memory_order_seq_cst);
    inside = !owner.stateLoadActive();
    // Takes the announcement back at once; otherwise a load would wait for this object's
    // destruction though no section was entered.
    if (!inside) owner.sectionsOutsideLoads.fetch_sub(1, std::memory_order_seq_cst);
}

OutsideStateLoad::~OutsideStateLoad()
{
    // A refused section is already uncounted; a second decrement from 0 would wrap the unsigned
    // counter and hold up loads.
    if (inside) owner.sectionsOutsideLoads.fetch_sub(1, std::memory_order_seq_cst);
}

void Plugin::attachHost(vst::AEffect* record, vst::HostCallback callback)
{
    // The callback is stored first: a thread that loads the new record with acquire then sees the
    // callback too.
    std::atomic_ref<vst::HostCallback>(hostCallback).store(callback, std::memory_order_release);
    std::atomic_ref<vst::AEffect*>(effect).store(record, std::memory_order_release);
}

void Plugin::updateHostDisplay()
{
    vst::AEffect* record = std::atomic_ref<vst::AEffect*>(effect).load(std::memory_order_acquire);
    vst::HostCallback callback = std::atomic_ref<vst::HostCallback>(hostCallback).load(std::memory_order_acquire);
    if (record != nullptr && callback != nullptr) callback(record, vst::audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f);
}

uint32_t Plugin::hostQuirks()
{
    const int64_t known = knownHostQuirks.load(std::memory_order_acquire);
    if (known >= 0) return uint32_t(known);
    vst::AEffect* record = std::atomic_ref<vst::AEffect*>(effect).load(std::memory_order_acquire);
    vst::HostCallback callback = std::atomic_ref<vst::HostCallback>(hostCallback).load(std::memory_order_acquire);
    if (record == nullptr || callback == nullptr) return 0;  // not attached yet: ask again later
    // Hosts write at most 64 characters here; the rest of the buffers stays zero, so the texts always end.
    char vendorText[256] = {};
    char productText[256] = {};
    callback(record, vst::audioMasterGetVendorString, 0, 0, vendorText, 0.0f);
    callback(record, vst::audioMasterGetProductString, 0, 0, productText, 0.0f);
    vendorText[sizeof vendorText - 1] = '\0';
    productText[sizeof productText - 1] = '\0';
    const uint32_t quirks = hostQuirksFor(vendorText, productText);
    knownHostQuirks.store(int64_t(quirks), std::memory_order_release);
    return quirks;
}

bool Plugin::hostProcessesOffline()
{
    vst::AEffect* record = std::atomic_ref<vst::AEffect*>(effect).load(std::memory_order_acquire);
    vst::HostCallback callback = std::atomic_ref<vst::HostCallback>(hostCallback).load(std::memory_order_acquire);
    if (record == nullptr || callback == nullptr) return false;
    return callback(record, vst::audioMasterGetCurrentProcessLevel, 0, 0, nullptr, 0.0f) == vst::kVstProcessLevelOffline;
}

void Plugin::markStateDirty()
{
    // Must come before the flag: once that is 1, the audio thread may take it and reset at once.
    // Several requests before the next processing call end in a single reset.
    readyForReset();
    std::atomic_thread_fence(std::memory_order_seq_cst);
    stateDirty.store(1, std::memory_order_seq_cst);
}

} // namespace mpc
