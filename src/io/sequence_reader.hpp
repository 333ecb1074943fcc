// Reader of the FASTA-style sequence file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <istream>
#include <string_view>
#include <string>
#include <vector>

#include "vorne/sequences.hpp"

namespace vorne {

// One byte of the file among the sequences' letters: sequence number,
// position in it, and the byte as the file holds it (before folding).
struct PlacedFileByte {
    int32_t sequence = -1;  // -1: there is no such byte
    int32_t position = 0;
    uint8_t fileByte = 0;
};

// The sequences of one run as read, before they become vorne::Sequences.
// Buffer i holds the folded letters of sequence i at 0 .. sequenceLengths[i]-1.
struct SequenceData {
    std::vector<std::vector<uint8_t>> sequenceBuffers;
    std::vector<int32_t> sequenceLengths;
    int32_t sequenceCount = 0;
    // The first word of each header line (empty when it has none).
    std::vector<std::string> sequenceNames;
    // The first sequence byte of the file, in file order, that is not an
    // ASCII letter. Folding cannot be undone ('[' and '{' both end up as
    // '{'), and the letter message shows such a byte as the file holds it.
    PlacedFileByte firstNonLetter;
};

// Loads, folds and checks every sequence of the file, stopping at the first
// failure, whose status comes back. Throws std::bad_alloc only when a
// sequence buffer cannot be allocated.
// A header runs from its '>' to the end of its line, at most 999 characters;
// a line ends at a line feed, a carriage return, or a carriage return and a
// line feed together (so CR-only files read like LF and CR LF files).
ReadStatus readSequenceFile(const char* input_file, int32_t primerLengthParam, SequenceData& data);

// The same rules on an open stream or a text, read to its end; the caller
// closes a stream.
ReadStatus readSequenceStream(std::FILE* in, int32_t primerLengthParam, SequenceData& data);
ReadStatus readSequenceStream(std::istream& in, int32_t primerLengthParam, SequenceData& data);
ReadStatus readSequenceText(std::string_view text, int32_t primerLengthParam, SequenceData& data);

// Encodes every sequence's letters to base masks in place, in file order.
// At the first letter without a code the outcome is UnrecognisedCharacter
// with that character as a message shows it: an ASCII letter folded ('U' as
// 'u') and any other byte as the file holds it ('-' as '-', 0xE9 as 0xE9),
// as recorded in `firstNonLetter`; the sequences are then not to be used.
ReadOutcome encodeSequences(SequenceData& data);

// The reader's case folding: a character below 'a' as a signed byte gets 32
// added, modulo 256 ('A' -> 'a', '-' -> 'M', bytes 128..255 shift as well).
inline uint8_t foldCharacter(uint8_t c) {
    return static_cast<int8_t>(c) < 'a' ? static_cast<uint8_t>(c + 32) : c;
}

inline bool isAsciiLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace vorne
