// Degenerate oligos judged by their worst variants (vorne/thermo.hpp): the
// mask-level alignment first, as a bound that may rule every variant pair
// out, then every variant pair (or variant) aligned on its bases.
#include <algorithm>
#include <cstdint>
#include <string>

#include "thermo/alignment.hpp"
#include "thermo/parameters.hpp"

namespace vorne {

namespace {

using thermo::MAX_OLIGO;

// BaseMask (g = 1, a = 2, c = 4, t = 8) to the alignment's sets (bit k for
// base k: a c g t).
uint8_t alignmentSet(BaseMask mask) {
    return static_cast<uint8_t>(((mask & 2) ? 1 : 0) | ((mask & 4) ? 2 : 0) | ((mask & 1) ? 4 : 0) | ((mask & 8) ? 8 : 0));
}

// A degenerate oligo's sets and an odometer over its variants.
struct Degenerate {
    int length = 0;
    uint8_t sets[MAX_OLIGO];
    uint8_t bases[MAX_OLIGO][4];  // each position's bases
    uint8_t baseCount[MAX_OLIGO];
    uint64_t variants = 1;  // saturating

    bool load(const BaseMask* masks, int32_t count) {
        if (masks == nullptr || count < 1 || count > MAX_OLIGO) return false;
        length = count;
        for (int k = 0; k < count; ++k) {
            sets[k] = alignmentSet(masks[k]);
            if (sets[k] == 0) return false;
            baseCount[k] = 0;
            for (int base = 0; base < 4; ++base) {
                if (sets[k] & (1 << base)) bases[k][baseCount[k]++] = static_cast<uint8_t>(base);
            }
            variants = variants > UINT64_MAX / baseCount[k] ? UINT64_MAX : variants * baseCount[k];
        }
        return true;
    }
};

struct Odometer {
    const Degenerate& oligo;
    uint8_t digit[MAX_OLIGO] = {};
    uint8_t codes[MAX_OLIGO];
    explicit Odometer(const Degenerate& d) : oligo(d) {
        for (int k = 0; k < d.length; ++k) codes[k] = d.bases[k][0];
    }
    // The next variant; false after the last (back at the first).
    bool next() {
        for (int k = oligo.length - 1; k >= 0; --k) {
            if (++digit[k] < oligo.baseCount[k]) {
                codes[k] = oligo.bases[k][digit[k]];
                return true;
            }
            digit[k] = 0;
            codes[k] = oligo.bases[k][0];
        }
        return false;
    }
};

std::string letters(const uint8_t* codes, int length) {
    static const char LETTERS[] = "acgt";
    std::string s(static_cast<size_t>(length), 'a');
    for (int k = 0; k < length; ++k) s[static_cast<size_t>(k)] = LETTERS[codes[k]];
    return s;
}

struct Search {
    const ThermoSettings& settings;
    int32_t salt;
    int32_t least;  // the most stable variant pair so far (cal/mol)
    uint8_t bestA[MAX_OLIGO], bestB[MAX_OLIGO];
    int lengthA, lengthB;
    uint8_t setsA[MAX_OLIGO], setsB[MAX_OLIGO];  // the current subset

    int32_t bound() const {
        return std::min(thermo::duplexFreeEnergyOnSets(setsA, lengthA, setsB, lengthB, true, salt),
                        thermo::duplexFreeEnergyOnSets(setsB, lengthB, setsA, lengthA, true, salt));
    }

