// Writing a finished text to a file, with every failure detected.
#pragma once

#include <string>

namespace vorne {

enum class OutputResult { Written, NotOpened, NotWritten };

// Creates or truncates the file and writes the text; checks the write, the
// flush and the close.
OutputResult writeOutputFile(const char* path, const std::string& text);

// The same, showing the matching message on failure (title "VORNE
// Unsuitable input file format"). Returns true when the file was written.
bool writeOutputFileOrTell(const char* path, const std::string& text, const char* notOpenedText,
                           const char* notWrittenText);

}  // namespace vorne
