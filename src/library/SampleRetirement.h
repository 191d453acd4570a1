// Samples that left their slots, kept until no processing call can still pick them up.
#pragma once

#include "engine/Sample.h"

#include <atomic>
#include <cstdint>

namespace tessaline {

// A sample taken out of a slot stays referenced at least this long, for voices that started on it.
constexpr int64_t kRetireNanoseconds = 12000000000;

struct RetiredSample {
    SamplePtr sample;
    int64_t retiredAt = 0;      // monotonic clock, nanoseconds
    uint32_t retiredEdges = 0;  // processingEdges just after the sample left its slot
};

// Whether a processing call may still pick up a sample that left its slot when the edge count was
// retiredEdges: only the call running then (an odd count) may have read the old slot pointer, and only until it
// returns. A call that begins later reads the new one.
constexpr bool retiredSampleReachable(uint32_t retiredEdges, uint32_t edgesNow)
{
    return (retiredEdges & 1u) != 0 && edgesNow == retiredEdges;
}

// Counts a processing call's entry and exit on processingEdges, so the count is odd while one runs.
class ProcessingScope {
public:
    explicit ProcessingScope(std::atomic<uint32_t>& edges) : edges(edges)
    {
        edges.fetch_add(1, std::memory_order_seq_cst);
        // Pairs with the worker's fence between publishing a slot's new sample and reading the count: either
        // the worker sees this call running, or this call sees the new sample.
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    ~ProcessingScope() { edges.fetch_add(1, std::memory_order_seq_cst); }
    ProcessingScope(const ProcessingScope&) = delete;
    ProcessingScope& operator=(const ProcessingScope&) = delete;

private:
    std::atomic<uint32_t>& edges;
};

} // namespace tessaline
