// Habits of particular hosts that the plug-in works around, found by the names the host gives itself.
#pragma once

#include <cstdint>

namespace mpc {

enum HostQuirk : uint32_t {
    // The host takes the integer minimum and maximum of effGetParameterProperties as the range of the value it
    // passes to setParameter (plain numbers where 0..1 is expected), so only the plain 0..1 range may be shown.
    kIntegerRangeIsSetParameterRange = 1u << 0,
    // The host renders its exports without answering "offline" to audioMasterGetCurrentProcessLevel, after
    // loading the state in the same process: the first block after a state load waits for the state's sounds.
    kExportsWithoutOfflineLevel = 1u << 1,
};

// The quirks of the host with these vendor and product strings (either may be empty); 0 for any other host.
uint32_t hostQuirksFor(const char* vendor, const char* product);

} // namespace mpc
