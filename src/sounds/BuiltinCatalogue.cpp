// The built-in sound names as strings, built once from the catalogue table.
#include "sounds/BuiltinCatalogue.h"

namespace tessaline {

const std::vector<std::string>& builtinSoundNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        list.reserve(kBuiltinSoundCount);
        for (const BuiltinSoundInfo& info : kBuiltinCatalogue) list.emplace_back(info.name);
        return list;
    }();
    return names;
}

} // namespace tessaline
