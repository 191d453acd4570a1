// Writing, reading and comparing state expectations.
#include "common/StateExpectation.h"

#include "common/ChunkView.h"
#include "common/RandomState.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace tessaline::test {
namespace {

// Parameters whose texts name library entries and presets: they change while a scan runs and as the library
// grows, so they are not compared as texts.
bool textFollowsLibrary(const std::string& id)
{
    // The id must be longer than the suffix: "s3_sound" matches, a bare "_sound" does not.
    auto endsWith = [&](const char* suffix) {
        const size_t n = std::strlen(suffix);
        return id.size() > n && id.compare(id.size() - n, n, suffix) == 0;
    };
    return id == "preset" || endsWith("_sound") || endsWith("_root") || endsWith("_info");
}

// The inverse of floatBits, for values stored as bits in an expectation.
float fromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Texts may hold spaces; a line keeps them after the fixed fields, escaped only for line breaks and backslashes.
std::string escaped(const std::string& text)
{
    // readExpectation takes one line per record, so a raw line break in a text would split it.
    // Backslashes are doubled so that one followed by "n" in the text is not read back as a line
    // break.
    std::string out;
    for (char c : text) out += c == '\n' ? "\\n" : c == '\\' ? "\\\\" : std::string(1, c);
    return out;
}

std::string unescaped(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both characters of a pair are consumed together, so a doubled backslash followed by "n"
        // gives one backslash and an "n". A lone backslash at the end is kept as it is.
        if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[i + 1] == 'n' ? '\n' : text[i + 1];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

// Parameters and chunk entries are matched by position: entry i must describe parameter i. The id
// and plain value come from the chunk, the normalised value and text from the host. A parameter
// past the last entry gets no id or plain value from it.
StateExpectation expectationOf(PluginHost& host)
{
    StateExpectation state;
    ChunkView view;
    std::string reason;
    readChunk(host.getChunk(), view, reason);
    for (int32_t i = 0; i < host.numParams(); ++i) {
        ParameterState p;
        if (size_t(i) < view.entries.size()) {
            p.id = view.entries[size_t(i)].id;
            p.plainBits = view.entries[size_t(i)].plainBits;
        }
        p.normalisedBits = floatBits(host.getParameter(i));
        vst::VstParameterProperties properties{};
        host.parameterProperties(i, properties);
        // The 0x2 flag is tested first, so a parameter with both flags is 'i'. The properties
        // start zeroed, so one for which nothing is filled in counts as 'c', the kind whose text
        // the loose comparison skips.
        p.kind = (properties.flags & 0x2) ? 'i' : (properties.flags & 0x1) ? 's' : 'c';
        p.text = host.paramDisplay(i);
        state.parameters.push_back(p);
    }
    state.paths = view.paths;
    return state;
}

bool writeExpectation(const std::string& path, const StateExpectation& state)
{
    std::ofstream out(path);
    for (size_t i = 0; i < state.parameters.size(); ++i) {
        const ParameterState& p = state.parameters[i];
        char fields[96];
        // Values are stored as eight hex digits of their bits, so they come back exactly: 0.5 is
        // 3f000000. The id is written unescaped and read back as one word, so it must be non-empty
        // and hold no spaces.
        std::snprintf(fields, sizeof fields, "param %zu %08x %08x %c ", i, p.normalisedBits, p.plainBits, p.kind);
        out << fields << p.id << ' ' << escaped(p.text) << '\n';
    }
    for (size_t s = 0; s < state.paths.size(); ++s) out << "path " << s << ' ' << escaped(state.paths[s]) << '\n';
    return bool(out);
}

StateExpectation readExpectation(const std::string& path)
{
    StateExpectation state;
    // A file that cannot be opened yields an empty state, which compareExpectation reports as "no
    // expectation".
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string word;
        fields >> word;
        if (word == "param") {
            ParameterState p;
            // The index is read only to step over it. The order of the lines decides each
            // parameter's position, and likewise each slot's below.
            size_t index;
            std::string normalised, plain;
            fields >> index >> normalised >> plain >> p.kind >> p.id;
            // std::stoul throws when the field does not start with a hex number, so a damaged line
            // ends the reading with an exception.
            p.normalisedBits = uint32_t(std::stoul(normalised, nullptr, 16));
            p.plainBits = uint32_t(std::stoul(plain, nullptr, 16));
            std::string rest;
            std::getline(fields, rest);
            // The rest of the line begins with the separating space. Dropping just that one keeps
            // any spaces the text itself starts with.
            p.text = unescaped(rest.empty() ? rest : rest.substr(1));
            state.parameters.push_back(p);
        } else if (word == "path") {
            size_t slot;
            fields >> slot;
            std::string rest;
            std::getline(fields, rest);
            // A slot without a path is written as a line ending in the separator, and comes back
            // as an empty string, so later slots keep their places.
            state.paths.push_back(unescaped(rest.empty() ? rest : rest.substr(1)));
        }
    }
    return state;
}

// An empty result means a match; otherwise the text names the first difference found. The exact
// mode wants the same parameters in the same order with the same bits. The other mode lets
// parameters move or be added and values shift slightly. Slot paths must be equal in both.
std::string compareExpectation(const StateExpectation& expected, const StateExpectation& actual, bool exact)
{
    if (expected.parameters.empty()) return "no expectation";
    if (expected.paths != actual.paths) return "the slot paths differ";
    if (exact) {
        if (expected.parameters.size() != actual.parameters.size()) return "parameter counts differ";
        for (size_t i = 0; i < expected.parameters.size(); ++i) {
            const ParameterState &e = expected.parameters[i], &a = actual.parameters[i];
            if (e.id != a.id || e.normalisedBits != a.normalisedBits || e.plainBits != a.plainBits)
                return "parameter " + std::to_string(i) + " " + e.id + ": values differ";
            if (!textFollowsLibrary(e.id) && e.text != a.text)
                return "parameter " + std::to_string(i) + " " + e.id + ": text \"" + e.text + "\", now \"" +
                       a.text + "\"";
        }
        return "";
    }
    std::map<std::string, const ParameterState*> byId;
    // Looking up by id makes the order irrelevant, and parameters found only in the actual state
    // are never visited. The pointers refer into actual, which must not change while the map is in
    // use.
    for (const ParameterState& a : actual.parameters) byId[a.id] = &a;
    for (const ParameterState& e : expected.parameters) {
        const auto found = byId.find(e.id);
        if (found == byId.end()) return "parameter " + e.id + " is gone: old states lose its value";
        const ParameterState& a = *found->second;
        const float was = fromBits(e.plainBits), now = fromBits(a.plainBits);
        // The tolerance within which a chunk's stored position is trusted over its plain value.
        if (!(std::fabs(now - was) <= (std::fabs(was) + 1.0f) * 0.0001f))
            return "parameter " + e.id + ": plain value " + std::to_string(was) + ", now " + std::to_string(now);
        // For kind 'c' the value check above is enough, as a shift within the tolerance may
        // already change the shown digits. The other kinds must also keep their wording.
        if (e.kind != 'c' && !textFollowsLibrary(e.id) && e.text != a.text)
            return "parameter " + e.id + ": text \"" + e.text + "\", now \"" + a.text + "\"";
    }
    return "";
}

} // namespace tessaline::test
