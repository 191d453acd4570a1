// Switches denormal results to zero for one scope and puts the caller's floating-point mode back afterwards.
#pragma once

#include <cstdint>

namespace mpc {

class ScopedFlushToZero {
public:
    ScopedFlushToZero();
    ~ScopedFlushToZero();
    ScopedFlushToZero(const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

    // True when denormal results are flushed to zero on the calling thread right now.
    static bool active();

private:
    uintptr_t saved = 0;
};

} // namespace mpc