    // The subset's bound is `own`.
    void run(int32_t own) {
        if (own >= least) return;
        // The widest set to split; none: a single variant pair.
        uint8_t* split = nullptr;
        int widest = 1;
        for (uint8_t* sets : {setsA, setsB}) {
            const int length = sets == setsA ? lengthA : lengthB;
            for (int k = 0; k < length; ++k) {
                const int width = __builtin_popcount(sets[k]);
                if (width > widest) {
                    widest = width;
                    split = &sets[k];
                }
            }
        }
        if (split == nullptr) {
            least = own;
            std::copy(setsA, setsA + lengthA, bestA);
            std::copy(setsB, setsB + lengthB, bestB);
            return;
        }
        const uint8_t whole = *split;
        // The lower half of its bases, and the rest.
        uint8_t low = 0;
        for (int taken = 0, bit = 0; taken < widest / 2; ++bit) {
            if (whole & (1 << bit)) {
                low = static_cast<uint8_t>(low | (1 << bit));
                ++taken;
            }
        }
        const uint8_t halves[2] = {low, static_cast<uint8_t>(whole & ~low)};
        int32_t bounds[2];
        for (int h = 0; h < 2; ++h) {
            *split = halves[h];
            bounds[h] = bound();
        }
        const int first = bounds[1] < bounds[0] ? 1 : 0;
        for (int h : {first, 1 - first}) {
            *split = halves[h];
            run(bounds[h]);
        }
        *split = whole;
    }
};

}  // namespace

VariantStructure worstThreePrimeDimer(const BaseMask* a, int32_t lengthA, const BaseMask* b, int32_t lengthB,
                                      const ThermoSettings& settings, double ruleOutAbove) {
    VariantStructure result;
    Degenerate da, db;
    if (!da.load(a, lengthA) || !db.load(b, lengthB)) return result;
    const uint64_t pairs = da.variants > UINT64_MAX / db.variants ? UINT64_MAX : da.variants * db.variants;
    result.variantPairs = pairs;

    // The bound's Tm takes a quarter of the strand concentration.
    Structure ab = thermo::duplexOnSets(da.sets, da.length, db.sets, db.length, DuplexMode::ThreePrimeA, false, settings);
    Structure ba = thermo::duplexOnSets(db.sets, db.length, da.sets, da.length, DuplexMode::ThreePrimeA, false, settings);
    if (!ba.lineA.empty() && (ab.lineA.empty() || ba.deltaG37 < ab.deltaG37)) {
        thermo::turnStructure(ba);
        ab = std::move(ba);
    }
    if (ab.lineA.empty() || ab.deltaG37 > ruleOutAbove || pairs > MAX_THERMO_VARIANT_PAIRS) {
        result.worst = std::move(ab);
        result.bound = true;
        return result;
    }

    // Branch and bound over the variant pairs: a subset (one position's
    // bases split in two at a time) whose mask-level bound is no lower than
    // the most stable pair found so far holds no pair more stable; single
    // bases give a pair's own free energy.
    Search search{settings, thermo::saltLinkG(settings.conditions), thermo::INF_G, {}, {}, da.length, db.length, {}, {}};
    std::copy(da.sets, da.sets + da.length, search.setsA);
    std::copy(db.sets, db.sets + db.length, search.setsB);
    search.run(search.bound());
    if (search.least >= thermo::INF_G) {
        // No variant pair can pair at all; the bound said as much.
        result.worst = std::move(ab);
        result.bound = true;
        return result;
    }
    uint8_t worstA[MAX_OLIGO], worstB[MAX_OLIGO];
    for (int k = 0; k < da.length; ++k) worstA[k] = static_cast<uint8_t>(__builtin_ctz(search.bestA[k]));
    for (int k = 0; k < db.length; ++k) worstB[k] = static_cast<uint8_t>(__builtin_ctz(search.bestB[k]));
    result.variantA = letters(worstA, da.length);
    result.variantB = letters(worstB, db.length);
    result.worst = threePrimeDimer(result.variantA, result.variantB, settings);
    return result;
}

VariantStructure worstHairpin(const BaseMask* oligo, int32_t length, const ThermoSettings& settings) {
    VariantStructure result;
    Degenerate d;
    if (!d.load(oligo, length)) return result;
    result.variantPairs = d.variants;
    if (d.variants > MAX_THERMO_VARIANT_PAIRS) {
        result.worst = thermo::hairpinOnSets(d.sets, d.length, settings);
        result.bound = true;
        return result;
    }
    bool any = false;
    Odometer v(d);
    do {
        std::string variant = letters(v.codes, d.length);
        Structure s = hairpinStructure(variant, settings);
        // Structures that hold at 37 C before those that do not, then the
        // highest Tm.
        const bool better = !any || (s.found && !result.worst.found) ||
                            (s.found == result.worst.found && s.tm > result.worst.tm);
        if (better) {
            any = true;
            result.worst = std::move(s);
            result.variantA = std::move(variant);
        }
    } while (v.next());
    result.variantB = result.variantA;
    return result;
}

}  // namespace vorne
