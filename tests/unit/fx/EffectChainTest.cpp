// The block-wise chain against a straightforward frame-by-frame chain, and the chain-level promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <atomic>
#include <vector>

#include "dsp/FastMath.h"
#include "FxTestSupport.h"

namespace tessaline {
namespace {

using fxtest::neutralSettings;
using fxtest::Noise;
using fxtest::Stereo;

// The whole chain written as one function per frame, every stage testing its own switch on every frame.
// Kept deliberately plain and independent of the units under test.
struct FrameByFrameChain {
    // Working state of every stage, zero until prepare and update run. The arithmetic below is
    // compared bit for bit with the chain, so swapping a float for a double or regrouping a sum
    // can break the match even where the algebra is equal.
    double sr = 44100.0;
    EngineSettings s;
    // Set to 1 from outside when a throw begins, then multiplied down by update. It both opens the
    // delay stage and raises its wet level.
    float delayThrow = 0.0f;

    // drive
    float preGain = 1, postGain = 1, driveMix = 0, driveToneC = 0;
    int shape = 0;
    // Per channel: the tone low-pass, the DC blocker's output, and the previous shaped sample the
    // blocker subtracts.
    float dTone[2] = {}, dDc[2] = {}, dLast[2] = {};
    // crush
    float levels = 32768, crushMixV = 0;
    // The phase gains crushInc per frame, and a new sample is held when it reaches 1. The held
    // values start at zero, so the first stretch blends towards silence.
    double crushInc = 1, crushPhase = 0;
    float held[2] = {};
    // chorus
    std::vector<float> cBuf[2];
    // Line sizes are powers of two, so masking with size - 1 wraps an index, including a negative
    // one.
    int cMask = 0, cWrite[2] = {};
    double cPhase = 0, cRate = 0, cBase = 0, cDepth = 0, cFb = 0, cWidth = 0;
    int cVoices = 1;
    float cWet = 0, cLast[2] = {};
    // phaser
    float pState[2][12] = {}, pCoef[2][12] = {};
    double pPhase = 0, pRate = 0, pCentre = 0, pDepth = 0;
    float pFb = 0, pMix = 0, pLast[2] = {};
    // Frames left until the coefficients are computed again. Starting at 0 forces a computation on
    // the first frame the stage runs.
    int pStages = 2, pCountdown = 0;
    // delay
    std::vector<float> dBuf[2];
    int dMask = 0, dWrite[2] = {};
    double dDelay[2] = {};
    float dFb = 0, dWet = 0, dToneC = 0, dToneS[2] = {};
    // reverb
    std::vector<float> comb[2][4], ap[2][2], pre;
    // Write positions. Reads are taken at a fixed distance behind them, so changing the reverb
    // settings never moves a tap.
    int combPos[2][4] = {}, apPos[2][2] = {}, prePos = 0;
    int combLen[4] = {}, apLen[2] = {};
    float combF[2][4] = {};
    double preDelay = 0;
    float rFb = 0, rDamp = 0, rWidth = 0, rMix = 0, rBright = 0, rOut[2] = {};
    // output
    float cutC[2] = {};
    double low[2] = {}, high[2] = {};
    float outGain = 1, env = 0, release = 0;

    // Smallest power of two not below n, and 1 for n of 1 or less; 5292 gives 8192.
    static int pow2(int n) { int p = 1; while (p < n) p *= 2; return p; }

    // Sizes and zeroes the lines for the rate. Positions and filter states are left alone, so it
    // belongs directly after construction, before the first update and frame.
    void prepare(double rate)
    {
        sr = rate;
        // 0.12 s covers the longest chorus read: a 0.025 s base plus a depth capped at 0.05 s.
        const int cs = pow2(int(sr * 0.12));
        // Slightly more than the 4 s that update allows as the longest delay time.
        const int ds = pow2(int(sr * 4.2));
        for (int c = 0; c < 2; ++c) {
            cBuf[c].assign(cs, 0.0f);
            dBuf[c].assign(ds, 0.0f);
        }
        cMask = cs - 1;
        dMask = ds - 1;
        // Comb and all-pass lengths are given for 44.1 kHz and scaled with the rate, then
        // truncated: 1116 becomes 2429 at 96 kHz.
        const double f = sr / 44100.0;
        const int cb[4] = {1116, 1188, 1277, 1356}, ab[2] = {556, 441};
        for (int k = 0; k < 4; ++k) {
            combLen[k] = int(f * cb[k]);
            // The extra 64 samples leave room for the right channel, which reads 23 samples
            // further back than combLen.
            for (int c = 0; c < 2; ++c) comb[c][k].assign(pow2(combLen[k] + 64), 0.0f);
        }
        for (int j = 0; j < 2; ++j) {
            apLen[j] = int(f * ab[j]);
            for (int c = 0; c < 2; ++c) ap[c][j].assign(pow2(apLen[j] + 64), 0.0f);
        }
        pre.assign(pow2(int(1.1 * sr)), 0.0f);
        // One-pole coefficient with a time constant of 80 ms, used when the limiter envelope
        // falls.
        release = float(1.0 - std::exp(-1.0 / (sr * 0.08)));
    }

