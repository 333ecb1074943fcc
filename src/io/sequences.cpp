// The public reading functions over the reader's rules.
#include <fstream>
#include <new>

#include "io/sequence_reader.hpp"
#include "vorne/sequences.hpp"

namespace vorne {

namespace {

template <typename Read>
ReadOutcome readAndEncode(Read read, Sequences& sequences) {
    sequences = Sequences{};
    try {
        SequenceData data;
        const ReadStatus status = read(data);
        if (status != ReadStatus::Read) return {status, 0};
        const ReadOutcome encoded = encodeSequences(data);
        if (encoded.status != ReadStatus::Read) return encoded;
        sequences.names = std::move(data.sequenceNames);
        sequences.masks = std::move(data.sequenceBuffers);
        return {};
    } catch (const std::bad_alloc&) {
        sequences = Sequences{};
        return {ReadStatus::OutOfMemory, 0};
    }
}

}  // namespace

ReadOutcome readSequences(const std::string& path, int32_t primerLengthParam, Sequences& sequences) {
    return readAndEncode(
        [&](SequenceData& data) { return readSequenceFile(path.c_str(), primerLengthParam, data); }, sequences);
}

ReadOutcome readSequences(std::istream& in, int32_t primerLengthParam, Sequences& sequences) {
    return readAndEncode([&](SequenceData& data) { return readSequenceStream(in, primerLengthParam, data); },
                         sequences);
}

ReadOutcome readSequencesFromText(std::string_view text, int32_t primerLengthParam, Sequences& sequences) {
    return readAndEncode([&](SequenceData& data) { return readSequenceText(text, primerLengthParam, data); },
                         sequences);
}

}  // namespace vorne
