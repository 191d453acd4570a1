// tessaline-render's argument parser: defaults, values, and every way a command line can be wrong.
#include "RenderOptions.h"

#include <gtest/gtest.h>

namespace tessaline {
namespace {

using Args = std::vector<std::string>;

// One options object goes through each parse here, so a call meets whatever the one before left in
// it. The first call sets demo and the second names --midi, a pair that is refused on one command
// line, so the second passes only if sources from an earlier call do not count.
TEST(RenderOptions, DefaultsAndValues)
{
    RenderOptions options;
    std::string error;
    ASSERT_TRUE(parseRenderOptions({"--demo", "--out", "a.wav"}, options, error)) << error;
    EXPECT_TRUE(options.demo);
    EXPECT_EQ(options.outPath, "a.wav");
    EXPECT_EQ(options.sampleRate, 44100.0);
    EXPECT_EQ(options.blockSize, 512);
    EXPECT_EQ(options.tailSeconds, 2.0);
    EXPECT_EQ(options.format, WavFormat::Float32);
    EXPECT_TRUE(options.pluginPath.empty());

    // The arguments arrive already split, so "Pick Mode=Shuffle" is one string with a space in it
    // and needs no quoting.
    ASSERT_TRUE(parseRenderOptions({"--plugin", "p.so", "--midi", "m.mid", "--out", "o.wav", "--rate", "48000",
                                    "--block", "64", "--tail", "0.5", "--format", "pcm24", "--set", "Cutoff=1000",
                                    "--set", "Pick Mode=Shuffle", "--set", "Name=a=b", "--save-state", "s.bin",
                                    "--load-state", "l.bin", "--progress", "--list", "--wait", "1.5"},
                                   options, error))
        << error;
    EXPECT_EQ(options.pluginPath, "p.so");
    EXPECT_EQ(options.midiPath, "m.mid");
    EXPECT_EQ(options.sampleRate, 48000.0);
    EXPECT_EQ(options.blockSize, 64);
    EXPECT_EQ(options.tailSeconds, 0.5);
    EXPECT_EQ(options.format, WavFormat::Pcm24);
    // Must be an assertion that stops the test, because the next lines index into the vector. The
    // pairs keep command-line order, so index 1 is the second --set.
    ASSERT_EQ(options.sets.size(), 3u);
    EXPECT_EQ(options.sets[1].first, "Pick Mode");
    EXPECT_EQ(options.sets[1].second, "Shuffle");
    EXPECT_EQ(options.sets[2].second, "a=b");  // only the first '=' splits
    EXPECT_EQ(options.saveStatePath, "s.bin");
    EXPECT_EQ(options.loadStatePath, "l.bin");
    EXPECT_TRUE(options.progress && options.list);
    EXPECT_EQ(options.waitSeconds, 1.5);

    ASSERT_TRUE(parseRenderOptions({"--bass", "--out", "b.flac"}, options, error)) << error;
    EXPECT_TRUE(options.bass && options.renders());
    // Listing presets needs no --out, and renders() has to be false although the call before asked
    // for a render.
    ASSERT_TRUE(parseRenderOptions({"--list-presets", "--plugin", "p.so"}, options, error)) << error;
    EXPECT_TRUE(options.listPresets && !options.renders());

    // Listing or saving a state is enough work by itself; an output file is needed only when
    // something is rendered.
    EXPECT_TRUE(parseRenderOptions({"--list"}, options, error));
    EXPECT_TRUE(parseRenderOptions({"--save-state", "x"}, options, error));
    // --help does not end the parsing: an unknown argument after it still makes the whole command
    // line fail.
    EXPECT_TRUE(parseRenderOptions({"--help", "--bogus-after-help-is-still-an-error"}, options, error) == false);
    EXPECT_TRUE(parseRenderOptions({"--help"}, options, error) && options.help);
}

TEST(RenderOptions, BadCommandLinesAreRejectedWithAReason)
{
    // The reason is a fragment to be found in the error text, so the wording around it may change
    // without breaking a case.
    struct Case { Args args; const char* reason; };
    // From the --rate rows on, most outputs are plain "a", which has no extension. Those rows pass
    // only if the bad value is reported ahead of the file kind. The numbers probe different
    // failures: 44100.5 is not whole, 12x has trailing text, 1e9 is a number but too large, and
    // nan must not slip through a range comparison.
    const Case cases[] = {
        {{}, "nothing to do"},
        {{"--frobnicate"}, "unknown argument"},
        {{"--demo"}, "needs --out"},
        {{"--out", "a.wav"}, "needs something to render"},
        {{"--demo", "--midi", "m.mid", "--out", "a.wav"}, "only one of"},
        {{"--demo", "--bass", "--out", "a.wav"}, "only one of"},
        {{"--bass", "--out", "a.mp3"}, ".wav, .flac or .ogg"},
        {{"--demo", "--out", "wav"}, ".wav, .flac or .ogg"},
        {{"--demo", "--out", "take.wav/a"}, ".wav, .flac or .ogg"},
        {{"--list-presets", "--demo", "--out", "a.wav"}, "--list-presets cannot"},
        {{"--list-presets", "--set", "Cutoff=100"}, "--list-presets cannot"},
        {{"--list-presets", "--save-state", "s.bin"}, "--list-presets cannot"},
        {{"--demo", "--out"}, "--out needs a value"},
        {{"--list", "--set", "Cutoff"}, "Name=text"},
        {{"--list", "--set", "=5"}, "Name=text"},
        {{"--demo", "--out", "a", "--rate", "44100.5"}, "--rate"},
        {{"--demo", "--out", "a", "--rate", "100"}, "--rate"},
        {{"--demo", "--out", "a", "--rate", "fast"}, "--rate"},
        {{"--demo", "--out", "a", "--block", "0"}, "--block"},
        {{"--demo", "--out", "a", "--block", "99999"}, "--block"},
        {{"--demo", "--out", "a", "--block", "12x"}, "--block"},
        {{"--demo", "--out", "a", "--tail", "-1"}, "--tail"},
        {{"--demo", "--out", "a", "--tail", "nan"}, "--tail"},
        {{"--demo", "--out", "a", "--tail", "1e9"}, "--tail"},
        {{"--demo", "--out", "a", "--format", "mp3"}, "--format"},
        {{"--demo", "--out", "a", "--wait", "-2"}, "--wait"},
    };
    for (const Case& c : cases) {
        // Fresh objects for each case, so a reason found in the error cannot be left over from the
        // row before.
        RenderOptions options;
        std::string error;
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        EXPECT_FALSE(parseRenderOptions(c.args, options, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(RenderOptions, OutputKindFollowsTheExtensionInAnyCase)
{
    // The extension is what follows the last dot of the last path component: "dir.x/Take.WAV" is a
    // WAV despite the dot in the folder, while "a.flac/b" has none. A bare "flac" without a dot
    // and "a." with nothing after it are both unknown.
    const std::pair<const char*, AudioContainer> cases[] = {
        {"a.wav", AudioContainer::Wav},          {"dir.x/Take.WAV", AudioContainer::Wav},
        {"a.flac", AudioContainer::Flac},        {"a.FLAC", AudioContainer::Flac},
        {"a.ogg", AudioContainer::OggVorbis},    {"a.oga", AudioContainer::OggVorbis},
        {"a.mp3", AudioContainer::Unknown},      {"flac", AudioContainer::Unknown},
        {"a.flac/b", AudioContainer::Unknown},   {"a.", AudioContainer::Unknown},
    };
    for (const auto& [path, container] : cases) EXPECT_EQ(audioContainerForPath(path), container) << path;
}

} // namespace
} // namespace tessaline
