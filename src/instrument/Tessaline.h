// The instrument: the plug-in object the host talks to, owning the parameter set and everything behind it.
#pragma once

#include "engine/EngineSettings.h"
#include "instrument/ParameterIndices.h"
#include "plugin/Plugin.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tessaline {

// After a reset or a state load the visual outputs pause this long.
constexpr double kVisualHoldOffSeconds = 2.0;

class Tessaline : public mpc::Plugin {
public:
    Tessaline();
    ~Tessaline() override;

    void prepare(double newSampleRate, int32_t newMaxBlockSize) override;
    void reset() override;
    void process(mpc::ProcessBlock& block) override;
    void saveExtraState(std::vector<uint8_t>& buffer) override;
    void loadExtraState(const uint8_t* data, uint32_t size) override;

    // Parameter bookkeeping
    ParamIndices param;

    // Modulation bookkeeping: the parameter behind each mod destination (-1 when none), and the mod matrix's
    // per-parameter offsets in normalised units.
    std::vector<int32_t> modDestinations;
    std::vector<float> modOffsets;

    // Audio-thread state
    float xyStripPosition = 0.0f;  // the strip value last applied, so a load does not glide the strip
    int32_t visualHoldOff = 0;     // frames during which the visual outputs are not written

    // Requests between threads: raised by atomic OR, taken by exchange with 0
    std::atomic<uint32_t> diceRequests{0};
    std::atomic<uint32_t> categoryRequests{0};
    std::atomic<uint32_t> fxPresetRequests{0};
    std::atomic<uint32_t> stepTapRequests{0};
    std::atomic<uint32_t> slotReloadMask{0};
    std::atomic<uint8_t> internalParamWrite{0};

    // Slots and worker
    std::array<std::string, kNumSlots> loadedPaths;   // file of each slot's sample; empty for built-in or none
    std::array<std::string, kNumSlots> pendingPaths;  // paths restored from a state chunk, waiting for the worker
    std::mutex loadMutex;
    std::mutex waitMutex;
    std::condition_variable workerWake;

    double instrumentSampleRate = 44100.0;

private:
    void buildModDestinations();
    void buildInitProgram();
};

} // namespace tessaline
