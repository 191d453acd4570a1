// Standard MIDI File reader: running status, tempo maps, track merging and rejection of bad files.
#include "MidiFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tessaline {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds a complete header chunk with the length field fixed at 6 and the three values stored high
// byte first. header(0, 1, 96) therefore ends in 00 00 00 01 00 60.
Bytes header(uint16_t format, uint16_t tracks, uint16_t division)
{
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, uint8_t(format >> 8), uint8_t(format), uint8_t(tracks >> 8),
            uint8_t(tracks), uint8_t(division >> 8), uint8_t(division)};
}

// Wraps event bytes in a track chunk whose length field matches them. It adds no end-of-track
// event, so a test that wants one goes through withEnd(), and a test that needs a false length
// spells the chunk out by hand.
Bytes track(const Bytes& events)
{
    const uint32_t n = uint32_t(events.size());
    Bytes out;
    out.reserve(8 + events.size());  // sized first: GCC 12 misreads the bounds of an insert that grows
    for (uint8_t b : {uint8_t('M'), uint8_t('T'), uint8_t('r'), uint8_t('k'), uint8_t(n >> 24), uint8_t(n >> 16),
                      uint8_t(n >> 8), uint8_t(n)})
        out.push_back(b);
    out.insert(out.end(), events.begin(), events.end());
    return out;
}

// The parts land in the file in argument order, so the header has to come first.
Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A delta of zero comes before the end-of-track event, so appending it does not lengthen the
// track.
const Bytes kEndOfTrack = {0x00, 0xFF, 0x2F, 0x00};

// Takes the events by value, so one list such as note below can be reused for several files.
Bytes withEnd(Bytes events)
{
    events.insert(events.end(), kEndOfTrack.begin(), kEndOfTrack.end());
    return events;
}

// An empty input reaches the parser with size 0 and possibly a null pointer, which it must report
// as an empty file.
bool parse(const Bytes& bytes, MidiFile& file, std::string& error)
{
    // An exact-size heap copy, so a read past the end shows under the address sanitizer.
    std::vector<uint8_t> copy(bytes);
    return parseMidiFile(copy.data(), copy.size(), file, error);
}

TEST(MidiFile, RunningStatusAndTwoByteMessages)
{
    // 96 ticks per quarter at the default 120 bpm: 96 ticks are half a second.
    const Bytes file = join({header(0, 1, 96), track(withEnd({
        0x00, 0x90, 0x3C, 0x64,   // note on C
        0x60, 0x3E, 0x50,         // running status: note on D
        0x00, 0xC1, 0x05,         // program change, two bytes
        0x60, 0x07,               // running status program change
        0x00, 0x80, 0x3C, 0x00,   // note off C
        0x00, 0x3E, 0x00,         // running status note off D
    }))});
    MidiFile midi;
    std::string error;
    ASSERT_TRUE(parse(file, midi, error)) << error;
    EXPECT_EQ(midi.format, 0);
    EXPECT_EQ(midi.ticksPerQuarter, 96);
    ASSERT_EQ(midi.messages.size(), 6u);
    struct Expected { uint64_t tick; uint8_t status, data1, data2, length; };
    // The deltas 0, 96, 0, 96, 0, 0 add up to these ticks. Messages that came in by running status
    // carry the full status byte, and the two-byte ones keep data2 at 0.
    const Expected expected[] = {{0, 0x90, 0x3C, 0x64, 3}, {96, 0x90, 0x3E, 0x50, 3}, {96, 0xC1, 0x05, 0, 2},
                                 {192, 0xC1, 0x07, 0, 2}, {192, 0x80, 0x3C, 0, 3}, {192, 0x80, 0x3E, 0, 3}};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(midi.messages[i].tick, expected[i].tick);
        EXPECT_EQ(midi.messages[i].status, expected[i].status);
        EXPECT_EQ(midi.messages[i].data1, expected[i].data1);
        EXPECT_EQ(midi.messages[i].data2, expected[i].data2);
        EXPECT_EQ(midi.messages[i].length, expected[i].length);
        // At 120 bpm a second holds two quarters, which is 2 * 96 = 192 ticks.
        EXPECT_DOUBLE_EQ(midi.messages[i].seconds, double(expected[i].tick) / 192.0);
    }
    EXPECT_DOUBLE_EQ(midi.lengthSeconds, 1.0);
}

