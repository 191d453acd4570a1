// The 48 built-in sound recipes: one small struct per sound giving its value at time t, and the table that runs them.
#include "sounds/BuiltinRecipes.h"

#include "sounds/BuiltinCatalogue.h"
#include "sounds/Envelopes.h"
#include "sounds/Oscillators.h"
#include "sounds/PluckedString.h"
#include "sounds/RenderNoise.h"
#include "sounds/SharedRenderTables.h"
#include "sounds/SvfLowPass.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tessaline::sounds {

namespace {

// Middle C and its angular frequency for the recipes 0..31.
constexpr double f0 = kMiddleCHz;
constexpr double w0 = kMiddleCOmega;

// Each recipe is constructed fresh for one render and then called once per frame with t = n / rate, in order.
// A partial S(r) = sin(r * w * t) is written with its angular frequency r * w taken once per sound. Partials and
// decays that other recipes take too are read through SineOfTime and DecayOfTime, which take the frame number n
// as well: a bank computes them once for all its sounds.

// 0 "Star Pluck": two detuned saws through a closing resonant low-pass.
struct StarPluck {
    double rate;
    BlepSawOsc sawA, sawB;
    SvfLowPass lp{1.2};

    explicit StarPluck(const RecipeContext& c) : rate(c.rate), sawA(1.003 * f0, c.rate), sawB(0.997 * f0, c.rate) {}
    double operator()(double t) {
        const double mix = (sawA.next() + sawB.next()) / 2.0;
        return lp.process(mix, 300.0 + 7000.0 * decay(t, 0.12), rate) * adEnvelope(t, 0.002, 0.45);
    }
};

// 1 "Glass Bell": phase modulation at 3.5 : 1 fading out, and an octave partial.
struct GlassBell {
    double w35 = 3.5 * w0;
    SineOfTime s2;
    DecayOfTime e06, e08;

    explicit GlassBell(const RecipeContext& c) : s2(c.tables, 2.0 * w0), e06(c.tables, 0.6), e08(c.tables, 0.8) {}
    double operator()(double t, int32_t n) const {
        return 0.7 * std::sin(w0 * t + 2.2 * e06.at(n, t) * std::sin(w35 * t)) * decay(t, 1.4) +
               0.2 * s2.at(n, t) * e08.at(n, t);
    }
};

// 2..4 "Chip Square", "Chip Pulse 25", "Chip Pulse 12": a held pulse released at 0.9 s.
struct ChipPulse {
    double dt, duty;
    BlepPulseOsc pulse;

    ChipPulse(const RecipeContext& c, double w) : dt(f0 / c.rate), duty(w) {}
    double operator()(double t) {
        return pulse.next(dt, duty) * 0.35 * attackRamp(t, 0.003) * holdRelease(t, 0.9, 0.15);
    }
};
struct ChipSquare : ChipPulse { explicit ChipSquare(const RecipeContext& c) : ChipPulse(c, 0.5) {} };
struct ChipPulse25 : ChipPulse { explicit ChipPulse25(const RecipeContext& c) : ChipPulse(c, 0.25) {} };
struct ChipPulse12 : ChipPulse { explicit ChipPulse12(const RecipeContext& c) : ChipPulse(c, 0.125) {} };

// 5 "Chip Triangle": the stepped triangle, held and released at 0.9 s.
struct ChipTriangle {
    double dt;
    PhaseAccumulator phase;

    explicit ChipTriangle(const RecipeContext& c) : dt(f0 / c.rate) {}
    double operator()(double t) {
        return quantisedTriangle(phase.advance(dt)) * 0.5 * attackRamp(t, 0.003) * holdRelease(t, 0.9, 0.15);
    }
};

// 6 "Kalimba": fundamental and a quickly fading 5.4 partial.
struct Kalimba {
    SineOfTime s1, s54;
    DecayOfTime e005, e05;

    explicit Kalimba(const RecipeContext& c)
        : s1(c.tables, w0), s54(c.tables, 5.4 * w0), e005(c.tables, 0.05), e05(c.tables, 0.5) {}
    double operator()(double t, int32_t n) const {
        return (s1.at(n, t) + 0.3 * e005.at(n, t) * s54.at(n, t)) * e05.at(n, t) * attackRamp(t, 0.001) * 0.6;
    }
};

// 7 "Marimba": fundamental with fast-fading fourth and tenth partials.
struct Marimba {
    double w10 = 10.0 * w0;
    SineOfTime s1, s4;
    DecayOfTime e008, e002, e035;

    explicit Marimba(const RecipeContext& c)
        : s1(c.tables, w0), s4(c.tables, 4.0 * w0), e008(c.tables, 0.08), e002(c.tables, 0.02), e035(c.tables, 0.35) {}
    double operator()(double t, int32_t n) const {
        return (s1.at(n, t) + 0.5 * e008.at(n, t) * s4.at(n, t) + 0.2 * e002.at(n, t) * std::sin(w10 * t)) *
               e035.at(n, t) * 0.55;
    }
};

// 8 "Music Box": phase modulation at 5 : 1 and a fourth partial.
struct MusicBox {
    double w5 = 5.0 * w0;
    SineOfTime s4;
    DecayOfTime e03, e16, e05;

