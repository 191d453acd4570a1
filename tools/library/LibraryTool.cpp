// tessaline-library as a function: scan, index and play, with its streams passed in.
#include "LibraryTool.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "DetectCommand.h"
#include "IndexWriter.h"
#include "LibraryReport.h"
#include "PlayCommand.h"
#include "ReportOutput.h"

namespace tessaline {
namespace {

// Turns a list of arguments into one run of scan, index or play and returns the exit status.
// runLibraryTool answers version and help requests first, lets parseArguments check the rest,
// hands play over at once, and for the other two loads the folder into a FolderReport that the
// chosen command then works from. Results go to out, while errors and the progress line go to err,
// so the output can be piped. Bad arguments give status 2, and failures reported through fail
// otherwise give 1.
constexpr double kProgressDelaySeconds = 0.5;  // a terminal sees the line only on scans that take a while

#ifdef TESSALINE_VERSION
// The build may pass the version in as a string literal; without it the tool still builds and
// calls itself "unknown".
constexpr const char* kToolVersion = TESSALINE_VERSION;
#else
constexpr const char* kToolVersion = "unknown";
#endif

int fail(std::ostream& err, const std::string& message, int code = 1)
{
    err << "tessaline-library: " << message << "\n";
    return code;
}

// Status 2 lets a script tell a mistyped command from a run that failed, which gives 1.
int badArguments(std::ostream& err, const std::string& message) { return fail(err, message + "\n" + libraryUsage(), 2); }

bool toNumber(const std::string& text, double& value)
{
    char* end = nullptr;
    // strtod sets errno on overflow but never clears it, so an old error would otherwise make a
    // good number fail.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    // The whole text has to be a number: "12x" stops before the end, and an empty text leaves end
    // at the start.
    return errno == 0 && end != text.c_str() && *end == '\0';
}

// "loading 120 / 480 files" over itself on stderr, while the files of a folder load.
class LoadLine {
public:
    // forced comes from --progress. It shows the line even when err is not a terminal, and it also
    // drops the initial delay.
    LoadLine(std::ostream& err, bool forced, bool terminal, const char* verb = "loading")
        : err_(err), verb_(verb), forced_(forced), enabled_(forced || terminal) {}
    // Ends the line on every way out of the scope, so text printed later does not start in the
    // middle of it.
    ~LoadLine() { finish(); }
    void finish()
    {
        if (shown_) err_ << "\n" << std::flush;
        // Clearing the flag makes a second call do nothing, which matters because the destructor
        // calls finish again after an explicit call.
        shown_ = false;
    }
    void update(size_t done, size_t total)
    {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        if (!enabled_ || (!forced_ && elapsed < kProgressDelaySeconds)) return;
        // The carriage return moves back to the start of the line without clearing it. That works
        // because the counts do not get shorter as loading goes on, so the new text covers the
        // old.
        err_ << "\r" << verb_ << " " << done << " / " << total << " files" << std::flush;
        shown_ = true;
    }

private:
    std::ostream& err_;
    const char* verb_;
    bool forced_;
    bool enabled_;
    bool shown_ = false;
    // The delay runs from the construction of the object, so create it right before the work it
    // reports on.
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

struct Arguments {
    std::string command;
    std::string target;  // FOLDER, or the file to play
    bool pool = false, json = false, check = false, progress = false, detect = false, dryRun = false;
    bool help = false;
    PlayOptions play;
};

// Returns false with error set at the first argument it cannot accept. After true, either help is
// set and the other fields may be incomplete, or the target and, for play, the output path are
// present.
bool parseArguments(const std::vector<std::string>& args, Arguments& parsed, std::string& error)
{
    if (args.empty()) {
        error = "no command";
        return false;
    }
    parsed.command = args[0];
    if (parsed.command != "scan" && parsed.command != "index" && parsed.command != "play") {
        error = "unknown command \"" + parsed.command + "\"";
        return false;
    }
    const bool playing = parsed.command == "play";
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Moves i on to the value, so the loop does not see it again as an argument. The value is
        // taken whatever it looks like: "--root --pool" makes "--pool" the root folder.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        auto number = [&](double& into, double low, double high) {
            std::string text;
            if (!value(text)) return false;
            // The range test is written as a negated "inside" so that "nan", which strtod accepts,
            // is refused as well: every comparison with it is false.
            if (!toNumber(text, into) || !(into >= low && into <= high)) {
                error = arg + " takes a number from " + std::to_string(int(low)) + " to " + std::to_string(int(high));
                return false;
            }
            return true;
        };
        double n = 0.0;
        std::string text;
        if (arg == "--help" || arg == "-h") {
            // Stops here with success, before the target is required, so "scan --help" works
            // without a folder. A bad argument standing before --help is still reported as an
            // error.
            parsed.help = true;
            return true;
        }
        // Options that belong to another command fail their test here and fall through to the
        // unknown option branch, so "play --json" is refused rather than ignored.
        if (arg == "--pool") parsed.pool = true;
        else if (arg == "--progress" && !playing) parsed.progress = true;
        else if (arg == "--json" && !playing) parsed.json = true;
        else if (arg == "--check" && parsed.command == "index") parsed.check = true;
        else if (arg == "--detect" && parsed.command == "index") parsed.detect = true;
        else if (arg == "--dry-run" && parsed.command == "index") parsed.dryRun = true;
        else if (playing && arg == "--out") { if (!value(parsed.play.outPath)) return false; }
        else if (playing && arg == "--root") { if (!value(parsed.play.root)) return false; }
        else if (playing && arg == "--plugin") { if (!value(parsed.play.pluginPath)) return false; }
        else if (playing && arg == "--note") {
            // The cast is reached only after the range check has passed, so it cannot overflow.
            // 60.5 becomes 60 and is refused as not whole. The comma sets the message and then
            // returns false.
            if (!number(n, 0, 127) || n != double(int(n))) return error = "--note takes a MIDI note 0 to 127", false;
            parsed.play.note = int(n);
        } else if (playing && arg == "--velocity") {
            if (!number(n, 1, 127) || n != double(int(n))) return error = "--velocity takes 1 to 127", false;
            parsed.play.velocity = int(n);
        } else if (playing && arg == "--hold") { if (!number(parsed.play.holdSeconds, 0.001, 60)) return false; }
        else if (playing && arg == "--tail") { if (!number(parsed.play.tailSeconds, 0, 60)) return false; }
        else if (playing && arg == "--rate") { if (!number(parsed.play.sampleRate, 8000, 384000)) return false; }
        else if (playing && arg == "--format") {
            if (!value(text)) return false;
            if (text == "float") parsed.play.format = WavFormat::Float32;
            else if (text == "pcm24") parsed.play.format = WavFormat::Pcm24;
            else return error = "--format takes float or pcm24", false;
        } else if (playing && arg == "--set") {
            if (!value(text)) return false;
            // Splits at the first '=', so the text may hold more of them: "Name=a=b" sets Name to
            // "a=b". An empty name is refused, while an empty text is passed on.
            const size_t equals = text.find('=');
            if (equals == std::string::npos || equals == 0) return error = "--set takes \"Name=text\"", false;
            parsed.play.sets.emplace_back(text.substr(0, equals), text.substr(equals + 1));
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg + " for " + parsed.command;
            return false;
        } else if (parsed.target.empty()) {
            parsed.target = arg;
        } else {
            error = "more than one " + std::string(playing ? "file" : "folder") + ": " + arg;
            return false;
        }
    }
    // Combinations are checked after the loop, so the order in which the options were given does
    // not matter.
    if (parsed.command == "index") {
        if (parsed.check && (parsed.detect || parsed.dryRun || parsed.json))
            return error = "--check writes nothing and takes no --detect, --dry-run or --json", false;
        if (parsed.json && !parsed.detect) return error = "--json of index goes with --detect", false;
    }
    if (parsed.target.empty()) {
        error = parsed.command + " needs a " + (playing ? "file" : "folder");
        return false;
    }
    if (playing && parsed.play.outPath.empty()) {
        error = "play needs --out FILE.wav";
        return false;
    }
    // Copied for every command, though only runPlay reads it. --pool is shared, so it is kept in
    // Arguments and handed on here.
    parsed.play.file = parsed.target;
    parsed.play.pool = parsed.pool;
    return true;
}

// Either checks the index or adds the instrument's own decisions to it, never both. Measured roots
// take the other way, through runDetect.
int runIndex(const FolderReport& report, bool check, bool dryRun, std::ostream& out, std::ostream& err)
{
    if (check) {
        const std::vector<IndexProblem> problems = checkIndexFile(report);
        for (const IndexProblem& problem : problems)
            out << "line " << problem.line << ": " << problem.problem << ": " << problem.text << "\n";
        out << report.folder << "/tessaline_index.txt: " << problems.size() << " problems\n";
        // A problem found gives status 1, so a script can use --check as a test without reading
        // the text.
        return problems.empty() ? 0 : 1;
    }
    IndexUpdate update;
    std::string error;
    // indexLineFor gives every file a line, with "-" for an unknown root, so files are left
    // without one only when their path cannot be written.
    if (!updateIndexFile(report, update, error, indexLineFor, dryRun)) return fail(err, error);
    if (dryRun)
        for (const std::string& line : update.lines) out << line << "\n";
    // Files without a line are reported but do not change the exit status: the run still counts as
    // a success.
    for (const UnwritableFile& file : update.unwritable) out << "no line for " << file.relPath << ": " << file.reason << "\n";
    out << (dryRun ? "would add to " : update.created ? "wrote " : update.added ? "updated " : "kept ") << update.path
        << ": " << update.added
        << " lines added, " << update.alreadyIndexed << " files already named, " << update.unwritable.size()
        << " files without a line\n";
    return 0;
}

} // namespace

