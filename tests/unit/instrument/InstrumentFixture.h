// An in-process instrument behind its effect record, driven the way a host drives it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/Eventually.h"
#include "instrument/Tessaline.h"
#include "plugin/Entry.h"

namespace tessaline::test {

// Reports itself as a VST 2.4 host and answers 0 to everything else, so the instrument gets no
// transport or tempo from it.
inline intptr_t versionOnlyHost(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

struct Instrument {
    vst::AEffect* effect = nullptr;
    Tessaline* plugin = nullptr;
    std::vector<float> left, right;

    explicit Instrument(mpc::PluginFactory factory = [] { return static_cast<mpc::Plugin*>(new Tessaline); },
                        vst::HostCallback host = versionOnlyHost)
    {
        effect = mpc::createEffect(host, factory);
        // The cast is unchecked, so a factory passed in has to make a Tessaline or a class derived
        // from it.
        plugin = effect ? static_cast<Tessaline*>(effect->object) : nullptr;
    }
    ~Instrument() { close(); }
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    // May be called early to end the instrument inside a test; the cleared pointer turns the
    // destructor's second call into a no-op.
    void close()
    {
        if (effect) effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0f);
        effect = nullptr;
        plugin = nullptr;
    }

    Tessaline& instrument() const { return *plugin; }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f) const
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    std::string text(int32_t opcode, int32_t index = 0) const
    {
        // Zeroed, so an opcode that writes nothing reads as an empty string.
        char buffer[128] = {};
        dispatch(opcode, index, 0, buffer);
        return buffer;
    }

    // Parks the worker after any pass in progress, so a test can watch the request words and paths it serves.
    std::unique_lock<std::mutex> parkWorker() const
    {
        std::unique_lock<std::mutex> parked(plugin->worker.waitMutex);
        const std::lock_guard<std::mutex> passDone(plugin->worker.loadMutex);
        return parked;
    }

    void resume(float rate = 44100.0f, int32_t block = 512)
    {
        // Rate and block size come before the switch-on, so that a single prepare covers both.
        dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate);
        dispatch(vst::effSetBlockSize, 0, block);
        dispatch(vst::effMainsChanged, 0, 1);
    }

    int32_t index(const std::string& id) const
    {
        for (int32_t i = 0; i < plugin->numParameters(); ++i)
            if (plugin->params[size_t(i)].id == id) return i;
        // Fails the test without stopping it, so the caller carries on with -1.
        ADD_FAILURE() << "no parameter " << id;
        return -1;
    }

    // Takes the parameter's own units and bypasses the host's normalised `setParameter`.
    void setPlain(const std::string& id, float plain) { plugin->setParameterPlain(index(id), plain); }
    float plain(const std::string& id) const { return plugin->plainValue(index(id)); }

    // Queues MIDI messages (offset, status, data1, data2) for the next block.
    void midi(std::initializer_list<std::array<int, 4>> messages)
    {
        std::vector<vst::VstMidiEvent> events;
        for (const auto& m : messages) {
            vst::VstMidiEvent e{};
            e.type = vst::kVstMidiType;
            e.byteSize = sizeof e;
            e.deltaFrames = m[0];
            e.midiData[0] = char(m[1]);
            e.midiData[1] = char(m[2]);
            e.midiData[2] = char(m[3]);
            events.push_back(e);
        }
        // VstEvents ends in an array of pointers, so room for one per event is added behind it.
        // The pointers are taken only once `events` is complete, since growing it could move its
        // elements. Both buffers end with this call.
        std::vector<unsigned char> storage(sizeof(vst::VstEvents) + events.size() * sizeof(void*));
        auto* list = reinterpret_cast<vst::VstEvents*>(storage.data());
        list->numEvents = int32_t(events.size());
        for (size_t i = 0; i < events.size(); ++i) list->events[i] = reinterpret_cast<vst::VstEvent*>(&events[i]);
        dispatch(vst::effProcessEvents, 0, 0, list);
    }

    // One block through processReplacing; the output is left in `left` and `right`.
    void process(int32_t frames)
    {
        left.assign(size_t(frames), 0.0f);
        right.assign(size_t(frames), 0.0f);
        float* outputs[2] = {left.data(), right.data()};
        effect->processReplacing(effect, nullptr, outputs, frames);
    }
};

// Runs body on another thread and keeps that thread inside body for as long as this lives: body opens its scopes,
// does its work and calls hold, which returns once this is destroyed. The constructor returns once hold is reached.
class HeldOnAnotherThread {
public:
    explicit HeldOnAnotherThread(std::function<void(const std::function<void()>& hold)> body)
        : thread([this, body] {
              body([this] {
                  std::unique_lock<std::mutex> lock(m);
                  inside = true;
                  cv.notify_all();
                  cv.wait(lock, [this] { return done; });
              });
          })
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [this] { return inside; });
    }
    ~HeldOnAnotherThread()
    {
        {
            const std::lock_guard<std::mutex> lock(m);
            done = true;
        }
        cv.notify_all();
        thread.join();
    }
    HeldOnAnotherThread(const HeldOnAnotherThread&) = delete;
    HeldOnAnotherThread& operator=(const HeldOnAnotherThread&) = delete;

private:
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, done = false;
    std::thread thread;  // last: started once the members above exist
};

// Holds a bulk write of the instrument open on another thread for as long as it lives.
class BulkWriteOnAnotherThread : public HeldOnAnotherThread {
public:
    explicit BulkWriteOnAnotherThread(Tessaline& instrument)
        : HeldOnAnotherThread([&instrument](const std::function<void()>& hold) {
              const InternalWriteScope bulk(instrument);
              hold();
          })
    {
    }
};

// Gives -1 for an empty buffer as well as for a silent one.
inline int firstNonZero(const std::vector<float>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f) return int(i);
    return -1;
}

} // namespace tessaline::test
