// Playing one sample file through the plug-in, loaded into a slot as the instrument's own scan finds it.
#include "PlayCommand.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <ostream>
#include <thread>

#include <unistd.h>

#include "LibraryReport.h"
#include "MidiFile.h"
#include "PluginHost.h"
#include "RenderTool.h"
#include "Renderer.h"
#include "AudioWriter.h"
#include "library/IndexFile.h"
#include "library/LibraryScan.h"
#include "library/WaveReader.h"
#include "sounds/BuiltinCatalogue.h"

namespace tessaline {
namespace {

namespace fs = std::filesystem;

// The file's own folder counts as the first level, so the search reaches at most six folders above
// it.
constexpr int kRootSearchLevels = 7;
constexpr double kWaitSeconds = 60.0;  // the scan and one load; a slow disk or a long detection still fits
constexpr int kSlots = 8;

int fail(std::ostream& err, const std::string& message, int code = 1)
{
    err << "tessaline-library: " << message << "\n";
    return code;
}

// Makes paths comparable by their parts. "/a/b/" keeps its trailing slash through lexically_normal
// and then has no file name, so the parent step turns it into "/a/b"; without it a root typed with
// a slash would differ from the same root without one.
fs::path absoluteNormal(const std::string& path)
{
    std::error_code ignored;
    fs::path absolute = fs::absolute(path, ignored).lexically_normal();
    if (absolute.has_filename() == false && absolute.has_parent_path()) absolute = absolute.parent_path();
    return absolute;
}

// A temporary folder, removed with what is in it (links only, never what they point at).
class Staging {
public:
    // mkdtemp replaces the X characters in the string itself, so pattern holds the real name
    // afterwards. On failure path_ stays empty, which the caller has to test.
    Staging()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessaline-play-XXXXXX";
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~Staging()
    {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // needs it.
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Tests the condition before the first sleep, so one that already holds costs no wait. After that
// it polls every 10 ms and gives up with false once kWaitSeconds have passed.
bool waitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWaitSeconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Sets a parameter by its shown name and text, as a user would type them. A negative index means
// the name is unknown; error is written only on failure.
bool setByText(PluginHost& host, const std::string& name, const std::string& text, std::string& error)
{
    const int32_t index = host.findParameter(name);
    if (index < 0) {
        error = "the plug-in has no parameter named \"" + name + "\"";
        return false;
    }
    if (!host.string2parameter(index, text)) {
        error = "the plug-in did not accept \"" + text + "\" for \"" + name + "\"";
        return false;
    }
    return true;
}

// A sequence of one note-on at time 0 and one note-off at holdSeconds, both on the first MIDI
// channel. Seconds and ticks must describe the same moment: at 120 bpm a quarter lasts half a
// second, so 1.5 s is tick 1440.
MidiFile oneNote(int note, int velocity, double holdSeconds)
{
    MidiFile sequence;
    sequence.trackCount = 1;
    sequence.ticksPerQuarter = 480;
    sequence.tempoChanges.push_back({0.0, 0, 120.0});
    sequence.timeSignatures.push_back({0.0, 0, 4, 4});
    MidiMessage on;
    on.status = 0x90;
    on.data1 = uint8_t(note);
    on.data2 = uint8_t(velocity);
    MidiMessage off = on;
    off.status = 0x80;
    off.data2 = 0;
    off.seconds = holdSeconds;
    off.tick = uint64_t(holdSeconds * 960.0);  // 480 ticks per quarter at 120 bpm
    sequence.messages = {on, off};
    sequence.lengthSeconds = holdSeconds;
    return sequence;
}

} // namespace

// Walks upwards from the file's folder and stops at the first index file. If none turns up, the
// result is the starting folder and not the last one tried.
std::string findSampleRoot(const std::string& file)
{
    fs::path folder = absoluteNormal(file).parent_path();
    fs::path candidate = folder;
    for (int level = 0; level < kRootSearchLevels && !candidate.empty(); ++level) {
        std::error_code ignored;
        // The name is joined to the path as it stands, so kIndexFileName has to bring its own
        // separator.
        if (fs::is_regular_file(candidate.string() + kIndexFileName, ignored)) return candidate.string();
        // The top folder is its own parent; without this test the remaining levels would look at
        // it again.
        if (candidate == candidate.parent_path()) break;
        candidate = candidate.parent_path();
    }
    return folder.string();
}

int runPlay(const PlayOptions& options, const std::string& executablePath, std::ostream& out, std::ostream& err)
{
    const fs::path file = absoluteNormal(options.file);
    const fs::path root = absoluteNormal(options.root.empty() ? findSampleRoot(options.file) : options.root);
    const fs::path relative = file.lexically_relative(root);
    // A file outside the root has a relative path that climbs: /a/x.wav seen from /b is
    // ../a/x.wav. Joined to the staged folder, such a path would put the link outside it.
    if (relative.empty() || *relative.begin() == "..")
        return fail(err, file.string() + " is not inside the sample folder " + root.string(), 2);
    std::error_code status;
    if (!fs::is_regular_file(file, status)) return fail(err, "no such file: " + file.string());

    // A data folder whose one sample folder mirrors the file's place below its root, index file included, so
    // the scan decides the category and the root hint exactly as for the whole folder.
    Staging staging;
    // Staging is declared before the plug-in host, so on every return the host is destroyed first
    // and the folder it reads from is removed after it.
    if (staging.path().empty()) return fail(err, "cannot create a temporary folder");
    // A pool lies beside the "VST2 Plugins" folder under its own name plus kPoolSuffix; otherwise
    // the samples sit inside the data folder, in Content/Samples.
    const std::string dataFolder = staging.path() + (options.pool ? "/VST2 Plugins/Tessaline" : "/Tessaline");
    const std::string sampleFolder = options.pool ? staging.path() + "/" + poolNameOf(root.string()) + kPoolSuffix
                                                  : dataFolder + "/Content/Samples";
    const fs::path link = fs::path(sampleFolder) / relative;
    fs::create_directories(dataFolder, status);
    fs::create_directories(link.parent_path(), status);
    // file is absolute here, which the link needs: a relative target would be looked up from the
    // link's own folder. A folder that could not be created above also shows up in this status,
    // since the link then has no place to go.
    fs::create_symlink(file, link, status);
    if (status) return fail(err, "cannot stage " + file.string() + ": " + status.message());
    // A root without an index file is fine; the staged folder then has none either.
    if (fs::exists(root.string() + kIndexFileName, status))
        fs::create_symlink(root.string() + kIndexFileName, sampleFolder + kIndexFileName, status);

    // What the scan lists and the loader makes of it, with the plug-in's own code, for the reasons when it fails.
    const FolderReport report = reportFolder(sampleFolder, options.pool);
    // One file was staged, so one entry is expected. When it was passed over instead, the reasons
    // from the report are added to the message.
    if (report.files.size() != 1) {
        std::string why = "the instrument's scan would not list it";
        for (const SkippedName& skipped : report.skipped) why += std::string(" (") + skipText(skipped.reason) + ")";
        return fail(err, file.string() + ": " + why);
    }
    const FileReport& listed = report.files.front();
    if (!listed.loaded)
        return fail(err, "the instrument cannot load " + file.string() + ": " + loadProblemText(listed.load));

    ::setenv("MPC_PLUGIN_FOLDER", dataFolder.c_str(), 1);
    std::string error;
    // The plug-in is loaded only after the environment variable is set, so that it can find the
    // staged folder from the start.
    const std::string pluginPath = options.pluginPath.empty() ? defaultPluginPath(executablePath) : options.pluginPath;
    std::unique_ptr<PluginHost> host = PluginHost::load(pluginPath, error);
    if (!host) return fail(err, error);
    host->resume(options.sampleRate, 512);

    // Slot 1 alone, "Any" category, at its own root and tuning; emptied first, so that the info text seen next
    // is the file's and not the sound the slot had before.
    const int32_t sound = host->findParameter("S1 Sound");
    const int32_t info = host->findParameter("S1 Info");
    // The chain stops at the first refusal, so error still describes that one when it is reported
    // below.
    bool ok = setByText(*host, "S1 Category", "Any", error) && setByText(*host, "S1 On", "1", error) &&
              setByText(*host, "S1 Root", "0", error) && setByText(*host, "S1 Tune", "0", error) &&
              setByText(*host, "S1 Fine", "0", error) && setByText(*host, "S1 Sound", "0", error);
    // Builds "S2 On" to "S8 On" and switches those slots off, so that nothing but slot 1 sounds.
    for (int slot = 2; ok && slot <= kSlots; ++slot) {
        std::string on = std::to_string(slot);
        on.insert(on.begin(), 'S');
        ok = setByText(*host, on.append(" On"), "0", error);
    }
    // The --set pairs come after the defaults and in the order given, so they can replace a
    // default such as "S1 Tune", and the last of two equal names wins.
    for (const auto& [name, text] : options.sets) ok = ok && setByText(*host, name, text, error);
    if (!ok) return fail(err, error);
    if (!waitFor([&] { return host->paramDisplay(info) == "-"; })) return fail(err, "the plug-in did not empty slot 1");

    // Position 0 is the empty slot and the built-in sounds come next, so the one staged file
    // follows at kBuiltinSoundCount + 1. The comparison with expected below confirms that this
    // entry is the right one.
    if (!setByText(*host, "S1 Sound", std::to_string(kBuiltinSoundCount + 1), error)) return fail(err, error);
    if (!waitFor([&] { return host->paramDisplay(sound) != "Scanning..."; }))
        return fail(err, "the plug-in's scan did not finish");
    // The slot's text names a pool's file with its pool.
    const std::string expected = options.pool ? listed.entry.name + " (" + listed.entry.source + ")" : listed.entry.name;
    const std::string shown = host->paramDisplay(sound);
    if (shown != expected)
        return fail(err, "the plug-in lists " + shown + " where the tool found " + listed.entry.name);
    if (!waitFor([&] { return host->paramDisplay(info) != "-"; }))
        return fail(err, "the plug-in did not load " + file.string() + " into its slot");
    out << "S1 Sound = " << host->paramDisplay(sound) << "\nS1 Info = " << host->paramDisplay(info) << "\n";

    // 0 stands for the sample's own length: 88200 frames at 44100 Hz hold the key for 2 s.
    const double hold = options.holdSeconds > 0.0 ? options.holdSeconds : double(listed.frames) / listed.sampleRate;
    AudioWriter writer;
    // Opened only once the sound is in the slot, so a failure before this point leaves an existing
    // output file untouched.
    if (!writer.open(options.outPath, int(options.sampleRate), host->numOutputs(), options.format, error))
        return fail(err, error);
    const bool rendered = renderSequence(
        *host, oneNote(options.note, options.velocity, hold), options.tailSeconds,
        [&](const float* const* channels, int, int frames, std::string& sinkError) {
            return writer.write(channels, frames, sinkError);
        },
        {}, error);
    // The file is closed even when rendering failed, so that it can be removed below. The separate
    // string keeps a close error from overwriting the render's own message, which is the one
    // reported if both fail.
    std::string closeError;
    const bool closed = writer.close(closeError);
    if (!rendered || !closed) {
        // A half-written file is deleted so that it cannot be taken for a finished one.
        std::remove(options.outPath.c_str());
        return fail(err, rendered ? closeError : error);
    }
    out << "wrote " << options.outPath << ": note " << options.note << " held " << std::fixed << std::setprecision(2)
        << hold << " s, " << writer.framesWritten() << " frames at " << int(options.sampleRate) << " Hz\n";
    return 0;
}

} // namespace tessaline
