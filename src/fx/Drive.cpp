// Drive: per-block gains and coefficients, and the shaper loop chosen per block.
#include "fx/Drive.h"

#include <algorithm>
#include <cmath>

#include "engine/FastMath.h"

namespace tessaline {
namespace {

constexpr float kInverseTwoPi = 0.15915494f;  // fold shaper: a sine of the input in radians
constexpr float kDcPole = 0.995f;

template <DriveShape Shape>
inline float shapeSample(float x)
{
    if constexpr (Shape == DriveShape::soft)
        return softClip(x);
    else if constexpr (Shape == DriveShape::hard)
        return std::clamp(x, -1.0f, 1.0f);
    else if constexpr (Shape == DriveShape::fold)
        return fastSine(x * kInverseTwoPi);
    else
        return x > 0.0f ? softClip(x) : 1.6f * softClip(0.4f * x);  // softer and larger when negative
}

template <DriveShape Shape>
void runDrive(Drive& d, float* left, float* right, int32_t n)
{
    const float pre = d.preGain, post = d.postGain, coefficient = d.toneCoefficient, mix = d.mix;
    float toneL = d.toneL, toneR = d.toneR, dcL = d.dcL, dcR = d.dcR;
    float lastL = d.lastShapedL, lastR = d.lastShapedR;
    for (int32_t i = 0; i < n; ++i) {
        const float xL = left[i];
        const float sL = shapeSample<Shape>(xL * pre) * post;
        dcL = kDcPole * dcL + (sL - lastL);
        lastL = sL;
        toneL += (dcL - toneL) * coefficient;
        left[i] = xL + (toneL - xL) * mix;

        const float xR = right[i];
        const float sR = shapeSample<Shape>(xR * pre) * post;
        dcR = kDcPole * dcR + (sR - lastR);
        lastR = sR;
        toneR += (dcR - toneR) * coefficient;
        right[i] = xR + (toneR - xR) * mix;
    }
    d.toneL = toneL; d.toneR = toneR; d.dcL = dcL; d.dcR = dcR;
    d.lastShapedL = lastL; d.lastShapedR = lastR;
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
