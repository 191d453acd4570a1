// Chorus: mode table, per-block settings and the voice loop chosen per block by the voice count.
#include "fx/Chorus.h"

#include <algorithm>

#include "dsp/FastMath.h"
#include "dsp/Lanes.h"

namespace tessaline {

const ChorusModeInfo kChorusModes[kNumChorusModes] = {
    {0.015, 0.004, 2, 0.0f, 1.0f, false},   // "Chorus"
    {0.012, 0.006, 3, 0.0f, 1.0f, false},   // "Ensemble"
    {0.0015, 0.003, 1, 0.3f, 0.6f, false},  // "Flanger"
    {0.004, 0.003, 1, 0.0f, 1.0f, true},    // "Vibrato"
    {0.025, 0.0015, 2, 0.0f, 1.0f, false},  // "Doubler"
};

namespace {

constexpr float kWetScale = 0.6f;
constexpr double kMinimumRate = 0.001, kMaximumRate = 60.0;  // Hz
constexpr double kMaximumFeedback = 0.95;

constexpr int32_t kMaximumStretch = 64;
constexpr int32_t kMinimumStretch = 8;  // below this the frame loop is as good

// fastSine (fastSineOfNonNegative where ShortPhase), with the half cycle told once for the reduction and the sign.
template <bool ShortPhase>
[[gnu::always_inline]] inline float lfoSine(double phase)
{
    const double p = phase - (ShortPhase ? double(int32_t(phase)) : floorExact(phase));
    const bool lower = p < 0.5;
    const float s = sineParabola(float(2.0 * (lower ? p : p - 0.5)));
    return lower ? s : -s;
}

// One voice's tap on one line: the LFO at this phase sets the delay behind the newest sample. Clamp is false
// when no delay can leave the line's range, ShortPhase true when every phase lies in [0, 2^31); both give the
// same result as the general case there.
template <bool Clamp, bool ShortPhase>
[[gnu::always_inline]] inline float tap(const float* line, uint32_t mask, uint32_t newest, double maxDelay, double base,
                                        double depth, double phase)
{
    const float sine = lfoSine<ShortPhase>(phase);
    const float m = (sine + 1.0f) / 2.0f;
    const double delay = base + depth * m;
    return readFractional(line, mask, newest, Clamp ? std::clamp(delay, 0.0, maxDelay) : delay);
}

// The longest delay a tap may read in a line: two samples short of its length, and none in the line of two or
// fewer samples a sample rate below about 25 Hz gives.
inline double lineReach(uint32_t mask) { return std::max(double(mask) - 2.0, 0.0); }

// The settings of one block's run, and the state it carries from frame to frame.
template <int Voices>
struct ChorusRun {
    float* lineL;
    float* lineR;
    uint32_t maskL, maskR;
    double maxDelayL, maxDelayR;
    double increment, rightOffset, base, depth, feedback;
    double voiceOffset[Voices];
    float wet;
    uint32_t writeL, writeR;
    double phase;
    float lastL, lastR;

    explicit ChorusRun(Chorus& c)
        : lineL(c.bufferL.samples.data()), lineR(c.bufferR.samples.data()),
          maskL(c.bufferL.mask), maskR(c.bufferR.mask), maxDelayL(lineReach(maskL)),
          maxDelayR(lineReach(maskR)), increment(c.rate / c.sampleRate), rightOffset(c.width * 0.5),
          base(c.baseDelay), depth(c.depth), feedback(c.feedback), wet(c.wet), writeL(c.writeL),
          writeR(c.writeR), phase(c.phase), lastL(c.lastWetL), lastR(c.lastWetR)
    {
        for (int k = 0; k < Voices; ++k)
            voiceOffset[k] = c.voiceSpread * k * 0.5;
    }

    void save(Chorus& c) const
    {
        c.writeL = writeL;
        c.writeR = writeR;
        c.phase = phase;
        c.lastWetL = lastL;
        c.lastWetR = lastR;
    }

    void advancePhase()
    {
        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;
    }

    // Writes the frame (with the feedback of the previous frame's wet signal) and advances the write positions.
    void write(float l, float r)
    {
        lineL[writeL] = float(l + lastL * feedback);
        lineR[writeR] = float(r + lastR * feedback);
        writeL = (writeL + 1u) & maskL;
        writeR = (writeR + 1u) & maskR;
    }

    // The frame's output from the voices' sum; keeps the wet signal for the next frame's feedback.
    void mix(float sumL, float sumR, float& left, float& right)
    {
        const float voiceCount = float(Voices);
        const float wetL = sumL / voiceCount, wetR = sumR / voiceCount;
        lastL = wetL;
        lastR = wetR;
        left = left + (wetL - left) * wet;
        right = right + (wetR - right) * wet;
    }

