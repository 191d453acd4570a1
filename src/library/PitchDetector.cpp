// Pitch detection of a sample: a YIN-style period estimator run on up to four windows after the onset.
#include "library/PitchDetector.h"

#include <algorithm>
#include <cmath>

namespace tessaline {

namespace {

constexpr double kYinThreshold = 0.12;        // first dip below this is taken as the period
constexpr double kYinRejectAbove = 0.35;      // without a dip, the best lag must still be this periodic
constexpr double kOctaveSlack = 0.08;         // a shorter lag may be this much less periodic and still win
constexpr double kOctaveCeiling = 0.2;
constexpr int kOctaveDivisors[] = {4, 3, 2};
// The octave check may look below the shortest lag of the first-dip search, down to this lag: a tone above the
// search's highest frequency is found at a multiple of its period and must still be brought up to it.
constexpr int64_t kOctaveShortestLag = 2;
constexpr double kParabolaMinCurvature = 1e-12;

constexpr int kMinDetectFrames = 4096;
constexpr float kMinPeak = 0.001f;
constexpr double kOnsetFraction = 0.3;
constexpr double kWindowOffsetsSeconds[] = {0.04, 0.12, 0.25, 0.45};
constexpr double kRunMaxStep = 0.6;           // notes closer than this belong to one run
constexpr double kAperiodicityWeight = 3.0;
constexpr float kMinNote = 18.0f;
constexpr float kMaxNote = 108.0f;

struct PitchPair {
    double note;
    double aperiodicity;
};

int64_t argMinLag(const std::vector<double>& normalised, int64_t from, int64_t to)
{
    int64_t best = from;
    for (int64_t t = from + 1; t <= to; ++t)
        if (normalised[size_t(t)] < normalised[size_t(best)])
            best = t;
    return best;
}

} // namespace

bool estimatePeriod(const std::vector<double>& x, int64_t start, int window, double sampleRate,
                    double& frequency, double& aperiodicity)
{
    if (window < 4 || start < 0 || !(sampleRate >= 1.0) || !std::isfinite(sampleRate))
        return false;
    const int64_t shortestLag = std::max<int64_t>(2, int64_t(std::min(sampleRate / kPitchMaxHz, 1e9)));
    const int64_t longestLag = std::min<int64_t>(window - 1, int64_t(std::min(sampleRate / kPitchMinHz, 1e9)));
    // Rates so low or so high that no lag range lies between the frequency limits give no estimate.
    if (shortestLag > longestLag)
        return false;
    if (start > int64_t(x.size()) - window - longestLag)
        return false;

    const double* w = x.data() + start;
    std::vector<double> normalised(size_t(longestLag) + 1);
    normalised[0] = 1.0;
    double runningSum = 0.0;
    for (int64_t t = 1; t <= longestLag; ++t) {
        double d = 0.0;
        for (int j = 0; j < window; j += 2) {
            const double diff = w[j] - w[j + t];
            d += diff * diff;
        }
        runningSum += d;
        normalised[size_t(t)] = runningSum > 0.0 ? d * double(t) / runningSum : 1.0;
    }

    int64_t lag;
    if (shortestLag >= longestLag) {
        lag = shortestLag;
    } else {
        lag = -1;
        for (int64_t t = shortestLag; t < longestLag; ++t) {
            if (normalised[size_t(t)] < kYinThreshold) {
                while (t + 1 < longestLag && normalised[size_t(t + 1)] < normalised[size_t(t)])
                    ++t;
                lag = t;
                break;
            }
        }
        if (lag < 0)
            lag = argMinLag(normalised, shortestLag, longestLag - 1);
    }
    if (normalised[size_t(lag)] > kYinRejectAbove)
        return false;

    // A period that repeats at a quarter, third or half of the lag means the lag spans several periods.
    int64_t best = lag;
    for (const int divisor : kOctaveDivisors) {
        const int64_t candidate = std::llround(double(lag) / divisor);
        if (candidate <= kOctaveShortestLag)
            continue;
        const int64_t b = argMinLag(normalised, std::max(candidate - 2, kOctaveShortestLag),
                                    std::min(candidate + 2, longestLag - 1));
        if (normalised[size_t(b)] < std::min(normalised[size_t(lag)] + kOctaveSlack, kOctaveCeiling)) {
            best = b;
            break;
        }
    }

    double refined = double(best);
    if (best >= 2 && best < longestLag) {
        const double l = normalised[size_t(best - 1)];
        const double m = normalised[size_t(best)];
        const double r = normalised[size_t(best + 1)];
        const double curvature = l - 2.0 * m + r;
        if (std::fabs(curvature) > kParabolaMinCurvature)
            refined = double(best) + (l - r) * 0.5 / curvature;
    }
    // A nearly flat parabola can throw its vertex to a meaningless lag; such a window gives no estimate.
    if (!(refined > 0.0) || !std::isfinite(refined))
        return false;
    frequency = sampleRate / refined;
    aperiodicity = normalised[size_t(best)];
    return true;
}

bool detectPitch(const Sample& sample, float& note, float* confidence)
{
    const size_t frames = std::min({size_t(std::max<int32_t>(sample.frames, 0)), sample.left.size(),
                                    sample.right.size()});
    if (frames < size_t(kMinDetectFrames) || !(sample.sampleRate >= 1.0) || !std::isfinite(sample.sampleRate))
        return false;
    const double rate = sample.sampleRate;
    const size_t firstSecond = std::min(frames, size_t(std::min(rate, double(frames))));

    float peak = 0.0f;
    for (size_t i = 0; i < firstSecond; ++i)
        peak = std::max(peak, std::fabs((sample.left[i] + sample.right[i]) * 0.5f));
    if (peak < kMinPeak)
        return false;

    size_t onset = frames;
    for (size_t i = 0; i < frames; ++i) {
        if (std::fabs((sample.left[i] + sample.right[i]) * 0.5f) >= kOnsetFraction * peak) {
            onset = i;
            break;
        }
    }

    std::vector<double> mono(frames);
    for (size_t i = 0; i < frames; ++i)
        mono[i] = double(sample.left[i] + sample.right[i]) * 0.5;

    std::vector<PitchPair> pairs;
    for (const double offset : kWindowOffsetsSeconds) {
        const double start = double(onset) + std::floor(offset * rate);
        if (start > double(frames))
            continue;
        double frequency = 0.0;
        double aperiodicity = 1.0;
        if (estimatePeriod(mono, int64_t(start), kPitchWindowFrames, rate, frequency, aperiodicity))
            pairs.push_back({12.0 * std::log2(frequency / 440.0) + 69.0, aperiodicity});
    }
    if (pairs.empty())
        return false;

    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const PitchPair& a, const PitchPair& b) { return a.note < b.note; });
    size_t runStart = 0;
    size_t runLength = 0;
    for (size_t s = 0; s < pairs.size(); ++s) {
        size_t length = 1;
        while (s + length < pairs.size() && pairs[s + length].note - pairs[s + length - 1].note < kRunMaxStep)
            ++length;
        if (length > runLength) {
            runStart = s;
            runLength = length;
        }
    }
    double leastAperiodic = 1.0;
    for (size_t i = runStart; i < runStart + runLength; ++i)
        leastAperiodic = std::min(leastAperiodic, pairs[i].aperiodicity);

    note = std::clamp(float(pairs[runStart + runLength / 2].note), kMinNote, kMaxNote);
    if (confidence)
        *confidence = float(std::max(0.0, 1.0 - kAperiodicityWeight * leastAperiodic) * double(runLength)
                            / double(pairs.size()));
    return true;
}

} // namespace tessaline
