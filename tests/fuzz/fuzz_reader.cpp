// Fuzz target: the sequence file reader and the letter check and encoder on
// arbitrary bytes. The first byte picks l_min, the rest is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli/messages.hpp"
#include "codes/base_codes.hpp"
#include "io/sequence_reader.hpp"
#include "limits.hpp"

namespace {

// The byte a letter message names: one printable character, or \xHH
// (lower-case hex) for a byte that is not printable. Aborts on any other form.
uint8_t shownByte(const std::string& message) {
    constexpr std::string_view prefix = "Unrecognied character in input string: '";
    if (message.compare(0, prefix.size(), prefix) != 0) std::abort();
    const std::string_view rest = std::string_view(message).substr(prefix.size());
    if (rest.size() == 2 && rest[1] == '\'') {
        const auto c = static_cast<uint8_t>(rest[0]);
        if (c < 0x20 || c >= 0x7F) std::abort();
        return c;
    }
    const auto hexDigit = [](char d) {
        if (d >= '0' && d <= '9') return d - '0';
        if (d >= 'a' && d <= 'f') return d - 'a' + 10;
        std::abort();
    };
    if (rest.size() != 5 || rest.substr(0, 2) != "\\x" || rest[4] != '\'') std::abort();
    const auto c = static_cast<uint8_t>(hexDigit(rest[2]) * 16 + hexDigit(rest[3]));
    if (c >= 0x20 && c < 0x7F) std::abort();
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1) return 0;
    const int32_t lMin = 1 + bytes[0] % 64;
    std::FILE* in = size > 1 ? fmemopen(const_cast<uint8_t*>(bytes + 1), size - 1, "rb") : std::fopen("/dev/null", "rb");
    if (!in) return 0;
    vorne::SequenceData data;
    const vorne::ReadStatus status = vorne::readSequenceStream(in, lMin, data);
    std::fclose(in);
    if (status != vorne::ReadStatus::Read) return 0;

    if (data.sequenceCount < 1 || data.sequenceCount > vorne::MAX_SEQUENCES) std::abort();
    for (int32_t i = 0; i < data.sequenceCount; ++i) {
        const int32_t length = data.sequenceLengths[i];
        if (length < lMin || length > vorne::MAX_SEQUENCE_LENGTH) std::abort();
    }

    // The folded letters, before encoding replaces them.
    const std::vector<std::vector<uint8_t>> folded = data.sequenceBuffers;
    const vorne::ReadOutcome encoded = vorne::encodeSequences(data);
    if (encoded.status != vorne::ReadStatus::Read) {
        if (encoded.status != vorne::ReadStatus::UnrecognisedCharacter) std::abort();
        const std::string message = vorne::unrecognisedCharacterText(encoded.character);
        // The first letter without a code in file order is named as the file
        // holds it: a byte that folds to it and occurs in the file, a letter
        // always in lower case (in the file in either case).
        int32_t badAt = -1;
        int32_t sequence = 0;
        for (; sequence < data.sequenceCount && badAt < 0; ++sequence)
            badAt = vorne::findUnrecognisedLetter(folded[sequence].data(), data.sequenceLengths[sequence]);
        if (badAt < 0) std::abort();
        const uint8_t shown = shownByte(message);
        if (vorne::foldCharacter(shown) != folded[sequence - 1][badAt]) std::abort();
        if (shown >= 'A' && shown <= 'Z') std::abort();
        const bool inFile = std::memchr(bytes + 1, shown, size - 1) != nullptr ||
                            (shown >= 'a' && shown <= 'z' && std::memchr(bytes + 1, shown - 32, size - 1) != nullptr);
        if (!inFile) std::abort();
        return 0;
    }
    for (int32_t i = 0; i < data.sequenceCount; ++i)
        for (int32_t j = 0; j < data.sequenceLengths[i]; ++j)
            if (data.sequenceBuffers[i][j] < 1 || data.sequenceBuffers[i][j] > 15) std::abort();
    return 0;
}
