// Drive: per-block gains and coefficients, and the shaper loop chosen per block.
#include "fx/Drive.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "dsp/FastMath.h"

namespace tessaline {
namespace {

constexpr float kInverseTwoPi = 0.15915494f;  // fold shaper: a sine of the input in radians
constexpr float kDcPole = 0.995f;

// The shaper of one shape on a float or, for the shapes that stay in single precision, on four lanes.
template <DriveShape Shape, class T>
[[gnu::always_inline]] inline T shapeSample(T x)
{
    using namespace lanes;
    if constexpr (Shape == DriveShape::soft)
        return softClip(x);
    else if constexpr (Shape == DriveShape::hard)  // std::clamp(x, -1, 1)
        return select(x < constant<T>(-1.0f), constant<T>(-1.0f), select(constant<T>(1.0f) < x, constant<T>(1.0f), x));
    else if constexpr (Shape == DriveShape::fold)
        return fastSine(x * kInverseTwoPi);
    else if constexpr (std::is_same_v<T, float>)  // softer and larger when negative
        return x > 0.0f ? softClip(x) : 1.6f * softClip(0.4f * x);
    else  // the same in lanes: both sides, then the choice
        return select(x > constant<T>(0.0f), softClip(x), constant<T>(1.6f) * softClip(constant<T>(0.4f) * x));
}

// One channel's memory after the shaper: the DC blocker (with the previous shaped sample) and the tone filter.
struct DriveChannel {
    float tone, dc, last;

    // The output for the input x whose shaped sample is s.
    [[gnu::always_inline]] float step(float x, float s, float coefficient, float mix)
    {
        dc = kDcPole * dc + (s - last);
        last = s;
        tone += (dc - tone) * coefficient;
        return x + (tone - x) * mix;
    }
};

// The shaped samples of a stretch of one channel, four lanes at a time.
template <DriveShape Shape>
void shapeStretch(const float* in, float* out, int32_t n, float pre, float post)
{
    int32_t i = 0;
    if constexpr (Shape != DriveShape::fold) {  // the fold's sine works in double precision
        using namespace lanes;
        const Float4 pre4 = splat4(pre), post4 = splat4(post);
        for (; i + 4 <= n; i += 4)
            store(out + i, shapeSample<Shape>(load4(in + i) * pre4) * post4);
    }
    for (; i < n; ++i)
        out[i] = shapeSample<Shape>(in[i] * pre) * post;
}

template <DriveShape Shape>
void runDrive(Drive& d, float* left, float* right, int32_t n)
{
    const float pre = d.preGain, post = d.postGain, coefficient = d.toneCoefficient, mix = d.mix;
    DriveChannel channelL{d.toneL, d.dcL, d.lastShapedL}, channelR{d.toneR, d.dcR, d.lastShapedR};
    if constexpr (lanes::kSse2) {
        // The shapers have no memory, so each stretch is shaped first, in lanes; the DC blocker and the tone
        // filter, serial recursions, follow over the shaped samples.
        constexpr int32_t kStretch = 64;
        float shapedL[kStretch], shapedR[kStretch];
        for (int32_t start = 0; start < n; start += kStretch) {
            const int32_t m = std::min(n - start, kStretch);
            float* l = left + start;
            float* r = right + start;
            shapeStretch<Shape>(l, shapedL, m, pre, post);
            shapeStretch<Shape>(r, shapedR, m, pre, post);
            for (int32_t i = 0; i < m; ++i) {
                l[i] = channelL.step(l[i], shapedL[i], coefficient, mix);
                r[i] = channelR.step(r[i], shapedR[i], coefficient, mix);
            }
        }
    } else {
        // Without lanes that divide (NEON has none), shaping in the filters' loop saves a store and a load per
        // sample.
        for (int32_t i = 0; i < n; ++i) {
            const float xL = left[i], xR = right[i];
            left[i] = channelL.step(xL, shapeSample<Shape>(xL * pre) * post, coefficient, mix);
            right[i] = channelR.step(xR, shapeSample<Shape>(xR * pre) * post, coefficient, mix);
        }
    }
    d.toneL = channelL.tone; d.toneR = channelR.tone; d.dcL = channelL.dc; d.dcR = channelR.dc;
    d.lastShapedL = channelL.last; d.lastShapedR = channelR.last;
}

} // namespace

float driveShaper(DriveShape shape, float x)
{
    switch (shape) {
    case DriveShape::soft: return shapeSample<DriveShape::soft>(x);
    case DriveShape::hard: return shapeSample<DriveShape::hard>(x);
    case DriveShape::fold: return shapeSample<DriveShape::fold>(x);
    case DriveShape::tube: return shapeSample<DriveShape::tube>(x);
    }
    return x;
}

void Drive::update(const EngineSettings& s, double sampleRate)
{
    const float amount = s.drive;
    preGain = amount > 0.0f ? 1.0f + 30.0f * std::min(amount, 1.0f) : 1.0f;
    postGain = 1.0f / std::sqrt(preGain);
    shape = ((s.driveType % 4) + 4) % 4;
    on = amount > 0.001f;
    mix = std::clamp(on ? s.driveMix : 0.0f, 0.0f, 1.0f);
    const double tone = std::clamp(double(s.driveTone), 0.0, 1.0);
    toneCoefficient = float(1.0 - std::exp(-kTwoPi * 400.0 * std::pow(2.0, 5.6 * tone) / sampleRate));
}

void Drive::clear()
{
    toneL = toneR = 0.0f;
    dcL = dcR = 0.0f;
    lastShapedL = lastShapedR = 0.0f;
}

void Drive::process(float* left, float* right, int32_t n)
{
    switch (DriveShape(shape)) {
    case DriveShape::soft: runDrive<DriveShape::soft>(*this, left, right, n); break;
    case DriveShape::hard: runDrive<DriveShape::hard>(*this, left, right, n); break;
    case DriveShape::fold: runDrive<DriveShape::fold>(*this, left, right, n); break;
    case DriveShape::tube: runDrive<DriveShape::tube>(*this, left, right, n); break;
    }
}

} // namespace tessaline
