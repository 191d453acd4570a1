// A host program: a name and one plain value per parameter, in registry order.
#pragma once

#include <string>
#include <vector>

namespace mpc {

struct Program {
    std::string name;
    std::vector<float> values;
};

} // namespace mpc