    // Turns the settings into the values frame reads. It is called once per block, before the
    // block's frames; calling it more often would also make a throw fade sooner, because the decay
    // is counted in updates and not in time.
    void update(const EngineSettings& st, double tempo)
    {
        s = st;
        const double twoPi = 6.283185307179586;
        // A drive of 0.4 gives a gain of 13 into the shaper and 1/sqrt(13), about 0.28, after it,
        // so louder settings are only partly compensated.
        preGain = st.drive > 0 ? 1.0f + 30.0f * std::min(st.drive, 1.0f) : 1.0f;
        postGain = 1.0f / std::sqrt(preGain);
        // The second modulo brings negative types into 0..3 as well: -1 becomes 3.
        shape = ((st.driveType % 4) + 4) % 4;
        driveMix = std::clamp(st.drive > 0.001f ? st.driveMix : 0.0f, 0.0f, 1.0f);
        // The tone knob spans 5.6 octaves above 400 Hz, so 0.3 puts the one-pole cutoff near 1282
        // Hz.
        driveToneC = float(1.0 - std::exp(-twoPi * 400.0 * std::pow(2.0, 5.6 * std::clamp(double(st.driveTone), 0.0, 1.0)) / sr));

        // Steps per unit of amplitude, with fractional bit depths allowed: 5.5 bits gives 2^4.5,
        // about 22.6 steps.
        levels = st.crushBits < 1 ? 1.0f : float(std::pow(2.0, double(std::min(st.crushBits, 24.0f)) - 1.0));
        // Capped at the sample rate, so the increment is at most 1. A rate of 3000 at 44.1 kHz
        // gives 0.068, a new held sample roughly every 14.7 frames.
        crushInc = std::max(std::min(double(st.crushRate), sr), 20.0) / sr;
        crushMixV = std::clamp(st.crushMix, 0.0f, 1.0f);

        // Base delay and depth in seconds, and voice count, indexed by chorus mode.
        static const double base[5] = {0.015, 0.012, 0.0015, 0.004, 0.025};
        static const double dep[5] = {0.004, 0.006, 0.003, 0.003, 0.0015};
        static const int vo[5] = {2, 3, 1, 1, 2};
        const int mode = std::clamp(st.chorusMode, 0, 4);
        // Mode 2 starts its feedback at 0.3 even with the knob at zero; a knob at 0.6 gives 0.66.
        const float fbKnob = mode == 2 ? 0.3f + 0.6f * st.chorusFb : st.chorusFb;
        cFb = std::clamp(double(fbKnob), -0.95, 0.95);
        // Mode 3 is fully wet for any mix above zero. The other modes reach 60 percent at most
        // within the knob's 0..1 range, so 0.7 gives 0.42.
        cWet = std::clamp(mode == 3 ? (st.chorusMix > 0 ? 1.0f : 0.0f) : 0.6f * st.chorusMix, 0.0f, 1.0f);
        cRate = std::clamp(double(st.chorusRate), 0.001, 60.0);
        cWidth = std::clamp(double(st.chorusWidth), 0.0, 1.0);
        cVoices = vo[mode];
        cBase = base[mode] * sr;
        // The added 0.3 keeps some modulation at depth 0. In mode 0 a depth of 0.7 gives 0.004 s,
        // or 176.4 samples at 44.1 kHz.
        cDepth = std::clamp(dep[mode] * (double(st.chorusDepth) + 0.3), 0.0, 0.05) * sr;

        pRate = std::clamp(double(st.phaserRate), 0.001, 40.0);
        pCentre = std::clamp(double(st.phaserCentre), 40.0, 18000.0);
        // Total sweep in octaves; recomputePhaser halves it, so full depth moves two octaves
        // either way from the centre.
        pDepth = 4.0 * std::clamp(double(st.phaserDepth), 0.0, 1.0);
        pFb = std::clamp(st.phaserFb, -0.95f, 0.95f);
        // The upper bound matches the 12 slots in pState and pCoef.
        pStages = std::min(std::max(st.phaserPoles, 2), 12);
        pMix = std::clamp(st.phaserMix, 0.0f, 1.0f);

        // Note lengths in beats. At 90 beats per minute, index 3 lasts 3/8 * 60 / 90 = 0.25 s.
        static const double beats[12] = {1.0 / 8, 1.0 / 6, 1.0 / 4, 3.0 / 8, 1.0 / 3, 1.0 / 2,
                                         3.0 / 4, 2.0 / 3, 1.0, 1.5, 2.0, 4.0};
        double t = st.delaySync ? beats[std::clamp(st.delayTime, 0, 11)] * 60.0 / tempo : st.delayMs / 1000.0;
        t = std::clamp(t, 0.01, 4.0);
        // Ping makes the right time half as long again: 37.3 ms on the left gives 55.95 ms on the
        // right. Otherwise the spread lengthens it by up to a quarter, and the later clamp keeps
        // it within 4 s.
        const double tR = st.delayPing ? std::min(1.5 * t, 4.0) : t * (1.0 + 0.25 * st.delaySpread);
        dFb = std::clamp(st.delayFb / 100.0f, 0.0f, 0.95f);
        // Taken before the decay on the next line, so the first update after a throw adds the full
        // 0.35 to the mix.
        dWet = std::clamp(std::min(st.delayMix + 0.35f * delayThrow, 1.0f), 0.0f, 1.0f);
        delayThrow *= 0.98f;
        dDelay[0] = std::max(t, 0.001) * sr;
        dDelay[1] = std::clamp(tR, 0.001, 4.0) * sr;
        dToneC = float(1.0 - std::exp(-twoPi * 500.0 * std::pow(2.0, 5.0 * st.delayTone) / sr));

        // Maps size logarithmically from 0.2..15 onto a comb feedback of 0.7..0.98 and holds it
        // there beyond either end, which keeps the loop gain below 1. A size of 2 gives about
        // 0.85.
        rFb = float(0.7 + 0.28 * std::min(std::log(std::max(double(st.reverbSize), 0.2) / 0.2) / std::log(75.0), 1.0));
        rDamp = std::clamp(st.reverbDamp, 0.0f, 0.95f);
        rWidth = std::clamp(st.reverbWidth, 0.0f, 1.0f);
        rMix = std::clamp(st.reverbMix, 0.0f, 1.0f);
        rBright = std::clamp(st.reverbBright, 0.0f, 1.0f);
        preDelay = std::clamp(double(st.reverbPre), 0.0, 1.0) * sr;

        cutC[0] = float(1.0 - std::exp(-twoPi * std::clamp(double(st.lowCut), 10.0, 2000.0) / sr));
        cutC[1] = float(1.0 - std::exp(-twoPi * std::clamp(double(st.highCut), 500.0, 20000.0) / sr));
        // Decibels to linear gain: 3 dB gives about 1.41.
        outGain = float(std::pow(10.0, st.output / 20.0));
    }

