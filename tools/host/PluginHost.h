// Development host: loads a VST 2.x shared object and drives it through the binary interface alone.
#pragma once

#include "plugin/VstAbi.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessaline {

// The host's transport, as answered to audioMasterGetTime. The position moves only while playing,
// like a sequencer's play head.
struct Transport {
    double tempo = 120.0;         // beats per minute
    double ppqPosition = 0.0;     // quarter notes since the start
    double samplePosition = 0.0;  // frames since the start
    bool playing = false;
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
};

// The names the host gives itself unless told otherwise.
constexpr const char* kDefaultHostVendor = "Tessaline";
constexpr const char* kDefaultHostProduct = "Tessaline Development Host";

class PluginHost {
public:
    // Loads the shared object at path, calls its VSTPluginMain (or, without one, its `main`, the older name
    // many plug-ins still export alone) and effOpen. On failure returns null and puts a one-line reason into
    // error.
    static std::unique_ptr<PluginHost> load(const std::string& path, std::string& error);

    // The callback every loaded plug-in gets; public so that tests can query the host as a plug-in would.
    static intptr_t hostCallback(vst::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                 float opt);

    ~PluginHost();  // suspends, sends effClose and unloads
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    vst::AEffect* effect() const { return effect_; }
    const std::string& path() const { return path_; }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);

    // Identity
    std::string effectName();
    std::string vendorString();
    std::string productString();
    int32_t vendorVersion();
    int32_t vstVersion();
    int32_t category();
    int32_t tailSize();
    intptr_t canDo(const std::string& text);
    int32_t numParams() const { return effect_->numParams; }
    int32_t numPrograms() const { return effect_->numPrograms; }
    int32_t numInputs() const { return effect_->numInputs; }
    int32_t numOutputs() const { return effect_->numOutputs; }

    // Parameters. Texts are read into generous zeroed buffers and cut at the first NUL, so a plug-in
    // that writes past the usual limits cannot run the host off a string.
    std::string paramName(int32_t index);
    std::string paramLabel(int32_t index);
    std::string paramDisplay(int32_t index);
    bool canBeAutomated(int32_t index);
    bool parameterProperties(int32_t index, vst::VstParameterProperties& properties);
    float getParameter(int32_t index);
    void setParameter(int32_t index, float value);
    bool string2parameter(int32_t index, const std::string& text);
    // Index of the parameter with this shown name: exact match first, otherwise the only one equal
    // ignoring case; -1 when there is none or the name is ambiguous.
    int32_t findParameter(const std::string& name);

    // Programs and state
    int32_t program();
    void setProgram(int32_t program);
    std::string programName();
    bool programNameIndexed(int32_t program, std::string& name);
    std::vector<uint8_t> getChunk(bool wholeBank = true);
    bool setChunk(const std::vector<uint8_t>& data, bool wholeBank = true);

    // Audio. resume sends effSetSampleRate, effSetBlockSize and effMainsChanged(1) and sizes the buffers.
    void resume(double sampleRate, int32_t blockSize);
    void suspend();
    bool resumed() const { return resumed_; }
    double sampleRate() const { return sampleRate_; }
    int32_t blockSize() const { return blockSize_; }

    // Queues a MIDI message for the next process call, at a frame offset inside that block.
    void queueMidi(int32_t deltaFrames, uint8_t status, uint8_t data1, uint8_t data2);
    size_t queuedEvents() const { return midiEvents_.size(); }

    // Sends the queued events, runs processReplacing over frames (at least 0, any size: the buffers
    // grow when needed) and moves the transport on. Output channel c is output(c)[0 .. frames). The plug-in's
    // inputs get silence, or input channel (c modulo inputCount) for input c, frames samples each.
    void process(int32_t frames, const float* const* inputs = nullptr, int inputCount = 0);
    const float* output(int32_t channel) const { return outputs_[size_t(channel)].data(); }

    Transport& transport() { return transport_; }
    // What the host answers to audioMasterGetCurrentProcessLevel (0: not said; kVstProcessLevelOffline: offline).
    void setProcessLevel(intptr_t level) { processLevel_.store(level); }
    // The vendor and product strings the host gives (audioMasterGetVendorString, audioMasterGetProductString).
    void setHostIdentity(const std::string& vendor, const std::string& product);
    int updateDisplayCount() const { return updateDisplayCount_.load(); }

private:
    PluginHost() = default;
    std::string readString(int32_t opcode, int32_t index);
    void sizeBuffers();
    const vst::VstTimeInfo* timeInfo(intptr_t requestedFlags);

    void* library_ = nullptr;
    vst::AEffect* effect_ = nullptr;
    std::string path_;
    bool resumed_ = false;
    double sampleRate_ = 44100.0;
    int32_t blockSize_ = 512;

    std::vector<vst::VstMidiEvent> midiEvents_;
    std::vector<intptr_t> eventList_;  // storage of the VstEvents record handed to effProcessEvents

    std::vector<std::vector<float>> inputs_;
    std::vector<std::vector<float>> outputs_;
    std::vector<float*> inputPointers_;
    std::vector<float*> outputPointers_;

    Transport transport_;
    bool lastPlaying_ = false;
    vst::VstTimeInfo timeInfo_{};
    std::atomic<int> updateDisplayCount_{0};
    std::atomic<intptr_t> processLevel_{0};
    std::string hostVendor_ = kDefaultHostVendor;
    std::string hostProduct_ = kDefaultHostProduct;
};

} // namespace tessaline
