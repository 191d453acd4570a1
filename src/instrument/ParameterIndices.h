// The registry index of every instrument parameter, filled in as the parameters are registered.
#pragma once

#include "dsp/EngineSettings.h"

#include <cstdint>
#include <type_traits>

namespace tessaline {

// Gives the rest of the instrument its parameter indices by field, so code can read or write a
// cell without looking up a name. Registration fills one record through byte offsets, and
// plainValue, setParameterPlain and the change hook then work from its fields. It has to run
// before anything else uses an index: the constructor registers first, then builds the hook roles
// and loads a preset. Single fields start at kNoParameter.
constexpr int32_t kNumModSlots = 8;
constexpr int32_t kNumModLfos = 2;  // LFO A and LFO B
// Tap k travels as bit k of a 32-bit request word, so the count cannot exceed 32. applyStepTaps
// uses the same k for both arrays: tap 5 is bit 0x20 and acts on arpStep[5].
constexpr int32_t kNumStepTaps = 16;
constexpr int32_t kNumVisSlots = 8;
constexpr int32_t kNumSpectrumBands = 12;
constexpr int32_t kNumVisSteps = 16;
// Negative, so a range check rejects it: buildHookRoles gives such a field no role, and
// parameterChanged returns at once.
constexpr int32_t kNoParameter = -1;

// One sound slot's twelve parameters, in registration order.
struct SlotParams {
    // Read together with the slot's category: the shown text maps the value through
    // slotEntryLocked before it looks in the library. A factory load writes 0 to every slot before
    // it applies the preset's own sounds.
    int32_t sound = kNoParameter;
    // A factory load clears this, then sets it again when the preset gives the slot a sound above
    // 0.
    int32_t on = kNoParameter;
    int32_t weight = kNoParameter;
    int32_t level = kNoParameter;
    int32_t pan = kNoParameter;
    int32_t tune = kNoParameter;
    int32_t fine = kNoParameter;
    // 0 is shown as "Auto"; any other value is a MIDI note less 11, so 49 is note 60.
    int32_t root = kNoParameter;
    int32_t start = kNoParameter;
    int32_t rev = kNoParameter;
    int32_t lock = kNoParameter;
    // Its text comes from slotInfoTexts under the library lock, not from the cell's value.
    int32_t info = kNoParameter;
};

// buildHookRoles copies these indices into its own table once, so a field changed later would
// leave the hook acting on the old index.
struct ParamIndices {
    // Preset and dice
    int32_t preset = kNoParameter;
    // A write of 0.5 or more raises a request bit. The next block outside a state load writes the
    // switch back to 0, which is below the threshold and so raises no second request, and then
    // rolls.
    int32_t diceSlots = kNoParameter;
    int32_t diceVar = kNoParameter;
    int32_t diceFx = kNoParameter;
    int32_t diceAll = kNoParameter;
    int32_t diceAmt = kNoParameter;
    int32_t diceSrc = kNoParameter;

    // Slot k is bit k of the reload mask, so slot 3 is 0x08. A factory load marks slots 0 to 7
    // with 0xFF.
    SlotParams slots[kNumSlots];

    // Slot picking and per-note randomisation
    int32_t pickMode = kNoParameter;
    int32_t changeEvery = kNoParameter;
    int32_t stack = kNoParameter;
    int32_t changeChance = kNoParameter;
    int32_t freeze = kNoParameter;
    int32_t rndPitch = kNoParameter;
    int32_t rndOct = kNoParameter;
    int32_t octRange = kNoParameter;
    int32_t rndLevel = kNoParameter;
    int32_t rndPan = kNoParameter;
    int32_t rndStart = kNoParameter;
    int32_t rndRev = kNoParameter;
    int32_t rndFilter = kNoParameter;
    int32_t rndAttack = kNoParameter;
    int32_t rndDecay = kNoParameter;
    int32_t rndTiming = kNoParameter;
    int32_t ratchetChance = kNoParameter;
    int32_t ratchetRate = kNoParameter;
    int32_t ratchetCount = kNoParameter;
    int32_t rndDelay = kNoParameter;
    int32_t rndCrush = kNoParameter;
    int32_t rndGlide = kNoParameter;

    // Voice, envelopes, filter and movement
    int32_t voiceMode = kNoParameter;
    int32_t polyphony = kNoParameter;
    int32_t glide = kNoParameter;
    int32_t attack = kNoParameter;
    int32_t decay = kNoParameter;
    int32_t sustain = kNoParameter;
    int32_t release = kNoParameter;
    int32_t velocity = kNoParameter;
    int32_t transpose = kNoParameter;
    int32_t bendRange = kNoParameter;
    int32_t keyTrack = kNoParameter;
    int32_t startFade = kNoParameter;
    int32_t level = kNoParameter;
    int32_t filterType = kNoParameter;
    int32_t cutoff = kNoParameter;
    int32_t resonance = kNoParameter;
    int32_t filterEnv = kNoParameter;
    int32_t filterAttack = kNoParameter;
    int32_t filterDecay = kNoParameter;
    int32_t filterKey = kNoParameter;
    int32_t filterVel = kNoParameter;
    int32_t filterDrive = kNoParameter;
    int32_t lfoShape = kNoParameter;
    int32_t lfoSync = kNoParameter;
    int32_t lfoRate = kNoParameter;
    int32_t lfoCutoff = kNoParameter;
    int32_t vibrato = kNoParameter;
    int32_t vibRate = kNoParameter;
    int32_t vibDelay = kNoParameter;
    int32_t tremolo = kNoParameter;
    int32_t tremRate = kNoParameter;
    int32_t autoPan = kNoParameter;
    int32_t panRate = kNoParameter;

