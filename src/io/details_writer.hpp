// The details file: which primer each input sequence went into, and where
// the primer's best window lies in it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "oligos/oligo_windows.hpp"
#include "vorne/outputs.hpp"

namespace vorne {

// A TSV text: a header line, then per input sequence in file order its
// number (from 1), identifier, length, primer number (from 1, as in the
// report), and the window of windows[i]: its start in the primer and its
// offset in the sequence, both from 1, or "-" in both columns for a window
// start of -1. Notes, when given, come first as "# key<TAB>value" lines.
using DetailsNotes = std::vector<std::pair<std::string, std::string>>;
std::string formatDetails(const std::vector<std::string>& sequenceNames, const std::vector<int32_t>& sequenceLengths,
                          const std::vector<int32_t>& bestAssignment, const std::vector<SequenceWindow>& windows,
                          int32_t sequenceCount, const DetailsNotes& notes = {});

}  // namespace vorne
