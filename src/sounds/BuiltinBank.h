// The bank of all built-in sounds at one rate: rendered on a few threads and shared by the instances of a process.
#pragma once

#include "engine/Sample.h"

#include <memory>
#include <vector>

namespace tessaline {

struct BuiltinBank {
    double sampleRate = 44100.0;
    std::vector<SamplePtr> samples;  // one per catalogue entry, in catalogue order
};

// The bank at this rate, shared with every other holder in the process: the first caller renders it, later callers
// get the same bank while anyone still holds it, and it is released with its last holder. Callers that arrive while
// it is being rendered wait for it. Out of memory is reported by std::bad_alloc.
std::shared_ptr<const BuiltinBank> builtinSampleBank(double sampleRate);

// A new, unshared bank rendered on up to maxThreads threads (the caller's included); 0 means the default of
// builtinSampleBank. The result does not depend on the thread count.
std::shared_ptr<const BuiltinBank> renderBuiltinBank(double sampleRate, unsigned maxThreads = 0);

// min(4, hardware threads), at least 1.
unsigned defaultBankThreads();

} // namespace tessaline
