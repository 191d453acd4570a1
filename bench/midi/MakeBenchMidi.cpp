// Writes the Standard MIDI Files of the side-by-side benchmark (format 0, 480 ticks per quarter, 120 bpm):
//   dense.mid     sixteen notes struck together on every beat, each held until just before the next
//   chords.mid    a four-note chord on every beat, moving through a cycle of chords
//   arpeggio.mid  a fast arpeggio: a new note every sixteenth, each held for one sixteenth
//
//   tessaline-bench-midi DIR SECONDS
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kTicksPerQuarter = 480;
constexpr int kMicrosecondsPerQuarter = 500000;  // 120 bpm: one beat is half a second
constexpr int kBeatsPerSecond = 2;

struct Note {
    int32_t start, length;  // ticks
    uint8_t key, velocity;
};

void putVariable(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t bytes[5];
    int n = 0;
    do {
        bytes[n++] = uint8_t(value & 0x7Fu);
        value >>= 7;
    } while (value != 0);
    while (n-- > 0) out.push_back(uint8_t(bytes[n] | (n > 0 ? 0x80u : 0u)));
}

void putBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

bool writeMidi(const std::string& path, const std::vector<Note>& notes) {
    struct Event {
        int32_t tick;
        uint8_t status, key, velocity;
    };
    std::vector<Event> events;
    for (const Note& n : notes) {
        events.push_back({n.start, 0x90, n.key, n.velocity});
        events.push_back({n.start + n.length, 0x80, n.key, 0});
    }
    // By time; at the same tick note-offs first, so a re-struck key is released before it sounds again.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.status < b.status;
    });
    std::vector<uint8_t> track;
    putVariable(track, 0);
    track.insert(track.end(), {0xFF, 0x51, 0x03});
    putBigEndian(track, kMicrosecondsPerQuarter, 3);
    putVariable(track, 0);
    track.insert(track.end(), {0xC0, 0x00});  // program 1: a piano in General MIDI
    int32_t now = 0;
    for (const Event& e : events) {
        putVariable(track, uint32_t(e.tick - now));
        now = e.tick;
        track.insert(track.end(), {e.status, e.key, e.velocity});
    }
    putVariable(track, 0);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    putBigEndian(file, kTicksPerQuarter, 2);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    putBigEndian(file, uint32_t(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return std::fclose(f) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[2]) < 1) {
        std::fprintf(stderr, "usage: tessaline-bench-midi DIR SECONDS\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int beats = std::atoi(argv[2]) * kBeatsPerSecond;
    constexpr int32_t beat = kTicksPerQuarter;
    constexpr int32_t sixteenth = kTicksPerQuarter / 4;

    std::vector<Note> dense, chords, arpeggio;
    constexpr uint8_t kChordRoots[4] = {48, 53, 55, 45};  // C, F, G, A minor
    constexpr uint8_t kMajor[4] = {0, 4, 7, 12}, kMinor[4] = {0, 3, 7, 12};
    for (int b = 0; b < beats; ++b) {
        for (int v = 0; v < 16; ++v) dense.push_back({b * beat, beat - 10, uint8_t(36 + 3 * v), uint8_t(70 + v)});
        const uint8_t root = kChordRoots[(b / 2) % 4];
        const uint8_t* shape = root == 45 ? kMinor : kMajor;
        for (int v = 0; v < 4; ++v) chords.push_back({b * beat, beat - 10, uint8_t(root + shape[v]), 90});
        for (int s = 0; s < 4; ++s) {
            const int step = b * 4 + s;
            const uint8_t key = uint8_t(root + 12 * ((step / 4) % 2) + shape[step % 4]);
            arpeggio.push_back({step * sixteenth, sixteenth, key, uint8_t(s == 0 ? 110 : 85)});
        }
    }
    const bool ok = writeMidi(dir + "/dense.mid", dense) && writeMidi(dir + "/chords.mid", chords) &&
                    writeMidi(dir + "/arpeggio.mid", arpeggio);
    if (!ok) std::fprintf(stderr, "tessaline-bench-midi: cannot write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
