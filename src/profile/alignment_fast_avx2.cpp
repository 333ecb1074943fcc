// Vector engine (AVX2), four doubles a vector.
//
// The interior cells are computed in bands of 16 rows from row 1. Row r of a
// band lags one column behind row r - 1: at step t it computes column
// t - r + 1. Then its three neighbours were all computed at earlier steps:
// the cell above by row r - 1 one step earlier, the cell to the left by row r
// itself one step earlier, the diagonal cell by row r - 1 two steps earlier.
// Row r = 4l + k lives in lane l of vector k, so vectors 1..3 find the row
// above in the same lane of the vector before; only vector 0 takes it from
// vector 3 of the last step moved up one lane, with the band above (its last
// row, kept in a row buffer) entering lane 0. A step stores its 16 cells'
// moves as one word, two bits a cell.
//
// Each cell keeps its score and what it offers the cell below and the cell to
// its right: score - GAP_OPEN after DIAGONAL, the score itself after the same
// gap direction (GAP_EXTEND is 0.0, and x - 0.0 is x). After LEFT the cell
// below gets NaN, which never wins a comparison and which max passes over
// for its other operand, so the forbidden candidate drops out like the
// reference's skipped one; all-ones is a NaN, so that offer is an OR with the
// mask that chose LEFT. After UP the cell to the right gets an offer that
// provably cannot win (see the step). A cell was reached diagonally exactly
// where its offer below is less than its score, which the diagonal successor
// needs on a break.
//
// Each row also computes its column 0, from a cell at column -1 set to score
// 0 with nothing to offer; cells further left, past column C - 1 and in rows
// past the last compute values nobody reads.
//
// The rows are the sequence and the columns the primer, or the other way
// round where the primer is much the shorter (fillAvx2 is told which): a
// band of 16 rows then spans the primer's few positions along the whole
// sequence instead of starting and ending its steps every few columns. The
// recurrence is the same with the sides exchanged but for the order of ties,
// which follows the sides, not the layout.
//
// Compiled only where the build has x86 paths (cpu_features.hpp), every
// function with target("avx2"); run only where cpuRunsAvx2().
#include "profile/cpu_features.hpp"

#if VORNE_X86_PATHS

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>

#include "profile/alignment_fast.hpp"

#define VORNE_AVX2 __attribute__((target("avx2")))
#define VORNE_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace vorne::fast_detail {

namespace {

static_assert(GAP_OPEN_PENALTY > 0.0 && GAP_EXTEND_PENALTY == 0.0,
              "the offers below tell a diagonal move by a score minus the open cost, "
              "and pass a gap's extension on unchanged");

// Codes of padding on each side of the reversed column codes: the blocks of a
// band's steps reach 15 codes before the first column's and 15 after the last.
constexpr int32_t CODE_PAD = 32;
// A step's 16 column codes as one 32-byte block: codes of rows 0..7 twice in
// half 0, of rows 8..15 twice in half 1.
constexpr int32_t BLOCK_BYTES = 32;
// Row buffer slots (four doubles each) before column 0 and after column C - 1.
constexpr int32_t ROW_FRONT = 16;
constexpr int32_t ROW_BACK = 16;

// A band has four vectors of four rows, but the last band of a pair may have
// one or two (vectorsOfLastBand): rows r = Kl + k of a band of K vectors sit
// in lane l of vector k, so vectors 1..K-1 find the row above in the same
// lane of the vector before, and vector 0 in vector K - 1 moved up one lane.
// Such a band's step block is read with rows 0..7 in both halves.
//
// Tables of a band of K vectors. category[k] picks, for vector k, the index
// pair of each lane's degeneracy value: the low byte of dword 2l gets the
// even index of row Kl + k, that of dword 2l + 1 the odd one; each half of a
// step's pairs holds eight rows (even indices in bytes 0..7, odd in 8..15),
// rows 0..7 in half 0 and 8..15 in half 1, or rows 0..7 in both where K < 4.
// breaks[k] spreads each lane's break byte over its 8 bytes. rowLanes[r][k]
// marks the lanes of row r in vector k.
struct BandTables {
    alignas(32) uint8_t category[4][32];
    alignas(32) uint8_t breaks[4][32];
    alignas(32) uint64_t rowLanes[BAND_ROWS][4][4];
};

template <int K>
constexpr BandTables buildBandTables() {
    BandTables tables{};
    for (int k = 0; k < 4; ++k) {
        for (int byte = 0; byte < 32; ++byte) tables.category[k][byte] = 0x80;
        for (int l = 0; l < 4; ++l) {
            const int row = (K * l + k) & 7;
            const int base = 16 * (l >> 1) + 8 * (l & 1);
            tables.category[k][base] = static_cast<uint8_t>(row);
            tables.category[k][base + 4] = static_cast<uint8_t>(8 + row);
            for (int byte = 0; byte < 8; ++byte) tables.breaks[k][base + byte] = static_cast<uint8_t>(row);
        }
    }
    for (int r = 0; r < BAND_ROWS; ++r)
        for (int k = 0; k < 4; ++k)
            for (int l = 0; l < 4; ++l) tables.rowLanes[r][k][l] = k < K && r == K * l + k ? ~0ull : 0;
    return tables;
}

template <int K>
inline constexpr BandTables BAND_TABLES = buildBandTables<K>();

// The distinct degeneracy values and, per mask, twice the index of its value
// (the even half of the pair that picks a double out of eight floats).
struct Lookup {
    alignas(32) double values[4];
    alignas(32) uint8_t category[32];
    // False where the table does not fit: more than four distinct values, or
    // one outside 0..2, which the arguments about column 0 and about the
    // offer after UP rely on.
    bool fits;
};

constexpr Lookup buildLookup() {
    Lookup lookup{};
    lookup.fits = false;
    int count = 0;
    for (int mask = 0; mask < 16; ++mask) {
        const double value = log2Degeneracy[mask];
        if (!(value >= 0.0 && value <= 2.0)) return lookup;
        int found = -1;
        for (int v = 0; v < count; ++v)
            if (std::bit_cast<uint64_t>(lookup.values[v]) == std::bit_cast<uint64_t>(value)) found = v;
        if (found < 0) {
            if (count == 4) return lookup;
            found = count;
            lookup.values[count++] = value;
        }
        lookup.category[mask] = static_cast<uint8_t>(2 * found);
        lookup.category[16 + mask] = static_cast<uint8_t>(2 * found);
    }
    lookup.fits = true;
    return lookup;
}

// The degeneracy table is fixed when the program is compiled, and so is
// whether it fits.
constexpr Lookup LOOKUP = buildLookup();
static_assert(LOOKUP.fits, "the vector engine's lookup takes at most four distinct degeneracy values within 0..2");

// Carried from step to step in registers: what the last step's cells offer
// their successors. Their scores, needed again two steps later as diagonal
// cells, go through a ring of four steps in memory, off the critical path.
struct BandState {
    __m256d below[4];  // what they offer the cell below
    __m256d right[4];  // what they offer the cell to the right
};

// Constants of the steps. Read through a reference, which the steps' stores
// might alias: the compiler then takes them from memory at each use instead
// of holding them in registers the carried offers need.
struct Tables {
    __m256 values;     // the degeneracy values as eight floats
    __m256i category;  // mask -> even index, in both halves
    __m256i rowCodes;  // the band's row masks: rows 0..7 in half 0, rows 8..15 in half 1
    __m256i rowBreaks; // their break flags, the same way
    __m256i odd;       // 1 in bytes 8..15 of each half: even indices become odd
    __m256d two;
    __m256d open;
};

constexpr int32_t RING_STEPS = 4;

struct BandView {
    const uint8_t* codeBlocks;    // the block of step t at codeBlocks - BLOCK_BYTES * t
    const uint8_t* breakBlocks;   // the same for the break flags (0 or 0xFF)
    double* rowScores;            // slot of column 0: four doubles a column, lane 3 holds the row above
    double* rowOffers;
    uint32_t* moves;              // one word a step
    double* ringScores;           // RING_STEPS slots: scores of step t in slot t % RING_STEPS
    double* ringBelow;            // what they offer below, the same way
    const uint8_t* stepBreaks;    // per step: does a column break meet one of its cells
    bool rowHasBreak;
};

VORNE_AVX2_INLINE __m256i loadBlock(const uint8_t* blocks, int32_t t) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(blocks - BLOCK_BYTES * t));
}

