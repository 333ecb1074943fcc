// The texts of a pair design: the pairs file, the primer BED file and its
// reference FASTA.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "pairs/number_text.hpp"
#include "vorne/pairs.hpp"

namespace vorne {
namespace {

constexpr const char* PAIRS_HEADER =
    "primer\tforward\tforward_start\treverse\treverse_start\tforward_degeneracy\treverse_degeneracy\t"
    "forward_gc_min\tforward_gc_max\treverse_gc_min\treverse_gc_max\tforward_tm_min\tforward_tm_mean\t"
    "forward_tm_max\treverse_tm_min\treverse_tm_mean\treverse_tm_max\tproduct_min\tproduct_max\tassigned\t"
    "with_product\tdimer_dg\tforward_hairpin_tm\treverse_hairpin_tm\tpool\tnote\n";

// Oligo and product columns between primer and assigned: 18 of them.
constexpr int PAIR_COLUMNS = 18;

void appendField(std::string& text, const std::string& field) {
    text += '\t';
    text += field;
}

std::string upperCase(std::string letters) {
    for (char& c : letters) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return letters;
}

// Per pair, the name of its chrom: the sequence's identifier, made unique
// where two chroms share one or a sequence has none by its number in the
// file, so that the BED file and the reference name one sequence each.
std::vector<std::string> chromNames(const std::vector<PrimerPairDesign>& pairs, const Sequences& sequences) {
    std::vector<std::string> names(pairs.size());
    std::set<std::string> used;
    for (const PrimerPairDesign& pair : pairs) {
        if (pair.found) used.insert(sequences.names[static_cast<size_t>(pair.chromSequence)]);
    }
    std::set<std::string> taken;
    for (size_t p = 0; p < pairs.size(); ++p) {
        if (!pairs[p].found) continue;
        const size_t i = static_cast<size_t>(pairs[p].chromSequence);
        std::string name = sequences.names[i];
        if (name.empty() || taken.count(name) != 0) {
            const std::string base = name.empty() ? std::string("sequence") : name + "_";
            name = base + std::to_string(i + 1);
            for (int extra = 2; used.count(name) != 0 || taken.count(name) != 0; ++extra)
                name = base + std::to_string(i + 1) + "_" + std::to_string(extra);
        }
        taken.insert(name);
        names[p] = name;
    }
    return names;
}

}  // namespace

std::string formatPairs(const std::vector<PrimerPairDesign>& pairs) {
    std::string text = PAIRS_HEADER;
    for (const PrimerPairDesign& pair : pairs) {
        text += std::to_string(pair.primer + 1);
        if (pair.found) {
            appendField(text, pair.forward.letters);
            appendField(text, std::to_string(pair.forward.start + 1));
            appendField(text, pair.reverse.letters);
            appendField(text, std::to_string(pair.reverse.start + 1));
            appendField(text, std::to_string(pair.forward.degeneracy));
            appendField(text, std::to_string(pair.reverse.degeneracy));
            for (const PairOligo* oligo : {&pair.forward, &pair.reverse}) {
                for (double value : {oligo->gcMin, oligo->gcMax}) {
                    text += '\t';
                    appendTenths(text, value);
                }
            }
            for (const PairOligo* oligo : {&pair.forward, &pair.reverse}) {
                for (double value : {oligo->tmMin, oligo->tmMean, oligo->tmMax}) {
                    text += '\t';
                    appendTenths(text, value);
                }
            }
            appendField(text, std::to_string(pair.productMin));
            appendField(text, std::to_string(pair.productMax));
            appendField(text, std::to_string(pair.assigned));
            appendField(text, std::to_string(pair.withProduct));
            // A bound is marked: at most this stable, more variant pairs than were aligned.
            text += '\t';
            if (pair.dimerFound) {
                if (pair.dimerBound) text += ">=";
                appendTenths(text, pair.dimerDeltaG);
            } else {
                text += '-';
            }
            for (const auto& [found, tm] : {std::pair{pair.forwardHairpinFound, pair.forwardHairpinTm},
                                            std::pair{pair.reverseHairpinFound, pair.reverseHairpinTm}}) {
                text += '\t';
                if (found) appendTenths(text, tm);
                else text += '-';
            }
            appendField(text, std::to_string(pair.pool));
        } else {
            text.append(PAIR_COLUMNS, '\t');
            appendField(text, std::to_string(pair.assigned));
            text.append(5, '\t');
        }
        appendField(text, pair.found ? std::string("ok") : pair.note);
        text += '\n';
    }
    return text;
}

std::string formatPrimerBed(const std::vector<PrimerPairDesign>& pairs, const Sequences& sequences,
                            std::string_view prefix, std::string_view comment) {
    // One line whatever the comment holds: it may quote a path with a line end.
    std::string text = "# ";
    for (char c : comment) text += c == '\n' || c == '\r' ? ' ' : c;
    text += '\n';
    const std::vector<std::string> chroms = chromNames(pairs, sequences);
    for (size_t p = 0; p < pairs.size(); ++p) {
        const PrimerPairDesign& pair = pairs[p];
        if (!pair.found) continue;
        const std::string& chrom = chroms[p];
        const std::string number = std::to_string(pair.primer + 1);
        const int64_t length = static_cast<int64_t>(pair.forward.letters.size());
        const struct {
            int64_t start;
            const char* side;
            char strand;
            const std::string& letters;
        } rows[] = {{pair.forwardPosition, "_LEFT_1", '+', pair.forward.letters},
                    {pair.reversePosition, "_RIGHT_1", '-', pair.reverse.letters}};
        for (const auto& row : rows) {
            text += chrom;
            appendField(text, std::to_string(row.start));
            appendField(text, std::to_string(row.start + length));
            text += '\t';
            text += prefix;
            text += '_';
            text += number;
            text += row.side;
            appendField(text, std::to_string(pair.pool));
            text += '\t';
            text += row.strand;
            appendField(text, upperCase(row.letters));
            text += '\n';
        }
    }
    return text;
}

std::string formatPairReference(const std::vector<PrimerPairDesign>& pairs, const Sequences& sequences) {
    constexpr size_t LINE = 60;
    const std::vector<std::string> chroms = chromNames(pairs, sequences);
    std::string text;
    for (size_t p = 0; p < pairs.size(); ++p) {
        const PrimerPairDesign& pair = pairs[p];
        if (!pair.found) continue;
        const size_t i = static_cast<size_t>(pair.chromSequence);
        text += '>';
        text += chroms[p];
        text += '\n';
        const std::vector<BaseMask>& masks = sequences.masks[i];
        for (size_t from = 0; from < masks.size(); from += LINE) {
            for (size_t j = from; j < std::min(masks.size(), from + LINE); ++j)
                text += static_cast<char>(std::toupper(static_cast<unsigned char>(maskLetter(masks[j]))));
            text += '\n';
        }
    }
    return text;
}

}  // namespace vorne
