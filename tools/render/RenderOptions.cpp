// Command-line parsing for tessaline-render: every value checked, every combination made sense of.
#include "RenderOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace tessaline {

namespace {

constexpr int kMinRate = 8000;
constexpr int kMaxRate = 384000;
constexpr int kMaxBlock = 8192;
constexpr double kMaxTailSeconds = 600.0;
constexpr double kMaxWaitSeconds = 60.0;

bool parseNumber(const std::string& text, double& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(value);
}

bool parseInteger(const std::string& text, int& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || !end || *end != '\0' || parsed < -2147483647L || parsed > 2147483647L) return false;
    value = int(parsed);
    return true;
}

} // namespace

std::string renderUsage()
{
    return "usage: tessaline-render [options]\n"
           "  --plugin PATH        VST 2.x plug-in to load (default: the Tessaline built with this tool)\n"
           "  --list               list the plug-in's parameters\n"
           "  --set \"Name=text\"    set a parameter by its shown name, parsed by the plug-in (repeatable)\n"
           "  --midi FILE.mid      render a Standard MIDI File (format 0 or 1)\n"
           "  --demo               render the built-in demo phrase (120 bpm)\n"
           "  --out FILE.wav       output file\n"
           "  --rate HZ            sample rate (default 44100)\n"
           "  --block FRAMES       block size (default 512)\n"
           "  --tail SECONDS       time rendered after the last MIDI event (default 2)\n"
           "  --format float|pcm24 WAV sample format (default float)\n"
           "  --progress           show progress even when stderr is not a terminal\n"
           "  --save-state FILE    save the plug-in's state after loading and setting\n"
           "  --load-state FILE    load a state saved with --save-state before setting\n"
           "  --wait SECONDS       wait before rendering, for plug-ins that load samples in the background\n"
           "  --help               show this text\n";
}

bool parseRenderOptions(const std::vector<std::string>& args, RenderOptions& options, std::string& error)
{
    options = RenderOptions{};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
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
        } else if (arg == "--list") {
            options.list = true;
        } else if (arg == "--demo") {
            options.demo = true;
        } else if (arg == "--progress") {
            options.progress = true;
        } else if (arg == "--plugin") {
            if (!value(options.pluginPath)) return false;
        } else if (arg == "--midi") {
            if (!value(options.midiPath)) return false;
        } else if (arg == "--out") {
            if (!value(options.outPath)) return false;
        } else if (arg == "--save-state") {
            if (!value(options.saveStatePath)) return false;
        } else if (arg == "--load-state") {
            if (!value(options.loadStatePath)) return false;
        } else if (arg == "--set") {
            if (!value(text)) return false;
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
        } else if (arg == "--block") {
            if (!value(text)) return false;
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
    if (options.help) return true;
    if (options.demo && !options.midiPath.empty()) {
        error = "--midi and --demo cannot be used together";
        return false;
    }
    if (options.renders() && options.outPath.empty()) {
        error = "rendering needs --out FILE.wav";
        return false;
    }
    if (!options.renders() && !options.outPath.empty()) {
        error = "--out needs something to render: --midi FILE.mid or --demo";
        return false;
    }
    if (!options.renders() && !options.list && options.saveStatePath.empty()) {
        error = "nothing to do: give --list, --midi, --demo or --save-state (see --help)";
        return false;
    }
    return true;
}

} // namespace tessaline
