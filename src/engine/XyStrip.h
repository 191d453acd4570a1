// The XY strip's four paths: where one strip position puts the cutoff and space controls.
#pragma once

#include <cstdint>

namespace tessaline {

// `strip_path` choice indices.
enum StripPath : int32_t { kStripDiagonal = 0, kStripCutoff = 1, kStripSpace = 2, kStripOrbit = 3 };

// Normalised positions of `cutoff` and `space`.
struct StripPoint {
    float cutoff = 0.0f;
    float space = 0.0f;
};

// The controls for strip position x (0..1) on a path, from their current normalised positions; a path that
// leaves a control alone keeps its current position. Both results lie in [0, 1].
StripPoint stripPoint(int32_t path, float x, StripPoint current);

} // namespace tessaline