    // Reads d samples behind the index newest, interpolating between two neighbours: d = 2.25
    // takes three quarters of the sample 2 back and one quarter of the one 3 back. Callers clamp d
    // to at most mask - 2, so the older neighbour cannot wrap round onto the newest sample.
    static float lerpRead(const std::vector<float>& b, int mask, int newest, double d)
    {
        const int w = int(std::floor(d));
        const float frac = float(d - w);
        const float a = b[(newest - w) & mask], c = b[(newest - w - 1) & mask];
        return a + (c - a) * frac;
    }

    float shaper(float x) const
    {
        switch (shape) {
        case 0: return softClip(x);
        case 1: return std::clamp(x, -1.0f, 1.0f);
        // fastSine takes its phase in cycles, so the factor 1/(2*pi) makes x an angle in radians.
        case 2: return fastSine(x * 0.15915494f);
        // Asymmetric: the positive side levels out at 1 from x = 3, the negative side at -1.6 from
        // x = -7.5. The DC blocker after the shaper removes the offset this creates.
        default: return x > 0 ? softClip(x) : 1.6f * softClip(0.4f * x);
        }
    }

    // Spreads the all-pass stages 12 percent of the centre apart and sweeps them together, the
    // right channel a quarter cycle ahead of the left. With a depth of 0.8 and the sine at its
    // peak, a 1200 Hz centre puts the first stage at about 3638 Hz.
    void recomputePhaser()
    {
        for (int c = 0; c < 2; ++c) {
            const float sn = fastSine(pPhase + (c ? 0.25 : 0.0));
            const double m = std::pow(2.0, pDepth * sn * 0.5);
            for (int i = 0; i < pStages; ++i) {
                double f = pCentre * m * (1 + 0.12 * i);
                // The tangent below grows without bound towards half the sample rate, so the
                // frequency stops at 0.45 of the rate.
                if (f > 0.45 * sr) f = 0.45 * sr;
                if (f < 20) f = 20;
                const double w = std::tan(3.141592653589793 * f / sr);
                pCoef[c][i] = float((w - 1) / (w + 1));
            }
        }
    }

