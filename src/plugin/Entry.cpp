// The effect record and its four entry points; no exception crosses back into the host.
#include "plugin/Entry.h"

#include <cstdlib>

namespace mpc {
namespace {

// Gives null for a null effect as well as for one whose object has been cleared, so each entry
// point needs just one test before using the plug-in.
Plugin* pluginOf(vst::AEffect* effect)
{
    return effect == nullptr ? nullptr : static_cast<Plugin*>(effect->object);
}

intptr_t dispatcherProc(vst::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    Plugin* plugin = pluginOf(effect);
    if (plugin == nullptr || opcode < vst::kFirstOpcode || opcode > vst::kLastOpcode) return 0;
    try {
        // Closing is handled here and not in dispatch because it destroys the plug-in itself.
        // object is cleared first, so a call that arrives through the record during the destructor
        // finds no plug-in. The record came from calloc and so goes back through free; the host
        // must not use it afterwards.
        if (opcode == vst::effClose) {
            effect->object = nullptr;
            delete plugin;
            std::free(effect);
            return 0;
        }
        return plugin->dispatch(opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

void setParameterProc(vst::AEffect* effect, int32_t index, float value)
{
    Plugin* plugin = pluginOf(effect);
    if (plugin == nullptr) return;
    try {
        plugin->setParameterNormalised(index, value);
    } catch (...) {
    }
}

float getParameterProc(vst::AEffect* effect, int32_t index)
{
    const Plugin* plugin = pluginOf(effect);
    if (plugin == nullptr || !plugin->isValidParameter(index)) return 0.0f;
    return plugin->normalisedValue(index);
}

void processReplacingProc(vst::AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames)
{
    Plugin* plugin = pluginOf(effect);
    // A call without frames returns before touching the buffers, and events already queued stay
    // queued.
    if (plugin == nullptr || sampleFrames < 1) return;
    try {
        plugin->runProcessingCall(inputs, outputs, sampleFrames);
    } catch (...) {
        // When processing throws, the queued events are discarded so that the next block does not
        // start with them.
        plugin->inEventCount = 0;
    }
}

} // namespace

vst::AEffect* createEffect(vst::HostCallback hostCallback, PluginFactory factory)
{
    try {
        // A host that answers the version query with 0 is refused before a plug-in is built.
        // Without a callback the query is skipped and creation goes on.
        if (hostCallback != nullptr && hostCallback(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) {
            return nullptr;
        }
        if (factory == nullptr) return nullptr;
        Plugin* plugin = factory();
        if (plugin == nullptr) return nullptr;
        // calloc zeroes the record, so fields not set below read as zero.
        auto* effect = static_cast<vst::AEffect*>(std::calloc(1, sizeof(vst::AEffect)));
        if (effect == nullptr) {
            // Nothing owns the plug-in until it is stored in object, so it has to be deleted here.
            delete plugin;
            return nullptr;
        }
        effect->magic = vst::kEffectMagic;
        effect->dispatcher = dispatcherProc;
        effect->process = nullptr;
        effect->setParameter = setParameterProc;
        effect->getParameter = getParameterProc;
        effect->numPrograms = plugin->programs.empty() ? 1 : int32_t(plugin->programs.size());
        effect->numParams = plugin->numParameters();
        effect->numInputs = plugin->numInputs;
        effect->numOutputs = plugin->numOutputs;
        effect->flags = vst::effFlagsCanReplacing | vst::effFlagsProgramChunks;
        if (plugin->isSynth) effect->flags |= vst::effFlagsIsSynth;
        effect->initialDelay = plugin->initialDelay;
        effect->ioRatio = 1.0f;
        effect->object = plugin;
        effect->user = nullptr;
        effect->uniqueID = plugin->uniqueId;
        effect->version = plugin->version;
        effect->processReplacing = processReplacingProc;
        effect->processDoubleReplacing = nullptr;
        // Comes last so that the plug-in is handed a fully filled record.
        plugin->attachHost(effect, hostCallback);
        return effect;
    } catch (...) {
        return nullptr;
    }
}

} // namespace mpc