// A step's block as a band of K vectors reads it: where K < 4, rows 0..7 in
// both halves.
template <int K>
VORNE_AVX2_INLINE __m256i rowsOfBlock(__m256i block) {
    if constexpr (K < 4) return _mm256_permute4x64_epi64(block, 0x00);
    return block;
}

// [incoming lane 3, v0, v1, v2]: vector 3 moved up one lane for vector 0.
VORNE_AVX2_INLINE __m256d shiftIn(__m256d v, __m256d incoming) {
    const __m256d middle = _mm256_permute2f128_pd(incoming, v, 0x21);  // [in2, in3, v0, v1]
    return _mm256_shuffle_pd(middle, v, 0x5);
}

// A ring slot holds a step's K score vectors from double 4 on (vector K - 1,
// 0, 1, ..., K - 2; for four: at 4, 8, 12 and 16 vectors 3, 0, 1, 2), and at
// doubles 0..3 vector K - 1 moved up one lane with the row above's score two
// columns on in lane 0: the diagonal scores vector 0 of the step two later
// needs.
constexpr int32_t RING_SLOT = 24;
template <int K>
constexpr int32_t ringOffset(int32_t k) {
    return 4 + 4 * ((k + 1) % K);
}
template <int K>
constexpr int32_t ringPosition(int32_t r) {
    return ringOffset<K>(r % K) + r / K;
}
VORNE_AVX2_INLINE double* ringSlot(double* ring, int32_t t) { return ring + RING_SLOT * (t & (RING_STEPS - 1)); }


