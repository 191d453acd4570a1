// Renders the built-in bank on one thread a given number of times and exits: run under qemu-arm with 0 and 1
// renders, the difference of the two instruction counts is the bank's own cost (scripts/arm-cost.sh bank).
#include "sounds/BuiltinBank.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const long renders = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1;
    size_t frames = 0;
    for (long i = 0; i < renders; ++i) {
        const auto bank = tessaline::renderBuiltinBank(44100.0, 1);
        for (const tessaline::SamplePtr& sample : bank->samples) frames += static_cast<size_t>(sample->frames);
    }
    std::printf("%zu frames\n", frames);
    return 0;
}
