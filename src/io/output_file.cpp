#include "io/output_file.hpp"

#include <cstdio>

namespace vorne {

OutputResult writeOutputFile(const char* path, const std::string& text) {
    std::FILE* out = std::fopen(path, "w");
    if (!out) return OutputResult::NotOpened;
    bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    written = std::fflush(out) == 0 && written;
    written = std::fclose(out) == 0 && written;
    return written ? OutputResult::Written : OutputResult::NotWritten;
}

}  // namespace vorne
