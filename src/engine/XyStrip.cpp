// The XY strip's four paths: where one strip position puts the cutoff and space controls.
#include "engine/XyStrip.h"

#include <algorithm>
#include <cmath>

#include "dsp/FastMath.h"

namespace tessaline {
namespace {

// The cutoff never closes below a quarter of its travel along the straight paths.
constexpr float kCutoffFloor = 0.25f;
constexpr float kCutoffTravel = 0.75f;
// "Orbit" circles around this centre with these radii.
constexpr double kOrbitCutoffCentre = 0.62;
constexpr double kOrbitCutoffRadius = 0.36;
constexpr double kOrbitSpaceCentre = 0.5;
constexpr double kOrbitSpaceRadius = 0.45;

} // namespace

StripPoint stripPoint(int32_t path, float x, StripPoint current)
{
    StripPoint p = current;
    switch (path) {
    case kStripCutoff:
        p.cutoff = kCutoffFloor + kCutoffTravel * x;
        break;
    case kStripSpace:
        p.space = x;
        break;
    case kStripOrbit: {
        const double theta = kTwoPi * double(x);
        p.cutoff = float(kOrbitCutoffCentre + kOrbitCutoffRadius * std::sin(theta));
        p.space = float(kOrbitSpaceCentre - kOrbitSpaceRadius * std::cos(theta));
        break;
    }
    default:  // "Diagonal"
        p.cutoff = kCutoffFloor + kCutoffTravel * x;
        p.space = x;
        break;
    }
    p.cutoff = std::clamp(p.cutoff, 0.0f, 1.0f);
    p.space = std::clamp(p.space, 0.0f, 1.0f);
    return p;
}

} // namespace tessaline