    // Processes one stereo frame in place, in the order drive, crush, chorus, phaser, delay,
    // reverb, width, cuts, output gain, limiter. A stage behind a mix or drive switch leaves its
    // state untouched while off, which is how it later resumes where it stopped.
    void frame(float& L, float& R)
    {
        // Both channels are dropped if either is not finite, and before any filter or line sees
        // them; a NaN that got into a feedback path would never leave it.
        if (!std::isfinite(L) || !std::isfinite(R)) L = R = 0;
        L *= s.level;
        R *= s.level;
        float* x[2] = {&L, &R};
        if (s.drive > 0.001f) {
            for (int c = 0; c < 2; ++c) {
                const float sh = shaper(*x[c] * preGain) * postGain;
                // DC blocker: the change since the last shaped sample plus a slowly leaking copy
                // of the blocker's own output.
                dDc[c] = 0.995f * dDc[c] + (sh - dLast[c]);
                dLast[c] = sh;
                dTone[c] += (dDc[c] - dTone[c]) * driveToneC;
                *x[c] = *x[c] + (dTone[c] - *x[c]) * driveMix;
            }
        }
        if (s.crushMix > 0.001f) {
            // Quantises first and holds afterwards, and each step is blended by the same mix, so
            // at 0.5 the held samples are themselves only half quantised.
            for (int c = 0; c < 2; ++c) *x[c] = *x[c] + (std::round(*x[c] * levels) / levels - *x[c]) * crushMixV;
            crushPhase += crushInc;
            if (crushPhase >= 1) {
                held[0] = L;
                held[1] = R;
                // Keeps the fraction. At 0.068 per frame the phase passes 1 on the 15th frame and
                // restarts near 0.02, so the average hold rate stays exact.
                crushPhase -= std::floor(crushPhase);
            }
            for (int c = 0; c < 2; ++c) *x[c] = *x[c] + (held[c] - *x[c]) * crushMixV;
        }
        if (s.chorusMix > 0.001f) {
            int newest[2];
            for (int c = 0; c < 2; ++c) {
                // Feedback is the wet output of the previous frame. Both channels are written
                // before any read, so a read of zero delay would return the current input.
                cBuf[c][cWrite[c]] = float(*x[c] + cLast[c] * cFb);
                newest[c] = cWrite[c];
                cWrite[c] = (cWrite[c] + 1) & cMask;
            }
            cPhase += cRate / sr;
            if (cPhase >= 1) cPhase -= 1;
            float sum[2] = {0, 0};
            for (int k = 0; k < cVoices; ++k) {
                // Voices sit a quarter cycle apart on one shared phase.
                const double ph = cPhase + 0.5 * k * 0.5;
                // Shifts the sine from -1..1 to 0..1, so the delay moves between cBase and cBase +
                // cDepth. Width offsets the right channel by up to half a cycle.
                const float m[2] = {(fastSine(ph) + 1) / 2, (fastSine(ph + cWidth * 0.5) + 1) / 2};
                for (int c = 0; c < 2; ++c)
                    sum[c] += lerpRead(cBuf[c], cMask, newest[c], std::clamp(cBase + cDepth * m[c], 0.0, cMask - 2.0));
            }
            for (int c = 0; c < 2; ++c) {
                const float wet = sum[c] / cVoices;
                // The feedback takes the averaged wet signal before the mix is applied.
                cLast[c] = wet;
                *x[c] = *x[c] + (wet - *x[c]) * cWet;
            }
        }
        if (s.phaserMix > 0.001f) {
            pPhase += pRate / sr;
            if (pPhase >= 1) pPhase -= 1;
            // One computation followed by 31 counted frames makes a period of 32. Changed settings
            // therefore reach the coefficients up to 31 frames late, and stages added meanwhile
            // run with whatever their slots already hold. The count also stands still while the
            // stage is off, and block boundaries do not restart it.
            if (pCountdown < 1) {
                recomputePhaser();
                pCountdown = 31;
            } else {
                pCountdown -= 1;
            }
            for (int c = 0; c < 2; ++c) {
                float v = *x[c] + pLast[c] * pFb;
                for (int i = 0; i < pStages; ++i) {
                    // First-order all-pass with a single state per stage; the state must be
                    // updated from the stage's input v before v is replaced by y.
                    const float y = pCoef[c][i] * v + pState[c][i];
                    pState[c][i] = v - pCoef[c][i] * y;
                    v = y;
                }
                pLast[c] = v;
            }
            // The notches are deepest with dry and shifted signal in equal parts, so the blend
            // reaches that average at a mix of 0.5 and stays there.
            const float m = std::min(2 * pMix, 1.0f);
            for (int c = 0; c < 2; ++c) *x[c] = *x[c] + ((pLast[c] + *x[c]) / 2 - *x[c]) * m;
        }
        // A throw opens the stage at once, even with the mix at zero, but dWet was set by the last
        // update. The signal enters the line from the throw's frame on, and the higher wet level
        // is heard from the next update.
        if (s.delayMix > 0.001f || delayThrow > 0.01f) {
            float in[2] = {L, R};
            // With ping both lines get the same mono input; the sides differ through their delay
            // times alone.
            if (s.delayPing) in[0] = in[1] = (L + R) / 2;
            for (int c = 0; c < 2; ++c) {
                dToneS[c] += (in[c] - dToneS[c]) * dToneC;
                // The line is read before this frame is written, so the newest sample is one
                // behind the write position and one is taken off the delay. For a delay of 441
                // this reads 440 behind the newest, which is 441 behind the frame about to be
                // written.
                const float d = lerpRead(dBuf[c], dMask, dWrite[c] - 1, std::clamp(dDelay[c] - 1, 0.0, dMask - 2.0));
                // The tone filter colours the input and lies outside the loop, so repeats lose
                // level but no further treble.
                dBuf[c][dWrite[c]] = dToneS[c] + d * dFb;
                dWrite[c] = (dWrite[c] + 1) & dMask;
                *x[c] += d * dWet;
            }
        }
        if (s.reverbMix > 0.001f) {
            pre[prePos] = (L + R) / 2;
            // Here the write comes first, so a pre-delay of 0 returns the current frame.
            const float in = lerpRead(pre, int(pre.size()) - 1, prePos, std::clamp(preDelay, 0.0, pre.size() - 3.0)) * 0.12f;
            prePos = (prePos + 1) & int(pre.size() - 1);
            float res[2];
            for (int c = 0; c < 2; ++c) {
                float sum = 0;
                for (int k = 0; k < 4; ++k) {
                    std::vector<float>& b = comb[c][k];
                    const int mask = int(b.size()) - 1;
                    // The right channel's combs are 23 samples longer, and its all-passes 11, so
                    // one mono input yields two different tails.
                    const float rd = b[(combPos[c][k] - combLen[k] - (c ? 23 : 0)) & mask];
                    // Damping is a low-pass inside the feedback loop: highs fade faster with each
                    // pass, while the sum takes the undamped read.
                    combF[c][k] = rd * (1 - rDamp) + combF[c][k] * rDamp;
                    b[combPos[c][k]] = in + combF[c][k] * rFb;
                    combPos[c][k] = (combPos[c][k] + 1) & mask;
                    sum += rd;
                }
                float v = sum;
                for (int j = 0; j < 2; ++j) {
                    std::vector<float>& b = ap[c][j];
                    const int mask = int(b.size()) - 1;
                    const float d = b[(apPos[c][j] - apLen[j] - (c ? 11 : 0)) & mask];
                    // All-pass diffuser: it stores the input plus half the delayed sample and
                    // outputs the delayed sample minus half of what was stored.
                    const float w = v + 0.5f * d;
                    b[apPos[c][j]] = w;
                    apPos[c][j] = (apPos[c][j] + 1) & mask;
                    v = d - 0.5f * w;
                }
                res[c] = v;
            }
            // Brightness 1 gives a coefficient of 1, which passes the tail unfiltered; 0 leaves
            // 0.15, a strong low-pass.
            const float cc = 0.15f + 0.85f * rBright;
            for (int c = 0; c < 2; ++c) rOut[c] += (res[c] - rOut[c]) * cc;
            const float mid = (rOut[0] + rOut[1]) / 2, side = rWidth * (rOut[0] - rOut[1]) / 2;
            L = L + (mid + side - L) * rMix;
            R = R + (mid - side - R) * rMix;
        }
        // Skipped at exactly 1, since splitting into mid and side and adding them again could
        // alter the last bits.
        if (s.width != 1) {
            const float mid = (L + R) / 2, side = (L - R) / 2 * s.width;
            L = mid + side;
            R = mid - side;
        }
        for (int c = 0; c < 2; ++c) {
            // Both cut filters go on tracking the signal while their cut is inactive, unlike the
            // stages above. Activating a cut therefore starts from current state and not from an
            // old one.
            low[c] += (*x[c] - low[c]) * cutC[0];
            if (s.lowCut > 21) *x[c] = float(*x[c] - low[c]);
        }
        for (int c = 0; c < 2; ++c) {
            high[c] += (*x[c] - high[c]) * cutC[1];
            if (s.highCut < 19900) *x[c] = float(high[c]);
        }
        L *= outGain;
        R *= outGain;
        if (s.limiter) {
            const float peak = std::max(std::fabs(L), std::fabs(R));
            // The envelope jumps up to a new peak and falls back slowly. Since it is never below
            // the current peak when the gain is taken, threshold / env keeps the louder channel at
            // or under the threshold, up to rounding. One gain for both channels preserves the
            // stereo balance.
            if (peak > env) env = peak;
            else env += (peak - env) * release;
            const float g = env > 0.94406086f ? 0.94406086f / env : 1.0f;
            L *= 1.0f * g;
            R *= 1.0f * g;
        }
        if (!std::isfinite(L) || !std::isfinite(R)) L = R = 0;
        // Also turns -0 into +0, which matters to a bytewise comparison. Negative zeros do occur:
        // noise drawn with amplitude 0 has the sign of the draw.
        if (std::fabs(L) < 1e-15f) L = 0;
        if (std::fabs(R) < 1e-15f) R = 0;
    }
};

EngineSettings everythingOn(int variant)
{
    // Turns on all the stages with values away from their limits. The variant, 0 to 3 in the
    // callers here, picks the drive shape, chorus mode, pole count and crush amounts; even
    // variants use a synced delay and odd ones a 37.3 ms ping delay.
    EngineSettings s;
    s.level = 0.9f;
    s.drive = 0.4f + 0.1f * variant;
    s.driveType = variant;
    s.driveTone = 0.3f;
    s.driveMix = 0.8f;
    s.crushBits = 5.5f + variant;
    s.crushRate = 3000.0f + 4000.0f * variant;
    s.crushMix = 0.5f;
    s.chorusMode = variant % 5;
    s.chorusRate = 1.3f;
    s.chorusDepth = 0.7f;
    s.chorusFb = 0.6f;
    s.chorusMix = 0.7f;
    s.chorusWidth = 0.9f;
    s.phaserRate = 2.5f;
    s.phaserDepth = 0.8f;
    s.phaserFb = variant % 2 ? -0.7f : 0.7f;
    s.phaserCentre = 1200.0f;
    s.phaserMix = 0.6f;
    const int poles[5] = {2, 4, 6, 8, 12};
    s.phaserPoles = poles[variant % 5];
    s.delaySync = variant % 2 == 0;
    s.delayTime = 3 + variant;
    s.delayPing = variant % 2 == 1;
    s.delayMs = 37.3f;
    s.delayFb = 70.0f;
    s.delayTone = 0.4f;
    s.delayMix = 0.4f;
    s.delaySpread = 0.7f;
    s.reverbSize = 2.0f + 3.0f * variant;
    s.reverbDamp = 0.4f;
    s.reverbBright = 0.5f;
    s.reverbPre = 0.013f;
    s.reverbWidth = 0.8f;
    s.reverbMix = 0.35f;
    s.width = 1.4f;
    s.lowCut = 80.0f;
    s.highCut = 9000.0f;
    s.output = 3.0f;
    s.limiter = true;
    return s;
}

// Per block, switch some stages off and on again to exercise the held states.
EngineSettings scheduled(int block, uint32_t pattern)
{
    // The variant changes every 7 blocks, so modes and pole counts switch while lines and filters
    // still hold sound.
    EngineSettings s = everythingOn(block / 7 % 4);
    const uint32_t r = uint32_t(block % 23);
    // Rotates the pattern right by the block number modulo 23. Rotation 0 is handled apart because
    // a shift by 32 is undefined for a 32-bit value. Pattern 0x10 switches the delay off in block
    // 0, the phaser in block 1 and the drive in block 4; blocks 5 to 22 have everything on.
    const uint32_t bits = r == 0 ? pattern : (pattern >> r) | (pattern << (32 - r));
    if (bits & 1u) s.drive = 0.0f;
    if (bits & 2u) s.crushMix = 0.0f;
    if (bits & 4u) s.chorusMix = 0.0f;
    if (bits & 8u) s.phaserMix = 0.0f;
    if (bits & 16u) s.delayMix = 0.0f;
    if (bits & 32u) s.reverbMix = 0.0f;
    if (bits & 64u) s.width = 1.0f;
    if (bits & 128u) s.lowCut = 20.0f;
    if (bits & 256u) s.highCut = 20000.0f;
    if (bits & 512u) s.limiter = false;
    return s;
}

struct EquivalenceCase {
    const char* name;
    double sampleRate;
    uint32_t pattern;     // which stages each block switches off
    // Exclusive bound on the random block length: 700 gives blocks of 1 to 699 frames.
    int32_t maxBlock;
    bool throws;          // voices starting mid-block throw the delay
};

class ChainEquivalence : public ::testing::TestWithParam<EquivalenceCase> {};

// Feeds both chains the same signal for three seconds of audio while settings, tempo and block
// length change, and compares the output after each block.
TEST_P(ChainEquivalence, BlockwiseChainMatchesFrameByFrameChainBitForBit)
{
    const EquivalenceCase& c = GetParam();
    EffectChain chain;
    FrameByFrameChain ref;
    chain.prepare(c.sampleRate);
    ref.prepare(c.sampleRate);
    // Separate generators, so drawing a block length does not shift the audio noise.
    Noise noise, sizes;
    int64_t framesDone = 0;
    for (int block = 0; framesDone < int64_t(c.sampleRate * 3); ++block) {
        const int32_t n = 1 + int32_t((sizes.next() * 0.5f + 0.5f) * float(c.maxBlock - 1));
        const EngineSettings s = scheduled(block, c.pattern);
        const double tempo = 90.0 + block % 5 * 17.0;
        Stereo io{size_t(n)};
        for (int32_t i = 0; i < n; ++i) {
            // 2500 frames of noise, then 6500 of silence, so loud input and decaying tails both
            // get compared, with borders that ignore the blocks.
            const float burst = (framesDone + i) % 9000 < 2500 ? 0.9f : 0.0f;
            io.left[size_t(i)] = noise.next(burst);
            io.right[size_t(i)] = noise.next(burst * 0.7f);
        }
        // One NaN on the left in blocks 5, 36, 67 and so on; both chains must drop that frame and
        // carry on alike.
        if (block % 31 == 5 && n > 1)
            io.left[size_t(n / 2)] = std::numeric_limits<float>::quiet_NaN();
        Stereo expected = io;

        chain.update(s, tempo);
        ref.update(s, tempo);
        // A third of the way in, so the throw begins inside the block; blocks shorter than 3
        // frames get it at frame 0.
        const int32_t throwFrame = c.throws && block % 3 == 0 ? n / 3 : -1;
        if (throwFrame >= 0)
            chain.throwDelay(throwFrame);
        // The update has to come before the throw. The other way round, it would fade the throw
        // before its first frame and raise the wet level a block early.
        chain.process(io.left.data(), io.right.data(), n);
        for (int32_t i = 0; i < n; ++i) {
            if (i == throwFrame)
                ref.delayThrow = 1.0f;
            ref.frame(expected.left[size_t(i)], expected.right[size_t(i)]);
        }
        for (int32_t i = 0; i < n; ++i) {
            // Compares bytes, so +0 and -0 count as different, which == would let through.
            ASSERT_EQ(0, std::memcmp(&io.left[size_t(i)], &expected.left[size_t(i)], sizeof(float)))
                << "left, block " << block << " frame " << i << ": " << io.left[size_t(i)] << " vs "
                << expected.left[size_t(i)];
            ASSERT_EQ(0, std::memcmp(&io.right[size_t(i)], &expected.right[size_t(i)], sizeof(float)))
                << "right, block " << block << " frame " << i << ": " << io.right[size_t(i)] << " vs "
                << expected.right[size_t(i)];
        }
        framesDone += n;
    }
}

// Pattern 0 leaves everything on in every block; the other patterns move their gaps from stage to
// stage as they rotate.
INSTANTIATE_TEST_SUITE_P(Chains, ChainEquivalence,
                         ::testing::Values(EquivalenceCase{"AllOn", 44100.0, 0u, 700, false},
                                           EquivalenceCase{"StagesToggling", 44100.0, 0x9A6C35E1u, 700, true},
                                           EquivalenceCase{"TinyBlocks48k", 48000.0, 0x0F0F3C3Cu, 40, true},
                                           EquivalenceCase{"MostlyOff96k", 96000.0, 0xFFFFF0FFu, 2048, true},
                                           EquivalenceCase{"ThrowOnly", 44100.0, 0x00000010u, 300, true}),
                         fxtest::caseName<EquivalenceCase>);

// Exact equality is possible because the nonzero noise values are at least 2^-24, far above the
// level below which samples are zeroed.
TEST(EffectChain, EverythingOffPassesTheSignalUnchanged)
{
    EffectChain chain;
    chain.prepare(44100.0);
    Noise noise;
    Stereo io(5000);
    for (size_t i = 0; i < io.size(); ++i) {
        io.left[i] = noise.next();
        io.right[i] = noise.next(0.5f);
    }
    const Stereo dry = io;
    fxtest::render(chain, neutralSettings(), io, 333);
    EXPECT_EQ(dry.left, io.left);
    EXPECT_EQ(dry.right, io.right);
}

// Renders two chains that differ in one frame: one gets the bad value where the other gets
// silence, and the rest of the output must be identical.
TEST(EffectChain, NonFiniteInputGivesSilenceForThatFrameAndPoisonsNothing)
{
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (const float value : bad) {
        EngineSettings s = everythingOn(1);
        EffectChain hit, clean;
        hit.prepare(44100.0);
        clean.prepare(44100.0);
        Stereo a(8000), b(8000);
        Noise noise;
        // Silence up to frame 100 means the output at frame 50 must be exactly zero, and the noise
        // after it would reveal any state the bad value had changed.
        for (size_t i = 0; i < a.size(); ++i)
            a.left[i] = b.left[i] = a.right[i] = b.right[i] = i >= 100 ? noise.next(0.5f) : 0.0f;
        a.right[50] = value;   // one channel is enough to drop the frame
        fxtest::render(hit, s, a, 64);
        fxtest::render(clean, s, b, 64);
        EXPECT_EQ(0.0f, a.left[50]);
        EXPECT_EQ(0.0f, a.right[50]);
        EXPECT_EQ(a.left, b.left) << "the frame entered as anything but silence";
        EXPECT_EQ(a.right, b.right);
    }
}

TEST(EffectChain, ClearEmptiesEveryLineAndStateWithoutAllocating)
{
    for (int variant = 0; variant < 4; ++variant) {
        const EngineSettings s = everythingOn(variant);
        EffectChain chain;
        chain.prepare(44100.0);
        Stereo loud = fxtest::noiseBlock(20000);
        fxtest::render(chain, s, loud);
        chain.throwDelay(0);
        // The same address after clear shows that the delay memory was zeroed in place and not
        // replaced.
        const float* line = chain.delay.lines.samples.data();
        chain.clear();
        EXPECT_EQ(line, chain.delay.lines.samples.data());
        Stereo silence(20000);
        fxtest::render(chain, s, silence);
        // Exact zeros are expected: any remainder in a line, filter or feedback path would surface
        // within 20000 frames of silence.
        EXPECT_EQ(std::vector<float>(20000, 0.0f), silence.left) << variant;
        EXPECT_EQ(std::vector<float>(20000, 0.0f), silence.right) << variant;
    }
}

// What the chain gives for a probe right after a clear: a click into lines that must hold nothing.
Stereo probeAfterClear(EffectChain& chain, const EngineSettings& s)
{
    // The clicks come at different times on the two sides, and blocks of 64 frames give the chain
    // many updates while the echoes come out.
    Stereo probe(12000);
    probe.left[3] = 0.9f;
    probe.right[700] = -0.8f;
    fxtest::render(chain, s, probe, 64);
    return probe;
}

// The reset the audio thread makes swaps in zeroed spare lines when they are ready and zeroes in place when they
// are not; either way the chain then sounds exactly as after clear.
TEST(EffectChain, ClearWithSpareLinesSoundsExactlyAsClear)
{
    struct Step {
        bool zeroSpares;  // another thread zeroes the spares before this reset
        bool swaps;       // so the reset exchanges the lines rather than zeroing them
    };
    // The first reset can swap because prepare leaves zeroed spares. That swap turns the used
    // lines into the spares, so the second reset must zero in place unless zeroSpareLines ran in
    // between.
    const Step steps[] = {{false, true}, {false, false}, {true, true}, {true, true}, {false, false}, {true, true}};
    for (const double rate : {44100.0, 96000.0}) {
        const EngineSettings s = everythingOn(2);
        EffectChain chain, reference;
        chain.prepare(48000.0);  // then at the rate: the spares follow the lines' sizes
        chain.prepare(rate);
        reference.prepare(rate);
        for (size_t n = 0; n < std::size(steps); ++n) {
            Stereo loud = fxtest::noiseBlock(30000), same = loud;
            fxtest::render(chain, s, loud);
            fxtest::render(reference, s, same);
            // Given to this chain and not to the reference, so the outputs agree only if the reset
            // also drops a throw that is still waiting.
            chain.throwDelay(0);
            if (steps[n].zeroSpares) chain.zeroSpareLines();
            const float* before = chain.delay.lines.samples.data();
            chain.clearWithSpareLines();
            reference.clear();
            // A changed address means the lines were exchanged; an unchanged one means they were
            // zeroed in place.
            EXPECT_EQ(steps[n].swaps, chain.delay.lines.samples.data() != before) << rate << " step " << n;
            const Stereo got = probeAfterClear(chain, s), want = probeAfterClear(reference, s);
            EXPECT_EQ(want.left, got.left) << rate << " step " << n;
            EXPECT_EQ(want.right, got.right) << rate << " step " << n;
        }
    }
}

// A load's thread zeroes the spares while the audio thread renders and resets: every reset still starts from
// silence, and readySpareLines returns only with the spares zeroed.
TEST(EffectChain, SpareLinesZeroedOnAnotherThreadWhileTheChainRuns)
{
    const EngineSettings s = everythingOn(1);
    EffectChain chain, reference;  // the same input; the reference clears in place
    chain.prepare(44100.0);
    reference.prepare(44100.0);
    std::atomic<bool> done{false};
    // Alternates the two ways of preparing the spares for as long as the main thread keeps
    // rendering and resetting.
    std::thread loader([&] {
        for (int n = 0; !done.load(); ++n) {
            if (n % 2 == 0) chain.zeroSpareLines();
            else chain.readySpareLines();
        }
    });
    // Whether a reset swaps or zeroes depends on timing here, so just the sound is compared. The
    // checks must stay EXPECT: an ASSERT would return before the join, and destroying a joinable
    // thread ends the program.
    for (int reset = 0; reset < 40; ++reset) {
        Stereo loud = fxtest::noiseBlock(4000), same = loud;
        fxtest::render(chain, s, loud);
        fxtest::render(reference, s, same);
        chain.clearWithSpareLines();
        reference.clear();
        const Stereo got = probeAfterClear(chain, s), want = probeAfterClear(reference, s);
        EXPECT_EQ(want.left, got.left) << reset;
        EXPECT_EQ(want.right, got.right) << reset;
    }
    done.store(true);
    loader.join();
    // After the join no reset can use up the spares again, so the ready state checked next is
    // stable.
    chain.readySpareLines();
    EXPECT_TRUE(chain.spare.ready());
}

TEST(EffectChain, SafetyZeroesMagnitudesBelowTheThreshold)
{
    EffectChain chain;
    chain.prepare(44100.0);
    Stereo io(4);
    // Values lie on both sides of 1e-15, and frame 0 has a small one on the left against a kept
    // one on the right: the channels are flushed separately.
    io.left = {1e-16f, -9e-16f, 2e-15f, 0.5f};
    io.right = {-2e-15f, 1e-30f, 0.0f, -1e-20f};
    fxtest::render(chain, neutralSettings(), io);
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 2e-15f, 0.5f}), io.left);
    EXPECT_EQ((std::vector<float>{-2e-15f, 0.0f, 0.0f, 0.0f}), io.right);
}