    explicit MusicBox(const RecipeContext& c)
        : s4(c.tables, 4.0 * w0), e03(c.tables, 0.3), e16(c.tables, 1.6), e05(c.tables, 0.5) {}
    double operator()(double t, int32_t n) const {
        return 0.6 * std::sin(w0 * t + 1.3 * e03.at(n, t) * std::sin(w5 * t)) * e16.at(n, t) +
               0.25 * s4.at(n, t) * e05.at(n, t);
    }
};

// 9 "Comet EP": 1 : 1 phase modulation plus a short 14 : 1 tine.
struct CometEp {
    double w14 = 14.0 * w0;
    SineOfTime s1;
    DecayOfTime e04, e1, e002;

    explicit CometEp(const RecipeContext& c)
        : s1(c.tables, 1.0 * w0), e04(c.tables, 0.4), e1(c.tables, 1.0), e002(c.tables, 0.02) {}
    double operator()(double t, int32_t n) const {
        const double slow = e04.at(n, t);  // both the modulation depth and the tine's decay
        return 0.55 * std::sin(w0 * t + 1.8 * slow * s1.at(n, t)) * e1.at(n, t) +
               0.15 * std::sin(w0 * t + 0.6 * e002.at(n, t) * std::sin(w14 * t)) * slow;
    }
};

// 10 "Soft Keys": pulse and sine through a gently closing low-pass.
struct SoftKeys {
    double rate, dt;
    BlepPulseOsc pulse;
    SvfLowPass lp{0.8};
    SineOfTime s1;
    DecayOfTime e03;

    explicit SoftKeys(const RecipeContext& c) : rate(c.rate), dt(f0 / c.rate), s1(c.tables, w0), e03(c.tables, 0.3) {}
    double operator()(double t, int32_t n) {
        const double v = 0.5 * pulse.next(dt, 0.35) + 0.5 * s1.at(n, t);
        return lp.process(v, 900.0 + 2000.0 * e03.at(n, t), rate) * adEnvelope(t, 0.004, 0.7) * 0.8;
    }
};

// 11 "Vapor Stab": five saws spread by 0.6 % through a closing low-pass.
struct VaporStab {
    double rate;
    std::array<BlepSawOsc, 5> saws;
    SvfLowPass lp{0.9};
    DecayOfTime e04;

    explicit VaporStab(const RecipeContext& c)
        : rate(c.rate),
          saws{{{f0 * (1.0 + 0.006 * -2.0), c.rate}, {f0 * (1.0 + 0.006 * -1.0), c.rate},
                {f0 * (1.0 + 0.006 * 0.0), c.rate}, {f0 * (1.0 + 0.006 * 1.0), c.rate},
                {f0 * (1.0 + 0.006 * 2.0), c.rate}}},
          e04(c.tables, 0.4) {}
    double operator()(double t, int32_t n) {
        double sum = 0.0;
        for (BlepSawOsc& saw : saws) sum += saw.next();
        return lp.process(0.22 * sum, 1400.0 + 1800.0 * e04.at(n, t), rate) * adEnvelope(t, 0.03, 0.9) * 0.9;
    }
};

// 12 "Hyper Pluck": seven saws spread by 0.9 % through a fast-closing low-pass.
struct HyperPluck {
    double rate;
    std::array<BlepSawOsc, 7> saws;
    SvfLowPass lp{1.0};
    DecayOfTime e009;

    explicit HyperPluck(const RecipeContext& c)
        : rate(c.rate),
          saws{{{f0 * (1.0 + 0.009 * -3.0), c.rate}, {f0 * (1.0 + 0.009 * -2.0), c.rate},
                {f0 * (1.0 + 0.009 * -1.0), c.rate}, {f0 * (1.0 + 0.009 * 0.0), c.rate},
                {f0 * (1.0 + 0.009 * 1.0), c.rate}, {f0 * (1.0 + 0.009 * 2.0), c.rate},
                {f0 * (1.0 + 0.009 * 3.0), c.rate}}},
          e009(c.tables, 0.09) {}
    double operator()(double t, int32_t n) {
        double sum = 0.0;
        for (BlepSawOsc& saw : saws) sum += saw.next();
        return lp.process(0.17 * sum, 500.0 + 9000.0 * e009.at(n, t), rate) * adEnvelope(t, 0.001, 0.3);
    }
};

// 13 "Koto", 14 "Nylon", 28 "Moon Harp": plucked strings; the excitation is the render's only noise, drawn (one
// period of values, in order) before the first sample reads it.
struct Plucked {
    double c, gain;
    PluckedString string;

