// tessaline-render's steps: load, restore, set, list, save, render; each failure one clear line.
#include "RenderTool.h"

#include "AudioInput.h"
#include "AudioWriter.h"
#include "DemoPhrase.h"
#include "MidiFile.h"
#include "ParameterSetting.h"
#include "PluginHost.h"
#include "PresetListing.h"
#include "RenderOptions.h"
#include "Renderer.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <thread>

#ifndef TESSALINE_RENDER_PLUGIN_FROM_TOOL
// Joined to the folder of the executable by defaultPluginPath, so it does not depend on the
// working directory. A build may define its own value first.
#define TESSALINE_RENDER_PLUGIN_FROM_TOOL "../../plugin/Tessaline/Tessaline.so"
#endif

namespace tessaline {

namespace {

// 64 * 1,048,576 = 67,108,864 bytes, tested by readBinaryFile before it allocates.
constexpr size_t kMaxStateBytes = 64u << 20;
constexpr double kProgressDelaySeconds = 0.5;   // a terminal sees progress only on renders that take a while
constexpr double kProgressEverySeconds = 0.2;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Prints "rendering  42%  3.4 / 8.0 s" over itself on stderr.
class ProgressLine {
public:
    // The clock starts here, so elapsed times count from construction. err is kept by reference
    // and must outlive this object.
    ProgressLine(std::ostream& err, bool forced, bool terminal, double sampleRate)
        : err_(err), forced_(forced), enabled_(forced || terminal), rate_(sampleRate)
    {
    }
    // Covers a return between the last update and an explicit finish; a second call prints
    // nothing, because shown_ is already false.
    ~ProgressLine() { finish(); }

    // Ends the line, so that whatever follows starts on a line of its own.
    void finish()
    {
        if (shown_) err_ << "\n" << std::flush;
        shown_ = false;
        // Updates after the end are dropped, or they would start writing over whatever was printed
        // since.
        enabled_ = false;
    }

    // Redraws the line when it is due. For 151200 of 352800 frames at 44100 Hz the integer
    // division gives 42, and the times are 3.4 and 8.0 s.
    void update(int64_t rendered, int64_t total)
    {
        if (!enabled_) return;
        const double elapsed = secondsSince(start_);
        const bool finished = rendered >= total;
        // A render that ends within half a second prints nothing on a terminal; --progress skips
        // this delay.
        if (!forced_ && elapsed < kProgressDelaySeconds) return;
        // The first and the last update pass whatever the interval, so a line that is shown can
        // reach 100%.
        if (!finished && shown_ && elapsed - lastShown_ < kProgressEverySeconds) return;
        lastShown_ = elapsed;
        shown_ = true;
        // An empty render counts as complete, which also avoids dividing by zero.
        const int percent = total > 0 ? int(100 * rendered / total) : 100;
        char line[96];
        std::snprintf(line, sizeof(line), "\rrendering %3d%%  %.1f / %.1f s", percent, double(rendered) / rate_,
                      double(total) / rate_);
        err_ << line << std::flush;
    }

private:
    std::ostream& err_;
    bool forced_;
    bool enabled_;
    double rate_;
    bool shown_ = false;
    // Seconds after start_, not a time of day.
    double lastShown_ = 0.0;
    Clock::time_point start_ = Clock::now();
};

// Returns the exit code, so a caller can report and leave in one statement. Code 1 is a failure
// while working; runRenderTool passes 2 for bad arguments.
int fail(std::ostream& err, const std::string& message, int code = 1)
{
    err << "tessaline-render: " << message << "\n";
    return code;
}

// Lets the plug-in settle before anything is read from it: one block of silence (a plug-in told that the host
// renders offline, as Tessaline is, finishes its loads in it), then, for --wait, blocks of silence paced like a
// real-time host's for that long, so a plug-in that loads in its processing call or in the background gets
// there too. The transport stands still.
void settle(PluginHost& host, double waitSeconds)
{
    host.transport() = Transport{};
    // Runs even without --wait, so every run gives the plug-in one processing call before its
    // texts are read.
    host.process(host.blockSize());
    if (waitSeconds <= 0.0) return;
    const Clock::time_point start = Clock::now();
    const auto blockTime = std::chrono::duration<double>(double(host.blockSize()) / host.sampleRate());
    int64_t blocks = 0;
    while (secondsSince(start) < waitSeconds) {
        host.process(host.blockSize());
        ++blocks;
        // Each deadline counts from start, not from the last wake-up, so small delays do not add
        // up. With 512 frames at 44100 Hz the blocks are due about 11.6 ms apart; if processing
        // falls behind, the sleep returns at once.
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(blockTime * double(blocks)));
    }
}

} // namespace

