// A FASTA file of any size, plain or gzip-compressed, read a piece at a
// time: a record's letters come in chunks of a bounded size, so that memory
// does not grow with the file or with one long sequence.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vorne/sequences.hpp"

namespace vorne {

enum class FastaStatus {
    Chunk,          // a chunk was read
    End,            // no record is left
    NotFound,       // the file cannot be opened (or is a folder)
    ReadFailed,     // a read failed, or the gzip data is damaged or cut short
    NotFasta,       // something other than white space before the first '>'
    BadCharacter,   // a byte in a sequence that is no IUPAC letter, gap or white space
};

// Part of one record: its first chunk carries the header's first word.
struct FastaChunk {
    bool startsRecord = false;
    std::string id;                // startsRecord only
    std::vector<BaseMask> masks;   // the letters read, gaps and white space dropped
    bool endsRecord = false;
};

struct FastaStreamState;

// The state of one open file; movable, not copyable.
struct FastaStream {
    std::unique_ptr<FastaStreamState> state;
    FastaStream();
    ~FastaStream();
    FastaStream(FastaStream&&) noexcept;
    FastaStream& operator=(FastaStream&&) noexcept;
    // Where reading stopped with BadCharacter or NotFasta: the byte and its line (from 1).
    uint8_t character = 0;
    int64_t line = 0;
};

// Opens the file; gzip data is recognised from its first bytes.
FastaStatus openFasta(const std::string& path, FastaStream& stream);

// Reads up to maxLetters letters of the current record (at least 1) into
// `chunk`, which is cleared first; a record ends at the next '>' that begins
// a line or at the end of the file. Letters are IUPAC codes in either case,
// u read as t; '-', '.' and white space are dropped. A header runs to the end
// of its line (LF, CR LF or a lone CR). Throws std::bad_alloc.
FastaStatus readFastaChunk(FastaStream& stream, int64_t maxLetters, FastaChunk& chunk);

}  // namespace vorne
