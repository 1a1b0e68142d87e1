/*
 * Turns the names and rows handed over by an alignment reader into the program-wide alignment. All
 * checks on names, rows and sizes run first, and a fault ends the program there, so the globals
 * are assigned only from data that passed. The characters are stored before the names, and the
 * identifiers are derived last, from the full names.
 */
#include "data/named_sequences.h"

#include <string>
#include <unordered_set>

#include "data/alignment.h"
#include "data/sequence_names.h"
#include "util/errors.h"

namespace zandel {

// Expects seqs.rows to have an entry for each name, since the same index t is used for both
// without a check.
void storenamedsequences(const namedsequences& seqs, const std::string& format) {
    const int n = static_cast<int>(seqs.names.size());
    if (n <= 2) unabletoproceed("less than 3 sequences - no tree possible");

    std::unordered_set<std::string> seen;
    for (int t = 0; t < n; t++) {
        // A control byte (a line end in a quoted NEXUS name, say) would break the lines of the
        // report and the names file, and no tree file may hold one.
        for (const char c : seqs.names[t])
            if (static_cast<unsigned char>(c) < ' ' || c == 127)
                unabletoproceed(format + ": the name of sequence " + std::to_string(t + 1) + " holds control character " +
                                std::to_string(static_cast<unsigned char>(c)));
        if (!seen.insert(seqs.names[t]).second)
            unabletoproceed(format + ": multiple occurence of sequence name '" + seqs.names[t] + "'");
        if (seqs.rows[t].empty()) unabletoproceed(format + ": sequence '" + seqs.names[t] + "' is empty");
    }
    // Row 0 exists because at least three names were required above; it sets the length that the
    // other rows must match.
    const std::size_t sites = seqs.rows[0].size();
    for (int t = 1; t < n; t++)
        if (seqs.rows[t].size() != sites)
            unabletoproceed(format + ": sequence '" + seqs.names[t] + "' has " + std::to_string(seqs.rows[t].size()) +
                            " sites, the first sequence '" + seqs.names[0] + "' has " + std::to_string(sites));

    checksizes(n, static_cast<int>(sites));
    Maxspc = n;
    Maxseqc = static_cast<int>(sites);
    Seqchars = new_cmatrix(Maxspc, Maxseqc);
    for (int t = 0; t < Maxspc; t++)
        for (int k = 0; k < Maxseqc; k++) {
            const char c = seqs.rows[t][k];
            Seqchars[t][k] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }

    Seqname = seqs.names;
    // Each identifier comes back padded to idwidth characters, so the copy below may index all
    // idwidth positions even for a short name.
    const std::vector<std::string> ids = makeidentifiers(seqs.names);
    initid(Maxspc, Identif, Namestr);
    for (int t = 0; t < Maxspc; t++)
        for (int k = 0; k < idwidth; k++) Identif[t][k] = ids[t][k];
    identif2namestr(Maxspc, Identif, Namestr);
}

}  // namespace zandel
