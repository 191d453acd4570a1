// tessaline-render end to end through the test synth: rendering, files, states and failures.
#include "DemoPhrase.h"
#include "PluginHost.h"
#include "RenderTool.h"
#include "Renderer.h"
#include "common/InstalledPlugin.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tessaline {
namespace {

// What one run of the tool leaves behind: its exit code and the full text of its two output
// streams.
struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

// Calls the tool's entry function inside the test process, with string streams in place of the
// console. The running executable is the test itself, so the path of the built tool is handed over
// explicitly.
ToolRun runTool(std::vector<std::string> args)
{
    ToolContext context;
    context.executablePath = TESSALINE_RENDER_PATH;
    std::ostringstream out, err;
    const int code = runRenderTool(args, context, out, err);
    return {code, out.str(), err.str()};
}

// The process id keeps test processes running side by side off each other's files. The same name
// gives the same path again within one process, so a test can call this a second time to remove
// its file.
std::string tempPath(const std::string& name)
{
    return testing::TempDir() + "/render_" + std::to_string(getpid()) + "_" + name;
}

// The info starts zeroed, as libsndfile expects of the format field before a file is opened for
// reading.
struct Wav {
    SF_INFO info{};
    std::vector<float> samples;  // interleaved
};

// Opens whatever kind libsndfile recognises, so FLAC and Ogg files go through here too, and their
// samples arrive as floats. False means the file could not be opened, and the samples are then
// left as they were.
bool readWav(const std::string& path, Wav& wav)
{
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &wav.info);
    if (!file) return false;
    wav.samples.resize(size_t(wav.info.frames) * size_t(wav.info.channels));
    sf_readf_float(file, wav.samples.data(), wav.info.frames);
    sf_close(file);
    return true;
}

// Sum of squares over the frames from fromFrame up to but not including toFrame, all channels
// together. It is not a mean, so it grows with length. The squares are taken in double, where even
// the smallest float does not vanish, so a result of exactly 0.0 means that each sample in the
// range is zero. The range must lie inside the file.
double energy(const Wav& wav, int64_t fromFrame, int64_t toFrame)
{
    double sum = 0.0;
    for (int64_t i = fromFrame * wav.info.channels; i < toFrame * wav.info.channels; ++i)
        sum += double(wav.samples[size_t(i)]) * wav.samples[size_t(i)];
    return sum;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Format 0, 96 ticks per quarter at 120 bpm: a note from 0.5 s to 1.0 s, then one never released until
// the end of the track at 1.5 s.
std::vector<uint8_t> smallMidiFile()
{
    const std::vector<uint8_t> events = {0x60, 0x90, 0x45, 0x64, 0x60, 0x80, 0x45, 0x00, 0x00, 0x90, 0x48, 0x64,
                                         0x60, 0xFF, 0x2F, 0x00};
    // Only the last byte of the track's four-byte length is filled in, so the events must stay
    // within 255 bytes.
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                 'M', 'T', 'r', 'k', 0, 0, 0, uint8_t(events.size())};
    file.insert(file.end(), events.begin(), events.end());
    return file;
}

