#include "oligos/oligo_windows.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "profile/trim.hpp"

namespace vorne {

namespace {

constexpr BaseMask GC_MASK = 1 | 4;
// The base of each mask bit: g = 1, a = 2, c = 4, t = 8.
constexpr char BIT_BASES[4] = {'g', 'a', 'c', 't'};

// writeOligoTable works on blocks of at most this many window starts (or
// primers, for primers too short for any window); a block always takes at
// least one primer whole. About 3 MB of figures and 5 MB of text.
constexpr int32_t BLOCK_STARTS = 1 << 16;
constexpr int32_t BLOCK_PRIMERS = 4096;
// Items per thread in each batch: enough to even out unequal items.
constexpr int32_t ITEMS_PER_THREAD = 8;
// Text is handed on in pieces of about this size.
constexpr size_t EMIT_PIECE = 1 << 18;
constexpr int32_t MAX_BATCH = 65535;

// Per mask 0..15: its bases in bit order and their count; tables, so that
// random masks cost no mispredicted branches.
struct MaskBases {
    std::array<std::array<char, 4>, 16> bases{};
    std::array<int, 16> counts{};
};

constexpr MaskBases MASK_BASES = [] {
    MaskBases t;
    for (int mask = 0; mask < 16; ++mask) {
        for (int bit = 0; bit < 4; ++bit) {
            if (mask & (1 << bit)) t.bases[mask][t.counts[mask]++] = BIT_BASES[bit];
        }
    }
    return t;
}();

// The letter of every mask, from the base tables as they are now.
using MaskLetters = std::array<char, 16>;

MaskLetters maskLetters() {
    MaskLetters letters{};
    for (int mask = 0; mask < 16; ++mask) letters[mask] = static_cast<char>(maskToLetter(static_cast<BaseMask>(mask)));
    return letters;
}

uint64_t variantCount(const BaseMask* masks, int32_t length) {
    uint64_t product = 1;
    for (int32_t j = 0; j < length; ++j) {
        const uint64_t count = static_cast<uint64_t>(MASK_BASES.counts[masks[j] & 15]);
        if (count == 0) return 0;  // no base: never in a profile
        if (product > std::numeric_limits<uint64_t>::max() / count) return std::numeric_limits<uint64_t>::max();
        product *= count;
    }
    return product;
}

struct MeltingRange {
    double low, mean, high;
};

// Reused between windows, so that a window costs no allocation.
struct MeltingScratch {
    struct Wheel {
        int32_t position;
        int count;
        int digit;
        char bases[4];
    };
    std::vector<Wheel> wheels;
    std::string variant;
};

// Minimum, mean and maximum Tm over every variant of the window. An odometer
// runs over the degenerate positions only, the last one turning fastest.
MeltingRange meltingRange(const BaseMask* masks, int32_t length, const TmConditions& conditions,
                          MeltingScratch& scratch) {
    const MaskBases& tables = MASK_BASES;
    std::vector<MeltingScratch::Wheel>& wheels = scratch.wheels;
    std::string& variant = scratch.variant;
    wheels.clear();
    variant.resize(static_cast<size_t>(length));
    for (int32_t j = 0; j < length; ++j) {
        const int mask = masks[j] & 15;
        variant[j] = tables.bases[mask][0];
        if (tables.counts[mask] > 1) {
            const std::array<char, 4>& bases = tables.bases[mask];
            wheels.push_back({j, tables.counts[mask], 0, {bases[0], bases[1], bases[2], bases[3]}});
        }
    }

    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    double sum = 0.0;
    uint64_t variants = 0;
    for (;;) {
        const double tm = meltingTemperature(variant, conditions);
        low = std::min(low, tm);
        high = std::max(high, tm);
        sum += tm;
        ++variants;

        size_t w = wheels.size();
        while (w > 0) {
            MeltingScratch::Wheel& wheel = wheels[w - 1];
            if (++wheel.digit < wheel.count) break;
            wheel.digit = 0;
            variant[wheel.position] = wheel.bases[0];
            --w;
        }
        if (w == 0) break;
        MeltingScratch::Wheel& turned = wheels[w - 1];
        variant[turned.position] = turned.bases[turned.digit];
    }
    return {low, sum / static_cast<double>(variants), high};
}

// The letters, degeneracy and GC content of the window; Tm and counts are
// left as they were.
void describeWindow(const BaseMask* masks, int32_t length, const MaskLetters& letters, OligoWindow& row) {
    row.oligo.resize(static_cast<size_t>(length));
    int32_t alwaysGc = 0;
    int32_t maybeGc = 0;
    for (int32_t j = 0; j < length; ++j) {
        row.oligo[j] = letters[masks[j] & 15];
        if ((masks[j] & ~GC_MASK & 15) == 0) ++alwaysGc;
        if ((masks[j] & GC_MASK) != 0) ++maybeGc;
    }
    row.degeneracy = variantCount(masks, length);
    row.gcMin = 100.0 * alwaysGc / length;
    row.gcMax = 100.0 * maybeGc / length;
}

bool matchesAt(const PrimerProfile& sequence, int32_t offset, const BaseMask* window, int32_t length) {
    int32_t j = 0;
    while (j < length && (sequence.residues[offset + j] & ~window[j] & 15) == 0) ++j;
    return j == length;
}

bool containsMatch(const PrimerProfile& sequence, const BaseMask* window, int32_t length) {
    for (int32_t offset = 0; offset + length <= sequence.length; ++offset) {
        if (matchesAt(sequence, offset, window, length)) return true;
    }
    return false;
}

// The offset of some match of the window in the sequence, -1 for none. The
// offsets are tried outward from `guess`: where the previous window of the
// primer matched, shifted alike, the next one mostly matches at once.
int32_t findMatchNear(const PrimerProfile& sequence, const BaseMask* window, int32_t length, int32_t guess) {
    const int32_t last = sequence.length - length;
    if (last < 0) return -1;
    guess = std::clamp(guess, 0, last);
    for (int32_t d = 0; guess + d <= last || guess - d >= 0; ++d) {
        if (guess + d <= last && matchesAt(sequence, guess + d, window, length)) return guess + d;
        if (d > 0 && guess - d >= 0 && matchesAt(sequence, guess - d, window, length)) return guess - d;
    }
    return -1;
}

// Lowest degeneracy, then narrowest Tm range, then lowest start.
bool ranksBefore(uint64_t degeneracyA, double rangeA, int32_t startA, uint64_t degeneracyB, double rangeB,
                 int32_t startB) {
    if (degeneracyA != degeneracyB) return degeneracyA < degeneracyB;
    if (rangeA != rangeB) return rangeA < rangeB;
    return startA < startB;
}

double tmRange(const OligoWindow& row) { return row.tmComputed ? row.tmMax - row.tmMin : 0.0; }

bool bestFirst(const OligoWindow& a, const OligoWindow& b) {
    return ranksBefore(a.degeneracy, tmRange(a), a.start, b.degeneracy, tmRange(b), b.start);
}

// As printf's "%.1f" writes it (to_chars is defined so), at a fraction of
// the cost: the table has millions of these.
void appendOneDecimal(std::string& text, double value) {
    char field[400];  // room for the largest double in fixed notation
    const std::string_view written(field, static_cast<size_t>(
                                              std::to_chars(field, field + sizeof field, value,
                                                            std::chars_format::fixed, 1).ptr - field));
    // A value just below zero is written as zero, without a sign.
    text += written == "-0.0" ? "0.0" : written;
}

constexpr std::string_view TABLE_HEADER =
    "primer\tstart\toligo\tdegeneracy\tgc_min\tgc_max\ttm_min\ttm_mean\ttm_max\tmatched\tassigned\n";

void appendRow(std::string& text, const OligoWindow& row) {
    text += std::to_string(row.primer + 1);
    text += '\t';
    text += std::to_string(row.start + 1);
    text += '\t';
    text += row.oligo;
    text += '\t';
    text += std::to_string(row.degeneracy);
    text += '\t';
    appendOneDecimal(text, row.gcMin);
    text += '\t';
    appendOneDecimal(text, row.gcMax);
    text += '\t';
    if (row.tmComputed) {
        appendOneDecimal(text, row.tmMin);
        text += '\t';
        appendOneDecimal(text, row.tmMean);
        text += '\t';
        appendOneDecimal(text, row.tmMax);
    } else {
        text += "not computed\t-\t-";
    }
    text += '\t';
    text += std::to_string(row.matched);
    text += '\t';
    text += std::to_string(row.assigned);
    text += '\n';
}

// ---------------------------------------------------------------------------
// The table in blocks

// What ranking needs of one window start of a block.
struct WindowFigures {
    uint64_t degeneracy;
    double tmMin, tmMean, tmMax;
    int32_t start;
    bool admissible;
    bool tmComputed;
};

bool figuresBestFirst(const WindowFigures& a, const WindowFigures& b) {
    const double rangeA = a.tmComputed ? a.tmMax - a.tmMin : 0.0;
    const double rangeB = b.tmComputed ? b.tmMax - b.tmMin : 0.0;
    return ranksBefore(a.degeneracy, rangeA, a.start, b.degeneracy, rangeB, b.start);
}

// A run of one primer's window starts (phase of figures) or of its listed
// rows in rank order (phase of text).
struct Chunk {
    int32_t primer;
    int32_t begin, end;
};

// Each on cache lines of its own: threads write theirs all the time.
struct alignas(64) ChunkText {
    std::string text;
};

struct alignas(64) ThreadScratch {
    MeltingScratch melting;
    OligoWindow row{};
    std::vector<int32_t> shifts;  // per member: where its last match lay, less the window's start
};

// The sequences of every primer, in sequence order.
struct Members {
    std::vector<int32_t> offsets;  // primer k: list[offsets[k] .. offsets[k+1])
    std::vector<int32_t> list;

