#include "oligos/oligo_windows.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "profile/trim.hpp"
#include "vorne/match.hpp"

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
    std::string otherVariant;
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

// A window as the matching engine takes it: pieces of at most
// MAX_MATCH_PRIMER_LENGTH positions, the first in `head` and any others (a
// window longer than that) in `rest`. Without mismatches a window lies at an
// offset exactly where each piece lies at the offset plus the piece's place
// in the window.
struct WindowMatcher {
    int32_t length;
    std::optional<PrimerMatcher> head;
    std::vector<PrimerMatcher> rest;
};

// A window matches where every sequence mask lies within the window's, on
// the sequence as it stands.
constexpr MatchRules WINDOW_RULES{0, 0, false, true};

// Made in place for every window, so that the common window, a single
// piece, costs neither a copy nor an allocation. The pieces are never
// nullopt: each has 1 .. MAX_MATCH_PRIMER_LENGTH positions and the rules are
// in range.
WindowMatcher windowMatcher(const BaseMask* window, int32_t length) {
    WindowMatcher matcher{length, preparePrimer(window, std::min(MAX_MATCH_PRIMER_LENGTH, length), WINDOW_RULES), {}};
    for (int32_t first = MAX_MATCH_PRIMER_LENGTH; first < length; first += MAX_MATCH_PRIMER_LENGTH) {
        matcher.rest.push_back(*preparePrimer(window + first, std::min(MAX_MATCH_PRIMER_LENGTH, length - first),
                                              WINDOW_RULES));
    }
    return matcher;
}

// The pieces after the first at `offset` (the first is known to lie there).
bool restMatchesAt(const WindowMatcher& matcher, const PrimerProfile& sequence, int32_t offset) {
    int64_t at = offset;
    for (const PrimerMatcher& piece : matcher.rest) {
        at += MAX_MATCH_PRIMER_LENGTH;
        if (!primerSiteAt(piece, sequence.residues.data(), sequence.length, at, false)) return false;
    }
    return true;
}

bool matchesAt(const WindowMatcher& matcher, const PrimerProfile& sequence, int32_t offset) {
    if (offset < 0 || offset > sequence.length - matcher.length) return false;
    return primerSiteAt(*matcher.head, sequence.residues.data(), sequence.length, offset, false) &&
           restMatchesAt(matcher, sequence, offset);
}

// The leftmost offset where the window matches, -1 for none.
int32_t firstMatch(const WindowMatcher& matcher, const PrimerProfile& sequence) {
    const BaseMask* residues = sequence.residues.data();
    for (int32_t from = 0; from <= sequence.length - matcher.length;) {
        const std::optional<PrimerSite> site = firstPrimerSite(*matcher.head, residues + from, sequence.length - from);
        if (!site) return -1;
        const int32_t offset = from + static_cast<int32_t>(site->position);
        if (offset > sequence.length - matcher.length) return -1;
        if (restMatchesAt(matcher, sequence, offset)) return offset;
        from = offset + 1;
    }
    return -1;
}

// The offset of some match of the window in the sequence, -1 for none.
// `guess` is tried first: where the previous window of the primer matched,
// shifted alike, the next one mostly matches at once; only then is the
// sequence scanned.
int32_t findMatchNear(const WindowMatcher& matcher, const PrimerProfile& sequence, int32_t guess) {
    const int32_t last = sequence.length - matcher.length;
    if (last < 0) return -1;
    guess = std::clamp(guess, 0, last);
    if (matchesAt(matcher, sequence, guess)) return guess;
    return firstMatch(matcher, sequence);
}

WindowRank rankOf(uint64_t degeneracy, bool tmComputed, double tmMin, double tmMax, int32_t start) {
    return {degeneracy, tmComputed ? tmMax - tmMin : 0.0, start};
}

