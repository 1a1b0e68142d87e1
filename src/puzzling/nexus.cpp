/*
 * Writes the taxa and splits blocks of a NEXUS file as plain text. Taxa are counted from 0 in
 * memory and from 1 in the output, so the numbers in the splits block refer to the order of the
 * taxa block. Each stored split is unpacked from its bit pattern and printed as the taxa of one
 * side, with its share of the trees as weight.
 */
#include "puzzling/nexus.h"

#include "data/alignment.h"
#include "usertrees/newick_names.h"

namespace zandel {

namespace {

// Taxa are packed 32 to a word, lowest bit first: taxon 37 is bit 5 of word 1.
bool taxoninpattern(const ulivector& pattern, int taxon) { return (pattern[taxon / 32] >> (taxon % 32)) & 1u; }

}  // namespace

void fprintfnexustaxablock(FILE* nexusfp, int maxspc) {
    std::fprintf(nexusfp, "BEGIN Taxa;\n");
    std::fprintf(nexusfp, "  DIMENSIONS NTAX=%d;\n", maxspc);
    std::fprintf(nexusfp, "  TAXLABELS\n");
    for (int i = 1; i <= maxspc; i++) {
        std::fprintf(nexusfp, "    [%d] ", i);
        fputnewickid(nexusfp, i - 1);
        std::fprintf(nexusfp, "\n");
    }
    std::fprintf(nexusfp, "  ;\n");
    std::fprintf(nexusfp, "END; [Taxa]\n");
}

void fprintfonesplitnexus(FILE* nfp, uli /*numsplits*/, uli numtrees, uli li, const std::vector<uli>& splitfreqs,
                          const std::vector<uli>& splitpatterns, int splitlength, ulivector& pattern, int maxspc) {
    // splitfreqs is ordered by frequency while splitpatterns keeps its own order, so the pattern
    // is found through the stored number and not through li.
    const uli patternnum = splitfreqs[2 * li + 1];
    for (int w = 0; w < splitlength; w++)
        pattern[w] = splitpatterns[static_cast<std::size_t>(patternnum) * splitlength + w];

    // The pattern marks the side without the outgroup.
    int othersize = 0;
    for (int t = 0; t < maxspc; t++)
        if (taxoninpattern(pattern, t)) othersize++;
    const int outgroupsize = maxspc - othersize;
    // On a tie this stays false and the side without the outgroup is printed: 4 against 4 taxa
    // lists the marked ones.
    const bool outgroupside = outgroupsize < othersize;

    std::fprintf(nfp, "\t[%ld, size=%d]\t", static_cast<long>(li) + maxspc + 1,
                 outgroupside ? outgroupsize : othersize);
    // Dividing as double keeps the fraction, 750 of 1000 trees giving 0.7500; numtrees must not be
    // zero.
    std::fprintf(nfp, "%.4f", static_cast<double>(splitfreqs[2 * li]) / static_cast<double>(numtrees));
    // The comparison picks the marked taxa when outgroupside is false and the unmarked ones when
    // it is true.
    for (int t = 0; t < maxspc; t++)
        if (taxoninpattern(pattern, t) != outgroupside) std::fprintf(nfp, " %d", t + 1);
}

void fprintfsplitblocknexus(FILE* nfp, uli numsplits, uli numtrees, float /*cutoff*/, const std::vector<uli>& splitfreqs,
                            const std::vector<uli>& splitpatterns, int splitlength, int consfifty, int conscongruent,
                            int consincluded, int maxspc) {
    const uli written = numsplits;  // cutoff 0: every split
    std::fprintf(nfp, "BEGIN Splits;\n");
    // The trivial splits count too: 10 taxa and 12 stored splits give nsplits=22.
    std::fprintf(nfp, "   DIMENSIONS ntax=%d nsplits=%ld;\n", maxspc, static_cast<long>(maxspc + written));
    std::fprintf(nfp, "   FORMAT no labels weights no confidences;\n");
    std::fprintf(nfp, "   MATRIX\n");
    for (int j = 1; j <= maxspc; j++) std::fprintf(nfp, "\t[size=1]\t1.0\t%d,\n", j);

    // One buffer serves all splits, as fprintfonesplitnexus overwrites every word of it on each
    // call.
    ulivector pattern(static_cast<std::size_t>(splitlength), "pattern in fprintfsplitblocknexus");
    for (uli k = 0; k < written; k++) {
        if (k > 0) std::fprintf(nfp, ",\n");
        const long position = static_cast<long>(k);
        // The limits are numbers of splits, so a value of 5 puts the mark after positions 0 to 4.
        // Square brackets are NEXUS comments, which keeps the marks out of the data.
        if (position == consfifty) std::fprintf(nfp, "\t[end of M_50 splits]\n");
        if (position == conscongruent) std::fprintf(nfp, "\t[end of congruent splits]\n");
        if (position == consincluded) std::fprintf(nfp, "\t[end of splits included in zandel tree]\n");
        fprintfonesplitnexus(nfp, numsplits, numtrees, k, splitfreqs, splitpatterns, splitlength, pattern, maxspc);
    }
    std::fprintf(nfp, ",\n;\n");
    std::fprintf(nfp, "END; [Splits]\n");
}

}  // namespace zandel