TEST(EffectChain, ProcessBeforePrepareIsSilentAndSafe)
{
    EffectChain chain;
    // Updating without a prepared rate must be allowed too, since settings may arrive first.
    chain.update(everythingOn(0), 120.0);
    Stereo io(64);
    std::fill(io.left.begin(), io.left.end(), 0.5f);
    std::fill(io.right.begin(), io.right.end(), 0.5f);
    chain.process(io.left.data(), io.right.data(), 64);
    EXPECT_EQ(std::vector<float>(64, 0.0f), io.left);
    // Empty and negative frame counts must simply return.
    chain.process(io.left.data(), io.right.data(), 0);
    chain.process(io.left.data(), io.right.data(), -5);
}

TEST(EffectChain, InvalidSampleRatesFallBackToAUsableRate)
{
    for (const double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), 1e12}) {
        EffectChain chain;
        chain.prepare(rate);
        // Written as two bounds that must hold, so a NaN rate fails the check.
        EXPECT_TRUE(chain.sampleRate >= 44100.0 && chain.sampleRate <= 384000.0) << rate;
        chain.update(everythingOn(2), 120.0);
        Stereo io = fxtest::impulse(2048);
        chain.process(io.left.data(), io.right.data(), 2048);
        for (size_t i = 0; i < io.size(); ++i)
            ASSERT_TRUE(std::isfinite(io.left[i]) && std::isfinite(io.right[i]));
    }
}

