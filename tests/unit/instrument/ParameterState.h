// Every parameter's plain value by id, and a comparison of a whole state with the expected one.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/ExpectedFactoryPresets.h"
#include "instrument/Tessaline.h"

namespace tessaline::test {

inline std::map<std::string, float> stateOf(const Tessaline& t)
{
    std::map<std::string, float> state;
    for (int32_t i = 0; i < t.numParameters(); ++i) state[t.params[size_t(i)].id] = t.plainValue(i);
    return state;
}

// Reports each parameter that differs from `expected`; returns the number of them.
inline int expectState(const Tessaline& t, const std::map<std::string, float>& expected, const std::string& what)
{
    int mismatches = 0;
    const std::map<std::string, float> state = stateOf(t);
    for (const expected_parameters::Expected& e : expected_parameters::expectedParameters()) {
        const float actual = state.at(e.id);
        if (!expected_presets::plainMatches(e, expected.at(e.id), actual)) {
            ADD_FAILURE() << what << ": " << e.id << " is " << actual << ", expected " << expected.at(e.id);
            ++mismatches;
        }
    }
    return mismatches;
}

} // namespace tessaline::test
