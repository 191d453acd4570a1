// Converts the parameter cells, with their modulation offsets, into EngineSettings once per block.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/EngineSettings.h"

namespace mpc { class Plugin; }

namespace tessaline {

class SettingsSnapshot {
public:
    // Resolves every field's parameter by id; called once, after registration.
    void bind(const mpc::Plugin& plugin);

    // Audio thread: reads the cells without a lock and writes every field. Not for two threads at once: it keeps
    // the last conversions it made.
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
    // Per parameter, the last normalised value converted and its plain value (always toPlain of that value, from
    // bind on), so that a parameter that did not move since the last block costs a compare; and whether its
    // modulation offset applies. A gain is kept the same way, by the plain value it was made from.
    struct PlainCache {
        uint32_t normalisedBits;
        float plain;
        bool continuous;
    };
    struct GainCache {
        uint32_t plainBits;
        float gain;
    };
    // Per binding, the last plain value converted and the field's bytes for it.
    struct FieldCache {
        uint32_t plainBits;
        unsigned char bytes[4];
        uint32_t size;
    };
    float plainOf(const mpc::Plugin& plugin, const float* modOffsets, int32_t index) const;
    float gainOf(int32_t index, float plain) const;
    mutable std::vector<PlainCache> plainCache;
    mutable std::vector<GainCache> gainCache;
    mutable std::vector<FieldCache> fieldCache;

    std::vector<Binding> bindings;
    struct SlotIndices {
        int32_t sound, on, weight, level, pan, tune, fine, root, start, rev;
    } slots[kNumSlots] = {};
    int32_t space = -1, delayMix = -1, reverbSize = -1, reverbMix = -1;
};

} // namespace tessaline
