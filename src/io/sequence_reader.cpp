#include "io/sequence_reader.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include "codes/base_codes.hpp"
#include "cli/messages.hpp"
#include "cli/platform.hpp"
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

std::string withNumber(const char* format, int value) {
    char buffer[TEXT_BUFFER_SIZE];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

bool fail(const char* title, const std::string& text) {
    showMessage(title, text);
    return false;
}

}  // namespace

bool readSequenceFile(const char* input_file, int32_t l_min, SequenceData& data) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(input_file, "rb"));
    if (!file) return fail(TITLE_COMMAND_LINE, MSG_INPUT_NOT_FOUND);
    // On Linux a directory opens; only its reads fail. Refuse it up front.
    struct stat info {};
    if (fstat(fileno(file.get()), &info) != 0 || S_ISDIR(info.st_mode))
        return fail(TITLE_COMMAND_LINE, MSG_INPUT_NOT_FOUND);
    return readSequenceStream(file.get(), l_min, data);
}

bool readSequenceStream(std::FILE* in, int32_t l_min, SequenceData& data) {
    data.sequenceBuffers.clear();
    data.sequenceNames.clear();
    data.sequenceLengths.assign(MAX_SEQUENCES, 0);
    data.sequenceCount = 0;
    data.firstNonLetter = {};

    auto shortestCheckFails = [&] {
        return data.sequenceCount > 0 && data.sequenceLengths[data.sequenceCount - 1] < l_min;
    };

    for (;;) {
        int c = getc_unlocked(in);
        if (c == EOF) break;
        if (isWhite(c)) continue;

        if (c == '>') {
            if (data.sequenceCount >= MAX_SEQUENCES)
                return fail(TITLE_INPUT_FORMAT, withNumber(MSG_TOO_MANY_SEQUENCES, MAX_SEQUENCES));
            if (shortestCheckFails()) return fail(TITLE_INPUT_FORMAT, MSG_SEQUENCE_TOO_SHORT);
            // The header: at most 999 characters up to and including its
            // line end; a longer line's rest is read as sequence characters.
            // Its first word names the sequence.
            std::string name;
            bool inName = false;
            bool nameDone = false;
            for (int taken = 0; taken < TEXT_BUFFER_SIZE - 1; ++taken) {
                int h = getc_unlocked(in);
                if (h == EOF || h == '\n') break;
                if (h == '\r') {
                    // A lone CR ends the line too (classic Mac files); the
                    // LF of a CR LF belongs to the same line end.
                    const int next = getc_unlocked(in);
                    if (next != '\n' && next != EOF) ungetc(next, in);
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
            return fail(TITLE_INPUT_FORMAT, withNumber(MSG_SEQUENCE_TOO_LONG, MAX_SEQUENCE_LENGTH));
        const auto fileByte = static_cast<uint8_t>(c);
        if (data.firstNonLetter.sequence < 0 && !isAsciiLetter(fileByte))
            data.firstNonLetter = {data.sequenceCount - 1, length, fileByte};
        data.sequenceBuffers[data.sequenceCount - 1].push_back(foldCharacter(fileByte));
        ++length;
    }

    // A read error would silently cut the input short: refuse it as an
    // unreadable file rather than treating it as the end.
    if (std::ferror(in)) return fail(TITLE_COMMAND_LINE, MSG_INPUT_NOT_FOUND);
    if (data.sequenceCount == 0) return fail(TITLE_INPUT_FORMAT, MSG_NO_SEQUENCES);
    if (shortestCheckFails()) return fail(TITLE_INPUT_FORMAT, MSG_SEQUENCE_TOO_SHORT);
    return true;
}

bool encodeSequences(SequenceData& data, std::string& message) {
    for (int32_t i = 0; i < data.sequenceCount; ++i) {
        uint8_t* letters = data.sequenceBuffers[i].data();
        const int32_t bad = findUnrecognisedLetter(letters, data.sequenceLengths[i]);
        if (bad >= 0) {
            // Every byte before the first non-letter is an ASCII letter, shown
            // folded. A non-letter never folds to a letter, so it has no code:
            // when no letter without a code comes first, it is the one found.
            const PlacedFileByte& nonLetter = data.firstNonLetter;
            const bool isTheNonLetter = nonLetter.sequence == i && nonLetter.position == bad;
            message = unrecognisedLetterMessage(isTheNonLetter ? nonLetter.fileByte : letters[bad]);
            return false;
        }
        encodeSequence(letters, data.sequenceLengths[i]);
    }
    return true;
}

}  // namespace vorne
