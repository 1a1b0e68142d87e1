/*
 * Turns raw alignment characters into small state numbers and back, under one coding derived from
 * the global settings. The coding is looked up again on every call, so the settings must not
 * change between coding the data and interpreting the codes. Proper states run from 0 to the radix
 * minus 1, and the radix itself marks a character without a state; with Coding::none everything is
 * coded 0. Guessing the data type uses the raw characters alone and so needs no settings, while
 * translating selects the raw columns first and then codes each one.
 */
#include "data/coding.h"

#include "data/options.h"

namespace zandel {

namespace {

// Which coding the settings select; gettpmradix, code2int, int2code and translatedataset all
// decide by this one rule so that codes and their count can never disagree.
enum class Coding { nucleotide, doublet, none, aminoacid, binary };

// The order of the tests decides when several settings are on: data_optn 1 or 2 wins over both
// nucleotide options, and nuc_optn wins over SH_optn.
Coding currentcoding() {
    if (data_optn == 1) return Coding::aminoacid;
    if (data_optn == 2) return Coding::binary;
    if (nuc_optn) return Coding::nucleotide;
    if (SH_optn) return Coding::doublet;
    return Coding::none;
}

// Nucleotide letter codes: A 0, C 1, G 2, T/U 3, anything else -1.
int nucleotidecode(char c) {
    switch (c) {
        case 'A': return 0;
        case 'C': return 1;
        case 'G': return 2;
        case 'T':
        case 'U': return 3;
        default: return -1;
    }
}

// The numbers must match the order of the aminoacids table in int2code, or codes would be written
// out as other residues. Only upper case is recognised, so the raw characters have to be
// upper-cased beforehand.
int aminoacidcode(char c) {
    switch (c) {
        case 'A': return 0;
        case 'R': return 1;
        case 'N': return 2;
        case 'D': return 3;
        case 'C': return 4;
        case 'Q': return 5;
        case 'E': return 6;
        case 'G': return 7;
        case 'H': return 8;
        case 'I': return 9;
        case 'L': return 10;
        case 'K': return 11;
        case 'M': return 12;
        case 'F': return 13;
        case 'P': return 14;
        case 'S': return 15;
        case 'T': return 16;
        case 'W': return 17;
        case 'Y': return 18;
        case 'V': return 19;
        default: return -1;
    }
}

int binarycode(char c) {
    if (c == '0') return 0;
    if (c == '1') return 1;
    return -1;
}

// A character without a state: a gap or another character.
void countnonstate(char c, int& numgaps, int& others) {
    if (c == '-')
        numgaps++;
    else
        others++;
}

// Code of a single character from one table; ambiguous is the table size.
int singlecode(int code, int ambiguous, char c, int& numgaps, int& others) {
    // Only characters without a state reach the counters.
    if (code >= 0) return code;
    countnonstate(c, numgaps, others);
    return ambiguous;
}

}  // namespace

int gettpmradix() {
    switch (currentcoding()) {
        case Coding::aminoacid: return 20;
        case Coding::binary: return 2;
        case Coding::nucleotide: return 4;
        case Coding::doublet: return 16;
        case Coding::none: return 1;
    }
    return 1;
}

int code2int(const char* c, int& numgaps, int& others) {
    switch (currentcoding()) {
        case Coding::nucleotide: return singlecode(nucleotidecode(c[0]), 4, c[0], numgaps, others);
        case Coding::aminoacid: return singlecode(aminoacidcode(c[0]), 20, c[0], numgaps, others);
        case Coding::binary: return singlecode(binarycode(c[0]), 2, c[0], numgaps, others);
        // With A, C, G, T as 0 to 3, the first letter is the high digit in base 4: "GT" gives 4 *
        // 2 + 3 = 11, the index of "GT" in int2code. One unknown letter makes the whole pair 16,
        // but letters are counted singly: "A-" adds one gap and "--" adds two.
        case Coding::doublet: {
            int first = nucleotidecode(c[0]), second = nucleotidecode(c[1]);
            if (first >= 0 && second >= 0) return 4 * first + second;
            if (first < 0) countnonstate(c[0], numgaps, others);
            if (second < 0) countnonstate(c[1], numgaps, others);
            return 16;
        }
        case Coding::none: return 0;
    }
    return 0;
}

// U and T share code 3, so a U comes back as "T". The ambiguous code lies one past each table and
// is caught by the range test.
const char* int2code(int s) {
    static const char* const nucleotides[] = {"A", "C", "G", "T"};
    static const char* const aminoacids[] = {"A", "R", "N", "D", "C", "Q", "E", "G", "H", "I",
                                             "L", "K", "M", "F", "P", "S", "T", "W", "Y", "V"};
    static const char* const binary[] = {"0", "1"};
    static const char* const doublets[] = {"AA", "AC", "AG", "AT", "CA", "CC", "CG", "CT",
                                           "GA", "GC", "GG", "GT", "TA", "TC", "TG", "TT"};
    switch (currentcoding()) {
        case Coding::nucleotide: return (s >= 0 && s < 4) ? nucleotides[s] : "?";
        case Coding::aminoacid: return (s >= 0 && s < 20) ? aminoacids[s] : "?";
        case Coding::binary: return (s >= 0 && s < 2) ? binary[s] : "?";
        case Coding::doublet: return (s >= 0 && s < 16) ? doublets[s] : "??";
        case Coding::none: return "?";
    }
    return "?";
}

int guessdatatype(const cmatrix& seqchars, int maxspc, int maxseqc) {
    // 64-bit counts: the product of sequences and sites may exceed the int range.
    long long nnuc = 0, nbin = 0, nvalid = 0;
    for (int i = 0; i < maxspc; i++) {
        for (int j = 0; j < maxseqc; j++) {
            char c = seqchars[i][j];
            if (c == 'A' || c == 'C' || c == 'G' || c == 'T' || c == 'U' || c == 'N') nnuc++;
            if (c == '0' || c == '1') nbin++;
            if (c != '-' && c != '?') nvalid++;
        }
    }
    // Avoids a division by zero: an alignment of nothing but "-" and "?" gives two ratios of 0 and
    // is reported as amino acids.
    if (nvalid == 0) nvalid = 1;
    // N counts as a nucleotide, while gaps and "?" are left out of the total. Of 100 remaining
    // characters at least 86 must be nucleotide letters; failing that, 21 characters "0" or "1"
    // are enough for binary.
    if (static_cast<double>(nnuc) / static_cast<double>(nvalid) > 0.85) return 0;
    if (static_cast<double>(nbin) / static_cast<double>(nvalid) > 0.2) return 2;
    return 1;
}

void translatedataset(int maxspc, int maxseqc, int& maxsite, const cmatrix& seqchars, cmatrix& seqchar,
                      ivector& seqgapchar, ivector& seqotherchar) {
    seqgapchar = new_ivector(maxspc);
    seqotherchar = new_ivector(maxspc);

    const Coding coding = currentcoding();
    const bool doublets = (coding == Coding::doublet);
    // Codon positions apply to single nucleotides only, and only to whole codons.
    const bool codons = (data_optn == 0 && !doublets && maxseqc % 3 == 0);

    maxsite = maxseqc;
    // Integer division drops an incomplete tail: 7 raw sites give 3 pairs, or 2 codons with
    // SHcodon, so code2int can read two characters at every chosen site.
    if (doublets) maxsite = SHcodon ? maxseqc / 3 : maxseqc / 2;
    if (codons) {
        if (codon_optn >= 1 && codon_optn <= 3) maxsite = maxseqc / 3;
        if (codon_optn == 4) maxsite = (maxseqc / 3) * 2;
    }

    seqchar = new_cmatrix(maxspc, maxsite);
    for (int i = 0; i < maxspc; i++) {
        const char* raw = seqchars[i];
        int& gaps = seqgapchar[i];
        int& others = seqotherchar[i];
        for (int j = 0; j < maxsite; j++) {
            long long k = j;  // raw site of coded site j
            if (doublets) {
                // With SHcodon the pair is the first two positions of each codon and the third is
                // passed over; otherwise the pairs follow each other without overlap.
                k = SHcodon ? 3LL * j : 2LL * j;
            } else if (codons) {
                if (codon_optn >= 1 && codon_optn <= 3) k = 3LL * j + codon_optn - 1;
                // Option 4 keeps codon positions 1 and 2: coded sites 0, 1, 2, 3 come from raw
                // sites 0, 1, 3, 4, so 9 raw sites give 6 coded ones.
                if (codon_optn == 4) k = (j % 2 == 0) ? 3LL * (j / 2) : 3LL * ((j - 1) / 2) + 1;
            }
            // The largest code is 20, so the narrowing to char loses nothing.
            seqchar[i][j] = static_cast<char>(code2int(raw + k, gaps, others));
        }
    }
}

}  // namespace zandel
