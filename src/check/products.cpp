// Products of primer pairs from the sites of their oligos in one sequence.
#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include "vorne/check.hpp"

namespace vorne {

std::optional<PreparedPrimerSet> preparePrimerSet(const PrimerSet& set, const MatchRules& rules) {
    PreparedPrimerSet prepared;
    for (const PrimerPair& pair : set.pairs) {
        prepared.firstOligo.push_back(static_cast<int32_t>(prepared.matchers.size()));
        for (const std::vector<PrimerOligo>* side : {&pair.forward, &pair.reverse}) {
            for (const PrimerOligo& oligo : *side) {
                std::optional<PrimerMatcher> matcher =
                    preparePrimer(oligo.masks.data(), static_cast<int32_t>(oligo.masks.size()), rules);
                if (!matcher) return std::nullopt;
                prepared.matchers.push_back(*matcher);
                prepared.longestOligo = std::max(prepared.longestOligo, matcher->length);
            }
        }
    }
    prepared.firstOligo.push_back(static_cast<int32_t>(prepared.matchers.size()));
    return prepared;
}

void findSequenceSites(const PreparedPrimerSet& prepared, const BaseMask* templ, int64_t length, int64_t offset,
                       int64_t firstEnd, SequenceSites& sites) {
    for (size_t o = 0; o < prepared.matchers.size(); ++o) {
        const PrimerMatcher& matcher = prepared.matchers[o];
        std::vector<PrimerSite>& list = sites[o];
        const size_t before = list.size();
        findPrimerSites(matcher, templ, length, list);
        // Sites in ascending position: those wholly within the overlap with
        // the previous chunk come first, and that chunk has them already.
        size_t keep = before;
        while (keep < list.size() && list[keep].position + matcher.length - 1 < firstEnd) ++keep;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(before), list.begin() + static_cast<std::ptrdiff_t>(keep));
        for (size_t s = before; s < list.size(); ++s) list[s].position += offset;
    }
}