// Prologue steps (t = 0..13) give the cell row t + 2 computes, at column -1,
// score 0 and nothing to offer (NaN both ways, so not diagonal either):
// column 0 then scores (0 + 2.0) - bits, its pair score exactly, as the cell
// above offers at most 2 - GAP_OPEN < 0 and the cell to the left NaN.
template <bool Breaks, bool Prologue, bool Transposed, int K>
VORNE_AVX2_INLINE void step(BandState& st, const Tables& tables, __m256 values, const BandView& v, int32_t t) {
    const __m256d& two = tables.two;
    const __m256d& open = tables.open;
    // A constant the compiler sees: x - 0.0 is x, and no instruction.
    const __m256d extend = _mm256_set1_pd(GAP_EXTEND_PENALTY);

    // Even indices in bytes 0..7 of each half, odd ones in bytes 8..15.
    const __m256i masks = _mm256_or_si256(rowsOfBlock<K>(loadBlock(v.codeBlocks, t)), tables.rowCodes);
    const __m256i pairs = _mm256_or_si256(_mm256_shuffle_epi8(tables.category, masks), tables.odd);
    __m256i flags = _mm256_setzero_si256();
    if constexpr (Breaks) flags = _mm256_or_si256(rowsOfBlock<K>(loadBlock(v.breakBlocks, t)), tables.rowBreaks);

    // The cells above: computed by the last step.
    __m256d upOffer[4];
    upOffer[0] = shiftIn(st.below[K - 1], _mm256_load_pd(v.rowOffers + 4 * (t + 1)));
    for (int k = 1; k < K; ++k) upOffer[k] = st.below[k - 1];

    // The diagonal cells: computed two steps back.
    const double* oldScores = ringSlot(v.ringScores, t - 2);
    const double* oldBelow = ringSlot(v.ringBelow, t - 2);
    double* newScores = ringSlot(v.ringScores, t);
    double* newBelow = ringSlot(v.ringBelow, t);

    // The step's moves: bit 4k + l the up bit, bit 16 + 4k + l the left bit
    // of row 4l + k.
    uint32_t moves = 0;
    __m256d lastScore = _mm256_setzero_pd();
    const BandTables& band = BAND_TABLES<K>;
    for (int k = 0; k < K; ++k) {
        const __m256d diagonalScore = k == 0 ? _mm256_load_pd(oldScores)
                                             : _mm256_load_pd(oldScores + ringOffset<K>(k - 1));
        const __m256i pick = _mm256_load_si256(reinterpret_cast<const __m256i*>(band.category[k]));
        const __m256d bits =
            _mm256_castps_pd(_mm256_permutevar8x32_ps(values, _mm256_shuffle_epi8(pairs, pick)));
        __m256d diagonal = _mm256_sub_pd(_mm256_add_pd(diagonalScore, two), bits);
        if constexpr (Breaks) {
            const __m256d diagonalOffer = k == 0 ? _mm256_load_pd(oldBelow)
                                                 : _mm256_load_pd(oldBelow + ringOffset<K>(k - 1));
            const __m256i spread = _mm256_load_si256(reinterpret_cast<const __m256i*>(band.breaks[k]));
            const __m256d flagged = _mm256_castsi256_pd(_mm256_shuffle_epi8(flags, spread));
            const __m256d reachedDiagonally = _mm256_cmp_pd(diagonalOffer, diagonalScore, _CMP_LT_OQ);
            diagonal = _mm256_sub_pd(diagonal, _mm256_and_pd(_mm256_and_pd(reachedDiagonally, flagged), open));
        }
        // The winner's own value is the score, bit for bit: the offers take it
        // from the candidate, not from the score, which keeps the chains from
        // step to step short. The diagonal's opening offer waits on nothing
        // carried.
        const __m256d opened = _mm256_sub_pd(diagonal, open);
        const __m256d upExtended = _mm256_sub_pd(upOffer[k], extend);
        const __m256d leftExtended = _mm256_sub_pd(st.right[k], extend);
        __m256d upWins;
        __m256d leftWins;
        __m256d score;
        if constexpr (!Transposed) {
            // Ties: diagonal, then up, then left.
            upWins = _mm256_cmp_pd(upOffer[k], diagonal, _CMP_GT_OQ);
            const __m256d best = _mm256_max_pd(upOffer[k], diagonal);
            leftWins = _mm256_cmp_pd(st.right[k], best, _CMP_GT_OQ);
            score = _mm256_max_pd(st.right[k], best);
            st.below[k] = _mm256_or_pd(_mm256_blendv_pd(opened, upExtended, upWins), leftWins);
            // After UP the cell to the right must not take the left candidate,
            // and this offer never wins there. The cell above, with score s,
            // offered u > d, this cell's diagonal, so the offer d - GAP_OPEN is
            // below u - 10. The right cell's diagonal is (s + 2.0) - bits with
            // bits <= 2, less GAP_OPEN only where the cell above was reached
            // diagonally, and then u = s - GAP_OPEN: either way at least u less
            // rounding errors far below 1e-9. So no mask is needed.
            st.right[k] = _mm256_blendv_pd(opened, leftExtended, leftWins);
        } else {
            // The sequence along the columns: its step is left here, so the
            // ties go diagonal, then left, then up. A move both candidates
            // beat is up (the later one); its offers forbid the other turn
            // with NaN, and an up move forbids left to the right.
            leftWins = _mm256_cmp_pd(st.right[k], diagonal, _CMP_GT_OQ);
            const __m256d best = _mm256_max_pd(st.right[k], diagonal);
            upWins = _mm256_cmp_pd(upOffer[k], best, _CMP_GT_OQ);
            score = _mm256_max_pd(upOffer[k], best);
            st.below[k] = _mm256_blendv_pd(_mm256_or_pd(opened, leftWins), upExtended, upWins);
            st.right[k] = _mm256_or_pd(_mm256_blendv_pd(opened, leftExtended, leftWins), upWins);
        }
        __m256d kept = score;
        if constexpr (Prologue) {
            const __m256d starting = _mm256_load_pd(reinterpret_cast<const double*>(band.rowLanes[t + 2][k]));
            st.below[k] = _mm256_or_pd(st.below[k], starting);
            st.right[k] = _mm256_or_pd(st.right[k], starting);
            kept = _mm256_andnot_pd(starting, score);
        }
        _mm256_store_pd(newScores + ringOffset<K>(k), kept);
        if (k == K - 1) lastScore = kept;
        if constexpr (Breaks) _mm256_store_pd(newBelow + ringOffset<K>(k), st.below[k]);
        moves |= static_cast<uint32_t>(_mm256_movemask_pd(upWins)) << (4 * k);
        moves |= static_cast<uint32_t>(_mm256_movemask_pd(leftWins)) << (16 + 4 * k);
    }
    v.moves[t] = moves;

    // Vector K - 1 moved up one lane, with the row above two columns on in
    // lane 0: vector 0's diagonal cells at the step two later, kept as one
    // whole store so that step's load is served from it at once.
    _mm256_store_pd(newScores, shiftIn(lastScore, _mm256_load_pd(v.rowScores + 4 * (t + 2))));
    if constexpr (Breaks)
        _mm256_store_pd(newBelow, shiftIn(st.below[K - 1], _mm256_load_pd(v.rowOffers + 4 * (t + 2))));

    // Row 15 has just computed column t - 14: the next band's row above. A
    // band of fewer vectors is the last, with no band below.
    if constexpr (K == 4) {
        _mm256_store_pd(v.rowScores + 4 * (t - 14), lastScore);
        _mm256_store_pd(v.rowOffers + 4 * (t - 14), st.below[3]);
    }
}

