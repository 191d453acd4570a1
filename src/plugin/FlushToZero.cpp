// Switches denormal results to zero for one scope and puts the caller's floating-point mode back afterwards.
#include "plugin/FlushToZero.h"

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE__))
#include <xmmintrin.h>
#endif

namespace mpc {
namespace {

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE__))
// MXCSR: flush-to-zero (bit 15) and denormals-are-zero (bit 6).
constexpr uintptr_t kFlushBits = 0x8000u | 0x0040u;
uintptr_t readMode() { return uintptr_t(_mm_getcsr()); }
void writeMode(uintptr_t mode) { _mm_setcsr(unsigned(mode)); }
#elif defined(__aarch64__)
// FPCR: flush-to-zero (bit 24).
constexpr uintptr_t kFlushBits = uintptr_t(1) << 24;
uintptr_t readMode()
{
    uint64_t mode;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(mode));
    return uintptr_t(mode);
}
void writeMode(uintptr_t mode)
{
    const uint64_t value = mode;
    __asm__ __volatile__("msr fpcr, %0" : : "r"(value));
}
#elif defined(__arm__) && defined(__ARM_FP)
// FPSCR: flush-to-zero (bit 24). NEON always flushes; this covers the VFP instructions.
constexpr uintptr_t kFlushBits = uintptr_t(1) << 24;
uintptr_t readMode()
{
    uint32_t mode;
    __asm__ __volatile__("vmrs %0, fpscr" : "=r"(mode));
    return uintptr_t(mode);
}
void writeMode(uintptr_t mode)
{
    const uint32_t value = uint32_t(mode);
    __asm__ __volatile__("vmsr fpscr, %0" : : "r"(value));
}
#else
#error "no flush-to-zero control for this processor"
#endif

} // namespace

ScopedFlushToZero::ScopedFlushToZero()
    : saved(readMode())
{
    writeMode(saved | kFlushBits);
}

ScopedFlushToZero::~ScopedFlushToZero() { writeMode(saved); }

bool ScopedFlushToZero::active() { return (readMode() & kFlushBits) == kFlushBits; }

} // namespace mpc
