// The XY strip's paths: where each strip position puts the cutoff and space controls.
#include <gtest/gtest.h>

#include "engine/XyStrip.h"

namespace tessaline::test {
namespace {

// Checks stripPoint against points worked out by hand on each path, then sweeps all the paths to
// see that both controls stay within 0 to 1.
TEST(XyStrip, EachPathPlacesCutoffAndSpace)
{
    // Differs from the tabled path values, so a control that a path leaves alone is recognisable:
    // the cutoff path keeps space at 0.7.
    const StripPoint current{0.4f, 0.7f};
    struct Case { int32_t path; float x; float cutoff; float space; };
    const Case cases[] = {
        {kStripDiagonal, 0.0f, 0.25f, 0.0f},  {kStripDiagonal, 1.0f, 1.0f, 1.0f},
        {kStripDiagonal, 0.5f, 0.625f, 0.5f}, {kStripCutoff, 0.5f, 0.625f, 0.7f},
        {kStripCutoff, 0.0f, 0.25f, 0.7f},    {kStripSpace, 0.3f, 0.4f, 0.3f},
        {kStripOrbit, 0.0f, 0.62f, 0.05f},    {kStripOrbit, 0.25f, 0.98f, 0.5f},
        {kStripOrbit, 0.5f, 0.62f, 0.95f},    {kStripOrbit, 0.75f, 0.26f, 0.5f},
        {kStripOrbit, 1.0f, 0.62f, 0.05f},
    };
    for (const Case& c : cases) {
        // The diagonal's cutoff is 0.25 + 0.75 * x; the orbit closes, so x = 1 repeats x = 0.
        const StripPoint p = stripPoint(c.path, c.x, current);
        EXPECT_NEAR(p.cutoff, c.cutoff, 1e-6) << "path " << c.path << " x " << c.x;
        EXPECT_NEAR(p.space, c.space, 1e-6) << "path " << c.path << " x " << c.x;
    }
}

TEST(XyStrip, ResultsStayInsideTheControlRange)
{
    for (int32_t path = kStripDiagonal; path <= kStripOrbit; ++path) {
        for (int i = 0; i <= 100; ++i) {
            // The current point sits at both extremes, which kept controls must return unchanged.
            const StripPoint p = stripPoint(path, float(i) / 100.0f, StripPoint{1.0f, 0.0f});
            ASSERT_TRUE(p.cutoff >= 0.0f && p.cutoff <= 1.0f && p.space >= 0.0f && p.space <= 1.0f) << path << " " << i;
        }
    }
}

} // namespace
} // namespace tessaline::test
