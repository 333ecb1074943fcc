// Test inputs: a profile store filled from letter strings as the run driver
// fills it, and the letters of a sequence file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codes/base_codes.hpp"
#include "io/sequence_reader.hpp"
#include "profile/profile_store.hpp"

namespace vorne {

inline void fillStoreFromLetters(ProfileStore& store, const std::vector<std::string>& sequences, int32_t l_min,
                                 int32_t d_max) {
    std::vector<std::vector<uint8_t>> buffers;
    std::vector<int32_t> lengths;
    for (const std::string& s : sequences) {
        buffers.emplace_back(s.begin(), s.end());
        lengths.push_back(static_cast<int32_t>(s.size()));
        encodeSequence(buffers.back().data(), lengths.back());
    }
    setupProfileStore(store, buffers, lengths, static_cast<int32_t>(sequences.size()), l_min,
                      limitBitsForDegeneracy(d_max));
}

// The letters of every sequence of a FASTA file, as the reader gives them.
inline std::vector<std::string> lettersOfFile(const std::string& path) {
    SequenceData data;
    EXPECT_EQ(readSequenceFile(path.c_str(), 1, data), ReadStatus::Read);
    std::vector<std::string> sequences;
    for (int32_t i = 0; i < data.sequenceCount; ++i)
        sequences.emplace_back(data.sequenceBuffers[i].begin(), data.sequenceBuffers[i].begin() + data.sequenceLengths[i]);
    return sequences;
}

// A profile from base masks given as bytes ("\1\2\4") and break digits.
inline PrimerProfile profileOfMasks(const std::string& residues, const std::string& flags) {
    PrimerProfile p;
    std::vector<int32_t> breaks;
    for (char f : flags) breaks.push_back(f - '0');
    p.assign(reinterpret_cast<const BaseMask*>(residues.data()), breaks.data(), static_cast<int32_t>(residues.size()));
    return p;
}

// A profile's letters and break digits, position 0 first.
inline std::string profileLetters(const PrimerProfile& p) {
    std::string text;
    for (int32_t i = 0; i < p.length; ++i) text += static_cast<char>(maskToLetter(p.residues[i]));
    return text;
}

inline std::string profileBreakDigits(const PrimerProfile& p) {
    std::string text;
    for (int32_t i = 0; i < p.length; ++i) text += static_cast<char>('0' + p.breaks[i]);
    return text;
}

}  // namespace vorne
