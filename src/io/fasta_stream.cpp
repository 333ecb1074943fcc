#include "io/fasta_stream.hpp"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "check/template_letters.hpp"

namespace vorne {

struct FastaStreamState {
    gzFile file = nullptr;
    std::vector<unsigned char> buffer;
    size_t at = 0;
    size_t size = 0;
    bool ended = false;        // the file is read to its end
    bool failed = false;
    int64_t line = 1;
    bool lastWasCarriageReturn = false;
    bool atLineStart = true;
    bool inRecord = false;     // letters of a record are being read
    bool recordBegun = false;  // the first chunk of the current record was handed out
    std::string pendingId;

    ~FastaStreamState() {
        if (file != nullptr) gzclose(file);
    }

    // The next byte, or -1 at the end or after a failure.
    int peek() {
        if (at < size) return buffer[at];
        if (ended || failed) return -1;
        const int read = gzread(file, buffer.data(), static_cast<unsigned>(buffer.size()));
        // A stream cut short hands out what it has; only the error state
        // tells it from a whole one (Z_BUF_ERROR).
        int error = Z_OK;
        gzerror(file, &error);
        if (read < 0 || error != Z_OK) {
            failed = true;
            return -1;
        }
        if (read == 0) {
            ended = true;
            return -1;
        }
        at = 0;
        size = static_cast<size_t>(read);
        return buffer[at];
    }

    void take(int byte) {
        ++at;
        if (byte == '\r') {
            ++line;
            atLineStart = true;
        } else if (byte == '\n') {
            if (!lastWasCarriageReturn) ++line;
            atLineStart = true;
        } else {
            atLineStart = false;
        }
        lastWasCarriageReturn = byte == '\r';
    }

    // Reads the rest of a header line (after its '>'), keeping the first word.
    void readHeader() {
        pendingId.clear();
        bool inWord = false;
        bool wordDone = false;
        for (int c = peek(); c >= 0 && c != '\n' && c != '\r'; c = peek()) {
            take(c);
            const bool white = c == ' ' || c == '\t' || c == '\v' || c == '\f';
            if (white) {
                if (inWord) wordDone = true;
                continue;
            }
            if (wordDone) continue;
            inWord = true;
            pendingId.push_back(static_cast<char>(c));
        }
    }
};

FastaStream::FastaStream() = default;
FastaStream::~FastaStream() = default;
FastaStream::FastaStream(FastaStream&&) noexcept = default;
FastaStream& FastaStream::operator=(FastaStream&&) noexcept = default;

namespace {

constexpr size_t READ_BUFFER_BYTES = 1 << 18;

bool isWhite(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

FastaStatus openFasta(const std::string& path, FastaStream& stream) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return FastaStatus::NotFound;
    auto state = std::make_unique<FastaStreamState>();
    state->file = gzopen(path.c_str(), "rb");
    if (state->file == nullptr) return FastaStatus::NotFound;
    gzbuffer(state->file, READ_BUFFER_BYTES);
    state->buffer.resize(READ_BUFFER_BYTES);
    stream.state = std::move(state);
    stream.character = 0;
    stream.line = 0;
    return FastaStatus::Chunk;
}

FastaStatus readFastaChunk(FastaStream& stream, int64_t maxLetters, FastaChunk& chunk) {
    FastaStreamState& s = *stream.state;
    chunk.startsRecord = false;
    chunk.id.clear();
    chunk.masks.clear();
    chunk.endsRecord = false;
    if (maxLetters < 1) maxLetters = 1;

    if (!s.inRecord) {
        // Before a record: white space, then '>' at the start of a line.
        for (int c = s.peek(); ; c = s.peek()) {
            if (c < 0) return s.failed ? FastaStatus::ReadFailed : FastaStatus::End;
            if (c == '>' && s.atLineStart) break;
            if (!isWhite(c)) {
                stream.character = static_cast<uint8_t>(c);
                stream.line = s.line;
                return FastaStatus::NotFasta;
            }
            s.take(c);
        }
        s.take('>');
        s.readHeader();
        if (s.failed) return FastaStatus::ReadFailed;
        s.inRecord = true;
        s.recordBegun = false;
    }
    if (!s.recordBegun) {
        chunk.startsRecord = true;
        chunk.id = s.pendingId;
        s.recordBegun = true;
    }
    // Letters are written into room made ahead for them; the flags of the line state are brought up to date only where a byte
    // other than a letter needs them.
    const size_t limit = static_cast<size_t>(std::min<int64_t>(maxLetters, int64_t{1} << 30));
    size_t n = 0;
    bool afterLetter = false;
    const auto settle = [&]() {
        if (!afterLetter) return;
        s.atLineStart = false;
        s.lastWasCarriageReturn = false;
        afterLetter = false;
    };
    const auto done = [&](FastaStatus status) {
        settle();
        chunk.masks.resize(n);
        return status;
    };
    while (n < limit) {
        // Room for as many letters as the read buffer still holds bytes.
        chunk.masks.resize(n + std::min(limit - n, s.size - s.at));
        BaseMask* out = chunk.masks.data();
        while (s.at < s.size && n < limit) {
            const unsigned char c = s.buffer[s.at];
            const BaseMask mask = templateLetterMask(c);
            if (mask != 0) {
                out[n++] = mask;
                ++s.at;
                afterLetter = true;
                continue;
            }
            settle();
            if (c == '>' && s.atLineStart) {
                s.inRecord = false;
                chunk.endsRecord = true;
                return done(FastaStatus::Chunk);
            }
            if (c == '-' || c == '.' || isWhite(c)) {
                s.take(c);
                continue;
            }
            stream.character = c;
            stream.line = s.line;
            return done(FastaStatus::BadCharacter);
        }
        if (n >= limit) break;
        if (s.peek() < 0) {
            if (s.failed) return done(FastaStatus::ReadFailed);
            s.inRecord = false;
            chunk.endsRecord = true;
            return done(FastaStatus::Chunk);
        }
    }
    settle();
    chunk.masks.resize(n);
    // Full: the record may still end right here, at the file's end or a '>'
    // after white space; the caller learns that from the next chunk.
    return FastaStatus::Chunk;
}

}  // namespace vorne
