// Interactions across a primer set and the pools they force.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "codes/base_codes.hpp"
#include "pairs/number_text.hpp"
#include "search/worker_pool.hpp"
#include "vorne/dimers.hpp"

namespace vorne {
namespace {

constexpr const char* INTERACTIONS_HEADER =
    "kind\toligo_a\toligo_b\tdelta_g_37\tdelta_g_anneal\ttm\tthree_prime_paired\tvariant_a\tvariant_b\tbound\t"
    "structure_a\tstructure_b\n";

void appendText(std::string& text, const std::string& field) {
    text += '\t';
    text += field.empty() ? std::string("-") : field;
}

// Items on the threads, or on the calling one.
void runOn(int32_t threads, int32_t count, const std::function<void(int32_t, int32_t)>& task) {
    if (threads > 1 && count > 1) {
        WorkerPool pool(std::min(threads, count));
        pool.run(count, task);
    } else {
        for (int32_t i = 0; i < count; ++i) task(i, 0);
    }
}

}  // namespace

std::vector<Interaction> findInteractions(const std::vector<NamedOligo>& oligos, const InteractionRules& rules,
                                          int32_t threads) {
    const int32_t n = static_cast<int32_t>(oligos.size());
    // Dimers row by row: row a holds a with a .. n-1.
    std::vector<std::vector<Interaction>> rows(static_cast<size_t>(n));
    runOn(threads, n, [&](int32_t a, int32_t) {
        const NamedOligo& x = oligos[static_cast<size_t>(a)];
        for (int32_t b = a; b < n; ++b) {
            const NamedOligo& y = oligos[static_cast<size_t>(b)];
            VariantStructure dimer = worstThreePrimeDimer(x.masks.data(), static_cast<int32_t>(x.masks.size()),
                                                          y.masks.data(), static_cast<int32_t>(y.masks.size()),
                                                          rules.settings, rules.maxDimerDeltaG);
            if (dimer.worst.found && dimer.worst.deltaG37 < rules.maxDimerDeltaG)
                rows[static_cast<size_t>(a)].push_back({InteractionKind::Dimer, a, b, std::move(dimer)});
        }
    });
    std::vector<VariantStructure> hairpins(static_cast<size_t>(n));
    runOn(threads, n, [&](int32_t a, int32_t) {
        const NamedOligo& x = oligos[static_cast<size_t>(a)];
        hairpins[static_cast<size_t>(a)] =
            worstHairpin(x.masks.data(), static_cast<int32_t>(x.masks.size()), rules.settings);
    });
    std::vector<Interaction> found;
    for (std::vector<Interaction>& row : rows)
        for (Interaction& i : row) found.push_back(std::move(i));
    for (int32_t a = 0; a < n; ++a) {
        VariantStructure& h = hairpins[static_cast<size_t>(a)];
        if (h.worst.found && h.worst.tm > rules.maxHairpinTm)
            found.push_back({InteractionKind::Hairpin, a, a, std::move(h)});
    }
    return found;
}

std::string formatInteractions(const std::vector<NamedOligo>& oligos, const std::vector<Interaction>& interactions) {
    std::string text = INTERACTIONS_HEADER;
    for (const Interaction& i : interactions) {
        const bool dimer = i.kind == InteractionKind::Dimer;
        const Structure& s = i.structure.worst;
        text += dimer ? "dimer" : "hairpin";
        appendText(text, oligos[static_cast<size_t>(i.a)].name);
        appendText(text, dimer ? oligos[static_cast<size_t>(i.b)].name : std::string());
        text += '\t';
        appendTenths(text, s.deltaG37);
        text += '\t';
        appendTenths(text, s.deltaGAnneal);
        text += '\t';
        appendTenths(text, s.tm);
        const char* paired = s.threePrimePairedA && s.threePrimePairedB ? "both"
                             : s.threePrimePairedA                      ? "a"
                             : s.threePrimePairedB                      ? "b"
                                                                        : "-";
        appendText(text, paired);
        appendText(text, i.structure.variantA);
        appendText(text, dimer ? i.structure.variantB : std::string());
        appendText(text, i.structure.bound ? "yes" : "no");
        appendText(text, s.lineA);
        appendText(text, s.lineB);
        text += '\n';
    }
    return text;
}

std::vector<NamedOligo> pairOligos(const std::vector<PrimerPairDesign>& pairs, std::string_view prefix,
                                   std::vector<int32_t>& pairOf) {
    std::vector<NamedOligo> oligos;
    pairOf.clear();
    for (size_t p = 0; p < pairs.size(); ++p) {
        const PrimerPairDesign& pair = pairs[p];
        if (!pair.found) continue;
        const std::string stem = std::string(prefix) + "_" + std::to_string(pair.primer + 1);
        for (const auto& [side, oligo] : {std::pair{"_LEFT_1", &pair.forward}, std::pair{"_RIGHT_1", &pair.reverse}}) {
            NamedOligo named;
            named.name = stem + side;
            for (char c : oligo->letters) named.masks.push_back(letterToMask(static_cast<uint8_t>(c)));
            oligos.push_back(std::move(named));
            pairOf.push_back(static_cast<int32_t>(p));
        }
    }
    return oligos;
}

PoolAssignment poolPairs(std::vector<PrimerPairDesign>& pairs, const std::vector<int32_t>& pairOf,
                         const std::vector<Interaction>& interactions, int32_t maxPools) {
    // Vertices: the pairs found, in order.
    std::vector<int32_t> vertexOf(pairs.size(), -1);
    std::vector<size_t> pairAt;
    for (size_t p = 0; p < pairs.size(); ++p) {
        if (!pairs[p].found) continue;
        vertexOf[p] = static_cast<int32_t>(pairAt.size());
        pairAt.push_back(p);
    }
    std::vector<std::pair<int32_t, int32_t>> clashes;
    for (const Interaction& i : interactions) {
        if (i.kind != InteractionKind::Dimer) continue;
        const int32_t a = vertexOf[static_cast<size_t>(pairOf[static_cast<size_t>(i.a)])];
        const int32_t b = vertexOf[static_cast<size_t>(pairOf[static_cast<size_t>(i.b)])];
        if (a != b) clashes.push_back({a, b});
    }
    PoolAssignment assignment = assignPools(static_cast<int32_t>(pairAt.size()), clashes, maxPools);
    for (PrimerPairDesign& pair : pairs) pair.pool = 0;
    for (size_t v = 0; v < pairAt.size(); ++v) pairs[pairAt[v]].pool = assignment.pool[v];
    return assignment;
}

}  // namespace vorne
