// The curves shared by the built-in sounds, which of them a bank keeps, and for how long.
#include "sounds/SharedRenderTables.h"

#include "sounds/BuiltinCatalogue.h"
#include "sounds/RenderFrame.h"
#include "sounds/SoundConstants.h"

#include <algorithm>
#include <limits>

namespace tessaline::sounds {

namespace {

// A curve and the time over which it is kept: the length of its second longest taker, since past that only one
// sound takes it and a table would save nothing.
struct CurveRow {
    double parameter;
    double seconds;
};

// Partials S(r) = sin(r * omega * t) of more than one recipe, each with its angular frequency as the recipes form it.
// A sine costs about five exp calls, so every one of them pays for its table.
std::vector<CurveRow> sharedSineRows() {
    const double c4 = kTwoPi * pitchFromA440(kSemitonesC4);
    const double c2 = kTwoPi * pitchFromA440(kSemitonesC2);
    return {
        {kMiddleCOmega, 1.6},        // Kalimba, Marimba, Comet EP, Soft Keys, Steel Pan, Organ Blip, Dream Piano
        {2.0 * kMiddleCOmega, 3.0},  // Glass Bell, Celesta, Steel Pan, Organ Blip
        {4.0 * kMiddleCOmega, 1.6},  // Music Box, Marimba, Organ Blip
        {5.4 * kMiddleCOmega, 1.6},  // Nebula Bell, Kalimba
        {1.0 * c4, 3.2},             // Tubular Bell, the first partial of Grand Piano, Toy Piano
        {c2, 1.8},                   // Sub Bass, the sub of Reese Bass
    };
}

// Decays e(tau) of more than one recipe, kept where a table saves at least one and a half times its own length in
// exp calls. On x86-64 an exp is cheap enough that a table saving less than twice its length only pays for its page
// faults (353 kB per second at 44.1 kHz); on the ARM target the exp costs more and those tables still take about 2 %
// off the bank. The others are computed by each taker.
constexpr CurveRow kSharedDecayRows[] = {
    {0.004, 2.6},  // the clicks of the three 808 kicks
    {0.02, 1.6},   // Marimba, Comet EP, Orbit Blip
    {0.08, 1.6},   // Toy Piano, Marimba, Laser Zap
    {0.09, 1.8},   // Acid Bass, Chip Bell, Hyper Pluck
    {0.3, 3.0},    // Music Box, Nebula Bell, Soft Keys, Steel Pan
    {0.35, 3.2},   // both pianos, Quasar Chord, Marimba
    {0.45, 3.2},   // both pianos, 808 Punch
    {0.5, 3.0},    // Tubular Bell, Music Box, Dream Piano, Kalimba
    {0.6, 3.2},    // both pianos, Glass Bell, Steel Pan
    {0.8, 3.2},    // Tubular Bell, both pianos, Glass Bell, Nebula Bell
    {0.9, 2.6},    // Celesta, 808 Boom, 808 Dirty, Dream Piano, Toy Piano
    {1.0, 3.0},    // Nebula Bell, Saturn Bell, Comet EP
    {1.6, 3.2},    // both pianos, Music Box, Crystal Bell
};

size_t framesOf(double rate, double seconds) {
    const double frames = rate * seconds;
    if (!(frames >= 1.0) || frames >= static_cast<double>(std::numeric_limits<int32_t>::max())) return 0;
    return static_cast<size_t>(frames);
}

// The Wide sounds' widening is kept over the second longest of them.
double wideningSeconds() {
    double longest = 0.0, second = 0.0;
    for (const BuiltinSoundInfo& info : kBuiltinCatalogue) {
        if (!info.wide) continue;
        if (info.length > longest) {
            second = longest;
            longest = info.length;
        } else {
            second = std::max(second, info.length);
        }
    }
    return second;
}

} // namespace

SharedRenderTables::SharedRenderTables(double rate) : renderRate(rate) {
    wideningValues.resize(framesOf(rate, wideningSeconds()));
    for (const CurveRow& row : sharedSineRows()) {
        sines.push_back(CurveTable{row.parameter, std::vector<double>(framesOf(rate, row.seconds))});
    }
    for (const CurveRow& row : kSharedDecayRows) {
        decays.push_back(CurveTable{row.parameter, std::vector<double>(framesOf(rate, row.seconds))});
    }
}

void SharedRenderTables::fill(size_t k) {
    // Time is formed as in the render frame, so that each value is the one a recipe computes at the same frame.
    if (k < sines.size()) {
        CurveTable& table = sines[k];
        for (size_t n = 0; n < table.values.size(); ++n) {
            const double t = static_cast<double>(n) / renderRate;
            table.values[n] = std::sin(table.parameter * t);
        }
    } else if (k < sines.size() + decays.size()) {
        CurveTable& table = decays[k - sines.size()];
        for (size_t n = 0; n < table.values.size(); ++n) {
            const double t = static_cast<double>(n) / renderRate;
            table.values[n] = sounds::decay(t, table.parameter);
        }
    } else if (k == sines.size() + decays.size()) {
        for (size_t n = 0; n < wideningValues.size(); ++n) {
            wideningValues[n] = wideningAt(static_cast<double>(n) / renderRate);
        }
    }
}

void SharedRenderTables::fillAll() {
    for (size_t k = 0; k < tableCount(); ++k) fill(k);
}

size_t SharedRenderTables::bytes() const {
    size_t total = wideningValues.size() * sizeof(float);
    for (const CurveTable& table : sines) total += table.values.size() * sizeof(double);
    for (const CurveTable& table : decays) total += table.values.size() * sizeof(double);
    return total;
}

const CurveTable* SharedRenderTables::find(const std::vector<CurveTable>& tables, double parameter) {
    for (const CurveTable& table : tables) {
        if (table.parameter == parameter && !table.values.empty()) return &table;
    }
    return nullptr;
}

} // namespace tessaline::sounds
