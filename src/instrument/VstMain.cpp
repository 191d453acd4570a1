// The plug-in's only exported symbol: creates a Tessaline instance for the host.
#include "instrument/Tessaline.h"
#include "plugin/Entry.h"

namespace {
mpc::Plugin* makeTessaline() { return new tessaline::Tessaline(); }
} // namespace

extern "C" __attribute__((visibility("default"))) vst::AEffect* VSTPluginMain(vst::HostCallback hostCallback)
{
    return mpc::createEffect(hostCallback, makeTessaline);
}
