// The thermodynamic alignment: the structure of least free energy at 37 C of
// two strands (a chain of base pairs joined by stacks, mismatches, bulges
// and internal loops, with its two ends) or of one strand folded on itself
// (hairpin stems side by side, each closed by a hairpin loop of 3 or more).
//
// The alignment minimises deltaG37 (in whole cal/mol, parameters.hpp), the
// quantity the primer-dimer rules compare; the Tm of the structure it finds
// follows from that structure's enthalpy and entropy. Loops hold at most
// MAX_LOOP unpaired bases.
#include <algorithm>
#include <cmath>
#include <string>

#include "oligos/nearest_neighbour.hpp"
#include "thermo/alignment.hpp"
#include "thermo/parameters.hpp"

namespace vorne {

namespace thermo {

namespace {

// Padded arrays: index 0 and length + 1 hold NO_BASE.
constexpr int W = MAX_OLIGO + 2;
constexpr int STACK = static_cast<int>(StepKind::Stack);
constexpr int MISMATCH = static_cast<int>(StepKind::Mismatch);
constexpr int TANDEM = static_cast<int>(StepKind::Tandem);
constexpr int END = static_cast<int>(StepKind::End);
constexpr int LOOP_MISMATCH = static_cast<int>(StepKind::LoopMismatch);
constexpr int HAIRPIN_MISMATCH = static_cast<int>(StepKind::HairpinMismatch);

// How a pair joins the pair before it (towards a's 5' end; in a hairpin,
// the pair enclosing it): da, db unpaired bases on a's and b's side.
enum class Link : uint8_t { Start, Stack, Mismatch, Tandem, Bulge1, Bulge, Internal, HairpinLoop };

struct Trace {
    Link link[W][W];
    int8_t da[W][W];
    int8_t db[W][W];
};

inline int32_t clampG(int32_t g) { return g < INF_G ? g : INF_G; }

struct DuplexBest {
    int32_t g = INF_G;
    int i = 0;
    int j = 0;
};

// a and b padded (a[1..n], b[1..m]); pair (i, j) is a[i] with b[j], the
// next pair towards a's 3' end (i' > i, j' < j).
template <int R, bool TRACE>
DuplexBest alignDuplex(const TermTables<R>& t, const uint8_t* a, int n, const uint8_t* b, int m, bool threePrimeA,
                       int32_t salt, Trace* trace) {
    using T = TermTables<R>;
    // F: best chain ending at (i, j); FL, FB, FM: F with the terms of (i, j)
    // closing an internal loop, a bulge or a mismatch on its 3' side.
    alignas(64) int32_t F[W][W];
    alignas(64) int32_t FL[W][W];
    alignas(64) int32_t FB[W][W];
    alignas(64) int32_t FM[W][W];
    const int32_t* stack = t.step[STACK];
    const int32_t* mismatch = t.step[MISMATCH];
    const int32_t* tandem = t.step[TANDEM];
    const int32_t* end = t.step[END];
    const int32_t* loopMismatch = t.step[LOOP_MISMATCH];
    const int32_t bulge1 = t.bulge[1];
    DuplexBest best;
    for (int i = 1; i <= n; ++i) {
        const int ai = a[i], aBefore = a[i - 1], aAfter = a[i + 1];
        for (int j = 1; j <= m; ++j) {
            const int bj = b[j], bBefore = b[j + 1], bAfter = b[j - 1];
            const int pairIndex = T::index2(ai, bj);
            if (t.pair[pairIndex] >= INF_G) {
                F[i][j] = FL[i][j] = FB[i][j] = FM[i][j] = INF_G;
                continue;
            }
            const int before = T::index4(bj, bBefore, ai, aBefore);  // (i, j) seen from its 5' side
            const int32_t closeMismatch = mismatch[before];
            const int32_t closeLoop = loopMismatch[before];
            const int32_t closeAt = t.terminalAt[pairIndex];
            int32_t g = t.initiation[pairIndex] + end[before];
            Link link = Link::Start;
            int bestDa = 0, bestDb = 0;
            auto consider = [&](int32_t candidate, Link kind, int da, int db) {
                if (candidate < g) {
                    g = candidate;
                    if constexpr (TRACE) {
                        link = kind;
                        bestDa = da;
                        bestDb = db;
                    }
                }
            };
            if (i > 1 && j < m) consider(F[i - 1][j + 1] + stack[T::index4(aBefore, ai, bBefore, bj)] + salt, Link::Stack, 0, 0);
            if (i > 2 && j + 2 <= m) consider(FM[i - 2][j + 2] + closeMismatch + salt, Link::Mismatch, 1, 1);
            if (i > 3 && j + 3 <= m) {
                consider(FM[i - 3][j + 3] + tandem[T::index4(a[i - 2], aBefore, b[j + 2], bBefore)] + closeMismatch + salt,
                         Link::Tandem, 2, 2);
            }
            if (i > 2 && j < m) {
                consider(F[i - 2][j + 1] + bulge1 + stack[T::index4(a[i - 2], ai, bBefore, bj)] + salt, Link::Bulge1, 1, 0);
            }
            if (i > 1 && j + 2 <= m) {
                consider(F[i - 1][j + 2] + bulge1 + stack[T::index4(aBefore, ai, b[j + 2], bj)] + salt, Link::Bulge1, 0, 1);
            }
            if (j < m) {
                const int top = std::min(MAX_LOOP, i - 2);
                for (int k = 2; k <= top; ++k) consider(FB[i - 1 - k][j + 1] + t.bulge[k] + closeAt + salt, Link::Bulge, k, 0);
            }
            if (i > 1) {
                const int top = std::min(MAX_LOOP, m - j - 1);
                const int32_t* row = &FB[i - 1][j + 1];
                for (int k = 2; k <= top; ++k) consider(row[k] + t.bulge[k] + closeAt + salt, Link::Bulge, 0, k);
            }
            const int daTop = std::min(MAX_LOOP - 1, i - 2);
            const int dbLimit = m - j - 1;
            for (int da = 1; da <= daTop; ++da) {
                const int dbTop = std::min(MAX_LOOP - da, dbLimit);
                const int32_t* row = &FL[i - 1 - da][j + 1];
                const int32_t* loop = t.internal[da];
                if constexpr (TRACE) {
                    for (int db = 1; db <= dbTop; ++db) consider(row[db] + loop[db] + closeLoop + salt, Link::Internal, da, db);
                } else {
                    int32_t least = INF_G;
                    for (int db = 1; db <= dbTop; ++db) least = std::min(least, row[db] + loop[db]);
                    consider(least + closeLoop + salt, Link::Internal, da, 0);
                }
            }
            F[i][j] = g;
            const int after = T::index4(ai, aAfter, bj, bAfter);  // (i, j) seen from its 3' side
            FL[i][j] = clampG(g + loopMismatch[after]);
            FB[i][j] = clampG(g + closeAt);
            FM[i][j] = clampG(g + mismatch[after]);
            if constexpr (TRACE) {
                trace->link[i][j] = link;
                trace->da[i][j] = static_cast<int8_t>(bestDa);
                trace->db[i][j] = static_cast<int8_t>(bestDb);
            }
            if (!threePrimeA || i == n) {
                const int32_t total = g + t.initiation[pairIndex] + end[after];
                if (total < best.g) best = {total, i, j};
            }
        }
    }
    return best;
}

struct HairpinBest {
    int32_t g = INF_G;
};

struct HairpinTrace {
    Trace stems;
    int16_t exterior[W];  // E[k]: 0 for s[k] unpaired, else the 5' end i of the stem (i, k)
};

// s padded (s[1..n]). V[i][j]: the best stem part closed by pair (i, j); E
// over prefixes places stems side by side.
template <int R>
int32_t alignHairpin(const TermTables<R>& t, const uint8_t* s, int n, int32_t salt, HairpinTrace* trace,
                     int32_t* bestSingleStem, int* bestStemI, int* bestStemJ) {
    using T = TermTables<R>;
    alignas(64) int32_t V[W][W];
    alignas(64) int32_t VL[W][W];
    alignas(64) int32_t VB[W][W];
    alignas(64) int32_t VM[W][W];
    for (int i = 0; i <= n + 1; ++i) {
        for (int j = 0; j <= n + 1; ++j) V[i][j] = VL[i][j] = VB[i][j] = VM[i][j] = INF_G;
    }
    const int32_t* stack = t.step[STACK];
    const int32_t* mismatch = t.step[MISMATCH];
    const int32_t* tandem = t.step[TANDEM];
    const int32_t* end = t.step[END];
    const int32_t* loopMismatch = t.step[LOOP_MISMATCH];
    const int32_t* hairpinMismatch = t.step[HAIRPIN_MISMATCH];
    for (int j = 1; j <= n; ++j) {
        for (int i = j - MIN_HAIRPIN_LOOP - 1; i >= 1; --i) {
            const int si = s[i], sj = s[j];
            const int pairIndex = T::index2(si, sj);
            if (t.pair[pairIndex] >= INF_G) continue;
            const int inside = T::index4(si, s[i + 1], sj, s[j - 1]);  // (i, j) seen from the loop it closes
            const int loopLength = j - i - 1;
            const int32_t closeAt = t.terminalAt[pairIndex];
            int32_t g = INF_G;
            Link link = Link::HairpinLoop;
            int bestDa = 0, bestDb = 0;
            auto consider = [&](int32_t candidate, Link kind, int da, int db) {
                if (candidate < g) {
                    g = candidate;
                    link = kind;
                    bestDa = da;
                    bestDb = db;
                }
            };
            if (loopLength <= MAX_LOOP) {
                consider(t.hairpin[loopLength] + (loopLength > MIN_HAIRPIN_LOOP ? hairpinMismatch[inside] : closeAt),
                         Link::HairpinLoop, 0, 0);
            }
            consider(V[i + 1][j - 1] + stack[inside] + salt, Link::Stack, 0, 0);
            const int32_t openMismatch = mismatch[inside];
            consider(VM[i + 2][j - 2] + openMismatch + salt, Link::Mismatch, 1, 1);
            if (j - i >= 10) {
                consider(VM[i + 3][j - 3] + tandem[T::index4(s[i + 1], s[i + 2], s[j - 1], s[j - 2])] + openMismatch + salt,
                         Link::Tandem, 2, 2);
            }
            consider(V[i + 2][j - 1] + t.bulge[1] + stack[T::index4(si, s[i + 2], sj, s[j - 1])] + salt, Link::Bulge1, 1, 0);
            consider(V[i + 1][j - 2] + t.bulge[1] + stack[T::index4(si, s[i + 1], sj, s[j - 2])] + salt, Link::Bulge1, 0, 1);
            // The inner pair (i + 1 + da, j - 1 - db) needs a loop of its own.
            const int room = j - i - 2 - (MIN_HAIRPIN_LOOP + 1) - 1;  // da + db at most
            for (int k = 2; k <= std::min(MAX_LOOP, room + 1); ++k) {
                consider(VB[i + 1 + k][j - 1] + t.bulge[k] + closeAt + salt, Link::Bulge, k, 0);
                consider(VB[i + 1][j - 1 - k] + t.bulge[k] + closeAt + salt, Link::Bulge, 0, k);
            }
            const int32_t openLoop = loopMismatch[inside];
            for (int da = 1; da <= std::min(MAX_LOOP - 1, room); ++da) {
                const int dbTop = std::min(MAX_LOOP - da, room + 1 - da);
                for (int db = 1; db <= dbTop; ++db) {
                    consider(VL[i + 1 + da][j - 1 - db] + t.internal[da][db] + openLoop + salt, Link::Internal, da, db);
                }
            }
            if (g >= INF_G) continue;
            V[i][j] = g;
            const int outside = T::index4(sj, s[j + 1], si, s[i - 1]);  // seen from the enclosing pair
            VL[i][j] = clampG(g + loopMismatch[outside]);
            VB[i][j] = clampG(g + closeAt);
            VM[i][j] = clampG(g + mismatch[outside]);
            trace->stems.link[i][j] = link;
            trace->stems.da[i][j] = static_cast<int8_t>(bestDa);
            trace->stems.db[i][j] = static_cast<int8_t>(bestDb);
        }
    }
    // The exterior: a stem takes its A.T penalty and the stacking of the
    // bases beyond it; the salt term counts one link fewer than its pairs
    // minus one (as ntthal's hairpins do).
    int32_t E[W];
    E[0] = 0;
    *bestSingleStem = INF_G;
    for (int k = 1; k <= n; ++k) {
        E[k] = E[k - 1];
        trace->exterior[k] = 0;
        for (int i = 1; i + MIN_HAIRPIN_LOOP + 1 <= k; ++i) {
            if (V[i][k] >= INF_G) continue;
            const int pairIndex = T::index2(s[i], s[k]);
            const int32_t stem = V[i][k] + t.terminalAt[pairIndex] + end[T::index4(s[k], s[k + 1], s[i], s[i - 1])] - salt;
            if (stem < *bestSingleStem) {
                *bestSingleStem = stem;
                *bestStemI = i;
                *bestStemJ = k;
            }
            if (E[i - 1] + stem < E[k]) {
                E[k] = E[i - 1] + stem;
                trace->exterior[k] = static_cast<int16_t>(i);
            }
        }
    }
    return E[n];
}

// ---------------------------------------------------------------------------
// Structures: the terms again, on base sets, with enthalpies.
// ---------------------------------------------------------------------------

struct Sum {
    double enthalpy = 0.0;
    int64_t g37 = 0;
    void add(const std::optional<Term>& term) {
        // Every term of a traced structure exists; an absent one would be a
        // fault of the alignment, which the totals would show.
        if (!term) {
            g37 += INF_G;
            return;
        }
        enthalpy += term->enthalpy;
        g37 += term->g37;
    }
    void add(const Term& term) { add(std::optional<Term>(term)); }
    void addG(int32_t g) { g37 += g; }
};

std::optional<Term> step(StepKind kind, int a1, int a2, int b1, int b2) { return stepTermOnSets(kind, a1, a2, b1, b2); }

char setLetter(int mask, bool paired) {
    static const char LETTERS[] = "-acmgrsvtwyhkdbn";
    const char c = LETTERS[mask & 15];
    return paired ? static_cast<char>(c - 'a' + 'A') : c;
}

struct PairPos {
    int i, j;
    Link link;
    int da, db;
};

// Terms of the link into pair p from the pair q before it (towards a's 5'
// end), a and b as masks.
void addLink(Sum& sum, const uint8_t* a, const uint8_t* b, const PairPos& q, const PairPos& p, int32_t salt) {
    const int qi = q.i, qj = q.j, i = p.i, j = p.j;
    switch (p.link) {
        case Link::Stack:
            sum.add(step(StepKind::Stack, a[qi], a[i], b[qj], b[j]));
            break;
        case Link::Mismatch:
            sum.add(step(StepKind::Mismatch, a[qi], a[qi + 1], b[qj], b[qj - 1]));
            sum.add(step(StepKind::Mismatch, b[j], b[j + 1], a[i], a[i - 1]));
            break;
        case Link::Tandem:
            sum.add(step(StepKind::Mismatch, a[qi], a[qi + 1], b[qj], b[qj - 1]));
            sum.add(step(StepKind::Tandem, a[qi + 1], a[qi + 2], b[qj - 1], b[qj - 2]));
            sum.add(step(StepKind::Mismatch, b[j], b[j + 1], a[i], a[i - 1]));
            break;
        case Link::Bulge1:
            sum.add(bulgeLoop(1));
            sum.add(step(StepKind::Stack, a[qi], a[i], b[qj], b[j]));
            break;
        case Link::Bulge:
            sum.add(bulgeLoop(p.da + p.db));
            sum.add(terminalAtTermOnSets(a[qi], b[qj]));
            sum.add(terminalAtTermOnSets(a[i], b[j]));
            break;
        case Link::Internal:
            sum.add(internalLoop(p.da, p.db));
            sum.add(step(StepKind::LoopMismatch, a[qi], a[qi + 1], b[qj], b[qj - 1]));
            sum.add(step(StepKind::LoopMismatch, b[j], b[j + 1], a[i], a[i - 1]));
            break;
        case Link::Start:
        case Link::HairpinLoop:
            return;
    }
    sum.addG(salt);
}

// Two lines, a's bases above b's, pairs in columns: paired bases upper
// case, unpaired lower case, '-' opposite nothing within the structure, ' '
// beyond a strand's end.
struct Lines {
    std::string top, bottom;
    void column(char up, char down) {
        top.push_back(up);
        bottom.push_back(down);
    }
};

void loopColumns(Lines& lines, const uint8_t* a, int aFrom, int da, const uint8_t* b, int bFrom, int db, char filler) {
    // a's bases aFrom, aFrom + 1, ...; b's bFrom, bFrom - 1, ...
    const int width = std::max(da, db);
    for (int k = 0; k < width; ++k) {
        lines.column(k < da ? setLetter(a[aFrom + k], false) : filler, k < db ? setLetter(b[bFrom - k], false) : filler);
    }
}

double kelvinTm(double enthalpy, double entropy) {
    if (entropy >= 0.0 || enthalpy >= 0.0) return -KELVIN_OFFSET;
    return enthalpy * 1000.0 / entropy - KELVIN_OFFSET;
}

void finish(Structure& s, const Sum& sum, double concentrationEntropy, const ThermoSettings& settings) {
    s.deltaH = sum.enthalpy;
    s.deltaG37 = static_cast<double>(sum.g37) / 1000.0;
    s.deltaS = (sum.enthalpy * 1000.0 - static_cast<double>(sum.g37)) / REFERENCE_KELVIN;
    s.deltaGAnneal = s.deltaH - (settings.annealingCelsius + KELVIN_OFFSET) * s.deltaS / 1000.0;
    s.tm = kelvinTm(s.deltaH, s.deltaS + concentrationEntropy);
    s.found = sum.g37 < 0;
}

template <int R>
Structure duplexWith(const TermTables<R>& tables, const uint8_t* symbolsA, const uint8_t* masksA, int n,
                     const uint8_t* symbolsB, const uint8_t* masksB, int m, DuplexMode mode, bool sameOligo,
                     const ThermoSettings& settings) {
    const int32_t salt = saltLinkG(settings.conditions);
    static thread_local Trace trace;
    const DuplexBest best =
        alignDuplex<R, true>(tables, symbolsA, n, symbolsB, m, mode == DuplexMode::ThreePrimeA, salt, &trace);
    Structure s;
    if (best.g >= INF_G) return s;
    // The chain from its 3' end back.
    PairPos chain[MAX_OLIGO];
    int count = 0;
    for (int i = best.i, j = best.j;;) {
        const Link link = trace.link[i][j];
        const int da = trace.da[i][j], db = trace.db[i][j];
        chain[count++] = {i, j, link, da, db};
        if (link == Link::Start) break;
        i -= 1 + da;
        j += 1 + db;
    }
    std::reverse(chain, chain + count);
    const uint8_t* a = masksA;
    const uint8_t* b = masksB;
    Sum sum;
    const PairPos& first = chain[0];
    const PairPos& last = chain[count - 1];
    sum.add(initiationTermOnSets(a[first.i], b[first.j]));
    sum.add(step(StepKind::End, b[first.j], b[first.j + 1], a[first.i], a[first.i - 1]));
    for (int k = 1; k < count; ++k) addLink(sum, a, b, chain[k - 1], chain[k], salt);
    sum.add(initiationTermOnSets(a[last.i], b[last.j]));
    sum.add(step(StepKind::End, a[last.i], a[last.i + 1], b[last.j], b[last.j - 1]));
    const double strandMolar = settings.conditions.oligoNanoMolar * 1e-9;
    finish(s, sum, GAS_CONSTANT * std::log(sameOligo ? strandMolar : strandMolar / 4.0), settings);
    s.threePrimePairedA = last.i == n;
    s.threePrimePairedB = first.j == m;

    Lines lines;
    const int leftA = first.i - 1, leftB = m - first.j;
    for (int k = std::max(leftA, leftB); k > 0; --k) {
        lines.column(k <= leftA ? setLetter(a[first.i - k], false) : ' ', k <= leftB ? setLetter(b[first.j + k], false) : ' ');
    }
    for (int k = 0; k < count; ++k) {
        if (k > 0) {
            const PairPos& q = chain[k - 1];
            loopColumns(lines, a, q.i + 1, chain[k].i - q.i - 1, b, q.j - 1, q.j - chain[k].j - 1, '-');
        }
        lines.column(setLetter(a[chain[k].i], true), setLetter(b[chain[k].j], true));
    }
    loopColumns(lines, a, last.i + 1, n - last.i, b, last.j - 1, last.j - 1, ' ');
    s.lineA = std::move(lines.top);
    s.lineB = std::move(lines.bottom);
    return s;
}

template <int R>
Structure hairpinWith(const TermTables<R>& tables, const uint8_t* symbols, const uint8_t* masks, int n,
                      const ThermoSettings& settings) {
    const int32_t salt = saltLinkG(settings.conditions);
    static thread_local HairpinTrace trace;
    int32_t single = INF_G;
    int singleI = 0, singleJ = 0;
    const int32_t total = alignHairpin<R>(tables, symbols, n, salt, &trace, &single, &singleI, &singleJ);
    Structure s;
    if (single >= INF_G) return s;
    // The stems, 5' first: those of E when some stem helps, else the least
    // unstable single stem.
    struct Stem {
        int i, j;
    };
    Stem stems[MAX_OLIGO];
    int stemCount = 0;
    if (total < 0) {
        for (int k = n; k > 0;) {
            const int i = trace.exterior[k];
            if (i == 0) {
                --k;
                continue;
            }
            stems[stemCount++] = {i, k};
            k = i - 1;
        }
        std::reverse(stems, stems + stemCount);
    } else {
        stems[stemCount++] = {singleI, singleJ};
    }
    const uint8_t* x = masks;
    Sum sum;
    std::string brackets(static_cast<size_t>(n), '.');
    PairPos chain[MAX_OLIGO];
    int chainCount = 0;
    int loopI = 0, loopJ = 0;
    for (int k = 0; k < stemCount; ++k) {
        int i = stems[k].i, j = stems[k].j;
        sum.add(terminalAtTermOnSets(x[i], x[j]));
        sum.add(step(StepKind::End, x[j], x[j + 1], x[i], x[i - 1]));
        sum.addG(-salt);
        chainCount = 0;
        for (;;) {
            brackets[static_cast<size_t>(i - 1)] = '(';
            brackets[static_cast<size_t>(j - 1)] = ')';
            const Link link = trace.stems.link[i][j];
            const int da = trace.stems.da[i][j], db = trace.stems.db[i][j];
            chain[chainCount++] = {i, j, link, da, db};
            if (link == Link::HairpinLoop) {
                const int length = j - i - 1;
                sum.add(hairpinLoop(length));
                if (length > MIN_HAIRPIN_LOOP) {
                    sum.add(step(StepKind::HairpinMismatch, x[i], x[i + 1], x[j], x[j - 1]));
                } else {
                    sum.add(terminalAtTermOnSets(x[i], x[j]));
                }
                loopI = i;
                loopJ = j;
                break;
            }
            // The link's terms with (i, j) as the pair before the inner one.
            const PairPos outer{i, j, Link::Start, 0, 0};
            const PairPos inner{i + 1 + da, j - 1 - db, link, da, db};
            addLink(sum, x, x, outer, inner, salt);
            i = inner.i;
            j = inner.j;
        }
    }
    finish(s, sum, 0.0, settings);
    s.threePrimePairedA = brackets.back() != '.';
    s.threePrimePairedB = s.threePrimePairedA;
    std::string oligo;
    for (int k = 1; k <= n; ++k) oligo.push_back(setLetter(x[k], brackets[static_cast<size_t>(k - 1)] != '.'));
    if (stemCount > 1) {
        s.lineA = oligo;
        s.lineB = brackets;
        return s;
    }
    // One stem: its two arms, the 5' arm above, the 3' arm below it read
    // 3'->5', the loop split between them.
    Lines lines;
    const PairPos& first = chain[0];
    const int leftA = first.i - 1, leftB = n - first.j;
    for (int k = std::max(leftA, leftB); k > 0; --k) {
        lines.column(k <= leftA ? setLetter(x[first.i - k], false) : ' ', k <= leftB ? setLetter(x[first.j + k], false) : ' ');
    }
    for (int k = 0; k < chainCount; ++k) {
        if (k > 0) {
            const PairPos& q = chain[k - 1];
            loopColumns(lines, x, q.i + 1, chain[k].i - q.i - 1, x, q.j - 1, q.j - chain[k].j - 1, '-');
        }
        lines.column(setLetter(x[chain[k].i], true), setLetter(x[chain[k].j], true));
    }
    const int loop = loopJ - loopI - 1;
    loopColumns(lines, x, loopI + 1, (loop + 1) / 2, x, loopJ - 1, loop / 2, ' ');
    s.lineA = std::move(lines.top);
    s.lineB = std::move(lines.bottom);
    return s;
}

// Letters to padded base codes and masks; false for an empty, too long or
// not plain a c g t oligo.
bool encode(std::string_view oligo, uint8_t* codes, uint8_t* masks) {
    if (oligo.empty() || oligo.size() > static_cast<size_t>(MAX_OLIGO)) return false;
    codes[0] = NO_BASE;
    masks[0] = 0;
    for (size_t k = 0; k < oligo.size(); ++k) {
        int code;
        switch (oligo[k]) {
            case 'a':
                code = 0;
                break;
            case 'c':
                code = 1;
                break;
            case 'g':
                code = 2;
                break;
            case 't':
                code = 3;
                break;
            default:
                return false;
        }
        codes[k + 1] = static_cast<uint8_t>(code);
        masks[k + 1] = static_cast<uint8_t>(1 << code);
    }
    codes[oligo.size() + 1] = NO_BASE;
    masks[oligo.size() + 1] = 0;
    return true;
}

// As melting.cpp: the full strand concentration for a self-complementary
// oligo with itself, a quarter of it otherwise.
bool selfComplementary(std::string_view oligo) {
    if (oligo.size() % 2 != 0) return false;
    for (size_t i = 0, j = oligo.size() - 1; i < j; ++i, --j) {
        const char c = oligo[j];
        const char complement = c == 'a' ? 't' : c == 'c' ? 'g' : c == 'g' ? 'c' : 'a';
        if (oligo[i] != complement) return false;
    }
    return true;
}

void pad(const uint8_t* from, int n, uint8_t* to, uint8_t none) {
    to[0] = none;
    for (int k = 0; k < n; ++k) to[k + 1] = from[k];
    to[n + 1] = none;
}

}  // namespace

int32_t saltLinkG(const TmConditions& conditions) {
    const double sodiumMolar = sodiumEquivalentMilliMolar(conditions) / 1000.0;
    if (!(sodiumMolar > 0.0)) return INF_G / 64;  // no cations: nothing binds
    return static_cast<int32_t>(std::lround(-REFERENCE_KELVIN * SALT_ENTROPY_FACTOR * std::log(sodiumMolar)));
}

int32_t duplexFreeEnergy(const uint8_t* a, int n, const uint8_t* b, int m, bool threePrimeA, int32_t saltG) {
    uint8_t pa[W], pb[W];
    pad(a, n, pa, NO_BASE);
    pad(b, m, pb, NO_BASE);
    return alignDuplex<5, false>(baseTables(), pa, n, pb, m, threePrimeA, saltG, nullptr).g;
}

int32_t duplexFreeEnergyOnSets(const uint8_t* a, int n, const uint8_t* b, int m, bool threePrimeA, int32_t saltG) {
    uint8_t pa[W], pb[W];
    bool single = true;
    for (int k = 0; k < n; ++k) single = single && (a[k] & (a[k] - 1)) == 0;
    for (int k = 0; k < m; ++k) single = single && (b[k] & (b[k] - 1)) == 0;
    if (single) {
        // Plain bases: the small tables.
        for (int k = 0; k < n; ++k) pa[k + 1] = static_cast<uint8_t>(__builtin_ctz(a[k]));
        for (int k = 0; k < m; ++k) pb[k + 1] = static_cast<uint8_t>(__builtin_ctz(b[k]));
        pa[0] = pa[n + 1] = pb[0] = pb[m + 1] = NO_BASE;
        return alignDuplex<5, false>(baseTables(), pa, n, pb, m, threePrimeA, saltG, nullptr).g;
    }
    pad(a, n, pa, 0);
    pad(b, m, pb, 0);
    return alignDuplex<16, false>(maskTables(), pa, n, pb, m, threePrimeA, saltG, nullptr).g;
}

Structure duplexOnSets(const uint8_t* a, int n, const uint8_t* b, int m, DuplexMode mode, bool sameOligo,
                       const ThermoSettings& settings) {
    if (n < 1 || n > MAX_OLIGO || m < 1 || m > MAX_OLIGO) return {};
    uint8_t pa[W], pb[W];
    pad(a, n, pa, 0);
    pad(b, m, pb, 0);
    return duplexWith<16>(maskTables(), pa, pa, n, pb, pb, m, mode, sameOligo, settings);
}

Structure hairpinOnSets(const uint8_t* s, int n, const ThermoSettings& settings) {
    if (n < 1 || n > MAX_OLIGO) return {};
    uint8_t ps[W];
    pad(s, n, ps, 0);
    return hairpinWith<16>(maskTables(), ps, ps, n, settings);
}

void turnStructure(Structure& s) {
    std::swap(s.lineA, s.lineB);
    std::reverse(s.lineA.begin(), s.lineA.end());
    std::reverse(s.lineB.begin(), s.lineB.end());
    std::swap(s.threePrimePairedA, s.threePrimePairedB);
}

}  // namespace thermo

Structure duplexStructure(std::string_view a, std::string_view b, DuplexMode mode, const ThermoSettings& settings) {
    uint8_t codesA[thermo::W], masksA[thermo::W], codesB[thermo::W], masksB[thermo::W];
    if (!thermo::encode(a, codesA, masksA) || !thermo::encode(b, codesB, masksB)) return {};
    return thermo::duplexWith<5>(thermo::baseTables(), codesA, masksA, static_cast<int>(a.size()), codesB, masksB,
                                 static_cast<int>(b.size()), mode, a == b && thermo::selfComplementary(a), settings);
}

Structure threePrimeDimer(std::string_view a, std::string_view b, const ThermoSettings& settings) {
    Structure ab = duplexStructure(a, b, DuplexMode::ThreePrimeA, settings);
    Structure ba = duplexStructure(b, a, DuplexMode::ThreePrimeA, settings);
    const bool baMore = ba.lineA.size() > 0 && (ab.lineA.empty() || ba.deltaG37 < ab.deltaG37);
    if (!baMore) return ab;
    thermo::turnStructure(ba);
    return ba;
}

Structure hairpinStructure(std::string_view oligo, const ThermoSettings& settings) {
    uint8_t codes[thermo::W], masks[thermo::W];
    if (!thermo::encode(oligo, codes, masks)) return {};
    return thermo::hairpinWith<5>(thermo::baseTables(), codes, masks, static_cast<int>(oligo.size()), settings);
}

}  // namespace vorne
