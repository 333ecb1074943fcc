// Time of the oligos table: the whole table in memory (findOligoWindows and
// formatOligoReport) against writeOligoTable in blocks, or of the details
// file's windows (bestMatchingWindows, "details"), on a store of
// unrelated random sequences (each its own primer, as the search leaves
// them) or on a real set after the search. Run it under /usr/bin/time -v for
// the peak memory; "store" builds the store alone, the baseline of that.
//
//   vorne_oligo_table_benchmark store|whole|blocks|details THREADS PER_PRIMER OUTPUT random COUNT LENGTH L_MIN D_MAX
//   vorne_oligo_table_benchmark store|whole|blocks|details THREADS PER_PRIMER OUTPUT set FASTA L_MIN D_MAX
//   vorne_oligo_table_benchmark store|whole|blocks|details THREADS PER_PRIMER OUTPUT degenerate COUNT LENGTH L_MIN D_MAX
//
// "degenerate" is one primer of LENGTH positions, every second one a
// two-base code, holding COUNT sequences that each spell one of its
// variants: one large primer whose windows cost many Tm computations.
//
// PER_PRIMER is writeOligoTable's windowsPerPrimer (whole lists every window).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codes/base_codes.hpp"
#include "io/sequence_reader.hpp"
#include "oligos/oligo_windows.hpp"
#include "search/primer_search.hpp"
#include "search/worker_pool.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void fillStore(vorne::ProfileStore& store, std::vector<std::vector<uint8_t>> buffers, int32_t l_min, int32_t d_max) {
    std::vector<int32_t> lengths;
    for (std::vector<uint8_t>& buffer : buffers) {
        lengths.push_back(static_cast<int32_t>(buffer.size()));
        vorne::encodeSequence(buffer.data(), lengths.back());
    }
    vorne::setupProfileStore(store, buffers, lengths, static_cast<int32_t>(buffers.size()), l_min,
                             vorne::limitBitsForDegeneracy(d_max));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 9 && argc != 10) {
        std::fprintf(stderr, "usage: see the head of bench/oligo_table_benchmark.cpp\n");
        return 2;
    }
    const std::string mode = argv[1];
    const int32_t threads = std::atoi(argv[2]);
    const int32_t perPrimer = std::atoi(argv[3]);
    const char* outputPath = argv[4];
    const std::string source = argv[5];

    auto store = std::make_unique<vorne::ProfileStore>();
    if (source == "random" && argc == 10) {
        const int32_t count = std::atoi(argv[6]);
        const int32_t length = std::atoi(argv[7]);
        std::mt19937 random(1);
        std::vector<std::vector<uint8_t>> buffers(static_cast<size_t>(count));
        for (std::vector<uint8_t>& buffer : buffers)
            for (int32_t i = 0; i < length; ++i) buffer.push_back(static_cast<uint8_t>("acgt"[random() % 4]));
        fillStore(*store, std::move(buffers), std::atoi(argv[8]), std::atoi(argv[9]));
    } else if (source == "degenerate" && argc == 10) {
        const int32_t count = std::atoi(argv[6]);
        const int32_t length = std::atoi(argv[7]);
        std::mt19937 random(2);
        std::string primer;
        for (int32_t i = 0; i < length; ++i) primer += i % 2 == 0 ? "rykmsw"[random() % 6] : "acgt"[random() % 4];
        std::vector<std::vector<uint8_t>> buffers(static_cast<size_t>(count));
        for (std::vector<uint8_t>& buffer : buffers)
            for (char letter : primer) {
                const vorne::BaseMask mask = vorne::letterToMask(static_cast<uint8_t>(letter));
                uint8_t base;
                do base = static_cast<uint8_t>("acgt"[random() % 4]);
                while ((vorne::letterToMask(base) & ~mask) != 0);
                buffer.push_back(base);
            }
        fillStore(*store, std::move(buffers), std::atoi(argv[8]), std::atoi(argv[9]));
        std::vector<uint8_t> masks(primer.begin(), primer.end());
        vorne::encodeSequence(masks.data(), length);
        const std::vector<uint8_t> noBreaks(static_cast<size_t>(length), 0);
        store->bestProfiles[0].assign(masks.data(), noBreaks.data(), length);
        store->bestPrimerCount = 1;
        store->bestAssignment.assign(static_cast<size_t>(count), 0);
    } else if (source == "set" && argc == 9) {
        vorne::SequenceData data;
        if (vorne::readSequenceFile(argv[6], 1, data) != vorne::ReadStatus::Read) return 1;
        std::vector<std::vector<uint8_t>> buffers;
        for (int32_t i = 0; i < data.sequenceCount; ++i)
            buffers.emplace_back(data.sequenceBuffers[i].begin(),
                                 data.sequenceBuffers[i].begin() + data.sequenceLengths[i]);
        fillStore(*store, std::move(buffers), std::atoi(argv[7]), std::atoi(argv[8]));
        vorne::SearchState state(*store);
        state.threads = threads;
        const Clock::time_point searchStart = Clock::now();
        vorne::searchPrimerSets(state);
        std::fprintf(stderr, "search %.3f s, %d primers\n", secondsSince(searchStart), store->bestPrimerCount);
    } else {
        std::fprintf(stderr, "usage: see the head of bench/oligo_table_benchmark.cpp\n");
        return 2;
    }
    if (mode == "store") return 0;

    std::FILE* output = std::fopen(outputPath, "wb");
    if (output == nullptr) return 1;
    const Clock::time_point start = Clock::now();
    size_t bytes = 0;
    if (mode == "whole") {
        const std::string text = vorne::formatOligoReport(vorne::findOligoWindows(*store, vorne::TmConditions{}));
        bytes = std::fwrite(text.data(), 1, text.size(), output);
    } else if (mode == "blocks") {
        std::unique_ptr<vorne::WorkerPool> pool = threads > 1 ? std::make_unique<vorne::WorkerPool>(threads) : nullptr;
        vorne::OligoTableJob settings;
        settings.windowsPerPrimer = perPrimer;
        settings.pool = pool.get();
        const vorne::OligoTableOutcome outcome = vorne::writeOligoTable(*store, settings, [&](std::string_view piece) {
            bytes += std::fwrite(piece.data(), 1, piece.size(), output);
            return true;
        });
        if (outcome != vorne::OligoTableOutcome::Written) return 1;
    } else if (mode == "details") {
        std::unique_ptr<vorne::WorkerPool> pool = threads > 1 ? std::make_unique<vorne::WorkerPool>(threads) : nullptr;
        const std::vector<vorne::SequenceWindow> windows =
            vorne::bestMatchingWindows(*store, vorne::TmConditions{}, pool.get());
        for (const vorne::SequenceWindow& w : windows) bytes += static_cast<size_t>(std::fprintf(output, "%d\t%d\n", w.start, w.position));
    } else {
        return 2;
    }
    if (std::fclose(output) != 0) return 1;
    std::printf("%s threads %d per primer %d: %zu bytes in %.3f s\n", mode.c_str(), threads, perPrimer, bytes,
                secondsSince(start));
    return 0;
}