// Ends with a line break, and so do the command texts, since callers print them as they are. The
// option names are plain text here, so a change in parseArguments has to be repeated by hand.
std::string libraryUsage()
{
    return "usage: tessaline-library scan FOLDER [--pool] [--json] [--progress]\n"
           "       tessaline-library index FOLDER [--pool] [--detect] [--dry-run] [--json] [--check] [--progress]\n"
           "       tessaline-library play FILE.wav --out OUT.wav [--note N] [--velocity V] [--hold SECONDS]\n"
           "                         [--tail SECONDS] [--root FOLDER] [--pool] [--rate HZ] [--format float|pcm24]\n"
           "                         [--set \"Name=text\"] [--plugin PATH]\n"
           "       tessaline-library COMMAND --help | --version\n";
}

// A name that is none of the three commands gets the general usage, which is how "help" with an
// unknown word still answers something useful.
std::string commandHelp(const std::string& command)
{
    if (command == "scan")
        return "usage: tessaline-library scan FOLDER [--pool] [--json] [--progress]\n"
               "Lists FOLDER as the instrument sees it when it is its only sample folder: each file's entry number,\n"
               "category and the rule that decided it, the root the loader decides and from what, its length,\n"
               "channels and rate, then the names the scan passes over. Roots are MIDI note numbers with the\n"
               "instrument's note names (60 is C3); a key in a file name counts octaves from C4 = 60, so each key\n"
               "is shown with the MIDI note it means (\"C3 = MIDI 48\").\n"
               "  --pool      scan FOLDER as a sample pool (its top folders do not decide categories)\n"
               "  --json      print one JSON object with one record per entry\n"
               "  --progress  show the loading line even when stderr is not a terminal\n";
    if (command == "index")
        return "usage: tessaline-library index FOLDER [--pool] [--detect] [--dry-run] [--json] [--check] [--progress]\n"
               "Appends to FOLDER/tessaline_index.txt one line per file it does not name yet. Existing lines,\n"
               "comments and line ends are kept byte for byte; files the index names are left as they are.\n"
               "Without --detect each line holds the category and root the instrument decides today.\n"
               "  --detect    measure each new file's root over the whole sound and write it (a MIDI note, cents\n"
               "              as decimals) with an empty category, so the names still decide the category; a file\n"
               "              whose pitch is not clear gets no line, and the instrument's own rules go on deciding\n"
               "  --dry-run   print the lines it would add and write nothing\n"
               "  --json      with --detect: per file, the instrument's own root, the measured root, the\n"
               "              confidence and why they differ, as one JSON object\n"
               "  --check     write nothing; list lines that match no file or that the instrument cannot read\n"
               "              (exit status 1 when there are any)\n"
               "  --pool      scan FOLDER as a sample pool\n"
               "  --progress  show the progress line even when stderr is not a terminal\n";
    if (command == "play")
        return "usage: tessaline-library play FILE.wav --out OUT.wav [options]\n"
               "Plays one note of FILE.wav through the plug-in, in slot 1 as the instrument loads it (with its\n"
               "folder's index file), and writes the render.\n"
               "  --out FILE          the WAV file to write (required)\n"
               "  --note N            MIDI note 0-127 (default 60)\n"
               "  --velocity V        1-127 (default 100)\n"
               "  --hold SECONDS      how long the note is held (default: the sample's length)\n"
               "  --tail SECONDS      render after the release (default 2)\n"
               "  --root FOLDER       the sample folder the file belongs to (default: the nearest folder above it\n"
               "                      with a tessaline_index.txt, else the file's own folder)\n"
               "  --pool              treat that folder as a sample pool\n"
               "  --rate HZ           sample rate (default 44100)\n"
               "  --format float|pcm24\n"
               "  --set \"Name=text\"   set a further parameter, as the plug-in parses its text\n"
               "  --plugin PATH       the plug-in to load (default: the one built with this tool)\n";
    return libraryUsage();
}

