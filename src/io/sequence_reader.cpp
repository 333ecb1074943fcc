#include "io/sequence_reader.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <istream>
#include <string>
#include <string_view>

#include "codes/base_codes.hpp"
#include "limits.hpp"

namespace vorne {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// White space of the C locale.
bool isWhite(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Byte sources the reader takes characters from, one at a time, with room
// to put one back.
struct FileSource {
    std::FILE* file;
    int get() { return getc_unlocked(file); }
    void unget(int c) { ungetc(c, file); }
    bool failed() const { return std::ferror(file) != 0; }
};

struct StreamSource {
    std::istream& in;
    int pending = EOF;
    int get() {
        if (pending != EOF) {
            const int c = pending;
            pending = EOF;
            return c;
        }
        const std::istream::int_type c = in.get();
        return c == std::istream::traits_type::eof() ? EOF : static_cast<unsigned char>(c);
    }
    void unget(int c) { pending = c; }
    bool failed() const { return in.bad(); }
};

struct TextSource {
    std::string_view text;
    size_t at = 0;
    int get() { return at < text.size() ? static_cast<unsigned char>(text[at++]) : EOF; }
    void unget(int) { --at; }
    bool failed() const { return false; }
};

template <typename Source>
ReadStatus readFromSource(Source& in, int32_t primerLengthParam, SequenceData& data);

}  // namespace

ReadStatus readSequenceFile(const char* input_file, int32_t primerLengthParam, SequenceData& data) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(input_file, "rb"));
    if (!file) return ReadStatus::NotFound;
    // On Linux a directory opens; only its reads fail. Refuse it up front.
    struct stat info {};
    if (fstat(fileno(file.get()), &info) != 0 || S_ISDIR(info.st_mode)) return ReadStatus::NotFound;
    return readSequenceStream(file.get(), primerLengthParam, data);
}

ReadStatus readSequenceStream(std::FILE* in, int32_t primerLengthParam, SequenceData& data) {
    FileSource source{in};
    return readFromSource(source, primerLengthParam, data);
}

ReadStatus readSequenceStream(std::istream& in, int32_t primerLengthParam, SequenceData& data) {
    StreamSource source{in};
    return readFromSource(source, primerLengthParam, data);
}

ReadStatus readSequenceText(std::string_view text, int32_t primerLengthParam, SequenceData& data) {
    TextSource source{text};
    return readFromSource(source, primerLengthParam, data);
}

namespace {

template <typename Source>
ReadStatus readFromSource(Source& in, int32_t primerLengthParam, SequenceData& data) {
    data.sequenceBuffers.clear();
    data.sequenceNames.clear();
    data.sequenceLengths.assign(MAX_SEQUENCES, 0);
    data.sequenceCount = 0;
    data.firstNonLetter = {};

    auto shortestCheckFails = [&] {
        return data.sequenceCount > 0 && data.sequenceLengths[data.sequenceCount - 1] < primerLengthParam;
    };

    for (;;) {
        int c = in.get();
        if (c == EOF) break;
        if (isWhite(c)) continue;

        if (c == '>') {
            if (data.sequenceCount >= MAX_SEQUENCES)
                return ReadStatus::TooManySequences;
            if (shortestCheckFails()) return ReadStatus::SequenceTooShort;
            // The header: at most 999 characters up to and including its
            // line end; a longer line's rest is read as sequence characters.
            // Its first word names the sequence.
            std::string name;
            bool inName = false;
            bool nameDone = false;
            for (int taken = 0; taken < TEXT_BUFFER_SIZE - 1; ++taken) {
                int h = in.get();
                if (h == EOF || h == '\n') break;
                if (h == '\r') {
                    // A lone CR ends the line too (classic Mac files); the
                    // LF of a CR LF belongs to the same line end.
                    const int next = in.get();
                    if (next != '\n' && next != EOF) in.unget(next);
                    break;
                }
                if (nameDone) continue;
                if (isWhite(h)) {
                    nameDone = inName;
                    continue;
                }
                inName = true;
                name += static_cast<char>(h);
            }
            data.sequenceNames.push_back(std::move(name));
            // Grown letter by letter: 10000 short sequences take what they hold.
            data.sequenceBuffers.emplace_back();
            ++data.sequenceCount;
            continue;
        }

        if (data.sequenceCount == 0) continue;  // text before the first header
        int32_t& length = data.sequenceLengths[data.sequenceCount - 1];
        if (length >= MAX_SEQUENCE_LENGTH)
            return ReadStatus::SequenceTooLong;
        const auto fileByte = static_cast<uint8_t>(c);
        if (data.firstNonLetter.sequence < 0 && !isAsciiLetter(fileByte))
            data.firstNonLetter = {data.sequenceCount - 1, length, fileByte};
        data.sequenceBuffers[data.sequenceCount - 1].push_back(foldCharacter(fileByte));
        ++length;
    }

    // A read error would silently cut the input short: refuse it as an
    // unreadable file rather than treating it as the end.
    if (in.failed()) return ReadStatus::NotFound;
    if (data.sequenceCount == 0) return ReadStatus::NoSequences;
    if (shortestCheckFails()) return ReadStatus::SequenceTooShort;
    return ReadStatus::Read;
}

}  // namespace

ReadOutcome encodeSequences(SequenceData& data) {
    for (int32_t i = 0; i < data.sequenceCount; ++i) {
        uint8_t* letters = data.sequenceBuffers[i].data();
        const int32_t bad = findUnrecognisedLetter(letters, data.sequenceLengths[i]);
        if (bad >= 0) {
            // Every byte before the first non-letter is an ASCII letter, shown
            // folded. A non-letter never folds to a letter, so it has no code:
            // when no letter without a code comes first, it is the one found.
            const PlacedFileByte& nonLetter = data.firstNonLetter;
            const bool isTheNonLetter = nonLetter.sequence == i && nonLetter.position == bad;
            return {ReadStatus::UnrecognisedCharacter, isTheNonLetter ? nonLetter.fileByte : letters[bad]};
        }
        encodeSequence(letters, data.sequenceLengths[i]);
    }
    return {};
}

}  // namespace vorne
