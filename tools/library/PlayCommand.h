// Playing one sample file through the plug-in, loaded into a slot as the instrument's own scan finds it.
#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "RenderOptions.h"

namespace tessaline {

struct PlayOptions {
    std::string file;        // the sample file
    std::string root;        // the sample folder it belongs to; empty: found from the file (see findSampleRoot)
    bool pool = false;       // the folder is a sample pool
    std::string pluginPath;  // empty: the plug-in built with the tool
    std::string outPath;
    int note = 60;           // MIDI note to play
    int velocity = 100;
    double holdSeconds = 0;  // how long the key is held; 0: as long as the loaded sample
    double tailSeconds = 2.0;
    double sampleRate = 44100.0;
    WavFormat format = WavFormat::Float32;
    std::vector<std::pair<std::string, std::string>> sets;  // more parameters, shown name and text
};

// The sample folder of a file: the nearest of its folders (up to seven levels up) holding a
// tessaline_index.txt, else the folder the file is in. Paths are made absolute; links are not resolved.
std::string findSampleRoot(const std::string& file);

// Stages a temporary data folder whose only sample folder holds (a link to) the file at its place below the
// root, and the root's index file; loads the plug-in with MPC_PLUGIN_FOLDER pointing there; waits for its scan
// and its slot load through the slot texts; plays the note through slot 1 alone and writes the output.
// Exit codes as the render tool's: 0, 1 failure, 2 bad arguments.
int runPlay(const PlayOptions& options, const std::string& executablePath, std::ostream& out, std::ostream& err);

} // namespace tessaline
