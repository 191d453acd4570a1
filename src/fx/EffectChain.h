// The effect chain after the voice mix: level, drive, bit-crush, chorus, phaser, delay, reverb and output stage.
#pragma once

#include <cstdint>

#include "dsp/EngineSettings.h"
#include "fx/BitCrusher.h"
#include "fx/Chorus.h"
#include "fx/Drive.h"
#include "fx/OutputStage.h"
#include "fx/Phaser.h"
#include "fx/Reverb.h"
#include "fx/SpareLines.h"
#include "fx/StereoDelay.h"

namespace tessaline {

// The chain runs stage by stage over a whole block. No stage feeds an earlier one, so this gives exactly the
// samples of running the full chain frame by frame; each stage's on/off decision is taken once per block.
// The one input that can change inside a block is the delay throw of a voice started mid-block: report it
// with throwDelay(frame) so the delay joins at that frame, as it would frame by frame. A throw written
// straight into delayThrow before process counts from the block's first frame.
struct EffectChain {
    static constexpr int32_t kNoFrame = INT32_MAX;

    double sampleRate = 44100.0;
    bool prepared = false;
    float levelGain = 1.0f;
    float delayThrow = 0.0f;             // set to 1 by a voice start; decays by 0.98 in update
    int32_t delayStartFrame = kNoFrame;  // first frame of the block on which the delay runs

    Drive drive;
    BitCrusher crush;
    Chorus chorus;
    Phaser phaser;
    StereoDelay delay;
    Reverb reverb;
    OutputStage output;
    // Zeroed lines of the same sizes as the stages' own, for clearWithSpareLines.
    SpareLines spare;

    // Sizes every buffer (and the spare lines) for the rate and clears the lines and the cut filters: the only
    // place that allocates.
    void prepare(double rateHz);
    // Empties every line and filter state of every stage and drops a pending throw, without allocating: what
    // came before (a tail, or damage from bad input) is gone.
    void clear();
    // The same result as clear, at the cost of a few pointer swaps: the zeroed spare lines take the lines'
    // place, and the old lines become the spares, for zeroSpareLines. When the spares are not zeroed yet it
    // zeroes the lines in place, as clear does.
    void clearWithSpareLines();
    // Any thread but the chain's, any time (the chain may be running): zeroes the spare lines a
    // clearWithSpareLines left behind; returns at once when another thread is at it.
    void zeroSpareLines() { spare.zeroUsed(); }
    // The same, but returns only once the spares are zeroed, so the next clearWithSpareLines swaps.
    void readySpareLines() { spare.makeReady(); }
    // Once per rendered block, before process; tempo in beats per minute.
    void update(const EngineSettings& s, double tempo);
    // A voice started at this frame of the block about to be processed: full throw, delay on from there.
    void throwDelay(int32_t frame);
    // Runs the chain over n frames in place. A frame with a non-finite sample enters as silence.
    void process(float* left, float* right, int32_t n);

private:
    SpareLines::Lines lines();
    void clearStates();  // everything clear empties but the lines
};

} // namespace tessaline
