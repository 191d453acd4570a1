// Building samples from files: the root decision as a table, length limit, channel mapping and end fade.
#include <gtest/gtest.h>

#include <cmath>

#include "library/CategoryList.h"
#include "library/NoteNames.h"
#include "library/SampleLoader.h"
#include "unit/library/WaveFixtures.h"

namespace tessaline {
namespace {

// Checks how a sample is built from a WAVE file, in two layers. A table calls decideRoot directly
// with a detected pitch, its confidence, a key from the name and a category, so the root rules are
// tested without audio. The other tests write 32-bit float files into a scratch folder, load them
// back through loadSampleFile and compare length, channels, fade, root and name. The length and
// fade tests pass a positive root hint, which keeps pitch detection out of them.
constexpr int32_t kLead = kCategoryLead;
constexpr int32_t kBass = kCategoryBass;

TEST(SampleLoader, RootDecision)
{
    struct Case {
        const char* what;
        float detected;
        float confidence;
        // 0 is C and 11 is B; -1 means that the name gives no key.
        int keyClass;
        // Octave n starts at note 12 * (n + 1), so C2 is 36. Since -1 is a real octave here (C-1
        // is note 0, clamped to 24), kNoOctave has to be a different value.
        int keyOctave;
        int32_t category;
        float root;
        bool known;
    };
    // With a detection, the order of steps shows in the results: first raise to 36 or above unless
    // the category is bass, then move an unsure pitch to the nearest note of the name's key. For
    // example 30.0 with key 7 becomes 42 and then 43, while for bass it goes straight to 31.
    // Without a detection the name alone decides, clamped to 24..96: C8 would be 108 and gives 96,
    // B0 would be 23 and gives 24. A key without an octave is placed in the octave from 60, so 9
    // gives 69.
    const Case cases[] = {
        {"nothing at all", kNoDetection, 0.0f, -1, kNoOctave, kLead, 60.0f, false},
        {"confident detection keeps its fraction", 61.3f, 0.9f, -1, kNoOctave, kLead, 61.3f, true},
        {"unsure detection is rounded", 61.6f, 0.5f, -1, kNoOctave, kLead, 62.0f, true},
        {"half rounds away from zero", 61.5f, 0.5f, -1, kNoOctave, kLead, 62.0f, true},
        {"45 stays 45", 45.0f, 0.95f, -1, kNoOctave, kLead, 45.0f, true},
        {"below 36 is raised", 33.2f, 0.95f, -1, kNoOctave, kLead, 45.2f, true},
        {"raised by octaves until 36", 18.0f, 0.95f, -1, kNoOctave, kLead, 42.0f, true},
        {"35.9 raised once", 35.9f, 0.95f, -1, kNoOctave, kLead, 47.9f, true},
        {"36 stays", 36.0f, 0.95f, -1, kNoOctave, kLead, 36.0f, true},
        {"bass is never raised", 33.2f, 0.95f, -1, kNoOctave, kBass, 33.2f, true},
        {"name key without octave", kNoDetection, 0.0f, 9, kNoOctave, kLead, 69.0f, true},
        {"name key C2", kNoDetection, 0.0f, 0, 2, kBass, 36.0f, true},
        {"name key clamped high", kNoDetection, 0.0f, 0, 8, kLead, 96.0f, true},
        {"name key clamped low", kNoDetection, 0.0f, 0, -1, kLead, 24.0f, true},
        {"name key B0", kNoDetection, 0.0f, 11, 0, kLead, 24.0f, true},
        {"unsure detection moves to the name's key", 61.3f, 0.5f, 0, kNoOctave, kLead, 60.0f, true},
        {"confident detection beats the name", 61.3f, 0.9f, 0, kNoOctave, kLead, 61.3f, true},
        {"detection agrees with the name", 60.2f, 0.5f, 0, 3, kLead, 60.0f, true},
        {"agreement keeps a confident fraction", 60.2f, 0.86f, 0, 3, kLead, 60.2f, true},
        {"tie between -6 and +6 goes down", 66.0f, 0.5f, 0, kNoOctave, kLead, 60.0f, true},
        {"nearest upwards", 58.6f, 0.5f, 0, kNoOctave, kLead, 60.0f, true},
        {"name octave ignored when detected", 64.0f, 0.5f, 2, 7, kLead, 62.0f, true},
        {"raised before matching the key", 30.0f, 0.5f, 7, kNoOctave, kLead, 43.0f, true},
        {"bass not raised before matching", 30.0f, 0.5f, 7, kNoOctave, kBass, 31.0f, true},
        {"confidence exactly 0.85 is confident", 61.3f, 0.85f, 0, kNoOctave, kLead, 61.3f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RootChoice choice = decideRoot(c.detected, c.confidence, c.keyClass, c.keyOctave, c.category);
        // The comparison allows a few units in the last place, far less than the 0.3 that a
        // wrongly rounded 61.3 would be off.
        EXPECT_FLOAT_EQ(choice.rootNote, c.root);
        EXPECT_EQ(choice.rootKnown, c.known);
    }
}

// GoogleTest makes a new fixture object for each TEST_F, so no test sees the files of another.
// Within one test, writing a name again replaces the earlier file.
class SampleLoaderFiles : public ::testing::Test {
protected:
    // Returns the full path. Float samples come back bit for bit, which lets the tests compare
    // with EXPECT_EQ. The channels must have equal lengths, because the frame count is taken from
    // the first one.
    std::string writeWave(const std::string& name, const std::vector<std::vector<float>>& channels,
                          uint32_t rate = 44100)
    {
        return folder.write(name, test::floatWave(channels, rate));
    }
    test::ScratchFolder folder;
};

// Rises from scale / frames to exactly scale, without a zero at the start. Neighbouring frames
// differ, so a shift by one frame would show: ramp(1000, 0.5f)[10] is 0.5 * 11 / 1000 = 0.0055.
std::vector<float> ramp(size_t frames, float scale = 1.0f)
{
    std::vector<float> v(frames);
    for (size_t i = 0; i < frames; ++i)
        v[i] = scale * float(i + 1) / float(frames);
    return v;
}

// The shortest accepted sample is 64 frames; 63 give null.
TEST_F(SampleLoaderFiles, RejectsUnreadableAndShortFiles)
{
    EXPECT_EQ(loadSampleFile(folder.path() + "/missing.wav", kLead, -1.0f), nullptr);
    EXPECT_EQ(loadSampleFile(folder.write("junk.wav", std::string("RIFF....WAVEjunk")), kLead, -1.0f), nullptr);
    EXPECT_EQ(loadSampleFile(writeWave("short.wav", {ramp(63)}), kLead, -1.0f), nullptr);
    const SamplePtr s = loadSampleFile(writeWave("short.wav", {ramp(64)}), kLead, -1.0f);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->frames, 64);
    // With no hint, no detected pitch and no key in the name, the root falls back to 60 and is
    // marked as not known.
    EXPECT_EQ(s->rootNote, 60.0f);
    EXPECT_FALSE(s->rootKnown);
    EXPECT_EQ(s->name, "short");
}

TEST_F(SampleLoaderFiles, KeepsTheFirstEightSecondsOfTwoChannels)
{
    // Ten seconds at 44100 Hz are cut to 8 * 44100 = 352800 frames. A mono file still fills both
    // sides.
    const SamplePtr ten = loadSampleFile(writeWave("ten.wav", {std::vector<float>(441000, 0.25f)}), kLead, 50.0f);
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(ten->frames, 352800);
    EXPECT_EQ(ten->left.size(), 352800u);
    EXPECT_EQ(ten->right.size(), 352800u);

    const SamplePtr odd = loadSampleFile(writeWave("rate.wav", {std::vector<float>(100, 0.25f)}, 11), kLead, 50.0f);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->frames, 88); // 8 seconds at 11 Hz
    EXPECT_EQ(odd->sampleRate, 11.0);

