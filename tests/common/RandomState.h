// Random instrument states written as a host would, and waiting for the plug-in's worker to settle the slots.
#pragma once

#include "PluginHost.h"
#include "common/InstalledPlugin.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tessaline::test {

constexpr int kStateSlots = 8;

// The slots' sound and category parameters, found by their shown names.
struct SlotTargets {
    std::vector<int32_t> sounds, categories;
};
SlotTargets findSlotTargets(PluginHost& host);

// Writes every parameter at a random value (the ends of the range and values in between), in random order, then
// points some slots at files of the library (category "Any" and the file's entry number, typed as a plain number
// as a host's text entry does) and keeps the other slots off its files. Returns, per slot, the path the slot
// should come to hold ("" for a slot on a built-in sound or none).
std::vector<std::string> writeRandomState(PluginHost& host, std::mt19937& rng, const SlotTargets& slots,
                                          const FixtureLibrary& library);

// Polls the state until its slot paths are the given ones; false when that has not happened within the time.
bool waitForSlotPaths(PluginHost& host, const std::vector<std::string>& paths, double seconds);

// The raw bits of a float, so that values compare exactly (and -0 differs from 0).
uint32_t floatBits(float value);

// Where two chunks first differ, in words: an entry's id and values, the slot paths, or the layout.
std::string chunkDifference(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual);

} // namespace tessaline::test
