// The table of hosts with known habits: Ardour and the hosts built on it.
#include "plugin/HostQuirks.h"

#include <cstring>

namespace mpc {
namespace {

struct HostRow {
    const char* vendor;          // exact vendor string, or null for any vendor
    const char* productPrefix;   // start of the product string, or null for any product
    uint32_t quirks;
};

constexpr uint32_t kArdourFamily = kIntegerRangeIsSetParameterRange | kExportsWithoutOfflineLevel;

constexpr HostRow kHostRows[] = {
    {nullptr, "Ardour", kArdourFamily},
    {nullptr, "Mixbus", kArdourFamily},
    {"Linux Audio Systems", nullptr, kArdourFamily},
    {"Harrison Consoles", nullptr, kArdourFamily},
};

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

} // namespace

uint32_t hostQuirksFor(const char* vendor, const char* product)
{
    const char* v = vendor != nullptr ? vendor : "";
    const char* p = product != nullptr ? product : "";
    uint32_t quirks = 0;
    for (const HostRow& row : kHostRows) {
        const bool vendorMatches = row.vendor == nullptr || std::strcmp(v, row.vendor) == 0;
        const bool productMatches = row.productPrefix == nullptr || startsWith(p, row.productPrefix);
        if (vendorMatches && productMatches) quirks |= row.quirks;
    }
    return quirks;
}

} // namespace mpc
