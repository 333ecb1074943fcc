#include "profile/window_filter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "limits.hpp"
#include "profile/merge.hpp"
#include "profile/trim.hpp"

namespace vorne {
namespace {

// The limit for a maximum degeneracy of 3, formed as the run driver forms it.
const double LOG2_OF_3 = std::log10(3.0) / std::log10(2.0);
const double NEGATIVE_INFINITY = -std::numeric_limits<double>::infinity();
const double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

struct Side {
    std::vector<BaseMask> residues;
    std::vector<int32_t> breaks;
};

void load(const Side& side, AlignmentSide& into) {
    into.length = static_cast<int32_t>(side.residues.size());
    for (int32_t p = 0; p < into.length; ++p) {
        into.residues[p] = side.residues[static_cast<size_t>(p)];
        into.breaks[p] = side.breaks[static_cast<size_t>(p)];
    }
}

// The inputs the filter reads, and the reference kernel's scratch and pair
// for the full path of a placement.
struct Placement {
    AlignmentInput input;
    ReferenceAlignmentScratch scratch;
    AlignedPair pair;
};

Side fromLetters(const std::string& letters, const std::vector<int32_t>& flags = {}) {
    Side side;
    for (char letter : letters) side.residues.push_back(letterToMask(static_cast<uint8_t>(letter)));
    side.breaks.assign(letters.size(), 0);
    for (int32_t position : flags) side.breaks[static_cast<size_t>(position)] = 1;
    return side;
}

// Straight from the definition: some run of L cells on one diagonal, no break
// flag after its first cell on either side, whose half-bit sum is not above
// twice the limit plus the margin.
bool referenceVerdict(const Side& sequence, const Side& primer, int32_t L, double limit) {
    if (L <= 0 || std::isnan(limit)) return true;
    const int32_t R = static_cast<int32_t>(sequence.residues.size());
    const int32_t C = static_cast<int32_t>(primer.residues.size());
    const double allowed = 2.0 * limit + 0.01;
    for (int32_t i = 0; i + L <= R; ++i) {
        for (int32_t j = 0; j + L <= C; ++j) {
            int32_t sum = 0;
            int32_t k = 0;
            for (; k < L; ++k) {
                const size_t si = static_cast<size_t>(i + k);
                const size_t pj = static_cast<size_t>(j + k);
                if (k > 0 && (sequence.breaks[si] != 0 || primer.breaks[pj] != 0)) break;
                sum += static_cast<int32_t>(
                    std::floor(2.0 * degeneracyBits(static_cast<BaseMask>(sequence.residues[si] | primer.residues[pj]))));
                if (sum > allowed) break;  // the sum only grows
            }
            if (k == L) return true;
        }
    }
    return false;
}

// Align, merge and trim as a placement does; the length left.
int32_t keptLength(Placement& work, int32_t L, double limit) {
    alignToProfile(work.input, work.scratch, work.pair);
    BaseMask residues[PROFILE_CAPACITY];
    int32_t breaks[PROFILE_CAPACITY];
    int32_t length = mergeAlignedPair(work.pair.sequenceRow, work.input.sequence.breaks, work.pair.primerRow,
                                      work.input.primer.breaks, residues, breaks, work.pair.columns);
    trimToPrimerWindows(residues, breaks, length, L, limit);
    return length;
}

class WindowFilter : public ::testing::Test {
protected:

    bool filter(const Side& sequence, const Side& primer, int32_t L, double limit) {
        load(sequence, work->input.sequence);
        load(primer, work->input.primer);
        return placementMayKeepWindow(work->input, L, limit);
    }

    int32_t fullPath(const Side& sequence, const Side& primer, int32_t L, double limit) {
        load(sequence, work->input.sequence);
        load(primer, work->input.primer);
        return keptLength(*work, L, limit);
    }

    std::unique_ptr<Placement> work = std::make_unique<Placement>();
    std::mt19937 random{20240611};

    int32_t uniform(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random); }

    // Single bases, or any of the fifteen masks.
    BaseMask randomMask(bool degenerate) {
        return degenerate ? static_cast<BaseMask>(uniform(1, 15)) : static_cast<BaseMask>(1 << uniform(0, 3));
    }

    Side randomSide(int32_t length, bool degenerate, double breakRate) {
        Side side;
        for (int32_t p = 0; p < length; ++p) {
            side.residues.push_back(randomMask(degenerate));
            side.breaks.push_back(chance(breakRate) ? 1 : 0);
        }
        return side;
    }

