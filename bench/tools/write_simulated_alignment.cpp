// Writes a simulated alignment in PHYLIP format on standard output, for the whole-run
// benchmarks: write_simulated_alignment TAXA SITES [SEED [aa [TREEFILE]]]. Nucleotides by default,
// amino acids with "aa"; every branch is 0.05 substitutions per site long; the true tree goes to
// TREEFILE when given. The same arguments give the same files on every machine.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/sequence_simulator.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: write_simulated_alignment TAXA SITES [SEED [aa [TREEFILE]]]\n");
        return 2;
    }
    const int taxa = std::atoi(argv[1]), sites = std::atoi(argv[2]);
    const unsigned long seed = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1;
    const bool aminoacids = argc > 4 && std::strcmp(argv[4], "aa") == 0;
    if (taxa < 4 || sites < 1) {
        std::fprintf(stderr, "write_simulated_alignment: at least 4 taxa and 1 site\n");
        return 2;
    }
    const char* alphabet = aminoacids ? "ARNDCQEGHILKMFPSTWYV" : "ACGT";
    const zandel::simulate::SimulatedData data = zandel::simulate::simulate(taxa, sites, alphabet, 0.05, 0.05, seed);
    const std::string text = data.phylip();
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (argc > 5) {
        FILE* tree = std::fopen(argv[5], "w");
        if (!tree || std::fprintf(tree, "%s\n", data.newick.c_str()) < 0 || std::fclose(tree) != 0) {
            std::fprintf(stderr, "write_simulated_alignment: cannot write %s\n", argv[5]);
            return 1;
        }
    }
    return 0;
}
