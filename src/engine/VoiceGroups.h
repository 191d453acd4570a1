// The active voices of a group of frames into the group's mix, by one of two renderers that give the same samples
// bit for bit: quads of four voices in vector lanes (x86, where double lanes exist) or spans, one voice at a time
// with its filter state in registers (every target; the one armhf ships, whose NEON has no double lanes and whose
// cost is the instruction count). Either way every frame's voices are added in voice order, as the frame loop adds
// them. The engine takes the quads where they are built; the tests run every render guard through both.
#pragma once

#include <cstdint>

#include "dsp/Lanes.h"
#include "engine/VoiceLanes.h"
#include "engine/VoicePool.h"
#include "engine/VoiceRender.h"

namespace tessaline {

// Which renderer a group takes.
enum class VoiceRenderer : uint8_t { spans, quads };

#if defined(TESSALINE_VOICE_LANES)
constexpr VoiceRenderer kVoiceRenderers[] = {VoiceRenderer::quads, VoiceRenderer::spans};
#else
constexpr VoiceRenderer kVoiceRenderers[] = {VoiceRenderer::spans};
#endif
constexpr VoiceRenderer kDefaultVoiceRenderer = kVoiceRenderers[0];  // the fastest one built

// The spans: each voice's source half and filter over the group, then the mix, voice after voice.
template <int32_t FilterType, bool Drive>
[[gnu::always_inline]] inline void renderVoiceSpans(VoicePool& pool, int32_t count, const VoicePathConstants& path,
                                                   float* mixL, float* mixR) {
    int32_t active[kNumVoices];
    int32_t activeCount = 0;
    for (int32_t i = 0; i < kNumVoices; ++i)
        if (pool.voices[i].active) active[activeCount++] = i;
    clearSpan(mixL, count);
    clearSpan(mixR, count);
    VoiceSpan spans[kNumVoices];
    const bool useLanes = activeCount > 0 && lanes::lanesExact();
    for (int32_t a = 0; a < activeCount; ++a) {
        Voice& v = pool.voices[active[a]];
        if (useLanes)
            voiceSourceSpan<FilterType, Drive, true>(v, spans[a], count, path);
        else
            voiceSourceSpan<FilterType, Drive, false>(v, spans[a], count, path);
    }
    for (int32_t a = 0; a < activeCount; ++a) {
        if (useLanes)
            voiceMixSpan<true>(pool.voices[active[a]], spans[a], mixL, mixR);
        else
            voiceMixSpan<false>(pool.voices[active[a]], spans[a], mixL, mixR);
        if (spans[a].frames < count) pool.ended(active[a]);
    }
}

#if defined(TESSALINE_VOICE_LANES)
// The quads: the source half of every quad, the filter, the quantiser, then the mix four frames at a time.
template <int32_t FilterType, bool Drive>
[[gnu::always_inline]] inline void renderVoiceQuads(VoicePool& pool, int32_t count, const VoicePathConstants& path,
                                                   bool wide, float* mixL, float* mixR) {
    VoiceQuad quads[kMaxVoiceQuads];
    const int32_t quadCount = gatherQuads(pool.voices, kNumVoices, quads);
    sourceQuads(quads, quadCount, count, path, wide);
    if constexpr (FilterType != kFilterOff) filterQuads<FilterType, Drive>(quads, quadCount, count, path.drive, wide);
    quantiseQuads(quads, quadCount);
    mixQuads(quads, quadCount, count, mixL, mixR, wide);
    for (int32_t i = 0; i < quadCount; ++i)
        for (int32_t lane = 0; lane < quads[i].count; ++lane)
            if (quads[i].frames[lane] < count) pool.ended(quads[i].index[lane]);
}
#endif

// The group's voices by the chosen renderer (a choice per group, never per frame).
template <int32_t FilterType, bool Drive>
[[gnu::always_inline]] inline void renderVoiceGroup(VoiceRenderer renderer, VoicePool& pool, int32_t count,
                                                   const VoicePathConstants& path, bool wide, float* mixL,
                                                   float* mixR) {
#if defined(TESSALINE_VOICE_LANES)
    if (renderer == VoiceRenderer::quads) {
        renderVoiceQuads<FilterType, Drive>(pool, count, path, wide, mixL, mixR);
        return;
    }
#else
    (void)renderer, (void)wide;
#endif
    renderVoiceSpans<FilterType, Drive>(pool, count, path, mixL, mixR);
}

} // namespace tessaline
