// The thorough search's restarts on a sequence file: the time of a fixed
// number of restarts (or the restarts of a fixed time), with and without the
// shared placement cache, and the cache's hit rate and peak bytes.
//
//   vorne_thorough_benchmark FASTA L_MIN D_MAX THREADS RESTARTS SECONDS CACHE_MB [SEED]
//
// RESTARTS 0: until SECONDS have passed. CACHE_MB 0: no cache. The depth-first
// search runs first, on the same threads, and is not timed.
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "codes/base_codes.hpp"
#include "io/sequence_reader.hpp"
#include "search/ahead_evaluator.hpp"
#include "search/primer_search.hpp"
#include "search/thorough_search.hpp"
#include "util/clock.hpp"

int main(int argc, char** argv) {
    if (argc != 8 && argc != 9) {
        std::fprintf(stderr, "usage: %s FASTA L_MIN D_MAX THREADS RESTARTS SECONDS CACHE_MB [SEED]\n", argv[0]);
        return 2;
    }
    const int32_t l_min = std::atoi(argv[2]);
    const int32_t d_max = std::atoi(argv[3]);
    const int32_t threads = std::atoi(argv[4]);
    vorne::SequenceData data;
    if (vorne::readSequenceFile(argv[1], l_min, data) != vorne::ReadStatus::Read) return 1;
    std::vector<std::vector<uint8_t>> buffers;
    std::vector<int32_t> lengths;
    for (int32_t i = 0; i < data.sequenceCount; ++i) {
        buffers.emplace_back(data.sequenceBuffers[i].begin(), data.sequenceBuffers[i].begin() + data.sequenceLengths[i]);
        lengths.push_back(data.sequenceLengths[i]);
        vorne::encodeSequence(buffers.back().data(), lengths.back());
    }
    auto store = std::make_unique<vorne::ProfileStore>();
    vorne::setupProfileStore(*store, buffers, lengths, data.sequenceCount, l_min, vorne::limitBitsForDegeneracy(d_max));
    vorne::SearchState state(*store);
    state.threads = threads;
    vorne::searchPrimerSets(state);
    state.ahead.reset();

    vorne::ThoroughSettings settings;
    settings.restarts = std::atoll(argv[5]);
    settings.threads = threads;
    settings.cacheBytes = static_cast<size_t>(std::atoll(argv[7])) << 20;
    if (argc == 9) settings.seed = std::strtoull(argv[8], nullptr, 10);
    const vorne::SearchDeadline deadline{nullptr, vorne::tickCount(), static_cast<uint32_t>(std::atof(argv[6]) * 1000)};
    const std::clock_t cpuStart = std::clock();
    const auto start = std::chrono::steady_clock::now();
    const vorne::ThoroughSearchReport report = vorne::improvePrimerSet(*store, settings, deadline);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const double hitRate = report.placementLookups == 0 ? 0.0 : 100.0 * report.placementHits / report.placementLookups;
    std::printf("restarts %lld in %.2f s (%.1f/s), cpu %.2f s, primers %d (depth-first %d), lookups %lld, hits %.1f%%, "
                "cache peak %.1f MB\n",
                static_cast<long long>(report.restarts), seconds, report.restarts / seconds, cpuSeconds, report.primerCount,
                report.depthFirstPrimerCount, static_cast<long long>(report.placementLookups), hitRate,
                static_cast<double>(report.cachePeakBytes) / (1 << 20));
    return 0;
}
