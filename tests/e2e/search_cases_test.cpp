// Small search cases through the real binary, each report worked out by hand.
//
// Rules used throughout (columns written sequence/primer):
// - Scores: a column scores 2 for two equal single bases, 1 for two different
//   single bases or a base inside a two-base code, 0.415 against a three-base
//   code; a gap costs 10. A profile scores 2, 1, 0.415 or 0 per position by
//   its number of bases, minus 10 per break flag.
// - End cell: the corner unless a cell of the last column, then of the last
//   row, is strictly better. An alignment ending elsewhere than the corner
//   that uses m two-residue columns scores at most 2m, and any gap costs 10,
//   so a gapless overlap that beats 2m for every shorter overlap is chosen.
// - With d_max 1 (0 bits) a merged position survives only inside a window of
//   l_min positions that are equal single bases on both sides with no break
//   after the window's first position; two sides that share no such word of
//   l_min letters can never merge, whatever the alignment.
// - Search: sequences in file order, each tried in primers 0, 1, ... and then
//   in a new primer; a placement that reaches as many primers as the best so
//   far leaves the depth; the bound entry of (sequences placed, primers) is
//   set by the first path there and prunes a later one (leaving the depth)
//   unless its score s satisfies s >= 1001 * b (b > 0), s >= 999 * |b|
//   (b < 0) or s >= 0 (b = 0).

#include <gtest/gtest.h>

#include <string>

#include "e2e/run_binary.hpp"

