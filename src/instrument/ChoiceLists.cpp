// The texts of every choice parameter, each list written once.
#include "instrument/ChoiceLists.h"

#include "dice/EffectPresets.h"
#include "library/CategoryList.h"

namespace tessaline::choices {
namespace {

// Keeps the choice texts in constant arrays private to this file and publishes each as a list of
// pointer and count. The count is taken from the array's type, so adding a text needs no second
// edit. A text is found by its position, so inserting or reordering entries changes what an
// existing index means. The effect preset lists are the exception: their texts and counts come
// from function calls made while the program or plug-in loads.
template <std::size_t N>
constexpr ChoiceList listOf(const char* const (&texts)[N])
{
    return ChoiceList{texts, int32_t(N)};
}

// Names and count come from two separate calls, so both have to describe the same presets in the
// same order. The list keeps just the pointer, so the name array must outlive it. These calls run
// during static initialisation, when globals of other source files may not be constructed yet.
ChoiceList effectPresetChoices(int32_t effect)
{
    return ChoiceList{effectPresetNames(effect), int32_t(effectPresets(effect).size())};
}

// The dice code goes by these positions: 0 puts no limit on the source, and 1 to 3 select a group
// of entries in the library's by-source index.
const char* const kDiceSources[] = {"Everything", "Built-in", "My Samples", "Sample Pools"};
const char* const kPickModes[] = {"Random",     "No Repeat", "Shuffle",        "Cycle Up",  "Cycle Down", "Ping-Pong",
                                  "Weighted",   "Velocity Zones", "Key Zones", "Drunk Walk", "Bar Shuffle"};
const char* const kChangeIntervals[] = {"Note",    "2 Notes", "3 Notes", "4 Notes", "8 Notes", "Beat",
                                        "2 Beats", "Bar",     "2 Bars",  "Chord",   "Hold"};
const char* const kOctaveRanges[] = {"+-1 Oct", "+-2 Oct", "Up 1", "Up 2", "Down 1"};
const char* const kNoteRates[] = {"1/2",   "1/4",   "1/4T", "1/8",  "1/8D", "1/8T",
                                  "1/16",  "1/16D", "1/16T", "1/32", "1/32T"};
const char* const kVoiceModes[] = {"Poly", "Mono", "Legato", "One Shot"};
const char* const kFilterTypes[] = {"Off", "Low Pass", "Low Pass 24", "Band Pass", "High Pass", "Notch", "Vowel"};
const char* const kLfoShapes[] = {"Sine", "Triangle", "Saw Up", "Saw Down", "Square", "Random", "Smooth Rnd"};
const char* const kLfoSyncs[] = {"Free", "4 Bars", "2 Bars", "1 Bar", "1/2",  "1/4",
                                 "1/4T", "1/8",    "1/8T",   "1/16",  "1/16T", "1/32"};
const char* const kArpModes[] = {"Up",       "Down",     "Up-Down", "Down-Up", "Random", "As Played",
                                 "Chord",    "Converge", "Diverge", "Pinky",   "Thumb",  "Chip Trill"};
const char* const kStepTypes[] = {"Rest", "On", "Accent", "Tie", "Oct +", "Oct -", "Ratchet", "Fifth"};
const char* const kDriveTypes[] = {"Soft", "Hard", "Fold", "Tube"};
const char* const kChorusModes[] = {"Chorus", "Ensemble", "Flanger", "Vibrato", "Doubler"};
// The position is not the stage count and no simple formula gives it: doubling position + 1 works
// up to "8" but makes 10 of the last entry, which is 12, the phaser's kMaxStages.
const char* const kPhaserPoles[] = {"2", "4", "6", "8", "12"};
// Runs parallel to kDelayDivisionBeats and must keep its order and its twelve entries. Position 5,
// "1/8", stands for half a beat there, which at 120 beats per minute is 0.5 x 60 / 120 = 0.25 s.
const char* const kDelayTimes[] = {"1/32", "1/16T", "1/16", "1/16D", "1/8T", "1/8",
                                   "1/8D", "1/4T",  "1/4",  "1/4D",  "1/2",  "1 Bar"};
const char* const kStripPaths[] = {"Diagonal", "Cutoff", "Space", "Orbit"};
const char* const kFineTuneModes[] = {"Exact", "Semitone"};
const char* const kStepTapModes[] = {"On / Off", "Cycle"};
const char* const kModSources[] = {"Off",    "LFO A",    "LFO B", "Velocity",  "Mod Wheel",
                                   "Random", "Arp Ramp", "Note",  "Pitch Bend"};
// Unlike the sources, this list has no "Off" entry, so position 0 is already a real destination.
// The slot levels close it, from position 41 for S1 to 48 for S8.
const char* const kModDestinations[] = {
    "Cutoff",       "Resonance",     "Filter Env",   "Filter Drive", "Attack",       "Decay",
    "Release",      "Level",         "Glide",        "Vibrato",      "Tremolo",      "Auto Pan",
    "Rnd Pitch",    "Rnd Octave",    "Change Chance", "Ratchet Chance", "Arp Gate",  "Arp Swing",
    "Arp Accent",   "Drive",         "Drive Mix",    "Crush Bits",   "Crush Rate",   "Crush Mix",
    "Chorus Rate",  "Chorus Depth",  "Chorus Mix",   "Phaser Rate",  "Phaser Depth", "Phaser Center",
    "Phaser Mix",   "Delay Fdbk",    "Delay Tone",   "Delay Mix",    "Reverb Size",  "Reverb Mix",
    "Space",        "Width",         "Low Cut",      "High Cut",     "Output",       "S1 Level",
    "S2 Level",     "S3 Level",      "S4 Level",     "S5 Level",     "S6 Level",     "S7 Level",
    "S8 Level"};

} // namespace

// A const at namespace scope is local to its file by default; the extern declarations in the
// included header make these visible elsewhere.
const ChoiceList diceSources = listOf(kDiceSources);
const ChoiceList pickModes = listOf(kPickModes);
const ChoiceList changeIntervals = listOf(kChangeIntervals);
const ChoiceList octaveRanges = listOf(kOctaveRanges);
const ChoiceList noteRates = listOf(kNoteRates);
const ChoiceList voiceModes = listOf(kVoiceModes);
const ChoiceList filterTypes = listOf(kFilterTypes);
const ChoiceList lfoShapes = listOf(kLfoShapes);
const ChoiceList lfoSyncs = listOf(kLfoSyncs);
const ChoiceList arpModes = listOf(kArpModes);
const ChoiceList stepTypes = listOf(kStepTypes);
const ChoiceList driveTypes = listOf(kDriveTypes);
const ChoiceList chorusModes = listOf(kChorusModes);
const ChoiceList phaserPoles = listOf(kPhaserPoles);
// Inside this namespace the name hides the function tessaline::delayTimes, which computes the
// delay's seconds.
const ChoiceList delayTimes = listOf(kDelayTimes);
const ChoiceList stripPaths = listOf(kStripPaths);
const ChoiceList categories = listOf(kCategoryNames);  // the library's sixteen categories
const ChoiceList fineTuneModes = listOf(kFineTuneModes);
// The effect-preset choices show the names of the effect-preset tables.
const ChoiceList drivePresets = effectPresetChoices(kDriveEffect);
const ChoiceList chorusPresets = effectPresetChoices(kChorusEffect);
const ChoiceList phaserPresets = effectPresetChoices(kPhaserEffect);
const ChoiceList delayPresets = effectPresetChoices(kDelayEffect);
const ChoiceList reverbPresets = effectPresetChoices(kReverbEffect);
const ChoiceList stepTapModes = listOf(kStepTapModes);
const ChoiceList modSources = listOf(kModSources);
const ChoiceList modDestinations = listOf(kModDestinations);

} // namespace tessaline::choices
