// Stand-ins for slot picking and the arpeggiator while their sources are not in this tree; each set
// disappears by itself as soon as the real source file exists. They pick the first available slot,
// draw no random numbers and keep the arpeggiator silent, which is how the real picker behaves for the
// cases these tests use (one available slot, "Random" pick mode, "Hold" change rule).
#include "engine/Engine.h"

namespace tessaline {

#if !__has_include("engine/SlotPicking.cpp")
bool Engine::slotAvailable(int32_t slot) const {
    return slot >= 0 && slot < kNumSlots && settings.slots[slot].enabled &&
           slotSample[slot].load(std::memory_order_acquire) != nullptr;
}

int32_t Engine::pickSlot(int32_t, uint32_t exclude, float) {
    for (int32_t s = 0; s < kNumSlots; ++s)
        if (slotAvailable(s) && (exclude & (1u << s)) == 0) return lastPicked = s;
    return -1;
}

int32_t Engine::pickSlots(int32_t note, float velocity, int32_t out[kMaxLayers]) {
    if (primarySlot < 0 || !slotAvailable(primarySlot)) primarySlot = pickSlot(note, 0u, velocity);
    if (primarySlot < 0) return 0;
    out[0] = primarySlot;
    return 1;
}

void Engine::clockTick(double) {}
#endif

#if !__has_include("engine/Arpeggiator.cpp")
void Engine::arpNoteOn(int32_t, float) {}
void Engine::arpStep(int32_t, double) {}
#endif

} // namespace tessaline
