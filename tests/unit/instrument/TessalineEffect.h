// A Tessaline instance behind its effect record, created in-process the way the entry point does.
#pragma once

#include "instrument/Tessaline.h"
#include "plugin/Entry.h"

#include <string>

namespace testing_instrument {

inline intptr_t versionOnlyHost(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

class TessalineEffect {
public:
    TessalineEffect()
        : effect(mpc::createEffect(versionOnlyHost, []() -> mpc::Plugin* { return new tessaline::Tessaline(); }))
    {
    }
    ~TessalineEffect()
    {
        if (effect != nullptr) effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0f);
    }
    TessalineEffect(const TessalineEffect&) = delete;
    TessalineEffect& operator=(const TessalineEffect&) = delete;

    tessaline::Tessaline& instrument() const { return *static_cast<tessaline::Tessaline*>(effect->object); }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) const
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    std::string text(int32_t opcode, int32_t index = 0) const
    {
        char buffer[128] = {};
        dispatch(opcode, index, 0, buffer);
        return buffer;
    }

    vst::AEffect* effect;
};

} // namespace testing_instrument
