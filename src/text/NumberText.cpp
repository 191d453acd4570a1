// Locale-independent number text: the C library's own routines, run under the "C" locale on the calling thread.
#include "text/NumberText.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace tessaline {
namespace {

// Made once; the "C" locale object is the C library's own and never freed.
locale_t classicLocale()
{
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return classic;
}

// Switches the calling thread to the "C" locale for its lifetime; other threads keep theirs.
class ClassicLocaleScope {
public:
    ClassicLocaleScope() : previous(classicLocale() != nullptr ? uselocale(classicLocale()) : locale_t(nullptr)) {}
    ~ClassicLocaleScope()
    {
        if (previous != nullptr) uselocale(previous);
    }
    ClassicLocaleScope(const ClassicLocaleScope&) = delete;
    ClassicLocaleScope& operator=(const ClassicLocaleScope&) = delete;

private:
    locale_t previous;
};

} // namespace

double parseNumber(const char* text, char** end)
{
    const ClassicLocaleScope classic;
    return std::strtod(text, end);
}

int formatText(char* buffer, std::size_t size, const char* format, ...)
{
    const ClassicLocaleScope classic;
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    return written;
}

} // namespace tessaline