TEST(RenderTool, DemoRendersAStereoFileOfTheRightLength)
{
    const std::string out = tempPath("demo.wav");
    // Progress is expected on the error stream and the "wrote" line on the normal one, so a script
    // can read the results without the percentages.
    const ToolRun run = runTool({"--plugin", TEST_SYNTH_PATH, "--demo", "--out", out, "--tail", "1", "--progress"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("wrote " + out), std::string::npos);
    EXPECT_NE(run.err.find("rendering 100%"), std::string::npos) << run.err;
    Wav wav;
    ASSERT_TRUE(readWav(out, wav));
    EXPECT_EQ(wav.info.channels, 2);
    EXPECT_EQ(wav.info.samplerate, 44100);
    // No --format was given, so this also checks that the float default reaches the file.
    EXPECT_EQ(wav.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(wav.info.frames, 9 * 44100);  // four bars at 120 bpm and the tail
    EXPECT_GT(energy(wav, 0, 8 * 44100), 100.0);
    EXPECT_EQ(energy(wav, 8 * 44100, 9 * 44100), 0.0);  // the test synth stops at once
    std::remove(out.c_str());
}

TEST(RenderTool, MidiFileRendersAtItsTimesAndHangingNotesStopAtTheEnd)
{
    const std::string mid = tempPath("small.mid");
    const std::string out = tempPath("small.wav");
    writeFile(mid, smallMidiFile());
    // A rate and block size other than the defaults, chosen so that the expected times fall on
    // block edges: 0.5 s is frame 24000, which is 240 blocks of 100, and the end at 1.5 s is frame
    // 72000, or 720 blocks.
    const ToolRun run = runTool({"--plugin", TEST_SYNTH_PATH, "--midi", mid, "--out", out, "--tail", "0.5",
                                 "--rate", "48000", "--block", "100", "--format", "pcm24"});
    ASSERT_EQ(run.code, 0) << run.err;
    Wav wav;
    ASSERT_TRUE(readWav(out, wav));
    EXPECT_EQ(wav.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    EXPECT_EQ(wav.info.samplerate, 48000);
    EXPECT_EQ(wav.info.frames, 96000);  // 1.5 s of music and 0.5 s of tail
    EXPECT_EQ(energy(wav, 0, 24000), 0.0);
    EXPECT_GT(energy(wav, 24000, 24100), 0.0);  // the first note starts at 0.5 s exactly
    EXPECT_GT(energy(wav, 48000, 72000), 0.0);  // the unreleased note
    EXPECT_EQ(energy(wav, 72000, 96000), 0.0);  // all notes off at the end of the file
    std::remove(mid.c_str());
    std::remove(out.c_str());
}

TEST(RenderTool, ListSetAndStateRoundTrip)
{
    const std::string state = tempPath("state.bin");
    // The name is given as "gain" but reported as "Gain", so names match without regard to case.
    // The listing and the state are taken after both settings are applied.
    ToolRun run = runTool({"--plugin", TEST_SYNTH_PATH, "--set", "Wave=Square", "--set", "gain=-12", "--list",
                           "--save-state", state});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("Wave = Square"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Gain = -12.0 dB"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("saved state (12 bytes)"), std::string::npos) << run.out;
    // The listing is one line per parameter after a heading.
    std::istringstream lines(run.out);
    std::string line;
    // Counts lines that begin with a digit, starting again at the heading, so numbered output
    // above the table is left out.
    int rows = 0;
    bool sawWave = false;
    while (std::getline(lines, line)) {
        // rfind with position 0 can match only at the start of the line, which makes it a
        // starts-with test; the other tests use it in the same way.
        if (line.rfind("index", 0) == 0) rows = 0;
        else if (rows >= 0 && !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) ++rows;
        // Looks at the row of parameter 1 alone, so the name, the value and the "yes" have to
        // stand on one line and not merely somewhere in the listing.
        if (line.rfind("1 ", 0) == 0)
            sawWave = line.find("Wave") != std::string::npos && line.find("Square") != std::string::npos &&
                      line.find("yes") != std::string::npos;
    }
    EXPECT_EQ(rows, 4);
    EXPECT_TRUE(sawWave);

    // No --set this time: the square wave and the -12 dB have to come out of the saved file.
    run = runTool({"--plugin", TEST_SYNTH_PATH, "--load-state", state, "--list"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("Square"), std::string::npos);
    EXPECT_NE(run.out.find("-12.0"), std::string::npos);
    std::remove(state.c_str());
}

TEST(RenderTool, FailuresGiveOneClearLineAndANonZeroExit)
{
    const std::string garbage = tempPath("garbage.bin");
    // Serves as both a bad MIDI file and a bad plug-in state, as four bytes are too few to be
    // either.
    writeFile(garbage, {'n', 'o', 'p', 'e'});
    const std::string out = tempPath("never.wav");
    // Code 2 is for a command line that does not parse, code 1 for a valid one whose work fails.
    struct Case { std::vector<std::string> args; int code; const char* reason; };
    const Case cases[] = {
        {{"--bogus"}, 2, "unknown argument"},
        {{"--plugin", "/nonexistent.so", "--list"}, 1, "cannot load plug-in"},
        {{"--plugin", TEST_SYNTH_NULL_PATH, "--list"}, 1, "returned no effect"},
        {{"--plugin", TEST_SYNTH_PATH, "--midi", garbage, "--out", out}, 1, "not a Standard MIDI File"},
        {{"--plugin", TEST_SYNTH_PATH, "--midi", "/nonexistent.mid", "--out", out}, 1, "cannot open MIDI file"},
        {{"--plugin", TEST_SYNTH_PATH, "--load-state", garbage, "--list"}, 1, "rejected the state"},
        {{"--plugin", TEST_SYNTH_PATH, "--load-state", "/nonexistent.bin", "--list"}, 1, "cannot open"},
        {{"--plugin", TEST_SYNTH_PATH, "--set", "Volume=3", "--list"}, 1, "no parameter named \"Volume\""},
        {{"--plugin", TEST_SYNTH_PATH, "--set", "Wave=Triangle", "--list"}, 1, "did not accept \"Triangle\""},
        {{"--plugin", TEST_SYNTH_PATH, "--demo", "--out", "/nonexistent/folder/x.wav"}, 1, "cannot write"},
        {{"--plugin", TEST_SYNTH_PATH, "--bass", "--out", "/nonexistent/folder/x.flac"}, 1, "cannot write"},
        {{"--plugin", TEST_SYNTH_PATH, "--list-presets"}, 1, "no parameter named \"Preset\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.code, c.code);
        // The tool's name must be the very first thing on the error stream, so no other output may
        // come before the message.
        EXPECT_EQ(run.err.rfind("tessaline-render: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
    // Both MIDI failures named this output. They must be found before the output is created, or an
    // empty file would be left behind.
    std::ifstream never(out);
    EXPECT_FALSE(never.good());
    std::remove(garbage.c_str());
}

TEST(RenderTool, DefaultPluginIsTheOneBuiltWithTheTool)
{
    // realpath resolves links and ".." parts, so two spellings of one file compare equal. It fails
    // for a path that does not exist, so the assertions also prove that both files are there. The
    // buffers must hold PATH_MAX bytes.
    char found[PATH_MAX], built[PATH_MAX];
    ASSERT_NE(realpath(defaultPluginPath(TESSALINE_RENDER_PATH).c_str(), found), nullptr);
    ASSERT_NE(realpath(TESSALINE_PLUGIN_PATH, built), nullptr);
    EXPECT_STREQ(found, built);
}

TEST(RenderTool, DefaultPluginInAReleasePackageIsTheOneAboveTheToolsFolder)
{
    // Tessaline/Tools/tessaline-render with Tessaline/Tessaline.so, as the x86-64 package lays them out.
    const std::string package = tempPath("package");
    const std::string tools = package + "/Tessaline/Tools";
    // The single quotes keep a temporary folder with spaces in its name as one shell argument.
    ASSERT_EQ(std::system(("mkdir -p '" + tools + "'").c_str()), 0);
    const std::string tool = tools + "/tessaline-render";
    // Has to run before the file is made: with the folder alone the package path must not be
    // chosen, which shows that the lookup tests for the file and does not go by the layout.
    EXPECT_NE(defaultPluginPath(tool), tools + "/../Tessaline.so") << "no plug-in there yet";
    // The temporary stream closes at the end of this statement, so the file is on disk for the
    // next call. Its content is plain text, which is enough because the lookup does not load it.
    std::ofstream(package + "/Tessaline/Tessaline.so") << "plug-in";
    // The expected path keeps its ".." part; the comparison is of the text, not of the resolved
    // file.
    EXPECT_EQ(defaultPluginPath(tool), tools + "/../Tessaline.so");
    ASSERT_EQ(std::system(("rm -rf '" + package + "'").c_str()), 0);
}

TEST(RenderTool, TessalineByDefaultListsRendersAndKeepsItsState)
{
    const std::string state = tempPath("tessaline.state");
    // No --plugin, so the tool finds the plug-in from its own path, as it would for a user.
    ToolRun run = runTool({"--set", "Pick Mode=Shuffle", "--list", "--save-state", state});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("Pick Mode = Shuffle"), std::string::npos);
    int rows = 0;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) ++rows;
    // One row per parameter, so adding or removing a parameter in the plug-in means changing this
    // number.
    EXPECT_EQ(rows, 328);

    const std::string out = tempPath("tessaline.wav");
    run = runTool({"--load-state", state, "--demo", "--out", out, "--tail", "0.5", "--list"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("Shuffle"), std::string::npos);
    EXPECT_EQ(run.err, "");  // no warning about non-finite samples
    Wav wav;
    ASSERT_TRUE(readWav(out, wav));
    EXPECT_EQ(wav.info.channels, 2);
    // 8 s of phrase and half a second of tail at 44100 Hz: 352800 + 22050 = 374850 frames.
    EXPECT_EQ(wav.info.frames, 8 * 44100 + 22050);
    // Stops at the first bad sample, since one broken voice could otherwise print a failure for
    // thousands of them.
    for (float sample : wav.samples) ASSERT_TRUE(std::isfinite(sample));
    EXPECT_GT(energy(wav, 0, 8 * 44100), 100.0);
    std::remove(out.c_str());
    std::remove(state.c_str());
}

TEST(RenderTool, PresetListingShowsEachPresetWithWhatItChangesFromTheFirstProgram)
{
    const ToolRun run = runTool({"--plugin", TEST_SYNTH_PRESETS_PATH, "--list-presets"});
    ASSERT_EQ(run.code, 0) << run.err;
    // Compared as a whole, so tabs, order and line ends all count. Preset 3 lists Wave again
    // although preset 2 already had Square, because each preset is compared with the first and not
    // with the one before it.
    EXPECT_EQ(run.out, "1\t1 Plain\n"
                       "2\t2 Square\n"
                       "\tWave\tSquare\n"
                       "3\t3 Quiet Square\n"
                       "\tGain\t-12.0 dB\n"
                       "\tWave\tSquare\n");
}

TEST(RenderTool, TessalineListsItsFortyPresets)
{
    const ToolRun run = runTool({"--list-presets"});
    ASSERT_EQ(run.code, 0) << run.err;
    std::istringstream lines(run.out);
    int expected = 1;
    for (std::string line; std::getline(lines, line);) {
        SCOPED_TRACE(line);
        // A leading tab marks a setting of the preset above it; other lines begin a preset and
        // must be numbered without gaps.
        if (line.rfind('\t', 0) == 0) {
            EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2);  // a setting: name and shown value
            continue;
        }
        const std::string number = std::to_string(expected++);
        EXPECT_EQ(line.rfind(number + "\t" + number, 0), 0u);  // the preset's text starts with its number
    }
    // The counter holds the next number to come, so forty presets leave it at 41.
    EXPECT_EQ(expected, 41);
}

// The compressed kinds hold the same render: FLAC the 24-bit samples of a 24-bit WAV (libsndfile rounds the two
// kinds apart by up to one step), Ogg Vorbis close.
TEST(RenderTool, FlacAndOggFilesHoldTheRender)
{
    const std::string wavPath = tempPath("bass24.wav");
    const std::string flacPath = tempPath("bass.flac");
    const std::string oggPath = tempPath("bass.ogg");
    const std::vector<std::string> common = {"--plugin", TEST_SYNTH_PATH, "--bass", "--tail", "1"};
    // The first pair is written out with its type so that the list has one the loop can deduce;
    // the pairs after it convert to it.
    for (const auto& [path, extra] : {std::pair<std::string, std::string>{wavPath, "pcm24"}, {flacPath, "pcm24"},
                                      {oggPath, "float"}}) {
        std::vector<std::string> args = common;
        args.insert(args.end(), {"--out", path, "--format", extra});
        const ToolRun run = runTool(args);
        ASSERT_EQ(run.code, 0) << run.err;
    }
    Wav wav, flac, ogg;
    ASSERT_TRUE(readWav(wavPath, wav));
    ASSERT_TRUE(readWav(flacPath, flac));
    ASSERT_TRUE(readWav(oggPath, ogg));
    EXPECT_EQ(flac.info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    EXPECT_EQ(ogg.info.format, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    EXPECT_EQ(flac.info.frames, 9 * 44100);
    EXPECT_EQ(ogg.info.frames, 9 * 44100);
    // The loop below indexes both vectors with one counter, so unequal lengths must stop the test
    // here.
    ASSERT_EQ(flac.samples.size(), wav.samples.size());
    // The largest gap in 24-bit steps. Full scale is 2^23 = 8388608 steps, so a difference of
    // 1/8388608 counts as 1.0. The limit of 1.01 allows that one step and a little float rounding.
    float largestStep = 0.0f;
    for (size_t i = 0; i < wav.samples.size(); ++i)
        largestStep = std::max(largestStep, std::fabs(flac.samples[i] - wav.samples[i]) * float(1 << 23));
    EXPECT_LE(largestStep, 1.01f);
    EXPECT_GT(energy(wav, 0, 8 * 44100), 100.0);
    const double rendered = energy(wav, 0, 9 * 44100);
    // Vorbis does not keep exact samples, so the error is judged by its energy over the whole
    // render and not sample by sample.
    double difference = 0.0;
    for (size_t i = 0; i < wav.samples.size(); ++i)
        difference += double(ogg.samples[i] - wav.samples[i]) * double(ogg.samples[i] - wav.samples[i]);
    EXPECT_LT(difference, rendered * 0.01);  // within 20 dB of the signal's energy
    for (const std::string& path : {wavPath, flacPath, oggPath}) std::remove(path.c_str());
}

TEST(BuiltinPhrases, FourBarsOfWellFormedNotesAndTheBassLineIsLowWithSlides)
{
    for (const bool bass : {false, true}) {
        SCOPED_TRACE(bass ? "bass" : "demo");
        const MidiFile phrase = bass ? bassPhrase() : demoPhrase();
        EXPECT_DOUBLE_EQ(phrase.lengthSeconds, 8.0);
        // Open notes per key. A strike must find 0 and a release must return to 0, so a key may
        // not be struck again while it is held. A message that is not a note-on is taken for a
        // release, so the phrases may hold nothing but notes.
        int sounding[128] = {};
        int lowest = 127, highest = 0, mostAtOnce = 0, atOnce = 0;
        double last = 0.0;
        for (const MidiMessage& message : phrase.messages) {
            EXPECT_GE(message.seconds, last);
            EXPECT_LE(message.seconds, phrase.lengthSeconds);
            last = message.seconds;
            // The mask drops the channel in the low four bits: 0x93 and 0x90 are both note-ons.
            const bool on = (message.status & 0xF0) == 0x90;
            if (on) {
                EXPECT_EQ(sounding[message.data1]++, 0) << "note " << int(message.data1) << " struck twice";
                lowest = std::min(lowest, int(message.data1));
                highest = std::max(highest, int(message.data1));
                mostAtOnce = std::max(mostAtOnce, ++atOnce);
            } else {
                EXPECT_EQ(--sounding[message.data1], 0) << "note " << int(message.data1) << " released unstruck";
                --atOnce;
            }
        }
        // Each strike adds one and each release takes one away, so anything but 0 is a note left
        // hanging.
        EXPECT_EQ(atOnce, 0);
        if (bass) {
            EXPECT_LE(highest, 48);      // C2 and below
            EXPECT_GE(lowest, 24);
            // Exactly two: 1 would mean that no notes overlap and so no slides, 3 that the line
            // has become a chord.
            EXPECT_EQ(mostAtOnce, 2);    // a line of single notes, overlapping where it slides
        } else {
            EXPECT_GE(mostAtOnce, 4);    // chords
        }
    }
}

TEST(Renderer, CutsBlocksAtTempoChangesAndFollowsTheTempoMap)
{
    std::string error;
    auto host = PluginHost::load(TEST_SYNTH_PATH, error);
    ASSERT_TRUE(host) << error;
    host->resume(44100.0, 512);
    MidiFile sequence;
    // The second tempo starts at 0.25 s, which is frame 11025. Blocks of 512 miss it, as 21 of
    // them end at 10752, so the renderer has to cut a block of at most 273 frames for one to start
    // there.
    sequence.tempoChanges = {{0.0, 0, 120.0}, {0.25, 0, 150.0}};
    sequence.timeSignatures = {{0.0, 0, 3, 4}};
    sequence.lengthSeconds = 0.5;
    std::vector<int64_t> blockStarts;
    int64_t position = 0;
    const bool rendered = renderSequence(
        *host, sequence, 0.0,
        [&](const float* const*, int channels, int frames, std::string&) {
            EXPECT_EQ(channels, 2);
            EXPECT_LE(frames, 512);
            blockStarts.push_back(position);
            position += frames;
            return true;
        },
        nullptr, error);
    ASSERT_TRUE(rendered) << error;
    // Cutting blocks must not lose or repeat frames: 0.5 s without a tail is 22050 in all.
    EXPECT_EQ(position, 22050);
    EXPECT_NE(std::find(blockStarts.begin(), blockStarts.end(), 11025), blockStarts.end());
    EXPECT_FLOAT_EQ(host->getParameter(2), 0.5f);  // the synth saw 150 bpm
    EXPECT_EQ(host->transport().timeSigNumerator, 3);
    // Beats add up per tempo: 0.25 s at 120 bpm is 0.5 and 0.25 s at 150 bpm is 0.625, so the end
    // is at 1.125. Using one tempo throughout would give 1.0 or 1.25.
    EXPECT_NEAR(host->transport().ppqPosition, 0.25 * 2.0 + 0.25 * 2.5, 1e-9);
}

TEST(Renderer, RefusesAbsurdLengthsAndStopsWhenTheSinkFails)
{
    std::string error;
    auto host = PluginHost::load(TEST_SYNTH_PATH, error);
    ASSERT_TRUE(host) << error;
    host->resume(44100.0, 512);
    MidiFile sequence = demoPhrase();
    // A sink that fails on its first block, with a text of its own that the renderer must pass on
    // unchanged.
    auto sink = [](const float* const*, int, int, std::string& sinkError) {
        sinkError = "disk full";
        return false;
    };
    EXPECT_FALSE(renderSequence(*host, sequence, 0.0, sink, nullptr, error));
    EXPECT_EQ(error, "disk full");
    // Far longer than a render may be. The same failing sink is used and the error still says
    // "disk full" from before, so finding "limit" shows that the length was refused and the text
    // replaced.
    sequence.lengthSeconds = 4000.0;
    EXPECT_FALSE(renderSequence(*host, sequence, 0.0, sink, nullptr, error));
    EXPECT_NE(error.find("limit"), std::string::npos);
}

} // namespace
} // namespace tessaline

namespace tessaline {
namespace {

// Tessaline installed with one sample file, a silent one, as library entry 49 (category "Other", root 60): with only
// slot 1 on and the file in it, a render is silent, while any built-in sound the slot held before would sound.
struct SilentFileInstall {
    test::InstalledPlugin installed;
    std::string file;

    // The install comes first because it fills in the samples folder that the other paths are
    // built from. The index line gives file name, category and root note, separated by tabs.
    SilentFileInstall()
    {
        test::installPlugin(installed, TESSALINE_PLUGIN_PATH);
        file = installed.samplesFolder + "/quiet.wav";
        test::writeFile(file, test::toneWave(0.0, 0.7));
        const std::string index = "quiet.wav\tOther\t60\n";
        test::writeFile(installed.samplesFolder + "/tessaline_index.txt", std::vector<uint8_t>(index.begin(), index.end()));
    }

    // Order matters, since settings apply one after the other: the preset goes first because it
    // changes other parameters and would undo what came before it. Slot 1 gets its sound before it
    // is switched on. The sound is passed as text, such as "49".
    std::vector<std::string> slotOneOnly(const std::string& sound) const
    {
        std::vector<std::string> args = {"--plugin", installed.pluginPath, "--set", "Preset=1"};
        for (int slot = 2; slot <= 8; ++slot) args.insert(args.end(), {"--set", "S" + std::to_string(slot) + " On=Off"});
        args.insert(args.end(), {"--set", "S1 Sound=" + sound, "--set", "S1 On=On"});
        return args;
    }
};

// Gives the first line with the name between two spaces. Table rows have their index in front of
// the name, so they match, while a "Name = value" report that starts with the name does not. An
// empty result makes the caller's search fail and print the listing.
std::string listedDisplay(const std::string& listing, const std::string& name)
{
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);)
        if (line.find(" " + name + " ") != std::string::npos) return line;
    return {};
}

TEST(RenderTool, FileSlotRendersTheFileWithoutWaitingAndTheStateHoldsItsPath)
{
    const SilentFileInstall install;
    // A constructor cannot use the assertions that leave a test, so a failed install is caught
    // here.
    ASSERT_FALSE(install.installed.pluginPath.empty());
    const std::string state = tempPath("file-slot.state");
    const std::string out = tempPath("file-slot.wav");
    std::vector<std::string> args = install.slotOneOnly("49");
    // No --wait is passed, so the file has to be ready by the time the render begins.
    args.insert(args.end(), {"--list", "--save-state", state, "--demo", "--out", out, "--tail", "0.5"});
    const ToolRun run = runTool(args);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("S1 Sound = quiet"), std::string::npos) << run.out;
    EXPECT_NE(listedDisplay(run.out, "S1 Info").find("0.7s  Other"), std::string::npos) << run.out;
    Wav wav;
    ASSERT_TRUE(readWav(out, wav));
    EXPECT_EQ(energy(wav, 0, wav.info.frames), 0.0) << "the slot played another sound than its file";
    std::vector<uint8_t> saved;
    std::string error;
    ASSERT_TRUE(readBinaryFile(state, saved, error)) << error;
    // Built from iterators, the string keeps the zero bytes of a binary state, so the search
    // covers all of it.
    EXPECT_NE(std::string(saved.begin(), saved.end()).find(install.file), std::string::npos);

    // The same slots with a built-in sound do sound: the silence above is the file's.
    std::vector<std::string> builtin = install.slotOneOnly("1");
    builtin.insert(builtin.end(), {"--demo", "--out", out, "--tail", "0.5"});
    ASSERT_EQ(runTool(builtin).code, 0);
    ASSERT_TRUE(readWav(out, wav));
    EXPECT_GT(energy(wav, 0, wav.info.frames), 1.0);
    std::remove(out.c_str());
    std::remove(state.c_str());
}

// Settings apply in order, and the report is compared with what the plug-in shows, not with what
// was typed: "off" comes back as "Off", and a preset's name alone comes back with its number.
// Values beyond a range are limited with a warning and the run still succeeds.
TEST(RenderTool, SetTakesShownTextsAndWarnsAboutLimitedValues)
{
    struct Case {
        std::vector<std::string> sets;
        const char* shown;
        const char* warning;  // "" for none
    };
    const Case cases[] = {
        {{"S1 On=Off"}, "S1 On = Off", ""},
        {{"S1 On=off"}, "S1 On = Off", ""},
        {{"Preset=Slushwave Dream"}, "Preset = 4 Slushwave Dream", ""},
        {{"Preset=99"}, "Preset = 40 ", "warning: Preset: asked for 99, the plug-in shows 40 "},
        {{"Cutoff=99999"}, "Cutoff = 18000", "warning: Cutoff: asked for 99999"},
        {{"Cutoff=1200", "Preset=2"}, "Preset = 2 ", ""},  // the preset moves the cutoff: no warning for that
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sets.back());
        std::vector<std::string> args;
        for (const std::string& set : c.sets) args.insert(args.end(), {"--set", set});
        // Gives the run something to do without rendering; the file's content is not looked at.
        args.insert(args.end(), {"--save-state", tempPath("unused.state")});
        const ToolRun run = runTool(args);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out;
        // No warning expected means that the error stream must be completely empty, so stray
        // output of another kind fails the case too.
        if (*c.warning == '\0') EXPECT_EQ(run.err, "");
        else EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
    }
    // A text that matches no choice has no nearest value to fall back on, so it ends the run with
    // code 1 where a number out of range only gets a warning.
    const ToolRun refused = runTool({"--set", "S1 On=Maybe", "--save-state", tempPath("unused.state")});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("did not accept \"Maybe\""), std::string::npos) << refused.err;
    std::remove(tempPath("unused.state").c_str());
}

// Debian's Dragonfly reverbs are DPF builds: their only entry point is `main`, and they are effects.
constexpr const char* kMainOnlyEffect = "/usr/lib/lxvst/DragonflyEarlyReflections-vst.so";

TEST(RenderTool, AnEffectExportingOnlyMainRendersAGivenInput)
{
    // A missing plug-in fails the test instead of skipping it, so a machine without the package
    // cannot pass unnoticed.
    ASSERT_EQ(access(kMainOnlyEffect, R_OK), 0) << kMainOnlyEffect << " is missing: scripts/setup.sh installs it";
    // A click at 0.1 s in 0.5 s of silence, at 48 kHz.
    const std::string in = tempPath("click.wav");
    {
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open(in.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        std::vector<float> samples(24000, 0.0f);
        samples[4800] = 0.9f;
        // The count is in frames, which equals the number of samples because the file is mono.
        // Closing it before the run writes out the data and the final header.
        sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
        sf_close(file);
    }
    const std::string out = tempPath("reflections.wav");
    const ToolRun run = runTool({"--plugin", kMainOnlyEffect, "--input", in, "--out", out, "--tail", "0.5"});
    ASSERT_EQ(run.code, 0) << run.err;
    Wav wav;
    ASSERT_TRUE(readWav(out, wav));
    EXPECT_EQ(wav.info.samplerate, 48000);  // the input's rate
    EXPECT_EQ(wav.info.frames, 48000);      // the input and the tail
    // Stops 100 frames short of the click, and allows a tiny amount instead of exact silence
    // because a real effect is running.
    EXPECT_LT(energy(wav, 0, 4700), 1e-12);  // nothing before the click
    EXPECT_GT(energy(wav, 4800, 24000), 1e-4);  // the click and its reflections
    const ToolRun noInputs = runTool({"--plugin", TEST_SYNTH_PATH, "--input", in, "--out", out});
    EXPECT_EQ(noInputs.code, 1);
    EXPECT_NE(noInputs.err.find("no inputs"), std::string::npos) << noInputs.err;
    // 44100 is also the parser's default, yet naming it is refused while leaving it out above took
    // the input's 48000. The tool therefore has to tell a given rate from the default, and it does
    // not resample.
    const ToolRun otherRate = runTool({"--plugin", kMainOnlyEffect, "--input", in, "--rate", "44100", "--out", out});
    EXPECT_EQ(otherRate.code, 1);
    EXPECT_NE(otherRate.err.find("48000 Hz"), std::string::npos) << otherRate.err;
    std::remove(in.c_str());
    std::remove(out.c_str());
}

} // namespace
} // namespace tessaline
