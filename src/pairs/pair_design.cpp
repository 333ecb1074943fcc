// A forward and a reverse oligo for each primer of a design.
//
// Every admissible window of a primer lies contiguously in each of its
// sequences. A window is a forward candidate when it passes the oligo rules
// as it stands, a reverse candidate when its reverse complement does. Each
// candidate is placed in every sequence of the primer by the matching
// engine (strict letters, no mismatches, the sequence's own strand); a pair
// is valid when, in every sequence, the reverse window lies wholly after the
// forward one, the product between them is within the amplicon range, and
// neither window binds anywhere else in the sequence (on either strand), so
// that the product is the only one.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

#include "oligos/oligo_windows.hpp"
#include "pairs/number_text.hpp"
#include "profile/profile_store.hpp"
#include "profile/trim.hpp"
#include "search/worker_pool.hpp"
#include "vorne/check.hpp"
#include "vorne/match.hpp"
#include "vorne/pairs.hpp"
#include "vorne/thermo.hpp"

namespace vorne {
namespace {

// The oligo rules in the order they are tried; a failing window is counted
// against the first rule it fails.
enum OligoRule { RULE_THREE_PRIME, RULE_RUN, RULE_CLAMP, RULE_GC, RULE_TM, RULE_HAIRPIN, RULE_COUNT };

struct OligoTally {
    int32_t removed[RULE_COUNT] = {};
    int32_t kept = 0;
};

struct Candidate {
    int32_t start = 0;    // the window's first position in the primer
    int32_t placed = 0;   // its row in the placement table
    PairOligo oligo;
    std::vector<BaseMask> masks;  // the oligo's, 5' to 3'
    VariantStructure hairpin;
};

// The first rule the oligo fails, RULE_COUNT when it passes them all; its
// figures are filled in when it gets as far as the GC rule.
int32_t firstFailedRule(const std::vector<BaseMask>& masks, const PairRules& rules, const TmConditions& conditions,
                        const ThermoSettings& thermo, OligoFigures& figures, VariantStructure& hairpin) {
    const int32_t length = static_cast<int32_t>(masks.size());
    if (!threePrimeIsPlain(masks.data(), length, rules.threePrimePlain)) return RULE_THREE_PRIME;
    if (!runsWithin(masks.data(), length, rules.maxRun)) return RULE_RUN;
    if (rules.gcClamp && !hasGcClamp(masks.data(), length)) return RULE_CLAMP;
    figures = oligoFigures(masks.data(), length, conditions);
    if (figures.gcMin < rules.gcMin || figures.gcMax > rules.gcMax) return RULE_GC;
    if (!figures.tmComputed || figures.tmMean < rules.tmMin || figures.tmMean > rules.tmMax ||
        figures.tmMin < rules.tmMin - PAIR_TM_LOW_VARIANT_MARGIN)
        return RULE_TM;
    hairpin = worstHairpin(masks.data(), length, thermo);
    if (hairpin.worst.found && hairpin.worst.tm > rules.maxHairpinTm) return RULE_HAIRPIN;
    return RULE_COUNT;
}

std::string lettersOf(const std::vector<BaseMask>& masks) {
    std::string letters(masks.size(), 'n');
    for (size_t i = 0; i < masks.size(); ++i) letters[i] = maskLetter(masks[i]);
    return letters;
}

PairOligo oligoOf(int32_t start, const std::vector<BaseMask>& masks, const OligoFigures& figures) {
    PairOligo oligo;
    oligo.start = start;
    oligo.letters = lettersOf(masks);
    oligo.degeneracy = figures.degeneracy;
    oligo.gcMin = figures.gcMin;
    oligo.gcMax = figures.gcMax;
    oligo.tmMin = figures.tmMin;
    oligo.tmMean = figures.tmMean;
    oligo.tmMax = figures.tmMax;
    return oligo;
}

std::string rangeText(double low, double high) { return decimalText(low) + ":" + decimalText(high); }

// What each oligo rule removed, as a note shows it.
std::string tallyText(const char* side, const OligoTally& tally, int32_t windows, const PairRules& rules) {
    std::string text = std::string(side) + " oligos " + std::to_string(tally.kept) + " of " +
                       std::to_string(windows) + " windows (3' end degenerate " +
                       std::to_string(tally.removed[RULE_THREE_PRIME]) + ", run over " + std::to_string(rules.maxRun) +
                       " " + std::to_string(tally.removed[RULE_RUN]);
    if (rules.gcClamp) text += ", no GC clamp " + std::to_string(tally.removed[RULE_CLAMP]);
    text += ", GC outside " + rangeText(rules.gcMin, rules.gcMax) + " " + std::to_string(tally.removed[RULE_GC]) +
            ", Tm outside " + rangeText(rules.tmMin, rules.tmMax) + " " + std::to_string(tally.removed[RULE_TM]) +
            ", hairpin Tm above " + decimalText(rules.maxHairpinTm) + " " + std::to_string(tally.removed[RULE_HAIRPIN]) +
            ")";
    return text;
}

// The rule that removed a side's last candidates, as a note's headline.
std::string lastRuleText(const char* side, const OligoTally& tally, const PairRules& rules) {
    int32_t last = RULE_COUNT;
    for (int32_t r = 0; r < RULE_COUNT; ++r)
        if (tally.removed[r] > 0) last = r;
    std::string text = std::string("no ") + side + " oligo: the last removed by ";
    switch (last) {
        case RULE_THREE_PRIME:
            return text + "a degenerate letter among the " + std::to_string(rules.threePrimePlain) + " 3'-most";
        case RULE_RUN: return text + "a run of more than " + std::to_string(rules.maxRun) + " of one base";
        case RULE_CLAMP: return text + "no GC clamp (1 to 3 G or C among the 5 3'-most letters)";
        case RULE_GC: return text + "GC outside " + rangeText(rules.gcMin, rules.gcMax) + " %";
        case RULE_TM:
            return text + "Tm outside " + rangeText(rules.tmMin, rules.tmMax) + " °C (or a variant below " +
                   decimalText(rules.tmMin - PAIR_TM_LOW_VARIANT_MARGIN) + ")";
        case RULE_HAIRPIN: return text + "a hairpin melting above " + decimalText(rules.maxHairpinTm) + " °C";
        default: return std::string("no ") + side + " oligo";
    }
}

// Where each candidate window lies in each sequence of the primer: the
// sequences' masks and, per placed window, one offset per sequence (-1:
// nowhere).
struct Placements {
    int32_t members = 0;
    std::vector<int32_t> offsets;  // window w, member m at w * members + m
    int32_t at(int32_t window, int32_t member) const {
        return offsets[static_cast<size_t>(window) * members + member];
    }
    // Whether the window has that one site in the member on both strands:
    // worked out when first asked (-1 until then).
    std::vector<PrimerMatcher> bothStrands;
    std::vector<int8_t> single;
};

// Windows in ascending start; the guess for each is where the previous one
// lay, shifted alike, so that mostly one comparison places it; otherwise the
// leftmost site.
Placements placeWindows(const Sequences& sequences, const std::vector<int32_t>& members, const DesignedPrimer& primer,
                        const std::vector<int32_t>& starts, int32_t L) {
    constexpr MatchRules WINDOW_RULES{0, 0, false, true};
    Placements placed;
    placed.members = static_cast<int32_t>(members.size());
    placed.offsets.assign(starts.size() * members.size(), -1);
    constexpr MatchRules BOTH_STRANDS{0, 0, false, false};
    std::vector<PrimerMatcher> matchers;
    matchers.reserve(starts.size());
    placed.bothStrands.reserve(starts.size());
    for (int32_t start : starts) {
        matchers.push_back(*preparePrimer(primer.masks.data() + start, L, WINDOW_RULES));
        placed.bothStrands.push_back(*preparePrimer(primer.masks.data() + start, L, BOTH_STRANDS));
    }
    placed.single.assign(starts.size() * members.size(), -1);
    for (size_t m = 0; m < members.size(); ++m) {
        const std::vector<BaseMask>& templ = sequences.masks[static_cast<size_t>(members[m])];
        const int64_t length = static_cast<int64_t>(templ.size());
        int64_t shift = 0;
        for (size_t w = 0; w < starts.size(); ++w) {
            std::optional<PrimerSite> site = primerSiteAt(matchers[w], templ.data(), length, starts[w] + shift, false);
            if (!site) site = firstPrimerSite(matchers[w], templ.data(), length);
            if (!site) continue;
            placed.offsets[w * members.size() + m] = static_cast<int32_t>(site->position);
            shift = site->position - starts[w];
        }
    }
    return placed;
}

struct PairChoice {
    uint64_t degeneracy;  // the two oligos' together, saturating
    double tmDifference;
    int32_t forward, reverse;  // indices into the candidate lists
};

uint64_t saturatingSum(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

bool hasSingleSite(Placements& placed, const Sequences& sequences, const std::vector<int32_t>& members, int32_t window,
                   int32_t member, std::vector<PrimerSite>& sites) {
    int8_t& known = placed.single[static_cast<size_t>(window) * placed.members + member];
    if (known < 0) {
        const std::vector<BaseMask>& templ = sequences.masks[static_cast<size_t>(members[static_cast<size_t>(member)])];
        sites.clear();
        findPrimerSites(placed.bothStrands[static_cast<size_t>(window)], templ.data(),
                        static_cast<int64_t>(templ.size()), sites);
        known = sites.size() == 1 ? 1 : 0;
    }
    return known == 1;
}

enum class PairProducts { Valid, OutOfRange, OtherSites };

// The product of the pair in every sequence: OutOfRange when in some
// sequence a window is missing, the reverse one does not lie wholly after
// the forward one, or the product is out of range; OtherSites when a window
// binds more than once in some sequence.
PairProducts productsOf(Placements& placed, const Sequences& sequences, const std::vector<int32_t>& members,
                        const Candidate& forward, const Candidate& reverse, int32_t L, const PairRules& rules,
                        int32_t& shortest, int32_t& longest) {
    shortest = std::numeric_limits<int32_t>::max();
    longest = 0;
    for (int32_t m = 0; m < placed.members; ++m) {
        const int32_t f = placed.at(forward.placed, m);
        const int32_t r = placed.at(reverse.placed, m);
        if (f < 0 || r < 0 || r < f + L) return PairProducts::OutOfRange;
        const int32_t product = r + L - f;
        if (product < rules.ampliconMin || product > rules.ampliconMax) return PairProducts::OutOfRange;
        shortest = std::min(shortest, product);
        longest = std::max(longest, product);
    }
    std::vector<PrimerSite> sites;
    for (int32_t m = 0; m < placed.members; ++m) {
        if (!hasSingleSite(placed, sequences, members, forward.placed, m, sites) ||
            !hasSingleSite(placed, sequences, members, reverse.placed, m, sites))
            return PairProducts::OtherSites;
    }
    return PairProducts::Valid;
}

// The assigned sequences in which the check engine finds the pair's product.
int32_t sequencesWithProduct(const Sequences& sequences, const std::vector<int32_t>& members, const PairOligo& forward,
                             const PairOligo& reverse, const PairRules& rules) {
    PrimerSet set;
    PrimerPair pair;
    pair.name = "pair";
    pair.forward.push_back({"forward", forward.letters, {}});
    pair.reverse.push_back({"reverse", reverse.letters, {}});
    for (PrimerOligo* oligo : {&pair.forward[0], &pair.reverse[0]}) {
        for (char c : oligo->letters) oligo->masks.push_back(letterToMask(static_cast<uint8_t>(c)));
    }
    set.pairs.push_back(std::move(pair));
    CheckRules check;
    check.match = MatchRules{0, 0, false, false};
    check.productMin = rules.ampliconMin;
    check.productMax = rules.ampliconMax;
    const std::optional<PreparedPrimerSet> prepared = preparePrimerSet(set, check.match);
    if (!prepared) return 0;
    int32_t found = 0;
    for (int32_t i : members) {
        const std::vector<BaseMask>& masks = sequences.masks[static_cast<size_t>(i)];
        const SequenceCheck result =
            checkSequence(set, *prepared, masks.data(), static_cast<int64_t>(masks.size()), check);
        if (result.pairs[0].product) ++found;
    }
    return found;
}

PrimerPairDesign designPair(const Sequences& sequences, const DesignResult& result, int32_t k,
                            const std::vector<int32_t>& members, const PairRules& rules,
                            const TmConditions& conditions) {
    const int32_t L = result.params.primerLengthParam;
    const DesignedPrimer& primer = result.primers[static_cast<size_t>(k)];
    const int32_t length = static_cast<int32_t>(primer.masks.size());
    const double limitBits = limitBitsForDegeneracy(result.params.maxDegeneracy);
    PrimerPairDesign design;
    design.primer = k;
    design.assigned = static_cast<int32_t>(members.size());
    if (members.empty()) {
        design.note = "no sequences";
        return design;
    }
    if (L > MAX_MATCH_PRIMER_LENGTH) {
        design.note = "oligos of more than " + std::to_string(MAX_MATCH_PRIMER_LENGTH) + " letters are not paired";
        return design;
    }

    ThermoSettings thermo;
    thermo.conditions = conditions;
    thermo.annealingCelsius = rules.tmMin;

    // Candidates of each side.
    int32_t windows = 0;
    OligoTally forwardTally, reverseTally;
    std::vector<Candidate> forwards, reverses;
    for (int32_t s = 0; s + L <= length; ++s) {
        if (!isAdmissibleWindow(primer.masks.data(), primer.breaks.data(), s, L, limitBits)) continue;
        ++windows;
        const std::vector<BaseMask> forward(primer.masks.begin() + s, primer.masks.begin() + s + L);
        OligoFigures figures;
        VariantStructure hairpin;
        const int32_t forwardRule = firstFailedRule(forward, rules, conditions, thermo, figures, hairpin);
        if (forwardRule == RULE_COUNT) {
            forwards.push_back({s, 0, oligoOf(s, forward, figures), forward, hairpin});
            ++forwardTally.kept;
        } else {
            ++forwardTally.removed[forwardRule];
        }
        const std::vector<BaseMask> reverse = reverseComplementMasks(forward.data(), L);
        const int32_t reverseRule = firstFailedRule(reverse, rules, conditions, thermo, figures, hairpin);
        if (reverseRule == RULE_COUNT) {
            reverses.push_back({s, 0, oligoOf(s, reverse, figures), reverse, hairpin});
            ++reverseTally.kept;
        } else {
            ++reverseTally.removed[reverseRule];
        }
    }
    if (windows == 0) {
        design.note = "no admissible window";
        return design;
    }
    const std::string tallies =
        tallyText("forward", forwardTally, windows, rules) + "; " + tallyText("reverse", reverseTally, windows, rules);
    if (forwards.empty()) {
        design.note = lastRuleText("forward", forwardTally, rules) + "; " + tallies;
        return design;
    }
    if (reverses.empty()) {
        design.note = lastRuleText("reverse", reverseTally, rules) + "; " + tallies;
        return design;
    }

    // Pairs that face each other in the primer and melt close enough.
    int64_t facing = 0;
    double bestDifference = std::numeric_limits<double>::infinity();
    std::vector<PairChoice> choices;
    for (int32_t f = 0; f < static_cast<int32_t>(forwards.size()); ++f) {
        for (int32_t r = 0; r < static_cast<int32_t>(reverses.size()); ++r) {
            if (reverses[r].start < forwards[f].start + L) continue;
            ++facing;
            const double difference = std::abs(forwards[f].oligo.tmMean - reverses[r].oligo.tmMean);
            bestDifference = std::min(bestDifference, difference);
            if (difference > rules.tmDifference) continue;
            choices.push_back({saturatingSum(forwards[f].oligo.degeneracy, reverses[r].oligo.degeneracy), difference,
                               f, r});
        }
    }
    const std::string pairCounts = "pairs " + std::to_string(facing) + " facing (|ΔTm| > " +
                                   decimalText(rules.tmDifference) + " °C " +
                                   std::to_string(facing - static_cast<int64_t>(choices.size()));
    if (facing == 0) {
        design.note = "no reverse oligo 3' of any forward oligo; " + tallies;
        return design;
    }
    if (choices.empty()) {
        design.note = "every pair has |ΔTm| > " + decimalText(rules.tmDifference) + " °C (best " +
                      tenthsText(bestDifference) + "); " +
                      tallies + "; " + pairCounts + ")";
        return design;
    }
    // Lowest total degeneracy, then smallest Tm difference; the starts keep
    // the order total.
    std::sort(choices.begin(), choices.end(), [&](const PairChoice& a, const PairChoice& b) {
        if (a.degeneracy != b.degeneracy) return a.degeneracy < b.degeneracy;
        if (a.tmDifference != b.tmDifference) return a.tmDifference < b.tmDifference;
        if (forwards[a.forward].start != forwards[b.forward].start)
            return forwards[a.forward].start < forwards[b.forward].start;
        return reverses[a.reverse].start < reverses[b.reverse].start;
    });

    // Only the windows of those pairs are placed in the sequences.
    std::vector<int32_t> starts;
    for (const PairChoice& c : choices) {
        starts.push_back(forwards[c.forward].start);
        starts.push_back(reverses[c.reverse].start);
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    const auto rowOf = [&](int32_t start) {
        return static_cast<int32_t>(std::lower_bound(starts.begin(), starts.end(), start) - starts.begin());
    };
    for (Candidate& c : forwards) c.placed = rowOf(c.start);
    for (Candidate& c : reverses) c.placed = rowOf(c.start);
    Placements placed = placeWindows(sequences, members, primer, starts, L);

    // The first valid pair in that order, then among those equal to it in
    // both the product nearest the middle of the range (its shortest and
    // longest product's midpoint), then the order.
    const int64_t middle2 = static_cast<int64_t>(rules.ampliconMin) + rules.ampliconMax;
    std::optional<size_t> chosen;
    int64_t chosenDistance = 0;
    int32_t shortest = 0, longest = 0;
    int64_t outOfRange = 0, otherSites = 0, dimers = 0;
    for (size_t i = 0; i < choices.size(); ++i) {
        const PairChoice& c = choices[i];
        if (chosen && (c.degeneracy != choices[*chosen].degeneracy ||
                       c.tmDifference != choices[*chosen].tmDifference))
            break;
        int32_t low = 0, high = 0;
        const PairProducts products =
            productsOf(placed, sequences, members, forwards[c.forward], reverses[c.reverse], L, rules, low, high);
        if (products != PairProducts::Valid) {
            ++(products == PairProducts::OutOfRange ? outOfRange : otherSites);
            continue;
        }
        const Candidate& f = forwards[c.forward];
        const Candidate& r = reverses[c.reverse];
        const VariantStructure dimer = worstThreePrimeDimer(f.masks.data(), L, r.masks.data(), L, thermo,
                                                            rules.maxDimerDeltaG);
        if (dimer.worst.found && dimer.worst.deltaG37 < rules.maxDimerDeltaG) {
            ++dimers;
            continue;
        }
        const int64_t distance = std::abs(static_cast<int64_t>(low) + high - middle2);
        if (chosen && distance >= chosenDistance) continue;
        chosen = i;
        chosenDistance = distance;
        shortest = low;
        longest = high;
    }
    if (!chosen) {
        const std::string range = std::to_string(rules.ampliconMin) + ":" + std::to_string(rules.ampliconMax);
        const std::string dimerLimit = decimalText(rules.maxDimerDeltaG);
        const std::string headline =
            dimers > 0       ? "every pair left forms a 3' dimer below " + dimerLimit + " kcal/mol"
            : otherSites > 0 ? std::string("every pair in range has an oligo that binds more than once in some sequence")
                             : "every pair has a product outside " + range + " in some sequence";
        design.note = headline + "; " + tallies + "; " + pairCounts + ", product outside " + range + " " +
                      std::to_string(outOfRange) + ", more than one site " + std::to_string(otherSites) +
                      ", 3' dimer below " + dimerLimit + " kcal/mol " + std::to_string(dimers) + ")";
        return design;
    }
    const Candidate& forward = forwards[choices[*chosen].forward];
    const Candidate& reverse = reverses[choices[*chosen].reverse];
    design.found = true;
    design.forward = forward.oligo;
    design.reverse = reverse.oligo;
    design.productMin = shortest;
    design.productMax = longest;
    design.chromSequence = members[0];
    design.forwardPosition = placed.at(forward.placed, 0);
    design.reversePosition = placed.at(reverse.placed, 0);
    design.withProduct = sequencesWithProduct(sequences, members, forward.oligo, reverse.oligo, rules);
    // The dimer in full: every variant pair up to the cap, none ruled out.
    const VariantStructure dimer = worstThreePrimeDimer(forward.masks.data(), L, reverse.masks.data(), L, thermo,
                                                        std::numeric_limits<double>::infinity());
    design.dimerFound = dimer.worst.found;
    design.dimerDeltaG = dimer.worst.found ? dimer.worst.deltaG37 : 0.0;
    design.dimerBound = dimer.bound;
    design.forwardHairpinFound = forward.hairpin.worst.found;
    design.forwardHairpinTm = forward.hairpin.worst.tm;
    design.reverseHairpinFound = reverse.hairpin.worst.found;
    design.reverseHairpinTm = reverse.hairpin.worst.tm;
    return design;
}

}  // namespace

std::vector<PrimerPairDesign> designPairs(const Sequences& sequences, const DesignResult& result,
                                          const PairRules& rules, const TmConditions& conditions, int32_t threads) {
    const int32_t primers = static_cast<int32_t>(result.primers.size());
    std::vector<std::vector<int32_t>> members(static_cast<size_t>(primers));
    for (int32_t i = 0; i < static_cast<int32_t>(result.assignment.size()); ++i)
        members[static_cast<size_t>(result.assignment[static_cast<size_t>(i)])].push_back(i);
    std::vector<PrimerPairDesign> pairs(static_cast<size_t>(primers));
    const auto task = [&](int32_t k, int32_t) {
        pairs[static_cast<size_t>(k)] =
            designPair(sequences, result, k, members[static_cast<size_t>(k)], rules, conditions);
    };
    if (threads > 1 && primers > 1) {
        WorkerPool pool(std::min(threads, primers));
        pool.run(primers, task);
    } else {
        for (int32_t k = 0; k < primers; ++k) task(k, 0);
    }
    return pairs;
}

}  // namespace vorne
