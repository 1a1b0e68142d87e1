/*
 * Reads an alignment in strict PHYLIP layout into character matrices and prints sequence names.
 * The data path runs from readsequencefile to getsizesites for the two header numbers, then to
 * getseqs, which walks the file block by block and collects names in an idlist and sites in
 * growing rows. The header must be read and checked first, because the block loop relies on at
 * least three sequences and one site. Malformed input ends the program with a message naming the
 * position and sequence, while a merely suspicious layout is counted and reported as one warning
 * after the whole alignment is read.
 */
#include "data/alignment.h"

#include <climits>
#include <string>

#include "data/options.h"
#include "util/errors.h"

namespace zandel {

void fputid10(FILE* ofp, int t) {
    for (int i = 0; i < idwidth; i++) std::fputc(Identif[t][i], ofp);
}

// Names taken in by readid have "_" for their inner blanks, so the first blank starts the padding.
// A name filling the whole field gives idwidth.
int idlength(int t) {
    int length = 0;
    while (length < idwidth && Identif[t][length] != ' ') length++;
    return length;
}

int fputid(FILE* ofp, int t) {
    const int length = idlength(t);
    std::fwrite(Identif[t], 1, length, ofp);
    return length;
}

namespace {

// Character classes by plain ASCII codes, independent of the locale.
bool isprintableascii(int c) { return c >= 32 && c <= 126; }
// EOF is negative and belongs to none of these classes, so callers have to test for it separately.
bool iscontrolascii(int c) { return (c >= 0 && c <= 31) || c == 127; }
bool islineend(int c) { return c == '\n' || c == '\r'; }
bool isletterascii(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char toupperascii(int c) { return static_cast<char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c); }

// The identifier of sequence t as fputid prints it (up to the first blank); empty while the
// identifier has not been read yet.
std::string idtext(const idlist& ids, int t) {
    std::string s;
    if (t < 0 || static_cast<std::size_t>(t) >= ids.size()) return s;
    for (char c : ids[t]) {
        if (c == ' ') break;
        s += c;
    }
    return s;
}

// nsite counts from 0 and the message from 1. The identifier is empty in the message if sequence
// notu has not been named yet.
[[noreturn]] void stopinsequence(const std::string& what, int nsite, const idlist& ids, int notu) {
    unabletoproceed(what + " at position " + std::to_string(nsite + 1) + " in sequence '" +
                    idtext(ids, notu) + "'");
}

// Reads an integer like "%d" (leading white space skipped, optional sign, digits). The first
// character after the digits is pushed back. Values beyond the int range are clamped, so an
// absurd header is met by the ordinary end-of-data messages instead of undefined behaviour.
bool readheaderint(FILE* ifp, int& value) {
    int c;
    do c = std::getc(ifp);
    while (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r');
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = (c == '-');
        c = std::getc(ifp);
    }
    if (c < '0' || c > '9') {
        if (c != EOF) std::ungetc(c, ifp);
        return false;
    }
    long long v = 0;
    while (c >= '0' && c <= '9') {
        // Once v exceeds INT_MAX, further digits are read but not added, so v cannot overflow:
        // 99999999999 stops growing at 9999999999 and is clamped to 2147483647 below.
        if (v <= INT_MAX) v = v * 10 + (c - '0');
        c = std::getc(ifp);
    }
    if (c != EOF) std::ungetc(c, ifp);
    if (v > INT_MAX) v = INT_MAX;
    value = static_cast<int>(negative ? -v : v);
    return true;
}

}  // namespace

void getsizesites(FILE* ifp, int& maxspc, int& maxseqc) {
    if (!readheaderint(ifp, maxspc)) unabletoproceed("missing number of sequences");
    if (!readheaderint(ifp, maxseqc)) unabletoproceed("missing number of sites");
    checksizes(maxspc, maxseqc);
}

void checksizes(int maxspc, int maxseqc) {
    if (maxspc <= 2) unabletoproceed("less than 3 sequences - no tree possible");

    // Reset first so that a value from an earlier call does not linger; three sequences set 1,
    // more than qplimit set 2, and both cases let the run continue.
    seqnumcheck = 0;
    if (maxspc == 3) {
        std::printf("\n\n\nLess than 4 sequences: No quartet methods possible!!!\n\n\n");
        std::printf("Parameter estimation and tree testing is still possible.\n\n\n");
        seqnumcheck = 1;
    }
    if (maxspc > qplimit) {
        std::printf("\n\n\nMore than %d sequences: No quartet puzzling available!!!\n", qplimit);
        std::printf("Parameter estimation, likelihood mapping, and tree testing is still possible.\n\n\n");
        seqnumcheck = 2;
    }

    if (maxseqc <= 0) unabletoproceed("no sequence sites");
}

void initid(int n, cmatrix& identif, cmatrix& namestr) {
    identif = new_cmatrix(n, idwidth);
    for (std::size_t k = 0; k < identif.size(); k++) identif.data()[k] = ' ';
    namestr = new_cmatrix(n, idwidth + 1);  // zero-filled: every name starts with its terminator
}

void identif2namestr(int n, const cmatrix& identif, cmatrix& namestr) {
    ensuresize(namestr, static_cast<std::size_t>(n), idwidth + 1, "step 2 in new_cmatrix");
    for (int i = 0; i < n; i++) {
        // last ends as the index of the last non-blank: "Homo" padded with blanks gives 3 and a
        // terminator at 4. An all-blank name gives -1 and so an empty string, and a full one uses
        // the extra column.
        int last = -1;
        for (int k = 0; k < idwidth; k++) {
            namestr[i][k] = identif[i][k];
            if (identif[i][k] != ' ') last = k;
        }
        namestr[i][last + 1] = '\0';
    }
}

int readnextcharacter(FILE* ifp, const idlist& ids, int notu, int nsite) {
    for (;;) {
        int c = std::getc(ifp);
        if (c == EOF) stopinsequence("missing character", nsite, ids, notu);
        // Tested before the control characters, which include both line ends; otherwise the caller
        // would never see where a line stops.
        if (islineend(c)) return c;
        if (c == ' ' || iscontrolascii(c)) continue;
        return c;
    }
}

int skiprestofline(FILE* ifp, const idlist& ids, int notu, int nsite, long long* dropped) {
    for (;;) {
        int c = std::getc(ifp);
        if (dropped != nullptr && c != ' ' && isprintableascii(c)) ++*dropped;
        if (c == EOF) {
            // This message has no leading blank lines.
            std::fprintf(messagestream(), "Unable to proceed (missing newline at position %d in sequence '%s')\n\n\n",
                        nsite + 1, idtext(ids, notu).c_str());
            endprogram(1);
        }
        if (islineend(c)) return c;
    }
}

// Line ends count as control characters here, so blank lines and the "\n" left over from a "\r\n"
// pair are passed over too. The first other character is pushed back for the next reader.
void skipcntrl(FILE* ifp, const idlist& ids, int notu, int nsite) {
    int c;
    do {
        c = std::getc(ifp);
        if (c == EOF) stopinsequence("missing character", nsite, ids, notu);
    } while (c == ' ' || iscontrolascii(c));
    if (std::ungetc(c, ifp) == EOF) stopinsequence("positioning error", nsite, ids, notu);
}

void readid(FILE* ifp, idlist& ids, int t) {
    std::array<char, idwidth> id;
    for (int i = 0; i < idwidth; i++) {
        int c = std::getc(ifp);
        if (c == EOF || !isprintableascii(c))
            unabletoproceed("no name for sequence " + std::to_string(t + 1));
        id[i] = static_cast<char>(c);
    }
    // Inner blanks become "_" so that the identifier prints as one word; trailing blanks stay.
    int last = 9;
    while (last >= 0 && id[last] == ' ') last--;
    // Done before the blanks are replaced, since the test looks for a blank inside the field.
    if (last == idwidth - 1 && endsinblankandletters(id)) ids.notesplitfield();
    for (int i = 0; i < last; i++)
        if (id[i] == ' ') id[i] = '_';

    if (!ids.add(id))
        unabletoproceed("multiple occurence of sequence name '" + idtext(ids, static_cast<int>(ids.size()) - 1) + "'");
}

// Detects a short name whose field has probably run into the sequence: in "Homo ACGTA" the letters
// are passed back to the blank at index 4, and "Homo" stands before it. A digit in the last part,
// or no blank at all, gives false. "Homo sapie" also matches, so this only feeds a warning.
bool endsinblankandletters(const std::array<char, idwidth>& id) {
    int k = idwidth - 1;
    while (k >= 0 && (isletterascii(id[k]) || id[k] == '-' || id[k] == '?' || id[k] == '*')) k--;
    if (k < 1 || k == idwidth - 1 || id[k] != ' ') return false;
    while (k >= 0 && id[k] == ' ') k--;
    return k >= 0;  // a name stands before the blanks
}

bool idlist::add(const std::array<char, idwidth>& id) {
    // Stored even when it is a duplicate, because readid takes the repeated name for its message
    // from the end of the list.
    ids_.push_back(id);
    return known_.emplace(id.data(), id.size()).second;
}

void warnofrelaxedlayout(long long dropped, int splitfields) {
    if (dropped == 0 && splitfields == 0) return;
    std::string what;
    if (dropped > 0) what = std::to_string(dropped) + " characters beyond the block width were dropped";
    if (dropped > 0 && splitfields > 0) what += " and ";
    if (splitfields > 0)
        what += std::to_string(splitfields) + (splitfields == 1 ? " identifier field ends" : " identifier fields end") +
                " in a blank followed by letters";
    std::fflush(stdout);
    std::fprintf(stderr,
                 "WARNING: strict PHYLIP reading: %s; if the names are longer than 10 characters or "
                 "not padded to 10, read the file as relaxed PHYLIP with -relaxed\n",
                 what.c_str());
}

void getseqs(FILE* ifp, int maxspc, int maxseqc, cmatrix& seqch, cmatrix& identif, cmatrix& namestr,
             strictlayout* layout) {
    idlist ids;
    // One growing row per sequence seen so far: memory follows what the file actually holds.
    std::vector<std::vector<char>> rows;

    // Reads the identifier of the next sequence of the first block and opens its row.
    auto newsequence = [&](int t) {
        readid(ifp, ids, t);
        rows.emplace_back();
    };

    long long a = 0;  // sites read so far
    long long dropped = 0;  // characters beyond the block width, for the warning
    bool firstblock = true;
    while (a < maxseqc) {
        const int site = static_cast<int>(a);
        skiprestofline(ifp, ids, firstblock ? 0 : maxspc - 1, site, firstblock ? nullptr : &dropped);
        skipcntrl(ifp, ids, 0, site);
        if (firstblock) newsequence(0);

        // With 60 sites and 50 in the first block, the second block takes w = 10. If its first
        // line holds 12 characters, the eleventh is counted here and the twelfth by
        // skiprestofline, which also consumes the line end.
        int w = 0;  // block width: characters stored from the first sequence's line
        for (;;) {
            int c = readnextcharacter(ifp, ids, 0, site + w);
            if (islineend(c)) break;
            if (c == '.')
                unabletoproceed("invalid character '.' at position " + std::to_string(site + w + 1) +
                                " in first sequence");
            if (a + w < maxseqc) {
                rows[0].push_back(toupperascii(c));
                w++;
            } else {
                if (c != ' ') dropped++;
                skiprestofline(ifp, ids, 0, site + w, &dropped);
                break;
            }
        }
        // Happens when a name stands alone on its line. Without this stop a would not advance and
        // the block would add nothing.
        if (w == 0) stopinsequence("line with length 0", site, ids, 0);

        for (int j = 1; j < maxspc; j++) {
            // The first sequence's line has already been read through its end, but later ones are
            // left after w characters. Skipping before j = 1 would therefore lose a whole line.
            if (j >= 2) skiprestofline(ifp, ids, j - 1, site + w, &dropped);
            skipcntrl(ifp, ids, j, site);
            if (firstblock) newsequence(j);
            // Taken only after newsequence, whose emplace_back may move the rows and invalidate
            // earlier references.
            std::vector<char>& row = rows[j];
            for (int k = 0; k < w; k++) {
                int c = readnextcharacter(ifp, ids, j, site + k);
                if (islineend(c)) stopinsequence("line to short", site + k, ids, j);
                // A "." copies the first sequence's character at the same site, which is already
                // stored because row 0 is filled first in each block.
                row.push_back(c == '.' ? rows[0][site + k] : toupperascii(c));
            }
        }
        a += w;
        firstblock = false;
    }
    // Only for the warning: what stands after the last site on the last sequence's line.
    for (int c = std::getc(ifp); c != EOF && !islineend(c); c = std::getc(ifp))
        if (c != ' ' && isprintableascii(c)) dropped++;
    if (layout != nullptr) *layout = {dropped, ids.splitfields()};

    // Allocated only now, so a header promising more than the file holds fails on the missing data
    // first. Each row has exactly maxseqc characters, as w never carries a past that number.
    seqch = new_cmatrix(maxspc, maxseqc);
    for (int i = 0; i < maxspc; i++)
        for (int k = 0; k < maxseqc; k++) seqch[i][k] = rows[i][k];
    initid(maxspc, identif, namestr);
    for (int i = 0; i < maxspc; i++)
        for (int k = 0; k < idwidth; k++) identif[i][k] = ids[i][k];
    identif2namestr(maxspc, identif, namestr);
}

void readsequencefile(FILE* ifp, int& maxspc, int& maxseqc, cmatrix& identif, cmatrix& namestr,
                      cmatrix& seqchars) {
    getsizesites(ifp, maxspc, maxseqc);
    strictlayout layout;
    getseqs(ifp, maxspc, maxseqc, seqchars, identif, namestr, &layout);
    warnofrelaxedlayout(layout.dropped, layout.splitfields);
}

}  // namespace zandel
