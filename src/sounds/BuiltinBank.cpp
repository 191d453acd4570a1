// Renders the built-in bank on a few threads, shared curves first and then the sounds, longest first, and shares it
// per rate through weak references.
#include "sounds/BuiltinBank.h"

#include "sounds/BuiltinCatalogue.h"
#include "sounds/BuiltinSound.h"
#include "sounds/SharedRenderTables.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>
#include <utility>

namespace tessaline {

namespace {

constexpr unsigned kMaxBankThreads = 4;

// Longest first, so that the last sounds handed out are the short ones and the threads finish together.
const std::array<uint32_t, kBuiltinSoundCount>& renderOrder() {
    static const std::array<uint32_t, kBuiltinSoundCount> order = [] {
        std::array<uint32_t, kBuiltinSoundCount> o{};
        std::iota(o.begin(), o.end(), 0u);
        std::stable_sort(o.begin(), o.end(), [](uint32_t a, uint32_t b) {
            return kBuiltinCatalogue[a].length > kBuiltinCatalogue[b].length;
        });
        return o;
    }();
    return order;
}

struct SharedBank {
    double sampleRate;
    std::weak_ptr<const BuiltinBank> bank;
};

std::mutex sharedBanksMutex;
std::vector<SharedBank> sharedBanks;  // guarded by sharedBanksMutex

// Runs job(k) for every k below count on up to threads threads (the caller's included), each k on one thread only;
// returns when all have run, or rethrows the first failure once every thread has stopped.
template <class Job>
void shareOut(uint32_t count, unsigned threads, const Job& job) {
    std::atomic<uint32_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failureMutex;

    auto work = [&] {
        try {
            for (uint32_t k = next.fetch_add(1); k < count && !failed.load(); k = next.fetch_add(1)) job(k);
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure) failure = std::current_exception();
            failed.store(true);
        }
    };

    std::vector<std::thread> helpers;
    const unsigned helperCount = std::min(threads, std::max(count, 1u)) - 1;
    helpers.reserve(helperCount);
    for (unsigned i = 0; i < helperCount; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer helpers only means a slower render
        }
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
}

} // namespace

unsigned defaultBankThreads() {
    const unsigned hardware = std::thread::hardware_concurrency();
    return std::clamp(hardware, 1u, kMaxBankThreads);
}

std::shared_ptr<const BuiltinBank> renderBuiltinBank(double sampleRate, unsigned maxThreads) {
    const uint32_t count = static_cast<uint32_t>(builtinSoundNames().size());
    auto bank = std::make_shared<BuiltinBank>();
    bank->sampleRate = sampleRate;
    bank->samples.resize(count);
    const unsigned threads = std::clamp(maxThreads == 0 ? defaultBankThreads() : maxThreads, 1u, count);

    // The curves that several sounds take are computed first, once, and only read while the sounds render.
    sounds::SharedRenderTables tables(sampleRate);
    shareOut(static_cast<uint32_t>(tables.tableCount()), threads, [&tables](uint32_t k) { tables.fill(k); });

    const std::array<uint32_t, kBuiltinSoundCount>& order = renderOrder();
    shareOut(count, threads, [&](uint32_t k) {
        const uint32_t index = k < order.size() ? order[k] : k;
        bank->samples[index] = renderBuiltinSound(index, sampleRate, &tables);
    });
    return bank;
}

std::shared_ptr<const BuiltinBank> builtinSampleBank(double sampleRate) {
    // Held while rendering, so an instance constructed meanwhile waits for this bank instead of rendering its own.
    std::lock_guard<std::mutex> lock(sharedBanksMutex);
    sharedBanks.erase(std::remove_if(sharedBanks.begin(), sharedBanks.end(),
                                     [](const SharedBank& entry) { return entry.bank.expired(); }),
                      sharedBanks.end());
    for (const SharedBank& entry : sharedBanks) {
        if (entry.sampleRate == sampleRate) {
            if (std::shared_ptr<const BuiltinBank> bank = entry.bank.lock()) return bank;
        }
    }
    std::shared_ptr<const BuiltinBank> bank = renderBuiltinBank(sampleRate);
    sharedBanks.push_back(SharedBank{sampleRate, bank});
    return bank;
}

} // namespace tessaline