// The delta 0x83 0x60 is a two-byte quantity: 3 * 128 + 96 = 480 ticks, one quarter here. Time has
// to be summed per tempo segment: 960 ticks at 120 bpm take 1.0 s and the next 480 at 60 bpm take
// another 1.0 s. A single tempo for the whole file would give 1.5 s or 3.0 s instead.
TEST(MidiFile, TempoChangeMidFileMovesLaterEvents)
{
    const Bytes file = join({header(0, 1, 480), track(withEnd({
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,   // 500000 us per quarter: 120 bpm
        0x83, 0x60, 0x90, 0x40, 0x64,               // tick 480: 0.5 s
        0x83, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // tick 960 (1.0 s): 60 bpm
        0x83, 0x60, 0x80, 0x40, 0x00,               // tick 1440: 1.0 s + one second per quarter
        0x00, 0xFF, 0x58, 0x04, 0x03, 0x03, 0x18, 0x08,  // 3/8 at tick 1440
    }))});
    MidiFile midi;
    std::string error;
    ASSERT_TRUE(parse(file, midi, error)) << error;
    // Tempo and time-signature events go to their own lists and leave no entry among the messages.
    ASSERT_EQ(midi.messages.size(), 2u);
    EXPECT_DOUBLE_EQ(midi.messages[0].seconds, 0.5);
    EXPECT_DOUBLE_EQ(midi.messages[1].seconds, 2.0);
    // The event at tick 0 is listed although it only repeats the default tempo.
    ASSERT_EQ(midi.tempoChanges.size(), 2u);
    EXPECT_DOUBLE_EQ(midi.tempoChanges[1].seconds, 1.0);
    EXPECT_DOUBLE_EQ(midi.tempoChanges[1].bpm, 60.0);
    // A tempo change counts from its own time on, so 1.0 already gives the new tempo while 0.99
    // still gives the old one.
    EXPECT_DOUBLE_EQ(midi.tempoAt(0.99), 120.0);
    EXPECT_DOUBLE_EQ(midi.tempoAt(1.0), 60.0);
    ASSERT_EQ(midi.timeSignatures.size(), 1u);
    EXPECT_EQ(midi.timeSignatures[0].numerator, 3);
    // The file stores the denominator as a power of two: the byte 3 stands for 1 << 3 = 8.
    EXPECT_EQ(midi.timeSignatures[0].denominator, 8);
    EXPECT_DOUBLE_EQ(midi.timeSignatures[0].seconds, 2.0);
}

// Only the first track holds a tempo event, but the other two must be timed by it. At 60 bpm and
// 96 ticks per quarter, 96 ticks last one second.
TEST(MidiFile, FormatOneMergesTracksThroughTheFirstTracksTempoMap)
{
    const Bytes conductor = withEnd({0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40});  // 60 bpm
    const Bytes melody = withEnd({0x00, 0xFF, 0x03, 0x02, 'h', 'i',               // track name, skipped
                                  0x60, 0x90, 0x3C, 0x64,                          // tick 96
                                  0x60, 0x80, 0x3C, 0x00});                        // tick 192
    // The last delta, 0x81 0x00, is 128 ticks, so that note falls at 96 + 128 = 224. It repeats
    // its status byte because the sysex before it ends running status.
    const Bytes bass = withEnd({0x00, 0x91, 0x24, 0x64,                            // tick 0
                                0x60, 0x81, 0x24, 0x00,                            // tick 96, after the melody's
                                0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7,                // sysex, skipped
                                0x81, 0x00, 0x91, 0x26, 0x64});                    // tick 224
    const Bytes file = join({header(1, 3, 96), track(conductor), track(melody), track(bass)});
    MidiFile midi;
    std::string error;
    ASSERT_TRUE(parse(file, midi, error)) << error;
    EXPECT_EQ(midi.format, 1);
    EXPECT_EQ(midi.trackCount, 3);
    ASSERT_EQ(midi.messages.size(), 5u);
    // Two messages share tick 96. The melody's 0x90 comes before the bass's 0x81 because its track
    // is earlier in the file. Track numbers count from 0, with the conductor as track 0.
    const uint8_t statuses[] = {0x91, 0x90, 0x81, 0x80, 0x91};
    const int tracks[] = {2, 1, 2, 1, 2};
    const double seconds[] = {0.0, 1.0, 1.0, 2.0, 224.0 / 96.0};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(midi.messages[i].status, statuses[i]);
        EXPECT_EQ(midi.messages[i].track, tracks[i]);
        EXPECT_DOUBLE_EQ(midi.messages[i].seconds, seconds[i]);
    }
    // The length is the latest end among the three tracks: 0, 192 and 224 ticks.
    EXPECT_DOUBLE_EQ(midi.lengthSeconds, 224.0 / 96.0);
}