// What a band keeps of its steps besides the moves: the last column's scores
// and, for the last band, the last row's.
struct Keep {
    double* lastColumn;  // of the band's row 0
    double* lastRow;     // of column 0; null but for the last band
    int32_t rows;        // in the band
    int32_t columns;     // of the pair
};

template <int K>
VORNE_AVX2_INLINE void keepScores(const Keep& keep, const BandView& v, int32_t t) {
    const double* scores = ringSlot(v.ringScores, t);
    const int32_t r = t - (keep.columns - 2);
    if (r >= 0 && r < keep.rows) keep.lastColumn[r] = scores[ringPosition<K>(r)];
    if (keep.lastRow != nullptr) {
        const int32_t j = t - keep.rows + 2;
        if (j >= 1 && j < keep.columns) keep.lastRow[j] = scores[ringPosition<K>(keep.rows - 1)];
    }
}

// Whether any of steps first .. end - 1 computes a cell keepScores keeps.
inline bool keepsAny(const Keep& keep, int32_t first, int32_t end) {
    const bool lastColumn = end > keep.columns - 2 && first < keep.columns - 2 + keep.rows;
    const bool lastRow = keep.lastRow != nullptr && end > keep.rows - 1 && first < keep.columns + keep.rows - 2;
    return lastColumn || lastRow;
}

template <bool Keeping, bool Prologue, bool Transposed, int K>
__attribute__((noinline)) VORNE_AVX2 void runSteps(BandState& state, const Tables& tables, const BandView& view,
                                                   const Keep& keeping, int32_t first, int32_t end) {
    // The prologue of a band keeps nothing unless the columns are fewer than
    // the band's rows: it then runs at the pace of the middle steps.
    if constexpr (Keeping) {
        if (!keepsAny(keeping, first, end)) {
            runSteps<false, Prologue, Transposed, K>(state, tables, view, keeping, first, end);
            return;
        }
    }
    BandState st = state;
    const Tables& tb = tables;
    const __m256 values = tables.values;
    const BandView v = view;
    const Keep keep = keeping;
    // Single steps up to a multiple of 4, then groups of four that ask once
    // whether they meet a break, then single steps again.
    int32_t t = first;
    for (; t < end && (t & 3) != 0; ++t) {
        if (v.rowHasBreak || v.stepBreaks[t] != 0)
            step<true, Prologue, Transposed, K>(st, tb, values, v, t);
        else
            step<false, Prologue, Transposed, K>(st, tb, values, v, t);
        if constexpr (Keeping) keepScores<K>(keep, v, t);
    }
    for (int32_t group = t >> 2; 4 * group + 4 <= end; ++group) {
        const int32_t t0 = 4 * group;
        uint32_t groupBreaks;
        std::memcpy(&groupBreaks, v.stepBreaks + t0, sizeof groupBreaks);
        if (v.rowHasBreak || groupBreaks != 0) {
            for (int32_t u = 0; u < 4; ++u) {
                step<true, Prologue, Transposed, K>(st, tb, values, v, t0 + u);
                if constexpr (Keeping) keepScores<K>(keep, v, t0 + u);
            }
        } else {
            for (int32_t u = 0; u < 4; ++u) {
                step<false, Prologue, Transposed, K>(st, tb, values, v, t0 + u);
                if constexpr (Keeping) keepScores<K>(keep, v, t0 + u);
            }
        }
        t = t0 + 4;
    }
    for (; t < end; ++t) {
        if (v.rowHasBreak || v.stepBreaks[t] != 0)
            step<true, Prologue, Transposed, K>(st, tb, values, v, t);
        else
            step<false, Prologue, Transposed, K>(st, tb, values, v, t);
        if constexpr (Keeping) keepScores<K>(keep, v, t);
    }
    state = st;
}

struct Buffers {
    const uint8_t* codeBlocks;    // block p holds the reversed codes p .. p + 15; column j is code CODE_PAD + C - 1 - j
    const uint8_t* breakBlocks;
    const uint8_t* stepBreaks;
    double* rowScores;            // slot of column 0
    double* rowOffers;
    uint32_t* moves;
    double* lastColumn;
    double* lastRow;
};

// How a band's steps are paced against the band above. One thread runs the
// bands in order, each after the whole band above: nothing to wait for, and
// each stretch of steps is one call of runSteps.
struct InOrder {
    static int32_t chunkEnd(int32_t, int32_t end) { return end; }
    static void wait(int32_t, int32_t) {}
    static void publish(int32_t, int32_t) {}
};

// Steps a band runs between two looks at the band above, and between two
// stores of its own count. Each count's cache line then moves between two
// cores once a chunk, and the row buffer's lines go over well after they
// were written; with chunks of 16 or 32 that traffic left 4 threads no
// faster than one. Longer chunks start each band later: the band below starts
// some 80 steps behind, so 15 bands in flight still fit a primer of 1200
// positions (BM_FastAlignmentWavefront measures it).
constexpr int32_t CHUNK_STEPS = 64;
// No move of the band above for this long (30 to 60 microseconds of the
// time stamp counter at 2 to 4 GHz) is a stall, not a wait.
constexpr uint64_t STALL_TICKS = uint64_t{1} << 17;
// Pairs without a stall before the wavefront takes twice the threads again.
constexpr int32_t CALM_PAIRS = 4;
static_assert(CHUNK_STEPS % 4 == 0, "chunks keep runSteps' groups of four whole");

