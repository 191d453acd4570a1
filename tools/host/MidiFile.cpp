// Standard MIDI File reader: chunk walk, track events with running status, tempo map and merge.
#include "MidiFile.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace tessaline {

namespace {

// The limit is 67108864 bytes and is checked before the buffer for the file is allocated.
constexpr size_t kMaxFileBytes = 64u << 20;  // far beyond any musical file; stops a stray huge file early
constexpr double kDefaultMicrosPerQuarter = 500000.0;  // 120 bpm until the first tempo event

// A cursor over bytes it does not own, so the buffer must outlive it. Every method keeps pos <=
// size, and code that sets pos directly must do the same, because left() is an unsigned
// subtraction that would wrap to a huge count.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    size_t left() const { return size - pos; }
    bool byte(uint8_t& out)
    {
        if (pos >= size) return false;
        out = data[pos++];
        return true;
    }
    // Comparing with left() avoids the sum pos + count, which could overflow.
    bool skip(size_t count)
    {
        if (count > left()) return false;
        pos += count;
        return true;
    }
    // Variable-length quantity: at most four bytes, seven bits each.
    bool vlq(uint32_t& out)
    {
        out = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b;
            if (!byte(b)) return false;
            // Each byte adds its low seven bits below those already read. For 0x87 0x68 this gives
            // 7, then 7 * 128 + 104 = 1000.
            out = (out << 7) | (b & 0x7Fu);
            if (!(b & 0x80)) return true;
        }
        // The fourth byte still had its continuation bit set, so the quantity is longer than the
        // format allows.
        return false;
    }
    bool be32(uint32_t& out)
    {
        if (left() < 4) return false;
        // The casts come before the shifts because a uint8_t promotes to int, where a byte of 0x80
        // or more shifted by 24 would reach the sign bit.
        out = uint32_t(data[pos]) << 24 | uint32_t(data[pos + 1]) << 16 | uint32_t(data[pos + 2]) << 8 | data[pos + 3];
        pos += 4;
        return true;
    }
    bool be16(uint32_t& out)
    {
        if (left() < 2) return false;
        out = uint32_t(data[pos]) << 8 | data[pos + 1];
        pos += 2;
        return true;
    }
    // Moves past the four bytes whether or not they match, so the caller can go on to the length
    // of a chunk it does not know. With fewer than four bytes left it moves nothing.
    bool tag(const char* name)
    {
        if (left() < 4) return false;
        const bool same = std::equal(name, name + 4, data + pos);
        pos += 4;
        return same;
    }
};

// Holds a tick without a time, because seconds cannot be worked out until the tempo events of all
// tracks are known.
struct RawTempo {
    uint64_t tick;
    double microsPerQuarter;
};

struct RawSignature {
    uint64_t tick;
    int numerator;
    int denominator;
};

std::string hexByte(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof(text), "0x%02X", value & 0xFFu);
    return text;
}

