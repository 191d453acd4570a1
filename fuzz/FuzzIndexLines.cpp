// Fuzz target: index-file text through the line splitter and the line rules.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "library/IndexFile.h"

using namespace tessaline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    LibraryIndex whole;
    parseIndexText(text, whole);

    // Fed in two pieces, the text must give the same index.
    LibraryIndex split;
    IndexLineSplitter splitter(split);
    const size_t cut = size ? data[0] % (size + 1) : 0;
    splitter.feed(text.substr(0, cut));
    splitter.feed(text.substr(cut));
    splitter.finish();
    if (split != whole)
        std::abort();

    for (const auto& [key, record] : whole) {
        if (key.size() >= kIndexLineBufferBytes)
            std::abort();
        for (const char c : key)
            if (c >= 'A' && c <= 'Z')
                std::abort();
        if (record.category != -1 && (record.category < 1 || record.category > 15))
            std::abort();
        if (record.rootNote != -1.0f && !(record.rootNote > 0.0f && record.rootNote < 128.0f))
            std::abort();
    }
    return 0;
}
