// Writes a simulated nucleotide alignment in PHYLIP format on standard output, for the whole-run
// benchmarks: write_simulated_alignment TAXA SITES [SEED]. Every branch is 0.05 substitutions per
// site long; the same arguments give the same file on every machine.
#include <cstdio>
#include <cstdlib>

#include "support/sequence_simulator.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: write_simulated_alignment TAXA SITES [SEED]\n");
        return 2;
    }
    const int taxa = std::atoi(argv[1]), sites = std::atoi(argv[2]);
    const unsigned long seed = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1;
    if (taxa < 4 || sites < 1) {
        std::fprintf(stderr, "write_simulated_alignment: at least 4 taxa and 1 site\n");
        return 2;
    }
    const std::string text = zandel::simulate::simulate(taxa, sites, "ACGT", 0.05, 0.05, seed).phylip();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
