// The cumulative-mean-normalised difference function of one analysis frame, computed through an FFT.
#include "DifferenceFunction.h"

#include <algorithm>
#include <cmath>

namespace tessaline {

// Prepares the FFT tables once, so that compute only has to fill buffers for each frame. There,
// running sums of squares give the energy of the frame and of each shifted frame, and a
// correlation through two forward transforms and one inverse gives their cross term. compute
// overwrites the member buffers, so one object must not run two calls at once.
DifferenceFunction::DifferenceFunction(size_t window, size_t maxLag) : window_(window), maxLag_(maxLag)
{
    size_ = 1;
    while (size_ < window + maxLag) size_ <<= 1;
    a_.resize(size_);
    b_.resize(size_);
    twiddles_.resize(size_ / 2);
    // Half a circle of roots is enough, as each butterfly gets the other half by subtraction.
    for (size_t k = 0; k < size_ / 2; ++k)
        twiddles_[k] = std::polar(1.0, -2.0 * M_PI * double(k) / double(size_));
    reversed_.resize(size_);
    size_t bits = 0;
    while ((size_t(1) << bits) < size_) ++bits;
    // Mirrors the bits of each index: with a size of 8, index 3 (011) maps to 6 (110).
    for (size_t i = 0; i < size_; ++i) {
        size_t r = 0;
        for (size_t bit = 0; bit < bits; ++bit)
            if (i & (size_t(1) << bit)) r |= size_t(1) << (bits - 1 - bit);
        reversed_[i] = r;
    }
    prefix_.resize(window + maxLag + 1);
}

void DifferenceFunction::transform(std::vector<std::complex<double>>& data, bool inverse) const
{
    // The comparison swaps each pair once; without it the second visit would undo the first.
    for (size_t i = 0; i < size_; ++i)
        if (i < reversed_[i]) std::swap(data[i], data[reversed_[i]]);
    for (size_t length = 2; length <= size_; length <<= 1) {
        const size_t half = length / 2, step = size_ / length;
        for (size_t start = 0; start < size_; start += length) {
            for (size_t k = 0; k < half; ++k) {
                const std::complex<double> w = inverse ? std::conj(twiddles_[k * step]) : twiddles_[k * step];
                const std::complex<double> odd = data[start + k + half] * w;
                // The upper half is written first because it still needs the old data[start + k].
                data[start + k + half] = data[start + k] - odd;
                data[start + k] += odd;
            }
        }
    }
}

double DifferenceFunction::compute(const double* x, std::vector<double>& normalised)
{
    const size_t span = window_ + maxLag_;
    prefix_[0] = 0.0;
    for (size_t i = 0; i < span; ++i) prefix_[i + 1] = prefix_[i] + x[i] * x[i];

    // r(t) = sum over j < window of x[j] x[j + t]: the frame against the frame and its continuation. The
    // circular correlation does not wrap, since j + t stays below window + maxLag <= size.
    for (size_t i = 0; i < size_; ++i) {
        a_[i] = i < window_ ? x[i] : 0.0;
        b_[i] = i < span ? x[i] : 0.0;
    }
    transform(a_, false);
    transform(b_, false);
    // Conjugating one spectrum makes the product a correlation instead of a convolution.
    for (size_t i = 0; i < size_; ++i) b_[i] *= std::conj(a_[i]);
    transform(b_, true);

    normalised.assign(maxLag_ + 1, 1.0);
    const double energy = prefix_[window_];
    double runningSum = 0.0;
    for (size_t t = 1; t <= maxLag_; ++t) {
        // transform leaves the inverse unscaled, so the division by size_ happens here.
        const double correlation = b_[t].real() / double(size_);
        const double shifted = prefix_[t + window_] - prefix_[t];
        // Rounding can push a near-perfect match slightly below zero, hence the clamp.
        const double d = std::max(0.0, energy + shifted - 2.0 * correlation);
        runningSum += d;
        // With d(1) = 4 and d(2) = 2, lag 2 gives 2 * 2 / 6 = 0.67. Silence has a zero sum and
        // reads as 1, no match.
        normalised[t] = runningSum > 0.0 ? d * double(t) / runningSum : 1.0;
    }
    return energy;
}

} // namespace tessaline