// A path without a slash is taken as lying in the current folder.
std::string defaultPluginPath(const std::string& executablePath)
{
    const size_t slash = executablePath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : executablePath.substr(0, slash);
    const std::string built = folder + "/" + TESSALINE_RENDER_PLUGIN_FROM_TOOL;
    // In a release package the tools lie in Tessaline/Tools, one folder below the plug-in.
    const std::string packaged = folder + "/../Tessaline.so";
    // The packaged place is used only when the built one is missing and the packaged file exists.
    // With neither, the built path is returned and the load reports it.
    if (access(built.c_str(), F_OK) != 0 && access(packaged.c_str(), F_OK) == 0) return packaged;
    return built;
}

// Widths pad but do not cut, so a long name pushes its row to the right. setw holds for one item
// only and is repeated for each column.
void listParameters(PluginHost& host, std::ostream& out)
{
    out << std::left << std::setw(6) << "index" << std::setw(26) << "name" << std::setw(8) << "label"
        << std::setw(26) << "display"
        << "automatable\n";
    for (int32_t i = 0; i < host.numParams(); ++i) {
        out << std::left << std::setw(6) << i << std::setw(26) << host.paramName(i) << std::setw(8)
            << host.paramLabel(i) << std::setw(26) << host.paramDisplay(i) << (host.canBeAutomated(i) ? "yes" : "no")
            << "\n";
    }
}

// Finds the size by seeking to the end, then reads everything at once. An empty file succeeds with
// no bytes.
bool readBinaryFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    in.seekg(0, std::ios::beg);
    // tellg gives -1 on failure, which must be caught before the cast to unsigned below turns it
    // into a huge size.
    if (length < 0 || !in) {
        error = "cannot read " + path;
        return false;
    }
    if (uint64_t(length) > kMaxStateBytes) {
        error = path + " is too large for a state file";
        return false;
    }
    bytes.assign(size_t(length), 0);
    if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

