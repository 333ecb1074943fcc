#include "io/details_writer.hpp"

#include <memory>
#include <string>

#include "design/result_store.hpp"
#include "search/worker_pool.hpp"

namespace vorne {

std::string formatDetails(const std::vector<std::string>& sequenceNames, const std::vector<int32_t>& sequenceLengths,
                          const std::vector<int32_t>& bestAssignment, const std::vector<SequenceWindow>& windows,
                          int32_t sequenceCount, const DetailsNotes& notes) {
    std::string text;
    for (const auto& [key, value] : notes) {
        text += "# ";
        text += key;
        text += '\t';
        text += value;
        text += '\n';
    }
    text += "sequence\tid\tlength\tprimer\twindow\tposition\n";
    for (int32_t i = 0; i < sequenceCount; ++i) {
        text += std::to_string(i + 1);
        text += '\t';
        text += sequenceNames[i];
        text += '\t';
        text += std::to_string(sequenceLengths[i]);
        text += '\t';
        text += std::to_string(bestAssignment[i] + 1);
        const SequenceWindow& window = windows[i];
        if (window.start < 0) {
            text += "\t-\t-\n";
            continue;
        }
        text += '\t';
        text += std::to_string(window.start + 1);
        text += '\t';
        text += std::to_string(window.position + 1);
        text += '\n';
    }
    return text;
}

namespace {

// The thorough search's notes; bounds that were not computed read "-".
DetailsNotes thoroughNotes(const DesignResult& result) {
    const ThoroughReport& report = result.thoroughReport;
    std::string clique;
    for (int32_t s : report.conflictingSequences) {
        if (!clique.empty()) clique += ',';
        clique += std::to_string(s + 1);
    }
    auto bound = [&report](int32_t value) { return report.boundComputed ? std::to_string(value) : std::string("-"); };
    return {{"search", "thorough"},
            {"primers", std::to_string(result.primers.size())},
            {"depth_first_primers", std::to_string(report.depthFirstPrimerCount)},
            {"lower_bound", bound(report.lowerBound)},
            {"pairwise_bound", bound(report.pairwiseBound)},
            {"cover_bound", bound(report.coverBound)},
            {"proven_optimal", report.provenOptimal ? "yes" : "no"},
            {"pairwise_conflicting_sequences", clique},
            {"restarts", std::to_string(report.restarts)},
            {"seed", std::to_string(result.params.seed)}};
}

}  // namespace

std::string formatDetails(const Sequences& sequences, const DesignResult& result, const DetailsSettings& settings) {
    std::vector<int32_t> lengths;
    lengths.reserve(sequences.masks.size());
    for (const std::vector<BaseMask>& masks : sequences.masks) lengths.push_back(static_cast<int32_t>(masks.size()));
    std::vector<SequenceWindow> windows;
    {
        auto store = std::make_unique<ProfileStore>();
        fillStoreFromResult(sequences, result, *store);
        WorkerPool pool(settings.threads);
        windows = bestMatchingWindows(*store, settings.conditions, &pool);
    }
    return formatDetails(sequences.names, lengths, result.assignment, windows, sequences.count(),
                         result.thorough ? thoroughNotes(result) : DetailsNotes{});
}

}  // namespace vorne
