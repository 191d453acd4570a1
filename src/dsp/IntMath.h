// Integer helpers of the sequencing code: floor division and modulo, and a saturating floor of a position.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace tessaline {

// a mod m in [0, m) for m > 0, also for negative a.
inline int32_t floorMod(int32_t a, int32_t m) {
    const int32_t r = a % m;
    return r < 0 ? r + m : r;
}

// a / b rounded towards minus infinity, for b > 0.
inline int32_t floorDiv(int32_t a, int32_t b) {
    const int32_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// floor(x) as an int32, saturating at the ends; a value that is not a number counts as the lowest.
inline int32_t floorToInt32(double x) {
    if (!(x >= -2147483648.0)) return std::numeric_limits<int32_t>::min();
    if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::floor(x));
}

} // namespace tessaline