    const std::vector<float> a = ramp(1000, 0.5f), b = ramp(1000, -0.5f), c = ramp(1000, 0.9f);
    // Left and right take the first two channels and the third is dropped. The opposite signs of a
    // and b would reveal a swap. Frame 10 lies well before the end fade, which covers the last 250
    // of 1000 frames, so the values must be untouched.
    const SamplePtr three = loadSampleFile(writeWave("three.wav", {a, b, c}), kLead, 50.0f);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->left[10], a[10]);
    EXPECT_EQ(three->right[10], b[10]);

    const SamplePtr mono = loadSampleFile(writeWave("mono.wav", {a}), kLead, 50.0f);
    ASSERT_NE(mono, nullptr);
    // The whole vectors are compared, so the fade has to be the same on both sides too.
    EXPECT_EQ(mono->left, mono->right);
    EXPECT_EQ(mono->left[500], a[500]);
}

TEST_F(SampleLoaderFiles, FadesTheEnd)
{
    struct Case {
        size_t frames;
        uint32_t rate;
        int32_t fade;
    };
    // The fade is 10 ms, or a quarter of a shorter sample.
    for (const Case c : {Case{160, 44100, 40}, Case{10000, 44100, 441}, Case{10000, 48000, 480}, Case{64, 100, 1}}) {
        SCOPED_TRACE(c.frames);
        const std::vector<float> l(c.frames, 0.5f), r(c.frames, -0.25f);
        const SamplePtr s = loadSampleFile(writeWave("fade.wav", {l, r}, c.rate), kLead, 60.0f);
        ASSERT_NE(s, nullptr);
        const int32_t n = s->frames;
        EXPECT_EQ(s->left[size_t(n - 1)], 0.0f);
        EXPECT_EQ(s->right[size_t(n - 1)], 0.0f);
        for (int32_t i = 0; i < c.fade; ++i) {
            // Counted back from the last frame, so i = 0 is silence. Scaling by 0.5 and -0.25 is
            // exact in float, which makes the exact comparison a check of the gain itself; a gain
            // built up by adding steps would drift away from this quotient.
            const float gain = float(i) / float(c.fade);
            ASSERT_EQ(s->left[size_t(n - 1 - i)], 0.5f * gain) << i;
            ASSERT_EQ(s->right[size_t(n - 1 - i)], -0.25f * gain) << i;
        }
        // The frame just before the fade keeps its full level; for 160 frames that is index 119.
        EXPECT_EQ(s->left[size_t(n - 1 - c.fade)], 0.5f);
    }
}

