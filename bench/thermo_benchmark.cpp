// Speed of the degenerate primer-dimer check (vorne/thermo.hpp): every pair
// (self pairs included) of COUNT random degenerate LENGTH-mers of degeneracy
// up to MAX_DEGENERACY through worstThreePrimeDimer at -9 kcal/mol on
// THREADS threads; then ntthal -a END1 run NTTHAL_CALLS times in the same
// run, for its time per call against ours per variant pair.
//
//   vorne_thermo_benchmark [COUNT LENGTH MAX_DEGENERACY THREADS NTTHAL_CALLS SEED]
//   (defaults 200 22 64 15 300 1)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "search/worker_pool.hpp"
#include "thermo/ntthal.hpp"
#include "vorne/thermo.hpp"
#include "thermo/plain_oligos.hpp"

namespace {

using vorne::testing_oligos::randomOligo;
using vorne::testing_oligos::reverseComplement;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// BaseMask: g = 1, a = 2, c = 4, t = 8.
std::vector<vorne::BaseMask> randomDegenerate(std::mt19937& rng, int length, int maxDegeneracy) {
    static const vorne::BaseMask BASES[4] = {1, 2, 4, 8};
    std::vector<vorne::BaseMask> masks(static_cast<size_t>(length));
    for (auto& m : masks) m = BASES[rng() % 4];
    const int target = 1 + static_cast<int>(rng() % static_cast<unsigned>(maxDegeneracy));
    int degeneracy = 1;
    for (int tries = 0; tries < 100 && degeneracy < target; ++tries) {
        const size_t at = rng() % masks.size();
        const vorne::BaseMask code = static_cast<vorne::BaseMask>(1 + rng() % 15);
        const int before = __builtin_popcount(masks[at]);
        const int after = __builtin_popcount(code);
        if (after <= before || degeneracy / before * after > maxDegeneracy) continue;
        degeneracy = degeneracy / before * after;
        masks[at] = code;
    }
    return masks;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    const int length = argc > 2 ? std::atoi(argv[2]) : 22;
    const int maxDegeneracy = argc > 3 ? std::atoi(argv[3]) : 64;
    const int threads = argc > 4 ? std::atoi(argv[4]) : 15;
    const int ntthalCalls = argc > 5 ? std::atoi(argv[5]) : 300;
    std::mt19937 rng(static_cast<unsigned>(argc > 6 ? std::atoi(argv[6]) : 1));

    std::vector<std::vector<vorne::BaseMask>> oligos;
    for (int k = 0; k < count; ++k) oligos.push_back(randomDegenerate(rng, length, maxDegeneracy));
    std::vector<std::pair<int, int>> pairs;
    for (int a = 0; a < count; ++a) {
        for (int b = a; b < count; ++b) pairs.emplace_back(a, b);
    }
    const vorne::ThermoSettings settings;
    std::vector<vorne::VariantStructure> results(pairs.size());
    vorne::WorkerPool pool(threads);
    const Clock::time_point start = Clock::now();
    pool.run(static_cast<int32_t>(pairs.size()), [&](int32_t item, int32_t) {
        const auto& [a, b] = pairs[static_cast<size_t>(item)];
        results[static_cast<size_t>(item)] =
            vorne::worstThreePrimeDimer(oligos[static_cast<size_t>(a)].data(), length, oligos[static_cast<size_t>(b)].data(),
                                        length, settings, -9.0);
    });
    const double wall = secondsSince(start);
    uint64_t variantPairs = 0, enumeratedPairs = 0, enumerated = 0, below = 0;
    for (const auto& r : results) {
        variantPairs += r.variantPairs;
        if (!r.bound) {
            ++enumerated;
            enumeratedPairs += r.variantPairs;
        }
        if (r.worst.found && r.worst.deltaG37 < -9.0) ++below;
    }
    std::printf("pairs %zu of %d random degenerate %d-mers (degeneracy <= %d), %d threads (pool %d)\n", pairs.size(), count,
                length, maxDegeneracy, threads, pool.threads());
    std::printf("wall %.3f s; ruled out by the bound %zu, enumerated %llu (%llu variant pairs of %llu), worst below -9: %llu\n",
                wall, pairs.size() - enumerated, static_cast<unsigned long long>(enumerated),
                static_cast<unsigned long long>(enumeratedPairs), static_cast<unsigned long long>(variantPairs),
                static_cast<unsigned long long>(below));
    const double perVariantPair = enumeratedPairs > 0 ? wall * pool.threads() / static_cast<double>(enumeratedPairs) : 0.0;
    std::printf("thread time per enumerated variant pair (both 3' orientations): %.2f us\n", perVariantPair * 1e6);

    // One thread, plain oligos: threePrimeDimer itself per call.
    std::vector<std::string> plainA, plainB;
    for (int k = 0; k < 2000; ++k) {
        plainA.push_back(randomOligo(rng, length));
        plainB.push_back(randomOligo(rng, length));
    }
    const Clock::time_point single = Clock::now();
    double sink = 0.0;
    for (int rep = 0; rep < 5; ++rep) {
        for (size_t k = 0; k < plainA.size(); ++k) sink += vorne::threePrimeDimer(plainA[k], plainB[k], settings).deltaG37;
    }
    const double perCall = secondsSince(single) / (5.0 * static_cast<double>(plainA.size()));
    std::printf("threePrimeDimer on plain oligos, one thread: %.2f us per call (checksum %.1f)\n", perCall * 1e6, sink);

    const std::string ntthal = vorne::testing_ntthal::findNtthal();
    if (ntthal.empty() || ntthalCalls <= 0) {
        std::printf("ntthal: not installed (Debian package primer3), no ratio\n");
        return 0;
    }
    const Clock::time_point theirs = Clock::now();
    for (int k = 0; k < ntthalCalls; ++k) {
        const size_t i = static_cast<size_t>(k) % plainA.size();
        const auto r = vorne::testing_ntthal::runNtthal(ntthal, "END1", plainA[i], plainB[i], settings.conditions);
        if (!r.ran) {
            std::fprintf(stderr, "thermo_benchmark: ntthal failed\n");
            return 1;
        }
    }
    const double ntthalPerCall = secondsSince(theirs) / ntthalCalls;
    std::printf("ntthal -a END1: %.1f us per call (%d calls, one process each)\n", ntthalPerCall * 1e6, ntthalCalls);
    std::printf("ratio ntthal per call / ours per variant pair: %.0f; / ours per threePrimeDimer call: %.0f\n",
                perVariantPair > 0 ? ntthalPerCall / perVariantPair : 0.0, ntthalPerCall / perCall);
    return 0;
}
