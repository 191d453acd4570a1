// Reverb: line sizes from the sample rate, per-block feedback and gains, and the comb and all-pass loop.
#include "fx/Reverb.h"

#include <algorithm>
#include <cmath>

#include "dsp/Lanes.h"

namespace tessaline {
namespace {

// Turns a stereo block into its reverberated mix in place. prepare sizes the lines for the sample
// rate and has to come before update, which turns the pre-delay into samples, and before process,
// which indexes the lines through the masks set there. In each frame the mono sum goes through the
// pre-delay into four parallel combs a channel, whose sum passes two all-passes in series, a
// smoothing filter and the width and mix stage. One position counter drives all the lines, and the
// members carry the state from block to block.
constexpr float kInputGain = 0.12f;
constexpr float kAllPassGain = 0.5f;
constexpr double kReferenceRate = 44100.0;

// One comb's damping filter and the sample written back into its line, for one comb or four in lanes.
template <class T>
[[gnu::always_inline]] inline T combStep(T read, T& filter, T dryGain, T dampGain, T in, T fb)
{
    filter = read * dryGain + filter * dampGain;
    return in + filter * fb;
}

// One block's settings and line pointers, taken once, and a frame's steps in the order the signal takes them.
// What a frame carries to the next (the comb filters, the output smoothing, the write position) stays with the
// caller, in locals the compiler keeps in registers.
struct ReverbRun {
    float* combs;
    float* allPasses;
    float* preLine;
    uint32_t combMask, allPassMask, preMask;
    // How far behind the write each lane reads its line (the caller's arrays: with scalars alone here, the
    // compiler keeps every member in a register).
    const uint32_t* combDelay;
    const uint32_t* allPassDelay;
    double preRead;
    float fb, dampGain, dryGain, spread, wet, smoothing;

    ReverbRun(Reverb& r, const uint32_t* combDelays, const uint32_t* allPassDelays)
        : combs(r.combLines.samples.data()), allPasses(r.allPassLines.samples.data()),
          preLine(r.preDelayLine.samples.data()), combMask(r.combLineMask), allPassMask(r.allPassLineMask),
          preMask(r.preDelayLine.mask), combDelay(combDelays), allPassDelay(allPassDelays),
          preRead(std::clamp(r.preDelay, 0.0, double(preMask) - 2.0)), fb(r.feedback), dampGain(r.damp),
          dryGain(1.0f - r.damp), spread(r.width), wet(r.mix), smoothing(0.15f + 0.85f * r.bright)
    {
    }

    // Each lane's delay: the comb lengths, left then right, and each all-pass's left then right.
    static void lineDelays(const Reverb& r, uint32_t* comb, uint32_t* allPass)
    {
        for (int32_t k = 0; k < Reverb::kNumCombs; ++k) {
            comb[k] = uint32_t(r.combLength[k]);
            comb[Reverb::kNumCombs + k] = uint32_t(r.combLength[k] + Reverb::kRightCombOffset);
        }
        for (int32_t j = 0; j < Reverb::kNumAllPasses; ++j) {
            allPass[2 * j] = uint32_t(r.allPassLength[j]);
            allPass[2 * j + 1] = uint32_t(r.allPassLength[j] + Reverb::kRightAllPassOffset);
        }
    }

    // The mono sum into the pre-delay line, and the combs' input read back from it.
    float preDelayed(uint32_t pos, float l, float r) const
    {
        const uint32_t preNewest = pos & preMask;
        preLine[preNewest] = (l + r) / 2.0f;
        return readFractional(preLine, preMask, preNewest, preRead) * kInputGain;
    }

    // Every comb's line read at the write position, into `read`.
    void combReads(uint32_t pos, float* read) const
    {
        for (int32_t k = 0; k < Reverb::kCombLanes; ++k)
            read[k] = combs[size_t((pos - combDelay[k]) & combMask) * Reverb::kCombLanes + size_t(k)];
    }
    float* combRow(uint32_t pos) const { return combs + size_t(pos & combMask) * Reverb::kCombLanes; }

