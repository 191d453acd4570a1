// The cumulative-mean-normalised difference function of one analysis frame, computed through an FFT.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace tessaline {

// Computes, for a frame of `window` samples starting at x[0] and lags 0..maxLag, the normalised difference
//   d'(t) = d(t) t / (d(1) + ... + d(t)),  d(t) = sum over j < window of (x[j] - x[j + t])^2,
// with d'(0) = 1. x must hold window + maxLag samples. The cross term of d(t) is one correlation through an FFT,
// so a frame costs a few FFTs whatever the lag range; buffers are kept between frames of the same size.
class DifferenceFunction {
public:
    DifferenceFunction(size_t window, size_t maxLag);

    size_t window() const { return window_; }
    size_t maxLag() const { return maxLag_; }

    // Fills normalised (maxLag + 1 values). Returns the frame's energy (sum of squares over the window).
    double compute(const double* x, std::vector<double>& normalised);

private:
    size_t window_;
    size_t maxLag_;
    size_t size_;  // FFT length: a power of two of at least window + maxLag
    std::vector<std::complex<double>> a_, b_, twiddles_;
    std::vector<size_t> reversed_;
    std::vector<double> prefix_;

    void transform(std::vector<std::complex<double>>& data, bool inverse) const;
};

} // namespace tessaline