namespace {

// Fewest mismatches, fewest among the 3' bases, leftmost, forward strand first.
bool siteRanksBefore(const PrimerSite& a, const PrimerSite& b) {
    return std::tuple(a.mismatches, a.threePrimeMismatches, a.position, a.reverseStrand) <
           std::tuple(b.mismatches, b.threePrimeMismatches, b.position, b.reverseStrand);
}

// The best site of the oligos first .. last-1 (indices into `sites`), with
// `oligo` counted from `first`; also how many sites they have in all.
OligoSite bestSite(const SequenceSites& sites, int32_t first, int32_t last, int64_t& total) {
    OligoSite best;
    total = 0;
    for (int32_t o = first; o < last; ++o) {
        total += static_cast<int64_t>(sites[o].size());
        for (const PrimerSite& site : sites[o]) {
            if (!best.found || siteRanksBefore(site, best.site)) best = {true, o - first, site};
        }
    }
    return best;
}

struct Product {
    int64_t length;
    int32_t mismatches;
    int64_t start;
    bool otherStrand;       // the pair reads the sequence's reverse complement
    OligoSite forward;
    OligoSite reverse;
};

bool productRanksBefore(const Product& a, const Product& b) {
    return std::tuple(a.length, a.mismatches, a.start, a.otherStrand) <
           std::tuple(b.length, b.mismatches, b.start, b.otherStrand);
}

// The sites of one oligo on one strand, in ascending position.
std::vector<const PrimerSite*> strandSites(const std::vector<PrimerSite>& sites, bool reverseStrand) {
    std::vector<const PrimerSite*> out;
    for (const PrimerSite& site : sites) {
        if (site.reverseStrand == reverseStrand) out.push_back(&site);
    }
    return out;
}

// Products of a left site (forward strand, 3' end pointing right) with a
// right site (reverse strand, 3' end pointing left): the left site starts
// at p, the right one at x, and the product [p, x + rightLength) must hold
// both sites whole, each primer's 5' end outside the other, with a length
// within the rules. Counts them into `count` and keeps the best in `best`.
void pairProducts(const std::vector<const PrimerSite*>& left, int32_t leftLength,
                  const std::vector<const PrimerSite*>& right, int32_t rightLength, const CheckRules& rules,
                  bool otherStrand, int32_t leftOligo, int32_t rightOligo, int64_t& count,
                  std::optional<Product>& best) {
    if (left.empty() || right.empty()) return;
    const auto positionBelow = [](const PrimerSite* site, int64_t value) { return site->position < value; };
    for (const PrimerSite* r : right) {
        const int64_t end = r->position + rightLength;  // one past the product
        const int64_t low = end - rules.productMax;
        const int64_t high = std::min({end - rules.productMin, r->position, end - leftLength});
        if (high < low) continue;
        const auto first = std::lower_bound(left.begin(), left.end(), low, positionBelow);
        const auto last = std::lower_bound(first, left.end(), high + 1, positionBelow);
        if (first == last) continue;
        count += last - first;
        const PrimerSite* l = *(last - 1);  // the nearest: this right site's shortest product
        Product product{end - l->position, l->mismatches + r->mismatches, l->position, otherStrand, {}, {}};
        const OligoSite leftSite{true, leftOligo, *l};
        const OligoSite rightSite{true, rightOligo, *r};
        product.forward = otherStrand ? rightSite : leftSite;
        product.reverse = otherStrand ? leftSite : rightSite;
        if (!best || productRanksBefore(product, *best)) best = product;
    }
}

PairCheck checkOnePair(const PrimerPair& pair, int32_t first, const SequenceSites& sites, const CheckRules& rules) {
    PairCheck check;
    const int32_t forwardCount = static_cast<int32_t>(pair.forward.size());
    const int32_t reverseCount = static_cast<int32_t>(pair.reverse.size());
    if (reverseCount == 0) {
        int64_t total = 0;
        check.forward = bestSite(sites, first, first + forwardCount, total);
        check.otherSites = check.forward.found ? total - 1 : 0;
        return check;
    }
    int64_t count = 0;
    std::optional<Product> best;
    for (int32_t f = 0; f < forwardCount; ++f) {
        const int32_t fLength = static_cast<int32_t>(pair.forward[f].masks.size());
        const std::vector<PrimerSite>& fSites = sites[first + f];
        const std::vector<const PrimerSite*> fPlus = strandSites(fSites, false);
        const std::vector<const PrimerSite*> fMinus = strandSites(fSites, true);
        for (int32_t r = 0; r < reverseCount; ++r) {
            const int32_t rLength = static_cast<int32_t>(pair.reverse[r].masks.size());
            const std::vector<PrimerSite>& rSites = sites[first + forwardCount + r];
            pairProducts(fPlus, fLength, strandSites(rSites, true), rLength, rules, false, f, r, count, best);
            pairProducts(strandSites(rSites, false), rLength, fMinus, fLength, rules, true, r, f, count, best);
        }
    }
    if (best) {
        check.product = true;
        check.productLength = best->length;
        check.otherProducts = count - 1;
        check.forward = best->forward;
        check.reverse = best->reverse;
        return check;
    }
    int64_t ignored = 0;
    check.forward = bestSite(sites, first, first + forwardCount, ignored);
    check.reverse = bestSite(sites, first + forwardCount, first + forwardCount + reverseCount, ignored);
    return check;
}

}  // namespace

std::vector<PairCheck> checkPairs(const PrimerSet& set, const PreparedPrimerSet& prepared, const SequenceSites& sites,
                                  const CheckRules& rules) {
    std::vector<PairCheck> checks;
    checks.reserve(set.pairs.size());
    for (size_t p = 0; p < set.pairs.size(); ++p) {
        checks.push_back(checkOnePair(set.pairs[p], prepared.firstOligo[p], sites, rules));
    }
    return checks;
}

SequenceCheck checkSequence(const PrimerSet& set, const PreparedPrimerSet& prepared, const BaseMask* masks,
                            int64_t length, const CheckRules& rules) {
    SequenceSites sites(prepared.matchers.size());
    findSequenceSites(prepared, masks, length, 0, 0, sites);
    SequenceCheck check;
    check.length = length;
    check.pairs = checkPairs(set, prepared, sites, rules);
    return check;
}

}  // namespace vorne