bool writeBinaryFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes what is still buffered. Done here, a full disk shows up in the test below;
    // left to the destructor, the error would be lost.
    if (out) out.close();
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// Runs the steps in a fixed order: files are read first, then the plug-in is loaded, the state
// restored, parameters set on top of it, and listing, saving and rendering follow once the plug-in
// has settled. Returns 0 on success, 2 for bad arguments and 1 for any other failure.
int runRenderTool(const std::vector<std::string>& args, const ToolContext& context, std::ostream& out,
                  std::ostream& err)
{
    RenderOptions options;
    std::string error;
    if (!parseRenderOptions(args, options, error)) return fail(err, error + "\n" + renderUsage(), 2);
    if (options.help) {
        out << renderUsage();
        return 0;
    }
    if (options.version) {
        out << "tessaline-render " << context.version << "\n";
        return 0;
    }

    // Read the music before loading anything, so a bad file fails fast.
    MidiFile sequence;
    if (!options.midiPath.empty() && !readMidiFile(options.midiPath, sequence, error)) return fail(err, error);
    // The parser allows only one of the three sources, so neither line overwrites a sequence
    // already read. With --input alone the sequence stays empty.
    if (options.demo) sequence = demoPhrase();
    if (options.bass) sequence = bassPhrase();
    std::vector<uint8_t> state;
    if (!options.loadStatePath.empty() && !readBinaryFile(options.loadStatePath, state, error))
        return fail(err, "state file: " + error);

    AudioInput input;
    if (!options.inputPath.empty()) {
        if (!readAudioInput(options.inputPath, kMaxRenderSeconds, input, error)) return fail(err, error);
        if (!options.rateGiven) {
            // Must happen before resume below, which hands the rate to the plug-in.
            options.sampleRate = input.sampleRate;
        } else if (input.sampleRate != int(options.sampleRate)) {
            return fail(err, "the input " + options.inputPath + " is at " + std::to_string(input.sampleRate) +
                                 " Hz, the render at " + std::to_string(int(options.sampleRate)) +
                                 " Hz (leave out --rate to render at the input's rate)");
        }
    }

    const std::string pluginPath =
        options.pluginPath.empty() ? defaultPluginPath(context.executablePath) : options.pluginPath;
    std::unique_ptr<PluginHost> host = PluginHost::load(pluginPath, error);
    if (!host) return fail(err, error);
    // The tool renders as fast as it can, not against a clock: it says so, and a plug-in may wait for its loads.
    host->setProcessLevel(vst::kVstProcessLevelOffline);
    host->resume(options.sampleRate, options.blockSize);
    if (!options.inputPath.empty() && host->numInputs() < 1)
        return fail(err, "the plug-in has no inputs to feed " + options.inputPath + " to");

    // Restored before the settings, so that --set changes the loaded state and is not overwritten
    // by it.
    if (!options.loadStatePath.empty() && !host->setChunk(state))
        return fail(err, "the plug-in rejected the state in " + options.loadStatePath);

    // Remembered so that the values can be printed after settling; a parameter set twice is
    // printed twice.
    std::vector<int32_t> setIndices;
    std::vector<std::string> warnings;
    for (const auto& [name, text] : options.sets) {
        const int32_t index = host->findParameter(name);
        if (index < 0) return fail(err, "no parameter named \"" + name + "\" (see --list)");
        if (!setParameterFromText(*host, index, text))
            return fail(err, "the plug-in did not accept \"" + text + "\" for \"" + host->paramName(index) + "\"");
        setIndices.push_back(index);
        // Checked at once: a later setting (a preset) may change this parameter again, and rightly.
        const std::string warning = readBackWarning(text, host->paramDisplay(index));
        if (!warning.empty()) warnings.push_back(host->paramName(index) + ": " + warning);
    }

    // What the plug-in shows is read once it has settled: a sound's name, not "Scanning...".
    settle(*host, options.waitSeconds);
    for (const int32_t index : setIndices) {
        const std::string shown = host->paramDisplay(index);
        out << host->paramName(index) << " = " << shown;
        const std::string label = host->paramLabel(index);
        if (!label.empty()) out << " " << label;
        out << "\n";
    }
    for (const std::string& warning : warnings) err << "tessaline-render: warning: " << warning << "\n";

    if (options.list) listParameters(*host, out);
    if (options.listPresets && !listPresets(*host, out, error)) return fail(err, error);

    // Saved after settling but before rendering, so the state holds the settings without anything
    // the notes may change.
    if (!options.saveStatePath.empty()) {
        const std::vector<uint8_t> chunk = host->getChunk();
        if (chunk.empty()) return fail(err, "the plug-in gave no state to save");
        if (!writeBinaryFile(options.saveStatePath, chunk, error)) return fail(err, error);
        out << "saved state (" << chunk.size() << " bytes) to " << options.saveStatePath << "\n";
    }

    if (!options.renders()) return 0;
    // Tested before the writer opens, so a plug-in without outputs does not leave an output file
    // behind.
    if (host->numOutputs() < 1) return fail(err, "the plug-in has no outputs to render");

    AudioWriter writer;
    if (!writer.open(options.outPath, int(options.sampleRate), host->numOutputs(), options.format, error))
        return fail(err, error);
    ProgressLine progress(err, options.progress, context.stderrIsTerminal, options.sampleRate);
    const bool rendered = renderSequence(
        *host, sequence, options.tailSeconds,
        [&](const float* const* channels, int, int frames, std::string& sinkError) {
            return writer.write(channels, frames, sinkError);
        },
        [&](int64_t done, int64_t total) { progress.update(done, total); }, error,
        options.inputPath.empty() ? nullptr : &input);
    // Ends the progress line before any message follows; otherwise the error or warning would be
    // attached to it.
    progress.finish();
    if (!rendered) {
        // Closing may fail as well, but the render's own error is the one to report. The
        // unfinished file is then removed, so it cannot pass for a complete render.
        std::string ignored;
        writer.close(ignored);
        std::remove(options.outPath.c_str());
        return fail(err, error);
    }
    if (!writer.close(error)) return fail(err, error);
    if (writer.nonFiniteSamples() > 0)
        err << "tessaline-render: warning: " << writer.nonFiniteSamples()
            << " non-finite samples from the plug-in were written as 0\n";
    out << "wrote " << options.outPath << ": " << writer.framesWritten() << " frames ("
        << std::fixed << std::setprecision(2) << double(writer.framesWritten()) / options.sampleRate << " s), "
        << host->numOutputs() << " channels at " << int(options.sampleRate) << " Hz\n";
    return 0;
}

// Asks the system for the running program's path, because argv[0] can be a bare name found through
// PATH, which says nothing about the folder defaultPluginPath needs. It is only the fallback.
ToolContext currentToolContext(const char* argv0)
{
    ToolContext context;
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    // readlink does not add a terminating zero, so the string is built from the length returned.
    context.executablePath = length > 0 ? std::string(self, size_t(length)) : std::string(argv0 ? argv0 : "");
    context.stderrIsTerminal = isatty(STDERR_FILENO) == 1;
    return context;
}

} // namespace tessaline
