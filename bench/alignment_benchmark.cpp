// Cells per second of the alignment kernel on random profiles.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "codes/base_codes.hpp"
#include "profile/alignment.hpp"
#include "profile/alignment_fast.hpp"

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

// The primer's masks drawn from all 15, of two to four bases mostly.
void makePrimerDegenerate(vorne::AlignmentWorkArea& work, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> mask(1, 15);
    for (int32_t j = 0; j < work.primerLength; ++j) work.primerResidues[j] = static_cast<vorne::BaseMask>(mask(random));
}

void runFast(benchmark::State& state, bool degenerate, void (*align)(vorne::AlignmentWorkArea&)) {
    auto work = std::make_unique<vorne::AlignmentWorkArea>();
    const auto size = static_cast<int32_t>(state.range(0));
    fillRandom(*work, size, size, 7);
    if (degenerate) makePrimerDegenerate(*work, 11);
    for (auto _ : state) {
        align(*work);
        benchmark::DoNotOptimize(work->columns);
    }
    state.counters["cells_per_second"] =
        benchmark::Counter(static_cast<double>(size) * size, benchmark::Counter::kIsIterationInvariantRate);
}

void alignScalar(vorne::AlignmentWorkArea& work) { vorne::alignToProfileWith(work, vorne::KernelPath::Scalar); }

void BM_FastAlignment(benchmark::State& state) { runFast(state, false, vorne::alignToProfileFast); }
BENCHMARK(BM_FastAlignment)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_ScalarFastAlignment(benchmark::State& state) { runFast(state, false, alignScalar); }
BENCHMARK(BM_ScalarFastAlignment)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_FastAlignmentDegeneratePrimer(benchmark::State& state) { runFast(state, true, vorne::alignToProfileFast); }
BENCHMARK(BM_FastAlignmentDegeneratePrimer)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