    Plucked(const RecipeContext& context, double loop, double level, bool smooth)
        : c(loop), gain(level), string(f0, context.rate) {
        RenderNoise noise(renderNoiseSeed(context.index));
        string.excite(noise, smooth);
    }
    double operator()(double) { return string.next(c, gain); }
};
struct Koto : Plucked { explicit Koto(const RecipeContext& c) : Plucked(c, 0.498, 0.6, false) {} };
struct Nylon : Plucked { explicit Nylon(const RecipeContext& c) : Plucked(c, 0.497, 0.6, true) {} };
struct MoonHarp : Plucked { explicit MoonHarp(const RecipeContext& c) : Plucked(c, 0.499, 0.45, false) {} };

// 15 "Vox Ah": a narrow pulse through two parallel resonant formant filters at fixed cutoffs.
struct VoxAh {
    double dt;
    BlepPulseOsc pulse;
    SvfLowPass formantA{6.0}, formantB{7.0};

    explicit VoxAh(const RecipeContext& c) : dt(f0 / c.rate) {
        formantA.setCutoff(750.0, c.rate);
        formantB.setCutoff(1150.0, c.rate);
    }
    double operator()(double t) {
        const double v = 0.5 * pulse.next(dt, 0.2);
        return (0.6 * formantA.process(v) + 0.4 * formantB.process(v)) * adEnvelope(t, 0.05, 0.9) * 0.8;
    }
};

// 16 "Bass Pluck": a saw an octave below middle C through a resonant closing low-pass.
struct BassPluck {
    double rate;
    BlepSawOsc saw;
    SvfLowPass lp{2.0};

    explicit BassPluck(const RecipeContext& c) : rate(c.rate), saw(f0 / 2.0, c.rate) {}
    double operator()(double t) {
        return lp.process(saw.next(), 120.0 + 2500.0 * decay(t, 0.06), rate) * adEnvelope(t, 0.002, 0.35) * 0.8;
    }
};

// 17 "Sub Boop": a sine an octave below middle C whose pitch falls from 2.5 times that within a few tens of ms.
struct SubBoop {
    double rate;
    double phi = 0.0;  // cycles, never wrapped

    explicit SubBoop(const RecipeContext& c) : rate(c.rate) {}
    double operator()(double t) {
        phi = phi + f0 / 2.0 * (1.0 + 1.5 * decay(t, 0.03)) / rate;
        return std::sin(kTwoPi * phi) * adEnvelope(t, 0.002, 0.4) * 0.8;
    }
};

// 18 "Steel Pan": fundamental, octave and a slightly flat fourth harmonic.
struct SteelPan {
    double w395 = 3.95 * w0;
    SineOfTime s1, s2;
    DecayOfTime e03, e06;

    explicit SteelPan(const RecipeContext& c)
        : s1(c.tables, w0), s2(c.tables, 2.0 * w0), e03(c.tables, 0.3), e06(c.tables, 0.6) {}
    double operator()(double t, int32_t n) const {
        return (s1.at(n, t) + 0.5 * s2.at(n, t) + 0.35 * e03.at(n, t) * std::sin(w395 * t)) * e06.at(n, t) * 0.45;
    }
};

// 19 "Nebula Bell": two phase-modulated voices at 2.76 : 1 and 5.4 : 1.
struct NebulaBell {
    double w276 = 2.76 * w0;
    SineOfTime s54;
    DecayOfTime e08, e18, e03, e1;

    explicit NebulaBell(const RecipeContext& c)
        : s54(c.tables, 5.4 * w0), e08(c.tables, 0.8), e18(c.tables, 1.8), e03(c.tables, 0.3), e1(c.tables, 1.0) {}
    double operator()(double t, int32_t n) const {
        return 0.4 * std::sin(w0 * t + 2.5 * e08.at(n, t) * std::sin(w276 * t)) * e18.at(n, t) +
               0.25 * std::sin(w0 * t + e03.at(n, t) * s54.at(n, t)) * e1.at(n, t);
    }
};

// 20 "Celesta": its main partial an octave above middle C, with a fading eighth.
struct Celesta {
    double w8 = 8.0 * w0;
    SineOfTime s2;
    DecayOfTime e02, e09;

    explicit Celesta(const RecipeContext& c) : s2(c.tables, 2.0 * w0), e02(c.tables, 0.2), e09(c.tables, 0.9) {}
    double operator()(double t, int32_t n) const {
        return (s2.at(n, t) + 0.3 * e02.at(n, t) * std::sin(w8 * t)) * e09.at(n, t) * attackRamp(t, 0.002) * 0.5;
    }
};

// 21 "Organ Blip": four harmonics under a short envelope.
struct OrganBlip {
    double w3 = 3.0 * w0;
    SineOfTime s1, s2, s4;

    explicit OrganBlip(const RecipeContext& c) : s1(c.tables, w0), s2(c.tables, 2.0 * w0), s4(c.tables, 4.0 * w0) {}
    double operator()(double t, int32_t n) const {
        return (s1.at(n, t) + 0.6 * s2.at(n, t) + 0.4 * std::sin(w3 * t) + 0.2 * s4.at(n, t)) *
               adEnvelope(t, 0.01, 0.25) * 0.35;
    }
};

// 22 "Brass Stab": two saws through a low-pass that opens over 50 ms and closes again.
struct BrassStab {
    double rate;
    BlepSawOsc sawA, sawB;
    SvfLowPass lp{0.9};