    // Substitutions, insertions and deletions at the given rate per position.
    Side mutatedCopy(const Side& original, double rate, bool degenerate, int32_t maxLength) {
        Side copy;
        for (size_t p = 0; p < original.residues.size(); ++p) {
            if (chance(rate / 3)) continue;
            if (chance(rate / 3)) {
                copy.residues.push_back(randomMask(degenerate));
                copy.breaks.push_back(0);
            }
            copy.residues.push_back(chance(rate / 3) ? randomMask(degenerate) : original.residues[p]);
            copy.breaks.push_back(original.breaks[p]);
        }
        if (copy.residues.empty()) copy = randomSide(1, degenerate, 0.0);
        copy.residues.resize(std::min(copy.residues.size(), static_cast<size_t>(maxLength)));
        copy.breaks.resize(copy.residues.size());
        return copy;
    }
};

TEST_F(WindowFilter, AgreesWithDiagonalRunsCheckedOneByOne) {
    const double limits[] = {0.0, 1.0, LOG2_OF_3, 8.0, 8.5, NEGATIVE_INFINITY, NOT_A_NUMBER};
    int32_t verdicts[2] = {0, 0};
    for (int32_t round = 0; round < 400; ++round) {
        const bool degenerate = chance(0.5);
        const double breakRate = std::vector<double>{0.0, 0.02, 0.2}[static_cast<size_t>(uniform(0, 2))];
        const int32_t L = uniform(1, 40);
        // Short pairs often, long ones now and then.
        const int32_t maxLength = chance(0.2) ? 300 : 60;
        const Side primer = randomSide(uniform(1, maxLength), degenerate, breakRate);
        const Side sequence = chance(0.5) ? mutatedCopy(primer, 0.1, degenerate, 300)
                                          : randomSide(uniform(1, maxLength), degenerate, breakRate);
        for (double limit : limits) {
            const bool expected = referenceVerdict(sequence, primer, L, limit);
            ASSERT_EQ(filter(sequence, primer, L, limit), expected)
                << "round " << round << " lengths " << sequence.residues.size() << " x " << primer.residues.size()
                << " L " << L << " limit " << limit;
            ++verdicts[expected ? 1 : 0];
        }
    }
    // Both answers were exercised.
    EXPECT_GT(verdicts[0], 100);
    EXPECT_GT(verdicts[1], 100);
}

// Whatever path the alignment takes, a false verdict means trimming keeps
// nothing.
TEST_F(WindowFilter, NeverRejectsAPlacementThatKeepsAWindow) {
    const int32_t windowLengths[] = {1, 3, 8, 15, 20, 30};
    const double limits[] = {0.0, 1.0, LOG2_OF_3, 2.0, 3.0, 4.5, 8.0, 12.0};
    int32_t rejected = 0;
    int32_t kept = 0;
    for (int32_t round = 0; round < 150; ++round) {
        // Primers carry degenerate codes and break flags from earlier merges.
        const Side primer = randomSide(uniform(1, 200), chance(0.5), chance(0.5) ? 0.0 : 0.05);
        const Side sequence = chance(0.7) ? mutatedCopy(primer, uniform(0, 4) * 0.05, false, 250)
                                          : randomSide(uniform(1, 200), false, 0.0);
        load(sequence, work->input.sequence);
        load(primer, work->input.primer);
        alignToProfile(work->input, work->scratch, work->pair);
        BaseMask merged[PROFILE_CAPACITY];
        int32_t mergedBreaks[PROFILE_CAPACITY];
        const int32_t mergedLength =
            mergeAlignedPair(work->pair.sequenceRow, work->input.sequence.breaks, work->pair.primerRow,
                             work->input.primer.breaks, merged, mergedBreaks, work->pair.columns);
        for (int32_t L : windowLengths) {
            for (double limit : limits) {
                BaseMask residues[PROFILE_CAPACITY];
                int32_t breaks[PROFILE_CAPACITY];
                std::copy(merged, merged + mergedLength, residues);
                std::copy(mergedBreaks, mergedBreaks + mergedLength, breaks);
                int32_t length = mergedLength;
                trimToPrimerWindows(residues, breaks, length, L, limit);
                const bool mayKeep = placementMayKeepWindow(work->input, L, limit);
                if (length > 0) {
                    ++kept;
                    ASSERT_TRUE(mayKeep) << "round " << round << " L " << L << " limit " << limit << " kept "
                                         << length;
                }
                if (!mayKeep) ++rejected;
            }
        }
    }
    EXPECT_GT(rejected, 500);
    EXPECT_GT(kept, 500);
}

TEST_F(WindowFilter, RejectsUnrelatedSequencesAndKeepsACopy) {
    for (int32_t round = 0; round < 10; ++round) {
        const Side primer = randomSide(600, false, 0.0);
        const Side unrelated = randomSide(600, false, 0.0);
        EXPECT_FALSE(filter(unrelated, primer, 20, 0.0));
        EXPECT_TRUE(filter(primer, primer, 20, 0.0));
        // The copy's run lies far from the start of both sides.
        Side shifted = unrelated;
        shifted.residues.insert(shifted.residues.end(), primer.residues.begin() + 500, primer.residues.begin() + 520);
        shifted.breaks.resize(shifted.residues.size(), 0);
        EXPECT_TRUE(filter(shifted, primer, 20, 0.0));
    }
}

// The longest window: every half-bit sum up to 4 per cell over 2000 cells.
TEST_F(WindowFilter, SumsOfTheLongestWindowStayExact) {
    const std::string allN(MAX_SEQUENCE_LENGTH, 'n');
    std::string oneMatch = allN;
    oneMatch[1234] = 'a';
    const Side primer = fromLetters(allN);
    // n against n is 4 half-bits a cell, 8000 in all; a against a is 0.
    EXPECT_TRUE(filter(fromLetters(allN), primer, MAX_SEQUENCE_LENGTH, 4000.0));
    EXPECT_FALSE(filter(fromLetters(allN), primer, MAX_SEQUENCE_LENGTH, 3999.99));
    EXPECT_TRUE(filter(fromLetters(oneMatch), fromLetters(oneMatch), MAX_SEQUENCE_LENGTH, 3998.0));
    EXPECT_FALSE(filter(fromLetters(oneMatch), fromLetters(oneMatch), MAX_SEQUENCE_LENGTH, 3997.99));
}

struct EdgeCase {
    const char* name;
    std::string sequence;
    std::vector<int32_t> sequenceFlags;
    std::string primer;
    std::vector<int32_t> primerFlags;
    int32_t primerLengthParam;
    double limit;
    bool mayKeep;
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class WindowFilterEdges : public WindowFilter, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(WindowFilterEdges, GivesVerdictAndFullPathAgrees) {
    const EdgeCase& c = GetParam();
    const Side sequence = fromLetters(c.sequence, c.sequenceFlags);
    const Side primer = fromLetters(c.primer, c.primerFlags);
    EXPECT_EQ(filter(sequence, primer, c.primerLengthParam, c.limit), c.mayKeep);
    if (!c.mayKeep) {
        EXPECT_EQ(fullPath(sequence, primer, c.primerLengthParam, c.limit), 0);
    }
}

const double INFINITE_LIMIT = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowFilterEdges,
    ::testing::Values(
        EdgeCase{"SequenceShorterThanWindow", "acg", {}, "acgtacgt", {}, 4, INFINITE_LIMIT, false},
        EdgeCase{"PrimerShorterThanWindow", "acgtacgt", {}, "acg", {}, 4, INFINITE_LIMIT, false},
        EdgeCase{"BothOfWindowLength", "acgt", {}, "acgt", {}, 4, 0.0, true},
        EdgeCase{"ZeroWindowNeverFilters", "a", {}, "c", {}, 0, NEGATIVE_INFINITY, true},
        EdgeCase{"NegativeWindowNeverFilters", "a", {}, "c", {}, -3, 0.0, true},
        EdgeCase{"SingleCellMatch", "a", {}, "a", {}, 1, 0.0, true},
        EdgeCase{"SingleCellMismatch", "a", {}, "c", {}, 1, 0.0, false},
        EdgeCase{"SingleCellMismatchWithinOneBit", "a", {}, "c", {}, 1, 1.0, true},
        EdgeCase{"SingleCellOfThreeBasesOverOneBit", "a", {}, "y", {}, 1, 1.0, false},
        EdgeCase{"OneRowWindowOne", "g", {}, "acgt", {}, 1, 0.0, true},
        EdgeCase{"OneColumnWindowOne", "tttc", {}, "c", {}, 1, 0.0, true},
        EdgeCase{"OneColumnNoMatch", "tttc", {}, "g", {}, 1, 0.0, false},
        EdgeCase{"ExactMatchesOnlyAtLimitZero", "acgtacgt", {}, "acgaacgt", {}, 4, 0.0, true},
        EdgeCase{"OneMismatchInEveryRunAtLimitZero", "acgtacgt", {}, "acgaacga", {}, 5, 0.0, false},
        EdgeCase{"DegenerateCodeCoversTheBase", "acgtacgt", {}, "acgnacgt", {}, 8, 2.0, true},
        EdgeCase{"DegenerateCodeOverTheLimit", "acgtacgt", {}, "acgnacgt", {}, 8, 1.9, false},
        EdgeCase{"SequenceFlagInsideEveryRun", "acgtacgt", {4}, "acgtacgt", {}, 5, INFINITE_LIMIT, false},
        EdgeCase{"PrimerFlagInsideEveryRun", "acgtacgt", {}, "acgtacgt", {3}, 6, INFINITE_LIMIT, false},
        EdgeCase{"FlagAtTheRunsFirstCell", "acgtacgt", {4}, "acgtacgt", {4}, 4, 0.0, true},
        EdgeCase{"InfiniteLimitUnbrokenRun", "acgt", {}, "tgca", {}, 4, INFINITE_LIMIT, true},
        EdgeCase{"NegativeInfiniteLimit", "acgt", {}, "acgt", {}, 1, NEGATIVE_INFINITY, false},
        EdgeCase{"NegativeLimit", "acgt", {}, "acgt", {}, 1, -0.5, false},
        EdgeCase{"NotANumberNeverFilters", "acgt", {}, "tgca", {}, 4, NOT_A_NUMBER, true}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorne
