// Creates the host-facing effect record for a plug-in object; used by the exported entry point and by tests.
#pragma once

#include "plugin/Plugin.h"
#include "plugin/VstAbi.h"

namespace mpc {

using PluginFactory = Plugin* (*)();

// Probes the host (a null callback skips the probe), creates the plug-in through the factory and returns its
// zero-filled, calloc'ed record; null when the host gives no version or anything fails. effClose destroys both.
vst::AEffect* createEffect(vst::HostCallback hostCallback, PluginFactory factory);

} // namespace mpc
