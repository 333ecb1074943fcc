/*
 * Fixes the exact wording of the messages for a failed read. One function renders a single
 * offending byte, the other turns a read outcome into a title and a text. Both tests compare whole
 * strings, so a change of wording or punctuation in the messages has to be made here too.
 */
#include "cli/messages.hpp"

#include <gtest/gtest.h>

#include "vorne/sequences.hpp"

namespace vorne {
namespace {

// The letter message shows a printable character as itself and any other
// byte as \xHH, so that the message stays readable.
TEST(Messages, UnrecognisedCharacterIsShownReadably) {
    // The rows sit at the edges of the printable range: the space (0x20) appears as itself, while
    // 0x1f just below it and 0x7f are escaped. The doubled backslash in the source is one
    // backslash in the message.
    const struct {
        uint8_t character;
        const char* text;
    } cases[] = {
        {'u', "Unrecognied character in input string: 'u'"},
        {'-', "Unrecognied character in input string: '-'"},
        {' ', "Unrecognied character in input string: ' '"},
        {0x00, "Unrecognied character in input string: '\\x00'"},
        {0x1f, "Unrecognied character in input string: '\\x1f'"},
        {0x7f, "Unrecognied character in input string: '\\x7f'"},
        {0xe0, "Unrecognied character in input string: '\\xe0'"},
    };
    for (const auto& c : cases) EXPECT_EQ(unrecognisedCharacterText(c.character), c.text);
}

// Every failed read has its message; a missing file is the command line's.
TEST(Messages, EveryReadFailureHasItsMessage) {
    const struct {
        ReadStatus status;
        std::string line;
    } cases[] = {
        {ReadStatus::NotFound, "VORNE Command Line Unsuitable: Cannot find the specified input file"},
        {ReadStatus::TooManySequences,
         "VORNE Unsuitable input file format: Number of sequences is larger than maximum allowed number (10000)"},
        {ReadStatus::SequenceTooLong,
         "VORNE Unsuitable input file format: Some sequences are longer than maximum allowed length (2000)"},
        {ReadStatus::SequenceTooShort,
         "VORNE Unsuitable input file format: Some sequences are shorter than the requested primer length"},
        {ReadStatus::NoSequences, "VORNE Unsuitable input file format: No sequences found in the input file"},
        {ReadStatus::OutOfMemory, "VORNE Insufficient memory: Cannot allocate memory for the sequences"},
    };
    for (const auto& c : cases) {
        // The 0 fills the character member, which these statuses have no use for.
        const Message message = readFailureMessage({c.status, 0});
        // Joining title and text with ": " lets one literal check both halves.
        EXPECT_EQ(std::string(message.title) + ": " + message.text, c.line);
    }
}

}  // namespace
}  // namespace vorne
