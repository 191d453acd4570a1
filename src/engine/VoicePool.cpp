// The voice pool's allocation: a free voice within the polyphony, else the voice to steal.
#include "engine/VoicePool.h"

namespace tessaline {

Voice& VoicePool::allocate(int32_t polyphonySetting) {
    const int32_t polyphony =
        polyphonySetting < 1 ? 1 : (polyphonySetting > kNumVoices ? kNumVoices : polyphonySetting);
    Voice* freeVoice = nullptr;
    int32_t activeCount = 0;
    for (Voice& v : voices) {
        if (v.active)
            ++activeCount;
        else if (freeVoice == nullptr)
            freeVoice = &v;
    }
    if (freeVoice != nullptr && activeCount < polyphony) return *freeVoice;

    Voice* oldestReleased = nullptr;
    Voice* oldest = nullptr;
    for (Voice& v : voices) {
        if (!v.active) continue;
        if (oldest == nullptr || v.samplesPlayed > oldest->samplesPlayed) oldest = &v;
        if (v.released && (oldestReleased == nullptr || v.samplesPlayed > oldestReleased->samplesPlayed))
            oldestReleased = &v;
    }
    if (oldestReleased != nullptr) return *oldestReleased;
    if (oldest != nullptr) return *oldest;
    return voices[0];  // unreachable: with no active voice the free voice above is taken
}

} // namespace tessaline
