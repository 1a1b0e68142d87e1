#include "data/alignment_input.h"

#include <string>

#include "data/alignment.h"
#include "data/fasta.h"
#include "data/nexus_alignment.h"
#include "data/options.h"
#include "data/relaxed_phylip.h"
#include "data/sequence_names.h"
#include "util/errors.h"

namespace zandel {

namespace {

bool iswhitespace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string restoffile(FILE* ifp) {
    std::string text;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, ifp)) > 0;) text.append(buffer, got);
    if (text.find('\0') != std::string::npos) unabletoproceed("the alignment file holds a zero byte: it is no text file");
    return text;
}

// The word must end after its sixth letter: "#nexus[note]" is accepted, "#NEXUS2" is not.
bool beginswithnexus(const std::string& text) {
    static const char word[] = "#NEXUS";
    if (text.size() < 6) return false;
    for (int k = 0; k < 6; k++)
        if ((text[k] >= 'a' && text[k] <= 'z' ? text[k] - 'a' + 'A' : text[k]) != word[k]) return false;
    return text.size() == 6 || iswhitespace(static_cast<unsigned char>(text[6])) || text[6] == '[' || text[6] == ';';
}

[[noreturn]] void noformat() {
    unabletoproceed("the alignment file is in none of the formats read: PHYLIP (strict, or relaxed with option "
                    "-relaxed), FASTA or NEXUS");
}

// Passes over the byte-order mark that some editors put at the start of a UTF-8 text; any other
// start is left unread. Its first byte begins no format, so a file that only starts like the mark
// is refused.
void skipbyteordermark(FILE* ifp) {
    const int c = std::getc(ifp);
    if (c != 0xEF) {
        if (c != EOF) std::ungetc(c, ifp);
        return;
    }
    if (std::getc(ifp) != 0xBB || std::getc(ifp) != 0xBF) noformat();
}

}  // namespace

void readalignmentfile(FILE* ifp) {
    skipbyteordermark(ifp);
    int c;
    do c = std::getc(ifp);
    while (c != EOF && iswhitespace(c));
    if (c != EOF) std::ungetc(c, ifp);

    if (c == '>') {
        storenamedsequences(readfasta(restoffile(ifp)), "FASTA file");
        return;
    }
    if (c == '#') {
        const std::string text = restoffile(ifp);
        if (!beginswithnexus(text)) noformat();
        storenamedsequences(readnexusalignment(text), "NEXUS alignment");
        return;
    }
    // An empty file goes to the PHYLIP reader, which reports the missing number of sequences.
    if (!(c >= '0' && c <= '9') && c != '+' && c != '-' && c != EOF) noformat();
    if (relaxed_optn) {
        storenamedsequences(readrelaxedphylip(restoffile(ifp)), "relaxed PHYLIP file");
        return;
    }
    readsequencefile(ifp, Maxspc, Maxseqc, Identif, Namestr, Seqchars);
    Seqname.clear();
    for (int t = 0; t < Maxspc; t++) Seqname.emplace_back(Namestr[t]);
}

}  // namespace zandel
