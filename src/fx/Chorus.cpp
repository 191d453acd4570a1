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

// One voice's tap on one line: the LFO at this phase sets the delay behind the newest sample. Clamp is false
// when no delay can leave the line's range, ShortPhase true when every phase lies in [0, 2^31); both give the
// same result as the general case there.
template <bool Clamp, bool ShortPhase>
[[gnu::always_inline]] inline float tap(const float* line, uint32_t mask, uint32_t newest, double maxDelay, double base,
                                        double depth, double phase)
{
    const float sine = ShortPhase ? fastSineOfNonNegative(phase) : fastSine(phase);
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
#if defined(TESSALINE_LANES_SSE2)
                for (; i + 2 <= m; i += 2)
                    if (!tapsOfTwoFrames<Clamp, ShortPhase>(phases + i, offset, uint32_t(i), sums + 2 * i))
                        break;
#endif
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

#if defined(TESSALINE_LANES_SSE2)
    // tapsOfFrame for two frames at once, in the lanes (left, right) of each frame: the phases in double
    // precision two at a time, the parabola, the interpolation and the sums four at a time, every lane doing
    // the scalar operations. Returns false, having done nothing, for a phase the scalar floor takes apart.
    template <bool Clamp, bool ShortPhase>
    bool tapsOfTwoFrames(const double* phases, double offset, uint32_t at, float* sums) const
    {
        const __m128d voice = _mm_add_pd(_mm_loadu_pd(phases), _mm_set1_pd(offset));
        const __m128d voiceRight = _mm_add_pd(voice, _mm_set1_pd(rightOffset));
        const __m128d x0 = _mm_unpacklo_pd(voice, voiceRight), x1 = _mm_unpackhi_pd(voice, voiceRight);
        const __m128d signBit = _mm_set1_pd(-0.0), limit = _mm_set1_pd(2147483648.0);
        if constexpr (!ShortPhase) {
            const int inRange = _mm_movemask_pd(_mm_cmplt_pd(_mm_andnot_pd(signBit, x0), limit)) &
                                _mm_movemask_pd(_mm_cmplt_pd(_mm_andnot_pd(signBit, x1), limit));
            if (inRange != 3)
                return false;
        }
        // fastSine: the phase reduced in double precision (floorExact), the parabola in single precision.
        const __m128d half = _mm_set1_pd(0.5);
        auto reduce = [&](__m128d x, __m128d& p) {
            const __m128d t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));
            __m128d floor = t;  // a short phase is not negative: the truncation is the floor
            if constexpr (!ShortPhase) {
                const __m128d above = _mm_cmpgt_pd(t, x);
                const __m128d towardZero = _mm_or_pd(_mm_andnot_pd(signBit, t), _mm_and_pd(signBit, x));
                floor = _mm_or_pd(_mm_and_pd(above, _mm_sub_pd(t, _mm_set1_pd(1.0))), _mm_andnot_pd(above, towardZero));
            }
            p = _mm_sub_pd(x, floor);
            const __m128d upper = _mm_cmpge_pd(p, half);
            const __m128d a = _mm_or_pd(_mm_and_pd(upper, _mm_sub_pd(p, half)), _mm_andnot_pd(upper, p));
            return _mm_cvtpd_ps(_mm_add_pd(a, a));
        };
        __m128d p0, p1;
        const __m128 t0 = reduce(x0, p0), t1 = reduce(x1, p1);
        using namespace lanes;
        const Float4 sine = sineParabola(Float4{_mm_movelh_ps(t0, t1)});
        const Mask4 lower{_mm_shuffle_ps(_mm_castpd_ps(_mm_cmplt_pd(p0, half)), _mm_castpd_ps(_mm_cmplt_pd(p1, half)),
                                         _MM_SHUFFLE(2, 0, 2, 0))};
        const Float4 m = (select(lower, sine, -sine) + splat4(1.0f)) * splat4(0.5f);  // exactly the halving
        // The delays, clamped as the scalar clamp does, and split into whole samples and a fraction.
        const __m128d maxDelay = _mm_set_pd(maxDelayR, maxDelayL);
        auto delayOf = [&](__m128 m2, __m128i& whole) {
            const __m128d d = _mm_add_pd(_mm_set1_pd(base), _mm_mul_pd(_mm_set1_pd(depth), _mm_cvtps_pd(m2)));
            __m128d clamped = d;
            if constexpr (Clamp) {
                const __m128d belowZero = _mm_cmplt_pd(d, _mm_setzero_pd()), aboveMax = _mm_cmplt_pd(maxDelay, d);
                const __m128d upperHeld = _mm_or_pd(_mm_and_pd(aboveMax, maxDelay), _mm_andnot_pd(aboveMax, d));
                clamped = _mm_andnot_pd(belowZero, upperHeld);  // below zero gives +0
            }
            whole = _mm_cvttpd_epi32(clamped);
            return _mm_cvtpd_ps(_mm_sub_pd(clamped, _mm_cvtepi32_pd(whole)));
        };
        __m128i whole0, whole1;
        const __m128 f0 = delayOf(m.v, whole0), f1 = delayOf(_mm_movehl_ps(m.v, m.v), whole1);
        const Float4 fraction{_mm_movelh_ps(f0, f1)};
        const __m128i whole = _mm_unpacklo_epi64(whole0, whole1);
        const __m128i newest = _mm_add_epi32(_mm_set_epi32(int32_t(writeR + 1u), int32_t(writeL + 1u), int32_t(writeR),
                                                           int32_t(writeL)),
                                             _mm_set1_epi32(int32_t(at)));
        const __m128i mask = _mm_set_epi32(int32_t(maskR), int32_t(maskL), int32_t(maskR), int32_t(maskL));
        const __m128i behind = _mm_sub_epi32(newest, whole);
        alignas(16) uint32_t ia[4], ib[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(ia), _mm_and_si128(behind, mask));
        _mm_store_si128(reinterpret_cast<__m128i*>(ib), _mm_and_si128(_mm_sub_epi32(behind, _mm_set1_epi32(1)), mask));
        const Float4 a{_mm_set_ps(lineR[ia[3]], lineL[ia[2]], lineR[ia[1]], lineL[ia[0]])};
        const Float4 b{_mm_set_ps(lineR[ib[3]], lineL[ib[2]], lineR[ib[1]], lineL[ib[0]])};
        store(sums, load4(sums) + (a + (b - a) * fraction));
        return true;
    }
#endif
};

template <int Voices, bool Clamp, bool ShortPhase>
void runChorusWith(ChorusRun<Voices>& run, float* left, float* right, int32_t n)
{
#if defined(TESSALINE_LANES_SSE2)
    // The shortest delay any tap takes (the LFO only adds to the base), in whole samples.
    const double shortest = std::min(run.base, std::min(run.maxDelayL, run.maxDelayR));
    const int32_t stretch = shortest >= double(kMaximumStretch) ? kMaximumStretch : int32_t(shortest);
    if (stretch >= kMinimumStretch)
        return run.template stretches<Clamp, ShortPhase>(left, right, n, stretch);
#endif
    // Without lanes the frame loop is the cheaper order: its sums stay in registers.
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
