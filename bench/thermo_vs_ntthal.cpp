// The thermodynamic alignment (vorne/thermo.hpp) against ntthal as a black
// box: real primer pairs, self-dimers and hairpin candidates cut from FASTA
// files, and random oligos with planted complementarity (so that both sides
// of the thresholds are well represented). Prints, per mode and source, the
// median and worst |deltaG37| and |Tm| differences where both find a
// structure, how often both fall on the same side of the threshold (dimers
// deltaG37 -9 kcal/mol, hairpins Tm 45 C), and the worst cases.
//
//   vorne_thermo_vs_ntthal RANDOM_CASES REAL_CASES_PER_FILE SEED [FASTA...]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "thermo/ntthal.hpp"
#include "vorne/thermo.hpp"
#include "thermo/plain_oligos.hpp"

namespace {

using vorne::testing_oligos::randomOligo;
using vorne::testing_oligos::reverseComplement;

using vorne::testing_ntthal::NtthalResult;

struct Case {
    std::string source;  // "real" or "random"
    std::string mode;    // ANY, END1, HAIRPIN
    std::string s1, s2;
};

std::vector<std::string> readFasta(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '>') {
            out.emplace_back();
            continue;
        }
        if (out.empty()) continue;
        for (char c : line) {
            if (std::isalpha(static_cast<unsigned char>(c))) out.back().push_back(static_cast<char>(std::tolower(c)));
        }
    }
    return out;
}

bool plain(const std::string& s) { return s.find_first_not_of("acgt") == std::string::npos; }

void mutate(std::mt19937& rng, std::string& s, int count) {
    static const char B[] = "acgt";
    for (int k = 0; k < count && !s.empty(); ++k) s[rng() % s.size()] = B[rng() % 4];
}

struct Row {
    std::string mode, source, s1, s2;
    NtthalResult theirs;
    vorne::Structure ours;
};