    int32_t count(int32_t k) const { return offsets[k + 1] - offsets[k]; }
};

Members membersOf(const ProfileStore& store) {
    Members members;
    members.offsets.assign(static_cast<size_t>(store.bestPrimerCount) + 1, 0);
    for (int32_t i = 0; i < store.sequenceCount; ++i) {
        const int32_t k = store.bestAssignment[i];
        if (k >= 0 && k < store.bestPrimerCount) ++members.offsets[k + 1];
    }
    for (int32_t k = 0; k < store.bestPrimerCount; ++k) members.offsets[k + 1] += members.offsets[k];
    members.list.resize(static_cast<size_t>(members.offsets.back()));
    std::vector<int32_t> filled(members.offsets.begin(), members.offsets.end() - 1);
    for (int32_t i = 0; i < store.sequenceCount; ++i) {
        const int32_t k = store.bestAssignment[i];
        if (k >= 0 && k < store.bestPrimerCount) members.list[filled[k]++] = i;
    }
    return members;
}

int32_t startCount(const PrimerProfile& primer, int32_t L) { return std::max(0, primer.length - L + 1); }

// Runs task(item, thread) for items 0 .. count-1, in batches the pool takes.
void runItems(WorkerPool* pool, int32_t count, const std::function<void(int32_t, int32_t)>& task) {
    if (pool == nullptr) {
        for (int32_t item = 0; item < count; ++item) task(item, 0);
        return;
    }
    for (int32_t first = 0; first < count; first += MAX_BATCH) {
        const int32_t size = std::min(MAX_BATCH, count - first);
        pool->run(size, [&](int32_t item, int32_t thread) { task(first + item, thread); });
    }
}

// Splits `length` units of one primer into chunks of at most `size`.
void appendChunks(std::vector<Chunk>& chunks, int32_t primer, int32_t length, int32_t size) {
    for (int32_t begin = 0; begin < length; begin += size) chunks.push_back({primer, begin, std::min(length, begin + size)});
}

}  // namespace

std::vector<OligoWindow> findOligoWindows(const ProfileStore& store, const TmConditions& conditions) {
    const int32_t L = store.primerLengthParam;
    const MaskLetters letters = maskLetters();
    std::vector<OligoWindow> rows;
    MeltingScratch scratch;
    for (int32_t k = 0; k < store.bestPrimerCount; ++k) {
        const PrimerProfile& primer = store.bestProfiles[k];
        std::vector<const PrimerProfile*> members;
        for (int32_t i = 0; i < store.sequenceCount; ++i) {
            if (store.bestAssignment[i] == k) members.push_back(&store.sequenceProfiles[i]);
        }

        const size_t first = rows.size();
        for (int32_t s = 0; s + L <= primer.length; ++s) {
            if (!isAdmissibleWindow(primer.residues.data(), primer.breaks.data(), s, L, store.degeneracyLimitBits)) continue;
            const BaseMask* masks = primer.residues.data() + s;
            OligoWindow row{k, s, std::string(), 0, 0.0, 0.0, false, 0.0, 0.0, 0.0, 0,
                            static_cast<int32_t>(members.size())};
            describeWindow(masks, L, letters, row);
            if (row.degeneracy <= MAX_TM_VARIANTS) {
                row.tmComputed = true;
                const MeltingRange range = meltingRange(masks, L, conditions, scratch);
                row.tmMin = range.low;
                row.tmMean = range.mean;
                row.tmMax = range.high;
            }
            for (const PrimerProfile* sequence : members) {
                if (containsMatch(*sequence, masks, L)) ++row.matched;
            }
            rows.push_back(std::move(row));
        }
        std::sort(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.end(), bestFirst);
    }
    return rows;
}

std::string formatOligoReport(const std::vector<OligoWindow>& windows) {
    std::string text(TABLE_HEADER);
    for (const OligoWindow& row : windows) appendRow(text, row);
    return text;
}

// Each block goes through three batches: the figures of every window start
// (chunks of starts, so that one long primer spreads over every thread),
// the ranking of each primer's windows, and the listed rows' matches and
// text (chunks of rows, sized by the primer's member count). Every result
// has its own place, so the text is the same whichever thread made it.
OligoTableOutcome writeOligoTable(const ProfileStore& store, const OligoTableJob& settings,
                                  const std::function<bool(std::string_view)>& emit) {
    const auto stopped = [&] { return settings.stop != nullptr && settings.stop->load(std::memory_order_relaxed); };
    if (stopped()) return OligoTableOutcome::Stopped;
    if (!emit(TABLE_HEADER)) return OligoTableOutcome::EmitFailed;

    const int32_t L = store.primerLengthParam;
    const MaskLetters letters = maskLetters();
    const int32_t threads = settings.pool != nullptr ? settings.pool->threads() : 1;
    const Members members = membersOf(store);
    std::vector<ThreadScratch> scratch(static_cast<size_t>(threads));

    std::vector<int32_t> slotBase;     // per primer of the block: its first slot
    std::vector<int32_t> listedCount;  // per primer of the block: rows it lists
    std::vector<WindowFigures> slots;  // per window start of the block
    std::vector<int32_t> ranked;       // per primer, slot indices of its admissible windows, best first
    std::vector<Chunk> chunks;
    std::vector<ChunkText> texts;
    std::string pending;

    for (int32_t blockBegin = 0; blockBegin < store.bestPrimerCount;) {
        int32_t blockEnd = blockBegin;
        slotBase.assign(1, 0);
        while (blockEnd < store.bestPrimerCount && blockEnd - blockBegin < BLOCK_PRIMERS) {
            const int32_t starts = startCount(store.bestProfiles[blockEnd], L);
            if (blockEnd > blockBegin && slotBase.back() + starts > BLOCK_STARTS) break;
            slotBase.push_back(slotBase.back() + starts);
            ++blockEnd;
        }
        const int32_t primers = blockEnd - blockBegin;
        const int32_t totalStarts = slotBase.back();

        // The figures of every start.
        slots.resize(static_cast<size_t>(totalStarts));
        chunks.clear();
        const int32_t startsPerChunk = std::clamp(totalStarts / (threads * ITEMS_PER_THREAD), 4, 256);
        for (int32_t p = 0; p < primers; ++p)
            appendChunks(chunks, p, slotBase[p + 1] - slotBase[p], startsPerChunk);
        runItems(settings.pool, static_cast<int32_t>(chunks.size()), [&](int32_t item, int32_t thread) {
            const Chunk chunk = chunks[item];
            const PrimerProfile& primer = store.bestProfiles[blockBegin + chunk.primer];
            for (int32_t s = chunk.begin; s < chunk.end; ++s) {
                if (stopped()) return;
                WindowFigures& figures = slots[slotBase[chunk.primer] + s];
                figures = WindowFigures{0, 0.0, 0.0, 0.0, s, false, false};
                if (!isAdmissibleWindow(primer.residues.data(), primer.breaks.data(), s, L, store.degeneracyLimitBits))
                    continue;
                const BaseMask* masks = primer.residues.data() + s;
                figures.admissible = true;
                figures.degeneracy = variantCount(masks, L);
                if (figures.degeneracy <= MAX_TM_VARIANTS) {
                    figures.tmComputed = true;
                    const MeltingRange range = meltingRange(masks, L, settings.conditions, scratch[thread].melting);
                    figures.tmMin = range.low;
                    figures.tmMean = range.mean;
                    figures.tmMax = range.high;
                }
            }
        });
        if (stopped()) return OligoTableOutcome::Stopped;

        // Each primer's ranking; only the rows it lists need be in order.
        ranked.resize(static_cast<size_t>(totalStarts));
        listedCount.assign(static_cast<size_t>(primers), 0);
        runItems(settings.pool, primers, [&](int32_t p, int32_t) {
            const auto first = ranked.begin() + slotBase[p];
            auto last = first;
            for (int32_t slot = slotBase[p]; slot < slotBase[p + 1]; ++slot) {
                if (slots[slot].admissible) *last++ = slot;
            }
            const auto byFigures = [&](int32_t a, int32_t b) { return figuresBestFirst(slots[a], slots[b]); };
            const int32_t admissible = static_cast<int32_t>(last - first);
            const int32_t listed =
                settings.windowsPerPrimer > 0 ? std::min(settings.windowsPerPrimer, admissible) : admissible;
            if (listed == admissible) std::sort(first, last, byFigures);
            else std::partial_sort(first, first + listed, last, byFigures);
            listedCount[p] = listed;
        });

        // The listed rows: matches and text. A row costs about one window
        // test per member sequence.
        int64_t totalWork = 0;
        for (int32_t p = 0; p < primers; ++p)
            totalWork += static_cast<int64_t>(listedCount[p]) * std::max(1, members.count(blockBegin + p));
        const int64_t chunkWork = std::max<int64_t>(1, totalWork / (threads * ITEMS_PER_THREAD));
        chunks.clear();
        for (int32_t p = 0; p < primers; ++p) {
            const int64_t rows = chunkWork / std::max(1, members.count(blockBegin + p));
            appendChunks(chunks, p, listedCount[p], static_cast<int32_t>(std::clamp<int64_t>(rows, 1, 512)));
        }
        texts.resize(chunks.size());
        runItems(settings.pool, static_cast<int32_t>(chunks.size()), [&](int32_t item, int32_t thread) {
            const Chunk chunk = chunks[item];
            const int32_t k = blockBegin + chunk.primer;
            const PrimerProfile& primer = store.bestProfiles[k];
            const int32_t* memberList = members.list.data() + members.offsets[k];
            const int32_t memberCount = members.count(k);
            ThreadScratch& own = scratch[thread];
            own.shifts.assign(static_cast<size_t>(memberCount), 0);
            OligoWindow& row = own.row;
            std::string& text = texts[item].text;
            text.clear();
            for (int32_t r = chunk.begin; r < chunk.end; ++r) {
                if (stopped()) return;
                const WindowFigures& figures = slots[ranked[slotBase[chunk.primer] + r]];
                const BaseMask* masks = primer.residues.data() + figures.start;
                row.primer = k;
                row.start = figures.start;
                describeWindow(masks, L, letters, row);
                row.tmComputed = figures.tmComputed;
                row.tmMin = figures.tmMin;
                row.tmMean = figures.tmMean;
                row.tmMax = figures.tmMax;
                row.matched = 0;
                row.assigned = memberCount;
                for (int32_t m = 0; m < memberCount; ++m) {
                    const int32_t offset = findMatchNear(store.sequenceProfiles[memberList[m]], masks, L,
                                                         figures.start + own.shifts[m]);
                    if (offset < 0) continue;
                    ++row.matched;
                    own.shifts[m] = offset - figures.start;
                }
                appendRow(text, row);
            }
        });
        if (stopped()) return OligoTableOutcome::Stopped;

        for (const ChunkText& chunkText : texts) {
            pending += chunkText.text;
            if (pending.size() >= EMIT_PIECE) {
                if (!emit(pending)) return OligoTableOutcome::EmitFailed;
                pending.clear();
            }
        }
        blockBegin = blockEnd;
    }
    if (!pending.empty() && !emit(pending)) return OligoTableOutcome::EmitFailed;
    return OligoTableOutcome::Written;
}

}  // namespace vorne
