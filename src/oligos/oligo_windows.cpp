#include "oligos/oligo_windows.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <limits>
#include <string_view>

#include "profile/trim.hpp"

namespace vorne {

namespace {

constexpr BaseMask GC_MASK = 1 | 4;
// The base of each mask bit: g = 1, a = 2, c = 4, t = 8.
constexpr char BIT_BASES[4] = {'g', 'a', 'c', 't'};

int baseCount(BaseMask mask) { return std::popcount(static_cast<unsigned>(mask & 15)); }

uint64_t variantCount(const BaseMask* masks, int32_t length) {
    uint64_t product = 1;
    for (int32_t j = 0; j < length; ++j) {
        const uint64_t count = static_cast<uint64_t>(baseCount(masks[j]));
        if (count == 0) return 0;  // no base: never in a profile
        if (product > std::numeric_limits<uint64_t>::max() / count) return std::numeric_limits<uint64_t>::max();
        product *= count;
    }
    return product;
}

// Minimum, mean and maximum Tm over every variant of the window. An odometer
// runs over the degenerate positions only, the last one turning fastest.
void fillMeltingRange(const BaseMask* masks, int32_t length, const TmConditions& conditions, OligoWindow& row) {
    struct Wheel {
        int32_t position;
        int count;
        int digit;
        char bases[4];
    };
    std::vector<Wheel> wheels;
    std::string variant(static_cast<size_t>(length), ' ');
    for (int32_t j = 0; j < length; ++j) {
        Wheel wheel{j, 0, 0, {}};
        for (int bit = 0; bit < 4; ++bit) {
            if (masks[j] & (1 << bit)) wheel.bases[wheel.count++] = BIT_BASES[bit];
        }
        variant[j] = wheel.bases[0];
        if (wheel.count > 1) wheels.push_back(wheel);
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
            Wheel& wheel = wheels[w - 1];
            if (++wheel.digit < wheel.count) break;
            wheel.digit = 0;
            variant[wheel.position] = wheel.bases[0];
            --w;
        }
        if (w == 0) break;
        Wheel& turned = wheels[w - 1];
        variant[turned.position] = turned.bases[turned.digit];
    }
    row.tmMin = low;
    row.tmMean = sum / static_cast<double>(variants);
    row.tmMax = high;
}

bool containsMatch(const PrimerProfile& sequence, const BaseMask* window, int32_t length) {
    for (int32_t offset = 0; offset + length <= sequence.length; ++offset) {
        int32_t j = 0;
        while (j < length && (sequence.residues[offset + j] & ~window[j] & 15) == 0) ++j;
        if (j == length) return true;
    }
    return false;
}

double tmRange(const OligoWindow& row) { return row.tmComputed ? row.tmMax - row.tmMin : 0.0; }

bool bestFirst(const OligoWindow& a, const OligoWindow& b) {
    if (a.degeneracy != b.degeneracy) return a.degeneracy < b.degeneracy;
    const double rangeA = tmRange(a);
    const double rangeB = tmRange(b);
    if (rangeA != rangeB) return rangeA < rangeB;
    return a.start < b.start;
}

void appendOneDecimal(std::string& text, double value) {
    char field[64];
    std::snprintf(field, sizeof field, "%.1f", value);
    // A value just below zero is written as zero, without a sign.
    text += std::string_view(field) == "-0.0" ? "0.0" : field;
}

}  // namespace

std::vector<OligoWindow> findOligoWindows(const ProfileStore& store, const TmConditions& conditions) {
    const int32_t L = store.primerLengthParam;
    std::vector<OligoWindow> rows;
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
            OligoWindow row{k, s, std::string(), variantCount(masks, L), 0.0, 0.0, false, 0.0, 0.0, 0.0, 0,
                            static_cast<int32_t>(members.size())};
            int32_t alwaysGc = 0;
            int32_t maybeGc = 0;
            for (int32_t j = 0; j < L; ++j) {
                row.oligo += static_cast<char>(maskToLetter(masks[j]));
                if ((masks[j] & ~GC_MASK & 15) == 0) ++alwaysGc;
                if ((masks[j] & GC_MASK) != 0) ++maybeGc;
            }
            row.gcMin = 100.0 * alwaysGc / L;
            row.gcMax = 100.0 * maybeGc / L;
            if (row.degeneracy <= MAX_TM_VARIANTS) {
                row.tmComputed = true;
                fillMeltingRange(masks, L, conditions, row);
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
    std::string text = "primer\tstart\toligo\tdegeneracy\tgc_min\tgc_max\ttm_min\ttm_mean\ttm_max\tmatched\tassigned\n";
    for (const OligoWindow& row : windows) {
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
    return text;
}

}  // namespace vorne
