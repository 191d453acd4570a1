// The dispatcher: translates host opcodes into registry, program, chunk and event operations.
#include "plugin/HostQuirks.h"
#include "plugin/ParamMapping.h"
#include "plugin/Plugin.h"
#include "text/NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace mpc {
namespace {

// Longest texts handed to the host, not counting the terminating NUL.
constexpr std::size_t kProgramNameChars = 24;
constexpr std::size_t kParamStringChars = 31;
constexpr std::size_t kEffectNameChars = 32;
constexpr std::size_t kVendorStringChars = 64;
constexpr std::size_t kPropertyLabelChars = 63;
constexpr std::size_t kPropertyShortLabelChars = 7;
constexpr int32_t kMidiChannels = 16;
constexpr std::size_t kPinTextBytes = 32;  // room for a word and any pin number

// Copies at most maxChars characters of text and a NUL; the destination holds maxChars + 1 bytes.
void copyText(void* destination, const char* text, std::size_t maxChars)
{
    // A null destination writes nothing, so several opcodes pass the host's pointer on unchecked;
    // a null text still writes an empty string.
    if (destination == nullptr) return;
    auto* out = static_cast<char*>(destination);
    std::size_t n = 0;
    if (text != nullptr) {
        while (n < maxChars && text[n] != '\0') {
            out[n] = text[n];
            ++n;
        }
    }
    out[n] = '\0';
}

// Answers a host's capability question: 1 for yes, -1 for no and 0 for a word it does not know.
// MIDI input is a yes for every synth, even one with receivesMidi unset.
intptr_t canDo(const Plugin& plugin, const char* text)
{
    if (text == nullptr) return 0;
    const auto is = [text](const char* word) { return std::strcmp(text, word) == 0; };
    if (is("receiveVstEvents") || is("receiveVstMidiEvent")) return (plugin.isSynth || plugin.receivesMidi) ? 1 : -1;
    if (is("sendVstEvents") || is("sendVstMidiEvent")) return plugin.sendsMidi ? 1 : -1;
    if (is("receiveVstTimeInfo")) return 1;
    if (is("bypass") || is("offline")) return -1;
    return 0;
}

// Describes one input or output pin, counting from 1 in the texts: index 0 with the word In gives
// In 1 as label and In1 as short label. An index outside the pins or a null pointer returns 0 and
// writes nothing.
intptr_t pinProperties(const char* word, int32_t index, int32_t pinCount, void* ptr)
{
    if (index < 0 || ptr == nullptr || index >= pinCount) return 0;
    auto* pin = static_cast<vst::VstPinProperties*>(ptr);
    std::memset(pin, 0, sizeof *pin);
    char text[kPinTextBytes];
    std::snprintf(text, sizeof text, "%s %d", word, int(index) + 1);
    copyText(pin->label, text, sizeof pin->label - 1);
    std::snprintf(text, sizeof text, "%s%d", word, int(index) + 1);
    copyText(pin->shortLabel, text, sizeof pin->shortLabel - 1);
    // Only the first pin of a complete pair carries the stereo flag. With 3 pins, index 0 gets it,
    // index 1 is odd, and index 2 has no partner (3 < 3 fails), so those two are just active.
    const bool stereoPair = index % 2 == 0 && index + 1 < pinCount;
    pin->flags = stereoPair ? (vst::kVstPinIsActive | vst::kVstPinIsStereo) : vst::kVstPinIsActive;
    return 1;
}

// integerRanges false: for a host that would pass the integer range's plain numbers to setParameter, whole-number
// and choice parameters show no integer range, so the host keeps 0..1 and steps through the plug-in's texts.
intptr_t parameterProperties(const ParamInfo& info, void* ptr, bool integerRanges)
{
    auto* properties = static_cast<vst::VstParameterProperties*>(ptr);
    std::memset(properties, 0, sizeof *properties);
    copyText(properties->label, info.name.c_str(), kPropertyLabelChars);
    copyText(properties->shortLabel, info.name.c_str(), kPropertyShortLabelChars);
    // With integerRanges false, a whole-number or choice parameter takes neither branch and its
    // flags stay 0. Switches are flagged either way.
    if ((info.type == ParamType::Integer || info.type == ParamType::Choice) && integerRanges) {
        properties->flags |= vst::kVstParameterUsesIntegerMinMax | vst::kVstParameterUsesIntStep;
        properties->minInteger = int32_t(std::trunc(info.min));
        properties->maxInteger = int32_t(std::trunc(info.max));
        properties->stepInteger = 1;
        properties->largeStepInteger = 1;
    } else if (info.type == ParamType::Switch) {
        properties->flags |= vst::kVstParameterIsSwitch;
    }
    return 1;
}

} // namespace

