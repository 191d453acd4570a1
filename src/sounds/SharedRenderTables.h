// Curves that several built-in sounds take at the same instants, computed once for a whole bank render.
#pragma once

#include "sounds/Envelopes.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace tessaline::sounds {

// One curve of time, tabulated at t = n / rate for the frames over which two or more sounds of the bank take it:
// a partial sin(omega * t) or a decay exp(-t / tau). A value is the very libm call a recipe would make, so reading it
// from the table gives the same bits as computing it.
struct CurveTable {
    double parameter = 0.0;  // omega in rad/s for a sine, tau in seconds for a decay
    std::vector<double> values;
};

// The tables of one bank render: the stereo widening of the Wide sounds, the partials and the decays that more than one
// recipe takes. Built in two steps so that the bank can fill the tables on its threads: the constructor sizes them
// (allocating; std::bad_alloc when memory runs out), fill(k) computes table k and touches no other.
class SharedRenderTables {
public:
    explicit SharedRenderTables(double rate);

    size_t tableCount() const { return sines.size() + decays.size() + 1; }
    void fill(size_t k);
    void fillAll();

    double rate() const { return renderRate; }
    // The widening of frame n, float(0.12 sin(2 pi 0.7 t)), for the first wideningFrames() frames.
    const float* widening() const { return wideningValues.data(); }
    int32_t wideningFrames() const { return static_cast<int32_t>(wideningValues.size()); }
    // The table of sin(omega * t) or exp(-t / tau) for exactly this omega or tau, or null where none is kept.
    const CurveTable* sine(double omega) const { return find(sines, omega); }
    const CurveTable* decay(double tau) const { return find(decays, tau); }

    // Bytes held by all tables: what a bank render needs beside its samples while it runs.
    size_t bytes() const;

private:
    static const CurveTable* find(const std::vector<CurveTable>& tables, double parameter);

    double renderRate;
    std::vector<float> wideningValues;
    std::vector<CurveTable> sines;
    std::vector<CurveTable> decays;
};

// What the readers of a table hold: its values and how many frames it covers (none without a table).
class TabulatedCurve {
protected:
    explicit TabulatedCurve(const CurveTable* table)
        : values(table ? table->values.data() : nullptr), frames(table ? static_cast<int32_t>(table->values.size()) : 0) {}

    const double* values;
    int32_t frames;
};

// sin(omega * t) at frame n: from the bank's table while it lasts, computed past its end or without a bank.
class SineOfTime : TabulatedCurve {
public:
    SineOfTime(const SharedRenderTables* tables, double w) : TabulatedCurve(tables ? tables->sine(w) : nullptr), omega(w) {}
    double at(int32_t n, double t) const { return n < frames ? values[n] : std::sin(omega * t); }

private:
    double omega;
};

// exp(-t / tau) at frame n, the decay e(tau) of the recipes: from the bank's table while it lasts, else computed.
class DecayOfTime : TabulatedCurve {
public:
    DecayOfTime(const SharedRenderTables* tables, double timeConstant)
        : TabulatedCurve(tables ? tables->decay(timeConstant) : nullptr), tau(timeConstant) {}
    double at(int32_t n, double t) const { return n < frames ? values[n] : decay(t, tau); }

private:
    double tau;
};

} // namespace tessaline::sounds
