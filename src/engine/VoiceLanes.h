// Four voices side by side, one per vector lane: their source samples, their filters and their sum into the mix.
//
// With SSE2 the voice loop renders a group in passes over quads of voices: the source half of a quad in lanes (a
// partial quad beside silent stand-ins; plain lanes when its voices hold inside their samples, masked lanes with
// the glide, gate, fade-in and sample-end steps otherwise) or, for a voice alone and for two that need the masked
// lanes, voice by voice; the drive and the filter of the quad's voices in lanes (filterChannel's kernel on four
// double lanes); the quantiser of "crushed" voices; and the mix, which adds the voices of each frame in voice
// order, four frames at a time. Every operation is the scalar one on the same values, so the samples are the same
// bit for bit. The filter and the lane sources run with four doubles per instruction where the processor has AVX
// (chosen once, when the engine is prepared) and two otherwise; the mix takes AVX's forms where it has them.
#pragma once

#include <cstdint>

#include "dsp/Lanes.h"
#include "engine/Voice.h"
#include "engine/VoiceFilter.h"
#include "engine/VoiceRender.h"

namespace tessaline {

#if defined(TESSALINE_LANES_SSE2)
#define TESSALINE_VOICE_LANES 1

constexpr int32_t kVoiceLanes = 4;
constexpr int32_t kMaxVoiceQuads = 4;  // sixteen voices

using LaneFloats = lanes::VectorFloats;
using LaneDoubles = lanes::VectorDoubles;
using LaneInts = lanes::VectorInts;

// The mix reads the rows four frames at a time, up to the group's length rounded up to whole fours.
static_assert(kGroupFrames % kVoiceLanes == 0, "a group is whole fours of rows");

// Frame-major samples of four voices: row j holds frame j of each lane's voice. An empty lane, and the frames
// after a voice ended, hold zeros.
struct VoiceQuad {
    LaneFloats left[kGroupFrames], right[kGroupFrames], amp[kGroupFrames];
    LaneFloats gainLeft, gainRight;
    LaneInts frames;  // frames the lane's voice rendered; 0 for an empty lane
    Voice* voice[kVoiceLanes];
    int32_t index[kVoiceLanes];  // voice index, for the voices that end
    int32_t count;                // voices in the quad, 1 to 4
};

// Puts the active voices among voices[0..voiceCount) into quads, four to a quad in index order; returns the
// number of quads.
int32_t gatherQuads(Voice* voices, int32_t voiceCount, VoiceQuad* quads);

// The source half of the quads' voices over n frames, each lane doing what voiceSource does frame by frame: quads
// of three or four voices, and of two whose voices have no glide, gate running out or fade-in in the group and
// cannot reach either end of their samples, run in lanes; other voices on their own. A voice that ends stops there
// (it is then inactive) and leaves zeros in its lane. wide picks the AVX code.
void sourceQuads(VoiceQuad* quads, int32_t quadCount, int32_t n, const VoicePathConstants& c, bool wide);

// True when the processor and the system run AVX: the filter then takes four lanes per instruction.
bool voiceLanesWide();

// Drive (when Drive is set) and the filter of one type over the first n frames of each quad, with the filter
// states of the quads' voices; wide picks the AVX code.
template <int32_t Type, bool Drive>
void filterQuads(VoiceQuad* quads, int32_t quadCount, int32_t n, const FilterDrive& drive, bool wide);

// The quantiser of "crushed" voices, on their lanes.
void quantiseQuads(VoiceQuad* quads, int32_t quadCount);

// Adds the quads' voices (level, pan) into mixLeft and mixRight, which it overwrites: each frame's voices in
// quad and lane order, starting from zero, as the frame loop adds them; wide picks the AVX code.
void mixQuads(const VoiceQuad* quads, int32_t quadCount, int32_t n, float* mixLeft, float* mixRight, bool wide);

#endif

} // namespace tessaline