    explicit BrassStab(const RecipeContext& c) : rate(c.rate), sawA(f0, c.rate), sawB(1.004 * f0, c.rate) {}
    double operator()(double t) {
        const double mix = (sawA.next() + sawB.next()) / 2.0;
        return lp.process(mix, 400.0 + 3500.0 * adEnvelope(t, 0.05, 0.25), rate) * adEnvelope(t, 0.02, 0.5) * 0.85;
    }
};

// 23 "Laser Zap": a naive square diving from four times middle C.
struct LaserZap {
    double rate;
    PhaseAccumulator phase;
    DecayOfTime e008;

    explicit LaserZap(const RecipeContext& c) : rate(c.rate), e008(c.tables, 0.08) {}
    double operator()(double t, int32_t n) {
        const double p = phase.advance(f0 * (1.0 + 3.0 * e008.at(n, t)) / rate);
        return naiveSquare(p, 0.4) * adEnvelope(t, 0.001, 0.25);
    }
};

// 24 "Sync Lead": a naive saw hard-synced to middle C, its own pitch sweeping down from four times that.
struct SyncLead {
    double rate, masterDt;
    double master = 0.0;
    PhaseAccumulator slave;
    DecayOfTime e02;

    explicit SyncLead(const RecipeContext& c) : rate(c.rate), masterDt(f0 / c.rate), e02(c.tables, 0.2) {}
    double operator()(double t, int32_t n) {
        master = master + masterDt;
        if (master >= 1.0) {
            master = master - 1.0;
            slave.phase = 0.0;  // restarts on the sample where the master wraps
        }
        const double s = slave.advance(f0 * (1.0 + 3.0 * e02.at(n, t)) / rate);
        return 0.35 * (2.0 * s - 1.0) * attackRamp(t, 0.003) * holdRelease(t, 1.1, 0.15);
    }
};

// 25 "Saturn Bell": inharmonic phase modulation at 1.41 : 1.
struct SaturnBell {
    double w141 = 1.41 * w0;
    DecayOfTime e1;

    explicit SaturnBell(const RecipeContext& c) : e1(c.tables, 1.0) {}
    double operator()(double t, int32_t n) const {
        return 0.45 * std::sin(w0 * t + 3.0 * e1.at(n, t) * std::sin(w141 * t)) * decay(t, 2.2);
    }
};

// 26 "Wood Flute": a sine with a vibrato that deepens over the first second, and filtered breath noise.
struct WoodFlute {
    RenderNoise noise;
    SvfLowPass lp{0.7};
    double vibratoAngle = kTwoPi * 5.0;

    explicit WoodFlute(const RecipeContext& c) : noise(renderNoiseSeed(c.index)) { lp.setCutoff(2000.0, c.rate); }
    double operator()(double t) {
        const double n = noise.next();  // one draw per sample
        const double breath = lp.process(n) * adEnvelope(t, 0.04, 0.3);
        const double tone = std::sin(w0 * t + std::min(t, 1.0) * 0.3 * std::sin(vibratoAngle * t));
        return (0.5 * tone + 0.08 * breath) * adEnvelope(t, 0.06, 1.2);
    }
};

// 27 "Pixel Arp": root, fifth and octave, a step every 40 ms, one phase-continuous pulse.
struct PixelArp {
    std::array<double, 3> stepDt;
    BlepPulseOsc pulse;

    explicit PixelArp(const RecipeContext& c)
        : stepDt{{f0 * 1.0 / c.rate, f0 * 1.5 / c.rate, f0 * 2.0 / c.rate}} {}
    double operator()(double t) {
        const auto step = static_cast<int64_t>(std::floor(t / 0.04)) % 3;
        return pulse.next(stepDt[static_cast<size_t>(step)], 0.25) * 0.3 * adEnvelope(t, 0.001, 0.6);
    }
};

// 29 "Quasar Chord": a C minor triad, each note two saws detuned by 0.2 %, through a closing low-pass.
struct QuasarChord {
    static constexpr std::array<double, 3> chordRatios{{1.0, 1.189207, 1.498307}};
    double rate;
    std::array<BlepSawOsc, 6> saws;
    SvfLowPass lp{0.8};
    DecayOfTime e035;