namespace {

using vorne_test::TempDir;

// Runs the binary on the FASTA text and returns the report without the time.
std::string report(const std::string& fasta, int lMin, int dMax) {
    TempDir dir;
    vorne_test::writeFile(dir / "in.fa", fasta);
    const vorne_test::RunResult run = vorne_test::runBinary(
        {(dir / "in.fa").string(), std::to_string(lMin), std::to_string(dMax), (dir / "out.txt").string()}, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.standardError, "");
    const std::string written = vorne_test::readFile(dir / "out.txt");
    const std::string time = written.substr(written.rfind('\n') + 1);
    EXPECT_FALSE(time.empty());
    EXPECT_EQ(time.find_first_not_of("0123456789"), std::string::npos) << written;
    return vorne_test::withoutTime(written);
}

// l_min 4, d_max 2 (1 bit).
// acgtacga into ttacgtacgt: the overlap at offset 2 ends at the corner with
//   7 matches and a/t, 15; the last column's other cells hold at most 7
//   columns (14), the last row's cells at columns 7 and 8 are all mismatches
//   (8) and the others hold at most 7 columns. Merged a c g t a c g w (w = a|t,
//   the tt overhang dropped); every window holds at most the w (1 bit), so
//   all survive: primer acgtacgw, score 15, path score 20 - 20 + 15 = 15.
// agctacgt into acgtacgw: gapless a/a g/c c/g t/t a/a c/c g/g t/w = 13; the
//   last column's 7-column cell scores 7.415 (g/w is d, 0.415), the last row's
//   8, and 6 columns reach at most 12. Merged a s s t a c g w (s = g|c).
//   Windows: asst 2, ssta 2 (rejected), stac 1, tacg 0, acgw 1: positions 0
//   and 1 are deleted and the new first position is flagged: stacgw, 100000,
//   score 1 + 8 + 1 - 10 = 0.
// One primer after the first fit: recorded; every other path starts with two
// primers at depth 1 and stops there.
TEST(SearchCasesTest, SeveralSequencesFormOnePrimer) {
    EXPECT_EQ(report(">s0\nttacgtacgt\n>s1\nacgtacga\n>s2\nagctacgt\n", 4, 2),
              ">primer0001\nstacgw\n100000\n");
}

// l_min 3, d_max 1. The words of three letters: acgtt has acg cgt gtt, acctt
// has acc cct ctt, tgcaa has tgc gca caa; no two sequences share one, so
// every placement into an existing primer is trimmed to nothing. The only
// assignment is three primers, not fewer than the three sequences, so nothing
// is recorded and the report holds the inputs, unflagged.
TEST(SearchCasesTest, NoMergeLeavesEverySequenceItsOwnPrimer) {
    EXPECT_EQ(report(">s0\nacgtt\n>s1\nacctt\n>s2\ntgcaa\n", 3, 1),
              ">primer0001\nacgtt\n00000\n>primer0002\nacctt\n00000\n>primer0003\ntgcaa\n00000\n");
}

// gcgcgcgc into acacacac, l_min 4: the gapless overlap scores 4 * 1 + 4 * 2 =
// 12; the 7-column overlaps are all mismatches (7), 6 columns reach 9, fewer
// columns less. Merged r c r c r c r c (r = g|a): every window holds two r,
// 2 bits.
// - d_max 2 (1 bit): no window survives, the placement is refused, and two
//   primers are as many as the sequences: the inputs stay.
// - d_max 4 (2 bits): every window survives, one primer rcrcrcrc.
TEST(SearchCasesTest, MergeTrimmedToNothingKeepsTheInputs) {
    const std::string fasta = ">s0\nacacacac\n>s1\ngcgcgcgc\n";
    EXPECT_EQ(report(fasta, 4, 2), ">primer0001\nacacacac\n00000000\n>primer0002\ngcgcgcgc\n00000000\n");
    EXPECT_EQ(report(fasta, 4, 4), ">primer0001\nrcrcrcrc\n00000000\n");
}

// l_min 3, d_max 1. S0 = atcgcatgctca, S1 = ttcgaatggtca (words in common:
// tcg, atg, tca), S2 = cga (a word of S1 only), S3 = gca (of S0 only),
// S4 = aat (of S1 only).
// S1 into S0: gapless, mismatches t/a at 0, a/c at 4, g/c at 8: 21 points;
//   both 11-column overlaps have a mismatch (at most 21, no strict gain), so
//   the corner stays. Merged w t c g m a t g s t c a; the windows at 1, 5 and
//   9 survive and positions 0, 4, 8 go, each flagging its successor:
//   A = tcgatgtca, flags 100100100, score 18 - 30 = -12.
// First fit:
//   depth 0  S0 new                                  1 primer,  s = 24
//   depth 1  S1 into S0 -> A                         1 primer,  s = -12
//   depth 2  cga into A: A spells cga at 1..3, but 3 is flagged: refused;
//            new                                     2 primers, s = -6
//   depth 3  gca fits neither A nor cga; new         3 primers, s = 0
//   depth 4  aat fits none; new                      4 primers, s = 6
//            4 < 5: recorded.
// Back at depth 1, S1 as a new primer: 2 primers, s = 48 (entry unset).
//   depth 2  cga into S0: refused (no cga); into S1 (ends at S1[4], cga,
//            6): 2 primers, s = 48 - 24 + 6 = 30. The entry (3 sequences,
//            2 primers) is -6: 6 * 1000 - 6 = 5994 > 30, pruned. The depth is
//            left: cga as a new primer (3 primers, an unset entry) is not
//            tried.
// Back at depth 1 all candidates are tried; the search ends with the first
// fit's four primers.
// A search that tried every remaining candidate would go on from cga in S1
// (gca into S0 -> gca, aat as a new primer: 3 primers), and cga as a new
// primer would also end with 3: gca into S0 -> gca (s = 36 against the entry
// 0 of the first fit: on), aat into S1 -> aat (3 primers, unset entry).
TEST(SearchCasesTest, PruneLeavesTheNewPrimerCandidateUntried) {
    EXPECT_EQ(report(">s0\natcgcatgctca\n>s1\nttcgaatggtca\n>s2\ncga\n>s3\ngca\n>s4\naat\n", 3, 1),
              ">primer0001\ntcgatgtca\n100100100\n>primer0002\ncga\n000\n"
              ">primer0003\ngca\n000\n>primer0004\naat\n000\n");
}

// l_min 3, d_max 1. S0 = cgtatcag, S1 = agtagcag (common words gta, cag),
// S2 = tagc (its words tag and agc occur in S1 only), S3 = tatc (tat and atc
// occur in S0 only).
// S1 into S0: gapless, mismatches a/c at 0 and g/t at 4: 14 points, which no
//   7-column overlap exceeds. Merged m g t a k c a g; windows at 1 and 5
//   survive, positions 0 and 4 go: A = gtacag, flags 100100, score -8.
//   Its admissible words are gta and cag only.
// First fit:
//   depth 0  S0 new                                  1 primer,  s = 16
//   depth 1  S1 into S0 -> A                         1 primer,  s = -8
//   depth 2  tagc fits not A; new                    2 primers, s = 0
//   depth 3  tatc fits neither A nor tagc; new       3 primers, s = 8
//            3 < 4: recorded.
// Back at depth 1, S1 as a new primer: 2 primers, s = 32 (entry unset).
//   depth 2  tagc into S0: refused; into S1: tagc ends at S1[5] with 8, the
//            most four rows can score, S1's ag overhangs: tagc, 8.
//            2 primers, s = 32 - 16 + 8 = 24. The entry (3 sequences,
//            2 primers) holds the first fit's 0, and 0 > 24 fails: on. (Had
//            the first fit's score there been any b > 0, this path would have
//            needed 1001 * b.)
//   depth 3  tatc into S0: ends at S0[5] with 8: tatc, 2 primers, s = 16,
//            unset entry: recorded, 2 < 3.
// Every later placement reaches two primers and stops.
TEST(SearchCasesTest, BetterSolutionFoundAfterSteppingBack) {
    EXPECT_EQ(report(">s0\ncgtatcag\n>s1\nagtagcag\n>s2\ntagc\n>s3\ntatc\n", 3, 1),
              ">primer0001\ntatc\n0000\n>primer0002\ntagc\n0000\n");
}

}  // namespace