// In the division 0xE728 the high byte is -25 as a signed value and the low byte is 40. The delta
// 0x87 0x68 is 7 * 128 + 104 = 1000 ticks. Were the 60 bpm event applied, the note would not fall
// at exactly one second.
TEST(MidiFile, SmpteDivisionCountsTicksInSeconds)
{
    // 25 frames per second, 40 ticks per frame: 1000 ticks a second, tempo events do not matter.
    const Bytes file = join({header(0, 1, uint16_t(0xE728)), track(withEnd({
        0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x87, 0x68, 0x90, 0x3C, 0x64}))});  // tick 1000
    MidiFile midi;
    std::string error;
    ASSERT_TRUE(parse(file, midi, error)) << error;
    ASSERT_EQ(midi.messages.size(), 1u);
    EXPECT_DOUBLE_EQ(midi.messages[0].seconds, 1.0);
    // The tempo event in the file is read but not published, since it has no bearing on SMPTE
    // time.
    EXPECT_TRUE(midi.tempoChanges.empty());
}

// The extra chunk does not count towards the one track the header promises. The track simply runs
// out of bytes after its note, which is a valid end.
TEST(MidiFile, UnknownChunksAreSkippedAndTracksMayLackEndOfTrack)
{
    const Bytes file = join({header(0, 1, 96), Bytes{'X', 'F', 'I', 'H', 0, 0, 0, 2, 1, 2},
                             track({0x00, 0x90, 0x3C, 0x64})});
    MidiFile midi;
    std::string error;
    ASSERT_TRUE(parse(file, midi, error)) << error;
    EXPECT_EQ(midi.messages.size(), 1u);
}

