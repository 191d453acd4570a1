// Command-line parsing for tessaline-render: every value checked, every combination made sense of.
#include "RenderOptions.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace tessaline {

namespace {

// Both ends of each range are allowed. The error texts in parseRenderOptions spell these numbers
// out, so a changed limit needs its message changed too.
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 384000;
constexpr int kMaxBlock = 8192;
constexpr double kMaxTailSeconds = 600.0;
constexpr double kMaxWaitSeconds = 60.0;

// Takes the text only if strtod uses all of it and the result is finite: "2.5" gives 2.5, while
// "2s" stops at the s and "inf" fails the last test. The range is left to the caller.
bool parseNumber(const std::string& text, double& value)
{
    // strtod would stop at once on "" with end on the terminator, which would pass below as a
    // valid 0.
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on overflow but does not clear it on success, so an old error would refuse
    // a good number.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(value);
}

// Base 10 only, and the whole text must be used: "010" is 10, "44100.5" stops at the dot and is
// refused. On failure value keeps what it had.
bool parseInteger(const std::string& text, int& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // long can be wider than int, so the range is tested before the narrowing cast below.
    if (errno != 0 || !end || *end != '\0' || parsed < -2147483647L || parsed > 2147483647L) return false;
    value = int(parsed);
    return true;
}

} // namespace

// Looks at the name alone, not at the file's contents. Only the last dot counts, so "a.b.WAV" is
// Wav, and a name ending in a dot has an empty extension and is Unknown.
AudioContainer audioContainerForPath(const std::string& path)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder: "v1.2/out" has no extension, although it
    // has a dot.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return AudioContainer::Unknown;
    std::string extension = path.substr(dot + 1);
    // tolower is undefined for negative values other than EOF, which a plain char can hold for
    // non-ASCII bytes.
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "wav") return AudioContainer::Wav;
    if (extension == "flac") return AudioContainer::Flac;
    if (extension == "ogg" || extension == "oga") return AudioContainer::OggVorbis;
    return AudioContainer::Unknown;
}

// Shown on its own for --help, and below the reason when the arguments are refused. The defaults
// named here repeat the initial values in RenderOptions and must change with them.
std::string renderUsage()
{
    return "usage: tessaline-render [options]\n"
           "  --plugin PATH        VST 2.x plug-in to load (default: the Tessaline built with this tool)\n"
           "  --list               list the plug-in's parameters\n"
           "  --list-presets       list every value of the Preset parameter with the settings it makes\n"
           "  --set \"Name=text\"    set a parameter by its shown name, parsed by the plug-in (repeatable)\n"
           "  --midi FILE.mid      render a Standard MIDI File (format 0 or 1)\n"
           "  --demo               render the built-in demo phrase (120 bpm)\n"
           "  --bass               render the built-in bass line (120 bpm)\n"
           "  --input FILE         audio fed to the plug-in's inputs (an effect), from frame 0\n"
           "  --out FILE           output file: .wav, .flac (24-bit) or .ogg (Ogg Vorbis)\n"
           "  --rate HZ            sample rate (default 44100)\n"
           "  --block FRAMES       block size (default 512)\n"
           "  --tail SECONDS       time rendered after the last MIDI event (default 2)\n"
           "  --format float|pcm24 WAV sample format (default float)\n"
           "  --progress           show progress even when stderr is not a terminal\n"
           "  --save-state FILE    save the plug-in's state after loading and setting\n"
           "  --load-state FILE    load a state saved with --save-state before setting\n"
           "  --wait SECONDS       process silence this long before saving, listing and rendering, for\n"
           "                       plug-ins that load in the background and do not wait when rendering offline\n"
           "  --version            show the tool's version\n"
           "  --help               show this text\n";
}

