// Conversions between a parameter's normalised host value, its plain value and its default text.
#include "plugin/ParamMapping.h"

#include "text/NumberText.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace mpc {
namespace {

constexpr int32_t kMaxDecimals = 20;
// Fits any finite float at the most decimals: sign, 39 digits, point, 20 decimals and terminator
// make 62 bytes.
constexpr std::size_t kTextBufferSize = 64;

// A range may run backwards, with min above max, but std::clamp needs its lower bound first.
float lowerEnd(const ParamInfo& info) { return std::min(info.min, info.max); }
float upperEnd(const ParamInfo& info) { return std::max(info.min, info.max); }

// The curve takes the logarithm of max / min, so a range that reaches zero or below uses the skew
// curve instead.
bool usesLogCurve(const ParamInfo& info) { return info.logarithmic && info.min > 0.0f && info.max > 0.0f; }

// lround with the argument held inside the range of int32 first, so huge values cannot overflow.
int32_t roundToInt(float v)
{
    // Doubles, because a float cannot hold 2147483647 and would round it up to 2147483648, one
    // past the range.
    constexpr double kLow = -2147483648.0;
    constexpr double kHigh = 2147483647.0;
    return int32_t(std::lround(std::clamp(double(v), kLow, kHigh)));
}

int32_t choiceCount(const ParamInfo& info) { return int32_t(info.choices.size()); }

} // namespace

float clampNormalised(float x)
{
    if (!(x > 0.0f)) return 0.0f;  // also catches NaN
    return x < 1.0f ? x : 1.0f;
}

float toPlain(const ParamInfo& info, float normalised)
{
    const float x = clampNormalised(normalised);
    switch (info.type) {
    case ParamType::Integer:
        // Halves round away from zero: 0.5 in a range of 0 to 127 gives 63.5, then 64.
        return std::round(std::fma(x, info.max - info.min, info.min));
    case ParamType::Choice: {
        const int32_t n = choiceCount(info);
        if (n < 2) return 0.0f;
        // Picks the nearest index, which leaves the two end choices half as wide: with five
        // choices, x below 0.125 gives 0, while 0.3 gives 1.2 and so 1.
        const long k = std::lround(x * float(n - 1));
        return float(std::clamp<long>(k, 0, n - 1));
    }
    case ParamType::Switch:
        return x >= 0.5f ? 1.0f : 0.0f;
    case ParamType::Continuous:
    default:
        break;
    }
    float plain;
    if (usesLogCurve(info)) {
        // Equal steps of x multiply by equal ratios: 20 to 20000 at 0.5 gives about 632.
        plain = float(double(info.min) * std::pow(double(info.max) / double(info.min), double(x)));
    } else if (info.skew == 1.0f) {
        plain = info.min + x * (info.max - info.min);
    } else {
        // toNormalised applies the skew itself as the exponent, which undoes this: with skew 2
        // over 0 to 100, 0.25 becomes 50 and 50 becomes 0.25 again.
        plain = float(double(info.min) + double(info.max - info.min) * std::pow(double(x), 1.0 / double(info.skew)));
    }
    return std::clamp(plain, lowerEnd(info), upperEnd(info));
}

float toNormalised(const ParamInfo& info, float plain)
{
    if (std::isnan(plain)) return 0.0f;
    switch (info.type) {
    case ParamType::Switch:
        return plain >= 0.5f ? 1.0f : 0.0f;
    case ParamType::Choice: {
        const int32_t n = choiceCount(info);
        if (n < 2) return 0.0f;
        // Fractions are kept, not snapped: 1.4 among five choices gives 0.35, which toPlain rounds
        // back to index 1.
        return clampNormalised(plain / float(n - 1));
    }
    default:
        break;
    }
    // Equal ends would make either division below 0 / 0.
    if (info.max == info.min) return 0.0f;
    // Must come before the curves: it keeps the logarithm's argument positive and the power's base
    // non-negative, since a negative base with a fractional exponent gives NaN.
    const float v = std::clamp(plain, lowerEnd(info), upperEnd(info));
    if (info.type == ParamType::Continuous && usesLogCurve(info)) {
        return clampNormalised(float(std::log(double(v) / double(info.min)) / std::log(double(info.max) / double(info.min))));
    }
    float n = (v - info.min) / (info.max - info.min);
    if (info.type == ParamType::Continuous && info.skew != 1.0f) n = float(std::pow(double(n), double(info.skew)));
    return clampNormalised(n);
}

std::string defaultText(const ParamInfo& info, float plain)
{
    const float v = std::isnan(plain) ? info.min : plain;
    switch (info.type) {
    case ParamType::Integer:
        return std::to_string(roundToInt(v));
    case ParamType::Choice: {
        const int32_t n = choiceCount(info);
        // With no choices the upper bound below would be -1, under the lower one, and there is no
        // text to return.
        if (n == 0) return {};
        return info.choices[std::size_t(std::clamp(roundToInt(v), 0, n - 1))];
    }
    case ParamType::Switch:
        return v >= 0.5f ? "On" : "Off";
    case ParamType::Continuous:
    default:
        break;
    }
    char text[kTextBufferSize];
    // Written the same in every locale, as hosts and saved texts expect.
    tessaline::formatText(text, sizeof text, "%.*f", int(std::clamp(info.decimals, 0, kMaxDecimals)), double(v));
    // A value that rounds to zero from below shows as "0.0", never "-0.0".
    if (text[0] == '-') {
        bool onlyZeros = true;
        for (const char* c = text + 1; *c != '\0'; ++c) {
            // A letter also counts as non-zero here, so "-inf" keeps its sign.
            if (*c != '0' && *c != '.') onlyZeros = false;
        }
        if (onlyZeros) return std::string(text + 1);
    }
    return std::string(text);
}

ParamInfo makeChoiceParameter(std::string id, std::string name, std::vector<std::string> choices, float defaultValue)
{
    ParamInfo info;
    info.type = ParamType::Choice;
    info.id = std::move(id);
    info.name = std::move(name);
    info.choices = std::move(choices);
    info.min = 0.0f;
    // Plain values are indices, so three choices span 0 to 2. The empty case is separate because
    // size() - 1 would wrap around to a huge unsigned number.
    info.max = info.choices.empty() ? 0.0f : float(info.choices.size() - 1);
    info.defaultValue = defaultValue;
    return info;
}

ParamInfo makeNumberedChoiceParameter(std::string id, std::string name, int32_t count)
{
    std::vector<std::string> texts;
    for (int32_t i = 0; i < count; ++i) texts.push_back(std::to_string(i));
    ParamInfo info = makeChoiceParameter(std::move(id), std::move(name), std::move(texts), 0.0f);
    info.automatable = false;
    return info;
}

} // namespace mpc
