// Test data for bench/check_vs_seqkit.sh: sequences and degenerate primer
// pairs that bind most of them.
//
//   check_vs_seqkit_data SEQUENCES LENGTH PAIRS SEED FASTA PRIMERS
//
// A random root genome of LENGTH letters gives five related genomes (1 % of
// their letters changed each); sequence i is genome i % 5 with point
// mutations (3 per 1000 letters), every fourth one written as its reverse
// complement. Each pair's primers are 20 letters of the root, 18 to 22 for
// some, 100 to 2500 apart; where the five genomes differ inside a primer it
// takes the union of their letters (a degenerate letter; every pair has at
// least one), so the primers bind every genome and the point mutations alone
// make mismatches.
// PRIMERS is a table name<TAB>forward<TAB>reverse, as vorne-check and
// seqkit amplicon -p both read it. The same arguments give the same files.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int GENOMES = 5;
constexpr double GENOME_DIVERGENCE = 0.01;
constexpr double POINT_MUTATIONS = 0.003;
constexpr int LINE_WIDTH = 80;

const char BASES[] = "ACGT";
// The IUPAC letter for a set of bases: bit 0 a, 1 c, 2 g, 3 t.
const char CODES[] = "-ACMGRSVTWYHKDBN";

int bit(char base) {
    switch (base) {
        case 'A': return 1;
        case 'C': return 2;
        case 'G': return 4;
        default: return 8;
    }
}

char complement(char letter) {
    static const std::string from = "ACGTRYSWKMBDHVN";
    static const std::string to = "TGCAYRSWMKVHDBN";
    return to[from.find(letter)];
}

std::string reverseComplement(const std::string& letters) {
    std::string result(letters.rbegin(), letters.rend());
    for (char& c : result) c = complement(c);
    return result;
}

// Each letter changed to another base with the given probability.
std::string mutated(const std::string& from, double rate, std::mt19937_64& random) {
    std::string result = from;
    std::geometric_distribution<long> gap(rate);
    std::uniform_int_distribution<int> shift(1, 3);
    for (long at = gap(random); at < static_cast<long>(result.size()); at += 1 + gap(random)) {
        const int base = static_cast<int>(std::string(BASES).find(result[at]));
        result[at] = BASES[(base + shift(random)) % 4];
    }
    return result;
}

// The union of the genomes' letters over [start, start + length).
std::string degenerate(const std::vector<std::string>& genomes, long start, int length) {
    std::string primer;
    for (long at = start; at < start + length; ++at) {
        int bases = 0;
        for (const std::string& g : genomes) bases |= bit(g[at]);
        primer += CODES[bases];
    }
    return primer;
}

bool writeWrapped(FILE* out, const std::string& letters) {
    for (size_t at = 0; at < letters.size(); at += LINE_WIDTH) {
        const size_t n = std::min<size_t>(LINE_WIDTH, letters.size() - at);
        if (std::fwrite(letters.data() + at, 1, n, out) != n || std::fputc('\n', out) == EOF) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s SEQUENCES LENGTH PAIRS SEED FASTA PRIMERS\n", argv[0]);
        return 2;
    }
    const long count = std::atol(argv[1]);
    const long length = std::atol(argv[2]);
    const int pairs = std::atoi(argv[3]);
    std::mt19937_64 random(std::strtoull(argv[4], nullptr, 10));
    if (count < 1 || length < 3000 || pairs < 1) {
        std::fprintf(stderr, "need SEQUENCES >= 1, LENGTH >= 3000, PAIRS >= 1\n");
        return 2;
    }

    std::string root(static_cast<size_t>(length), 'A');
    std::uniform_int_distribution<int> base(0, 3);
    for (char& c : root) c = BASES[base(random)];
    std::vector<std::string> genomes;
    for (int g = 0; g < GENOMES; ++g) genomes.push_back(mutated(root, GENOME_DIVERGENCE, random));

    FILE* primers = std::fopen(argv[6], "w");
    if (!primers) {
        std::perror(argv[6]);
        return 1;
    }
    std::uniform_int_distribution<long> productLength(100, 2500);
    std::uniform_int_distribution<int> primerLength(18, 22);
    for (int p = 0; p < pairs; ++p) {
        std::string forward, reverse;
        // Places until the pair has a degenerate letter.
        while (forward.find_first_not_of("ACGT") == std::string::npos &&
               reverse.find_first_not_of("ACGT") == std::string::npos) {
            const long product = productLength(random);
            std::uniform_int_distribution<long> start(0, length - product);
            const long at = start(random);
            const int forwardLength = p % 3 == 0 ? primerLength(random) : 20;
            const int reverseLength = p % 3 == 1 ? primerLength(random) : 20;
            forward = degenerate(genomes, at, forwardLength);
            reverse = reverseComplement(degenerate(genomes, at + product - reverseLength, reverseLength));
        }
        std::fprintf(primers, "pair%02d\t%s\t%s\n", p + 1, forward.c_str(), reverse.c_str());
    }
    if (std::fclose(primers) != 0) {
        std::perror(argv[6]);
        return 1;
    }

    FILE* fasta = std::fopen(argv[5], "w");
    if (!fasta) {
        std::perror(argv[5]);
        return 1;
    }
    for (long i = 0; i < count; ++i) {
        std::string letters = mutated(genomes[static_cast<size_t>(i % GENOMES)], POINT_MUTATIONS, random);
        if (i % 4 == 3) letters = reverseComplement(letters);
        if (std::fprintf(fasta, ">s%ld genome %ld%s\n", i + 1, i % GENOMES, i % 4 == 3 ? " reverse" : "") < 0 ||
            !writeWrapped(fasta, letters)) {
            std::perror(argv[5]);
            return 1;
        }
    }
    if (std::fclose(fasta) != 0) {
        std::perror(argv[5]);
        return 1;
    }
    return 0;
}
