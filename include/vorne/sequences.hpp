// Reading the sequences a design starts from.
//
// A sequence file is FASTA-style text: '>' starts a sequence wherever it
// stands, the rest of its line (at most 999 characters; a line ends at LF,
// CR LF or a lone CR) is its header, whose first word names it; every other
// character outside a header that is not white space is a letter of the
// current sequence, upper or lower case. Letters are IUPAC nucleotide codes
// (a c g t r y m k s w h b v d n); there is no code for u or a gap.
//
//     vorne::Sequences sequences;
//     const vorne::ReadOutcome read = vorne::readSequences("in.fa", 20, sequences);
//     if (read.status != vorne::ReadStatus::Read) { /* tell the user */ }
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace vorne {

// Limits of a design's input.
inline constexpr int32_t MAX_SEQUENCES = 10000;
inline constexpr int32_t MAX_SEQUENCE_LENGTH = 2000;

// A base mask: the low four bits are the bases a position may hold
// (g = 1, a = 2, c = 4, t = 8); an IUPAC letter is a non-empty set.
using BaseMask = uint8_t;

// The sequences of a file, in file order.
struct Sequences {
    std::vector<std::string> names;          // first word of each header (empty when it has none)
    std::vector<std::vector<BaseMask>> masks;  // each sequence's letters as base masks
    int32_t count() const { return static_cast<int32_t>(masks.size()); }
};

enum class ReadStatus {
    Read,                   // every sequence read and encoded
    NotFound,               // the file cannot be opened or read (or is a folder)
    TooManySequences,       // a header starts sequence MAX_SEQUENCES + 1
    SequenceTooLong,        // a sequence has letter MAX_SEQUENCE_LENGTH + 1
    SequenceTooShort,       // a sequence has fewer letters than the primer length
    NoSequences,            // no '>' at all
    UnrecognisedCharacter,  // a character without an IUPAC code; see `character`
    OutOfMemory,
};

struct ReadOutcome {
    ReadStatus status = ReadStatus::Read;
    // UnrecognisedCharacter: the first such character in file order, as a
    // message should show it: a letter folded to lower case ('U' as 'u'),
    // any other byte as the file holds it ('-' as '-').
    uint8_t character = 0;
};

// Reads and encodes every sequence; each must have at least
// `primerLengthParam` letters (at least 1). Reading stops at the first
// failure, whose status comes back; `sequences` is then not to be used.
// Limits are tested in file order: the count at a header before the length
// of the sequence that the header closes.
ReadOutcome readSequences(const std::string& path, int32_t primerLengthParam, Sequences& sequences);
ReadOutcome readSequences(std::istream& in, int32_t primerLengthParam, Sequences& sequences);
ReadOutcome readSequencesFromText(std::string_view text, int32_t primerLengthParam, Sequences& sequences);

// The IUPAC letter (lower case) of a base mask, or 0 for a mask without one.
char maskLetter(BaseMask mask);

}  // namespace vorne
