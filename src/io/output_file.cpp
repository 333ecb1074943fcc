#include "io/output_file.hpp"

#include <cstdio>

#include "driver/messages.hpp"
#include "driver/platform.hpp"

namespace vorne {

OutputResult writeOutputFile(const char* path, const std::string& text) {
    std::FILE* out = std::fopen(path, "w");
    if (!out) return OutputResult::NotOpened;
    bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    written = std::fflush(out) == 0 && written;
    written = std::fclose(out) == 0 && written;
    return written ? OutputResult::Written : OutputResult::NotWritten;
}

bool writeOutputFileOrTell(const char* path, const std::string& text, const char* notOpenedText,
                           const char* notWrittenText) {
    switch (writeOutputFile(path, text)) {
        case OutputResult::Written:
            return true;
        case OutputResult::NotOpened:
            showMessage(TITLE_INPUT_FORMAT, notOpenedText);
            return false;
        case OutputResult::NotWritten:
            break;
    }
    showMessage(TITLE_INPUT_FORMAT, notWrittenText);
    return false;
}

}  // namespace vorne
