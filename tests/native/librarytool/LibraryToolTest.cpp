// tessaline-library against the built plug-in: a fixture folder listed by the tool must be what the plug-in
// shows through its VST interface, an index written by the tool and edited by hand must be what both see next,
// and play must sound the file at the note asked for.
#include "DetectCommand.h"
#include "IndexWriter.h"
#include "LibraryReport.h"
#include "LibraryTool.h"
#include "PluginHost.h"
#include "common/Eventually.h"
#include "common/TempTree.h"
#include "library/CategoryList.h"
#include "library/NoteNames.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

namespace tessaline {
namespace {

using test::TempTree;

constexpr double kRate = 44100.0;

// A sample file written by libsndfile: a sine at hz (0 for silence), seconds long, in the given format.
void writeTone(const std::string& path, double hz, double seconds, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    SF_INFO info{};
    info.samplerate = int(kRate);
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path;
    std::vector<float> frames(size_t(seconds * kRate));
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = float(0.5 * std::sin(2.0 * M_PI * hz * double(i) / kRate));
    sf_writef_float(file, frames.data(), sf_count_t(frames.size()));
    sf_close(file);
}

// A 16-bit mono file of the given samples.
void writeSamples(const std::string& path, const std::vector<float>& frames)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    SF_INFO info{};
    info.samplerate = int(kRate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path;
    sf_writef_float(file, frames.data(), sf_count_t(frames.size()));
    sf_close(file);
}

// A low brass-like tone: a weak fundamental under strong harmonics, one second at kRate.
std::vector<float> weakFundamental(double hz)
{
    std::vector<float> frames(static_cast<size_t>(kRate));
    const double amplitudes[] = {0.08, 0.5, 0.35, 0.3, 0.2, 0.1};
    for (size_t i = 0; i < frames.size(); ++i) {
        double v = 0.0;
        for (size_t h = 0; h < std::size(amplitudes); ++h)
            v += amplitudes[h] * std::sin(2.0 * M_PI * hz * double(h + 1) * double(i) / kRate);
        frames[i] = float(0.5 * v);
    }
    return frames;
}

std::vector<float> noise(double seconds)
{
    std::vector<float> frames(size_t(seconds * kRate));
    uint32_t state = 99;
    for (float& v : frames) {
        state = state * 1664525u + 1013904223u;
        v = float((double(state >> 8) / double(1u << 24) - 0.5) * 0.6);
    }
    return frames;
}

// One file of the fixture, and what the instrument must make of it as a "My Samples" root.
struct FixtureFile {
    const char* relPath;
    double hz;        // 0: silence
    double seconds;
    const char* category;
    CategoryRule categoryRule;
    bool loads;
    RootRule rootRule;
    float root;
};

const FixtureFile kFixture[] = {
    {"Keys/Rhodes C3.wav", 130.8128, 1.0, "Keys", CategoryRule::TopFolder, true, RootRule::Detection, 48},
    {"Vocal Bass Hook.wav", 220.0, 1.0, "Vocal", CategoryRule::FileName, true, RootRule::Detection, 57},
    {"Cinematic/Risers/Big One.wav", 0.0, 0.5, "FX", CategoryRule::FolderPath, true, RootRule::Fallback, 60},
    {"Misc/Thing.wav", 261.6256, 1.0, "Other", CategoryRule::Other, true, RootRule::Detection, 60},
    {"Pad Am.wav", 0.0, 0.5, "Pad", CategoryRule::FileName, true, RootRule::NameKey, 69},
    {"Lead Override.wav", 440.0, 1.0, "Bass", CategoryRule::IndexFile, true, RootRule::IndexFile, 40},
    {"broken.wav", -1, 0, "Other", CategoryRule::Other, false, RootRule::Fallback, 0},
    {"short.wav", 440.0, 32 / kRate, "Other", CategoryRule::Other, false, RootRule::Fallback, 0},
    {"double.wav", 440.0, 0.1, "Other", CategoryRule::Other, false, RootRule::Fallback, 0},
};

// Writes the fixture into folder: the files above, a line of an index file, and names the scan passes over.
void writeFixture(const TempTree& tree, const std::string& folder)
{
    for (const FixtureFile& file : kFixture) {
        const std::string path = tree.path(folder + "/" + file.relPath);
        if (file.hz < 0) tree.file(folder + "/" + file.relPath, std::string("not a sound at all"));
        else if (std::string(file.relPath) == "double.wav")
            writeTone(path, file.hz, file.seconds, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
        else writeTone(path, file.hz, file.seconds);
    }
    tree.file(folder + "/tessaline_index.txt", std::string("# by hand\nlead override.WAV\tbass\t40\n"));
    tree.file(folder + "/.hidden.wav", std::string("x"));
    tree.file(folder + "/readme.txt", std::string("x"));
    tree.fifo(folder + "/pipe.wav");
    writeTone(tree.path(folder + "/a/b/c/d/e/f/g/deep.wav"), 440.0, 0.1);
}

const FileReport* findFile(const FolderReport& report, const std::string& relPath)
{
    for (const FileReport& file : report.files)
        if (file.relPath == relPath) return &file;
    return nullptr;
}

// The plug-in copied into "VST2 Plugins/Tessaline" of a user root, so that each test gets its own copy and
// its own data folder.
struct Installation {
    TempTree tree;
    std::string samples = "VST2 Plugins/Tessaline/Content/Samples";

    Installation()
    {
        ::unsetenv("MPC_PLUGIN_FOLDER");
        tree.folder("VST2 Plugins/Tessaline");
        std::filesystem::copy_file(TESSALINE_PLUGIN_PATH, tree.path("VST2 Plugins/Tessaline/Tessaline.so"));
    }

    std::unique_ptr<PluginHost> load() const
    {
        std::string error;
        auto host = PluginHost::load(tree.path("VST2 Plugins/Tessaline/Tessaline.so"), error);
        EXPECT_TRUE(host) << error;
        return host;
    }
};

bool eventually(const std::function<bool()>& condition) { return test::eventually(condition, 20.0); }

void setText(PluginHost& host, const std::string& name, const std::string& text)
{
    const int32_t index = host.findParameter(name);
    ASSERT_GE(index, 0) << name;
    ASSERT_TRUE(host.string2parameter(index, text)) << name << " = " << text;
}

std::string shown(PluginHost& host, const std::string& name) { return host.paramDisplay(host.findParameter(name)); }

// What slot 1 shows for entry `number`: its sound text and its info text once the worker has served it. Slot 2
// loads a known good entry after it in the same order, so once slot 2 shows it, slot 1 has been served too.
std::pair<std::string, std::string> slotTexts(PluginHost& host, int32_t number, int32_t goodNumber)
{
    setText(host, "S1 Sound", "0");
    setText(host, "S2 Sound", "0");
    EXPECT_TRUE(eventually([&] { return shown(host, "S1 Info") == "-" && shown(host, "S2 Info") == "-"; }));
    setText(host, "S1 Sound", std::to_string(number));
    setText(host, "S2 Sound", std::to_string(goodNumber));
    EXPECT_TRUE(eventually([&] { return shown(host, "S2 Info") != "-"; })) << "entry " << goodNumber;
    return {shown(host, "S1 Sound"), shown(host, "S1 Info")};
}

// The plug-in's info text for a file, from the tool's report: root, "?" when guessed, length, category; a file
// that does not load says so, with its name.
std::string infoTextOf(const FileReport& file)
{
    if (!file.loaded) {
        const std::string name = file.relPath.substr(file.relPath.rfind('/') + 1);
        return "Unreadable: " + name.substr(0, name.rfind('.'));
    }
    char text[64];
    std::snprintf(text, sizeof text, "%s%s  %.1fs  %s", noteName(file.rootNote).c_str(), file.rootKnown ? "" : "?",
                  double(file.frames) / file.sampleRate, kCategoryNames[file.entry.category]);
    return text;
}

// Every entry the tool lists shows in the plug-in with the same number, name, root, length and category, and
// the plug-in's library ends where the tool's listing does.
void expectPluginShows(const Installation& installation, const FolderReport& report)
{
    auto host = installation.load();
    ASSERT_TRUE(host);
    host->resume(kRate, 512);
    setText(*host, "S1 Category", "Any");
    setText(*host, "S2 Category", "Any");
    int32_t good = 0;
    for (const FileReport& file : report.files)
        if (file.loaded && good == 0) good = file.number;
    ASSERT_NE(good, 0);
    setText(*host, "S3 Sound", "4095");
    ASSERT_TRUE(eventually([&] { return shown(*host, "S3 Sound") != "Scanning..."; }));

    for (const FileReport& file : report.files) {
        const std::string name = report.pool ? file.entry.name + " (" + report.source + ")" : file.entry.name;
        const auto [sound, info] = slotTexts(*host, file.number, good);
        EXPECT_EQ(sound, name) << file.relPath;
        EXPECT_EQ(info, infoTextOf(file)) << file.relPath;
    }
    setText(*host, "S3 Sound", std::to_string(report.files.back().number + 1));
    EXPECT_EQ(shown(*host, "S3 Sound"), "-") << "the plug-in lists more than the tool";
}

TEST(LibraryTool, ListingOfEachRuleAndBadFileMatchesThePlugin)
{
    Installation installation;
    writeFixture(installation.tree, installation.samples);
    const FolderReport report = reportFolder(installation.tree.path(installation.samples), false);

    ASSERT_EQ(report.files.size(), std::size(kFixture));
    for (const FixtureFile& expected : kFixture) {
        SCOPED_TRACE(expected.relPath);
        const FileReport* file = findFile(report, expected.relPath);
        ASSERT_NE(file, nullptr);
        EXPECT_STREQ(kCategoryNames[file->entry.category], expected.category);
        EXPECT_EQ(file->categoryRule, expected.categoryRule);
        EXPECT_EQ(file->loaded, expected.loads);
        if (!expected.loads) continue;
        EXPECT_EQ(file->load.rule, expected.rootRule);
        EXPECT_NEAR(file->rootNote, expected.root, 0.1);
        EXPECT_EQ(file->rootKnown, expected.rootRule != RootRule::Fallback);
    }
    EXPECT_EQ(loadProblemText(findFile(report, "broken.wav")->load), "not a RIFF WAVE file");
    EXPECT_EQ(loadProblemText(findFile(report, "short.wav")->load), "shorter than 64 frames");
    EXPECT_EQ(findFile(report, "double.wav")->load.problem, WaveProblem::UnsupportedFormat);

    std::map<std::string, ScanSkip> skipped;
    for (const SkippedName& name : report.skipped) skipped[name.relPath] = name.reason;
    const std::map<std::string, ScanSkip> expectedSkips = {
        {".hidden.wav", ScanSkip::Hidden}, {"readme.txt", ScanSkip::NotWave}, {"pipe.wav", ScanSkip::NotFile},
        {"a/b/c/d/e/f/g", ScanSkip::TooDeep}};
    EXPECT_EQ(skipped, expectedSkips);

    expectPluginShows(installation, report);
}

TEST(LibraryTool, PoolListingMatchesThePlugin)
{
    Installation installation;
    writeFixture(installation.tree, "Pack_[ProjectData]");
    const FolderReport report = reportFolder(installation.tree.path("Pack_[ProjectData]"), true);
    EXPECT_EQ(report.source, "Pool: Pack");
    // In a pool the top folder has no say: the file name decides.
    EXPECT_EQ(findFile(report, "Keys/Rhodes C3.wav")->categoryRule, CategoryRule::FileName);
    expectPluginShows(installation, report);
}

struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

ToolRun runTool(const std::vector<std::string>& args)
{
    ToolContext context;
    context.executablePath = TESSALINE_LIBRARY_PATH;
    std::ostringstream out, err;
    const int code = runLibraryTool(args, context, out, err);
    return {code, out.str(), err.str()};
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void replaceLine(const std::string& path, const std::string& from, const std::string& to)
{
    std::string text = readText(path);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(LibraryTool, IndexEditedByHandIsWhatTheNextScanAndThePluginSee)
{
    Installation installation;
    writeFixture(installation.tree, installation.samples);
    const std::string folder = installation.tree.path(installation.samples);
    const std::string index = folder + "/tessaline_index.txt";
    const FolderReport first = reportFolder(folder, false);

    ToolRun run = runTool({"index", folder});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string written = readText(index);
    EXPECT_EQ(written.rfind("# by hand\nlead override.WAV\tbass\t40\n", 0), 0u) << "the person's lines come first, unchanged";
    EXPECT_EQ(written.find("Lead Override.wav"), std::string::npos) << "a file the index names gets no second line";
    EXPECT_NE(written.find("Cinematic/Risers/Big One.wav\tFX\t-\n"), std::string::npos) << "an unknown root stays open";

    // Written as decided, the index changes nothing the instrument decides.
    const FolderReport pinned = reportFolder(folder, false);
    for (const FileReport& file : pinned.files) {
        const FileReport* before = findFile(first, file.relPath);
        ASSERT_NE(before, nullptr);
        EXPECT_EQ(file.entry.category, before->entry.category) << file.relPath;
        EXPECT_EQ(file.rootNote, before->rootNote) << file.relPath;
        EXPECT_EQ(file.rootKnown, before->rootKnown) << file.relPath;
    }

    // A person fixes a category and a root, and adds a comment; a second run keeps all of it and adds nothing.
    replaceLine(index, "Misc/Thing.wav\tOther\t", "Misc/Thing.wav\tBrass\t");
    replaceLine(index, "Keys/Rhodes C3.wav\tKeys\t", "# an octave up\nKeys/Rhodes C3.wav\tKeys\t60\n#");
    const std::string edited = readText(index);
    run = runTool({"index", folder});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(readText(index), edited);

    const FolderReport next = reportFolder(folder, false);
    const FileReport* thing = findFile(next, "Misc/Thing.wav");
    EXPECT_STREQ(kCategoryNames[thing->entry.category], "Brass");
    EXPECT_EQ(thing->categoryRule, CategoryRule::IndexFile);
    const FileReport* rhodes = findFile(next, "Keys/Rhodes C3.wav");
    EXPECT_EQ(rhodes->rootNote, 60.0f);
    EXPECT_EQ(rhodes->load.rule, RootRule::IndexFile);
    expectPluginShows(installation, next);
}

TEST(LibraryTool, CheckReportsLinesThatDoNothing)
{
    TempTree tree;
    writeTone(tree.path("pack/Bass C2.wav"), 65.4064, 0.5);
    tree.file("pack/tessaline_index.txt", std::string("# fine\r\nbass c2.wav\tBass\t36\r\n"));
    ToolRun run = runTool({"index", tree.path("pack"), "--check"});
    EXPECT_EQ(run.code, 0) << run.out;

    tree.file("pack/tessaline_index.txt",
              std::string("Bass C2.wav\tDrums\tlow\nGone.wav\tBass\t36\nKeys\\Rhodes.wav\tKeys\t60\ntwo\tfields\n"));
    run = runTool({"index", tree.path("pack"), "--check"});
    EXPECT_EQ(run.code, 1);
    for (const char* expected : {"line 1: \"Drums\" is not a category", "line 1: \"low\" is not a root note",
                                 "line 2: matches no file", "line 3: matches no file", "line 4: fewer than three"})
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    EXPECT_EQ(run.out.find("line 1: matches"), std::string::npos) << run.out;
}

TEST(LibraryTool, IndexLinesThatCouldNotReadBackAreNotWritten)
{
    TempTree tree;
    for (const char* name : {"pack/#1 Kick.wav", "pack/Tab\there.wav", "pack/Case.wav", "pack/CASE.wav"})
        writeTone(tree.path(name), 0.0, 0.1);
    const ToolRun run = runTool({"index", tree.path("pack")});
    ASSERT_EQ(run.code, 0) << run.err;
    for (const char* expected : {"no line for #1 Kick.wav", "no line for Tab\there.wav", "no line for Case.wav"})
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    const std::string written = readText(tree.path("pack/tessaline_index.txt"));
    EXPECT_NE(written.find("CASE.wav\tOther\t-\n"), std::string::npos) << written;
}

// The files of a folder for index --detect, and the root the instrument must use afterwards.
struct DetectFile {
    const char* relPath;
    double hz;            // > 0: a weak-fundamental tone; 0: noise
    bool written;         // index --detect writes a root for it
    float rootAfter;      // the root the instrument then uses (0: not checked)
    RootRule ruleAfter;
    const char* category; // decided by the names, as before
};

const DetectFile kDetectFiles[] = {
    // 32.70 Hz is MIDI 24: the instrument's own rules raise its detection to 36 outside "Bass".
    {"Brass/Tuba C1.wav", 32.7032, true, 24.0f, RootRule::IndexFile, "Brass"},
    {"Keys/Rhodes C3.wav", 130.8128, true, 48.0f, RootRule::IndexFile, "Keys"},
    {"Bass/Low A.wav", 27.5, true, 21.0f, RootRule::IndexFile, "Bass"},
    {"FX/Noise.wav", 0.0, false, 0.0f, RootRule::Fallback, "FX"},
};

void writeDetectFolder(const TempTree& tree, const std::string& folder)
{
    for (const DetectFile& file : kDetectFiles)
        writeSamples(tree.path(folder + "/" + file.relPath), file.hz > 0 ? weakFundamental(file.hz) : noise(1.0));
    tree.file(folder + "/broken.wav", std::string("not a sound"));
}

// The root field of the line the index holds for relPath, or "" when it has none.
std::string rootFieldOf(const std::string& index, const std::string& relPath)
{
    const size_t at = index.find("\n" + relPath + "\t");
    if (at == std::string::npos) return "";
    const size_t end = index.find_first_of("\r\n", at + 1);
    const std::string line = index.substr(at + 1, end - at - 1);
    return line.substr(line.rfind('\t') + 1);
}

TEST(LibraryTool, DetectWritesMeasuredRootsIntoAFreshFolder)
{
    Installation installation;
    writeDetectFolder(installation.tree, installation.samples);
    const std::string folder = installation.tree.path(installation.samples);
    const std::string index = folder + "/tessaline_index.txt";
    const FolderReport before = reportFolder(folder, false);
    EXPECT_NEAR(findFile(before, "Brass/Tuba C1.wav")->rootNote, 36.0f, 0.1) << "the instrument alone raises the low C";

    // A dry run prints the lines and writes nothing.
    ToolRun run = runTool({"index", folder, "--detect", "--dry-run"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_FALSE(std::filesystem::exists(index));
    EXPECT_NE(run.out.find("Brass/Tuba C1.wav\t\t24.00\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("would add to " + index + ": 3 roots added, 1 files left"), std::string::npos) << run.out;

    run = runTool({"index", folder, "--detect"});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string written = readText(index);
    EXPECT_EQ(written.rfind("# Tessaline library index", 0), 0u) << written;
    for (const DetectFile& file : kDetectFiles) {
        SCOPED_TRACE(file.relPath);
        const std::string root = rootFieldOf(written, file.relPath);
        if (!file.written) {
            EXPECT_EQ(root, "");
            continue;
        }
        // The line has an empty category and the root with two decimals.
        EXPECT_NE(written.find("\n" + std::string(file.relPath) + "\t\t" + root + "\n"), std::string::npos);
        EXPECT_EQ(root.size() - root.find('.'), 3u) << root;
        EXPECT_NEAR(std::stod(root), file.rootAfter, 0.05);
    }
    EXPECT_NE(run.out.find("FX/Noise.wav  no root written: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Brass/Tuba C1.wav  root 24"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("as it does with every note below 36 outside \"Bass\""), std::string::npos) << run.out;
    EXPECT_EQ(written.find("broken.wav"), std::string::npos);

    // The instrument now plays the measured roots; the names still decide the categories.
    const FolderReport after = reportFolder(folder, false);
    for (const DetectFile& file : kDetectFiles) {
        SCOPED_TRACE(file.relPath);
        const FileReport* found = findFile(after, file.relPath);
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(kCategoryNames[found->entry.category], file.category);
        EXPECT_NE(found->categoryRule, CategoryRule::IndexFile);
        if (!file.written) {
            EXPECT_EQ(found->rootNote, findFile(before, file.relPath)->rootNote);
            continue;
        }
        EXPECT_EQ(found->load.rule, file.ruleAfter);
        EXPECT_NEAR(found->rootNote, file.rootAfter, 0.05);
    }
    expectPluginShows(installation, after);

    // Run again: every file is named or still uncertain, and the file stays as it is.
    run = runTool({"index", folder, "--detect"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(readText(index), written);
    EXPECT_NE(run.out.find("kept " + index + ": 0 roots added, 1 files left"), std::string::npos) << run.out;
}

TEST(LibraryTool, DetectKeepsEveryByteOfAHandEditedIndex)
{
    TempTree tree;
    writeDetectFolder(tree, "pack");
    // Windows line ends, a comment, a person's root for the tuba and no line end at the end of the file.
    const std::string edited = "# mine\r\nBrass/Tuba C1.wav\tBrass\t36\r\nGone.wav\tLead\t60";
    tree.file("pack/tessaline_index.txt", edited);
    const std::string index = tree.path("pack/tessaline_index.txt");

    ToolRun run = runTool({"index", tree.path("pack"), "--detect", "--json"});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string written = readText(index);
    ASSERT_EQ(written.rfind(edited + "\r\n", 0), 0u) << "the person's bytes come first, unchanged";
    EXPECT_NE(written.find("\r\nKeys/Rhodes C3.wav\t\t48.00\r\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("Tuba C1.wav\t\t"), std::string::npos) << "a file the index names gets no second line";

    // Per file: the instrument's own root, the new one, the confidence and why they differ.
    EXPECT_NE(run.out.find("\"added\": 2, \"alreadyNamed\": 1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("{\"path\": \"Keys/Rhodes C3.wav\", \"instrumentRoot\": "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"newRoot\": 48.00, \"written\": true, \"doubt\": null, \"difference\": null}"),
              std::string::npos) << run.out;
    EXPECT_NE(run.out.find("{\"path\": \"FX/Noise.wav\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"newRoot\": null, \"written\": false, \"doubt\": \""), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Tuba"), std::string::npos) << "a named file is not measured";

    const FolderReport after = reportFolder(tree.path("pack"), false);
    EXPECT_EQ(findFile(after, "Brass/Tuba C1.wav")->rootNote, 36.0f) << "the person's root stands";
    EXPECT_EQ(findFile(after, "Brass/Tuba C1.wav")->categoryRule, CategoryRule::IndexFile);
    EXPECT_NEAR(findFile(after, "Bass/Low A.wav")->rootNote, 21.0f, 0.05);
}

TEST(LibraryTool, HelpVersionAndTheScanColumns)
{
    for (const char* command : {"scan", "index", "play"}) {
        SCOPED_TRACE(command);
        const ToolRun run = runTool({command, "--help"});
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out.rfind(std::string("usage: tessaline-library ") + command, 0), 0u) << run.out;
        EXPECT_TRUE(run.err.empty());
    }
    EXPECT_NE(runTool({"index", "--help"}).out.find("--detect"), std::string::npos);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--version"}, {"scan", "--version"}, {"index", "x", "--detect", "--version"}, {"play", "--version"}}) {
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out.rfind("tessaline-library ", 0), 0u) << run.out;
        EXPECT_NE(run.out.find_first_of("0123456789"), std::string::npos) << run.out;
    }
    EXPECT_EQ(runTool({"index", "x", "--check", "--detect"}).code, 2);
    EXPECT_EQ(runTool({"index", "x", "--json"}).code, 2);

    TempTree tree;
    writeTone(tree.path("pack/Acoustic Bass C3.wav"), 0.0, 0.5);
    writeTone(tree.path("pack/Pad A.wav"), 0.0, 0.5);
    const ToolRun run = runTool({"scan", tree.path("pack")});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<std::string> expected = {
        "entry  file  category (rule)  root: MIDI note, name (rule; detection; key in the name = the MIDI note",
        "Acoustic Bass C3.wav  Bass (file name)  root 48 C2 (name key; nothing detected; name key C3 = MIDI 48)",
        "Pad A.wav  Pad (file name)  root 69 A3 (name key; nothing detected; name key A = MIDI 69)"};
    for (const std::string& text : expected) EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    const ToolRun json = runTool({"scan", tree.path("pack"), "--json"});
    EXPECT_NE(json.out.find("\"nameKey\": \"C3\", \"nameKeyNote\": 48"), std::string::npos) << json.out;
}

// Runs the built tool in a process of its own: play points MPC_PLUGIN_FOLDER at its own data folder, which a
// plug-in this process has loaded before would not see.
ToolRun runToolProcess(const std::vector<std::string>& args, const std::string& outputFile)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string errorFile = outputFile + ".err";
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string tool = TESSALINE_LIBRARY_PATH;
    std::vector<std::string> copies = args;
    std::vector<char*> argv{tool.data()};
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || ::waitpid(child, &status, 0) != child) return {-1, "", "cannot run " + tool};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(outputFile), readText(errorFile)};
}

// Zero crossings per second of the left channel between two times.
double crossingRate(const std::string& path, double from, double to)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return 0.0;
    std::vector<float> frames(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    int crossings = 0;
    const size_t first = size_t(from * info.samplerate), last = size_t(to * info.samplerate);
    for (size_t i = first + 1; i < last && i < size_t(info.frames); ++i)
        if ((frames[(i - 1) * size_t(info.channels)] < 0.0f) != (frames[i * size_t(info.channels)] < 0.0f)) ++crossings;
    return crossings / (to - from);
}

TEST(LibraryTool, PlaySoundsTheFileAtTheNoteThroughThePlugin)
{
    TempTree tree;
    // A 220 Hz tone whose index root says A2 (MIDI 57): note 69 must sound an octave up, note 57 at its pitch.
    writeTone(tree.path("pack/Tones/Tone.wav"), 220.0, 1.5);
    tree.file("pack/tessaline_index.txt", std::string("Tones/Tone.wav\tLead\t57\n"));
    const struct {
        int note;
        double hz;
    } cases[] = {{69, 440.0}, {57, 220.0}};
    for (const auto& c : cases) {
        const std::string out = tree.path("out" + std::to_string(c.note) + ".wav");
        const ToolRun run = runToolProcess({"play", tree.path("pack/Tones/Tone.wav"), "--note", std::to_string(c.note),
                                            "--out", out, "--tail", "0.5"},
                                           tree.path("run.txt"));
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.out.find("S1 Info = A2  1.5s  Lead"), std::string::npos) << run.out;
        // An octave up plays the 1.5 s file in 0.75 s.
        EXPECT_NEAR(crossingRate(out, 0.1, 0.6), 2.0 * c.hz, 2.0 * c.hz * 0.02) << "note " << c.note;
    }

    tree.file("pack/broken.wav", std::string("junk"));
    ToolRun run = runToolProcess({"play", tree.path("pack/broken.wav"), "--out", tree.path("x.wav")}, tree.path("run.txt"));
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("not a RIFF WAVE file"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(tree.path("x.wav")));
    run = runToolProcess({"play", tree.path("pack/Tones/Tone.wav"), "--root", tree.path("elsewhere"), "--out",
                          tree.path("x.wav")},
                         tree.path("run.txt"));
    EXPECT_EQ(run.code, 2) << run.err;
}

} // namespace
} // namespace tessaline