double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s RANDOM_CASES REAL_CASES_PER_FILE SEED [FASTA...]\n", argv[0]);
        return 2;
    }
    const std::string ntthal = vorne::testing_ntthal::findNtthal();
    if (ntthal.empty()) {
        std::fprintf(stderr, "thermo_vs_ntthal: ntthal is not installed (Debian package primer3)\n");
        return 1;
    }
    const int randomCases = std::atoi(argv[1]);
    const int realPerFile = std::atoi(argv[2]);
    std::mt19937 rng(static_cast<unsigned>(std::atoi(argv[3])));
    std::vector<Case> cases;
    auto length = [&] { return 18 + static_cast<int>(rng() % 8); };
    for (int f = 4; f < argc; ++f) {
        const std::vector<std::string> seqs = readFasta(argv[f]);
        if (seqs.empty()) continue;
        for (int k = 0, tries = 0; k < realPerFile && tries < realPerFile * 50; ++tries) {
            const std::string& s = seqs[rng() % seqs.size()];
            const int lf = length(), lr = length();
            const int distance = 60 + static_cast<int>(rng() % 340);
            if (static_cast<int>(s.size()) < distance + lr + 1) continue;
            const size_t p = rng() % (s.size() - static_cast<size_t>(distance + lr));
            const std::string forward = s.substr(p, static_cast<size_t>(lf));
            const std::string reverse = reverseComplement(s.substr(p + static_cast<size_t>(distance), static_cast<size_t>(lr)));
            if (!plain(forward) || !plain(reverse)) continue;
            ++k;
            cases.push_back({"real", "ANY", forward, reverse});
            cases.push_back({"real", "END1", forward, reverse});
            cases.push_back({"real", "END1", reverse, forward});
            cases.push_back({"real", "ANY", forward, forward});
            cases.push_back({"real", "END1", forward, forward});
            cases.push_back({"real", "HAIRPIN", forward, ""});
            cases.push_back({"real", "HAIRPIN", reverse, ""});
        }
    }
    for (int k = 0; k < randomCases; ++k) {
        const std::string a = randomOligo(rng, length());
        std::string b = randomOligo(rng, length());
        const int kind = static_cast<int>(rng() % 3);
        if (kind > 0) {
            // Plant the complement of a's 3' end (END1) or of any part of a
            // (ANY) in b, with a mismatch now and then.
            const int planted = 3 + static_cast<int>(rng() % 12);
            const size_t from = kind == 1 ? a.size() - static_cast<size_t>(planted) : rng() % (a.size() - static_cast<size_t>(planted) + 1);
            std::string site = reverseComplement(a.substr(from, static_cast<size_t>(planted)));
            mutate(rng, site, static_cast<int>(rng() % 3) == 0 ? 1 : 0);
            const size_t at = rng() % (b.size() - site.size() + 1);
            b.replace(at, site.size(), site);
        }
        cases.push_back({"random", k % 2 ? "ANY" : "END1", a, b});
        // Hairpin candidates: an inverted repeat with a loop of 3 to 8.
        std::string h = randomOligo(rng, length());
        if (rng() % 4 != 0) {
            const int stem = 3 + static_cast<int>(rng() % 7), loop = 3 + static_cast<int>(rng() % 6);
            if (2 * stem + loop <= static_cast<int>(h.size())) {
                const size_t p = rng() % (h.size() - static_cast<size_t>(2 * stem + loop) + 1);
                std::string arm = reverseComplement(h.substr(p, static_cast<size_t>(stem)));
                mutate(rng, arm, static_cast<int>(rng() % 4) == 0 ? 1 : 0);
                h.replace(p + static_cast<size_t>(stem + loop), arm.size(), arm);
            }
        }
        cases.push_back({"random", "HAIRPIN", h, ""});
    }

    vorne::ThermoSettings settings;  // 50 mM Na+, 1.5 mM Mg2+, 0.6 mM dNTP, 250 nM
    std::vector<Row> rows;
    for (const Case& c : cases) {
        Row row{c.mode, c.source, c.s1, c.s2, vorne::testing_ntthal::runNtthal(ntthal, c.mode, c.s1, c.s2, settings.conditions), {}};
        if (!row.theirs.ran) {
            std::fprintf(stderr, "thermo_vs_ntthal: ntthal failed on %s %s %s\n", c.mode.c_str(), c.s1.c_str(), c.s2.c_str());
            return 1;
        }
        if (c.mode == "HAIRPIN") {
            row.ours = vorne::hairpinStructure(c.s1, settings);
        } else {
            row.ours = vorne::duplexStructure(c.s1, c.s2, c.mode == "ANY" ? vorne::DuplexMode::Any : vorne::DuplexMode::ThreePrimeA,
                                              settings);
        }
        rows.push_back(std::move(row));
    }

    std::printf("%-8s %-7s %6s %6s %9s %9s %9s %9s %6s %9s %9s %9s %s\n", "mode", "source", "cases", "both", "med|dG|",
                "max|dG|", "med|Tm|", "max|Tm|", "Tm>=20", "med|Tm|", "max|Tm|", "agree",
                "(both below / both above / only ntthal below / only ours below; hairpins: above 45 C)");
    for (const char* mode : {"ANY", "END1", "HAIRPIN"}) {
        for (const char* source : {"real", "random", "all"}) {
            std::vector<double> dg, tm, tmWarm;
            int count = 0, bothBelow = 0, bothAbove = 0, onlyTheirs = 0, onlyOurs = 0;
            for (const Row& r : rows) {
                if (r.mode != mode || (std::string(source) != "all" && r.source != source)) continue;
                ++count;
                const bool hairpin = r.mode == "HAIRPIN";
                if (r.theirs.found && !r.ours.lineA.empty()) {
                    dg.push_back(std::fabs(r.ours.deltaG37 - r.theirs.deltaG));
                    tm.push_back(std::fabs(r.ours.tm - r.theirs.tm));
                    if (r.theirs.tm >= 20.0) tmWarm.push_back(std::fabs(r.ours.tm - r.theirs.tm));
                }
                const bool theirsBad = r.theirs.found && (hairpin ? r.theirs.tm > 45.0 : r.theirs.deltaG < -9.0);
                const bool oursBad = r.ours.found && (hairpin ? r.ours.tm > 45.0 : r.ours.deltaG37 < -9.0);
                if (theirsBad && oursBad) ++bothBelow;
                else if (!theirsBad && !oursBad) ++bothAbove;
                else if (theirsBad) ++onlyTheirs;
                else ++onlyOurs;
            }
            if (count == 0) continue;
            std::printf("%-8s %-7s %6d %6zu %9.3f %9.3f %9.3f %9.3f %6zu %9.3f %9.3f %8.2f%% %d/%d/%d/%d\n", mode, source,
                        count, dg.size(), median(dg), dg.empty() ? NAN : *std::max_element(dg.begin(), dg.end()), median(tm),
                        tm.empty() ? NAN : *std::max_element(tm.begin(), tm.end()), tmWarm.size(), median(tmWarm),
                        tmWarm.empty() ? NAN : *std::max_element(tmWarm.begin(), tmWarm.end()),
                        100.0 * (bothBelow + bothAbove) / count, bothBelow, bothAbove, onlyTheirs, onlyOurs);
        }
    }
    // The largest disagreements, for a reader to look at.
    std::vector<const Row*> sorted;
    const char* only = std::getenv("MODE");
    const bool byTm = std::getenv("BY_TM") != nullptr;
    const bool disagreeing = std::getenv("DISAGREE") != nullptr;
    for (const Row& r : rows) {
        if (only != nullptr && r.mode != only) continue;
        const bool hairpin = r.mode == "HAIRPIN";
        const bool theirsBad = r.theirs.found && (hairpin ? r.theirs.tm > 45.0 : r.theirs.deltaG < -9.0);
        const bool oursBad = r.ours.found && (hairpin ? r.ours.tm > 45.0 : r.ours.deltaG37 < -9.0);
        if (!disagreeing || theirsBad != oursBad) sorted.push_back(&r);
    }
    auto gap = [byTm](const Row* r) {
        const bool ours = !r->ours.lineA.empty();
        if (r->theirs.found != ours) return 999.0;
        if (!ours) return 0.0;
        return byTm ? std::fabs(r->ours.tm - r->theirs.tm) : std::fabs(r->ours.deltaG37 - r->theirs.deltaG);
    };
    std::sort(sorted.begin(), sorted.end(), [&](const Row* x, const Row* y) { return gap(x) > gap(y); });
    const int show = std::getenv("SHOW") ? std::atoi(std::getenv("SHOW")) : 8;
    for (int k = 0; k < show && k < static_cast<int>(sorted.size()); ++k) {
        const Row& r = *sorted[static_cast<size_t>(k)];
        std::printf("\n%s %s %s %s\n  ours   found %d dG %.3f dH %.1f dS %.2f Tm %.2f\n  %s\n  %s\n  ntthal found %d dG %.3f dH %.1f dS %.2f Tm %.2f\n%s",
                    r.mode.c_str(), r.source.c_str(), r.s1.c_str(), r.s2.c_str(), r.ours.found, r.ours.deltaG37,
                    r.ours.deltaH, r.ours.deltaS, r.ours.tm, r.ours.lineA.c_str(), r.ours.lineB.c_str(), r.theirs.found,
                    r.theirs.deltaG, r.theirs.deltaH, r.theirs.deltaS, r.theirs.tm, r.theirs.output.c_str());
    }
    return 0;
}
