// The lines and tab-separated fields of the texts the programs write, read
// the plain way, for the tests' own readers.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace vorne_test {

// The lines without their line ends; a last line without one counts too.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The fields between tabs, an empty one kept wherever two tabs or a tab at
// either end leave it.
inline std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        const size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) return fields;
        from = tab + 1;
    }
}

}  // namespace vorne_test