// Bands on several threads, a wavefront. Band b at step t reads the row
// above at columns t + 1 and t + 2 (from the row buffers), which band b - 1
// writes at its steps t + 15 and t + 16; so band b may run steps s0 .. s1 - 1
// once band b - 1 has done its first s1 + 16 steps, or all of them (columns
// from C on hold the zeros fillAvx2 put there, which no band writes). Its
// setup reads columns 0 and 1 and overwrites column 0, after steps 14 and 15
// above: s1 = 0 says the same. Using the one row buffer in place is safe
// under this rule: band b writes column j at step j + 14, when band b - 1 is
// done through step j + 30, past its own reads (steps j - 2, j - 1) and
// write (step j + 14) of column j; band b + 1 reads it only after band b's
// step j + 14, and band b + 2 overwrites it only once band b + 1 is done
// through step j + 30, past those reads. Everything else a band writes is
// its own: its moves, its ring, its rows of the last column, the last row
// for the last band. The acquire load of the band above's count pairs with
// the (seq_cst) store of it, which orders the row buffer's plain stores and
// loads.
struct Wavefront {
    VectorScratch::BandProgress* progress;  // per band
    int32_t bandSteps;                      // steps of every band but the last
    std::atomic<int32_t>* wake;             // moved to wake the sleeping waits
    std::atomic<bool>* stalled;             // set where a wait met a stall
    int32_t seenAbove = 0;                  // the last count of the band above seen

    static int32_t chunkEnd(int32_t from, int32_t end) {
        const int32_t next = (from / CHUNK_STEPS + 1) * CHUNK_STEPS;
        return next < end ? next : end;
    }
    void wait(int32_t band, int32_t end) {
        if (band == 0) return;
        const int32_t needed = end + BAND_ROWS < bandSteps ? end + BAND_ROWS : bandSteps;
        // Looked at only when what was seen last is not enough: mostly the
        // band above is well ahead, and its count's line then stays with its
        // own core for its stores.
        if (seenAbove >= needed) return;
        VectorScratch::BandProgress& above = progress[band - 1];
        // The band above is running on another thread (the bands are taken
        // in order) and moves on every chunk, well under a microsecond: a spin.
        // Yielding would not pay: a thread that gives its core away (to
        // another process) is not there when the band above moves on, and
        // the bands below it wait in turn. But a count that stands still far
        // longer than any chunk takes means the band above's thread has lost
        // its core (more threads than free cores); then this thread sleeps
        // until the count moves, which frees its core, and the bands below
        // it do the same.
        int32_t last = seenAbove;
        uint64_t since = __rdtsc();
        while ((seenAbove = above.steps.load(std::memory_order_acquire)) < needed) {
            if (seenAbove != last) {
                last = seenAbove;
                since = __rdtsc();
            } else if (__rdtsc() - since > STALL_TICKS) {
                // Announced before the count is looked at again, all in the
                // one total order of seq_cst with publish's store and its
                // look at the flag: either this look sees the count moved or
                // publish sees the flag and moves the wake count, which this
                // wait then either finds moved or is woken from. All sleepers
                // wait on the one wake count: when the stalled band moves on,
                // the bands below it all wake at once instead of each after
                // the one above has woken and moved.
                stalled->store(true, std::memory_order_relaxed);
                above.sleeping.store(1, std::memory_order_seq_cst);
                const int32_t woken = wake->load(std::memory_order_seq_cst);
                if (above.steps.load(std::memory_order_seq_cst) == last)
                    wake->wait(woken, std::memory_order_acquire);
                above.sleeping.store(0, std::memory_order_relaxed);
                since = __rdtsc();
                continue;
            }
            _mm_pause();
        }
    }
    void publish(int32_t band, int32_t done) const {
        VectorScratch::BandProgress& mine = progress[band];
        mine.steps.store(done, std::memory_order_seq_cst);
        if (mine.sleeping.load(std::memory_order_seq_cst) != 0) {
            wake->fetch_add(1, std::memory_order_seq_cst);
            wake->notify_all();
        }
    }
};

template <bool Keeping, bool Prologue, bool Transposed, int K, typename Pace>
VORNE_AVX2_INLINE void runPaced(BandState& st, const Tables& tables, const BandView& view, const Keep& keep,
                                int32_t band, int32_t first, int32_t end, Pace& pace) {
    for (int32_t from = first; from < end;) {
        const int32_t to = pace.chunkEnd(from, end);
        pace.wait(band, to);
        runSteps<Keeping, Prologue, Transposed, K>(st, tables, view, keep, from, to);
        pace.publish(band, to);
        from = to;
    }
}

struct Bands {
    const AlignmentSide* rows;
    const AlignmentSide* columns;
    const Lookup* lookup;
    Buffers buffers;
    int32_t count;            // bands of the pair
    bool transposed;          // the rows are the primer: ties as fillAvx2 says
    int32_t lastBandVectors;  // vectorsOfLastBand
};

