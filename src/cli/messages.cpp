#include "cli/messages.hpp"

#include <cctype>
#include <cstdio>

#include "limits.hpp"
#include "vorne/outputs.hpp"
#include "vorne/sequences.hpp"

namespace vorne {

namespace {

std::string withNumber(const char* format, int value) {
    char buffer[TEXT_BUFFER_SIZE];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

std::string unrecognisedCharacterText(uint8_t character) {
    std::string text = MSG_UNRECOGNISED_CHARACTER_PREFIX;
    if (character >= 0x20 && character < 0x7F) {
        text += static_cast<char>(character);
    } else {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", character);
        text += escaped;
    }
    text += '\'';
    return text;
}

Message readFailureMessage(const ReadOutcome& outcome) {
    switch (outcome.status) {
        case ReadStatus::Read:
        case ReadStatus::NotFound:
            break;
        case ReadStatus::TooManySequences:
            return {TITLE_INPUT_FORMAT, withNumber(MSG_TOO_MANY_SEQUENCES, MAX_SEQUENCES)};
        case ReadStatus::SequenceTooLong:
            return {TITLE_INPUT_FORMAT, withNumber(MSG_SEQUENCE_TOO_LONG, MAX_SEQUENCE_LENGTH)};
        case ReadStatus::SequenceTooShort:
            return {TITLE_INPUT_FORMAT, MSG_SEQUENCE_TOO_SHORT};
        case ReadStatus::NoSequences:
            return {TITLE_INPUT_FORMAT, MSG_NO_SEQUENCES};
        case ReadStatus::UnrecognisedCharacter:
            return {TITLE_INPUT_FORMAT, unrecognisedCharacterText(outcome.character)};
        case ReadStatus::OutOfMemory:
            return {TITLE_MEMORY, MSG_SEQUENCE_MEMORY};
    }
    return {TITLE_COMMAND_LINE, MSG_INPUT_NOT_FOUND};
}

std::string sameFileText(const std::vector<NamedPath>& files) {
    for (size_t b = 1; b < files.size(); ++b) {
        for (size_t a = 0; a < b; ++a) {
            if (!sameRegularFile(files[a].path, files[b].path)) continue;
            char buffer[3 * TEXT_BUFFER_SIZE];
            std::snprintf(buffer, sizeof buffer, MSG_SAME_FILE, files[b].name, files[a].name, files[b].path.c_str());
            std::string text = buffer;
            text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
            return text;
        }
    }
    return {};
}

}  // namespace vorne
