// Where the plug-in lives and where the user's sample folders are: the plug-in's own file, its data folder,
// the Content folder and the folder that holds the host's "VST2 Plugins".
#pragma once

#include <string>

namespace tessaline {

// '\' becomes '/', and trailing '/' go while the path is longer than one character.
std::string normalisePath(std::string path);

// The data folder for a plug-in file and the value of MPC_PLUGIN_FOLDER (null when unset): the variable when
// set and not empty; the Resources folder of a bundle; the first of the plug-in's folder and its three
// ancestors that holds a regular file "plugin.json"; the parent of a folder named "VST"; else the plug-in's
// folder. Empty when both are empty.
std::string dataFolderFor(const std::string& pluginFile, const char* environmentFolder);

// The folder that contains the "VST2 Plugins" folder holding the data folder, or "".
std::string userRootFor(const std::string& dataFolder);

// The absolute path of the plug-in's own file (from the process map, then the dynamic linker), or "".
std::string pluginFilePath();

// dataFolderFor the plug-in's own file and the environment, computed once per process (thread-safe).
const std::string& pluginDataFolder();

// The data folder followed by "/Content", or "Content" when there is no data folder.
std::string contentFolder();

// userRootFor the plug-in's data folder.
std::string userRootFolder();

} // namespace tessaline