// Works in two passes: the loop reads and range-checks each argument by itself, then the checks
// after it judge the combination, so the order of the options does not matter. A repeated option
// keeps its last value, except --set, which collects them. After a false return options may be
// partly filled and should not be used.
bool parseRenderOptions(const std::vector<std::string>& args, RenderOptions& options, std::string& error)
{
    options = RenderOptions{};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument and moves i past it, so the loop does not read it as an option.
        // It is taken whatever it starts with, which lets "--tail -1" reach the range check and
        // get that reason.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--list") {
            options.list = true;
        } else if (arg == "--list-presets") {
            options.listPresets = true;
        } else if (arg == "--demo") {
            options.demo = true;
        } else if (arg == "--bass") {
            options.bass = true;
        } else if (arg == "--progress") {
            options.progress = true;
        } else if (arg == "--plugin") {
            if (!value(options.pluginPath)) return false;
        } else if (arg == "--midi") {
            if (!value(options.midiPath)) return false;
        } else if (arg == "--input") {
            if (!value(options.inputPath)) return false;
        } else if (arg == "--out") {
            if (!value(options.outPath)) return false;
        } else if (arg == "--save-state") {
            if (!value(options.saveStatePath)) return false;
        } else if (arg == "--load-state") {
            if (!value(options.loadStatePath)) return false;
        } else if (arg == "--set") {
            if (!value(text)) return false;
            // The first equals sign splits, so a text may contain more of them: "Mode=a=b" sets
            // Mode to "a=b". "Mode=" passes with an empty text, "=b" is refused for want of a
            // name.
            const size_t equals = text.find('=');
            if (equals == std::string::npos || equals == 0) {
                error = "--set needs \"Name=text\", got \"" + text + "\"";
                return false;
            }
            options.sets.emplace_back(text.substr(0, equals), text.substr(equals + 1));
        } else if (arg == "--rate") {
            if (!value(text)) return false;
            int rate = 0;
            if (!parseInteger(text, rate) || rate < kMinRate || rate > kMaxRate) {
                error = "--rate must be a whole number of Hz from 8000 to 384000, got \"" + text + "\"";
                return false;
            }
            options.sampleRate = rate;
            // Set even when the rate given equals the default, since runRenderTool lets an input
            // file's rate replace the default but not a rate that was asked for.
            options.rateGiven = true;
        } else if (arg == "--block") {
            if (!value(text)) return false;
            // The number is stored before its range is tested; the false return keeps an
            // out-of-range size from being used.
            if (!parseInteger(text, options.blockSize) || options.blockSize < 1 || options.blockSize > kMaxBlock) {
                error = "--block must be a whole number from 1 to 8192, got \"" + text + "\"";
                return false;
            }
        } else if (arg == "--tail") {
            if (!value(text)) return false;
            if (!parseNumber(text, options.tailSeconds) || options.tailSeconds < 0.0 ||
                options.tailSeconds > kMaxTailSeconds) {
                error = "--tail must be a number of seconds from 0 to 600, got \"" + text + "\"";
                return false;
            }
        } else if (arg == "--wait") {
            if (!value(text)) return false;
            if (!parseNumber(text, options.waitSeconds) || options.waitSeconds < 0.0 ||
                options.waitSeconds > kMaxWaitSeconds) {
                error = "--wait must be a number of seconds from 0 to 60, got \"" + text + "\"";
                return false;
            }
        } else if (arg == "--format") {
            if (!value(text)) return false;
            if (text == "float") {
                options.format = WavFormat::Float32;
            } else if (text == "pcm24") {
                options.format = WavFormat::Pcm24;
            } else {
                error = "--format must be float or pcm24, got \"" + text + "\"";
                return false;
            }
        } else {
            error = "unknown argument \"" + arg + "\" (see --help)";
            return false;
        }
    }
    // Help and version need no sensible combination, so they skip the checks below. A bad argument
    // anywhere on the line has still failed in the loop.
    if (options.help || options.version) return true;
    // Each bool counts as 0 or 1, so a sum above 1 means two sources of notes. --input is not
    // counted: audio can be fed alongside any one of them.
    if (int(options.demo) + int(options.bass) + int(!options.midiPath.empty()) > 1) {
        error = "give only one of --midi, --demo and --bass";
        return false;
    }
    if (options.renders() && options.outPath.empty()) {
        error = "rendering needs --out FILE";
        return false;
    }
    // Checked here, so that a wrong extension is reported before any file is read or the plug-in
    // loaded.
    if (options.renders() && audioContainerForPath(options.outPath) == AudioContainer::Unknown) {
        error = "--out must end in .wav, .flac or .ogg, got \"" + options.outPath + "\"";
        return false;
    }
    if (!options.renders() && !options.outPath.empty()) {
        error = "--out needs something to render: --midi FILE.mid, --demo, --bass or --input FILE";
        return false;
    }
    // The listing loads every preset in turn, so it stands alone: nothing set before it, nothing after it.
    if (options.listPresets && (options.renders() || options.list || !options.sets.empty() ||
                                !options.loadStatePath.empty() || !options.saveStatePath.empty())) {
        error = "--list-presets cannot be combined with rendering, --list, --set or the state options";
        return false;
    }
    // Saving a state is work enough on its own. --set, --load-state and --wait are not, as they
    // only prepare for something else.
    if (!options.renders() && !options.list && !options.listPresets && options.saveStatePath.empty()) {
        error = "nothing to do: give --list, --list-presets, --midi, --demo, --bass, --input or --save-state (see --help)";
        return false;
    }
    return true;
}

} // namespace tessaline
