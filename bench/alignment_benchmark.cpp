// Cells per second of the alignment kernels and the window filter on random
// profiles; template bases per second of the primer site search.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "codes/base_codes.hpp"
#include "profile/alignment.hpp"
#include "profile/alignment_fast.hpp"
#include "profile/window_filter.hpp"
#include "search/worker_pool.hpp"
#include "vorne/match.hpp"

namespace {

void fillRandom(vorne::AlignmentSide& side, int32_t length, std::mt19937& random) {
    std::uniform_int_distribution<int> base(0, 3);
    side.length = length;
    for (int32_t i = 0; i < length; ++i) {
        side.residues[i] = static_cast<vorne::BaseMask>(1 << base(random));
        side.breaks[i] = 0;
    }
}

void fillRandom(vorne::AlignmentInput& input, int32_t rows, int32_t columns, uint32_t seed) {
    std::mt19937 random(seed);
    fillRandom(input.sequence, rows, random);
    fillRandom(input.primer, columns, random);
}

void countCells(benchmark::State& state, int32_t rows, int32_t columns) {
    state.counters["cells_per_second"] =
        benchmark::Counter(static_cast<double>(rows) * columns, benchmark::Counter::kIsIterationInvariantRate);
}

void countCells(benchmark::State& state, int32_t size) { countCells(state, size, size); }

void BM_ReferenceAlignment(benchmark::State& state) {
    auto input = std::make_unique<vorne::AlignmentInput>();
    auto scratch = std::make_unique<vorne::ReferenceAlignmentScratch>();
    auto pair = std::make_unique<vorne::AlignedPair>();
    const auto size = static_cast<int32_t>(state.range(0));
    fillRandom(*input, size, size, 7);
    for (auto _ : state) {
        vorne::alignToProfile(*input, *scratch, *pair);
        benchmark::DoNotOptimize(pair->columns);
    }
    countCells(state, size);
}
BENCHMARK(BM_ReferenceAlignment)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// The primer's masks drawn from all 15, of two to four bases mostly.
void makePrimerDegenerate(vorne::AlignmentInput& input, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> mask(1, 15);
    for (int32_t j = 0; j < input.primer.length; ++j)
        input.primer.residues[j] = static_cast<vorne::BaseMask>(mask(random));
}

// Break flags at one position in 16 on both sides, at different phases: the
// vector engine then runs most steps on its path that handles breaks.
void addBreaks(vorne::AlignmentInput& input) {
    for (int32_t i = 5; i < input.sequence.length; i += 16) input.sequence.breaks[i] = 1;
    for (int32_t j = 11; j < input.primer.length; j += 16) input.primer.breaks[j] = 1;
}

enum class Shape { Random, DegeneratePrimer, WithBreaks };

// A fast engine by name (KernelPath::Avx2 dispatches as alignToProfileFast
// does) on rows x columns random positions.
void runFast(benchmark::State& state, int32_t rows, int32_t columns, Shape shape, vorne::KernelPath path) {
    auto input = std::make_unique<vorne::AlignmentInput>();
    auto scratch = std::make_unique<vorne::FastAlignmentScratch>();
    auto pair = std::make_unique<vorne::AlignedPair>();
    fillRandom(*input, rows, columns, 7);
    if (shape == Shape::DegeneratePrimer) makePrimerDegenerate(*input, 11);
    if (shape == Shape::WithBreaks) addBreaks(*input);
    for (auto _ : state) {
        vorne::alignToProfileWith(*input, *scratch, *pair, path);
        benchmark::DoNotOptimize(pair->columns);
    }
    countCells(state, rows, columns);
}

// The argument is the size of a square pair.
void runFastSquare(benchmark::State& state, Shape shape, vorne::KernelPath path) {
    const auto size = static_cast<int32_t>(state.range(0));
    runFast(state, size, size, shape, path);
}

void BM_FastAlignment(benchmark::State& state) { runFastSquare(state, Shape::Random, vorne::KernelPath::Avx2); }
BENCHMARK(BM_FastAlignment)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_ScalarFastAlignment(benchmark::State& state) {
    runFastSquare(state, Shape::Random, vorne::KernelPath::Scalar);
}
BENCHMARK(BM_ScalarFastAlignment)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_FastAlignmentDegeneratePrimer(benchmark::State& state) {
    runFastSquare(state, Shape::DegeneratePrimer, vorne::KernelPath::Avx2);
}
BENCHMARK(BM_FastAlignmentDegeneratePrimer)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_FastAlignmentWithBreaks(benchmark::State& state) {
    runFastSquare(state, Shape::WithBreaks, vorne::KernelPath::Avx2);
}
BENCHMARK(BM_FastAlignmentWithBreaks)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// A short primer against a 350-base sequence, the thorough search's
// commonest alignment. Arguments: the primer's length, and the vector
// engine's layout: 0 as it chooses, 1 the sequence along the rows (each
// band a few columns wide), 2 along the columns.
void BM_FastAlignmentShortPrimer(benchmark::State& state) {
    const vorne::KernelPath layouts[] = {vorne::KernelPath::Avx2, vorne::KernelPath::Avx2SequenceRows,
                                         vorne::KernelPath::Avx2SequenceColumns};
    runFast(state, 350, static_cast<int32_t>(state.range(0)), Shape::Random, layouts[state.range(1)]);
}
BENCHMARK(BM_FastAlignmentShortPrimer)
    ->ArgsProduct({{17, 20, 24, 30, 33, 40, 60, 100}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

// The vector engine's bands as a wavefront on a pool of N threads (the
// caller one of them), lent as the search lends its pool to the placements
// its own thread evaluates; every size, however small, takes the wavefront
// where N > 1. Arguments: size, N.
void BM_FastAlignmentWavefront(benchmark::State& state) {
    auto input = std::make_unique<vorne::AlignmentInput>();
    auto scratch = std::make_unique<vorne::FastAlignmentScratch>();
    auto pair = std::make_unique<vorne::AlignedPair>();
    const auto size = static_cast<int32_t>(state.range(0));
    fillRandom(*input, size, size, 7);
    vorne::WorkerPool pool(static_cast<int32_t>(state.range(1)));
    scratch->runner.run = [&pool](int32_t count, const std::function<void(int32_t)>& body) {
        pool.run(count, [&body](int32_t item, int32_t) { body(item); });
    };
    scratch->runner.threads = pool.threads();
    scratch->runner.minimumCells = 0;
    for (auto _ : state) {
        vorne::alignToProfileFast(*input, *scratch, *pair);
        benchmark::DoNotOptimize(pair->columns);
    }
    countCells(state, size);
}
BENCHMARK(BM_FastAlignmentWavefront)
    ->ArgsProduct({{500, 700, 1000, 2000}, {1, 4, 15}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The window filter at l_min 20 on rows x columns random single bases.
void runFilter(benchmark::State& state, int32_t rows, int32_t columns, double limitBits) {
    auto input = std::make_unique<vorne::AlignmentInput>();
    fillRandom(*input, rows, columns, 7);
    for (auto _ : state) {
        const bool mayKeep = vorne::placementMayKeepWindow(*input, 20, limitBits);
        benchmark::DoNotOptimize(mayKeep);
    }
    countCells(state, rows, columns);
}

// Unrelated single-base sides at l_min 20, d_max 1: no run qualifies, so the
// filter scans every row.
void BM_WindowFilterUnrelated(benchmark::State& state) {
    const auto size = static_cast<int32_t>(state.range(0));
    runFilter(state, size, size, 0.0);
}
BENCHMARK(BM_WindowFilterUnrelated)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// A short primer (the argument: its length) over an unrelated 350-base
// sequence at l_min 20, d_max 256, as the thorough search's placements into
// trimmed primers mostly are: few runs qualify, so the filter scans most rows.
void BM_WindowFilterShortPrimer(benchmark::State& state) {
    runFilter(state, 350, static_cast<int32_t>(state.range(0)), 8.0);
}
BENCHMARK(BM_WindowFilterShortPrimer)->Arg(20)->Arg(30)->Arg(60)->Unit(benchmark::kMicrosecond);

// A 24-base degenerate primer over a random megabase, both strands; the
// argument is the number of mismatches allowed (3' window 3).
void BM_PrimerSites(benchmark::State& state) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> base(0, 3);
    std::vector<vorne::BaseMask> templ(1 << 20);
    for (vorne::BaseMask& m : templ) m = static_cast<vorne::BaseMask>(1 << base(random));
    std::vector<vorne::BaseMask> primer(templ.begin() + 1000, templ.begin() + 1024);
    primer[5] = 15;
    primer[11] = 3;
    vorne::MatchRules rules;
    rules.mismatches = static_cast<int32_t>(state.range(0));
    const auto matcher = vorne::preparePrimer(primer.data(), 24, rules);
    std::vector<vorne::PrimerSite> sites;
    for (auto _ : state) {
        sites.clear();
        vorne::findPrimerSites(*matcher, templ.data(), static_cast<int64_t>(templ.size()), sites);
        benchmark::DoNotOptimize(sites.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(templ.size()));
}
BENCHMARK(BM_PrimerSites)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
