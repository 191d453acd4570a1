// Test fixture for slot picking and the arpeggiator: an engine whose slots hold a small published sample.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Engine.h"

namespace tessaline {

class EngineFixture : public ::testing::Test {
protected:
    EngineFixture() : engine(std::make_unique<Engine>()) {
        sample.left.assign(44100, 0.25f);
        sample.right.assign(44100, 0.25f);
        sample.frames = 44100;
        engine->random.state = 0x12345678u;
    }

    // Makes exactly the slots of mask available (enabled and holding the sample).
    void useSlots(uint32_t mask) {
        for (int s = 0; s < kNumSlots; ++s) {
            const bool on = (mask >> s) & 1u;
            engine->settings.slots[s].enabled = on;
            engine->slotSample[s].store(on ? &sample : nullptr, std::memory_order_release);
        }
    }

    std::vector<int> picks(int count, int note = 60, float velocity = 0.8f) {
        std::vector<int> out;
        for (int i = 0; i < count; ++i) out.push_back(engine->slotPicker.pickSlot(note, 0, velocity));
        return out;
    }

    // The primary slot of each of count notes through the change rules.
    std::vector<int> primaries(int count) {
        std::vector<int> out;
        for (int i = 0; i < count; ++i) {
            int32_t slots[kMaxLayers];
            const int n = engine->slotPicker.pickSlots(60, 0.8f, slots);
            out.push_back(n > 0 ? slots[0] : -1);
        }
        return out;
    }

    Sample sample;
    std::unique_ptr<Engine> engine;
};

} // namespace tessaline