// Opcodes give index, value, ptr and opt their own meaning. validIndex speaks of parameters only,
// so the cases that take a program or pin index check their own range. Unknown opcodes answer 0.
intptr_t Plugin::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    const bool validIndex = isValidParameter(index);
    switch (opcode) {
    case vst::effSetProgram:
        // A pointer-sized number beyond int32 is no program number; truncating it could pick a real one.
        if (value >= 0 && value <= std::numeric_limits<int32_t>::max()) setProgram(int32_t(value));
        return 0;
    case vst::effGetProgram:
        return currentProgram;
    case vst::effGetProgramName: {
        const char* text = "";
        // With no programs registered the host still sees one, named Default;
        // effGetProgramNameIndexed gives the same name for index 0. A current program outside the
        // list yields an empty text.
        if (programs.empty()) {
            text = "Default";
        } else if (currentProgram >= 0 && std::size_t(currentProgram) < programs.size()) {
            text = programs[std::size_t(currentProgram)].name.c_str();
        }
        copyText(ptr, text, kProgramNameChars);
        return 0;
    }
    case vst::effGetParamLabel:
        if (validIndex) copyText(ptr, params[std::size_t(index)].label.c_str(), kParamStringChars);
        return 0;
    case vst::effGetParamDisplay:
        if (validIndex && ptr != nullptr) copyText(ptr, parameterDisplay(index).c_str(), kParamStringChars);
        return 0;
    case vst::effGetParamName:
        if (validIndex) copyText(ptr, params[std::size_t(index)].name.c_str(), kParamStringChars);
        return 0;
    case vst::effSetSampleRate:
        if (isUsableSampleRate(double(opt))) {
            sampleRate = double(opt);
            // prepare is not run here: clearing the flag makes the next resume, or the next
            // processing call, run it with the new rate.
            prepared = false;
        }
        return 0;
    case vst::effSetBlockSize:
        maxBlockSize = int32_t(value);
        prepared = false;
        return 0;
    case vst::effMainsChanged:
        // Non-zero means resume. prepare runs only if it never ran or the rate or block size was
        // set since, while reset runs on every resume and events queued before it are dropped.
        // Zero changes nothing here.
        if (value != 0) {
            if (!prepared) {
                prepare(sampleRate, maxBlockSize);
                prepared = true;
            }
            reset();
            inEventCount = 0;
        }
        return 0;
    case vst::effGetChunk: {
        if (ptr == nullptr) return 0;
        const std::vector<uint8_t>& chunk = buildChunk();
        void* address = const_cast<uint8_t*>(chunk.data());
        // ptr is where the host wants the chunk's address, not its bytes. The plug-in keeps
        // ownership: the address points into the buffer buildChunk returned and holds only until
        // that buffer next changes, so the host must copy the bytes before then.
        std::memcpy(ptr, &address, sizeof address);
        return intptr_t(chunk.size());
    }
    case vst::effSetChunk:
        // A negative size counts as 0, since the cast to std::size_t would otherwise turn -1 into
        // a huge length.
        return loadChunk(ptr, std::size_t(value < 0 ? 0 : value)) ? 1 : 0;
    case vst::effProcessEvents:
        queueEvents(static_cast<const vst::VstEvents*>(ptr));
        return 1;
    case vst::effCanBeAutomated:
        return (validIndex && params[std::size_t(index)].automatable) ? 1 : 0;
    case vst::effString2Parameter: {
        if (!validIndex || ptr == nullptr) return 0;
        const char* text = static_cast<const char*>(ptr);
        const ParamInfo& info = params[std::size_t(index)];
        // A choice is matched by its exact text, case included, and its position becomes the plain
        // value: the third entry is written as 2. The first match wins among duplicates, and no
        // match leaves the parameter alone.
        if (info.type == ParamType::Choice) {
            for (std::size_t k = 0; k < info.choices.size(); ++k) {
                if (info.choices[k] == text) {
                    setParameterPlain(index, float(k));
                    return 1;
                }
            }
            return 0;
        }
        // The host's locale may use a decimal comma; the number is read the same way in every locale.
        char* end = nullptr;
        const double number = tessaline::parseNumber(text, &end);
        // An end still at the start means no number was read, so nothing is written. Text after a
        // number is not looked at.
        if (end == text) return 0;
        setParameterPlain(index, float(number));
        return 1;
    }
    case vst::effGetProgramNameIndexed:
        if (index < 0) return 0;
        if (programs.empty()) {
            if (index != 0) return 0;
            copyText(ptr, "Default", kProgramNameChars);
            return 1;
        }
        if (std::size_t(index) >= programs.size()) return 0;
        copyText(ptr, programs[std::size_t(index)].name.c_str(), kProgramNameChars);
        return 1;
    case vst::effGetInputProperties:
        return pinProperties("In", index, numInputs, ptr);
    case vst::effGetOutputProperties:
        return pinProperties("Out", index, numOutputs, ptr);
    case vst::effGetPlugCategory:
        return isSynth ? vst::kPlugCategSynth : vst::kPlugCategEffect;
    case vst::effGetEffectName:
        copyText(ptr, name, kEffectNameChars);
        return 1;
    case vst::effGetVendorString:
        copyText(ptr, vendor, kVendorStringChars);
        return 1;
    case vst::effGetProductString:
        copyText(ptr, name, kVendorStringChars);
        return 1;
    case vst::effGetVendorVersion:
        return version;
    case vst::effCanDo:
        return canDo(*this, static_cast<const char*>(ptr));
    case vst::effGetTailSize:
        return tailSize;
    case vst::effGetParameterProperties:
        if (!validIndex || ptr == nullptr) return 0;
        return parameterProperties(params[std::size_t(index)], ptr,
                                   (hostQuirks() & kIntegerRangeIsSetParameterRange) == 0);
    case vst::effGetVstVersion:
        return vst::kVstVersion;
    case vst::effSetProcessPrecision:
        // Only 32-bit processing is accepted, as runProcessingCall works on float buffers.
        return value == vst::kVstProcessPrecision32 ? 1 : 0;
    case vst::effGetNumMidiInputChannels:
        return (isSynth || receivesMidi) ? kMidiChannels : 0;
    case vst::effGetNumMidiOutputChannels:
        return sendsMidi ? kMidiChannels : 0;
    default:
        return 0;
    }
}

} // namespace mpc
