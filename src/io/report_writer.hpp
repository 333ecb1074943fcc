// Writer of the primer report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "profile/profile_store.hpp"

namespace vorne {

// The report text: per primer ">primer%4.4i", its letters and its break
// digits, each on a line; then the elapsed milliseconds with no line end.
// The residues must already be decoded to letters.
std::string formatPrimerReport(const std::vector<PrimerProfile>& bestProfiles, int32_t bestPrimerCount,
                               uint32_t elapsedMilliseconds);

// Creates or truncates output_file and writes the report. Every write and the
// close are checked; on failure the message has been shown and false is
// returned.
bool writePrimerReport(const char* output_file, const std::vector<PrimerProfile>& bestProfiles,
                       int32_t bestPrimerCount, uint32_t elapsedMilliseconds);

}  // namespace vorne