    explicit QuasarChord(const RecipeContext& c)
        : rate(c.rate),
          saws{{{f0 * chordRatios[0] * 1.002, c.rate}, {f0 * chordRatios[0] * 0.998, c.rate},
                {f0 * chordRatios[1] * 1.002, c.rate}, {f0 * chordRatios[1] * 0.998, c.rate},
                {f0 * chordRatios[2] * 1.002, c.rate}, {f0 * chordRatios[2] * 0.998, c.rate}}},
          e035(c.tables, 0.35) {}
    double operator()(double t, int32_t n) {
        double sum = 0.0;
        for (BlepSawOsc& saw : saws) sum += saw.next();
        return lp.process(0.12 * sum, 700.0 + 3000.0 * e035.at(n, t), rate) * adEnvelope(t, 0.01, 0.9);
    }
};

// 30 "Dream Piano": 1 : 1 phase modulation and a slightly sharp octave.
struct DreamPiano {
    double w2001 = 2.001 * w0;
    SineOfTime s1;
    DecayOfTime e05, e09;

    explicit DreamPiano(const RecipeContext& c) : s1(c.tables, 1.0 * w0), e05(c.tables, 0.5), e09(c.tables, 0.9) {}
    double operator()(double t, int32_t n) const {
        return attackRamp(t, 0.001) * (0.5 * std::sin(w0 * t + 1.2 * e05.at(n, t) * s1.at(n, t)) * decay(t, 1.3) +
                                       0.2 * std::sin(w2001 * t) * e09.at(n, t));
    }
};

// 31 "Orbit Blip": a short sine whose pitch falls from 1.5 times middle C.
struct OrbitBlip {
    double rate;
    double phi = 0.0;  // cycles, never wrapped
    DecayOfTime e002;

    explicit OrbitBlip(const RecipeContext& c) : rate(c.rate), e002(c.tables, 0.02) {}
    double operator()(double t, int32_t n) {
        phi = phi + f0 * (1.0 + 0.5 * e002.at(n, t)) / rate;
        return std::sin(kTwoPi * phi) * adEnvelope(t, 0.001, 0.15) * 0.8;
    }
};

// 32..34 The 808 kicks: a sine body at C2 with a falling pitch, plus an unramped noise click (one draw per sample).
struct Kick808Body {
    double rate, c2Hz, sweep, clickLevel;
    PhaseAccumulator phase;
    RenderNoise noise;
    DecayOfTime sweepDecay, bodyDecay, clickDecay;

    Kick808Body(const RecipeContext& c, double pitchSweep, double pitchTau, double bodyTimeConstant, double click)
        : rate(c.rate), c2Hz(c.c2Hz), sweep(pitchSweep), clickLevel(click), noise(renderNoiseSeed(c.index)), sweepDecay(c.tables, pitchTau),
          bodyDecay(c.tables, bodyTimeConstant), clickDecay(c.tables, 0.004) {}
    double bodyPlusClick(double t, int32_t n) {
        const double p = phase.advance(c2Hz * (1.0 + sweep * sweepDecay.at(n, t)) / rate);
        const double body = std::sin(kTwoPi * p) * attackRamp(t, 0.002) * bodyDecay.at(n, t);
        const double click = clickLevel * clickDecay.at(n, t) * noise.next();
        return body + click;
    }
};

// 32 "808 Boom"
struct Boom808 : Kick808Body {
    double norm = std::tanh(1.6);

    explicit Boom808(const RecipeContext& c) : Kick808Body(c, 1.6, 0.035, 0.9, 0.25) {}
    double operator()(double t, int32_t n) { return std::tanh(1.6 * bodyPlusClick(t, n)) / norm; }
};

// 33 "808 Punch": a steeper, shorter sweep, a shorter body and a louder click, driven harder.
struct Punch808 : Kick808Body {
    double norm = std::tanh(2.2);

    explicit Punch808(const RecipeContext& c) : Kick808Body(c, 3.0, 0.018, 0.45, 0.5) {}
    double operator()(double t, int32_t n) { return std::tanh(2.2 * bodyPlusClick(t, n)) / norm; }
};

// 34 "808 Dirty": the "808 Boom" body overdriven and low-passed.
struct Dirty808 : Kick808Body {
    SvfLowPass lp{0.8};

    explicit Dirty808(const RecipeContext& c) : Kick808Body(c, 1.6, 0.035, 0.9, 0.25) { lp.setCutoff(2600.0, c.rate); }
    double operator()(double t, int32_t n) { return 0.9 * lp.process(std::tanh(6.0 * bodyPlusClick(t, n))); }
};

// 35 "Sub Bass": a plain sine at C2, released from 1.4 s by a plain exponential.
struct SubBass {
    SineOfTime sine;

    explicit SubBass(const RecipeContext& c) : sine(c.tables, kTwoPi * c.c2Hz) {}
    double operator()(double t, int32_t n) const {
        const double release = t < 1.4 ? 1.0 : std::exp(-(t - 1.4) / 0.12);
        return 0.9 * sine.at(n, t) * attackRamp(t, 0.008) * release;
    }
};

// 36 "Reese Bass": two detuned saws and a sub sine through a low-pass wobbling at 0.4 Hz.
struct ReeseBass {
    double rate, wobbleAngle = kTwoPi * 0.4;
    SineOfTime subSine;
    BlepSawOsc sawA, sawB;
    SvfLowPass lp{1.1};