TEST(MidiFile, BadFilesAreRejectedWithAReason)
{
    // A valid event, so the cases that wrap it with withEnd() fail because of their header and not
    // because of the track.
    const Bytes note = {0x00, 0x90, 0x3C, 0x64};
    // The reason is a fragment of the expected message. It ties each case to the check that should
    // catch it, so a file refused for some other cause fails the test.
    struct Case { const char* name; Bytes bytes; const char* reason; };
    // Some cases sit just past a limit. The bad SMPTE division 0xE300 has the permitted rate 29
    // but zero ticks per frame, the overlong delta has a continuation bit on its fourth byte, and
    // the chunk past the end declares 256 bytes where two follow.
    const Case cases[] = {
        {"empty", {}, "empty"},
        {"not midi", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, "no MThd"},
        {"short header", {'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 0, 0, 1}, "header"},
        {"header past end", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, "header"},
        {"format 2", join({header(2, 1, 96), track(withEnd(note))}), "format 2"},
        {"format 7", join({header(7, 1, 96), track(withEnd(note))}), "format 7"},
        {"no tracks", header(0, 0, 96), "no tracks"},
        {"zero division", join({header(0, 1, 0), track(withEnd(note))}), "ticks per quarter"},
        {"bad smpte", join({header(0, 1, uint16_t(0xE300)), track(withEnd(note))}), "SMPTE"},
        {"missing track", join({header(1, 2, 96), track(withEnd(note))}), "1 of 2 tracks"},
        {"chunk past end", join({header(0, 1, 96), Bytes{'M', 'T', 'r', 'k', 0, 0, 1, 0, 0x00, 0x90}}),
         "truncated chunk"},
        {"overlong delta", join({header(0, 1, 96), track({0x81, 0x82, 0x83, 0x84, 0x05, 0x90, 0x3C, 0x64})}), "delta"},
        {"no running status", join({header(0, 1, 96), track({0x00, 0x3C, 0x64})}), "without a status"},
        {"sysex ends running status",
         join({header(0, 1, 96), track({0x00, 0x90, 0x3C, 0x64, 0x00, 0xF0, 0x01, 0xF7, 0x00, 0x3E, 0x64})}),
         "without a status"},
        {"meta past chunk", join({header(0, 1, 96), track({0x00, 0xFF, 0x01, 0x10, 'a'})}), "meta"},
        {"sysex past chunk", join({header(0, 1, 96), track({0x00, 0xF0, 0x10, 0x01})}), "system exclusive"},
        {"message cut short", join({header(0, 1, 96), track({0x00, 0x90, 0x3C})}), "truncated channel"},
        {"status inside message", join({header(0, 1, 96), track({0x00, 0x90, 0x3C, 0x90})}), "status byte inside"},
        {"realtime byte", join({header(0, 1, 96), track({0x00, 0xF8})}), "0xF8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MidiFile midi;
        std::string error;
        EXPECT_FALSE(parse(c.bytes, midi, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // This holds even where a good note precedes the error, as in the sysex case, because
        // messages are handed over only after the whole file has parsed.
        EXPECT_TRUE(midi.messages.empty());
    }
}

TEST(MidiFile, EveryTruncationIsRejectedAndMutationsNeverReadPastTheBuffer)
{
    // The second track covers running status, a two-byte delta, a controller, pitch bend and the
    // two-byte channel pressure message, so cuts and mutations hit many paths in the parser.
    const Bytes file = join({header(1, 2, 96),
                             track(withEnd({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xF0, 0x02, 0x01, 0xF7})),
                             track(withEnd({0x00, 0x90, 0x3C, 0x64, 0x60, 0x3E, 0x50, 0x81, 0x00, 0xB0, 0x01, 0x40,
                                            0x00, 0xE0, 0x00, 0x40, 0x00, 0xD0, 0x20}))});
    // The loop stops one byte short of the full file, which is valid. A cut inside a chunk leaves
    // its declared length too large, and a cut between chunks leaves too few tracks.
    for (size_t size = 0; size < file.size(); ++size) {
        MidiFile midi;
        std::string error;
        const Bytes prefix(file.begin(), file.begin() + long(size));
        EXPECT_FALSE(parse(prefix, midi, error)) << "prefix of " << size << " bytes";
        EXPECT_FALSE(error.empty());
    }
    // Deterministic byte mutations: each either fails with a reason or gives a time-ordered list.
    uint32_t seed = 12345;
    // The fixed seed makes every run try the same 3000 files, so a failure can be repeated.
    for (int round = 0; round < 3000; ++round) {
        // Each round starts again from the valid file, so damage does not pile up over the rounds.
        Bytes mutated = file;
        for (int k = 0; k < 3; ++k) {
            // The unsigned arithmetic wraps modulo 2^32 by definition. Position and value are
            // taken from the higher bits because the low bits of such a generator repeat quickly.
            seed = seed * 1664525u + 1013904223u;
            mutated[(seed >> 8) % mutated.size()] = uint8_t(seed >> 24);
        }
        MidiFile midi;
        std::string error;
        if (!parse(mutated, midi, error)) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        // Starting at 1 compares each message with the one before it and passes over empty and
        // single-entry lists.
        for (size_t i = 1; i < midi.messages.size(); ++i)
            EXPECT_LE(midi.messages[i - 1].seconds, midi.messages[i].seconds);
    }
}

} // namespace
} // namespace tessaline
