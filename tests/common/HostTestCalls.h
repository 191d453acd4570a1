// The plug-in loaded and its parameters found in a host test, each failure reported as a test failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "PluginHost.h"

namespace tessaline::test {

// The plug-in at path loaded into a host; null, with the loader's reason as a failure, when it does not load.
inline std::unique_ptr<PluginHost> loadPlugin(const std::string& path)
{
    std::string error;
    auto host = PluginHost::load(path, error);
    EXPECT_TRUE(host) << error;
    return host;
}

// The index of the parameter shown as name; -1, with a failure, when the plug-in has none of that name.
inline int32_t parameterIndex(PluginHost& host, const std::string& name)
{
    const int32_t index = host.findParameter(name);
    EXPECT_GE(index, 0) << name;
    return index;
}

} // namespace tessaline::test
