#include "io/report_writer.hpp"

#include <cstdio>
#include <string>

#include "cli/messages.hpp"
#include "io/output_file.hpp"

namespace vorne {

std::string formatPrimerReport(const std::vector<PrimerProfile>& bestProfiles, int32_t bestPrimerCount,
                               uint32_t elapsedMilliseconds) {
    std::string report;
    char header[TEXT_BUFFER_SIZE];
    for (int32_t k = 0; k < bestPrimerCount; ++k) {
        const PrimerProfile& primer = bestProfiles[k];
        std::snprintf(header, sizeof header, ">primer%4.4i", k + 1);
        report += header;
        report += '\n';
        report.append(reinterpret_cast<const char*>(primer.residues.data()), static_cast<size_t>(primer.length));
        report += '\n';
        for (int32_t j = 0; j < primer.length; ++j) report += static_cast<char>('0' + primer.breaks[j]);
        report += '\n';
    }
    report += std::to_string(elapsedMilliseconds);
    return report;
}

bool writePrimerReport(const char* output_file, const std::vector<PrimerProfile>& bestProfiles,
                       int32_t bestPrimerCount, uint32_t elapsedMilliseconds) {
    // Formatted before the file is opened, so that opening is the last step
    // before the bytes go out.
    return writeOutputFileOrTell(output_file, formatPrimerReport(bestProfiles, bestPrimerCount, elapsedMilliseconds),
                                 MSG_OUTPUT_NOT_OPENED, MSG_OUTPUT_NOT_WRITTEN);
}

}  // namespace vorne
