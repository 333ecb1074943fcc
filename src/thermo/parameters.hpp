// Nearest-neighbour terms of the thermodynamic alignment (src/thermo/): the
// published parameters, each structure element's term as a function of the
// bases it touches, and tables of those terms' free energies at 37 C for the
// alignment, indexed by exact bases or by base sets (the mask-level bound).
//
// A term is its enthalpy (kcal/mol) and its free energy at 37 C in whole
// cal/mol; its entropy is derived from the two, so that every structure's
// deltaG37 is exactly the integer sum the alignment minimises (and a base
// set's term, the least of its bases' terms, is exactly a lower bound). The
// rounding moves an entropy by at most 0.0017 cal/(K mol).
#pragma once

#include <cstdint>
#include <optional>

namespace vorne::thermo {

// Bases 0..3 (a c g t); NO_BASE beyond either end of a strand.
inline constexpr int NO_BASE = 4;
inline constexpr int MAX_OLIGO = 60;
// Unpaired bases of a bulge or an internal loop (both sides), and of a
// hairpin loop, at most.
inline constexpr int MAX_LOOP = 30;
inline constexpr int MIN_HAIRPIN_LOOP = 3;
inline constexpr double REFERENCE_KELVIN = 310.15;
// "Impossible" in the integer tables: three of them still add up in int32.
inline constexpr int32_t INF_G = 1 << 28;

struct Term {
    double enthalpy = 0.0;  // kcal/mol
    int32_t g37 = 0;        // cal/mol at 37 C
};

inline bool watsonCrick(int x, int y) { return x < 4 && y < 4 && x + y == 3; }

// The elements of four bases: a step from pair (a1, b1) to the next pair or
// mismatch (a2, b2), a1 a2 read 5'->3' on the top strand, b1 b2 the bases
// opposite them on the bottom strand (read 3'->5'). A step read from the
// other strand is the same step: (a1, a2, b1, b2) ~ (b2, b1, a2, a1).
enum class StepKind : int {
    Stack,            // two Watson-Crick pairs (SantaLucia 1998)
    Mismatch,         // (a1, b1) Watson-Crick, (a2, b2) a single internal mismatch
    Tandem,           // two mismatches in a row (tandem G.T, Allawi & SantaLucia 1997)
    End,              // (a1, b1) ends a helix; a2, b2 the bases beyond it or NO_BASE:
                      // terminal mismatch, a dangling end or nothing
    LoopMismatch,     // (a1, b1) closes an internal loop whose first bases are a2, b2
    HairpinMismatch,  // (a1, b1) closes a hairpin loop of more than 3 bases
};
inline constexpr int STEP_KINDS = 6;

std::optional<Term> stepTerm(StepKind kind, int a1, int a2, int b1, int b2);
// Per helix end, by its terminal pair (a, b); nullopt unless Watson-Crick.
std::optional<Term> initiationTerm(int a, int b);
// Terminal A.T penalty: next to a bulge of more than one base, a triloop,
// and at the open end of a hairpin stem.
std::optional<Term> terminalAtTerm(int a, int b);
// Loop initiation by the number of unpaired bases (SantaLucia & Hicks 2004),
// purely entropic. internalLoop takes both sides' counts (the asymmetry
// term) and is for loops other than 1x1 (a mismatch, two Mismatch steps).
Term bulgeLoop(int length);
Term internalLoop(int top, int bottom);
Term hairpinLoop(int length);

// Free energies at 37 C (cal/mol) of every term by symbol: R = 5 for bases
// (0..3, NO_BASE), R = 16 for base sets as masks (bit k for base k, 0 for
// NO_BASE), where each entry is the least over the set's bases (INF_G where
// no base combination makes the element).
template <int R>
struct TermTables {
    static constexpr int R2 = R * R;
    static constexpr int R4 = R2 * R2;
    int32_t pair[R2];        // 0 where x and y can pair, INF_G otherwise
    int32_t initiation[R2];  // by the pair's symbols
    int32_t terminalAt[R2];
    int32_t step[STEP_KINDS][R4];
    int32_t bulge[MAX_LOOP + 1];
    int32_t internal[MAX_LOOP + 1][MAX_LOOP + 1];
    int32_t hairpin[MAX_LOOP + 1];

    static constexpr int index2(int x, int y) { return x * R + y; }
    static constexpr int index4(int a1, int a2, int b1, int b2) { return ((a1 * R + a2) * R + b1) * R + b2; }
    int32_t stepG(StepKind kind, int a1, int a2, int b1, int b2) const {
        return step[static_cast<int>(kind)][index4(a1, a2, b1, b2)];
    }
};

const TermTables<5>& baseTables();
const TermTables<16>& maskTables();

// The bases a symbol stands for (bit k for base k) and whether it stands
// for NO_BASE.
inline int symbolBases(int symbol, int radix) {
    if (radix == 5) return symbol == NO_BASE ? 0 : 1 << symbol;
    return symbol;
}

// A term of base sets, evaluated as the tables do: the least free energy
// over the sets' bases (the first such combination), with its enthalpy.
std::optional<Term> stepTermOnSets(StepKind kind, int a1, int a2, int b1, int b2);
std::optional<Term> initiationTermOnSets(int a, int b);
std::optional<Term> terminalAtTermOnSets(int a, int b);

}  // namespace vorne::thermo