    // The reads damped and written back with the input: the four combs of a channel in the four lanes, each
    // doing exactly the scalar operations.
    void combWritesInLanes(uint32_t pos, const float* read, float in, lanes::Float4& filterL,
                           lanes::Float4& filterR) const
    {
        using lanes::Float4;
        // Four reads into lanes: built from the loaded samples on SSE2, loaded from the row on NEON.
        auto row = [](const float* x) { return lanes::kSse2 ? lanes::set4(x[0], x[1], x[2], x[3]) : lanes::load4(x); };
        const Float4 dry4 = lanes::splat4(dryGain), damp4 = lanes::splat4(dampGain), fb4 = lanes::splat4(fb);
        const Float4 in4 = lanes::splat4(in);
        float* out = combRow(pos);
        lanes::store(out, combStep(row(read), filterL, dry4, damp4, in4, fb4));
        lanes::store(out + Reverb::kNumCombs, combStep(row(read + Reverb::kNumCombs), filterR, dry4, damp4, in4, fb4));
    }
    // The same, one comb at a time.
    void combWrites(uint32_t pos, const float* read, float in, float* filter) const
    {
        float* out = combRow(pos);
        for (int32_t k = 0; k < Reverb::kCombLanes; ++k)
            out[k] = combStep(read[k], filter[k], dryGain, dampGain, in, fb);
    }

    // The sum of each channel's four comb reads.
    static void combSums(const float* read, float& xL, float& xR)
    {
        xL = xR = 0.0f;
        for (int32_t k = 0; k < Reverb::kNumCombs; ++k) {
            xL += read[k];
            xR += read[Reverb::kNumCombs + k];
        }
    }

    // The two all-passes of each channel in series: w = x + g d is written, d - g w comes out.
    void allPassesOf(uint32_t pos, float& xL, float& xR) const
    {
        constexpr int32_t kLanes = Reverb::kAllPassLanes;
        float* row = allPasses + size_t(pos & allPassMask) * kLanes;
        for (int32_t j = 0; j < Reverb::kNumAllPasses; ++j) {
            const float dL = allPasses[size_t((pos - allPassDelay[2 * j]) & allPassMask) * kLanes + size_t(2 * j)];
            const float dR =
                allPasses[size_t((pos - allPassDelay[2 * j + 1]) & allPassMask) * kLanes + size_t(2 * j + 1)];
            const float wL = xL + kAllPassGain * dL, wR = xR + kAllPassGain * dR;
            row[2 * j] = wL;
            row[2 * j + 1] = wR;
            xL = dL - kAllPassGain * wL;
            xR = dR - kAllPassGain * wR;
        }
    }

