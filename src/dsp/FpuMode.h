// Whether NEON lanes may stand in for the VFP instructions without changing a result.
#pragma once

#include <cstdint>

namespace tessaline {

// True when NEON lanes give exactly the results of the VFP instructions on finite values: VFP flushes denormals
// to zero, as NEON always does, and rounds to nearest, as NEON always does. The plug-in sets flushing for every
// call, so its audio path takes the lanes; code that runs the DSP in another mode (a test, a tool) keeps the
// scalar path. False on every other processor.
inline bool neonMatchesVfp() {
#if defined(__arm__) && defined(__ARM_NEON)
    uint32_t mode;
    __asm__ __volatile__("vmrs %0, fpscr" : "=r"(mode));
    constexpr uint32_t kFlushToZero = 1u << 24, kRoundingMode = 3u << 22;
    return (mode & (kFlushToZero | kRoundingMode)) == kFlushToZero;
#else
    return false;
#endif
}

} // namespace tessaline
