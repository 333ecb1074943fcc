#include "io/details_writer.hpp"

#include <string>

namespace vorne {

std::string formatDetails(const std::vector<std::string>& sequenceNames, const std::vector<int32_t>& sequenceLengths,
                          const std::vector<int32_t>& bestAssignment, int32_t sequenceCount,
                          const DetailsNotes& notes) {
    std::string text;
    for (const auto& [key, value] : notes) {
        text += "# ";
        text += key;
        text += '\t';
        text += value;
        text += '\n';
    }
    text += "sequence\tid\tlength\tprimer\n";
    for (int32_t i = 0; i < sequenceCount; ++i) {
        text += std::to_string(i + 1);
        text += '\t';
        text += sequenceNames[i];
        text += '\t';
        text += std::to_string(sequenceLengths[i]);
        text += '\t';
        text += std::to_string(bestAssignment[i] + 1);
        text += '\n';
    }
    return text;
}

}  // namespace vorne
