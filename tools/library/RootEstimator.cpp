// A sample's root measured over the whole sound: YIN frames across the sustain, their consensus, and octave
// checks against the difference functions of all frames.
#include "RootEstimator.h"

#include <algorithm>
#include <cmath>

#include "DifferenceFunction.h"
#include "library/WaveFile.h"

namespace tessaline {
namespace {

constexpr size_t kMaxFrames = 240;          // frames per file: a long file is sampled with a wider hop
constexpr size_t kMinHopDivisor = 16;       // frames start at least a sixteenth of a window apart
constexpr size_t kMinFramesFit = 8;
constexpr double kSoundFloorDb = -35.0;     // frames this far below the loudest frame are not part of the sound
constexpr double kFrameThreshold = 0.15;    // a frame's period: the first dip of d' below this ...
constexpr double kFrameRejectAbove = 0.35;  // ... or, without one, its deepest dip when it is below this
constexpr double kFrameOctaveSlack = 0.08;  // a frame's shorter lag may be this much less periodic and win ...
constexpr double kFrameOctaveCeiling = 0.2; // ... when it is periodic to this
constexpr double kAgreeSemitones = 0.5;     // frames this close to the consensus (in some octave) agree with it
constexpr double kLagTolerance = 0.015;     // the summary looks this far (a fraction of the lag) around a lag
constexpr double kOctaveUpSlack = 0.04;     // a shorter period may be this much less periodic and still win ...
constexpr double kOctaveUpCeiling = 0.15;   // ... when it is periodic to this
constexpr double kOctaveDownRatio = 0.5;    // a doubled period wins when it is this much more periodic ...
constexpr double kOctaveDownFloor = 0.08;   // ... and the period itself is no better than this
constexpr int kMinAgreeingFrames = 3;
constexpr double kMinAgreement = 0.5;       // the share of the sound's frames that must agree

struct Frame {
    std::vector<double> normalised;
    double lag = 0.0;         // 0 when the frame has no period
    double aperiodicity = 1.0;
    double note = 0.0;
};

double noteOf(double hz) { return 69.0 + 12.0 * std::log2(hz / 440.0); }

// The frame's period by the YIN rules: the first dip below the threshold, else the deepest dip if periodic
// enough; then shorter lags a whole fraction of it that are as periodic; refined by a parabola.
void pickLag(Frame& frame, size_t shortest, size_t longest)
{
    const std::vector<double>& d = frame.normalised;
    size_t lag = 0;
    for (size_t t = shortest; t < longest; ++t) {
        if (d[t] < kFrameThreshold) {
            while (t + 1 < longest && d[t + 1] < d[t]) ++t;
            lag = t;
            break;
        }
    }
    if (lag == 0) {
        lag = shortest;
        for (size_t t = shortest + 1; t < longest; ++t)
            if (d[t] < d[lag]) lag = t;
        if (d[lag] > kFrameRejectAbove) return;
    }
    for (const int divisor : {4, 3, 2}) {
        const size_t c = size_t(std::lround(double(lag) / divisor));
        if (c < shortest + 2 || c < 3) continue;
        size_t b = c - 2;
        for (size_t t = c - 1; t <= c + 2; ++t)
            if (d[t] < d[b]) b = t;
        if (d[b] < std::min(d[lag] + kFrameOctaveSlack, kFrameOctaveCeiling)) {
            lag = b;
            break;
        }
    }
    double refined = double(lag);
    if (lag >= 1 && lag + 1 < d.size()) {
        const double curvature = d[lag - 1] - 2.0 * d[lag] + d[lag + 1];
        if (std::fabs(curvature) > 1e-12) refined += (d[lag - 1] - d[lag + 1]) * 0.5 / curvature;
    }
    if (!(refined > 0.0) || std::fabs(refined - double(lag)) > 1.0) refined = double(lag);
    frame.lag = refined;
    frame.aperiodicity = d[lag];
}

// How periodic the sound is at a lag, over all its frames: the mean of each frame's lowest d' near the lag. The
// lowest value is read from a parabola through the best lag and its neighbours, so a period that falls between
// two lags (short periods, high notes) is not judged less periodic than its double.
double summaryAt(const std::vector<Frame>& frames, double lag)
{
    double sum = 0.0;
    size_t count = 0;
    for (const Frame& frame : frames) {
        const std::vector<double>& d = frame.normalised;
        const double reach = std::max(1.0, lag * kLagTolerance);
        const long from = std::max(1L, long(std::floor(lag - reach)));
        const long to = std::min(long(d.size()) - 1, long(std::ceil(lag + reach)));
        if (from > to) return 1.0;
        long b = from;
        for (long t = from + 1; t <= to; ++t)
            if (d[size_t(t)] < d[size_t(b)]) b = t;
        double best = d[size_t(b)];
        if (b >= 1 && b + 1 < long(d.size())) {
            const double l = d[size_t(b - 1)], m = d[size_t(b)], r = d[size_t(b + 1)];
            const double curvature = l - 2.0 * m + r;
            if (curvature > 1e-12) best = std::max(0.0, m - (l - r) * (l - r) / (8.0 * curvature));
        }
        sum += best;
        ++count;
    }
    return count ? sum / double(count) : 1.0;
}

// The frame note folded into the octave of `near`.
double folded(double note, double near) { return note + 12.0 * std::round((near - note) / 12.0); }

} // namespace

RootEstimate estimateRoot(const std::vector<double>& mono, double sampleRate)
{
    RootEstimate estimate;
    if (!(sampleRate >= 1000.0) || !std::isfinite(sampleRate)) {
        estimate.doubt = "unusable sample rate";
        return estimate;
    }
    size_t longest = size_t(std::ceil(sampleRate / kRootLowestHz));
    const size_t shortest = std::max<size_t>(2, size_t(sampleRate / kRootHighestHz));
    // A file too short for the lowest notes is still measured, over the notes its length allows.
    // Frames overlap by up to kMinHopDivisor ths of a window; a short file gets a shorter longest lag so that it
    // still has kMinFramesFit frames.
    longest = std::min(longest, mono.size() * kMinHopDivisor / (2 * kMinHopDivisor + kMinFramesFit - 1));
    if (longest < shortest + 8) {
        estimate.doubt = "too short to measure";
        return estimate;
    }
    const size_t window = longest;
    const size_t span = window + longest;
    const size_t hop = std::max(window / kMinHopDivisor, (mono.size() - span) / kMaxFrames + 1);

    DifferenceFunction difference(window, longest);
    std::vector<Frame> frames;
    std::vector<double> energies;
    for (size_t start = 0; start + span <= mono.size(); start += hop) {
        Frame frame;
        energies.push_back(difference.compute(mono.data() + start, frame.normalised));
        frames.push_back(std::move(frame));
    }
    const double loudest = energies.empty() ? 0.0 : *std::max_element(energies.begin(), energies.end());
    if (!(loudest > 1e-10 * double(window))) {
        estimate.doubt = "silent";
        return estimate;
    }
    // The sound: every frame within the floor of the loudest; the frames of its tail and of silence go.
    const double floor = loudest * std::pow(10.0, kSoundFloorDb / 10.0);
    std::vector<Frame> sound;
    for (size_t i = 0; i < frames.size(); ++i)
        if (energies[i] >= floor) sound.push_back(std::move(frames[i]));
    estimate.frames = int(sound.size());

    std::vector<const Frame*> voiced;
    for (Frame& frame : sound) {
        pickLag(frame, shortest, longest);
        if (frame.lag > 0.0) {
            frame.note = noteOf(sampleRate / frame.lag);
            voiced.push_back(&frame);
        }
    }
    if (voiced.empty()) {
        estimate.doubt = "no steady pitch";
        return estimate;
    }

    // The consensus: the frame note with the most frames within half a semitone, weighted by periodicity.
    double bestScore = -1.0, consensus = 0.0;
    for (const Frame* candidate : voiced) {
        double score = 0.0;
        for (const Frame* other : voiced)
            if (std::fabs(other->note - candidate->note) < kAgreeSemitones) score += 1.0 - other->aperiodicity;
        if (score > bestScore) {
            bestScore = score;
            consensus = candidate->note;
        }
    }

    // Octave checks over the whole sound: a period half (or a third) as long that is as periodic means the
    // frames counted several periods; a doubled period far more periodic means they counted half of one.
    double lag = sampleRate / (440.0 * std::exp2((consensus - 69.0) / 12.0));
    double periodicity = summaryAt(sound, lag);
    for (bool moved = true; moved;) {
        moved = false;
        for (const double divisor : {2.0, 3.0}) {
            const double shorter = lag / divisor;
            if (shorter < double(shortest)) continue;
            const double value = summaryAt(sound, shorter);
            if (value < kOctaveUpCeiling && value <= periodicity + kOctaveUpSlack) {
                lag = shorter;
                periodicity = value;
                moved = true;
                break;
            }
        }
    }
    if (2.0 * lag <= double(longest) && periodicity > kOctaveDownFloor) {
        const double value = summaryAt(sound, 2.0 * lag);
        if (value < kOctaveDownRatio * periodicity) {
            lag *= 2.0;
            periodicity = value;
        }
    }
    const double target = noteOf(sampleRate / lag);
    estimate.octaves = int(std::lround((target - consensus) / 12.0));

    double weight = 0.0, sum = 0.0;
    for (const Frame* frame : voiced) {
        const double note = folded(frame->note, target);
        if (std::fabs(note - target) < kAgreeSemitones) {
            const double w = 1.0 - frame->aperiodicity;
            weight += w;
            sum += w * note;
            ++estimate.agreeing;
        }
    }
    estimate.measured = true;
    estimate.note = weight > 0.0 ? sum / weight : target;
    const double agreement = double(estimate.agreeing) / double(sound.size());
    estimate.confidence = std::clamp(agreement * (1.0 - periodicity), 0.0, 1.0);
    if (estimate.agreeing < kMinAgreeingFrames) estimate.doubt = "too few steady frames";
    else if (agreement < kMinAgreement) estimate.doubt = "the pitch changes across the sound";
    else if (estimate.confidence < kRootConfident) estimate.doubt = "not periodic enough";
    return estimate;
}

RootEstimate estimateFileRoot(const std::string& path)
{
    DecodedAudio audio;
    WaveProblem problem = WaveProblem::None;
    if (!readWaveFile(path, WaveExtent{kRootMaxSeconds, 1, 2}, audio, &problem) || audio.channels.empty()) {
        RootEstimate none;
        none.doubt = "cannot be read";
        return none;
    }
    const std::vector<float>& left = audio.channels[0];
    const std::vector<float>& right = audio.channels.size() > 1 ? audio.channels[1] : left;
    std::vector<double> mono(std::min(left.size(), right.size()));
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = (double(left[i]) + double(right[i])) * 0.5;
    return estimateRoot(mono, audio.sampleRate);
}

} // namespace tessaline
