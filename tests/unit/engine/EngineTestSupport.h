// Shared fixture pieces for the engine tests: hand-made samples, a prepared engine and output measurements.
#pragma once

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "engine/Engine.h"
#include "unit/SampleSum.h"

namespace tessaline::test {

// The checksum guards' render loop: `calls` renderBlock calls of the frame counts in callFrames, taken in turn,
// with beforeCall(call) ahead of each (notes, bend, wheel) and afterCall(n) behind it; returns the sum of every
// sample rendered, left then right of each call.
template <class BeforeCall, class AfterCall>
uint64_t renderAndSum(Engine& e, std::span<const int32_t> callFrames, int calls, BeforeCall beforeCall,
                      AfterCall afterCall) {
    const int32_t longest = *std::max_element(callFrames.begin(), callFrames.end());
    std::vector<float> left(static_cast<size_t>(longest)), right(static_cast<size_t>(longest));
    SampleSum sum;
    for (int call = 0; call < calls; ++call) {
        beforeCall(call);
        const int32_t n = callFrames[size_t(call) % callFrames.size()];
        e.renderBlock(left.data(), right.data(), n, 0);
        afterCall(n);
        sum.add(left.data(), n);
        sum.add(right.data(), n);
    }
    return sum.hash;
}

template <class BeforeCall>
uint64_t renderAndSum(Engine& e, std::span<const int32_t> callFrames, int calls, BeforeCall beforeCall) {
    return renderAndSum(e, callFrames, calls, beforeCall, [](int32_t) {});
}

constexpr double kRate = 44100.0;
constexpr double kTwoPi = 6.283185307179586;
constexpr int32_t kChangeHold = 10;  // `changeEvery` "Hold": the slot is picked once and kept

// A sine of the given frequency, the same on both channels.
inline std::shared_ptr<Sample> makeSine(double hz, int32_t frames, float root = 60.0f, double rate = kRate,
                                        float amplitude = 0.5f) {
    auto s = std::make_shared<Sample>();
    s->left.resize(size_t(frames));
    for (int32_t i = 0; i < frames; ++i) s->left[size_t(i)] = amplitude * float(std::sin(kTwoPi * hz * i / rate));
    s->right = s->left;
    s->frames = frames;
    s->sampleRate = rate;
    s->rootNote = root;
    s->rootKnown = true;
    return s;
}

// A sample whose every frame holds its own index plus one (left) and the negated value (right): reading it
// shows the read position directly, and no frame is silent.
inline std::shared_ptr<Sample> makeRamp(int32_t frames, float root = 60.0f) {
    auto s = std::make_shared<Sample>();
    for (int32_t i = 0; i < frames; ++i) {
        s->left.push_back(float(i + 1));
        s->right.push_back(-float(i + 1));
    }
    s->frames = frames;
    s->rootNote = root;
    return s;
}

inline std::shared_ptr<Sample> makeConstant(float value, int32_t frames, float root = 60.0f) {
    auto s = std::make_shared<Sample>();
    s->left.assign(size_t(frames), value);
    s->right = s->left;
    s->frames = frames;
    s->rootNote = root;
    return s;
}

// Engine prepared at 44.1 kHz with neutral settings: one slot, no filter, instant attack, full sustain,
// picked once and kept; the effect chain passes the voice mix unchanged (unit level, no limiter). The voices
// render by the engine's own renderer unless a test names one of the others built (kVoiceRenderers).
struct EngineRig {
    Engine engine;
    std::vector<float> left, right;

    explicit EngineRig(VoiceRenderer renderer = kDefaultVoiceRenderer) {
        engine.prepareEngine(kRate);
        engine.voiceRenderer = renderer;
        EngineSettings& s = engine.settings;
        s.changeEvery = kChangeHold;
        s.pickMode = 0;
        s.filterType = 0;
        s.attack = 0.0f;
        s.sustain = 1.0f;
        s.decay = 1.0f;
        s.velocity = 0.0f;
        s.polyphony = 16;
        s.level = 1.0f;
        s.limiter = false;
    }

    void load(int32_t slot, const Sample* sample) {
        engine.settings.slots[slot].enabled = sample != nullptr;
        engine.slotSample[slot].store(sample);
    }

    // Renders n frames as one call and returns the left channel.
    const std::vector<float>& render(int32_t n) {
        left.assign(size_t(n), 0.0f);
        right.assign(size_t(n), 0.0f);
        engine.renderBlock(left.data(), right.data(), n, 0);
        return left;
    }

    int32_t activeVoices() const {
        int32_t n = 0;
        for (const Voice& v : engine.voicePool.voices) n += v.active ? 1 : 0;
        return n;
    }
};

inline const char* rendererName(VoiceRenderer r) { return r == VoiceRenderer::quads ? "quads" : "spans"; }

// Frequency from the rising zero crossings of a signal, interpolated between samples.
inline double measureFrequency(const std::vector<float>& x, size_t from, size_t to, double rate = kRate) {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < to && i < x.size(); ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double t = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return rate * double(crossings - 1) / (last - first);
}

inline float peak(const std::vector<float>& x, size_t from, size_t to) {
    float p = 0.0f;
    for (size_t i = from; i < to && i < x.size(); ++i) p = std::fmax(p, std::fabs(x[i]));
    return p;
}

// The engine's generator, for predicting draws.
struct Xorshift {
    uint32_t x;
    uint32_t next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
    float uniform() { return float(next() >> 8) * (1.0f / 16777216.0f); }
};

} // namespace tessaline::test
