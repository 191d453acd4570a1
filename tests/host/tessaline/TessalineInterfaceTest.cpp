// The built Tessaline through the VST 2.x interface alone: identity, record, programs, texts, processing.
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace tessaline {
namespace {

// Loads the built plug-in and checks what a host sees of it: identity, record fields, texts, state
// and audio. PluginHost carries most calls; the tests go straight to the AEffect's function
// pointers where they need their own buffers or odd arguments, and the entry point test does
// without PluginHost altogether. Each test loads its own instance, so values set in one do not
// reach another. Parameter indexes are written as plain numbers, so a change to the parameter
// order has to be followed here. kParameterCount also serves as the first index past the end.
constexpr int32_t kParameterCount = 328;

std::unique_ptr<PluginHost> loadTessaline()
{
    // A failed load is recorded with the loader's message and a null pointer is returned, so
    // callers assert on the host before they use it.
    std::string error;
    auto host = PluginHost::load(TESSALINE_PLUGIN_PATH, error);
    EXPECT_TRUE(host) << error;
    return host;
}

// True when every sample the plug-in wrote is a finite number.
bool allFinite(const float* samples, int frames)
{
    // NaN and both infinities end the loop with false. With a count of zero or less nothing is
    // read and the answer is true.
    for (int i = 0; i < frames; ++i)
        if (!std::isfinite(samples[i])) return false;
    return true;
}

TEST(TessalineInterface, Identity)
{
    auto host = loadTessaline();
    ASSERT_TRUE(host);
    EXPECT_EQ(host->effectName(), "Tessaline");
    EXPECT_EQ(host->vendorString(), "MOLTAVEN");
    EXPECT_EQ(host->productString(), "Tessaline");
    // EffectRecord expects the same 1200 in the record's version field, so the two expectations
    // change together.
    EXPECT_EQ(host->vendorVersion(), 1200);
    EXPECT_EQ(host->vstVersion(), 2400);
    EXPECT_EQ(host->effect()->uniqueID, 0x4D765473);  // 'MvTs'
    EXPECT_EQ(host->category(), vst::kPlugCategSynth);
    EXPECT_EQ(host->tailSize(), 264600);
    EXPECT_EQ(host->dispatch(vst::effGetNumMidiInputChannels), 16);
    EXPECT_EQ(host->dispatch(vst::effGetNumMidiOutputChannels), 0);
}

TEST(TessalineInterface, EffectRecord)
{
    auto host = loadTessaline();
    ASSERT_TRUE(host);
    const vst::AEffect& effect = *host->effect();
    EXPECT_EQ(effect.magic, vst::kEffectMagic);
    EXPECT_EQ(effect.numParams, kParameterCount);
    EXPECT_EQ(effect.numPrograms, 1);
    EXPECT_EQ(effect.numInputs, 0);
    EXPECT_EQ(effect.numOutputs, 2);
    // The whole word is compared, so an extra bit fails as well as a missing one: 0x100 synth +
    // 0x20 program chunks + 0x10 replacing process. The editor bit 0x1 is absent.
    EXPECT_EQ(effect.flags, 0x130);
    EXPECT_EQ(effect.ioRatio, 1.0f);
    EXPECT_EQ(effect.initialDelay, 0);
    EXPECT_EQ(effect.version, 1200);
    EXPECT_EQ(effect.process, nullptr);
    // A null pointer here agrees with the flags above, which lack the double-precision bit 0x1000.
    EXPECT_EQ(effect.processDoubleReplacing, nullptr);
    EXPECT_NE(effect.processReplacing, nullptr);
    EXPECT_NE(effect.setParameter, nullptr);
    EXPECT_NE(effect.getParameter, nullptr);
    EXPECT_NE(effect.object, nullptr);
    EXPECT_EQ(effect.user, nullptr);
}

TEST(TessalineInterface, ProgramsAndCanDo)
{
    auto host = loadTessaline();
    ASSERT_TRUE(host);
    EXPECT_EQ(host->programName(), "Init");
    std::string name;
    EXPECT_TRUE(host->programNameIndexed(0, name));
    EXPECT_EQ(name, "Init");
    // With one program, 0 is the only valid index; 1 and -1 probe both sides of it.
    EXPECT_FALSE(host->programNameIndexed(1, name));
    EXPECT_FALSE(host->programNameIndexed(-1, name));
    EXPECT_EQ(host->program(), 0);

    struct Case { const char* text; intptr_t answer; };
    // The answers follow the VST convention: 1 is yes, -1 is a definite no, 0 is "don't know". The
    // lower-case "receivevstevents" gets 0 because the match is case-sensitive.
    const Case cases[] = {
        {"receiveVstEvents", 1}, {"receiveVstMidiEvent", 1}, {"receiveVstTimeInfo", 1},
        {"sendVstEvents", -1},   {"sendVstMidiEvent", -1},   {"bypass", -1},
        {"offline", -1},         {"receivevstevents", 0},    {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(host->canDo(c.text), c.answer) << c.text;
    EXPECT_EQ(host->dispatch(vst::effCanDo, 0, 0, nullptr), 0);
}

TEST(TessalineInterface, ParameterTextsThroughTheDispatcher)
{
    auto host = loadTessaline();
    ASSERT_TRUE(host);
    struct Case { int32_t index; const char* name; };
    const Case cases[] = {{0, "Preset"}, {7, "S1 Sound"}, {94, "S8 Level"}, {103, "Pick Mode"}, {139, "Cutoff"}};
    for (const Case& c : cases) EXPECT_EQ(host->paramName(c.index), c.name) << c.index;
    EXPECT_EQ(host->paramName(kParameterCount), "");
    // Bad index and null buffer together: the call has to return 0 without writing a text.
    EXPECT_EQ(host->dispatch(vst::effGetParamName, kParameterCount, 0, nullptr), 0);
    EXPECT_EQ(host->findParameter("Pick Mode"), 103);

    EXPECT_TRUE(host->string2parameter(103, "Shuffle"));
    EXPECT_EQ(host->paramDisplay(103), "Shuffle");
    EXPECT_FALSE(host->string2parameter(103, "shuffle"));
    // The refused lower-case text must leave the earlier value in place, so the display is read
    // again after the failure.
    EXPECT_EQ(host->paramDisplay(103), "Shuffle");

    vst::VstParameterProperties properties;
    ASSERT_TRUE(host->parameterProperties(103, properties));
    EXPECT_STREQ(properties.label, "Pick Mode");
    EXPECT_EQ(properties.minInteger, 0);
    EXPECT_EQ(properties.maxInteger, 10);
    EXPECT_FALSE(host->parameterProperties(kParameterCount, properties));
}

TEST(TessalineInterface, StateChunkRoundTrip)
{
    auto host = loadTessaline();
    ASSERT_TRUE(host);
    ASSERT_TRUE(host->string2parameter(103, "Shuffle"));
    const std::vector<uint8_t> chunk = host->getChunk();
    // The size is asserted first because the comparison below reads four bytes from the chunk.
    ASSERT_GE(chunk.size(), 12u);
    EXPECT_EQ(std::memcmp(chunk.data(), "MPCP", 4), 0);
    // Moves the value away from the saved one; otherwise a setChunk that did nothing would pass
    // the check that follows.
    ASSERT_TRUE(host->string2parameter(103, "Random"));
    EXPECT_TRUE(host->setChunk(chunk));
    EXPECT_EQ(host->paramDisplay(103), "Shuffle");
    // The right four-byte tag with only two bytes behind it, six in all, must be refused; the tag
    // alone is not enough.
    EXPECT_FALSE(host->setChunk({'M', 'P', 'C', 'P', 9, 9}));
    EXPECT_FALSE(host->setChunk({}));
    // Neither refused chunk may disturb the state restored before them.
    EXPECT_EQ(host->paramDisplay(103), "Shuffle");
}

TEST(TessalineInterface, ProcessingWithMidiWritesFiniteOutputOfExactlyTheBlockLength)
{
    auto host = loadTessaline();
    ASSERT_TRUE(host);
    // Announces blocks of up to 512 frames; the 300-frame blocks below stay under that limit, as a
    // host is allowed to do.
    host->resume(44100.0, 512);
    host->transport().playing = true;

    // Own buffers with guard zones: the plug-in must write exactly the frames it was given.
    constexpr int kFrames = 300;
    constexpr int kGuard = 64;
    // 12345 is exactly representable as a float, so an untouched guard sample compares equal
    // without a tolerance.
    const float sentinel = 12345.0f;
    std::vector<float> left(kFrames + kGuard, sentinel), right(kFrames + kGuard, sentinel);
    float* outputs[2] = {left.data(), right.data()};
    vst::AEffect* effect = host->effect();

    double energy = 0.0;
    // 150 blocks of 300 frames are 45,000 frames, a little over one second. The notes start in
    // block 0 and are released in block 80, at frame 24,000, so held notes and their release are
    // both rendered.
    for (int block = 0; block < 150; ++block) {
        if (block == 0) {
            host->queueMidi(10, 0x90, 60, 110);
            host->queueMidi(10, 0x90, 64, 100);
            host->queueMidi(200, 0x91, 67, 90);
        }
        // The second data byte holds the upper seven bits: 0x60 << 7 = 12288, above the centre of
        // 8192.
        if (block == 20) host->queueMidi(0, 0xE0, 0x00, 0x60);  // pitch bend up
        if (block == 40) host->queueMidi(5, 0xB0, 1, 100);      // mod wheel
        if (block == 80) {
            host->queueMidi(0, 0x80, 60, 0);
            host->queueMidi(1, 0x90, 64, 0);  // note-on with velocity 0 is a note-off
            host->queueMidi(2, 0x81, 67, 0);
        }
        // Refilled for every block, so a stray write is reported in the block that made it.
        std::fill(left.begin(), left.end(), sentinel);
        std::fill(right.begin(), right.end(), sentinel);
        host->process(0);  // sends the queued events; processes nothing
        effect->processReplacing(effect, nullptr, outputs, kFrames);
        ASSERT_TRUE(allFinite(left.data(), kFrames)) << "block " << block;
        ASSERT_TRUE(allFinite(right.data(), kFrames)) << "block " << block;
        for (int i = kFrames; i < kFrames + kGuard; ++i) {
            ASSERT_EQ(left[size_t(i)], sentinel) << "wrote past the block at " << i;
            ASSERT_EQ(right[size_t(i)], sentinel) << "wrote past the block at " << i;
        }
        // Sums the squares of the left channel over the whole run. The limit of 1.0 over 45,000
        // frames corresponds to an RMS level of about 0.005.
        for (int i = 0; i < kFrames; ++i) energy += double(left[size_t(i)]) * left[size_t(i)];
    }
    EXPECT_GT(energy, 1.0) << "three notes of the first factory preset gave (almost) silence";
}

TEST(TessalineInterface, SurvivesCarelessHosts)
{
    {
        auto host = loadTessaline();  // closed at once, never resumed
        ASSERT_TRUE(host);
    }
    // The remaining steps share this one instance, so each careless call meets whatever state the
    // earlier ones left behind.
    auto host = loadTessaline();
    ASSERT_TRUE(host);
    vst::AEffect* effect = host->effect();

    // Processing before any resume, then zero and negative frame counts.
    host->queueMidi(0, 0x90, 60, 100);
    host->process(256);
    EXPECT_TRUE(allFinite(host->output(0), 256));
    // The array is valid but both channel pointers are null. With 0 or -5 frames no sample may be
    // written, so the pointers must never be followed.
    float* outputs[2] = {nullptr, nullptr};
    effect->processReplacing(effect, nullptr, outputs, 0);
    effect->processReplacing(effect, nullptr, outputs, -5);

    host->resume(48000.0, 128);
    // Null and half-null event lists.
    EXPECT_EQ(host->dispatch(vst::effProcessEvents, 0, 0, nullptr), 1);
    // Two pointer-sized words cover the count and the reserved field, and three more act as event
    // pointers. All start as zero, so the list claims three events and each pointer is null.
    std::vector<intptr_t> storage(2 + 3, 0);
    auto* list = reinterpret_cast<vst::VstEvents*>(storage.data());
    list->numEvents = 3;
    EXPECT_EQ(host->dispatch(vst::effProcessEvents, 0, 0, list), 1);
    // A negative count has to be taken as an empty list; the call still answers 1.
    list->numEvents = -7;
    EXPECT_EQ(host->dispatch(vst::effProcessEvents, 0, 0, list), 1);

    // Offsets far outside the block, and more events than any queue holds.
    host->queueMidi(INT32_MAX, 0x90, 62, 100);
    host->queueMidi(INT32_MIN, 0x90, 65, 100);
    host->queueMidi(-1, 0xB0, 7, 127);
    // Velocity runs from 1 to 127 and never reaches 0, so all 3,000 events are real note-ons,
    // spread over 16 channels and every offset of the 128-frame block.
    for (int i = 0; i < 3000; ++i)
        host->queueMidi(i % 128, uint8_t(0x90 | (i % 16)), uint8_t(i % 128), uint8_t(1 + i % 127));
    host->process(128);
    EXPECT_TRUE(allFinite(host->output(0), 128));
    EXPECT_TRUE(allFinite(host->output(1), 128));
    // Every other status byte, including bytes that are not status bytes at all.
    for (int status = 0; status < 256; ++status) host->queueMidi(0, uint8_t(status), 0x7F, 0x7F);
    // Even passes render a single frame and odd ones the full 128, so the block length changes on
    // every call.
    for (int block = 0; block < 50; ++block) {
        host->process(block % 2 ? 128 : 1);
        ASSERT_TRUE(allFinite(host->output(0), block % 2 ? 128 : 1));
    }

    // Out-of-range parameter calls and texts.
    host->setParameter(-1, 0.5f);
    host->setParameter(kParameterCount, 0.5f);
    EXPECT_EQ(host->getParameter(kParameterCount), 0.0f);
    EXPECT_EQ(host->dispatch(vst::effString2Parameter, 103, 0, nullptr), 0);
    EXPECT_EQ(host->dispatch(vst::effGetParamDisplay, -3, 0, nullptr), 0);
    EXPECT_EQ(host->dispatch(vst::effGetChunk, 0, 0, nullptr), 0);
    // Claims 100 bytes behind a null pointer; the length alone must not lead to a read.
    EXPECT_EQ(host->dispatch(vst::effSetChunk, 0, 100, nullptr), 0);
    EXPECT_EQ(host->dispatch(9999), 0);
    EXPECT_EQ(host->dispatch(-1), 0);

    // Values that are not numbers or out of range end up inside the normalised range.
    const float strange[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 7.0f, -0.5f};
    for (float value : strange) {
        for (int32_t i = 0; i < kParameterCount; ++i) {
            host->setParameter(i, value);
            const float stored = host->getParameter(i);
            // Comparisons with NaN are false, so a stored NaN fails here just as a value outside 0
            // to 1 does.
            ASSERT_TRUE(stored >= 0.0f && stored <= 1.0f) << "parameter " << i << " holds " << stored;
        }
        // Audio is rendered only after all parameters have received the value, which tests the
        // extremes in combination.
        host->process(128);
        ASSERT_TRUE(allFinite(host->output(0), 128));
    }

    // Suspend and resume at another rate in the middle of things.
    host->suspend();
    host->resume(22050.0, 4096);
    // Offset 4000 is valid only because the new block size is 4096; the note starts 96 frames
    // before the block ends.
    host->queueMidi(4000, 0x90, 60, 100);
    host->process(4096);
    EXPECT_TRUE(allFinite(host->output(0), 4096));
}

// The entry point with hosts that give no callback or refuse the version probe.
TEST(TessalineInterface, EntryPointWithoutOrWithARefusingHost)
{
    // Kept mapped, as the development host keeps it: the plug-in carries its own runtime.
    void* library = dlopen(TESSALINE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(library, nullptr) << dlerror();
    void* symbol = dlsym(library, "VSTPluginMain");
    ASSERT_NE(symbol, nullptr);
    using EntryPoint = vst::AEffect* (*)(vst::HostCallback);
    EntryPoint entry;
    // Copying the bytes avoids a cast from an object pointer to a function pointer, which C++
    // supports only conditionally.
    std::memcpy(&entry, &symbol, sizeof(entry));

    vst::AEffect* effect = entry(nullptr);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->magic, vst::kEffectMagic);
    // Without PluginHost the test sends the life-cycle calls itself: mains on before processing
    // and effClose at the end. No sample rate or block size is sent, so the plug-in runs on its
    // defaults.
    effect->dispatcher(effect, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
    std::vector<float> left(64), right(64);
    float* outputs[2] = {left.data(), right.data()};
    effect->processReplacing(effect, nullptr, outputs, 64);  // no host to ask for the time: still works
    EXPECT_TRUE(allFinite(left.data(), 64));
    // effClose ends the effect's life; the pointer must not be used after this.
    effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0f);

    // Captures nothing, so it converts to a plain HostCallback. It answers 0 to every request, the
    // version probe included, and the entry point must then return null.
    auto refusing = [](vst::AEffect*, int32_t, int32_t, intptr_t, void*, float) -> intptr_t { return 0; };
    EXPECT_EQ(entry(refusing), nullptr);
    dlclose(library);
}

} // namespace
} // namespace tessaline
