// Loading factory presets, applying effect presets and the `preset` parameter's text.
#include "instrument/Tessaline.h"

#include "dice/FactoryPresets.h"

#include <algorithm>
#include <cmath>

namespace tessaline {

void Tessaline::loadFactoryPreset(int32_t n)
{
    const std::vector<ResolvedPreset>& table = presets->factory.presets;
    const ResolvedPreset& preset = table[size_t(std::clamp(n, 0, int32_t(table.size()) - 1))];
    {
        const InternalWriteScope bulk(*this);
        // Written as the cells hold them, converted once when the tables were built: the same cells and hooks
        // as writing the plain values, without a conversion per parameter per load.
        for (size_t k = 0; k < presets->defaultsPass.size(); ++k)
            setParameterNormalised(presets->defaultsPass[k], presets->defaultsNormalised[k]);
        for (const SlotParams& slot : param.slots) {
            setParameterPlain(slot.sound, 0.0f);
            setParameterPlain(slot.on, 0.0f);
        }
        for (const ResolvedSetting& setting : preset.settings) {
            setParameterNormalised(setting.index, setting.normalised);
            for (const SlotParams& slot : param.slots)
                if (setting.index == slot.sound && setting.value > 0.0f) setParameterPlain(slot.on, 1.0f);
        }
        if (preset.settings.empty()) {
            // "Init": the four sounds a new slot set starts with.
            for (int32_t k = 0; k < 4; ++k) {
                setParameterPlain(param.slots[k].sound, float(k + 1));
                setParameterPlain(param.slots[k].on, 1.0f);
            }
        }
    }
    // The strip must not move cutoff and space away from the values just loaded.
    xyStripPosition = plainValue(param.xyStrip);
    slotReloadMask.fetch_or(0xFFu, std::memory_order_seq_cst);
    worker.wake();
}

void Tessaline::applyEffectPresets(uint32_t bits)
{
    const int32_t choices[kNumPresetEffects] = {param.drivePreset, param.chorusPreset, param.phaserPreset,
                                                param.delayPreset, param.reverbPreset};
    const InternalWriteScope bulk(*this);
    for (int32_t e = 0; e < kNumPresetEffects; ++e) {
        if ((bits & (1u << e)) == 0) continue;
        const std::vector<ResolvedPreset>& entries = presets->effects[size_t(e)].presets;
        const long chosen = std::clamp(std::lround(plainValue(choices[e])), 0L, long(entries.size()) - 1);
        for (const ResolvedSetting& setting : entries[size_t(chosen)].settings)
            setParameterNormalised(setting.index, setting.normalised);
    }
}

} // namespace tessaline
