// The plug-in's only exported symbol.
#include "plugin/VstAbi.h"

extern "C" __attribute__((visibility("default"))) vst::AEffect* VSTPluginMain(vst::HostCallback)
{
    return nullptr;  // replaced by the entry point of the plug-in shell
}