bool bestFirst(const OligoWindow& a, const OligoWindow& b) {
    return ranksBefore(rankOf(a.degeneracy, a.tmComputed, a.tmMin, a.tmMax, a.start),
                       rankOf(b.degeneracy, b.tmComputed, b.tmMin, b.tmMax, b.start));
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
    return ranksBefore(rankOf(a.degeneracy, a.tmComputed, a.tmMin, a.tmMax, a.start),
                       rankOf(b.degeneracy, b.tmComputed, b.tmMin, b.tmMax, b.start));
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
    std::vector<WindowMatcher> matchers;  // per row of the chunk
    std::vector<int32_t> matched;         // per row of the chunk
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

bool ranksBefore(const WindowRank& a, const WindowRank& b) {
    if (a.degeneracy != b.degeneracy) return a.degeneracy < b.degeneracy;
    if (a.tmRange != b.tmRange) return a.tmRange < b.tmRange;
    return a.start < b.start;
}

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
            const WindowMatcher matcher = windowMatcher(masks, L);
            for (const PrimerProfile* sequence : members) {
                if (firstMatch(matcher, *sequence) >= 0) ++row.matched;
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
        // test per member sequence. A chunk takes its members one at a time
        // through all its rows, so that each sequence is read from memory
        // once per chunk rather than once per row.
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
            const int32_t* rowSlots = ranked.data() + slotBase[chunk.primer];
            ThreadScratch& own = scratch[thread];
            own.matchers.clear();
            for (int32_t r = chunk.begin; r < chunk.end; ++r)
                own.matchers.push_back(windowMatcher(primer.residues.data() + slots[rowSlots[r]].start, L));
            own.matched.assign(static_cast<size_t>(chunk.end - chunk.begin), 0);
            for (int32_t m = 0; m < memberCount; ++m) {
                if (stopped()) return;
                const PrimerProfile& sequence = store.sequenceProfiles[memberList[m]];
                // Where the member's last match lay, less that window's start.
                int32_t shift = 0;
                for (int32_t r = chunk.begin; r < chunk.end; ++r) {
                    const int32_t start = slots[rowSlots[r]].start;
                    const int32_t offset = findMatchNear(own.matchers[r - chunk.begin], sequence, start + shift);
                    if (offset < 0) continue;
                    ++own.matched[r - chunk.begin];
                    shift = offset - start;
                }
            }
            OligoWindow& row = own.row;
            std::string& text = texts[item].text;
            text.clear();
            for (int32_t r = chunk.begin; r < chunk.end; ++r) {
                if (stopped()) return;
                const WindowFigures& figures = slots[rowSlots[r]];
                const BaseMask* masks = primer.residues.data() + figures.start;
                row.primer = k;
                row.start = figures.start;
                describeWindow(masks, L, letters, row);
                row.tmComputed = figures.tmComputed;
                row.tmMin = figures.tmMin;
                row.tmMean = figures.tmMean;
                row.tmMax = figures.tmMax;
                row.matched = own.matched[r - chunk.begin];
                row.assigned = memberCount;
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

// ---------------------------------------------------------------------------
// Each sequence's best matching window

namespace {

// An admissible window of a primer; its Tm range is worked out when a
// ranking first needs it.
struct Candidate {
    int32_t start;
    uint64_t degeneracy;
    bool rangeKnown;
    bool boundKnown;
    double tmRange;
    double rangeBound;  // at most tmRange
};

// One primer's admissible windows in classes of one degeneracy each, lowest
// first; examined only as far as its sequences need them. Windows of one
// variant (when there are any) form the first class, as no degeneracy is
// lower; it is made by start as the starts are examined: mostly a primer's
// first such window matches each sequence, and the rest of the primer is
// never looked at. Every other class is made once all starts are examined,
// and ordered by a floor of each window's Tm range (then by start).
struct PrimerCandidates {
    const PrimerProfile* primer = nullptr;
    int32_t windowLength = 0;
    double degeneracyLimitBits = 0.0;
    const TmConditions* conditions = nullptr;
    std::vector<Candidate> windows;  // those examined, by start
    int32_t examined = 0;            // starts below this are examined
    std::vector<int32_t> single;     // the windows of one variant, by start
    bool othersMade = false;
    std::vector<std::vector<int32_t>> others;  // the other classes
    std::vector<bool> othersOrdered;

    bool complete() const { return examined > primer->length - windowLength; }

    void examineNext() {
        const int32_t s = examined++;
        if (!isAdmissibleWindow(primer->residues.data(), primer->breaks.data(), s, windowLength, degeneracyLimitBits))
            return;
        const uint64_t degeneracy = variantCount(primer->residues.data() + s, windowLength);
        if (degeneracy == 1) single.push_back(static_cast<int32_t>(windows.size()));
        windows.push_back({s, degeneracy, false, false, 0.0, 0.0});
    }

    void makeOthers() {
        while (!complete()) examineNext();
        std::vector<int32_t> rest;
        for (size_t i = 0; i < windows.size(); ++i) {
            if (windows[i].degeneracy != 1) rest.push_back(static_cast<int32_t>(i));
        }
        // By start within a degeneracy: the indices are in start order already.
        std::stable_sort(rest.begin(), rest.end(),
                         [&](int32_t a, int32_t b) { return windows[a].degeneracy < windows[b].degeneracy; });
        for (size_t i = 0; i < rest.size(); ++i) {
            if (i == 0 || windows[rest[i]].degeneracy != windows[rest[i - 1]].degeneracy) others.emplace_back();
            others.back().push_back(rest[i]);
        }
        othersOrdered.assign(others.size(), false);
        othersMade = true;
    }

    // Window i of class c, -1 when the class has fewer (or does not exist).
    int32_t windowAt(size_t c, size_t i, MeltingScratch& scratch) {
        if (c == 0) {
            while (i >= single.size() && !complete()) examineNext();
            if (i < single.size()) return single[i];
            if (!single.empty()) return -1;
        }
        if (!othersMade) makeOthers();
        const size_t k = single.empty() ? c : c - 1;
        if (k >= others.size() || i >= others[k].size()) return -1;
        if (!othersOrdered[k]) {
            std::vector<int32_t>& members = others[k];
            for (int32_t index : members) rangeBound(index, scratch);
            std::stable_sort(members.begin(), members.end(),
                             [&](int32_t a, int32_t b) { return windows[a].rangeBound < windows[b].rangeBound; });
            othersOrdered[k] = true;
        }
        return others[k][i];
    }

    // A floor of the window's Tm range from two of its variants, the one
    // richest and the one poorest in g and c: both are among the variants
    // the range spans, so their difference is never above it (rounding
    // keeps that order). 0 where the range is 0 by definition.
    double rangeBound(int32_t index, MeltingScratch& scratch) {
        Candidate& w = windows[index];
        if (!w.boundKnown) {
            w.rangeBound = 0.0;
            if (w.degeneracy > 1 && w.degeneracy <= MAX_TM_VARIANTS) {
                const BaseMask* masks = primer->residues.data() + w.start;
                std::string& rich = scratch.variant;
                std::string& poor = scratch.otherVariant;
                rich.resize(static_cast<size_t>(windowLength));
                poor.resize(static_cast<size_t>(windowLength));
                for (int32_t j = 0; j < windowLength; ++j) {
                    const int mask = masks[j] & 15;
                    const std::array<char, 4>& bases = MASK_BASES.bases[mask];
                    rich[j] = poor[j] = bases[0];
                    for (int b = 0; b < MASK_BASES.counts[mask]; ++b) {
                        if (bases[b] == 'g' || bases[b] == 'c') rich[j] = bases[b];
                        else poor[j] = bases[b];
                    }
                }
                w.rangeBound = std::abs(meltingTemperature(rich, *conditions) - meltingTemperature(poor, *conditions));
            }
            w.boundKnown = true;
        }
        return w.rangeBound;
    }

    WindowRank rank(int32_t index, MeltingScratch& scratch) {
        Candidate& w = windows[index];
        if (!w.rangeKnown) {
            // As the table computes its figures, so that the order is the same.
            const BaseMask* masks = primer->residues.data() + w.start;
            const bool computed = w.degeneracy <= MAX_TM_VARIANTS;
            const MeltingRange range = computed ? meltingRange(masks, windowLength, *conditions, scratch)
                                                : MeltingRange{0.0, 0.0, 0.0};
            w.tmRange = rankOf(w.degeneracy, computed, range.low, range.high, w.start).tmRange;
            w.rangeKnown = true;
        }
        return {w.degeneracy, w.tmRange, w.start};
    }
};

// The best window of the candidates that matches the sequence, by
// ranksBefore. Class by class, and in the lowest class holding a match only
// windows that could still beat the best one so far are tried: a class runs
// by start (the first) or by a floor of the Tm range, then start (the
// others), so once the best has a range of 0, or the next floor is above
// its range, no later window wins (a range is never negative nor below its
// floor; on an equal range the earlier start wins).
SequenceWindow bestWindowIn(PrimerCandidates& candidates, const PrimerProfile& sequence, MeltingScratch& scratch) {
    const BaseMask* residues = candidates.primer->residues.data();
    int32_t best = -1;
    SequenceWindow found;
    for (size_t c = 0; best < 0 && candidates.windowAt(c, 0, scratch) >= 0; ++c) {
        for (size_t i = 0;; ++i) {
            const int32_t index = candidates.windowAt(c, i, scratch);
            if (index < 0) break;
            if (best >= 0) {
                const WindowRank leader = candidates.rank(best, scratch);
                if (leader.tmRange == 0.0 || candidates.rangeBound(index, scratch) > leader.tmRange) break;
                if (!ranksBefore(candidates.rank(index, scratch), leader)) continue;
            }
            const int32_t start = candidates.windows[index].start;
            const int32_t offset = firstMatch(windowMatcher(residues + start, candidates.windowLength), sequence);
            if (offset < 0) continue;
            best = index;
            found = {start, offset};
        }
    }
    return found;
}

}  // namespace

std::vector<SequenceWindow> bestMatchingWindows(const ProfileStore& store, const TmConditions& conditions,
                                                WorkerPool* pool) {
    const int32_t L = store.primerLengthParam;
    const Members members = membersOf(store);
    std::vector<SequenceWindow> found(static_cast<size_t>(store.sequenceCount));
    const int32_t threads = pool != nullptr ? pool->threads() : 1;
    std::vector<ThreadScratch> scratch(static_cast<size_t>(threads));
    runItems(pool, store.bestPrimerCount, [&](int32_t k, int32_t thread) {
        if (members.count(k) == 0) return;
        PrimerCandidates candidates;
        candidates.primer = &store.bestProfiles[k];
        candidates.windowLength = L;
        candidates.degeneracyLimitBits = store.degeneracyLimitBits;
        candidates.conditions = &conditions;
        for (int32_t m = members.offsets[k]; m < members.offsets[k + 1]; ++m) {
            const int32_t i = members.list[m];
            found[i] = bestWindowIn(candidates, store.sequenceProfiles[i], scratch[thread].melting);
        }
    });
    return found;
}

OligoFigures oligoFigures(const BaseMask* masks, int32_t length, const TmConditions& conditions) {
    OligoWindow row{};
    describeWindow(masks, length, maskLetters(), row);
    OligoFigures figures;
    figures.degeneracy = row.degeneracy;
    figures.gcMin = row.gcMin;
    figures.gcMax = row.gcMax;
    if (row.degeneracy <= MAX_TM_VARIANTS) {
        MeltingScratch scratch;
        const MeltingRange range = meltingRange(masks, length, conditions, scratch);
        figures.tmComputed = true;
        figures.tmMin = range.low;
        figures.tmMean = range.mean;
        figures.tmMax = range.high;
    }
    return figures;
}

}  // namespace vorne
