// Converts the parameter cells, with their modulation offsets, into EngineSettings once per block.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/EngineSettings.h"

namespace mpc { class Plugin; }

namespace tessaline {

class SettingsSnapshot {
public:
    // Resolves every field's parameter by id; called once, after registration.
    void bind(const mpc::Plugin& plugin);

    // Audio thread: reads the cells without a lock and writes every field.
    void take(const mpc::Plugin& plugin, const float* modOffsets, EngineSettings& settings) const;

    enum class Conversion : uint8_t {
        Plain,        // as is (Hz, ms, st, bits)
        Fraction,     // percent / 100
        Seconds,      // milliseconds / 1000
        Gain,         // dB to a linear gain
        Rounded,      // integer or choice index
        RoundedFloat, // rounded, stored as a float
        On,           // switch
        OnAsFloat,    // switch as 1.0 or 0.0
        Semitone,     // choice "Semitone" of the fine-tune modes
        PhaserStages, // choice index to a number of stages
    };

    struct Binding {
        int32_t index;       // parameter index
        Conversion conversion;
        uint16_t offset;     // byte offset of the field in EngineSettings
    };

private:
    std::vector<Binding> bindings;
    struct SlotIndices {
        int32_t sound, on, weight, level, pan, tune, fine, root, start, rev;
    } slots[kNumSlots] = {};
    int32_t space = -1, delayMix = -1, reverbSize = -1, reverbMix = -1;
};

} // namespace tessaline
