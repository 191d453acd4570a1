// Setting a parameter by a text the plug-in parses or shows, and reading it back.
#include "ParameterSetting.h"

#include "PluginHost.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tessaline {
namespace {

constexpr int64_t kMaxShownValues = 4096;

std::string lowerCase(std::string text)
{
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The text after a leading whole number and one space ("5 Galaxy Bells" gives "Galaxy Bells"), or "".
std::string withoutLeadingNumber(const std::string& text)
{
    size_t n = 0;
    while (n < text.size() && std::isdigit(static_cast<unsigned char>(text[n]))) ++n;
    if (n == 0 || n + 1 >= text.size() || text[n] != ' ') return {};
    return text.substr(n + 1);
}

// The number a text starts with, when the number is the whole text or is followed by a space.
bool leadingNumber(const std::string& text, double& value, int& decimals)
{
    if (text.empty()) return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    value = std::strtod(begin, &end);
    if (end == begin || errno != 0 || !std::isfinite(value) || (*end != '\0' && *end != ' ')) return false;
    decimals = 0;
    for (const char* p = begin; p < end; ++p) {
        if (*p != '.') continue;
        for (const char* q = p + 1; q < end && std::isdigit(static_cast<unsigned char>(*q)); ++q) ++decimals;
        break;
    }
    return true;
}

std::vector<float> shownValueCandidates(PluginHost& host, int32_t index)
{
    vst::VstParameterProperties properties{};
    const bool known = host.parameterProperties(index, properties);
    if (known && (properties.flags & vst::kVstParameterUsesIntegerMinMax) != 0 &&
        properties.maxInteger > properties.minInteger &&
        int64_t(properties.maxInteger) - properties.minInteger < kMaxShownValues) {
        std::vector<float> values;
        const double span = double(properties.maxInteger) - properties.minInteger;
        for (int64_t k = properties.minInteger; k <= properties.maxInteger; ++k)
            values.push_back(float(double(k - properties.minInteger) / span));
        return values;
    }
    return {0.0f, 1.0f};  // a switch, or a plug-in that says nothing: its two ends
}

} // namespace

bool setParameterFromText(PluginHost& host, int32_t index, const std::string& text)
{
    if (host.string2parameter(index, text)) return true;
    if (text.empty()) return false;
    const float original = host.getParameter(index);
    const std::string wanted = lowerCase(text);
    float loose = -1.0f;
    int looseMatches = 0;
    for (const float value : shownValueCandidates(host, index)) {
        host.setParameter(index, value);
        const std::string shown = host.paramDisplay(index);
        if (shown == text) return true;
        if (lowerCase(shown) == wanted || lowerCase(withoutLeadingNumber(shown)) == wanted) {
            if (looseMatches++ == 0) loose = value;
        }
    }
    host.setParameter(index, looseMatches == 1 ? loose : original);
    return looseMatches == 1;
}

std::string readBackWarning(const std::string& asked, const std::string& shown)
{
    double wanted = 0.0, got = 0.0;
    int askedDecimals = 0, shownDecimals = 0;
    if (!leadingNumber(asked, wanted, askedDecimals) || !leadingNumber(shown, got, shownDecimals)) return {};
    // Equal to the digits shown: a display rounds, it does not move a value.
    const double tolerance = 0.5 * std::pow(10.0, -shownDecimals) + 1e-9 * std::fabs(wanted);
    if (std::fabs(wanted - got) <= tolerance) return {};
    return "asked for " + asked + ", the plug-in shows " + shown + " (it limited the value)";
}

} // namespace tessaline