    template <bool Clamp, bool ShortPhase>
    void frames(float* left, float* right, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t newestL = writeL, newestR = writeR;
            write(left[i], right[i]);
            advancePhase();
            float sumL = 0.0f, sumR = 0.0f;
            for (int k = 0; k < Voices; ++k) {
                const double voicePhase = phase + voiceOffset[k];
                sumL += tap<Clamp, ShortPhase>(lineL, maskL, newestL, maxDelayL, base, depth, voicePhase);
                sumR += tap<Clamp, ShortPhase>(lineR, maskR, newestR, maxDelayR, base, depth, voicePhase + rightOffset);
            }
            mix(sumL, sumR, left[i], right[i]);
        }
    }

    // Every tap lies at least `stretch` samples behind the frame that reads it, so within a stretch no read
    // sees that stretch's own writes: the serial phases come first, then the taps of all its frames
    // (independent of each other), then the writes with their feedback. The same samples as frames().
    template <bool Clamp, bool ShortPhase>
    void stretches(float* left, float* right, int32_t n, int32_t stretch)
    {
        double phases[kMaximumStretch];
        float sums[2 * kMaximumStretch];  // left and right of each frame
        for (int32_t start = 0; start < n; start += stretch) {
            const int32_t m = std::min(n - start, stretch);
            for (int32_t i = 0; i < m; ++i) {
                advancePhase();
                phases[i] = phase;
                sums[2 * i] = sums[2 * i + 1] = 0.0f;
            }
            for (int k = 0; k < Voices; ++k) {
                const double offset = voiceOffset[k];
                int32_t i = 0;
                if constexpr (lanes::kSse2)
                    for (; i + 2 <= m; i += 2)
                        if (!tapsOfTwoFrames<Clamp, ShortPhase>(phases + i, offset, uint32_t(i), sums + 2 * i))
                            break;
                for (; i < m; ++i)
                    tapsOfFrame<Clamp, ShortPhase>(phases[i] + offset, uint32_t(i), sums + 2 * i);
            }
            for (int32_t i = 0; i < m; ++i) {
                write(left[start + i], right[start + i]);
                mix(sums[2 * i], sums[2 * i + 1], left[start + i], right[start + i]);
            }
        }
    }

    // One voice's taps of the frame `at` frames into the stretch, added to its left and right sums.
    template <bool Clamp, bool ShortPhase>
    void tapsOfFrame(double voicePhase, uint32_t at, float* sum) const
    {
        sum[0] += tap<Clamp, ShortPhase>(lineL, maskL, writeL + at, maxDelayL, base, depth, voicePhase);
        sum[1] += tap<Clamp, ShortPhase>(lineR, maskR, writeR + at, maxDelayR, base, depth, voicePhase + rightOffset);
    }