// Band `band` with K vectors: four, or one or two for a last band of up to
// 4K rows.
template <bool Transposed, int K, typename Pace>
VORNE_AVX2_INLINE void runBand(const Bands& bands, int32_t band, Pace& pace) {
    const AlignmentSide& rows = *bands.rows;
    const Lookup& lookup = *bands.lookup;
    const Buffers& buffers = bands.buffers;
    const int32_t R = rows.length;
    const int32_t C = bands.columns->length;
    const BaseMask* a = rows.residues;
    const BaseMask* b = bands.columns->residues;
    const int32_t steps = C + BAND_ROWS - 2;

    Tables tables;
    tables.values = _mm256_load_ps(reinterpret_cast<const float*>(lookup.values));
    tables.category = _mm256_load_si256(reinterpret_cast<const __m256i*>(lookup.category));
    tables.odd = _mm256_setr_epi64x(0, 0x0101010101010101ll, 0, 0x0101010101010101ll);
    tables.two = _mm256_set1_pd(2.0);
    tables.open = _mm256_set1_pd(GAP_OPEN_PENALTY);

    const int32_t i0 = 1 + BAND_ROWS * band;
    const int32_t n = R - i0 < BAND_ROWS ? R - i0 : BAND_ROWS;
    const bool last = band == bands.count - 1;

    // The band's row codes and flags laid out like a block as its steps
    // read it (rows 0..7 in both halves where K < 4).
    alignas(32) uint8_t rowCodes[32] = {};
    alignas(32) uint8_t rowBreaks[32] = {};
    bool rowHasBreak = false;
    for (int32_t r = 0; r < n; ++r) {
        const uint8_t code = static_cast<uint8_t>(a[i0 + r] & 15);
        const uint8_t flag = rows.breaks[i0 + r] != 0 ? 0xFF : 0;
        rowHasBreak = rowHasBreak || flag != 0;
        const int32_t at = 16 * (r >> 3) + (r & 7);
        rowCodes[at] = rowCodes[at + 8] = code;
        rowBreaks[at] = rowBreaks[at + 8] = flag;
        if constexpr (K < 4) {
            rowCodes[at + 16] = rowCodes[at + 24] = code;
            rowBreaks[at + 16] = rowBreaks[at + 24] = flag;
        }
    }

    // Step -2: every row before its columns. Step -1: row 0 at column 0,
    // row 1 at column -1, the others before.
    alignas(64) double ringScores[RING_STEPS * RING_SLOT];
    alignas(64) double ringBelow[RING_STEPS * RING_SLOT];
    const __m256d nothing = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    BandState st;
    for (int32_t k = 0; k < 4; ++k) {
        st.below[k] = nothing;
        st.right[k] = nothing;
    }
    for (int32_t k = 0; k < K; ++k) {
        for (int32_t t = -2; t < 0; ++t) {
            _mm256_store_pd(ringSlot(ringScores, t) + ringOffset<K>(k), _mm256_setzero_pd());
            _mm256_store_pd(ringSlot(ringBelow, t) + ringOffset<K>(k), nothing);
        }
    }
    const double first = pairScore(a[i0], b[0]);
    const __m256d firstOffer = _mm256_set1_pd(first - GAP_OPEN_PENALTY);
    ringSlot(ringScores, -1)[ringPosition<K>(0)] = first;
    ringSlot(ringBelow, -1)[ringPosition<K>(0)] = first - GAP_OPEN_PENALTY;
    st.below[0] = _mm256_blend_pd(st.below[0], firstOffer, 1);
    st.right[0] = _mm256_blend_pd(st.right[0], firstOffer, 1);

    // Column 0 of the row above; the band above wrote its other columns.
    pace.wait(band, 0);
    const double aboveFirst = pairScore(a[i0 - 1], b[0]);
    _mm256_store_pd(buffers.rowScores, _mm256_set1_pd(aboveFirst));
    _mm256_store_pd(buffers.rowOffers, _mm256_set1_pd(aboveFirst - GAP_OPEN_PENALTY));
    for (int32_t t = -2; t < 0; ++t) {
        double* scores = ringSlot(ringScores, t);
        double* below = ringSlot(ringBelow, t);
        _mm256_store_pd(scores, shiftIn(_mm256_load_pd(scores + ringOffset<K>(K - 1)),
                                        _mm256_load_pd(buffers.rowScores + 4 * (t + 2))));
        _mm256_store_pd(below, shiftIn(_mm256_load_pd(below + ringOffset<K>(K - 1)),
                                       _mm256_load_pd(buffers.rowOffers + 4 * (t + 2))));
    }

    BandView view;
    view.codeBlocks = buffers.codeBlocks + BLOCK_BYTES * (CODE_PAD + C - 2);
    view.breakBlocks = buffers.breakBlocks + BLOCK_BYTES * (CODE_PAD + C - 2);
    tables.rowCodes = _mm256_load_si256(reinterpret_cast<const __m256i*>(rowCodes));
    tables.rowBreaks = _mm256_load_si256(reinterpret_cast<const __m256i*>(rowBreaks));
    view.rowScores = buffers.rowScores;
    view.rowOffers = buffers.rowOffers;
    view.moves = buffers.moves + static_cast<size_t>(band) * static_cast<size_t>(steps);
    view.ringScores = ringScores;
    view.ringBelow = ringBelow;
    view.stepBreaks = buffers.stepBreaks;
    view.rowHasBreak = rowHasBreak;

    Keep keep;
    keep.lastColumn = buffers.lastColumn + i0;
    keep.lastRow = last ? buffers.lastRow : nullptr;
    keep.rows = n;
    keep.columns = C;

    // The last band keeps its last row at every step, and stops with its
    // own rows: rows from n on compute values only the rows below them
    // read, so they need no column -1, and the band is done once row
    // n - 1 has reached the last column.
    if (last) {
        const int32_t prologueEnd = n - 2 > 0 ? n - 2 : 0;
        runPaced<true, true, Transposed, K>(st, tables, view, keep, band, 0, prologueEnd, pace);
        runPaced<true, false, Transposed, K>(st, tables, view, keep, band, prologueEnd, C - 2 + n, pace);
        return;
    }
    // Steps 0..13 bring rows 2..15 to column -1; steps from C - 2 on
    // reach the last column.
    if constexpr (K == 4) {
        constexpr int32_t prologueEnd = BAND_ROWS - 2;
        const int32_t lastColumnFrom = C - 2;
        const int32_t middleEnd = lastColumnFrom > prologueEnd ? lastColumnFrom : prologueEnd;
        runPaced<true, true, Transposed, K>(st, tables, view, keep, band, 0, prologueEnd, pace);
        runPaced<false, false, Transposed, K>(st, tables, view, keep, band, prologueEnd, middleEnd, pace);
        runPaced<true, false, Transposed, K>(st, tables, view, keep, band, middleEnd, steps, pace);
    }
}