// Reads one MTrk body. Channel messages go to messages, tempo and time-signature metas to their lists.
bool parseTrack(Reader track, int trackIndex, std::vector<MidiMessage>& messages, std::vector<RawTempo>& tempos,
                std::vector<RawSignature>& signatures, uint64_t& endTick, std::string& error)
{
    // Error texts count tracks from 1, while MidiMessage::track counts from 0.
    const std::string where = "track " + std::to_string(trackIndex + 1) + ": ";
    // Sums the deltas into an absolute tick. It is 64 bits wide because deltas of up to 28 bits
    // each could soon overflow 32.
    uint64_t tick = 0;
    // Zero means that no running status is in force; a real status byte has its top bit set, so
    // the two cannot be confused.
    uint8_t running = 0;
    while (track.left() > 0) {
        uint32_t delta;
        if (!track.vlq(delta)) {
            error = where + "truncated or malformed delta time";
            return false;
        }
        tick += delta;
        uint8_t lead;
        if (!track.byte(lead)) {
            error = where + "truncated event";
            return false;
        }
        if (lead == 0xFF) {
            uint8_t type;
            uint32_t length;
            // Checking length against left() here is what allows the reads from body and the plain
            // addition to pos below.
            if (!track.byte(type) || !track.vlq(length) || length > track.left()) {
                error = where + "truncated meta event";
                return false;
            }
            const uint8_t* body = track.data + track.pos;
            track.pos += length;
            running = 0;
            // The delta before this event is already in tick, so silence at the end of a track
            // counts towards the file's length.
            if (type == 0x2F) break;  // end of track: anything after it in the chunk is ignored
            if (type == 0x51 && length >= 3) {
                const uint32_t micros = uint32_t(body[0]) << 16 | uint32_t(body[1]) << 8 | body[2];
                // A tempo of zero is dropped because it would later be a divisor in 60e6 / micros.
                if (micros > 0) tempos.push_back({tick, double(micros)});
            } else if (type == 0x58 && length >= 2 && body[0] > 0 && body[1] <= 6) {
                // The exponent is at most 6, so denominators run from 1 to 64. A signature outside
                // these limits is ignored without failing the file.
                signatures.push_back({tick, body[0], 1 << body[1]});
            }
            continue;
        }
        if (lead == 0xF0 || lead == 0xF7) {  // system exclusive: skipped
            uint32_t length;
            if (!track.vlq(length) || !track.skip(length)) {
                error = where + "truncated system exclusive event";
                return false;
            }
            running = 0;
            continue;
        }
        // What remains here is 0xF1 to 0xF6 and 0xF8 to 0xFE, whose lengths this reader does not
        // know, so it cannot step over them.
        if (lead > 0xF0) {
            error = where + "unexpected status byte " + hexByte(lead) + " in a track";
            return false;
        }

        MidiMessage message;
        message.tick = tick;
        message.track = trackIndex;
        uint8_t first;
        if (lead & 0x80) {
            running = lead;
            message.status = lead;
            if (!track.byte(first)) {
                error = where + "truncated channel message";
                return false;
            }
        } else {
            if (!running) {
                error = where + "data byte " + hexByte(lead) + " without a status byte";
                return false;
            }
            // Under running status the byte just read is already the first data byte and must not
            // be read again.
            message.status = running;
            first = lead;
        }
        const uint8_t kind = message.status & 0xF0;
        // Program change (0xC0) and channel pressure (0xD0) carry one data byte; data2 then keeps
        // its default of 0.
        message.length = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
        message.data1 = first;
        if (message.length == 3 && !track.byte(message.data2)) {
            error = where + "truncated channel message";
            return false;
        }
        // One test covers both data bytes, as the OR has its top bit set if either has.
        if ((message.data1 | message.data2) & 0x80) {
            error = where + "status byte inside a channel message";
            return false;
        }
        messages.push_back(message);
    }
    endTick = tick;
    return true;
}

} // namespace

// Relies on tempoChanges being in time order. A change exactly at the given time counts, and the
// last of several at one time wins. With an empty list, as for SMPTE files, the answer is 120.
double MidiFile::tempoAt(double seconds) const
{
    double bpm = 120.0;
    for (const TempoChange& change : tempoChanges) {
        if (change.seconds > seconds) break;
        bpm = change.bpm;
    }
    return bpm;
}

