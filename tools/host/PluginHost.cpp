// Development host: loading, the host callback, dispatcher wrappers and block processing.
#include "PluginHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace tessaline {

namespace {

using EntryPoint = vst::AEffect* (*)(vst::HostCallback);

constexpr size_t kTextBufferSize = 512;  // far beyond every limit a plug-in should write
constexpr int32_t kHostVersion = 2400;
constexpr size_t kHostStringChars = 63;  // vendor and product strings: 64 bytes with the NUL

// Which host owns which effect record; the callback only gets the record.
std::mutex registryMutex;
// Built on first use, so it needs no start-up order among globals. Callers hold registryMutex for
// as long as they use the map or an iterator into it.
std::map<const vst::AEffect*, PluginHost*>& registry()
{
    static std::map<const vst::AEffect*, PluginHost*> hosts;
    return hosts;
}

// Returns null for a null record and for one not registered: load registers a record only after
// the entry point has returned it, so callbacks made from inside the entry point find no host
// here. The lock ends with this function; the pointer stays good only while the host lives.
PluginHost* hostOf(const vst::AEffect* effect)
{
    if (!effect) return nullptr;
    std::lock_guard<std::mutex> lock(registryMutex);
    auto found = registry().find(effect);
    return found == registry().end() ? nullptr : found->second;
}

// Works byte by byte. The cast matters because std::tolower is undefined for negative values,
// which a plain char above 127 can be.
std::string lowerCase(std::string text)
{
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// Checks run from the file to the symbol, the record and its magic, and each failure returns null
// with its reason. Only a record that passes gets a PluginHost, so the other methods use effect_
// and its dispatcher without testing them.
std::unique_ptr<PluginHost> PluginHost::load(const std::string& path, std::string& error)
{
    // Never unmapped, as most hosts do: a plug-in built with its own runtime keeps process-wide blocks
    // (the exception-handling pool, tables built once per process) that would leak on every reload, and
    // a thread a careless plug-in left running would run into unmapped code.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* reason = dlerror();
        error = "cannot load plug-in " + path + ": " + (reason ? reason : "unknown error");
        return nullptr;
    }
    void* symbol = dlsym(library, "VSTPluginMain");
    if (!symbol) symbol = dlsym(library, "main");
    if (!symbol) {
        dlclose(library);
        error = "not a VST 2.x plug-in (no VSTPluginMain or main): " + path;
        return nullptr;
    }
    // dlsym gives an object pointer; copying its bits avoids a direct cast to a function pointer,
    // which C++ supports only conditionally.
    EntryPoint entry;
    std::memcpy(&entry, &symbol, sizeof(entry));
    vst::AEffect* effect = entry(&PluginHost::hostCallback);
    if (!effect) {
        dlclose(library);
        error = "plug-in returned no effect (VSTPluginMain gave null): " + path;
        return nullptr;
    }
    if (effect->magic != vst::kEffectMagic || !effect->dispatcher) {
        // Nothing in this record can be trusted, not even the dispatcher to close it: leave it loaded.
        error = "plug-in returned a record without the VST magic or dispatcher: " + path;
        return nullptr;
    }

    // The constructor is private, which rules out std::make_unique. From here on the destructor
    // owns the clean-up.
    std::unique_ptr<PluginHost> host(new PluginHost());
    host->library_ = library;
    host->effect_ = effect;
    host->path_ = path;
    {
        // Registration comes before effOpen so that callbacks the plug-in makes while opening
        // already reach this host. The buffers exist by then too, at the default block size of
        // 512.
        std::lock_guard<std::mutex> lock(registryMutex);
        registry()[effect] = host.get();
    }
    host->sizeBuffers();
    host->dispatch(vst::effOpen);
    return host;
}

// The order matters: processing stops first, then effClose runs while the record is still
// registered, so callbacks made during closing are answered. Only afterwards is the entry erased;
// effect_ then serves as a map key and is not dereferenced.
PluginHost::~PluginHost()
{
    if (effect_) {
        if (resumed_) suspend();
        effect_->dispatcher(effect_, vst::effClose, 0, 0, nullptr, 0.0f);
        std::lock_guard<std::mutex> lock(registryMutex);
        registry().erase(effect_);
    }
    // Drops this host's reference; RTLD_NODELETE keeps the code mapped even when it was the last
    // one.
    if (library_) dlclose(library_);
}

// Static, because the plug-in gets a plain function pointer; the host is looked up from the record
// on each request that needs one. Opcodes without a case answer 0.
intptr_t PluginHost::hostCallback(vst::AEffect* effect, int32_t opcode, int32_t, intptr_t value, void* ptr, float)
{
    switch (opcode) {
    case vst::audioMasterVersion:
        return kHostVersion;
    case vst::audioMasterGetCurrentProcessLevel: {
        PluginHost* host = hostOf(effect);
        return host ? host->processLevel_.load() : 0;
    }
    case vst::audioMasterGetVendorString:
    case vst::audioMasterGetProductString: {
        if (!ptr) return 0;
        const bool vendor = opcode == vst::audioMasterGetVendorString;
        // These defaults hold for a null or unregistered record, such as a question asked from
        // inside the entry point.
        std::string text = vendor ? kDefaultHostVendor : kDefaultHostProduct;
        if (effect) {
            // The string is copied with the lock held, since setHostIdentity may replace it from
            // another thread. hostOf would not do here: it releases the lock before returning.
            std::lock_guard<std::mutex> lock(registryMutex);
            const auto found = registry().find(effect);
            if (found != registry().end()) text = vendor ? found->second->hostVendor_ : found->second->hostProduct_;
        }
        // Longer names are cut to 63 bytes so that the NUL still fits: a name of 70 bytes loses
        // its last 7.
        const size_t n = std::min<size_t>(text.size(), kHostStringChars);
        std::memcpy(ptr, text.data(), n);
        static_cast<char*>(ptr)[n] = '\0';
        return 1;
    }
    case vst::audioMasterGetTime: {
        PluginHost* host = hostOf(effect);
        if (!host) return 0;
        const vst::VstTimeInfo* info = host->timeInfo(value);
        // The callback can only return an integer, so the pointer's bits travel in it. It points
        // at the host's single timeInfo_ record, which the next request overwrites.
        intptr_t address;
        std::memcpy(&address, &info, sizeof(address));
        return address;
    }
    case vst::audioMasterUpdateDisplay:
        if (PluginHost* host = hostOf(effect)) host->updateDisplayCount_.fetch_add(1);
        return 0;
    default:
        return 0;
    }
}

const vst::VstTimeInfo* PluginHost::timeInfo(intptr_t)
{
    // Every group is filled whatever was asked for; the flags say which fields hold values.
    vst::VstTimeInfo& info = timeInfo_;
    info = vst::VstTimeInfo{};
    info.samplePos = transport_.samplePosition;
    info.sampleRate = sampleRate_;
    info.ppqPos = transport_.ppqPosition;
    info.tempo = transport_.tempo;
    info.timeSigNumerator = transport_.timeSigNumerator;
    info.timeSigDenominator = transport_.timeSigDenominator;
    // Bar length in quarter notes: 6/8 gives 6 * 4 / 8 = 3. At position 7.5 the bar start is then
    // floor(7.5 / 3) * 3 = 6. A denominator of 0 or less falls back to 4 quarters, and a numerator
    // of 0 or less gives bar start 0 instead of a division by zero.
    const double quartersPerBar =
        transport_.timeSigDenominator > 0 ? transport_.timeSigNumerator * 4.0 / transport_.timeSigDenominator : 4.0;
    info.barStartPos = quartersPerBar > 0.0 ? std::floor(transport_.ppqPosition / quartersPerBar) * quartersPerBar
                                            : 0.0;
    info.flags = vst::kVstPpqPosValid | vst::kVstTempoValid | vst::kVstBarsValid | vst::kVstTimeSigValid;
    if (transport_.playing) info.flags |= vst::kVstTransportPlaying;
    // Compared with the state at the previous request, not the previous block, so one start or
    // stop is flagged in one answer only.
    if (transport_.playing != lastPlaying_) info.flags |= vst::kVstTransportChanged;
    lastPlaying_ = transport_.playing;
    return &info;
}

intptr_t PluginHost::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

// The buffer starts zeroed, so an opcode the plug-in ignores yields an empty string, and the last
// byte is forced to NUL in case the text fills it.
std::string PluginHost::readString(int32_t opcode, int32_t index)
{
    char text[kTextBufferSize] = {};
    dispatch(opcode, index, 0, text);
    text[kTextBufferSize - 1] = '\0';
    return text;
}

std::string PluginHost::effectName() { return readString(vst::effGetEffectName, 0); }
std::string PluginHost::vendorString() { return readString(vst::effGetVendorString, 0); }
std::string PluginHost::productString() { return readString(vst::effGetProductString, 0); }
int32_t PluginHost::vendorVersion() { return int32_t(dispatch(vst::effGetVendorVersion)); }
int32_t PluginHost::vstVersion() { return int32_t(dispatch(vst::effGetVstVersion)); }
int32_t PluginHost::category() { return int32_t(dispatch(vst::effGetPlugCategory)); }
int32_t PluginHost::tailSize() { return int32_t(dispatch(vst::effGetTailSize)); }

// The dispatcher takes a non-const pointer, so the plug-in gets a writable, NUL-terminated copy
// and cannot alter the caller's string.
intptr_t PluginHost::canDo(const std::string& text)
{
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    return dispatch(vst::effCanDo, 0, 0, copy.data());
}

std::string PluginHost::paramName(int32_t index) { return readString(vst::effGetParamName, index); }
std::string PluginHost::paramLabel(int32_t index) { return readString(vst::effGetParamLabel, index); }
std::string PluginHost::paramDisplay(int32_t index) { return readString(vst::effGetParamDisplay, index); }
bool PluginHost::canBeAutomated(int32_t index) { return dispatch(vst::effCanBeAutomated, index) != 0; }

bool PluginHost::parameterProperties(int32_t index, vst::VstParameterProperties& properties)
{
    // Cleared first so that fields the plug-in leaves alone read as zero; the labels are
    // terminated afterwards because it may have filled them to the last byte.
    properties = vst::VstParameterProperties{};
    const bool filled = dispatch(vst::effGetParameterProperties, index, 0, &properties) != 0;
    properties.label[sizeof(properties.label) - 1] = '\0';
    properties.shortLabel[sizeof(properties.shortLabel) - 1] = '\0';
    properties.categoryLabel[sizeof(properties.categoryLabel) - 1] = '\0';
    return filled;
}

float PluginHost::getParameter(int32_t index)
{
    // load checks only the magic and the dispatcher, so this function pointer, setParameter and
    // processReplacing may each be null and are tested at every use.
    return effect_->getParameter ? effect_->getParameter(effect_, index) : 0.0f;
}

void PluginHost::setParameter(int32_t index, float value)
{
    if (effect_->setParameter) effect_->setParameter(effect_, index, value);
}

bool PluginHost::string2parameter(int32_t index, const std::string& text)
{
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    return dispatch(vst::effString2Parameter, index, 0, copy.data()) != 0;
}

int32_t PluginHost::findParameter(const std::string& name)
{
    const int32_t count = numParams();
    for (int32_t i = 0; i < count; ++i)
        if (paramName(i) == name) return i;
    // Reached only without an exact match. With parameters "Cutoff" and "CUTOFF", asking for
    // "Cutoff" returns the first at once, while "cutoff" matches both here and gives -1.
    const std::string wanted = lowerCase(name);
    int32_t found = -1;
    for (int32_t i = 0; i < count; ++i) {
        if (lowerCase(paramName(i)) != wanted) continue;
        if (found >= 0) return -1;
        found = i;
    }
    return found;
}

int32_t PluginHost::program() { return int32_t(dispatch(vst::effGetProgram)); }
// The program number goes in value here, whereas effGetProgramNameIndexed takes it in index.
void PluginHost::setProgram(int32_t program) { dispatch(vst::effSetProgram, 0, program); }
std::string PluginHost::programName() { return readString(vst::effGetProgramName, 0); }

bool PluginHost::programNameIndexed(int32_t program, std::string& name)
{
    char text[kTextBufferSize] = {};
    const bool known = dispatch(vst::effGetProgramNameIndexed, program, 0, text) != 0;
    text[kTextBufferSize - 1] = '\0';
    name = text;
    return known;
}

// The plug-in stores the address of its own memory in data and returns the size. The bytes are
// copied at once, so the result does not depend on how long that memory lasts. Index 0 asks for
// the bank, 1 for the current program; no data gives an empty vector.
std::vector<uint8_t> PluginHost::getChunk(bool wholeBank)
{
    void* data = nullptr;
    const intptr_t size = dispatch(vst::effGetChunk, wholeBank ? 0 : 1, 0, &data);
    if (size <= 0 || !data) return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

bool PluginHost::setChunk(const std::vector<uint8_t>& data, bool wholeBank)
{
    // The plug-in gets its own copy: it may keep reading the pointer for the length of the call only.
    std::vector<uint8_t> copy(data);
    void* bytes = copy.empty() ? nullptr : copy.data();
    return dispatch(vst::effSetChunk, wholeBank ? 0 : 1, intptr_t(copy.size()), bytes) != 0;
}

void PluginHost::resume(double sampleRate, int32_t blockSize)
{
    // Rate and block size are changed only while processing is off, so a running plug-in is
    // suspended first and switched on again last, once the buffers match the new size.
    if (resumed_) suspend();
    sampleRate_ = sampleRate;
    blockSize_ = std::max<int32_t>(1, blockSize);
    dispatch(vst::effSetSampleRate, 0, 0, nullptr, float(sampleRate_));
    dispatch(vst::effSetBlockSize, 0, blockSize_);
    sizeBuffers();
    dispatch(vst::effMainsChanged, 0, 1);
    resumed_ = true;
}

// Takes the channel counts from the effect record; process works with the counts found here until
// the next call. The pointer arrays keep at least one entry, so a plug-in without inputs or
// outputs still gets a non-null array. The entries stay null until process fills them.
void PluginHost::sizeBuffers()
{
    const size_t inputs = size_t(std::max<int32_t>(0, numInputs()));
    const size_t outputs = size_t(std::max<int32_t>(0, numOutputs()));
    inputs_.assign(inputs, std::vector<float>(size_t(blockSize_), 0.0f));
    outputs_.assign(outputs, std::vector<float>(size_t(blockSize_), 0.0f));
    inputPointers_.assign(std::max<size_t>(inputs, 1), nullptr);
    outputPointers_.assign(std::max<size_t>(outputs, 1), nullptr);
}

void PluginHost::suspend()
{
    dispatch(vst::effMainsChanged, 0, 0);
    resumed_ = false;
}

// Events are sent in the order queued; nothing here sorts them by deltaFrames or checks the offset
// against the block.
void PluginHost::queueMidi(int32_t deltaFrames, uint8_t status, uint8_t data1, uint8_t data2)
{
    vst::VstMidiEvent event{};
    event.type = vst::kVstMidiType;
    event.byteSize = int32_t(sizeof(vst::VstMidiEvent));
    event.deltaFrames = deltaFrames;
    event.midiData[0] = char(status);
    event.midiData[1] = char(data1);
    event.midiData[2] = char(data2);
    midiEvents_.push_back(event);
}

void PluginHost::setHostIdentity(const std::string& vendor, const std::string& product)
{
    // Taken under the registry's lock: the plug-in may ask from any of its threads.
    std::lock_guard<std::mutex> lock(registryMutex);
    hostVendor_ = vendor;
    hostProduct_ = product;
}

void PluginHost::process(int32_t frames, const float* const* inputs, int inputCount)
{
    frames = std::max<int32_t>(0, frames);
    if (!midiEvents_.empty()) {
        // VstEvents: the count, a reserved word, then one pointer per event.
        constexpr size_t kHeaderWords = offsetof(vst::VstEvents, events) / sizeof(intptr_t);
        static_assert(offsetof(vst::VstEvents, events) % sizeof(intptr_t) == 0);
        // Words of intptr_t give the variable-length record the alignment its pointers need. With
        // a two-word header, three events take 2 + 3 = 5 words.
        eventList_.assign(kHeaderWords + midiEvents_.size(), 0);
        auto* list = reinterpret_cast<vst::VstEvents*>(eventList_.data());
        list->numEvents = int32_t(midiEvents_.size());
        // The pointers lead into midiEvents_ itself, so that vector must not grow until the
        // dispatch below has returned.
        auto** pointers = reinterpret_cast<vst::VstEvent**>(eventList_.data() + kHeaderWords);
        for (size_t i = 0; i < midiEvents_.size(); ++i)
            pointers[i] = reinterpret_cast<vst::VstEvent*>(&midiEvents_[i]);
        dispatch(vst::effProcessEvents, 0, 0, list);
        midiEvents_.clear();
    }

    for (size_t c = 0; c < inputs_.size(); ++c) {
        // Buffers only grow here, so a large block leaves them large until sizeBuffers runs again.
        // Growing can move the storage, which is why the channel pointer is taken afresh on each
        // call.
        if (inputs_[c].size() < size_t(frames)) inputs_[c].resize(size_t(frames), 0.0f);
        std::fill(inputs_[c].begin(), inputs_[c].end(), 0.0f);
        // Host channels repeat over the plug-in's inputs: with 2 given and 4 wanted, inputs 0 to 3
        // get channels 0, 1, 0, 1. A null channel leaves its input silent.
        if (inputs && inputCount > 0 && inputs[c % size_t(inputCount)])
            std::copy_n(inputs[c % size_t(inputCount)], size_t(frames), inputs_[c].begin());
        inputPointers_[c] = inputs_[c].data();
    }
    for (size_t c = 0; c < outputs_.size(); ++c) {
        if (outputs_[c].size() < size_t(frames)) outputs_[c].resize(size_t(frames), 0.0f);
        std::fill(outputs_[c].begin(), outputs_[c].end(), 0.0f);  // a plug-in that writes nothing gives silence
        outputPointers_[c] = outputs_[c].data();
    }
    if (effect_->processReplacing)
        effect_->processReplacing(effect_, inputPointers_.data(), outputPointers_.data(), frames);

    // Moved only after the audio call, so time requests made during the block see its first frame.
    // At 120 bpm and 48000 Hz, 480 frames add 480 * 120 / (60 * 48000) = 0.02 quarter notes.
    if (transport_.playing) {
        transport_.samplePosition += frames;
        transport_.ppqPosition += frames * transport_.tempo / (60.0 * sampleRate_);
    }
}

} // namespace tessaline