// The band with its vectors, in the layout `Transposed`.
template <bool Transposed, typename Pace>
VORNE_AVX2_INLINE void runBandWithVectors(const Bands& bands, int32_t band, Pace& pace) {
    const int32_t vectors = band == bands.count - 1 ? bands.lastBandVectors : 4;
    if (vectors == 1)
        runBand<Transposed, 1>(bands, band, pace);
    else if (vectors == 2)
        runBand<Transposed, 2>(bands, band, pace);
    else
        runBand<Transposed, 4>(bands, band, pace);
}

// The band in the pair's layout and with its vectors.
template <typename Pace>
VORNE_AVX2_INLINE void runBandOfPair(const Bands& bands, int32_t band, Pace& pace) {
    if (bands.transposed)
        runBandWithVectors<true>(bands, band, pace);
    else
        runBandWithVectors<false>(bands, band, pace);
}

VORNE_AVX2 void runBandsInOrder(const Bands& bands) {
    InOrder pace;
    for (int32_t band = 0; band < bands.count; ++band) runBandOfPair(bands, band, pace);
}

VORNE_AVX2 void runWavefrontBand(const Bands& bands, const Wavefront& wavefront, int32_t band) {
    Wavefront pace = wavefront;
    runBandOfPair(bands, band, pace);
}
template <typename T>
T* grown(std::vector<T>& buffer, size_t size) {
    if (buffer.size() < size) buffer.resize(size);
    return buffer.data();
}

// The first element at or after p on a 32-byte boundary.
template <typename T>
T* aligned32(T* p) {
    const auto address = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<T*>((address + 31) & ~static_cast<uintptr_t>(31));
}

VORNE_AVX2 void buildBlocks(const uint8_t* linear, uint8_t* blocks, int32_t count) {
    for (int32_t p = 0; p < count; ++p) {
        const __m256i codes = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(linear + p)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(blocks + BLOCK_BYTES * p),
                           _mm256_permute4x64_epi64(codes, 0x50));
    }
}

// Runs the bands on `width` of the runner's items; true where a wait met a
// stall.
bool runWavefront(const Bands& all, VectorScratch& scratch, const ItemRunner& runner, int32_t width) {
    const int32_t bands = all.count;
    const int32_t steps = all.columns->length + BAND_ROWS - 2;
    if (scratch.progressBands < bands) {
        scratch.bandProgress = std::make_unique<VectorScratch::BandProgress[]>(static_cast<size_t>(bands));
        scratch.progressBands = bands;
    }
    // Set before the items start: runner.run orders what its caller did
    // before the items, and the items before its return.
    for (int32_t band = 0; band < bands; ++band) {
        scratch.bandProgress[band].steps.store(0, std::memory_order_relaxed);
        scratch.bandProgress[band].sleeping.store(0, std::memory_order_relaxed);
    }
    alignas(64) std::atomic<int32_t> wake{0};
    std::atomic<bool> stalled{false};
    const Wavefront wavefront{scratch.bandProgress.get(), steps, &wake, &stalled};
    // Each item takes the next band until none is left: the bands go out in
    // increasing order, each to a thread that runs it to its end before it
    // takes another, so the band above one being waited for is always
    // running, whatever the runner does with the items (run all on one
    // thread, and that thread runs the bands in order).
    alignas(64) std::atomic<int32_t> nextBand{0};
    runner.run(width, [&](int32_t) {
        for (int32_t band = nextBand.fetch_add(1, std::memory_order_relaxed); band < bands;
             band = nextBand.fetch_add(1, std::memory_order_relaxed))
            runWavefrontBand(all, wavefront, band);
    });
    return stalled.load(std::memory_order_relaxed);
}

}  // namespace

