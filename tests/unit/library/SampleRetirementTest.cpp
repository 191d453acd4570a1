// When a sample that left its slot can still be picked up by a processing call.
#include "library/SampleRetirement.h"

#include <gtest/gtest.h>

namespace {

using namespace tessaline;

TEST(SampleRetirement, RetiredSampleIsReachableOnlyByTheCallRunningAsItLeft)
{
    struct Case {
        uint32_t retiredEdges, edgesNow;
        bool reachable;
    };
    const Case cases[] = {
        {0, 0, false},                   // no call running as it left, none since
        {0, 1, false},                   // a call begun since reads the new sample
        {6, 9, false},
        {1, 1, true},                    // the call running as it left has not returned
        {1, 2, false},                   // ... now it has
        {1, 3, false},
        {0xFFFFFFFFu, 0xFFFFFFFFu, true},
        {0xFFFFFFFFu, 0, false},         // the count wraps
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.reachable, retiredSampleReachable(c.retiredEdges, c.edgesNow)) << c.retiredEdges << " " << c.edgesNow;
}

} // namespace
