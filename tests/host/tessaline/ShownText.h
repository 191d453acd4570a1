// The text a host shows for a parameter's plain value, from the expectation table alone.
#pragma once

#include "common/ExpectedParameters.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace tessaline {

// The text a host shows for a plain value, from the parameter's kind alone.
inline std::string shownText(const expected_parameters::Expected& e, float plain)
{
    char text[64];
    switch (e.type) {
    case mpc::ParamType::Integer: std::snprintf(text, sizeof text, "%d", int(std::lround(plain))); return text;
    case mpc::ParamType::Switch: return plain >= 0.5f ? "On" : "Off";
    case mpc::ParamType::Choice: return e.choices[size_t(std::lround(plain))];
    case mpc::ParamType::Continuous: break;
    }
    std::snprintf(text, sizeof text, "%.*f", e.decimals, double(plain));
    std::string s = text;
    if (s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
    return s;
}

// The sound, root, info and preset parameters show names and notes of their own.
inline bool hasOwnTexts(const std::string& id)
{
    auto endsWith = [&](const char* suffix) {
        const std::string s(suffix);
        return id.size() > s.size() && id.compare(id.size() - s.size(), s.size(), s) == 0;
    };
    return id == "preset" || endsWith("_sound") || endsWith("_root") || endsWith("_info");
}

} // namespace tessaline