VORNE_AVX2 void fillAvx2(const AlignmentSide& rows, const AlignmentSide& columns, bool transposed,
                         VectorScratch& scratch, EdgeScores& edges, const ItemRunner& runner) {
    const int32_t R = rows.length;
    const int32_t C = columns.length;
    const BaseMask* a = rows.residues;
    const BaseMask* b = columns.residues;
    const int32_t* columnBreaks = columns.breaks;
    const int32_t steps = C + BAND_ROWS - 2;
    const int32_t bands = (R - 1 + BAND_ROWS - 1) / BAND_ROWS;
    scratch.bandSteps = steps;

    // The columns' codes and flags reversed and padded, then as blocks.
    Buffers buffers;
    const size_t linear = static_cast<size_t>(CODE_PAD + C + CODE_PAD);
    const int32_t blocks = CODE_PAD + C;
    const size_t blockBytes = static_cast<size_t>(BLOCK_BYTES) * static_cast<size_t>(blocks);
    // Without a break on either side no step reads the break blocks, and
    // none are built.
    // Flags ORed without a branch, which the compiler vectorises.
    int32_t columnFlags = 0;
    for (int32_t j = 0; j < C; ++j) columnFlags |= columnBreaks[j];
    int32_t rowFlags = 0;
    for (int32_t i = 1; i < R; ++i) rowFlags |= rows.breaks[i];
    const bool columnsHaveBreak = columnFlags != 0;
    const bool anyBreak = columnsHaveBreak || rowFlags != 0;
    uint8_t* codes = grown(scratch.columnCodes, 2 * linear);
    uint8_t* breaks = codes + linear;
    std::memset(codes, 0, CODE_PAD);
    std::memset(codes + CODE_PAD + C, 0, CODE_PAD);
    for (int32_t j = 0; j < C; ++j) codes[CODE_PAD + C - 1 - j] = static_cast<uint8_t>(b[j] & 15);
    if (anyBreak) {
        std::memset(breaks, 0, CODE_PAD);
        std::memset(breaks + CODE_PAD + C, 0, CODE_PAD);
        for (int32_t j = 0; j < C; ++j) breaks[CODE_PAD + C - 1 - j] = columnBreaks[j] != 0 ? 0xFF : 0;
    }
    uint8_t* blockArea = aligned32(grown(scratch.columnBlocks, 2 * blockBytes + 32));
    buildBlocks(codes, blockArea, blocks);
    if (anyBreak) buildBlocks(breaks, blockArea + blockBytes, blocks);
    buffers.codeBlocks = blockArea;
    buffers.breakBlocks = blockArea + blockBytes;

    // Step t reaches columns t - 14 .. t + 1; only columns 1 .. C - 1 count.
    // A step that meets a break reads what the steps two and one before it
    // offered below, which only steps that handle breaks store: so a step
    // handles them where it or one of the next two steps meets one, that
    // is, where a break lies in columns t - 14 .. t + 3. Four bytes past the
    // last step let a group of four steps be read as one word.
    uint8_t* stepBreaks = grown(scratch.stepBreaks, static_cast<size_t>(steps) + 4);
    if (columnsHaveBreak) {
        int32_t inWindow = 0;
        for (int32_t t = -3; t < steps; ++t) {
            const int32_t entering = t + 3;
            const int32_t leaving = t - BAND_ROWS + 1;
            if (entering >= 1 && entering < C && columnBreaks[entering] != 0) ++inWindow;
            if (leaving >= 1 && leaving < C && columnBreaks[leaving] != 0) --inWindow;
            if (t >= 0) stepBreaks[t] = inWindow > 0 ? 1 : 0;
        }
        for (int32_t t = steps; t < steps + 4; ++t) stepBreaks[t] = 0;
    } else {
        std::memset(stepBreaks, 0, static_cast<size_t>(steps) + 4);
    }
    buffers.stepBreaks = stepBreaks;

    const size_t slots = static_cast<size_t>(ROW_FRONT + C + ROW_BACK);
    double* rowScores = aligned32(grown(scratch.rowScores, 4 * slots + 4)) + 4 * ROW_FRONT;
    double* rowOffers = aligned32(grown(scratch.rowOffers, 4 * slots + 4)) + 4 * ROW_FRONT;
    // Row 0, then zeros where the last steps look past column C - 1. Only
    // lane 3 of a slot is ever used; a whole slot is one store.
    for (int32_t j = 0; j < C; ++j) {
        const double score = pairScore(a[0], b[j]);
        _mm256_store_pd(rowScores + 4 * j, _mm256_set1_pd(score));
        _mm256_store_pd(rowOffers + 4 * j, _mm256_set1_pd(score - GAP_OPEN_PENALTY));
    }
    for (int32_t j = C; j < C + ROW_BACK; ++j) {
        _mm256_store_pd(rowScores + 4 * j, _mm256_setzero_pd());
        _mm256_store_pd(rowOffers + 4 * j, _mm256_setzero_pd());
    }
    buffers.rowScores = rowScores;
    buffers.rowOffers = rowOffers;

    buffers.moves = grown(scratch.bandMoves, static_cast<size_t>(bands) * static_cast<size_t>(steps));
    buffers.lastColumn = grown(edges.lastColumn, static_cast<size_t>(R));
    buffers.lastRow = grown(edges.lastRow, static_cast<size_t>(C));
    buffers.lastColumn[0] = pairScore(a[0], b[C - 1]);
    buffers.lastRow[0] = pairScore(a[R - 1], b[0]);

    Bands all{&rows, &columns, &LOOKUP, buffers, bands, transposed, vectorsOfLastBand(R)};
    const int64_t cells = int64_t{R} * C;
    if (runner.threads <= 1 || !runner.run || bands < 2 || cells < runner.minimumCells) {
        runBandsInOrder(all);
        return;
    }
    // No more threads than bands can be under way at once, each a chunk and
    // a band's height behind the one above: the others would only wait.
    const int32_t inFlight = (steps + CHUNK_STEPS + BAND_ROWS - 1) / (CHUNK_STEPS + BAND_ROWS);
    if (scratch.wavefrontWidth == 0) scratch.wavefrontWidth = runner.threads;
    const int32_t width = std::min({runner.threads, bands, inFlight, scratch.wavefrontWidth});
    const bool stalled = width > 1 ? runWavefront(all, scratch, runner, width) : (runBandsInOrder(all), false);
    // A stall holds up every band below the stalled one for its whole
    // length, so after one the next pairs take half the threads (down to
    // one, which cannot stall); a few pairs without one double them again.
    if (stalled) {
        scratch.wavefrontWidth = std::max(1, width / 2);
        scratch.calmPairs = 0;
    } else if (++scratch.calmPairs >= CALM_PAIRS) {
        scratch.wavefrontWidth = std::min(2 * scratch.wavefrontWidth, runner.threads);
        scratch.calmPairs = 0;
    }
}

}  // namespace vorne::fast_detail

#endif  // VORNE_X86_PATHS