// A stage turned off holds its state; turned on again it continues as if no time had passed.
struct ResumeCase {
    const char* name;
    // Switches on the one stage under test, on top of neutral settings. Plain function pointers
    // suffice because the lambdas capture nothing.
    void (*enable)(EngineSettings&);
};

class SkippedStageResumes : public ::testing::TestWithParam<ResumeCase> {};

// Three chains share the settings: one is paused between feed and tail, one goes straight on, and
// one never got the feed. The paused chain must equal the second and differ from the third.
TEST_P(SkippedStageResumes, FromItsHeldState)
{
    EngineSettings on = neutralSettings();
    GetParam().enable(on);
    const EngineSettings off = neutralSettings();
    const size_t before = 9000, pause = 30000, after = 40000;

    EffectChain paused, continuous, fresh;
    for (EffectChain* c : {&paused, &continuous, &fresh})
        c->prepare(44100.0);
    Noise noise;
    Stereo feed(before);
    // 2000 frames of noise, then silence, so at the pause the lines hold sound that is still under
    // way.
    for (size_t i = 0; i < before; ++i)
        feed.left[i] = feed.right[i] = i < 2000 ? noise.next(0.8f) : 0.0f;
    Stereo feedCopy = feed;
    fxtest::render(paused, on, feed);
    fxtest::render(continuous, on, feedCopy);

    Stereo silence(pause);
    fxtest::render(paused, off, silence);
    EXPECT_EQ(std::vector<float>(pause, 0.0f), silence.left) << "a skipped stage still sounded";

    // The tail starts with silence (echoes and reverb tails show) and then takes noise (LFO phases show).
    Stereo tailA(after);
    // The first 20000 frames stay silent. With the 480 ms delay, 21168 samples, the feed's left
    // echo starts 12168 frames into the tail and so falls in that silence.
    for (size_t i = after / 2; i < after; ++i) {
        tailA.left[i] = noise.next(0.3f);
        tailA.right[i] = noise.next(0.3f);
    }
    Stereo tailB = tailA, tailFresh = tailA;
    fxtest::render(paused, on, tailA);
    fxtest::render(continuous, on, tailB);
    fxtest::render(fresh, on, tailFresh);
    EXPECT_EQ(tailB.left, tailA.left);
    EXPECT_EQ(tailB.right, tailA.right);
    // Guards against a stage whose state has already died out. For the crush, 9000 frames at 1001
    // Hz leave the phase near 0.29, so its later hold points differ from those of a fresh chain.
    EXPECT_NE(tailFresh.left, tailA.left) << "the held state made no difference";
}

