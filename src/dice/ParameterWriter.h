// What the dice see of an instrument: its parameters to read and write, and the generator they draw from.
#pragma once

#include <cstdint>

namespace tessaline {

// The dice write through this, so they know no instrument; every call runs on the thread that rolls (the audio
// thread), and none may allocate, lock or wait.
class ParameterWriter {
public:
    // A parameter's plain value; 0 for a bad index.
    virtual float plain(int32_t index) const = 0;
    virtual void writePlain(int32_t index, float plain) = 0;
    virtual void writeNormalised(int32_t index, float normalised) = 0;
    // The next value in [0, 1) of the generator the dice share with the note-ons.
    virtual float draw() = 0;

protected:
    ~ParameterWriter() = default;
};

} // namespace tessaline
