// What the dice see of an instrument: its parameters to read and write, and the generator they draw from.
#pragma once

#include <concepts>
#include <cstdint>

namespace tessaline {

// The dice write through a type of this shape, so they know no instrument. Every call runs on the thread that
// rolls (the audio thread), and none may allocate, lock or wait. plain() answers 0 for a bad index; draw() gives
// the next value in [0, 1) of the generator the dice share with the note-ons.
template <class Writer>
concept ParameterWriter = requires(Writer& writer, const Writer& reader, int32_t index, float value) {
    { reader.plain(index) } -> std::convertible_to<float>;
    writer.writePlain(index, value);
    writer.writeNormalised(index, value);
    { writer.draw() } -> std::convertible_to<float>;
};

} // namespace tessaline
