// What an instance holds after loading a state, written as text: the value, kind and text of every parameter and
// the slot paths. Lets one build's result be checked by another build, or by a later version of the code.
#pragma once

#include "PluginHost.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessaline::test {

struct ParameterState {
    std::string id;
    uint32_t normalisedBits = 0;
    uint32_t plainBits = 0;  // as the chunk stores it
    char kind = 'c';         // 'c' continuous, 'i' integer or choice, 's' switch, as the host sees it
    std::string text;        // the display text
};

struct StateExpectation {
    std::vector<ParameterState> parameters;  // in index order
    std::vector<std::string> paths;
};

StateExpectation expectationOf(PluginHost& host);
bool writeExpectation(const std::string& path, const StateExpectation& state);
// An empty expectation when the file cannot be read.
StateExpectation readExpectation(const std::string& path);

// Empty when actual matches expected, else the first difference. Exact (another build of the same code): every
// parameter in the same place with the same bits and text. Otherwise (an old state and today's code): every
// expected id is still there with its plain value, the texts of whole-number parameters are unchanged, and so
// are the slot paths.
std::string compareExpectation(const StateExpectation& expected, const StateExpectation& actual, bool exact);

} // namespace tessaline::test
