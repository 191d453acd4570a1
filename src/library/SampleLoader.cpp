// Builds a playable Sample from a library file: length limit, stereo mapping, root decision and end fade.
#include "library/SampleLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "library/CategoryList.h"
#include "library/NoteNames.h"
#include "library/PitchDetector.h"
#include "library/WaveFile.h"

namespace tessaline {

namespace {

constexpr float kNameRootNoOctave = 60.0f; // a key without octave digit is taken in the octave above middle C
constexpr float kNameRootMin = 24.0f;
constexpr float kNameRootMax = 96.0f;
constexpr int kMaxKeyDistance = 6;

int positiveModulo12(long v) { return int(((v % 12) + 12) % 12); }

// The clamp comes first so that the rounded value fits a long even where that has 32 bits.
long roundedNote(float note) { return std::lround(std::clamp(note, -1.0e6f, 1.0e6f)); }

} // namespace

// Combines two sources: the detected pitch supplies the octave and tuning, the key in the name
// supplies the pitch class. A negative detectedNote means nothing was detected, and a negative
// keyClass means the name has no key.
RootChoice decideRoot(float detectedNote, float confidence, int keyClass, int keyOctave, int32_t category)
{
    float p = detectedNote;
    // Low detections go up by whole octaves, which keeps their pitch class; the bass category is
    // exempt because low roots are expected there. Negative values must stay as they are, since
    // they mark a missing detection.
    if (p >= 0.0f && p < kLowestRaisedNote && category != kCategoryBass)
        while (p < kLowestRaisedNote)
            p += 12.0f;
    // A confident detection keeps its fraction as fine tuning, while a doubtful one is rounded to
    // a semitone: 57.4 becomes 57.
    const float f = (p < 0.0f || confidence >= kConfidentDetection) ? p : std::round(p);

    RootChoice choice;
    // With no key and no detection the root falls back to 60 and is reported as not known.
    if (keyClass < 0) {
        choice.rootKnown = f >= 0.0f;
        choice.rootNote = f >= 0.0f ? f : 60.0f;
        choice.rule = f >= 0.0f ? RootRule::Detection : RootRule::Fallback;
        return choice;
    }
    choice.rootKnown = true;
    choice.rule = RootRule::NameKey;
    if (f < 0.0f) {
        // The name alone decides here: "C#2" is 1 + 12 * 2 + 12 = 37, and "C0" is 12, raised to
        // the minimum of 24. A bare "D" becomes 62.
        if (keyOctave == kNoOctave)
            choice.rootNote = float(keyClass) + kNameRootNoOctave;
        else
            choice.rootNote = std::clamp(float(keyClass + 12 * keyOctave + 12), kNameRootMin, kNameRootMax);
        return choice;
    }
    const long h = roundedNote(f);
    choice.rule = RootRule::Detection;
    // A confident detection overrules a key that disagrees with it; a doubtful one stands only
    // when its pitch class matches the name.
    if (confidence >= kConfidentDetection || positiveModulo12(h) == keyClass) {
        choice.rootNote = f;
        return choice;
    }
    choice.rule = RootRule::DetectionToKey;
    // The nearest note of the name's pitch class, at most half an octave away; downwards wins a tie.
    for (int distance = 0; distance <= kMaxKeyDistance; ++distance) {
        // The lower note is tried first: a detected 57 with key C moves up to 60, but 60 with key
        // F# could go to 54 or 66 and takes 54.
        for (const int offset : {-distance, distance}) {
            if (positiveModulo12(h + offset) == keyClass) {
                choice.rootNote = float(h + offset);
                return choice;
            }
        }
    }
    choice.rootNote = float(h); // unreachable: every pitch class lies within six semitones
    return choice;
}

SamplePtr loadSampleFile(const std::string& path, int32_t category, float rootHint, LoadReport* report)
{
    // Only the part the sample keeps is read and decoded: the first 8 seconds of at most two channels.
    DecodedAudio audio;
    WaveProblem problem = WaveProblem::None;
    WaveFormat format;
    const bool read = readWaveFile(path, WaveExtent{kMaxSampleSeconds, size_t(kMinSampleFrames), 2}, audio,
                                   &problem, &format);
    // Filled in before the failure return, so the caller learns the reason and the format even
    // when no sample comes back.
    if (report) {
        report->problem = problem;
        report->format = format;
        report->channels = format.channels;
    }
    if (!read)
        return nullptr;
    // The stem serves both as the sample's name and as the text searched for a key.
    return buildSample(audio, fileStem(path), category, rootHint, report);
}

// Uses up the audio: once the input checks pass, its channels are emptied, so the caller cannot
// build from it twice. Detection has to run before the end fade, so that it hears the unaltered
// signal.
SamplePtr buildSample(DecodedAudio& audio, const std::string& name, int32_t category, float rootHint,
                      LoadReport* report)
{
    LoadReport ignored;
    LoadReport& told = report ? *report : ignored;
    // Written as a negated comparison so that NaN is refused as well; the rate is later multiplied
    // and converted to frame counts.
    if (audio.channels.empty() || !(audio.sampleRate >= 1.0) || !std::isfinite(audio.sampleRate)) {
        told.problem = WaveProblem::NoWholeFrame;
        return nullptr;
    }
    const std::vector<float>& first = audio.channels[0];
    if (first.size() < size_t(kMinSampleFrames)) {
        told.problem = WaveProblem::NoWholeFrame;
        told.tooShort = true;
        return nullptr;
    }
    // Mono audio feeds both sides, and channels after the second are ignored.
    const std::vector<float>& second = audio.channels.size() >= 2 ? audio.channels[1] : first;

    auto sample = std::make_shared<Sample>();
    sample->sampleRate = audio.sampleRate;
    sample->rootNote = 60.0f;
    const double limit = audio.sampleRate * kMaxSampleSeconds;
    // The limit is compared as a double and converted only when it is below the real length, so
    // the conversion cannot overflow. At 44100 Hz, 8 seconds are 352800 frames.
    size_t n = first.size();
    if (limit < double(n))
        n = size_t(limit);
    // Both sides must have equal length, so the shorter channel decides, and the count must fit
    // the 32-bit frames field.
    n = std::min({n, second.size(), size_t(std::numeric_limits<int32_t>::max())});
    sample->left.assign(first.begin(), first.begin() + std::ptrdiff_t(n));
    sample->right.assign(second.begin(), second.begin() + std::ptrdiff_t(n));
    sample->frames = int32_t(n);
    // Frees the decoded audio before detection allocates its own buffers. The references first and
    // second are invalid from here on.
    audio.channels.clear();
    audio.channels.shrink_to_fit();
    sample->name = name;

    // A positive hint settles the root and skips both detection and the name; zero or less means
    // there is no hint.
    if (rootHint > 0.0f) {
        sample->rootNote = rootHint;
        sample->rootKnown = true;
        told.rule = RootRule::IndexFile;
    } else {
        float detected = kNoDetection;
        float confidence = 0.0f;
        if (!detectPitch(*sample, detected, &confidence))
            detected = kNoDetection;
        int octave = kNoOctave;
        const int keyClass = parseKeyFromName(sample->name, octave);
        const RootChoice choice = decideRoot(detected, confidence, keyClass, octave, category);
        sample->rootNote = choice.rootNote;
        sample->rootKnown = choice.rootKnown;
        told.rule = choice.rule;
        told.detectedNote = detected;
        told.confidence = detected == kNoDetection ? 0.0f : confidence;
        told.keyClass = keyClass;
        told.keyOctave = octave;
    }

    // The fade covers at most a quarter of the sample, so short hits keep their body. It runs
    // backwards from the last frame, which becomes silent: with four fade frames the gains are 0,
    // 0.25, 0.5 and 0.75. With no fade frames the loop does not run, so nothing is divided by
    // zero.
    const int32_t fadeFrames = std::min<int32_t>(sample->frames / 4, int32_t(audio.sampleRate * kEndFadeSeconds));
    for (int32_t i = 0; i < fadeFrames; ++i) {
        const float gain = float(i) / float(fadeFrames);
        sample->left[size_t(sample->frames - 1 - i)] *= gain;
        sample->right[size_t(sample->frames - 1 - i)] *= gain;
    }
    return sample;
}

} // namespace tessaline
