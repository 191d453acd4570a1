// The VST 2.x binary interface as host and plug-in see it: records, opcodes and flags.
//
// Written from the documented layouts with natural C types, so the same source gives the
// 32-bit layout (a 144-byte effect record) on armhf and the natural layout on x86-64.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vst {

// Describes the memory that a VST 2.x host and a plug-in share, so the order, width and alignment
// of the fields matter more than their names. The host holds an AEffect and calls through its
// function pointers; the plug-in calls back through a HostCallback. Both directions pass an opcode
// plus index, value, ptr and opt, whose meaning depends on the opcode. Events, time, pin and
// parameter data travel as the plain records below. The static_asserts stop the build when a
// change shifts the fields they check.
struct AEffect;

using HostCallback = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt);
using DispatcherProc = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                    float opt);
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, int32_t sampleFrames);
using SetParameterProc = void (*)(AEffect* effect, int32_t index, float value);
using GetParameterProc = float (*)(AEffect* effect, int32_t index);

constexpr int32_t kEffectMagic = 0x56737450;  // 'VstP'

// Fields must stay in this order with these types, since the other side reads them by offset.
// Pointers and intptr_t fields grow on 64-bit targets, and natural alignment then adds 4 bytes of
// padding after magic.
struct AEffect {
    int32_t magic;
    DispatcherProc dispatcher;
    ProcessProc process;  // accumulating, deprecated: always null
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t resvd1;
    intptr_t resvd2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    char future[56];
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(AEffect) == 144, "32-bit effect record must be 144 bytes");
// The nine 4-byte fields before flags give 9 * 4 = 36; six more, flags to offQualities, put
// ioRatio at 36 + 24 = 60.
static_assert(offsetof(AEffect, flags) == 36 && offsetof(AEffect, ioRatio) == 60);
static_assert(offsetof(AEffect, object) == 64 && offsetof(AEffect, uniqueID) == 72);
// The reserved tail closes the record: 88 + 56 = 144.
static_assert(offsetof(AEffect, processReplacing) == 80 && offsetof(AEffect, future) == 88);
#endif

// Effect flags
constexpr int32_t effFlagsHasEditor = 1 << 0;
// Each flag is one bit, to be combined with OR in AEffect::flags.
constexpr int32_t effFlagsCanReplacing = 1 << 4;
constexpr int32_t effFlagsProgramChunks = 1 << 5;
constexpr int32_t effFlagsIsSynth = 1 << 8;
constexpr int32_t effFlagsNoSoundInStop = 1 << 9;
constexpr int32_t effFlagsCanDoubleReplacing = 1 << 12;

// Dispatcher opcodes (host to plug-in)
enum Opcode : int32_t {
    // The values are part of the binary interface, so they are written out and the gaps in the
    // numbering must stay.
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    // The host reads the chunk through a returned pointer after the call ends, so the bytes must
    // outlive the dispatcher call.
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effCanDo = 51,
    effGetTailSize = 52,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

constexpr int32_t kFirstOpcode = 1;
// Equals the highest value in Opcode; adding a higher opcode means raising it too.
constexpr int32_t kLastOpcode = 79;

// Host callback opcodes (plug-in to host)
enum HostOpcode : int32_t {
    // A separate number space from Opcode: 7 is audioMasterGetTime here but effGetParamDisplay
    // towards the plug-in.
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterUpdateDisplay = 42,
};

constexpr int32_t kPlugCategEffect = 1;
constexpr int32_t kPlugCategSynth = 2;
constexpr int32_t kVstVersion = 2400;
constexpr intptr_t kVstProcessPrecision32 = 0;
// audioMasterGetCurrentProcessLevel's answer while the host renders offline (a bounce), not against a clock.
constexpr intptr_t kVstProcessLevelOffline = 4;

// Events
constexpr int32_t kVstMidiType = 1;
constexpr int32_t kVstSysExType = 6;

// Common view of an event. Check type before casting to a specific record such as VstMidiEvent,
// which starts with the same four fields.
struct VstEvent {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    char data[16];
};

struct VstMidiEvent {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    // Plain char is signed on x86-64 and unsigned on armhf, so convert to uint8_t before
    // comparing: status 0x90 would otherwise read as -112 on x86-64.
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};
static_assert(sizeof(VstMidiEvent) == 32);

// A variable-length record: loop up to numEvents, not the declared array size, and don't use
// sizeof to copy or allocate a longer list.
struct VstEvents {
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[2];  // numEvents pointers in practice
};

// Time information
constexpr int32_t kVstTransportChanged = 1 << 0;
constexpr int32_t kVstTransportPlaying = 1 << 1;
constexpr int32_t kVstTransportCycleActive = 1 << 2;
constexpr int32_t kVstTransportRecording = 1 << 3;
// From here on the bits tell which VstTimeInfo fields hold usable values, while the lower bits
// describe the transport itself. Cycle active and cycle position valid are therefore separate
// tests.
constexpr int32_t kVstNanosValid = 1 << 8;
constexpr int32_t kVstPpqPosValid = 1 << 9;
constexpr int32_t kVstTempoValid = 1 << 10;
constexpr int32_t kVstBarsValid = 1 << 11;
constexpr int32_t kVstCyclePosValid = 1 << 12;
constexpr int32_t kVstTimeSigValid = 1 << 13;
constexpr int32_t kVstSmpteValid = 1 << 14;
constexpr int32_t kVstClockValid = 1 << 15;

struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    int32_t flags;
};
// Eight doubles fill 64 bytes, then five 4-byte fields bring flags to 64 + 20 = 84.
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64 && offsetof(VstTimeInfo, flags) == 84);

// Pin properties
constexpr int32_t kVstPinIsActive = 1 << 0;
constexpr int32_t kVstPinIsStereo = 1 << 1;

struct VstPinProperties {
    char label[64];
    int32_t flags;
    int32_t arrangementType;
    char shortLabel[8];
    char future[48];
};
// 64 + 4 + 4 puts shortLabel at 72; its 8 bytes and the 48 reserved ones make 128.
static_assert(sizeof(VstPinProperties) == 128 && offsetof(VstPinProperties, shortLabel) == 72);

// Parameter properties
constexpr int32_t kVstParameterIsSwitch = 1 << 0;
// Marks minInteger and maxInteger as meaningful; the two step flags below do the same for the
// float and integer step fields.
constexpr int32_t kVstParameterUsesIntegerMinMax = 1 << 1;
constexpr int32_t kVstParameterUsesFloatStep = 1 << 2;
constexpr int32_t kVstParameterUsesIntStep = 1 << 3;

struct VstParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[64];
    int32_t flags;
    int32_t minInteger;
    int32_t maxInteger;
    int32_t stepInteger;
    int32_t largeStepInteger;
    char shortLabel[8];
    int16_t displayIndex;
    int16_t category;
    int16_t numParametersInCategory;
    int16_t reserved;
    char categoryLabel[24];
    char future[16];
};
static_assert(sizeof(VstParameterProperties) == 152);
// Three floats and the 64-byte label give 76; five 4-byte fields then lead to 96.
static_assert(offsetof(VstParameterProperties, flags) == 76 && offsetof(VstParameterProperties, shortLabel) == 96);

} // namespace vst