    // The tail smoothed (outL, outR), spread by the width and mixed into the dry frame (l, r).
    void mixInto(float xL, float xR, float& outL, float& outR, float l, float r, float& left, float& right) const
    {
        outL += (xL - outL) * smoothing;
        outR += (xR - outR) * smoothing;
        const float mid = (outL + outR) / 2.0f;
        const float side = spread * (outL - outR) / 2.0f;
        left = l + (mid + side - l) * wet;
        right = r + (mid - side - r) * wet;
    }
};

} // namespace

// Sizes are placed by logarithm between 0.2 s and 15 s, 75 times as long, and those outside get
// the end value. A size of 2 gives log(10) / log(75) = 0.533 and so 0.7 + 0.28 x 0.533 = 0.849.
// The ceiling of 0.98 keeps a comb's loop gain below one, so its tail dies away.
float Reverb::feedbackForSize(float size)
{
    const double s = std::max(double(size), 0.2);
    return float(0.7 + 0.28 * std::min(std::log(s / 0.2) / std::log(75.0), 1.0));
}

void Reverb::prepare(double rateHz)
{
    sampleRate = rateHz;
    const double f = rateHz / kReferenceRate;
    int32_t longestComb = 0, longestAllPass = 0;
    for (int32_t k = 0; k < kNumCombs; ++k) {
        combLength[k] = int32_t(f * kCombBaseLength[k]);
        longestComb = std::max(longestComb, combLength[k]);
        combFilterL[k] = combFilterR[k] = 0.0f;
    }
    for (int32_t j = 0; j < kNumAllPasses; ++j) {
        allPassLength[j] = int32_t(f * kAllPassBaseLength[j]);
        longestAllPass = std::max(longestAllPass, allPassLength[j]);
    }
    // The right lanes read further back than the left, so their offset counts towards the size. A
    // power of two lets a mask wrap the position: at 44.1 kHz, 1356 + 23 + 64 = 1443 becomes 2048.
    const uint32_t combSize = nextPowerOfTwo(int64_t(longestComb) + kRightCombOffset + kLineHeadroom);
    const uint32_t allPassSize = nextPowerOfTwo(int64_t(longestAllPass) + kRightAllPassOffset + kLineHeadroom);
    combLines.allocate(int64_t(combSize) * kCombLanes);
    allPassLines.allocate(int64_t(allPassSize) * kAllPassLanes);
    // These masks count rows, while the buffers hold eight or four floats for each row, so a row
    // number has to be masked before it is multiplied by the lane count.
    combLineMask = combSize - 1;
    allPassLineMask = allPassSize - 1;
    preDelayLine.allocate(int64_t(kPreDelayBufferSeconds * rateHz));
    position = 0;
    outputL = outputR = 0.0f;
}

void Reverb::clear()
{
    combLines.clear();
    allPassLines.clear();
    preDelayLine.clear();
    clearState();
}

void Reverb::clearState()
{
    for (int32_t k = 0; k < kNumCombs; ++k)
        combFilterL[k] = combFilterR[k] = 0.0f;
    position = 0;
    outputL = outputR = 0.0f;
}

void Reverb::update(const EngineSettings& s)
{
    feedback = feedbackForSize(s.reverbSize);
    damp = std::clamp(s.reverbDamp, 0.0f, 0.95f);
    width = std::clamp(s.reverbWidth, 0.0f, 1.0f);
    mix = std::clamp(s.reverbMix, 0.0f, 1.0f);
    bright = std::clamp(s.reverbBright, 0.0f, 1.0f);
    // Held in samples, so a new sample rate needs another update after prepare: 0.02 s is 882
    // samples at 44.1 kHz.
    preDelay = std::clamp(double(s.reverbPre), 0.0, kMaximumPreDelaySeconds) * sampleRate;
    on = s.reverbMix > 0.001f;
}

// The combs damp in lanes where those give the scalar results (lanesExact: always on SSE2, in the plug-in's mode
// on NEON); anywhere else the scalar loop runs.
void Reverb::process(float* left, float* right, int32_t n)
{
    if (lanes::lanesExact())
        processBlock<true>(left, right, n);
    else
        processBlock<false>(left, right, n);
}

template <bool Lanes>
void Reverb::processBlock(float* left, float* right, int32_t n)
{
    uint32_t combDelay[kCombLanes], allPassDelay[kAllPassLanes];
    ReverbRun::lineDelays(*this, combDelay, allPassDelay);
    const ReverbRun run(*this, combDelay, allPassDelay);
    lanes::Float4 filterL = lanes::load4(combFilterL), filterR = lanes::load4(combFilterR);
    float filter[kCombLanes];
    for (int32_t k = 0; k < kNumCombs; ++k) {
        filter[k] = combFilterL[k];
        filter[kNumCombs + k] = combFilterR[k];
    }
    float outL = outputL, outR = outputR;
    uint32_t pos = position;
    for (int32_t i = 0; i < n; ++i) {
        const float l = left[i], r = right[i];
        const float in = run.preDelayed(pos, l, r);
        float read[kCombLanes], xL, xR;
        run.combReads(pos, read);
        ReverbRun::combSums(read, xL, xR);
        if constexpr (Lanes)
            run.combWritesInLanes(pos, read, in, filterL, filterR);
        else
            run.combWrites(pos, read, in, filter);
        run.allPassesOf(pos, xL, xR);
        run.mixInto(xL, xR, outL, outR, l, r, left[i], right[i]);
        ++pos;
    }
    if constexpr (Lanes) {
        lanes::store(combFilterL, filterL);
        lanes::store(combFilterR, filterR);
    } else {
        for (int32_t k = 0; k < kNumCombs; ++k) {
            combFilterL[k] = filter[k];
            combFilterR[k] = filter[kNumCombs + k];
        }
    }
    outputL = outL;
    outputR = outR;
    position = pos;
}

} // namespace tessaline
