// Installs a locale with a decimal comma for the whole process, as desktop hosts install the user's, and puts the
// previous one back afterwards.
#pragma once

#include <clocale>
#include <cstring>
#include <string>

namespace testing_locale {

class DecimalCommaLocale {
public:
    DecimalCommaLocale()
    {
        const char* current = std::setlocale(LC_ALL, nullptr);
        previous = current != nullptr ? current : "C";
        // scripts/setup.sh generates de_DE.UTF-8; the others are its spellings and relatives elsewhere.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
            if (std::setlocale(LC_ALL, name) != nullptr && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
                installed = name;
                return;
            }
        }
        std::setlocale(LC_ALL, previous.c_str());
    }
    ~DecimalCommaLocale() { std::setlocale(LC_ALL, previous.c_str()); }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    // The locale's name, or empty when no decimal-comma locale exists on this system.
    std::string installed;

private:
    std::string previous;
};

} // namespace testing_locale
