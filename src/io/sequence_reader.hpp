// Reader of the FASTA-style sequence file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vorne {

// The sequences of one run, owned by the driver from reading to the end.
// Buffer i holds the folded letters of sequence i at 0 .. sequenceLengths[i]-1.
struct SequenceData {
    std::vector<std::vector<uint8_t>> sequenceBuffers;
    std::vector<int32_t> sequenceLengths;
    int32_t sequenceCount = 0;
    // The first word of each header line (empty when it has none).
    std::vector<std::string> sequenceNames;
};

// Loads, folds and checks every sequence of the file. On failure the message
// has been shown and false is returned. Throws std::bad_alloc only when a
// sequence buffer cannot be allocated.
bool readSequenceFile(const char* input_file, int32_t l_min, SequenceData& data);

// The same rules on an open stream, read to its end; the caller closes it.
bool readSequenceStream(std::FILE* in, int32_t l_min, SequenceData& data);

// Encodes every sequence's letters to base masks in place, in file order.
// At the first letter without a code returns false with the text of its
// message in `message`; the sequences are then not to be used.
bool encodeSequences(SequenceData& data, std::string& message);

// The reader's case folding: a character below 'a' as a signed byte gets 32
// added, modulo 256 ('A' -> 'a', '-' -> 'M', bytes 128..255 shift as well).
inline uint8_t foldCharacter(uint8_t c) {
    return static_cast<int8_t>(c) < 'a' ? static_cast<uint8_t>(c + 32) : c;
}

}  // namespace vorne