    explicit ReeseBass(const RecipeContext& c)
        : rate(c.rate), subSine(c.tables, kTwoPi * c.c2Hz), sawA(1.007 * c.c2Hz, c.rate), sawB(0.993 * c.c2Hz, c.rate) {}
    double operator()(double t, int32_t n) {
        const double s1 = sawA.next();
        const double s2 = sawB.next();
        const double sub = subSine.at(n, t);
        return lp.process(0.4 * (s1 + s2 + 0.6 * sub), 380.0 + 220.0 * std::sin(wobbleAngle * t), rate) *
               attackRamp(t, 0.01) * holdRelease(t, 1.5, 0.12);
    }
};

// 37 "Acid Bass": a saw at C3 through a highly resonant closing low-pass.
struct AcidBass {
    double rate;
    BlepSawOsc saw;
    SvfLowPass lp{7.0};
    DecayOfTime e009;

    explicit AcidBass(const RecipeContext& c) : rate(c.rate), saw(kC3Hz, c.rate), e009(c.tables, 0.09) {}
    double operator()(double t, int32_t n) {
        return lp.process(saw.next(), 180.0 + 3200.0 * e009.at(n, t), rate) * adEnvelope(t, 0.002, 0.5) * 0.7;
    }
};

// 38 "Chip Bass": the stepped triangle at C2, released at 1.2 s.
struct ChipBass {
    double dt;
    PhaseAccumulator phase;

    explicit ChipBass(const RecipeContext& c) : dt(c.c2Hz / c.rate) {}
    double operator()(double t) {
        return quantisedTriangle(phase.advance(dt)) * 0.7 * attackRamp(t, 0.003) * holdRelease(t, 1.2, 0.15);
    }
};

// 39 "Grand Piano" and 40 "Lo-fi Piano": eight slightly stretched partials and a filtered noise hammer.
struct PianoPartials {
    static constexpr std::array<double, 8> ratios{{1.0, 2.002, 3.006, 4.012, 5.02, 6.03, 7.045, 8.06}};
    static constexpr std::array<double, 8> amplitudes{{1.0, 0.55, 0.32, 0.2, 0.12, 0.08, 0.05, 0.03}};
    static constexpr std::array<double, 8> decays{{2.6, 1.6, 1.1, 0.8, 0.6, 0.45, 0.35, 0.28}};
    double omega;
    std::array<double, 8> partialOmega, offsets;
    RenderNoise noise;
    SvfLowPass hammerLp{0.7};
    SineOfTime fundamental;  // the first partial without wow: its offset is 0, so it is the plain sine of C4
    std::array<DecayOfTime, 8> partialDecays;
    DecayOfTime hammerDecay;

    explicit PianoPartials(const RecipeContext& c)
        : omega(kTwoPi * c.c4Hz), noise(renderNoiseSeed(c.index)), fundamental(c.tables, 1.0 * omega),
          partialDecays{{{c.tables, decays[0]}, {c.tables, decays[1]}, {c.tables, decays[2]}, {c.tables, decays[3]},
                         {c.tables, decays[4]}, {c.tables, decays[5]}, {c.tables, decays[6]}, {c.tables, decays[7]}}},
          hammerDecay(c.tables, 0.006) {
        for (size_t i = 0; i < 8; ++i) {
            partialOmega[i] = ratios[i] * omega;
            offsets[i] = 0.3 * static_cast<double>(i);
        }
        hammerLp.setCutoff(3000.0, c.rate);
    }

    // Partial i sounds at the angle ri * J * w * t + 0.3 i; without wow (J = 1) that is (ri * w) * t.
    template <bool Wow>
    double value(double t, int32_t n, double wow) {
        double body = 0.0;
        for (size_t i = 0; i < 8; ++i) {
            const double angle = Wow ? ratios[i] * wow * omega * t : partialOmega[i] * t;
            const double partial = !Wow && i == 0 ? fundamental.at(n, t) : std::sin(angle + offsets[i]);
            body += amplitudes[i] * partial * partialDecays[i].at(n, t);
        }
        const double hammer = hammerLp.process(noise.next());  // the first draw of the sample
        return (body + 0.25 * hammerDecay.at(n, t) * hammer) * 0.45 * attackRamp(t, 0.002);
    }
};

struct GrandPiano : PianoPartials {
    explicit GrandPiano(const RecipeContext& c) : PianoPartials(c) {}
    double operator()(double t, int32_t n) { return value<false>(t, n, 1.0); }
};

// 40 "Lo-fi Piano": the grand with a 0.9 Hz wow on every partial's angle, darkened, and unramped hiss.
struct LofiPiano : PianoPartials {
    double wowAngle = kTwoPi * 0.9;
    SvfLowPass darkLp{0.7};