    // tapsOfFrame for two frames at once, in the lanes (left, right) of each frame: the phases in double
    // precision two at a time, the parabola, the interpolation and the sums four at a time, every lane doing
    // the scalar operations. Returns false, having done nothing, for a phase the scalar floor takes apart.
    template <bool Clamp, bool ShortPhase>
    bool tapsOfTwoFrames(const double* phases, double offset, uint32_t at, float* sums) const
    {
        using namespace lanes;
        const Double2 voice = load2(phases) + splat2(offset);
        const Double2 voiceRight = voice + splat2(rightOffset);
        const Double2 x0 = interleaveLow(voice, voiceRight), x1 = interleaveHigh(voice, voiceRight);
        if constexpr (!ShortPhase) {
            const Double2 limit = splat2(2147483648.0);
            if (!allOf(abs(x0) < limit, abs(x1) < limit))
                return false;
        }
        // fastSine: the phase reduced in double precision (floorExact), the parabola in single precision.
        const Double2 half = splat2(0.5);
        auto reduce = [&](Double2 x, Double2& p) {
            const Double2 t = truncate(x);
            Double2 floor = t;  // a short phase is not negative: the truncation is the floor
            if constexpr (!ShortPhase)
                floor = select(t > x, t - splat2(1.0), copysign(t, x));
            p = x - floor;
            const Double2 a = select(p >= half, p - half, p);
            return narrow(a + a);
        };
        Double2 p0, p1;
        const Float2 t0 = reduce(x0, p0), t1 = reduce(x1, p1);
        const Float4 sine = sineParabola(join(t0, t1));
        const Float4 m = (select(join(p0 < half, p1 < half), sine, -sine) + splat4(1.0f)) * splat4(0.5f);  // the halving
        // The delays, clamped as the scalar clamp does (below zero gives +0), and split into whole samples and a
        // fraction.
        const Double2 maxDelay = pairOf(maxDelayL, maxDelayR);
        auto delayOf = [&](Float2 m2) {
            const Double2 d = splat2(base) + splat2(depth) * widen(m2);
            if constexpr (Clamp)
                return select(d < splat2(0.0), splat2(0.0), select(maxDelay < d, maxDelay, d));
            else
                return d;
        };
        const Double2 d0 = delayOf(lowHalf(m)), d1 = delayOf(highHalf(m));
        const Float4 fraction = join(narrow(d0 - truncate(d0)), narrow(d1 - truncate(d1)));
        const Int4 newest = set4(int32_t(writeL), int32_t(writeR), int32_t(writeL + 1u), int32_t(writeR + 1u)) +
                            splatInt4(int32_t(at));
        const Int4 mask = set4(int32_t(maskL), int32_t(maskR), int32_t(maskL), int32_t(maskR));
        const Int4 behind = newest - truncateToInts(d0, d1);
        uint32_t ia[4], ib[4];
        store(ia, behind & mask);
        store(ib, (behind - splatInt4(1)) & mask);
        const Float4 a = set4(lineL[ia[0]], lineR[ia[1]], lineL[ia[2]], lineR[ia[3]]);
        const Float4 b = set4(lineL[ib[0]], lineR[ib[1]], lineL[ib[2]], lineR[ib[3]]);
        store(sums, load4(sums) + (a + (b - a) * fraction));
        return true;
    }
};

template <int Voices, bool Clamp, bool ShortPhase>
void runChorusWith(ChorusRun<Voices>& run, float* left, float* right, int32_t n)
{
    if constexpr (lanes::kSse2) {
        // The shortest delay any tap takes (the LFO only adds to the base), in whole samples.
        const double shortest = std::min(run.base, std::min(run.maxDelayL, run.maxDelayR));
        const int32_t stretch = shortest >= double(kMaximumStretch) ? kMaximumStretch : int32_t(shortest);
        if (stretch >= kMinimumStretch)
            return run.template stretches<Clamp, ShortPhase>(left, right, n, stretch);
    }
    // Without lanes (SSE2's double pairs) the frame loop is the cheaper order: its sums stay in registers.
    run.template frames<Clamp, ShortPhase>(left, right, n);
}

template <int Voices>
void runChorus(Chorus& c, float* left, float* right, int32_t n)
{
    ChorusRun<Voices> run(c);
    // The LFO term is depth x a value in [0, 1], so the delays stay within [base, base + depth].
    const bool clamp = !(run.base >= 0.0 && run.depth >= 0.0 &&
                         run.base + run.depth <= std::min(run.maxDelayL, run.maxDelayR));
    // The phase never goes below 0 and the voice and width offsets add at most 1; with a wide margin for the
    // rounding of the phase steps.
    const bool shortPhase = run.phase >= 0.0 && run.phase < 1073741824.0 && double(n) * run.increment < 536870912.0;
    if (clamp)
        shortPhase ? runChorusWith<Voices, true, true>(run, left, right, n)
                   : runChorusWith<Voices, true, false>(run, left, right, n);
    else
        shortPhase ? runChorusWith<Voices, false, true>(run, left, right, n)
                   : runChorusWith<Voices, false, false>(run, left, right, n);
    run.save(c);
}

} // namespace

void Chorus::prepare(double rateHz)
{
    sampleRate = rateHz;
    bufferL.allocate(int64_t(rateHz * kBufferSeconds));
    bufferR.allocate(int64_t(rateHz * kBufferSeconds));
    clear();
}

void Chorus::clear()
{
    bufferL.clear();
    bufferR.clear();
    clearState();
}

void Chorus::clearState()
{
    writeL = writeR = 0;
    lastWetL = lastWetR = 0.0f;
}

void Chorus::update(const EngineSettings& s)
{
    const ChorusModeInfo& mode = kChorusModes[std::clamp(s.chorusMode, 0, kNumChorusModes - 1)];
    feedback = std::clamp(double(mode.feedbackOffset + mode.feedbackScale * s.chorusFb), -kMaximumFeedback,
                          kMaximumFeedback);
    const float mixWet = mode.wetOnly ? (s.chorusMix > 0.0f ? 1.0f : 0.0f) : kWetScale * s.chorusMix;
    wet = std::clamp(mixWet, 0.0f, 1.0f);
    rate = std::clamp(double(s.chorusRate), kMinimumRate, kMaximumRate);
    width = std::clamp(double(s.chorusWidth), 0.0, 1.0);
    voices = mode.voices;
    baseDelay = mode.baseSeconds * sampleRate;
    depth = std::clamp(mode.depthSeconds * (double(s.chorusDepth) + 0.3), 0.0, kMaximumDepthSeconds) * sampleRate;
    on = s.chorusMix > 0.001f;
}

void Chorus::process(float* left, float* right, int32_t n)
{
    switch (voices) {
    case 1: runChorus<1>(*this, left, right, n); break;
    case 2: runChorus<2>(*this, left, right, n); break;
    default: runChorus<3>(*this, left, right, n); break;
    }
}

} // namespace tessaline
