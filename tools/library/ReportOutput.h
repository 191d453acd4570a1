// A folder report as text for people and as JSON for scripts.
#pragma once

#include <iosfwd>
#include <string>

#include "LibraryReport.h"

namespace tessaline {

// The shortest decimal text that reads back as the same float ("60", "61.3"), independent of the locale.
std::string noteNumberText(float note);

// One line per listed file in entry order, then the files passed over, then a summary line.
void printReportText(const FolderReport& report, std::ostream& out);

// The same as one JSON object.
void printReportJson(const FolderReport& report, std::ostream& out);

} // namespace tessaline