    explicit LofiPiano(const RecipeContext& c) : PianoPartials(c) { darkLp.setCutoff(3200.0, c.rate); }
    double operator()(double t, int32_t n) {
        const double wow = 1.0 + 0.004 * std::sin(wowAngle * t);
        const double y = darkLp.process(value<true>(t, n, wow));
        const double h = noise.next();  // the second draw, after the hammer's
        return y + 0.012 * h * decay(t, 2.0);
    }
};

// 41 "Toy Piano": four inharmonic partials, the upper ones short.
struct ToyPiano {
    double w39, w94, w131;
    SineOfTime s1;
    DecayOfTime e09, e025, e008, e005;

    explicit ToyPiano(const RecipeContext& c)
        : s1(c.tables, 1.0 * (kTwoPi * c.c4Hz)), e09(c.tables, 0.9), e025(c.tables, 0.25), e008(c.tables, 0.08),
          e005(c.tables, 0.05) {
        const double w = kTwoPi * c.c4Hz;
        w39 = 3.9 * w;
        w94 = 9.4 * w;
        w131 = 13.1 * w;
    }
    double operator()(double t, int32_t n) const {
        return 0.5 * attackRamp(t, 0.001) *
               (s1.at(n, t) * e09.at(n, t) + 0.45 * std::sin(w39 * t) * e025.at(n, t) +
                0.2 * std::sin(w94 * t) * e008.at(n, t) + 0.1 * std::sin(w131 * t) * e005.at(n, t));
    }
};

// 42 "Tubular Bell": seven bell partials with long decays and no attack ramp.
struct TubularBell {
    double w276, w54, w893, w1334, w1864, w05;
    SineOfTime s1;
    DecayOfTime e18, e08, e05;

    explicit TubularBell(const RecipeContext& c)
        : s1(c.tables, 1.0 * (kTwoPi * c.c4Hz)), e18(c.tables, 1.8), e08(c.tables, 0.8), e05(c.tables, 0.5) {
        const double w = kTwoPi * c.c4Hz;
        w276 = 2.76 * w;
        w54 = 5.4 * w;
        w893 = 8.93 * w;
        w1334 = 13.34 * w;
        w1864 = 18.64 * w;
        w05 = 0.5 * w;
    }
    double operator()(double t, int32_t n) const {
        return 0.35 * (s1.at(n, t) * decay(t, 4.0) + 0.6 * std::sin(w276 * t) * decay(t, 2.8) +
                       0.4 * std::sin(w54 * t) * e18.at(n, t) + 0.25 * std::sin(w893 * t) * decay(t, 1.2) +
                       0.15 * std::sin(w1334 * t) * e08.at(n, t) + 0.1 * std::sin(w1864 * t) * e05.at(n, t) +
                       0.2 * std::sin(w05 * t) * decay(t, 3.0));
    }
};

// 43 "Crystal Bell": its main partial an octave above middle C, phase-modulated at 7 : 1 of middle C.
struct CrystalBell {
    double w2, w7, w401;
    DecayOfTime e025, e16;

    explicit CrystalBell(const RecipeContext& c) : e025(c.tables, 0.25), e16(c.tables, 1.6) {
        const double w = kTwoPi * c.c4Hz;
        w2 = 2.0 * w;
        w7 = 7.0 * w;
        w401 = 4.01 * w;
    }
    double operator()(double t, int32_t n) const {
        return 0.5 * std::sin(w2 * t + 1.6 * e025.at(n, t) * std::sin(w7 * t)) * e16.at(n, t) +
               0.18 * std::sin(w401 * t) * decay(t, 0.7);
    }
};

// 44 "Bright Pluck": a pulse and an octave saw through a fast-closing resonant low-pass.
struct BrightPluck {
    double rate, pulseDt;
    BlepPulseOsc pulse;
    BlepSawOsc saw;
    SvfLowPass lp{1.4};

    explicit BrightPluck(const RecipeContext& c)
        : rate(c.rate), pulseDt(c.c4Hz / c.rate), saw(2.002 * c.c4Hz, c.rate) {}
    double operator()(double t) {
        const double p = pulse.next(pulseDt, 0.3);
        const double s = saw.next();
        return lp.process(0.4 * (p + 0.6 * s), 600.0 + 9000.0 * decay(t, 0.07), rate) * adEnvelope(t, 0.001, 0.28);
    }
};

// 45 "Chip Lead": a pulse narrowing from 50 % to 12.5 % over 0.6 s, with a 6 Hz vibrato fading in after 0.25 s.
struct ChipLead {
    double rate, f, vibratoAngle = kTwoPi * 6.0;
    BlepPulseOsc pulse;

    explicit ChipLead(const RecipeContext& c) : rate(c.rate), f(c.c4Hz) {}
    double operator()(double t) {
        const double bend = t <= 0.25 ? 1.0 : 1.0 + 0.012 * std::min(4.0 * (t - 0.25), 1.0) * std::sin(vibratoAngle * t);
        const double w = 0.5 - 0.375 * std::min(t / 0.6, 1.0);
        return pulse.next(f * bend / rate, w) * 0.32 * attackRamp(t, 0.003) * holdRelease(t, 1.3, 0.15);
    }
};

// 46 "Chip Arp Major": root, third, fifth and octave, a step every 33 ms, one phase-continuous square.
struct ChipArpMajor {
    std::array<double, 4> stepDt;
    BlepPulseOsc pulse;

