// The details file: which primer each input sequence went into.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vorne/outputs.hpp"

namespace vorne {

// A TSV text: a header line, then per input sequence in file order its
// number (from 1), identifier, length and primer number (from 1, as in the
// report). Notes, when given, come first as "# key<TAB>value" lines.
using DetailsNotes = std::vector<std::pair<std::string, std::string>>;
std::string formatDetails(const std::vector<std::string>& sequenceNames, const std::vector<int32_t>& sequenceLengths,
                          const std::vector<int32_t>& bestAssignment, int32_t sequenceCount,
                          const DetailsNotes& notes = {});

}  // namespace vorne