bool parseMidiFile(const uint8_t* data, size_t size, MidiFile& file, std::string& error)
{
    // Clears results from an earlier parse. After a failure the format and timing fields may be
    // set, but the event lists stay empty.
    file = MidiFile{};
    if (!data || size == 0) {
        error = "empty file";
        return false;
    }
    Reader reader{data, size};
    uint32_t headerLength = 0, format = 0, tracks = 0, division = 0;
    if (!reader.tag("MThd")) {
        error = "not a Standard MIDI File (no MThd header)";
        return false;
    }
    if (!reader.be32(headerLength) || headerLength < 6 || headerLength > reader.left()) {
        error = "truncated MIDI file header";
        return false;
    }
    // A header longer than six bytes is accepted, and its extra bytes are stepped over. The three
    // reads below need no checks because the length was tested above.
    const size_t headerEnd = reader.pos + headerLength;
    reader.be16(format);
    reader.be16(tracks);
    reader.be16(division);
    reader.pos = headerEnd;

    if (format > 1) {
        error = format == 2 ? "MIDI file format 2 (independent sequences) is not supported"
                            : "unknown MIDI file format " + std::to_string(format);
        return false;
    }
    if (tracks == 0) {
        error = "MIDI file has no tracks";
        return false;
    }
    if (division & 0x8000u) {
        // The high byte is the frame rate as a negative 8-bit number: 0xE7 is -25, giving 25.
        const int framesPerSecond = -int(int8_t(uint8_t(division >> 8)));
        const unsigned ticksPerFrame = division & 0xFFu;
        if ((framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 && framesPerSecond != 30) ||
            ticksPerFrame == 0) {
            error = "invalid SMPTE time division in MIDI file";
            return false;
        }
        // The rate written as 29 means 29.97 frames per second. At 25 frames and 40 ticks per
        // frame the result is 1000. Only one of ticksPerSecond and ticksPerQuarter is ever set,
        // and the code below tells the two kinds of file apart by that.
        file.ticksPerSecond = (framesPerSecond == 29 ? 29.97 : double(framesPerSecond)) * ticksPerFrame;
    } else {
        if (division == 0) {
            error = "MIDI file has 0 ticks per quarter note";
            return false;
        }
        file.ticksPerQuarter = int(division);
    }
    file.format = int(format);
    file.trackCount = int(tracks);

    std::vector<MidiMessage> messages;
    std::vector<RawTempo> tempos;
    std::vector<RawSignature> signatures;
    uint64_t lastTick = 0;
    int found = 0;
    // Ends once the promised number of tracks has been read; bytes after the last of them are not
    // looked at.
    while (found < int(tracks)) {
        if (reader.left() == 0) {
            error = "MIDI file ends after " + std::to_string(found) + " of " + std::to_string(tracks) + " tracks";
            return false;
        }
        uint32_t length;
        const bool isTrack = reader.tag("MTrk");
        // If fewer than four bytes remain, tag() returns false without moving and be32() then
        // fails too, so a stray tail is an error and not an unknown chunk.
        if (reader.pos > size || !reader.be32(length) || length > reader.left()) {
            error = "truncated chunk after " + std::to_string(found) + " of " + std::to_string(tracks) + " tracks";
            return false;
        }
        // The body reader ends where the chunk ends, so a damaged event cannot run on into the
        // next chunk.
        Reader body{data + reader.pos, length};
        reader.pos += length;
        if (!isTrack) continue;  // unknown chunks are skipped, as the format asks
        uint64_t endTick = 0;
        if (!parseTrack(body, found, messages, tempos, signatures, endTick, error)) return false;
        lastTick = std::max(lastTick, endTick);
        ++found;
    }

    // Ticks to seconds through the tempo map. Tempo events from every track count (format 1 keeps them in
    // the first track, but nothing stops a file from putting them elsewhere).
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const RawTempo& a, const RawTempo& b) { return a.tick < b.tick; });
    // Each entry stores the time at which its tempo starts, summed over the segments before it.
    // With 480 ticks per quarter at 500000 microseconds, a change at tick 960 starts at 1.0 s.
    std::vector<TempoChange> map;
    {
        double seconds = 0.0;
        uint64_t tick = 0;
        double micros = kDefaultMicrosPerQuarter;
        for (const RawTempo& tempo : tempos) {
            if (file.ticksPerQuarter > 0)
                seconds += double(tempo.tick - tick) * micros / (1e6 * file.ticksPerQuarter);
            tick = tempo.tick;
            micros = tempo.microsPerQuarter;
            map.push_back({seconds, tick, 60e6 / micros});
        }
    }
    auto secondsAt = [&](uint64_t tick) {
        if (file.ticksPerQuarter == 0) return double(tick) / file.ticksPerSecond;
        // Finds the first change after the tick, so the one before it is in force. For changes at
        // equal ticks that is the last one.
        auto next = std::upper_bound(map.begin(), map.end(), tick,
                                     [](uint64_t t, const TempoChange& change) { return t < change.tick; });
        if (next == map.begin()) return double(tick) * kDefaultMicrosPerQuarter / (1e6 * file.ticksPerQuarter);
        const TempoChange& change = *(next - 1);
        return change.seconds + double(tick - change.tick) * (60e6 / change.bpm) / (1e6 * file.ticksPerQuarter);
    };

    // Tracks were appended one after another, so a stable sort on ticks keeps track order, then
    // file order, among simultaneous messages.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const MidiMessage& a, const MidiMessage& b) { return a.tick < b.tick; });
    for (MidiMessage& message : messages) message.seconds = secondsAt(message.tick);
    std::stable_sort(signatures.begin(), signatures.end(),
                     [](const RawSignature& a, const RawSignature& b) { return a.tick < b.tick; });
    for (const RawSignature& signature : signatures)
        file.timeSignatures.push_back({secondsAt(signature.tick), signature.tick, signature.numerator,
                                       signature.denominator});
    file.lengthSeconds = secondsAt(lastTick);
    file.messages = std::move(messages);
    if (file.ticksPerQuarter > 0) file.tempoChanges = std::move(map);
    return true;
}

// Reads the whole file into memory and parses it there. Errors from the parser get the path put in
// front, since the parser does not know it.
bool readMidiFile(const std::string& path, MidiFile& file, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open MIDI file " + path;
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    in.seekg(0, std::ios::beg);
    if (length < 0 || !in) {
        error = "cannot read MIDI file " + path;
        return false;
    }
    if (uint64_t(length) > kMaxFileBytes) {
        error = "MIDI file too large: " + path;
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    // An empty file skips the read and goes on to the parser, which has its own message for it.
    if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) {
        error = "cannot read MIDI file " + path;
        return false;
    }
    if (!parseMidiFile(bytes.data(), bytes.size(), file, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace tessaline