    // Arpeggiator
    int32_t arpOn = kNoParameter;
    int32_t arpMode = kNoParameter;
    int32_t arpRate = kNoParameter;
    int32_t arpOct = kNoParameter;
    int32_t arpGate = kNoParameter;
    int32_t arpSwing = kNoParameter;
    int32_t arpLatch = kNoParameter;
    int32_t arpSteps = kNoParameter;
    int32_t arpAccent = kNoParameter;
    int32_t arpRatchet = kNoParameter;
    int32_t arpNewSlot = kNoParameter;
    // The rounded value is the step's type. applyStepTaps reads all the steps but writes back only
    // the tapped ones.
    int32_t arpStep[kNumArpSteps] = {};

    // Effects and output
    int32_t drive = kNoParameter;
    int32_t driveType = kNoParameter;
    int32_t driveTone = kNoParameter;
    int32_t driveMix = kNoParameter;
    int32_t crushBits = kNoParameter;
    int32_t crushRate = kNoParameter;
    int32_t crushMix = kNoParameter;
    int32_t chorusMode = kNoParameter;
    int32_t chorusRate = kNoParameter;
    int32_t chorusDepth = kNoParameter;
    int32_t chorusFb = kNoParameter;
    int32_t chorusMix = kNoParameter;
    int32_t chorusWidth = kNoParameter;
    int32_t phaserRate = kNoParameter;
    int32_t phaserDepth = kNoParameter;
    int32_t phaserFb = kNoParameter;
    int32_t phaserCentre = kNoParameter;
    int32_t phaserPoles = kNoParameter;
    int32_t phaserMix = kNoParameter;
    int32_t delaySync = kNoParameter;
    int32_t delayTime = kNoParameter;
    int32_t delayMs = kNoParameter;
    int32_t delayFb = kNoParameter;
    int32_t delayTone = kNoParameter;
    int32_t delayPing = kNoParameter;
    int32_t delaySpread = kNoParameter;
    int32_t delayMix = kNoParameter;
    int32_t reverbSize = kNoParameter;
    int32_t reverbDamp = kNoParameter;
    int32_t reverbBright = kNoParameter;
    int32_t reverbPre = kNoParameter;
    int32_t reverbWidth = kNoParameter;
    int32_t reverbMix = kNoParameter;
    int32_t space = kNoParameter;
    int32_t width = kNoParameter;
    int32_t lowCut = kNoParameter;
    int32_t highCut = kNoParameter;
    int32_t limiter = kNoParameter;
    int32_t output = kNoParameter;

    // XY strip
    int32_t xyStrip = kNoParameter;
    int32_t stripPath = kNoParameter;

    // Visual outputs: the slot and spectrum outputs follow their first index consecutively
    int32_t visSlotFirst = kNoParameter;
    int32_t visNow = kNoParameter;
    int32_t visOrbit = kNoParameter;
    int32_t visArp = kNoParameter;
    int32_t visOut = kNoParameter;
    // Only the first band is stored: band b is this index plus b, up to 11.
    int32_t visSpecFirst = kNoParameter;

    // Slot categories and fine tuning
    int32_t slotCategory[kNumSlots] = {};
    int32_t diceCategory = kNoParameter;
    int32_t fineTune = kNoParameter;

    // Effect presets
    int32_t drivePreset = kNoParameter;
    // Bit 1 of the effect request. buildHookRoles and applyEffectPresets both list drive, chorus,
    // phaser, delay, reverb, and the two orders must agree.
    int32_t chorusPreset = kNoParameter;
    int32_t phaserPreset = kNoParameter;
    int32_t delayPreset = kNoParameter;
    int32_t reverbPreset = kNoParameter;

    // Step taps
    int32_t stepTapMode = kNoParameter;
    // applyStepTaps returns a tap to 0 once it is served.
    int32_t stepTap[kNumStepTaps] = {};

    // Modulation matrix and modulation LFOs
    int32_t modSrc[kNumModSlots] = {};
    int32_t modDst[kNumModSlots] = {};
    int32_t modAmt[kNumModSlots] = {};
    int32_t mlfoShape[kNumModLfos] = {};
    int32_t mlfoSync[kNumModLfos] = {};
    int32_t mlfoRate[kNumModLfos] = {};

    int32_t visStep[kNumVisSteps] = {};
};

// Registration writes the indices through their byte offsets, so the record must stay plain.
static_assert(std::is_standard_layout_v<ParamIndices> && std::is_trivially_copyable_v<ParamIndices>);

} // namespace tessaline
