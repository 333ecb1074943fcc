#include "io/report_writer.hpp"

#include <cstdio>
#include <string>

#include "limits.hpp"
#include "vorne/outputs.hpp"

namespace vorne {

std::string formatPrimerReport(const DesignResult& result) {
    std::string report;
    char header[TEXT_BUFFER_SIZE];
    for (size_t k = 0; k < result.primers.size(); ++k) {
        std::snprintf(header, sizeof header, ">primer%4.4i", static_cast<int>(k + 1));
        report += header;
        report += '\n';
        report += primerLetters(result.primers[k]);
        report += '\n';
        report += primerBreakDigits(result.primers[k]);
        report += '\n';
    }
    report += std::to_string(result.elapsedMilliseconds);
    return report;
}

}  // namespace vorne
