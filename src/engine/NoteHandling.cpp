// Keys into voices: the held-key list, note-on and note-off, mono return, random timing and ratchet repeats.
#include "engine/Engine.h"
#include "engine/NoteRates.h"

namespace tessaline {

constexpr int32_t kChangeEveryChord = 9;  // `changeEvery` "Chord"
constexpr int32_t kMinRatchetCount = 2;
constexpr int32_t kMaxRatchetCount = 8;
constexpr float kRatchetGains[kMaxRatchetCount] = {1.0f, 0.88f, 0.76f, 0.64f, 0.52f, 0.40f, 0.28f, 0.16f};
constexpr double kRatchetGateFraction = 0.9;  // of the repeat spacing, for notes without a gate

void Engine::noteOn(int32_t note, float velocity) {
    // A 17th key is not recorded but still plays.
    if (heldCount < kMaxHeldNotes) heldNotes[heldCount++] = HeldNote{note, velocity};
    if (settings.arpOn) {
        arpNoteOn(note, velocity);
        return;
    }
    if (settings.changeEvery == kChangeEveryChord && heldCount == 1) slotPicker.newChordFlag = true;
    playNote(note, -1, false, velocity);
}

void Engine::noteOff(int32_t note) {
    bool listed = true;
    if (heldCount > 0) {
        listed = false;
        for (int32_t i = 0; i < heldCount; ++i) {
            if (heldNotes[i].note != note) continue;
            heldNotes[i] = heldNotes[heldCount - 1];
            heldCount -= 1;
            listed = true;
            break;
        }
    }
    if (listed && heldCount == 0) arpeggiator.latchedNotesRemain = arpeggiator.latchedCount > 0;

    if (settings.arpOn || settings.voiceMode == kVoiceOneShot) return;

    // Mono and legato return to the last key still held. That note comes first, so that it can take over
    // (retune) the voice of the key just released when it plays the same sample; on another sample that voice
    // releases while the return note starts its own. Whatever still plays the released key afterwards is
    // released, also when the return note found no slot to play.
    if (heldCount > 0 && (settings.voiceMode == kVoiceMono || settings.voiceMode == kVoiceLegato)) {
        const HeldNote previous = heldNotes[heldCount - 1];
        playNote(previous.note, -1, true, previous.velocity);
    }

    // Voices with a gate (arpeggiator steps, ratchet repeats) end by their gate instead.
    for (Voice& v : voicePool.voices)
        if (v.active && !v.released && v.note == note && v.gate == -1) VoicePool::release(v);
}

void Engine::playNote(int32_t note, int32_t gate, bool legato, float velocity) {
    int32_t slots[kMaxLayers];
    const int32_t count = slotPicker.pickSlots(note, velocity, slots);
    if (count <= 0) return;

    const double spacing = noteRateBeats(settings.ratchetRate) * 60.0 / tempo * sampleRate;
    const int32_t repeatGate = gate >= 0 ? gate : int32_t(kRatchetGateFraction * spacing);
    const int32_t ratchetCount = settings.ratchetCount < kMinRatchetCount
                                     ? kMinRatchetCount
                                     : (settings.ratchetCount > kMaxRatchetCount ? kMaxRatchetCount
                                                                                 : settings.ratchetCount);

    for (int32_t k = 0; k < count && k < kMaxLayers; ++k) {
        // Only the first layer can start late; the draw is made for every layer all the same.
        int32_t delay = 0;
        if (settings.rndTiming > 0.0f)
            delay = int32_t(sampleRate * double(settings.rndTiming) * double(random.uniform()) * 0.001);
        if (!legato && k == 0 && delay >= 1)
            scheduleNote(delay, note, gate, velocity, slots[0]);
        else
            startVoice(note, gate, slots[k], velocity, legato);

        if (!settings.arpOn && settings.ratchetChance > 0.0f) {
            const float u = random.uniform();
            if (k == 0 && u < settings.ratchetChance) {
                for (int32_t j = 1; j < ratchetCount; ++j)
                    scheduleNote(delay + int32_t(double(j) * spacing), note, repeatGate, velocity * kRatchetGains[j],
                                 -1);
            }
        }
    }
}

} // namespace tessaline