    explicit ChipArpMajor(const RecipeContext& c)
        : stepDt{{c.c4Hz * 1.0 / c.rate, c.c4Hz * 1.259921 / c.rate, c.c4Hz * 1.498307 / c.rate,
                  c.c4Hz * 2.0 / c.rate}} {}
    double operator()(double t) {
        const auto step = static_cast<int64_t>(std::floor(t / 0.033)) % 4;
        return pulse.next(stepDt[static_cast<size_t>(step)], 0.5) * 0.3 * adEnvelope(t, 0.001, 0.8);
    }
};

// 47 "Chip Bell": a naive square from time and three echoes, each restarting the square's phase at its own start.
struct ChipBell {
    struct Echo {
        double delay, gain;
    };
    static constexpr std::array<Echo, 3> echoes{{{0.18, 0.45}, {0.36, 0.45 * 0.45}, {0.54, 0.45 * 0.45 * 0.45}}};
    double f;
    DecayOfTime e009;

    explicit ChipBell(const RecipeContext& c) : f(c.c4Hz), e009(c.tables, 0.09) {}
    double square(double tau) const {
        const double cycles = f * tau;
        return cycles - std::floor(cycles) < 0.5 ? 1.0 : -1.0;
    }
    double operator()(double t, int32_t n) const {
        double sum = square(t) * e009.at(n, t);
        for (const Echo& echo : echoes) {
            const double te = t - echo.delay;
            if (te > 0.0) sum += echo.gain * square(te) * std::exp(-te / 0.09);
        }
        return 0.3 * sum;
    }
};

// Past the catalogue: silence.
struct Silence {
    explicit Silence(const RecipeContext&) {}
    double operator()(double) const { return 0.0; }
};

using RecipeRenderer = void (*)(const RecipeContext&, float*, float*, int32_t);

template <class Recipe, bool Wide>
void renderWith(const RecipeContext& context, float* left, float* right, int32_t frames) {
    Recipe recipe(context);
    const SharedRenderTables* tables = context.tables;
    renderRecipeFrames<Wide>(recipe, context.rate, left, right, frames, tables ? tables->widening() : nullptr,
                             tables ? tables->wideningFrames() : 0);
}

// The widening is part of the catalogue; each entry picks its instantiation from there.
template <class Recipe, uint32_t Index>
constexpr RecipeRenderer entry() {
    return &renderWith<Recipe, kBuiltinCatalogue[Index].wide>;
}

constexpr std::array<RecipeRenderer, kBuiltinSoundCount> kRecipes = {{
    entry<StarPluck, 0>(),     entry<GlassBell, 1>(),    entry<ChipSquare, 2>(),   entry<ChipPulse25, 3>(),
    entry<ChipPulse12, 4>(),   entry<ChipTriangle, 5>(), entry<Kalimba, 6>(),      entry<Marimba, 7>(),
    entry<MusicBox, 8>(),      entry<CometEp, 9>(),      entry<SoftKeys, 10>(),    entry<VaporStab, 11>(),
    entry<HyperPluck, 12>(),   entry<Koto, 13>(),        entry<Nylon, 14>(),       entry<VoxAh, 15>(),
    entry<BassPluck, 16>(),    entry<SubBoop, 17>(),     entry<SteelPan, 18>(),    entry<NebulaBell, 19>(),
    entry<Celesta, 20>(),      entry<OrganBlip, 21>(),   entry<BrassStab, 22>(),   entry<LaserZap, 23>(),
    entry<SyncLead, 24>(),     entry<SaturnBell, 25>(),  entry<WoodFlute, 26>(),   entry<PixelArp, 27>(),
    entry<MoonHarp, 28>(),     entry<QuasarChord, 29>(), entry<DreamPiano, 30>(),  entry<OrbitBlip, 31>(),
    entry<Boom808, 32>(),      entry<Punch808, 33>(),    entry<Dirty808, 34>(),    entry<SubBass, 35>(),
    entry<ReeseBass, 36>(),    entry<AcidBass, 37>(),    entry<ChipBass, 38>(),    entry<GrandPiano, 39>(),
    entry<LofiPiano, 40>(),    entry<ToyPiano, 41>(),    entry<TubularBell, 42>(), entry<CrystalBell, 43>(),
    entry<BrightPluck, 44>(),  entry<ChipLead, 45>(),    entry<ChipArpMajor, 46>(), entry<ChipBell, 47>(),
}};

} // namespace

void renderBuiltinRecipe(const RecipeContext& context, float* left, float* right, int32_t frames) {
    const RecipeRenderer render =
        context.index < kBuiltinSoundCount ? kRecipes[context.index] : &renderWith<Silence, false>;
    render(context, left, right, frames);
}

} // namespace tessaline::sounds
