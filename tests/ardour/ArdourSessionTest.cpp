// A real DAW: Ardour, headless with its Dummy backend, scans the built plug-in, makes a session with it on a MIDI
// track, saves, exports a render in a fresh process (which rebuilds the plug-in from the saved state), and
// reloads the session in another. Every Ardour process runs with its own HOME and configuration folders.
#include "common/InstalledPlugin.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tessaline {
namespace {

// Set as a slider would, through Ardour's own parameter interface: Ardour takes the range effGetParameterProperties
// reports as the range of what it passes to setParameter, so the plug-in reports no integer range to Ardour and its
// whole-number and choice parameters take 0..1 like every other (Preset 5, S1 Sound 650, Pick Mode "Shuffle",
// Transpose 0, S1 On). The preset comes first, since loading it sets everything else. Ardour drops MIDI in the
// first 256 samples of an export, so the region's notes start on beat 1.
const std::vector<std::pair<std::string, float>> kSettings = {
    {"Preset", 4.0f / 39.0f}, {"S1 Sound", 650.0f / 4095.0f}, {"Pick Mode", 0.2f}, {"Transpose", 0.5f},
    {"S1 On", 1.0f},          {"Cutoff", 0.25f},              {"Attack", 0.625f}, {"Reverb Mix", 0.375f},
    {"S1 Level", 0.8125f}};

// Ardour keeps the values to about six digits: far closer than half a step of the finest whole-number parameter
// (S1 Sound, 1/8190), so each plain value is the one asked for.
constexpr float kValueTolerance = 1e-5f;

struct Result {
    int status = -1;
    std::string output;
    double seconds = 0.0;
};

std::string shellQuoted(const std::string& text)
{
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// One Ardour session run: scratch HOME and configuration, the plug-in in a folder of its own.
class ArdourRun {
public:
    ArdourRun()
    {
        root_ = scratch_.path();
        home_ = root_ + "/home";
        const std::string config = home_ + "/.config/" + std::string(ARDOUR_CONFIG_NAME);
        test::makeFolders(config);
        test::makeFolders(home_ + "/.cache");
        test::makeFolders(home_ + "/.local/share");
        // The Dummy backend is hidden unless the configuration shows it.
        const std::string rc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
                               "    <Option name=\"hide-dummy-backend\" value=\"0\"/>\n  </Config>\n</Ardour>\n";
        test::writeFile(config + "/config", std::vector<uint8_t>(rc.begin(), rc.end()));

        pluginFolder_ = root_ + "/vst/Tessaline";
        test::makeFolders(pluginFolder_);
        std::ifstream in(TESSALINE_PLUGIN_PATH, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string data = bytes.str();
        pluginPath_ = pluginFolder_ + "/Tessaline.so";
        test::writeFile(pluginPath_, std::vector<uint8_t>(data.begin(), data.end()));
        // Ardour's scanner stamps its cache with the plug-in's modification time, and Ardour trusts a cache only
        // when that time is at least as new as the plug-in's and already past: a copy made and scanned within
        // the same second would count as changed and unscanned. The copy gets a time a minute ago.
        const std::time_t past = std::time(nullptr) - 60;
        const struct timespec times[2] = {{past, 0}, {past, 0}};
        utimensat(AT_FDCWD, pluginPath_.c_str(), times, 0);
        sessionDir_ = root_ + "/session";
    }

    // Runs a command with this run's environment (and extra assignments), output and errors together.
    Result run(const std::string& command, const std::string& extra = "")
    {
        const std::string env = "env -u VST_PATH -u LXVST_PATH -u VST3_PATH HOME=" + shellQuoted(home_) +
                                " XDG_CONFIG_HOME=" + shellQuoted(home_ + "/.config") + " XDG_CACHE_HOME=" +
                                shellQuoted(home_ + "/.cache") + " XDG_DATA_HOME=" + shellQuoted(home_ + "/.local/share") +
                                " LXVST_PATH=" + shellQuoted(root_ + "/vst") + " " + extra + " ";
        // A hang is a failure, not a stuck suite.
        const std::string full = env + "timeout 300 " + command + " 2>&1 </dev/null";
        Result r;
        const auto started = std::chrono::steady_clock::now();
        if (std::FILE* pipe = popen(full.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
            const int status = pclose(pipe);
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return r;
    }

    const std::string& pluginPath() const { return pluginPath_; }
    const std::string& sessionDir() const { return sessionDir_; }
    const std::string& root() const { return root_; }

private:
    test::ScratchTree scratch_{"tessaline-ardour"};
    std::string root_, home_, pluginFolder_, pluginPath_, sessionDir_;
};

// "param NAME VALUE" lines of a script's output.
std::map<std::string, float> reportedParameters(const std::string& output)
{
    std::map<std::string, float> values;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("param ", 0) != 0) continue;
        const size_t space = line.rfind(' ');
        values[line.substr(6, space - 6)] = std::strtof(line.c_str() + space + 1, nullptr);
    }
    return values;
}

// Ardour's Lua interface cannot set the session range: the script leaves a range marker, made the session range
// here in the saved file.
bool makeSessionRange(const std::string& sessionFile)
{
    std::ifstream in(sessionFile);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    std::string xml = buffer.str();
    const size_t at = xml.find("name=\"range1\"");
    if (at == std::string::npos) return false;
    xml.replace(at, 13, "name=\"session\"");
    const size_t flags = xml.find("flags=\"IsRangeMarker\"", at);
    if (flags == std::string::npos) return false;
    xml.replace(flags, 21, "flags=\"IsSessionRange\"");
    std::ofstream(sessionFile) << xml;
    return true;
}

TEST(Ardour, ScansCreatesExportsAndReloadsASession)
{
    ArdourRun ardour;
    ASSERT_FALSE(ardour.root().empty());
    const std::string name = "tessaline";
    const std::string scripts = TESSALINE_ARDOUR_SCRIPTS;

    // The VST2 scanner, as Ardour runs it: an instrument with no audio inputs and two outputs.
    const Result scan = ardour.run("env LD_LIBRARY_PATH=" + shellQuoted(ARDOUR_LIB_DIR) + " " +
                                   shellQuoted(ARDOUR_VST_SCANNER) + " -v -f " + shellQuoted(ardour.pluginPath()));
    EXPECT_EQ(scan.status, 0) << scan.output;
    EXPECT_NE(scan.output.find("name=\"Tessaline\""), std::string::npos) << scan.output;
    EXPECT_NE(scan.output.find("n_inputs=\"0\" n_outputs=\"2\""), std::string::npos) << scan.output;
    EXPECT_NE(scan.output.find("is_instrument=\"1\""), std::string::npos) << scan.output;
    EXPECT_NE(scan.output.find("category=\"Instrument\""), std::string::npos) << scan.output;

    std::string settings, names;
    for (const auto& [parameter, value] : kSettings) {
        settings += parameter + "=" + std::to_string(value) + ";";
        names += parameter + ";";
    }
    const std::string session = "TESSALINE_SESSION_DIR=" + shellQuoted(ardour.sessionDir()) +
                                " TESSALINE_SESSION_NAME=" + shellQuoted(name);
    const Result create = ardour.run(shellQuoted(ARDOUR_LUA) + " " + shellQuoted(scripts + "/create_session.lua"),
                                     session + " TESSALINE_SET=" + shellQuoted(settings));
    ASSERT_EQ(create.status, 0) << create.output;
    ASSERT_NE(create.output.find("saved"), std::string::npos) << create.output;
    const std::map<std::string, float> before = reportedParameters(create.output);
    for (const auto& [parameter, value] : kSettings) EXPECT_NEAR(before.at(parameter), value, kValueTolerance) << parameter;
    ASSERT_TRUE(makeSessionRange(ardour.sessionDir() + "/" + name + ".ardour"));

    // The export rebuilds the plug-in from the saved state in a process of its own.
    const std::string wav = ardour.root() + "/render.wav";
    const Result exported = ardour.run(shellQuoted(ARDOUR_EXPORT) + " -b float -o " + shellQuoted(wav) + " " +
                                       shellQuoted(ardour.sessionDir()) + " " + shellQuoted(name));
    ASSERT_EQ(exported.status, 0) << exported.output;
    SF_INFO info{};
    SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << "no render: " << exported.output;
    std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
    const sf_count_t read = sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    EXPECT_EQ(info.channels, 2);
    EXPECT_GE(read, sf_count_t(3.5 * info.samplerate)) << "the render is shorter than the session";
    double energy = 0.0, peak = 0.0;
    size_t nonFinite = 0;
    for (float s : samples) {
        if (!std::isfinite(s)) {
            ++nonFinite;
            continue;
        }
        energy += double(s) * s;
        peak = std::max(peak, double(std::fabs(s)));
    }
    EXPECT_EQ(nonFinite, 0u);
    const double rms = samples.empty() ? 0.0 : std::sqrt(energy / double(samples.size()));
    EXPECT_GT(peak, 0.01) << "the render is silent";
    // The first chord (beat 2, 0.5 s) sounds at once: the export renders the saved sounds from its first block.
    double firstChord = 0.0;
    for (sf_count_t i = sf_count_t(0.5 * info.samplerate); i < sf_count_t(0.75 * info.samplerate) && i < read; ++i)
        firstChord += double(samples[size_t(i) * 2]) * samples[size_t(i) * 2];
    EXPECT_GT(firstChord, 1e-3) << "the first chord of the export is silent";
    EXPECT_GT(rms, 1e-3) << "the render is (almost) silent";

    // A second session process reloads the saved one: the changed parameters are back.
    const Result reload = ardour.run(shellQuoted(ARDOUR_LUA) + " " + shellQuoted(scripts + "/reload_session.lua"),
                                     session + " TESSALINE_GET=" + shellQuoted(names));
    ASSERT_EQ(reload.status, 0) << reload.output;
    ASSERT_NE(reload.output.find("loaded"), std::string::npos) << reload.output;
    const std::map<std::string, float> after = reportedParameters(reload.output);
    for (const auto& [parameter, value] : kSettings) {
        ASSERT_TRUE(after.count(parameter)) << parameter << " missing after the reload:\n" << reload.output;
        EXPECT_NEAR(after.at(parameter), value, kValueTolerance) << parameter;
    }

    std::printf("[ ardour ] scan %.2f s, create and save %.2f s, export %.2f s, reload %.2f s; render peak %.3f, "
                "rms %.4f\n",
                scan.seconds, create.seconds, exported.seconds, reload.seconds, peak, rms);
}

} // namespace
} // namespace tessaline
