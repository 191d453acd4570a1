// Reverb: line sizes from the sample rate, per-block feedback and gains, and the comb and all-pass loop.
#include "fx/Reverb.h"

#include <algorithm>
#include <cmath>

#include "dsp/Lanes.h"

namespace tessaline {
namespace {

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

// One block's run of the reverb: the settings and line pointers taken once, the filter states and the write
// position carried from frame to frame, and a frame's steps in the order the signal takes them.
template <bool Lanes>
struct ReverbRun {
    float* combs;
    float* allPasses;
    float* preLine;
    uint32_t combMask, allPassMask, preMask;
    // How far behind the write each lane reads its line.
    uint32_t combDelay[Reverb::kCombLanes], allPassDelay[Reverb::kAllPassLanes];
    double preRead;
    float fb, dampGain, dryGain, spread, wet, smoothing;
    float outL, outR;
    uint32_t pos;
    // The four combs of a channel in the four lanes, each doing exactly the scalar operations; or each comb's
    // filter on its own.
    lanes::Float4 dry4, damp4, fb4, filterL, filterR;
    float filter[Reverb::kCombLanes];

    explicit ReverbRun(Reverb& r)
        : combs(r.combLines.samples.data()), allPasses(r.allPassLines.samples.data()),
          preLine(r.preDelayLine.samples.data()), combMask(r.combLineMask),
          allPassMask(r.allPassLineMask), preMask(r.preDelayLine.mask),
          preRead(std::clamp(r.preDelay, 0.0, double(preMask) - 2.0)), fb(r.feedback), dampGain(r.damp),
          dryGain(1.0f - r.damp), spread(r.width), wet(r.mix), smoothing(0.15f + 0.85f * r.bright),
          outL(r.outputL), outR(r.outputR), pos(r.position), dry4(lanes::splat4(dryGain)),
          damp4(lanes::splat4(dampGain)), fb4(lanes::splat4(fb)), filterL(lanes::load4(r.combFilterL)),
          filterR(lanes::load4(r.combFilterR))
    {
        for (int32_t k = 0; k < Reverb::kNumCombs; ++k) {
            combDelay[k] = uint32_t(r.combLength[k]);
            combDelay[Reverb::kNumCombs + k] = uint32_t(r.combLength[k] + Reverb::kRightCombOffset);
            filter[k] = r.combFilterL[k];
            filter[Reverb::kNumCombs + k] = r.combFilterR[k];
        }
        for (int32_t j = 0; j < Reverb::kNumAllPasses; ++j) {
            allPassDelay[2 * j] = uint32_t(r.allPassLength[j]);
            allPassDelay[2 * j + 1] = uint32_t(r.allPassLength[j] + Reverb::kRightAllPassOffset);
        }
    }

    void save(Reverb& r) const
    {
        if constexpr (Lanes) {
            lanes::store(r.combFilterL, filterL);
            lanes::store(r.combFilterR, filterR);
        } else {
            for (int32_t k = 0; k < Reverb::kNumCombs; ++k) {
                r.combFilterL[k] = filter[k];
                r.combFilterR[k] = filter[Reverb::kNumCombs + k];
            }
        }
        r.outputL = outL;
        r.outputR = outR;
        r.position = pos;
    }

    // The mono sum into the pre-delay line, and the combs' input read back from it.
    float preDelayed(float l, float r)
    {
        const uint32_t preNewest = pos & preMask;
        preLine[preNewest] = (l + r) / 2.0f;
        return readFractional(preLine, preMask, preNewest, preRead) * kInputGain;
    }

    // Every comb's line read, damped and written back with the input; the sum of each channel's four reads.
    void combsOf(float in, float& xL, float& xR)
    {
        constexpr int32_t kCombs = Reverb::kNumCombs;
        float read[Reverb::kCombLanes];
        for (int32_t k = 0; k < Reverb::kCombLanes; ++k)
            read[k] = combs[size_t((pos - combDelay[k]) & combMask) * Reverb::kCombLanes + size_t(k)];
        float* combRow = combs + size_t(pos & combMask) * Reverb::kCombLanes;
        if constexpr (Lanes) {
            // Four reads into lanes: built from the loaded samples on SSE2, loaded from the row on NEON.
            auto row = [](const float* x) {
                return lanes::kSse2 ? lanes::set4(x[0], x[1], x[2], x[3]) : lanes::load4(x);
            };
            const lanes::Float4 in4 = lanes::splat4(in);
            lanes::store(combRow, combStep(row(read), filterL, dry4, damp4, in4, fb4));
            lanes::store(combRow + kCombs, combStep(row(read + kCombs), filterR, dry4, damp4, in4, fb4));
        } else {
            for (int32_t k = 0; k < Reverb::kCombLanes; ++k)
                combRow[k] = combStep(read[k], filter[k], dryGain, dampGain, in, fb);
        }
        xL = xR = 0.0f;
        for (int32_t k = 0; k < kCombs; ++k) {
            xL += read[k];
            xR += read[kCombs + k];
        }
    }

    // The two all-passes of each channel in series: w = x + g d is written, d - g w comes out.
    void allPassesOf(float& xL, float& xR)
    {
        float* allPassRow = allPasses + size_t(pos & allPassMask) * Reverb::kAllPassLanes;
        for (int32_t j = 0; j < Reverb::kNumAllPasses; ++j) {
            const float dL = allPasses[size_t((pos - allPassDelay[2 * j]) & allPassMask) * Reverb::kAllPassLanes +
                                       size_t(2 * j)];
            const float dR = allPasses[size_t((pos - allPassDelay[2 * j + 1]) & allPassMask) *
                                           Reverb::kAllPassLanes +
                                       size_t(2 * j + 1)];
            const float wL = xL + kAllPassGain * dL, wR = xR + kAllPassGain * dR;
            allPassRow[2 * j] = wL;
            allPassRow[2 * j + 1] = wR;
            xL = dL - kAllPassGain * wL;
            xR = dR - kAllPassGain * wR;
        }
    }

    // The smoothed tail spread by the width and mixed into the dry frame (l, r).
    void mixInto(float xL, float xR, float l, float r, float& left, float& right)
    {
        outL += (xL - outL) * smoothing;
        outR += (xR - outR) * smoothing;
        const float mid = (outL + outR) / 2.0f;
        const float side = spread * (outL - outR) / 2.0f;
        left = l + (mid + side - l) * wet;
        right = r + (mid - side - r) * wet;
    }

    void frame(float& left, float& right)
    {
        const float l = left, r = right;
        float xL, xR;
        combsOf(preDelayed(l, r), xL, xR);
        allPassesOf(xL, xR);
        mixInto(xL, xR, l, r, left, right);
        ++pos;
    }
};

} // namespace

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
    const uint32_t combSize = nextPowerOfTwo(int64_t(longestComb) + kRightCombOffset + kLineHeadroom);
    const uint32_t allPassSize = nextPowerOfTwo(int64_t(longestAllPass) + kRightAllPassOffset + kLineHeadroom);
    combLines.allocate(int64_t(combSize) * kCombLanes);
    allPassLines.allocate(int64_t(allPassSize) * kAllPassLanes);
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
    ReverbRun<Lanes> run(*this);
    for (int32_t i = 0; i < n; ++i)
        run.frame(left[i], right[i]);
    run.save(*this);
}

} // namespace tessaline
