// The plug-in of a release package, unpacked into a "VST2 Plugins" folder, loaded from there through the VST 2.x
// interface as a host loads it. tests/package/check-package.sh unpacks the archive and names the plug-in in
// TESSALINE_PACKAGED_PLUGIN; the test needs that, so ctest does not run it.
#include "PluginHost.h"
#include "common/Eventually.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace tessaline {
namespace {

std::string packagedPlugin()
{
    const char* path = std::getenv("TESSALINE_PACKAGED_PLUGIN");
    return path ? path : "";
}

std::unique_ptr<PluginHost> loadPackaged()
{
    std::string error;
    auto host = PluginHost::load(packagedPlugin(), error);
    EXPECT_TRUE(host) << error;
    return host;
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(PackagedPlugin, LoadsFromItsFolderInVst2Plugins)
{
    const std::string path = packagedPlugin();
    ASSERT_FALSE(path.empty()) << "TESSALINE_PACKAGED_PLUGIN names no plug-in";
    EXPECT_TRUE(endsWith(path, "/VST2 Plugins/Tessaline/Tessaline.so")) << path;
    auto host = loadPackaged();
    ASSERT_TRUE(host);
    EXPECT_EQ(host->effectName(), "Tessaline");
    EXPECT_EQ(host->vendorString(), "MOLTAVEN");
    EXPECT_EQ(host->effect()->uniqueID, 0x4D765473);  // 'MvTs'
    EXPECT_EQ(host->category(), vst::kPlugCategSynth);
    EXPECT_EQ(host->numParams(), 328);
    EXPECT_EQ(host->numInputs(), 0);
    EXPECT_EQ(host->numOutputs(), 2);

    // The code answering is the packaged file's, not some other copy the loader found first.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(host->effect()->dispatcher), &info), 0);
    char loaded[PATH_MAX], packaged[PATH_MAX];
    ASSERT_NE(realpath(info.dli_fname, loaded), nullptr);
    ASSERT_NE(realpath(path.c_str(), packaged), nullptr);
    EXPECT_STREQ(loaded, packaged);
}

TEST(PackagedPlugin, PlaysAChordAndRestoresItsState)
{
    auto host = loadPackaged();
    ASSERT_TRUE(host);
    host->resume(44100.0, 512);
    for (uint8_t note : {60, 64, 67}) host->queueMidi(0, 0x90, note, 100);
    double energy = 0.0;
    for (int block = 0; block < 86; ++block) {  // one second
        host->process(512);
        for (int channel = 0; channel < 2; ++channel) {
            for (int i = 0; i < 512; ++i) {
                const float sample = host->output(channel)[i];
                ASSERT_TRUE(std::isfinite(sample)) << "block " << block;
                energy += double(sample) * sample;
            }
        }
    }
    EXPECT_GT(energy, 1.0);

    ASSERT_TRUE(host->string2parameter(host->findParameter("Pick Mode"), "Shuffle"));
    ASSERT_TRUE(host->string2parameter(host->findParameter("Cutoff"), "1200"));
    const std::vector<uint8_t> chunk = host->getChunk();
    ASSERT_FALSE(chunk.empty());
    auto restored = loadPackaged();
    ASSERT_TRUE(restored);
    ASSERT_TRUE(restored->setChunk(chunk));
    // The new instance's worker reloads the slots' sounds after the load, and their texts follow; under qemu on a
    // busy machine that can take a while.
    const auto allTextsMatch = [&] {
        for (int32_t i = 0; i < host->numParams(); ++i)
            if (restored->paramDisplay(i) != host->paramDisplay(i)) return false;
        return true;
    };
    test::eventually(allTextsMatch);
    for (int32_t i = 0; i < host->numParams(); ++i)
        EXPECT_EQ(restored->paramDisplay(i), host->paramDisplay(i)) << host->paramName(i);
}

} // namespace
} // namespace tessaline