INSTANTIATE_TEST_SUITE_P(
    Stages, SkippedStageResumes,
    ::testing::Values(
        ResumeCase{"Delay", [](EngineSettings& s) { s.delayMix = 0.5f; s.delayFb = 80.0f; s.delaySync = false; s.delayMs = 480.0f; }},
        ResumeCase{"Reverb", [](EngineSettings& s) { s.reverbMix = 0.5f; s.reverbSize = 10.0f; }},
        ResumeCase{"Chorus", [](EngineSettings& s) { s.chorusMix = 0.5f; s.chorusMode = 2; s.chorusFb = 0.9f; }},
        ResumeCase{"Phaser", [](EngineSettings& s) { s.phaserMix = 0.5f; s.phaserFb = 0.9f; s.phaserPoles = 12; }},
        ResumeCase{"Crush", [](EngineSettings& s) { s.crushMix = 1.0f; s.crushRate = 1001.0f; s.crushBits = 6.0f; }}),
    fxtest::caseName<ResumeCase>);

TEST(EffectChain, ThrowDecaysPerUpdateAndStopsTheDelayBelowTheThreshold)
{
    EffectChain chain;
    chain.prepare(44100.0);
    const EngineSettings s = neutralSettings();
    // A throw at frame 0 counts at once, so the loop below needs updates alone and no audio.
    chain.throwDelay(0);
    int updates = 0;
    float firstWet = -1.0f;
    while (true) {
        chain.update(s, 120.0);
        if (firstWet < 0.0f)
            firstWet = chain.delay.wetL;
        ++updates;
        if (!chain.delay.on)
            break;
        // Ends the loop if the throw never fades.
        ASSERT_LT(updates, 1000);
    }
    EXPECT_FLOAT_EQ(0.35f, firstWet);
    // 0.98^n drops to 0.01 or below after 228 updates.
    EXPECT_EQ(228, updates);
    EXPECT_LE(chain.delayThrow, 0.01f);
}

} // namespace
} // namespace tessaline
