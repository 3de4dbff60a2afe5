#pragma once
// Splitting a cached list file into lines.

#include <string_view>
#include <vector>

namespace satlyx::viewer {

// The lines of a text, whole, each without its line end: LF, or CR LF. A CR elsewhere stays part
// of the line. A last line without LF counts too.
std::vector<std::string_view> SplitLines(std::string_view text);

}  // namespace satlyx::viewer
