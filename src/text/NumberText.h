// Numbers read from and written to text the same way whatever locale the host has set.
#pragma once

#include <cstddef>

namespace tessaline {

// strtod as in the "C" locale: the decimal point is always '.', even where the host set the user's locale with a
// decimal comma. The same answers as strtod otherwise ("nan", "inf", hexadecimal, leading spaces, *end).
double parseNumber(const char* text, char** end);

// snprintf as in the "C" locale: numbers are written with '.' and without grouping, whatever the host's locale.
int formatText(char* buffer, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

} // namespace tessaline
