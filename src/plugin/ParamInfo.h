// One parameter's descriptor in the plug-in's registry, and its kind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mpc {

enum class ParamType : int32_t {
    Continuous = 0,
    Integer = 1,
    Switch = 2,
    Choice = 3,
};

struct ParamInfo {
    ParamType type = ParamType::Continuous;
    std::string id;     // stable key in the state chunk, unique in the registry
    std::string name;   // shown to the user
    std::string label;  // unit shown after the value
    float min = 0.0f;
    float max = 1.0f;
    float defaultValue = 0.0f;
    float skew = 1.0f;         // exponent of the power curve of continuous parameters
    bool logarithmic = false;  // continuous only: exponential curve from min to max
    int32_t decimals = 2;      // digits in the default text of continuous parameters
    bool automatable = true;
    std::vector<std::string> choices;
};

} // namespace mpc
