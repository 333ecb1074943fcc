#include "profile/alignment_fast.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "profile/alignment.hpp"
#include "profile/cpu_features.hpp"
#include "search/worker_pool.hpp"

namespace vorne {
namespace {

// How one side's residues are drawn.
enum class Residues {
    AnyMask,     // all 15 masks
    SingleBase,  // g, a, c, t
    Runs,        // long runs of one base: many tied paths
    Degenerate,  // three- and four-base masks only
    OneMask,     // the case's mask everywhere
};

// How one side's break flags are set.
enum class Breaks { None, Some, All };

struct SideShape {
    int32_t length;
    Residues residues;
    Breaks breaks;
    BaseMask mask = 15;  // for OneMask
};

struct FastCase {
    std::string name;
    SideShape sequence;
    SideShape primer;
    uint32_t seed;
};

void PrintTo(const FastCase& c, std::ostream* os) { *os << c.name; }

void fillSide(std::mt19937& rng, const SideShape& shape, int32_t& length, BaseMask* residues, int32_t* breaks) {
    static constexpr BaseMask degenerate[] = {7, 11, 13, 14, 15};
    std::uniform_int_distribution<int> anyMask(1, 15);
    std::uniform_int_distribution<int> base(0, 3);
    std::uniform_int_distribution<int> pick(0, 4);
    std::uniform_int_distribution<int> runLength(1, 40);
    std::bernoulli_distribution someBreak(0.08);
    length = shape.length;
    BaseMask run = 1;
    int left = 0;
    for (int32_t i = 0; i < shape.length; ++i) {
        switch (shape.residues) {
            case Residues::AnyMask: residues[i] = static_cast<BaseMask>(anyMask(rng)); break;
            case Residues::SingleBase: residues[i] = static_cast<BaseMask>(1 << base(rng)); break;
            case Residues::Runs:
                if (left == 0) {
                    run = static_cast<BaseMask>(1 << base(rng));
                    left = runLength(rng);
                }
                residues[i] = run;
                --left;
                break;
            case Residues::Degenerate: residues[i] = degenerate[pick(rng)]; break;
            case Residues::OneMask: residues[i] = shape.mask; break;
        }
        breaks[i] = shape.breaks == Breaks::All ? 1 : shape.breaks == Breaks::Some && someBreak(rng) ? 1 : 0;
    }
}

void fillInputs(const FastCase& c, AlignmentInput& input) {
    std::mt19937 rng(c.seed);
    fillSide(rng, c.sequence, input.sequence.length, input.sequence.residues, input.sequence.breaks);
    fillSide(rng, c.primer, input.primer.length, input.primer.residues, input.primer.breaks);
}

// The reference kernel's result on a case, kept to compare with.
struct ReferenceResult {
    AlignmentInput input;
    ReferenceAlignmentScratch scratch;
    AlignedPair pair;
};

std::unique_ptr<ReferenceResult> referenceOf(const FastCase& c) {
    auto reference = std::make_unique<ReferenceResult>();
    fillInputs(c, reference->input);
    alignToProfile(reference->input, reference->scratch, reference->pair);
    return reference;
}

// A fast kernel's scratch and pair.
struct FastRun {
    FastAlignmentScratch scratch;
    AlignedPair pair;
};

// The vector engine in each of its layouts, and as it chooses one.
std::vector<KernelPath> availablePaths() {
    std::vector<KernelPath> paths{KernelPath::Scalar};
    if (cpuRunsAvx2()) {
        paths.push_back(KernelPath::Avx2);
        paths.push_back(KernelPath::Avx2SequenceRows);
        paths.push_back(KernelPath::Avx2SequenceColumns);
    }
    return paths;
}

const char* pathName(KernelPath path) {
    switch (path) {
        case KernelPath::Scalar: return "scalar";
        case KernelPath::Avx2: return "avx2";
        case KernelPath::Avx2SequenceRows: return "avx2, sequence along the rows";
        case KernelPath::Avx2SequenceColumns: return "avx2, sequence along the columns";
    }
    return "?";
}

// The fast pair against the reference pair.
void expectSameResult(const AlignedPair& reference, const AlignedPair& fast) {
    ASSERT_EQ(fast.columns, reference.columns);
    EXPECT_EQ(std::memcmp(fast.sequenceRow, reference.sequenceRow, static_cast<size_t>(reference.columns)), 0);
    EXPECT_EQ(std::memcmp(fast.primerRow, reference.primerRow, static_cast<size_t>(reference.columns)), 0);
    EXPECT_EQ(fast.endRow, reference.endRow);
    EXPECT_EQ(fast.endColumn, reference.endColumn);
    EXPECT_EQ(std::bit_cast<uint64_t>(fast.endScore), std::bit_cast<uint64_t>(reference.endScore))
        << fast.endScore << " against " << reference.endScore;
}

// Every engine this CPU has, each on a fresh scratch, against the reference.
void expectEveryPathAgrees(const ReferenceResult& reference) {
    for (KernelPath path : availablePaths()) {
        SCOPED_TRACE(pathName(path));
        auto fast = std::make_unique<FastRun>();
        alignToProfileWith(reference.input, fast->scratch, fast->pair, path);
        expectSameResult(reference.pair, fast->pair);
    }
}

class FastAlignment : public ::testing::TestWithParam<FastCase> {
protected:
};

TEST_P(FastAlignment, MatchesReference) {
    const std::unique_ptr<ReferenceResult> reference = referenceOf(GetParam());
    // The reference's own end cell holds its end score.
    const AlignedPair& pair = reference->pair;
    const size_t endCell = static_cast<size_t>(pair.endRow) * static_cast<size_t>(reference->input.primer.length) +
                           static_cast<size_t>(pair.endColumn);
    ASSERT_EQ(pair.endScore, reference->scratch.scoreMatrix[endCell]);

    expectEveryPathAgrees(*reference);
}

std::vector<FastCase> shapeCases() {
    const SideShape any1{1, Residues::AnyMask, Breaks::Some};
    auto any = [](int32_t length) { return SideShape{length, Residues::AnyMask, Breaks::Some}; };
    auto single = [](int32_t length) { return SideShape{length, Residues::SingleBase, Breaks::None}; };
    std::vector<FastCase> cases = {
        {"OneByOne", any1, any1, 1},
        {"OneRow", any(1), any(37), 2},
        {"OneColumn", any(37), any(1), 3},
        {"OneRowLong", single(1), any(2000), 4},
        {"OneColumnLong", any(2000), single(1), 5},
        {"TwoByTwo", any(2), any(2), 6},
        {"TwoRows", any(2), any(90), 7},
        {"TwoColumns", any(90), any(2), 8},
        {"OneFullBand", any(17), any(17), 9},
        {"BandPlusOneRow", any(18), any(40), 10},
        {"BandMinusOneRow", any(16), any(40), 11},
        {"ColumnsFewerThanBand", any(70), any(5), 12},
        {"MoreRows", any(333), any(120), 13},
        {"MoreColumns", any(120), any(333), 14},
        {"LargestSingleBase", single(2000), single(2000), 15},
        {"LargeWithBreaks", any(1200), any(700), 16},
        {"RunsTie", {400, Residues::Runs, Breaks::None}, {380, Residues::Runs, Breaks::None}, 17},
        {"RunsTieWithBreaks", {250, Residues::Runs, Breaks::Some}, {260, Residues::Runs, Breaks::Some}, 18},
        {"RunsAgainstSame", {300, Residues::OneMask, Breaks::None, 2}, {300, Residues::OneMask, Breaks::None, 2}, 19},
        {"DegenerateBoth", {300, Residues::Degenerate, Breaks::Some}, {310, Residues::Degenerate, Breaks::Some}, 20},
        {"DegeneratePrimer", single(500), {450, Residues::Degenerate, Breaks::None}, 21},
        {"AllBreaksBoth", {100, Residues::AnyMask, Breaks::All}, {120, Residues::AnyMask, Breaks::All}, 22},
        {"AllBreaksSequence", {150, Residues::SingleBase, Breaks::All}, single(140), 23},
        {"AllBreaksPrimer", single(140), {150, Residues::SingleBase, Breaks::All}, 24},
        {"SequenceBreaksOnly", {200, Residues::AnyMask, Breaks::Some}, {210, Residues::AnyMask, Breaks::None}, 25},
        {"PrimerBreaksOnly", {200, Residues::AnyMask, Breaks::None}, {210, Residues::AnyMask, Breaks::Some}, 26},
        // Primers of a few dozen positions, which the vector engine lays
        // along its rows: many ties between the two gap directions.
        {"ShortPrimerRuns", {350, Residues::Runs, Breaks::None}, {20, Residues::Runs, Breaks::None}, 27},
        {"ShortPrimerRunsWithBreaks", {340, Residues::Runs, Breaks::Some}, {21, Residues::Runs, Breaks::Some}, 28},
        {"ShortPrimerSingleBase", single(350), single(33), 29},
        {"ShortPrimerDegenerate", any(500), {40, Residues::Degenerate, Breaks::Some}, 30},
    };
    // Each mask everywhere on one side, against random masks with breaks.
    for (int mask = 1; mask <= 15; ++mask) {
        const SideShape uniform{45, Residues::OneMask, Breaks::Some, static_cast<BaseMask>(mask)};
        cases.push_back({"SequenceAllMask" + std::to_string(mask), uniform, any(52), 100u + mask});
        cases.push_back({"PrimerAllMask" + std::to_string(mask), any(38), uniform, 200u + mask});
    }
    return cases;
}

// Every length from 1 to 40 on each side against a few partners: all partial
// band heights and the short primers whose steps all start or end a band.
std::vector<FastCase> sweepCases() {
    std::vector<FastCase> cases;
    std::mt19937 rng(4242);
    std::uniform_int_distribution<int32_t> partner(1, 70);
    const Residues kinds[] = {Residues::AnyMask, Residues::SingleBase, Residues::Runs, Residues::Degenerate};
    for (int32_t length = 1; length <= 40; ++length) {
        for (int kind = 0; kind < 4; ++kind) {
            const Breaks breaks = kind % 2 == 0 ? Breaks::Some : Breaks::None;
            const SideShape side{length, kinds[kind], breaks};
            const SideShape other{partner(rng), kinds[(kind + 1) % 4], Breaks::Some};
            const std::string suffix = std::to_string(length) + "Kind" + std::to_string(kind);
            cases.push_back({"Rows" + suffix, side, other, static_cast<uint32_t>(1000 + 8 * length + kind)});
            cases.push_back({"Columns" + suffix, other, side, static_cast<uint32_t>(2000 + 8 * length + kind)});
        }
    }
    return cases;
}

std::string caseName(const ::testing::TestParamInfo<FastCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Shapes, FastAlignment, ::testing::ValuesIn(shapeCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Sweep, FastAlignment, ::testing::ValuesIn(sweepCases()), caseName);

// One scratch through pairs of very different sizes: whatever an earlier
// call left in the scratch must not reach a later result.
TEST(FastAlignmentReuse, ScratchOfEarlierCallsNeverMatters) {
    const FastCase sequence[] = {
        {"large", {1500, Residues::AnyMask, Breaks::Some}, {1700, Residues::AnyMask, Breaks::Some}, 31},
        {"small", {5, Residues::AnyMask, Breaks::Some}, {3, Residues::AnyMask, Breaks::Some}, 32},
        {"tall", {900, Residues::Runs, Breaks::None}, {20, Residues::Runs, Breaks::Some}, 33},
        {"tiny", {1, Residues::AnyMask, Breaks::Some}, {1, Residues::AnyMask, Breaks::Some}, 34},
        {"wide", {19, Residues::SingleBase, Breaks::All}, {1300, Residues::SingleBase, Breaks::None}, 35},
        {"largeAgain", {1600, Residues::Degenerate, Breaks::Some}, {1400, Residues::AnyMask, Breaks::None}, 36},
        {"smallAgain", {33, Residues::AnyMask, Breaks::Some}, {2, Residues::AnyMask, Breaks::Some}, 37},
        // Break flags of a primer broken everywhere must not reach the pairs
        // after it, with breaks in the sequence only or nowhere.
        {"primerAllBreaks", {300, Residues::SingleBase, Breaks::None}, {310, Residues::SingleBase, Breaks::All}, 38},
        {"sequenceBreaksOnly", {300, Residues::AnyMask, Breaks::Some}, {310, Residues::AnyMask, Breaks::None}, 39},
        {"noBreaks", {300, Residues::Runs, Breaks::None}, {310, Residues::Runs, Breaks::None}, 40},
    };
    for (KernelPath path : availablePaths()) {
        auto reused = std::make_unique<FastRun>();
        for (const FastCase& c : sequence) {
            SCOPED_TRACE(::testing::Message() << pathName(path) << " " << c.name);
            const std::unique_ptr<ReferenceResult> reference = referenceOf(c);
            alignToProfileWith(reference->input, reused->scratch, reused->pair, path);
            expectSameResult(reference->pair, reused->pair);
        }
    }
}

TEST(FastAlignmentDispatch, PicksTheVectorEngineWhereTheCpuHasIt) {
    const FastCase c{"dispatch", {60, Residues::AnyMask, Breaks::Some}, {50, Residues::AnyMask, Breaks::Some}, 41};
    const std::unique_ptr<ReferenceResult> reference = referenceOf(c);
    auto fast = std::make_unique<FastRun>();
    alignToProfileFast(reference->input, fast->scratch, fast->pair);
    expectSameResult(reference->pair, fast->pair);
    // Only the engine that ran grew its move store.
    EXPECT_EQ(fast->scratch.vector.bandMoves.empty(), !cpuRunsAvx2());
    EXPECT_EQ(fast->scratch.scalar.cellMoves.empty(), cpuRunsAvx2());
}

// The vector engine's bands as a wavefront on several threads against the
// same engine on one thread (every move word, every edge score) and against
// the reference pair. The runner's threshold is 0, so that small pairs take
// the wavefront too.
struct WavefrontCase {
    std::string name;
    SideShape sequence;
    SideShape primer;
    uint32_t seed;
};

void PrintTo(const WavefrontCase& c, std::ostream* os) { *os << c.name; }

// How the runner lends its threads: a pool of 4, or one thread that runs
// the items one after another (each then finds the band above done).
enum class Lending { Pool, OneThread };

ItemRunner runnerOf(Lending lending, WorkerPool& pool) {
    ItemRunner runner;
    if (lending == Lending::Pool) {
        runner.run = [&pool](int32_t count, const std::function<void(int32_t)>& body) {
            pool.run(count, [&body](int32_t item, int32_t) { body(item); });
        };
    } else {
        runner.run = [](int32_t count, const std::function<void(int32_t)>& body) {
            for (int32_t item = 0; item < count; ++item) body(item);
        };
    }
    runner.threads = 4;
    runner.minimumCells = 0;
    return runner;
}

// What the engine left in its scratch: the move words of every band (of
// `layoutRows` rows) and the edge scores of the sequence's rows and the
// primer's columns, as bits.
void expectSameFill(const FastAlignmentScratch& inOrder, const FastAlignmentScratch& wavefront, int32_t layoutRows,
                    int32_t rows, int32_t columns) {
    const size_t words = static_cast<size_t>((layoutRows - 1 + 15) / 16) * static_cast<size_t>(inOrder.vector.bandSteps);
    ASSERT_EQ(wavefront.vector.bandSteps, inOrder.vector.bandSteps);
    EXPECT_EQ(std::memcmp(wavefront.vector.bandMoves.data(), inOrder.vector.bandMoves.data(), words * sizeof(uint32_t)), 0);
    EXPECT_EQ(std::memcmp(wavefront.edges.lastColumn.data(), inOrder.edges.lastColumn.data(),
                          static_cast<size_t>(rows) * sizeof(double)),
              0);
    EXPECT_EQ(std::memcmp(wavefront.edges.lastRow.data(), inOrder.edges.lastRow.data(),
                          static_cast<size_t>(columns) * sizeof(double)),
              0);
}

class WavefrontAlignment : public ::testing::TestWithParam<WavefrontCase> {
protected:
    static void SetUpTestSuite() { pool_ = new WorkerPool(4); }
    static void TearDownTestSuite() {
        delete pool_;
        pool_ = nullptr;
    }
    static WorkerPool* pool_;
};

WorkerPool* WavefrontAlignment::pool_ = nullptr;

TEST_P(WavefrontAlignment, SameMovesScoresAndPairAsOneThread) {
    if (!cpuRunsAvx2()) GTEST_SKIP() << "the wavefront is the vector engine's, which this CPU lacks";
    const WavefrontCase& c = GetParam();
    const std::unique_ptr<ReferenceResult> reference = referenceOf({c.name, c.sequence, c.primer, c.seed});
    const AlignmentInput& input = reference->input;
    for (const KernelPath layout : {KernelPath::Avx2SequenceRows, KernelPath::Avx2SequenceColumns}) {
        SCOPED_TRACE(layout == KernelPath::Avx2SequenceRows ? "sequence along the rows" : "along the columns");
        const int32_t layoutRows =
            layout == KernelPath::Avx2SequenceRows ? input.sequence.length : input.primer.length;
        auto inOrder = std::make_unique<FastRun>();
        alignToProfileWith(input, inOrder->scratch, inOrder->pair, layout);
        expectSameResult(reference->pair, inOrder->pair);
        for (const Lending lending : {Lending::Pool, Lending::OneThread}) {
            SCOPED_TRACE(lending == Lending::Pool ? "pool of 4" : "one thread");
            // Twice on one scratch: the band counts of the first run must not
            // let the second run's bands start early.
            auto wavefront = std::make_unique<FastRun>();
            wavefront->scratch.runner = runnerOf(lending, *pool_);
            for (int run = 0; run < 2; ++run) {
                alignToProfileWith(input, wavefront->scratch, wavefront->pair, layout);
                expectSameFill(inOrder->scratch, wavefront->scratch, layoutRows, input.sequence.length,
                               input.primer.length);
                expectSameResult(reference->pair, wavefront->pair);
            }
        }
    }
}

std::vector<WavefrontCase> wavefrontCases() {
    auto any = [](int32_t length) { return SideShape{length, Residues::AnyMask, Breaks::Some}; };
    auto plain = [](int32_t length) { return SideShape{length, Residues::SingleBase, Breaks::None}; };
    auto runs = [](int32_t length) { return SideShape{length, Residues::Runs, Breaks::None}; };
    auto broken = [](int32_t length) { return SideShape{length, Residues::AnyMask, Breaks::All}; };
    // Rows 1 + 16k are whole bands; a band runs C + 14 steps in chunks of
    // 64, and its steps from C - 2 on keep the last column.
    return {
        {"TwoBands", any(33), any(40), 301},
        {"TwoBandsAndOneRow", any(34), any(41), 302},
        {"WholeBandsShortPrimer", plain(49), plain(2), 303},
        {"ShortPrimerThreeColumns", any(65), any(3), 304},
        {"PrimerOfOneBandWidth", any(64), any(16), 305},
        {"PrimerOfOneBandWidthPlusOne", any(66), any(17), 306},
        {"StepsOneChunk", any(97), plain(50), 307},
        {"StepsOneChunkPlusOne", plain(97), any(51), 308},
        {"LastColumnFromChunkEnd", any(129), any(66), 309},
        {"LastColumnPastChunkEnd", any(130), any(67), 310},
        {"LastColumnBeforeChunkEnd", any(131), any(65), 311},
        {"StepsTwoChunks", any(113), any(114), 312},
        {"PrimerShorterThanSequence", any(400), any(130), 313},
        {"PrimerLongerThanSequence", any(130), any(400), 314},
        {"PrimerMuchLonger", plain(40), any(700), 315},
        {"SequenceMuchLonger", any(700), plain(40), 316},
        {"Square", any(257), any(257), 317},
        {"SquareSingleBase", plain(300), plain(300), 318},
        {"RunsTie", runs(320), runs(310), 319},
        {"SequenceBreaksOnly", any(200), plain(210), 320},
        {"PrimerBreaksOnly", plain(210), any(200), 321},
        {"AllBreaksBoth", broken(150), broken(160), 322},
        {"DegenerateBoth", {250, Residues::Degenerate, Breaks::Some}, {260, Residues::Degenerate, Breaks::Some}, 323},
        {"Large", any(1200), any(900), 324},
    };
}

std::string wavefrontCaseName(const ::testing::TestParamInfo<WavefrontCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Shapes, WavefrontAlignment, ::testing::ValuesIn(wavefrontCases()), wavefrontCaseName);

}  // namespace
}  // namespace vorne
