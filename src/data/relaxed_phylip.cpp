/*
 * Parses the text line by line: two header counts, then blocks of maxspc non-blank lines until
 * maxseqc sites are reached. Within a block the first sequence's line sets the width, and the
 * number of characters kept from each other line is compared with it, so all rows are equally long
 * when a block ends and one counter, sites, serves them all. linenumber is advanced for the lines
 * read so that messages name the right one.
 */
#include "data/relaxed_phylip.h"

#include <climits>
#include <sstream>
#include <vector>

#include "data/alignment.h"
#include "util/errors.h"

namespace zandel {

namespace {

// '\r' counts as blank, so the CR that getline leaves from a CR LF line end never becomes data.
bool isblankascii(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool blankline(const std::string& line) {
    for (char c : line)
        if (!isblankascii(c)) return false;
    return true;
}

// Reads an integer after white space at pos, like the strict header; false when there is none.
bool headerint(const std::string& line, std::size_t& pos, int& value) {
    while (pos < line.size() && isblankascii(line[pos])) pos++;
    bool negative = false;
    if (pos < line.size() && (line[pos] == '+' || line[pos] == '-')) negative = line[pos++] == '-';
    if (pos >= line.size() || line[pos] < '0' || line[pos] > '9') return false;
    long long v = 0;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
        // Digits past the limit are consumed but no longer added, so v cannot overflow:
        // 99999999999 stops growing at 9999999999 and is then cut to INT_MAX.
        if (v <= INT_MAX) v = v * 10 + (line[pos] - '0');
        pos++;
    }
    if (v > INT_MAX) v = INT_MAX;
    value = static_cast<int>(negative ? -v : v);
    return true;
}

[[noreturn]] void fail(int linenumber, const std::string& reason) {
    unabletoproceed("relaxed PHYLIP file, line " + std::to_string(linenumber) + ": " + reason);
}

}  // namespace

namedsequences readrelaxedphylip(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    int linenumber = 0;
    // The header may be preceded by blank lines, as "%d" skips them in strict PHYLIP.
    while (std::getline(in, line) && blankline(line)) linenumber++;
    // The loop does not count the line that ends it, which is the header. If the text has nothing
    // but blank lines, line is blank here and the first headerint() returns false.
    linenumber++;
    std::size_t pos = 0;
    int maxspc = 0;
    int maxseqc = 0;
    if (!headerint(line, pos, maxspc)) unabletoproceed("missing number of sequences");
    if (!headerint(line, pos, maxseqc)) unabletoproceed("missing number of sites");
    // The block loop below relies on a positive maxspc: a block of no lines would add no sites and
    // the loop would never end.
    checksizes(maxspc, maxseqc);

    namedsequences seqs;
    std::size_t sites = 0;  // sites of every sequence read so far
    int block = 0;
    while (sites < static_cast<std::size_t>(maxseqc)) {
        std::size_t width = 0;  // characters of the first sequence's line in this block
        // Blocks are told apart by counting lines, not by separators, so blank lines may stand
        // anywhere between sequence lines.
        for (int t = 0; t < maxspc; t++) {
            do {
                if (!std::getline(in, line))
                    unabletoproceed("relaxed PHYLIP file: the file ends after " + std::to_string(sites) + " of the " +
                                    std::to_string(maxseqc) + " sites" +
                                    (block == 0 ? " in sequence " + std::to_string(t + 1) : std::string()));
                linenumber++;
            } while (blankline(line));

            // The line is known to hold a non-blank character, so the skip needs no test against
            // its length.
            std::size_t k = 0;
            while (isblankascii(line[k])) k++;
            if (block == 0) {
                const std::size_t namebegin = k;
                while (k < line.size() && !isblankascii(line[k])) k++;
                seqs.names.push_back(line.substr(namebegin, k - namebegin));
                seqs.rows.emplace_back();
            }
            std::string& row = seqs.rows[t];
            // In later blocks the row already holds earlier sites, so this line's share is the
            // growth from here.
            const std::size_t before = row.size();
            for (; k < line.size(); k++) {
                const char c = line[k];
                if (isblankascii(c)) continue;
                if (c == '.') {
                    if (t == 0) fail(linenumber, "invalid character '.' in the first sequence");
                    if (row.size() >= seqs.rows[0].size()) break;  // the length check below reports it
                    // row.size() is the site about to be filled, and row 0 already holds this
                    // block. With ACGT as the first row, ".G.T" becomes AGGT.
                    row += seqs.rows[0][row.size()];
                } else {
                    row += c;
                }
            }
            const std::size_t got = row.size() - before;
            const std::string name = "'" + seqs.names[t] + "'";
            // A name alone on its line ends here, as its data is not sought on the next line. For
            // the first sequence this also ensures width > 0, so each block brings the outer loop
            // nearer its end.
            if (got == 0) fail(linenumber, "no characters for sequence " + name);
            if (t == 0) {
                width = got;
                // Because no block may pass maxseqc, the outer loop ends with sites exactly equal
                // to it.
                if (sites + width > static_cast<std::size_t>(maxseqc))
                    fail(linenumber, "sequence " + name + " holds more than the " + std::to_string(maxseqc) +
                                         " sites of the header");
            } else if (got != width) {
                fail(linenumber, "sequence " + name + " holds " + std::to_string(got) + " characters in this block, '" +
                                     seqs.names[0] + "' holds " + std::to_string(width));
            }
        }
        // Added once the whole block is in, so the message about an early end of the file counts
        // sites that every sequence has.
        sites += width;
        block++;
    }
    while (std::getline(in, line)) {
        linenumber++;
        if (!blankline(line)) fail(linenumber, "text after the last of the " + std::to_string(maxseqc) + " sites");
    }
    return seqs;
}

}  // namespace zandel
