// Cells per second of the alignment kernel on random profiles.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "codes/base_codes.hpp"
#include "profile/alignment.hpp"

namespace {

void fillRandom(vorne::AlignmentWorkArea& work, int32_t rows, int32_t columns, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> base(0, 3);
    work.sequenceLength = rows;
    work.primerLength = columns;
    for (int32_t i = 0; i < rows; ++i) {
        work.sequenceResidues[i] = static_cast<vorne::BaseMask>(1 << base(random));
        work.sequenceBreaks[i] = 0;
    }
    for (int32_t j = 0; j < columns; ++j) {
        work.primerResidues[j] = static_cast<vorne::BaseMask>(1 << base(random));
        work.primerBreaks[j] = 0;
    }
}

void BM_ReferenceAlignment(benchmark::State& state) {
    vorne::initBaseTables();
    auto work = std::make_unique<vorne::AlignmentWorkArea>();
    const auto size = static_cast<int32_t>(state.range(0));
    fillRandom(*work, size, size, 7);
    for (auto _ : state) {
        vorne::alignToProfile(*work);
        benchmark::DoNotOptimize(work->columns);
    }
    state.counters["cells_per_second"] =
        benchmark::Counter(static_cast<double>(size) * size, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReferenceAlignment)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
