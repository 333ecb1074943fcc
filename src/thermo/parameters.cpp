#include "thermo/parameters.hpp"

#include <cmath>

#include "oligos/nearest_neighbour.hpp"

namespace vorne::thermo {

namespace {

constexpr double KCAL_R = GAS_CONSTANT / 1000.0;  // kcal/(K mol)

int baseCode(char letter) {
    switch (letter) {
        case 'A':
            return 0;
        case 'C':
            return 1;
        case 'G':
            return 2;
        default:
            return 3;
    }
}

// A published step: top 5'-XY-3' over bottom 3'-X'Y'-5' written "XY/X'Y'",
// enthalpy kcal/mol, entropy cal/(K mol), 1 M NaCl.
struct StepEntry {
    const char* key;
    double enthalpy;
    double entropy;
};

// Single internal mismatches next to a Watson-Crick pair, the pair first:
// G.T Allawi & SantaLucia 1997 (Biochemistry 36:10581), G.A Allawi &
// SantaLucia 1998 (Biochemistry 37:2170), C.T Allawi & SantaLucia 1998 (NAR
// 26:2694), A.C Allawi & SantaLucia 1998 (Biochemistry 37:9435), A.A, C.C,
// G.G, T.T Peyret et al. 1999 (Biochemistry 38:3468); as compiled in
// SantaLucia & Hicks 2004 (Annu Rev Biophys Biomol Struct 33:415).
constexpr StepEntry MISMATCHES[] = {
    {"AG/TT", 1.0, 0.9},    {"AT/TG", -2.5, -8.3},  {"CG/GT", -4.1, -11.7}, {"CT/GG", -2.8, -8.0},
    {"GG/CT", 3.3, 10.4},   {"GT/CG", -4.4, -12.3}, {"TG/AT", -0.1, -1.7},  {"TT/AG", -1.3, -5.3},
    {"AA/TG", -0.6, -2.3},  {"AG/TA", -0.7, -2.3},  {"CA/GG", -0.7, -2.3},  {"CG/GA", -4.0, -13.2},
    {"GA/CG", -0.6, -1.0},  {"GG/CA", 0.5, 3.2},    {"TA/AG", 0.7, 0.7},    {"TG/AA", 3.0, 7.4},
    {"AC/TT", 0.7, 0.2},    {"AT/TC", -1.2, -6.2},  {"CC/GT", -0.8, -4.5},  {"CT/GC", -1.5, -6.1},
    {"GC/CT", 2.3, 5.4},    {"GT/CC", 5.2, 13.5},   {"TC/AT", 1.2, 0.7},    {"TT/AC", 1.0, 0.7},
    {"AA/TC", 2.3, 4.6},    {"AC/TA", 5.3, 14.6},   {"CA/GC", 1.9, 3.7},    {"CC/GA", 0.6, -0.6},
    {"GA/CC", 5.2, 14.2},   {"GC/CA", -0.7, -3.8},  {"TA/AC", 3.4, 8.0},    {"TC/AA", 7.6, 20.2},
    {"AA/TA", 1.2, 1.7},    {"CA/GA", -0.9, -4.2},  {"GA/CA", -2.9, -9.8},  {"TA/AA", 4.7, 12.9},
    {"AC/TC", 0.0, -4.4},   {"CC/GC", -1.5, -7.2},  {"GC/CC", 3.6, 8.9},    {"TC/AC", 6.1, 16.4},
    {"AG/TG", -3.1, -9.5},  {"CG/GG", -4.9, -15.3}, {"GG/CG", -6.0, -15.8}, {"TG/AG", 1.6, 3.6},
    {"AT/TT", -2.7, -10.8}, {"CT/GT", -5.0, -15.8}, {"GT/CT", -2.2, -8.4},  {"TT/AT", 0.2, -1.5},
};

// Tandem G.T mismatches (Allawi & SantaLucia 1997).
constexpr StepEntry TANDEMS[] = {
    {"GG/TT", 5.8, 16.3},
    {"GT/TG", 4.1, 9.5},
    {"TG/GT", -1.4, -6.2},
};

// Terminal mismatches, the pair first (SantaLucia & Peyret 2001, WO
// 01/94611, as used by SantaLucia & Hicks 2004 for terminal and hairpin
// mismatches). GG/CG as transcribed there (-0.7, -19.2) would destabilise by
// 5.3 kcal/mol where every other terminal mismatch stabilises; the internal
// mismatch of the same step stands in for it.
constexpr StepEntry TERMINAL_MISMATCHES[] = {
    {"AA/TA", -3.1, -7.8},  {"TA/AA", -2.5, -6.3},  {"CA/GA", -4.3, -10.7}, {"GA/CA", -8.0, -22.5},
    {"AC/TC", -0.1, 0.5},   {"TC/AC", -0.7, -1.3},  {"CC/GC", -2.1, -5.1},  {"GC/CC", -3.9, -10.6},
    {"AG/TG", -1.1, -2.1},  {"TG/AG", -1.1, -2.7},  {"CG/GG", -3.8, -9.5},  {"GG/CG", -6.0, -15.8},
    {"AT/TT", -2.4, -6.5},  {"TT/AT", -3.2, -8.9},  {"CT/GT", -6.1, -16.9}, {"GT/CT", -7.4, -21.2},
    {"AA/TC", -1.6, -4.0},  {"AC/TA", -1.8, -3.8},  {"CA/GC", -2.6, -5.9},  {"CC/GA", -2.7, -6.0},
    {"GA/CC", -5.0, -13.8}, {"GC/CA", -3.2, -7.1},  {"TA/AC", -2.3, -5.9},  {"TC/AA", -2.7, -7.0},
    {"AC/TT", -0.9, -1.7},  {"AT/TC", -2.3, -6.3},  {"CC/GT", -3.2, -8.0},  {"CT/GC", -3.9, -10.6},
    {"GC/CT", -4.9, -13.5}, {"GT/CC", -3.0, -7.8},  {"TC/AT", -2.5, -6.3},  {"TT/AC", -0.7, -1.2},
    {"AA/TG", -1.9, -4.4},  {"AG/TA", -2.5, -5.9},  {"CA/GG", -3.9, -9.6},  {"CG/GA", -6.0, -15.5},
    {"GA/CG", -4.3, -11.1}, {"GG/CA", -4.6, -11.4}, {"TA/AG", -2.0, -4.7},  {"TG/AA", -2.4, -5.8},
    {"AG/TT", -3.2, -8.7},  {"AT/TG", -3.5, -9.4},  {"CG/GT", -3.8, -9.0},  {"CT/GG", -6.6, -18.7},
    {"GG/CT", -5.7, -15.9}, {"GT/CG", -5.9, -16.1}, {"TG/AT", -3.9, -10.5}, {"TT/AG", -3.6, -9.8},
};

// Dangling ends (Bommarito et al. 2000, NAR 28:1929), [dangling base X][the
// paired base Y on the same strand], Y's partner its complement.
struct Pair {
    double enthalpy;
    double entropy;
};
// X 5' of Y.
constexpr Pair DANGLING_5[4][4] = {
    // Y = a           c              g              t
    {{0.2, 2.3}, {-6.3, -17.1}, {-3.7, -10.0}, {-2.9, -7.6}},   // X = a
    {{0.6, 3.3}, {-4.4, -12.6}, {-4.0, -11.9}, {-4.1, -13.0}},  // X = c
    {{-1.1, -1.6}, {-5.1, -14.0}, {-3.9, -10.9}, {-4.2, -15.0}},  // X = g
    {{-6.9, -20.0}, {-4.0, -10.9}, {-4.9, -13.8}, {-0.2, -0.5}},  // X = t
};
// X 3' of Y.
constexpr Pair DANGLING_3[4][4] = {
    // Y = a           c              g              t
    {{-0.5, -1.1}, {-5.9, -16.5}, {-2.1, -3.9}, {-0.7, -0.8}},  // X = a
    {{4.7, 14.2}, {-2.6, -7.4}, {-0.2, -0.1}, {4.4, 14.9}},     // X = c
    {{-4.1, -13.1}, {-3.2, -10.4}, {-3.9, -11.2}, {-1.6, -3.6}},  // X = g
    {{-3.8, -12.6}, {-5.2, -15.0}, {-4.4, -13.1}, {2.9, 10.4}},   // X = t
};

// Loop initiation free energies at 37 C, kcal/mol, by the number of
// unpaired bases (SantaLucia & Hicks 2004, Table 4); 0 where not tabulated.
constexpr double INTERNAL_G[31] = {0,   0, 0,   3.2, 3.6, 4.0, 4.4, 4.6, 4.8, 4.9, 4.9, 0, 5.2, 0, 5.4, 0,
                                   5.6, 0, 5.8, 0,   5.9, 0,   0,   0,   0,   6.3, 0,   0, 0,   0, 6.6};
constexpr double BULGE_G[31] = {0,   4.0, 2.9, 3.1, 3.2, 3.3, 3.5, 3.7, 3.9, 4.1, 4.3, 0, 4.5, 0, 4.8, 0,
                                5.0, 0,   5.2, 0,   5.3, 0,   0,   0,   0,   5.6, 0,   0, 0,   0, 5.9};
constexpr double HAIRPIN_G[31] = {0,   0, 0,   3.5, 3.5, 3.3, 4.0, 4.2, 4.3, 4.5, 4.6, 0, 5.0, 0, 5.1, 0,
                                  5.3, 0, 5.5, 0,   5.7, 0,   0,   0,   0,   6.1, 0,   0, 0,   0, 6.3};
// Between tabulated lengths the loop's entropy grows as SantaLucia & Hicks
// extrapolate beyond them: + 2.44 R T ln(n / x) from the nearest tabulated x
// below n.
double loopG(const double (&table)[31], int length) {
    int tabulated = length;
    while (table[tabulated] == 0.0) --tabulated;
    return table[tabulated] + 2.44 * KCAL_R * REFERENCE_KELVIN * std::log(static_cast<double>(length) / tabulated);
}

// Asymmetry of an internal loop, per base of difference between its sides
// (SantaLucia & Hicks 2004).
constexpr double INTERNAL_ASYMMETRY_G = 0.3;

int32_t roundG(double kcal) { return static_cast<int32_t>(std::lround(kcal * 1000.0)); }

Term makeTerm(double enthalpy, double entropy) {
    return {enthalpy, roundG(enthalpy - REFERENCE_KELVIN * entropy / 1000.0)};
}
Term entropic(double g37) { return {0.0, roundG(g37)}; }

// The published steps, both readings of each, by index4 over bases.
struct StepTable {
    bool known[256] = {};
    Term term[256];
    void add(const StepEntry& entry) {
        const int a1 = baseCode(entry.key[0]), a2 = baseCode(entry.key[1]);
        const int b1 = baseCode(entry.key[3]), b2 = baseCode(entry.key[4]);
        const Term t = makeTerm(entry.enthalpy, entry.entropy);
        for (const int index : {((a1 * 4 + a2) * 4 + b1) * 4 + b2, ((b2 * 4 + b1) * 4 + a2) * 4 + a1}) {
            known[index] = true;
            term[index] = t;
        }
    }
    std::optional<Term> find(int a1, int a2, int b1, int b2) const {
        const int index = ((a1 * 4 + a2) * 4 + b1) * 4 + b2;
        if (!known[index]) return std::nullopt;
        return term[index];
    }
};

struct PublishedSteps {
    StepTable mismatches, tandems, terminalMismatches;
    PublishedSteps() {
        for (const StepEntry& e : MISMATCHES) mismatches.add(e);
        for (const StepEntry& e : TANDEMS) tandems.add(e);
        for (const StepEntry& e : TERMINAL_MISMATCHES) terminalMismatches.add(e);
    }
};

const PublishedSteps& publishedSteps() {
    static const PublishedSteps steps;
    return steps;
}

bool isBase(int x) { return x >= 0 && x < 4; }

// A helix end's stacking on the bases beyond it: the terminal mismatch
// when both strands go on, a dangling end when one does. Unpaired
// complementary bases beyond the end get nothing.
std::optional<Term> endStacking(int a1, int a2, int b1, int b2) {
    if (!watsonCrick(a1, b1)) return std::nullopt;
    if (!isBase(a2) && !isBase(b2)) return Term{};
    if (!isBase(a2)) {
        const Pair& d = DANGLING_5[b2][b1];  // b2 is 5' of b1 on the bottom strand
        return makeTerm(d.enthalpy, d.entropy);
    }
    if (!isBase(b2)) {
        const Pair& d = DANGLING_3[a2][a1];  // a2 is 3' of a1 on the top strand
        return makeTerm(d.enthalpy, d.entropy);
    }
    if (watsonCrick(a2, b2)) return Term{};
    return publishedSteps().terminalMismatches.find(a1, a2, b1, b2);
}

}  // namespace

std::optional<Term> stepTerm(StepKind kind, int a1, int a2, int b1, int b2) {
    switch (kind) {
        case StepKind::Stack: {
            if (!watsonCrick(a1, b1) || !watsonCrick(a2, b2)) return std::nullopt;
            const StackTerm& s = WATSON_CRICK_STACKS[4 * a1 + a2];
            return makeTerm(s.enthalpy / 10.0, s.entropy / 10.0);
        }
        case StepKind::Mismatch:
            if (!watsonCrick(a1, b1) || !isBase(a2) || !isBase(b2) || watsonCrick(a2, b2)) return std::nullopt;
            return publishedSteps().mismatches.find(a1, a2, b1, b2);
        case StepKind::Tandem:
            if (!isBase(a1) || !isBase(a2) || !isBase(b1) || !isBase(b2)) return std::nullopt;
            if (watsonCrick(a1, b1) || watsonCrick(a2, b2)) return std::nullopt;
            return publishedSteps().tandems.find(a1, a2, b1, b2);
        case StepKind::End:
            return endStacking(a1, a2, b1, b2);
        case StepKind::LoopMismatch:
        case StepKind::HairpinMismatch:
            if (!watsonCrick(a1, b1) || !isBase(a2) || !isBase(b2)) return std::nullopt;
            // A loop may hold complementary bases unpaired; they stack as
            // nothing in particular.
            if (watsonCrick(a2, b2)) return Term{};
            return publishedSteps().terminalMismatches.find(a1, a2, b1, b2);
    }
    return std::nullopt;
}

std::optional<Term> initiationTerm(int a, int b) {
    if (!watsonCrick(a, b)) return std::nullopt;
    const StackTerm& s = (a == 1 || a == 2) ? INITIATION_GC : INITIATION_AT;
    return makeTerm(s.enthalpy / 10.0, s.entropy / 10.0);
}

std::optional<Term> terminalAtTerm(int a, int b) {
    if (!watsonCrick(a, b)) return std::nullopt;
    if (a == 1 || a == 2) return Term{};
    return makeTerm((INITIATION_AT.enthalpy - INITIATION_GC.enthalpy) / 10.0,
                    (INITIATION_AT.entropy - INITIATION_GC.entropy) / 10.0);
}

Term bulgeLoop(int length) { return entropic(loopG(BULGE_G, length)); }

Term internalLoop(int top, int bottom) {
    return entropic(loopG(INTERNAL_G, top + bottom) + INTERNAL_ASYMMETRY_G * std::abs(top - bottom));
}

Term hairpinLoop(int length) { return entropic(loopG(HAIRPIN_G, length)); }

namespace {

// The base combinations of four symbols of radix R, least free energy first
// found.
template <typename F>
std::optional<Term> leastOver(int radix, const int* symbols, int count, F term) {
    int sets[4];
    for (int k = 0; k < count; ++k) sets[k] = symbolBases(symbols[k], radix);
    std::optional<Term> best;
    int choice[4] = {0, 0, 0, 0};
    // Each symbol: its bases, or NO_BASE alone for an empty set.
    int options[4][4];
    int optionCount[4];
    for (int k = 0; k < count; ++k) {
        optionCount[k] = 0;
        if (sets[k] == 0) {
            options[k][optionCount[k]++] = NO_BASE;
        } else {
            for (int base = 0; base < 4; ++base) {
                if (sets[k] & (1 << base)) options[k][optionCount[k]++] = base;
            }
        }
    }
    for (;;) {
        int bases[4] = {NO_BASE, NO_BASE, NO_BASE, NO_BASE};
        for (int k = 0; k < count; ++k) bases[k] = options[k][choice[k]];
        const std::optional<Term> t = term(bases);
        if (t && (!best || t->g37 < best->g37)) best = t;
        int k = 0;
        while (k < count && ++choice[k] == optionCount[k]) choice[k++] = 0;
        if (k == count) break;
    }
    return best;
}

template <int R>
TermTables<R> buildTables() {
    TermTables<R> t{};
    auto g = [](const std::optional<Term>& term) { return term ? term->g37 : INF_G; };
    for (int x = 0; x < R; ++x) {
        for (int y = 0; y < R; ++y) {
            const int symbols[2] = {x, y};
            const int index = TermTables<R>::index2(x, y);
            t.pair[index] = g(leastOver(R, symbols, 2, [](const int* b) -> std::optional<Term> {
                if (!watsonCrick(b[0], b[1])) return std::nullopt;
                return Term{};
            }));
            t.initiation[index] =
                g(leastOver(R, symbols, 2, [](const int* b) { return initiationTerm(b[0], b[1]); }));
            t.terminalAt[index] =
                g(leastOver(R, symbols, 2, [](const int* b) { return terminalAtTerm(b[0], b[1]); }));
        }
    }
    for (int kind = 0; kind < STEP_KINDS; ++kind) {
        for (int index = 0; index < TermTables<R>::R4; ++index) {
            const int symbols[4] = {index / (R * R * R), index / (R * R) % R, index / R % R, index % R};
            t.step[kind][index] = g(leastOver(R, symbols, 4, [kind](const int* b) {
                return stepTerm(static_cast<StepKind>(kind), b[0], b[1], b[2], b[3]);
            }));
        }
    }
    for (int length = 0; length <= MAX_LOOP; ++length) {
        t.bulge[length] = length >= 1 ? bulgeLoop(length).g37 : INF_G;
        t.hairpin[length] = length >= MIN_HAIRPIN_LOOP ? hairpinLoop(length).g37 : INF_G;
        for (int other = 0; other <= MAX_LOOP; ++other) {
            const bool loop = length >= 1 && other >= 1 && length + other >= 3 && length + other <= MAX_LOOP;
            t.internal[length][other] = loop ? internalLoop(length, other).g37 : INF_G;
        }
    }
    return t;
}

}  // namespace

const TermTables<5>& baseTables() {
    static const TermTables<5> tables = buildTables<5>();
    return tables;
}

const TermTables<16>& maskTables() {
    static const TermTables<16> tables = buildTables<16>();
    return tables;
}

std::optional<Term> stepTermOnSets(StepKind kind, int a1, int a2, int b1, int b2) {
    const int symbols[4] = {a1, a2, b1, b2};
    return leastOver(16, symbols, 4, [kind](const int* b) { return stepTerm(kind, b[0], b[1], b[2], b[3]); });
}

std::optional<Term> initiationTermOnSets(int a, int b) {
    const int symbols[2] = {a, b};
    return leastOver(16, symbols, 2, [](const int* x) { return initiationTerm(x[0], x[1]); });
}

std::optional<Term> terminalAtTermOnSets(int a, int b) {
    const int symbols[2] = {a, b};
    return leastOver(16, symbols, 2, [](const int* x) { return terminalAtTerm(x[0], x[1]); });
}

}  // namespace vorne::thermo