TEST_F(SampleLoaderFiles, RootFromHintDetectionAndName)
{
    // 110 Hz is note 45 and 55 Hz is note 33, one octave apart on either side of the limit of 36.
    // The silence yields no pitch, which leaves the file name to decide.
    const std::vector<float> tone110 = test::sineTone(110.0, 44100.0, 88200);
    const std::vector<float> tone55 = test::sineTone(55.0, 44100.0, 88200);
    const std::vector<float> silence(88200, 0.0f);
    struct Case {
        const char* file;
        const std::vector<float>* signal;
        int32_t category;
        float hint;
        float root;
        // In semitones. Detected roots get 0.1; a tolerance of 0 demands an exact match for roots
        // from a hint, a name or the fallback.
        float tolerance;
        bool known;
    };
    const Case cases[] = {
        {"Tone.wav", &tone110, kLead, -1.0f, 45.0f, 0.1f, true},       // 45 is not below 36: kept
        {"Tone.wav", &tone110, kBass, -1.0f, 45.0f, 0.1f, true},
        {"Tone.wav", &tone55, kLead, -1.0f, 45.0f, 0.1f, true},        // 33 raised an octave
        {"Tone.wav", &tone55, kBass, -1.0f, 33.0f, 0.1f, true},
        {"Tone.wav", &tone110, kLead, 72.5f, 72.5f, 0.0f, true},       // a hint skips detection
        {"Tone.wav", &tone110, kLead, 0.0f, 45.0f, 0.1f, true},        // 0 is no hint
        {"Pad Am.wav", &silence, kLead, -1.0f, 69.0f, 0.0f, true},
        {"Bass C2.wav", &silence, kBass, -1.0f, 36.0f, 0.0f, true},
        {"Lead C8.wav", &silence, kLead, -1.0f, 96.0f, 0.0f, true},
        {"Quiet.wav", &silence, kLead, -1.0f, 60.0f, 0.0f, false},
        {"Tone A2.wav", &tone110, kLead, -1.0f, 45.0f, 0.1f, true},    // name and detection agree
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " category " + std::to_string(c.category));
        const SamplePtr s = loadSampleFile(writeWave(c.file, {*c.signal}), c.category, c.hint);
        ASSERT_NE(s, nullptr);
        EXPECT_NEAR(s->rootNote, c.root, c.tolerance);
        EXPECT_EQ(s->rootKnown, c.known);
        // Drops the four characters of ".wav"; the key stays part of the sample's name.
        EXPECT_EQ(s->name, std::string(c.file).substr(0, std::string(c.file).size() - 4));
    }
}

} // namespace
} // namespace tessaline