// The first part is made a std::string because two C strings cannot be joined with +.
std::string versionText() { return std::string("tessaline-library ") + kToolVersion + "\n"; }

int runLibraryTool(const std::vector<std::string>& args, const ToolContext& context, std::ostream& out,
                   std::ostream& err)
{
    // Looks through all arguments before anything is parsed, so --version wins over an unknown
    // command, a missing folder or a --help beside it.
    for (const std::string& arg : args) {
        if (arg == "--version") {
            out << versionText();
            return 0;
        }
    }
    // These stand where a command would, so they must be caught before parseArguments calls them
    // unknown. "help scan" prints the text for scan, "help" alone the general usage.
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        out << (args[0] == "help" && args.size() > 1 ? commandHelp(args[1]) : libraryUsage());
        return 0;
    }
    Arguments parsed;
    std::string error;
    if (!parseArguments(args, parsed, error)) return badArguments(err, error);
    // Must come before the target is used, because a request for help may have left it empty.
    if (parsed.help) {
        out << commandHelp(parsed.command);
        return 0;
    }
    // The target of play is a file, so it has to leave before the folder test below.
    if (parsed.command == "play") return runPlay(parsed.play, context.executablePath, out, err);

    std::error_code ignored;
    // The error_code form does not throw, so a path that cannot be looked up is reported in the
    // same way as one that is no folder.
    if (!std::filesystem::is_directory(parsed.target, ignored)) return fail(err, "no such folder: " + parsed.target);
    LoadLine progress(err, parsed.progress, context.stderrIsTerminal);
    const FolderReport report =
        reportFolder(parsed.target, parsed.pool, [&](size_t done, size_t total) { progress.update(done, total); });
    // Ends the loading line now; left to the destructor, the line break would come only after the
    // results were printed and the measuring line had begun.
    progress.finish();
    // Tested before the plain index command. No --check is lost by this, since parseArguments
    // refuses it together with --detect.
    if (parsed.command == "index" && parsed.detect) {
        // A second line with its own clock, so the delay counts from the start of measuring and
        // not from the start of loading.
        LoadLine measuring(err, parsed.progress, context.stderrIsTerminal, "measuring");
        return runDetect(report, parsed.dryRun, parsed.json,
                         [&](size_t done, size_t total) { measuring.update(done, total); }, out, err);
    }
    if (parsed.command == "index") return runIndex(report, parsed.check, parsed.dryRun, out, err);
    if (parsed.json) printReportJson(report, out);
    else printReportText(report, out);
    return 0;
}

} // namespace tessaline
