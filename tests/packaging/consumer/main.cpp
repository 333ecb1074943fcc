// vorne_consumer FASTA_FILE L_MIN D_MAX: reads the file's text, designs its
// primer set on the installed library and prints the report the command
// line would write. Exit 1 with the reader's status where it is refused.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include <vorne/design.hpp>
#include <vorne/outputs.hpp>
#include <vorne/sequences.hpp>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: vorne_consumer FASTA_FILE L_MIN D_MAX\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    vorne::DesignParams params;
    params.primerLengthParam = std::atoi(argv[2]);
    params.maxDegeneracy = std::atoi(argv[3]);
    vorne::Sequences sequences;
    const vorne::ReadOutcome read = vorne::readSequencesFromText(text, params.primerLengthParam, sequences);
    if (read.status != vorne::ReadStatus::Read) {
        std::fprintf(stderr, "not read: status %d\n", static_cast<int>(read.status));
        return 1;
    }
    const vorne::DesignResult result = vorne::designPrimers(sequences, params);
    std::cout << vorne::formatPrimerReport(result);
    return 0;
}
