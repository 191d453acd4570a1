// Command-line options of tessaline-render and their parser.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tessaline {

enum class WavFormat { Float32, Pcm24 };
// The output file's kind, from its extension (any case): .wav, .flac (24-bit), .ogg or .oga (Ogg Vorbis).
enum class AudioContainer { Unknown, Wav, Flac, OggVorbis };

AudioContainer audioContainerForPath(const std::string& path);

struct RenderOptions {
    std::string pluginPath;  // empty: the plug-in built with the tool
    bool list = false;
    bool listPresets = false;
    std::vector<std::pair<std::string, std::string>> sets;  // shown name, text, in command-line order
    std::string midiPath;
    bool demo = false;
    bool bass = false;
    std::string outPath;
    std::string inputPath;  // audio fed to the plug-in's inputs
    double sampleRate = 44100.0;
    bool rateGiven = false;  // --rate was given; otherwise an input file's rate is the render's
    int blockSize = 512;
    double tailSeconds = 2.0;
    WavFormat format = WavFormat::Float32;
    bool progress = false;  // forced on; otherwise shown only when stderr is a terminal
    std::string saveStatePath;
    std::string loadStatePath;
    double waitSeconds = 0.0;
    bool help = false;
    bool version = false;

    bool renders() const { return demo || bass || !midiPath.empty() || !inputPath.empty(); }
};

// Parses the arguments after the program name. Returns false with a one-line reason on any bad
// argument or combination.
bool parseRenderOptions(const std::vector<std::string>& args, RenderOptions& options, std::string& error);

std::string renderUsage();

} // namespace tessaline
