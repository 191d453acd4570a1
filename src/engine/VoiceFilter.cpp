// Voice filter coefficients and the update of every voice's filter from the filter LFO, mod wheel and envelope.
#include "engine/VoiceFilter.h"
#include "dsp/FastMath.h"

#include <cmath>

#include "engine/Engine.h"

namespace tessaline {

constexpr float kLfoCutoffSemitones = 36.0f;   // three octaves either way at full depth
constexpr float kWheelCutoffSemitones = 24.0f; // the mod wheel opens up to two octaves
constexpr float kEnvelopeCutoffSemitones = 60.0f;
constexpr float kWheelVibrato = 0.3f;

FilterDrive filterDriveFor(float drive) {
    FilterDrive d;
    if (drive > 0.0f) {
        d.gain = 1.0f + 6.0f * drive;
        d.normaliser = std::sqrt(d.gain);
    }
    return d;
}

double filterDamping(float resonance) {
    if (resonance < 0.0f) return 2.0;
    return 2.0 - 1.95 * double(std::fmin(resonance, 1.0f));
}

void setFilterCoefficients(VoiceFilterState& f, double cutoffHz, double k, double sampleRate) {
    double fc = std::fmin(cutoffHz, double(kMaxCutoffFraction) * sampleRate);  // a NaN cutoff ends here
    if (fc < kMinCutoffHz) fc = kMinCutoffHz;
    // The same cutoff, damping and rate give the same coefficients: a held note skips the tangent.
    if (fc == f.cutoffHz && k == f.k && sampleRate == f.sampleRate) return;
    const double g = std::tan(kPi * fc / sampleRate);
    f.a1 = 1.0 / (1.0 + g * (g + k));
    f.a2 = g * f.a1;
    f.a3 = g * f.a2;
    f.k = k;
    f.cutoffHz = fc;
    f.sampleRate = sampleRate;
}

void filterSample(VoiceFilterState& f, float& left, float& right, int32_t type, float drive) {
    const FilterDrive d = filterDriveFor(drive);
    const bool on = drive > 0.0f;
    switch (type) {
    case kFilterLowPass: on ? filterSample<kFilterLowPass, true>(f, left, right, d) : filterSample<kFilterLowPass, false>(f, left, right, d); break;
    case kFilterLowPass24: on ? filterSample<kFilterLowPass24, true>(f, left, right, d) : filterSample<kFilterLowPass24, false>(f, left, right, d); break;
    case kFilterBandPass: on ? filterSample<kFilterBandPass, true>(f, left, right, d) : filterSample<kFilterBandPass, false>(f, left, right, d); break;
    case kFilterHighPass: on ? filterSample<kFilterHighPass, true>(f, left, right, d) : filterSample<kFilterHighPass, false>(f, left, right, d); break;
    case kFilterNotch: on ? filterSample<kFilterNotch, true>(f, left, right, d) : filterSample<kFilterNotch, false>(f, left, right, d); break;
    case kFilterVowel: on ? filterSample<kFilterVowel, true>(f, left, right, d) : filterSample<kFilterVowel, false>(f, left, right, d); break;
    default: break;  // "Off": no drive, no filter
    }
}

void Engine::updateVoiceFilters(float lfo, float vibratoSine) {
    const EngineSettings& s = settings;
    modulatedCutoff = s.cutoff * float(std::exp2(double(lfo * s.lfoCutoff * kLfoCutoffSemitones +
                                                        modWheel * kWheelCutoffSemitones) / 12.0));
    vibratoAmount = vibratoSine * (s.vibrato + kWheelVibrato * modWheel) * 0.5f;
    voicePath.vibratoFactor = vibratoAmount != 0.0f ? std::exp2(double(vibratoAmount) / 12.0) : 1.0;

    if (s.filterType <= kFilterOff || s.filterType >= kNumFilterTypes) return;
    const double k = filterDamping(s.resonance);
    const float envelopeSemitones = s.filterEnv * kEnvelopeCutoffSemitones;
    for (Voice& v : voicePool.voices) {
        if (!v.active) continue;
        // exp2 of zero (a settled envelope) is exactly 1.
        const double octaves = double(v.filterLevel * envelopeSemitones) / 12.0;
        const double fc =
            double(modulatedCutoff) * double(v.cutoffFactor) * (octaves == 0.0 ? 1.0 : std::exp2(octaves));
        setFilterCoefficients(v.filter, fc, k, sampleRate);
    }
}

} // namespace tessaline
