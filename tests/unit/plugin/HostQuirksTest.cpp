// Which hosts the plug-in knows habits of, by the names they give.
#include "plugin/HostQuirks.h"

#include <gtest/gtest.h>

namespace mpc {
namespace {

TEST(HostQuirks, ArdourAndHostsBuiltOnItAreKnownByTheirNames)
{
    constexpr uint32_t kArdour = kIntegerRangeIsSetParameterRange | kExportsWithoutOfflineLevel;
    struct Case {
        const char* vendor;
        const char* product;
        uint32_t quirks;
    };
    const Case cases[] = {
        {"Linux Audio Systems", "Ardour", kArdour},
        {"", "Ardour", kArdour},
        {"Harrison Consoles", "Mixbus32C", kArdour},
        {"Somebody", "Mixbus", kArdour},
        {"Linux Audio Systems", "", kArdour},
        {"Another Maker", "Another Host", 0},
        {"", "", 0},
        {nullptr, nullptr, 0},
        {"Ardour", "Some DAW", 0},           // a vendor called like the product is not the product
        {"linux audio systems", "ardour", 0},  // the names are compared exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vendor ? c.vendor : "(null)") + " / " + (c.product ? c.product : "(null)"));
        EXPECT_EQ(hostQuirksFor(c.vendor, c.product), c.quirks);
    }
}

} // namespace
} // namespace mpc
