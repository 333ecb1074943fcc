// Fuzz target: the sequence file reader and the letter check and encoder on
// arbitrary bytes. The first byte picks l_min, the rest is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "codes/base_codes.hpp"
#include "io/sequence_reader.hpp"
#include "limits.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1) return 0;
    static bool tablesReady = (vorne::initBaseTables(), true);
    (void)tablesReady;
    const int32_t lMin = 1 + bytes[0] % 64;
    std::FILE* in = size > 1 ? fmemopen(const_cast<uint8_t*>(bytes + 1), size - 1, "rb") : std::fopen("/dev/null", "rb");
    if (!in) return 0;
    vorne::SequenceData data;
    const bool ok = vorne::readSequenceStream(in, lMin, data);
    std::fclose(in);
    if (!ok) return 0;

    if (data.sequenceCount < 1 || data.sequenceCount > vorne::MAX_SEQUENCES) std::abort();
    for (int32_t i = 0; i < data.sequenceCount; ++i) {
        const int32_t length = data.sequenceLengths[i];
        if (length < lMin || length > vorne::MAX_SEQUENCE_LENGTH) std::abort();
        uint8_t* letters = data.sequenceBuffers[i].data();
        if (vorne::findUnrecognisedLetter(letters, length) >= 0) return 0;
        vorne::encodeSequence(letters, length);
        for (int32_t j = 0; j < length; ++j)
            if (letters[j] < 1 || letters[j] > 15) std::abort();
    }
    return 0;
}
