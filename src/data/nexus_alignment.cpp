/*
 * Parses NEXUS text into names and rows by walking its blocks, then the commands of a block, then
 * the words and characters of the matrix. DIMENSIONS and FORMAT fill a matrixformat that
 * readmatrix uses as it stands, so they take effect only when they come before MATRIX. Missing,
 * gap and match symbols are resolved while a row is read, so the result no longer depends on the
 * file's own symbols. Parsing relies on in.fail not returning: several loops would not end at the
 * end of the text otherwise.
 */
#include "data/nexus_alignment.h"

#include <cstdio>
#include <map>

#include "data/nexus_tokens.h"

namespace zandel {

namespace {

const char* const what = "NEXUS alignment";

// The sizes start at -1 to mean "not given", which readmatrix tests; the symbols hold their
// defaults until a FORMAT command replaces them.
struct matrixformat {
    int ntax = -1;
    int nchar = -1;
    char missing = '?';
    char gap = '-';
    char matchchar = 0;  // none
    bool interleave = false;
};

// Reads "= value" after a keyword of DIMENSIONS or FORMAT.
std::string value(nexustokens& in, const std::string& keyword) {
    if (in.peek() != '=') in.fail("'=' expected after " + keyword);
    in.word();
    const std::string v = in.word();
    // A bare ";" means the command ended before the value, while a quoted one is an ordinary
    // value, for instance for a symbol.
    if (v.empty() || (v == ";" && !in.wasquoted())) in.fail("value expected after " + keyword + "=");
    return v;
}

int count(nexustokens& in, const std::string& keyword) {
    const std::string v = value(in, keyword);
    std::size_t used = 0;
    int n = 0;
    try {
        n = std::stoi(v, &used);
    } catch (...) {
        used = 0;
    }
    // The whole word has to be used up: for "12x" stoi stops after 2 of 3 characters. A word that
    // is no number or exceeds the int range throws, which leaves used at 0 and fails the same
    // test.
    if (used != v.size() || n <= 0) in.fail(keyword + " must be a positive number, found '" + v + "'");
    return n;
}

char symbol(nexustokens& in, const std::string& keyword) {
    const std::string v = value(in, keyword);
    if (v.size() != 1) in.fail(keyword + " must be one character, found '" + v + "'");
    return v[0];
}

void readdimensions(nexustokens& in, matrixformat& f) {
    for (std::string w = in.word(); w != ";"; w = in.word()) {
        if (w.empty()) in.fail("DIMENSIONS without its closing ';'");
        const std::string key = uppercaseword(w);
        if (key == "NTAX") f.ntax = count(in, "NTAX");
        else if (key == "NCHAR") f.nchar = count(in, "NCHAR");
        else if (key == "NEWTAXA") continue;
        else in.fail("unknown word '" + w + "' in DIMENSIONS");
    }
}

void readformat(nexustokens& in, matrixformat& f) {
    for (std::string w = in.word(); w != ";"; w = in.word()) {
        if (w.empty()) in.fail("FORMAT without its closing ';'");
        const std::string key = uppercaseword(w);
        if (key == "MISSING") f.missing = symbol(in, key);
        else if (key == "GAP") f.gap = symbol(in, key);
        else if (key == "MATCHCHAR") f.matchchar = symbol(in, key);
        else if (key == "INTERLEAVE") {
            f.interleave = true;
            // INTERLEAVE alone switches it on; with a value, only a word beginning with N or n
            // switches it off, so "=yes" keeps it on.
            if (in.peek() == '=') f.interleave = uppercaseword(value(in, key)).rfind("N", 0) != 0;  // NO
        } else if (key == "TRANSPOSE" || key == "TOKENS" || key == "ITEMS")
            in.fail("FORMAT " + key + " is not read; write the matrix with one row of characters per taxon");
        else if (in.peek() == '=') value(in, key);  // DATATYPE, SYMBOLS, EQUATE, ...: the characters decide
    }
}

// The next character of a row: blanks and comments skipped (line ends too unless interleaved),
// a set of states in braces or parentheses as "?"; EOF at a line end of an interleaved row, ";"
// at the end of the matrix.
int rowcharacter(nexustokens& in, bool interleave) {
    // Peeking leaves a line end or ";" unread, so readmatrix can still test for it after the row.
    const int c = in.peek(interleave);
    if (c == EOF) in.fail("MATRIX without its closing ';'");
    if (c == '\n' || c == '\r') return EOF;
    if (c == ';') return c;
    in.get();
    if (c == '{' || c == '(') {
        // Only the bracket matching the opening one closes the set, and the whole set takes up one
        // column: "{AG}" becomes a single "?".
        const int close = c == '{' ? '}' : ')';
        for (int d = in.get(); d != close; d = in.get())
            if (d == EOF || d == ';') in.fail("set of states without its closing bracket");
        return '?';
    }
    return c;
}

// Appends characters to row t until the row holds limit characters or, interleaved, the line ends.
void readrow(nexustokens& in, const matrixformat& f, namedsequences& seqs, int t, std::size_t limit) {
    std::string& row = seqs.rows[t];
    // For a matrix that is not interleaved, this limit alone separates a row from the next name,
    // because the row may run over several lines.
    while (row.size() < limit) {
        const int c = rowcharacter(in, f.interleave);
        if (c == EOF) return;
        if (c == ';') {
            if (f.interleave) return;  // the caller checks the lengths
            in.fail("sequence '" + seqs.names[t] + "' holds " + std::to_string(row.size()) + " characters, NCHAR is " +
                    std::to_string(f.nchar));
        }
        char stored = static_cast<char>(c);
        // The missing symbol is tested first, so it wins if FORMAT gives the same character for
        // two roles.
        if (stored == f.missing) stored = '?';
        else if (stored == f.gap) stored = '-';
        else if (f.matchchar != 0 && stored == f.matchchar) {
            if (t == 0) in.fail("match character '" + std::string(1, f.matchchar) + "' in the first sequence");
            if (row.size() >= seqs.rows[0].size()) in.fail("match character beyond the first sequence's end");
            // The row's current length is the column being filled. With "." as match character and
            // a first row ACGT, the row "..A." becomes ACAT. The first row already holds resolved
            // characters, so a copied gap or "?" needs no further change.
            stored = seqs.rows[0][row.size()];
        }
        row += stored;
    }
}

std::string ntaxtext(const matrixformat& f, int found) {
    return "the MATRIX holds " + std::to_string(found) + " sequences, NTAX is " + std::to_string(f.ntax);
}

void readmatrix(nexustokens& in, const matrixformat& f, namedsequences& seqs) {
    if (f.ntax < 0) in.fail("no NTAX before the MATRIX (DIMENSIONS NTAX=...)");
    if (f.nchar < 0) in.fail("no NCHAR before the MATRIX (DIMENSIONS NCHAR=...)");
    const auto limit = static_cast<std::size_t>(f.nchar);
    std::map<std::string, int> index;
    int next = 0;  // row of the next name in the interleaved blocks
    for (;;) {
        const std::string name = in.word();
        if (name.empty()) in.fail("MATRIX without its closing ';'");
        // A quoted ";" is a name, so only the bare one ends the matrix.
        if (name == ";" && !in.wasquoted()) break;
        const auto known = index.find(name);
        int t;
        if (known == index.end()) {
            // All NTAX names are known, so a new one is an error. Without interleaving it may well
            // be surplus characters of the row before, read as a name because readrow stopped at
            // NCHAR.
            if (static_cast<int>(seqs.names.size()) == f.ntax) {
                if (!f.interleave) in.fail(ntaxtext(f, f.ntax + 1) + " or more (or a sequence is longer than NCHAR)");
                in.fail("name '" + name + "' is not among the NTAX=" + std::to_string(f.ntax) + " names of the first block");
            }
            t = static_cast<int>(seqs.names.size());
            index[name] = t;
            seqs.names.push_back(name);
            seqs.rows.emplace_back();
        } else {
            t = known->second;
            // A known name is allowed only from the second interleaved block on, after the first
            // has introduced all NTAX names. If the first sequence returns earlier, a new block
            // has begun too soon and the count is reported; any other repeat is a duplicate.
            if (!f.interleave || static_cast<int>(seqs.names.size()) < f.ntax) {
                if (t == 0 && f.interleave) in.fail(ntaxtext(f, static_cast<int>(seqs.names.size())));
                in.fail("multiple occurence of sequence name '" + name + "'");
            }
            // Later blocks must keep the order of the first, so a skipped or swapped line is
            // noticed at once instead of leaving rows of unequal length.
            if (t != next) in.fail("name '" + name + "' where '" + seqs.names[next] + "' is due");
        }
        readrow(in, f, seqs, t, limit);
        // An interleaved row has to stop at a line end or at the closing ";". Anything else left
        // on the line means readrow stopped because the row was full.
        if (f.interleave && !in.atlineend() && in.peek(true) != ';')
            in.fail("sequence '" + name + "' holds more than NCHAR=" + std::to_string(f.nchar) + " characters");
        // Wraps round at the end of a block: with NTAX 3, row 2 is followed by row 0.
        next = (t + 1) % f.ntax;
    }
    if (static_cast<int>(seqs.names.size()) != f.ntax) in.fail(ntaxtext(f, static_cast<int>(seqs.names.size())));
    // Interleaved rows may stop at a line end or at ";" while still short, so their full length
    // can be judged only after the last block.
    for (int t = 0; t < f.ntax; t++)
        if (seqs.rows[t].size() != limit)
            in.fail("sequence '" + seqs.names[t] + "' holds " + std::to_string(seqs.rows[t].size()) +
                    " characters, NCHAR is " + std::to_string(f.nchar));
}

// Reads the commands of a DATA or CHARACTERS block up to its END; false when it held no MATRIX.
bool readcharactersblock(nexustokens& in, matrixformat& f, namedsequences& seqs, const std::string& block) {
    bool matrix = false;
    for (std::string command; !(command = in.nextcommand(block)).empty();) {
        if (command == "DIMENSIONS") readdimensions(in, f);
        else if (command == "FORMAT") readformat(in, f);
        else if (command == "MATRIX" && !matrix) {
            readmatrix(in, f, seqs);
            matrix = true;
        } else in.skipcommand();
    }
    return matrix;
}

}  // namespace

namedsequences readnexusalignment(const std::string& text) {
    nexustokens in(text, what);
    if (uppercaseword(in.word()) != "#NEXUS") in.fail("the file does not begin with #NEXUS");
    int taxantax = -1;  // NTAX of a TAXA block
    for (;;) {
        const std::string block = in.nextblock();
        if (block.empty()) in.fail("no DATA or CHARACTERS block with a MATRIX in the file");
        if (block == "DATA" || block == "CHARACTERS") {
            matrixformat f;
            // This is only a starting value: an NTAX in the block's own DIMENSIONS overwrites it.
            // A DATA block gets none and must state its own.
            if (block == "CHARACTERS") f.ntax = taxantax;
            namedsequences seqs;
            if (!readcharactersblock(in, f, seqs, block)) in.fail(block + " block without MATRIX");
            // The first DATA or CHARACTERS block decides the result, and whatever follows it is
            // not parsed.
            return seqs;
        }
        // Any other block is skipped; a TAXA block's NTAX serves a CHARACTERS block without one.
        for (std::string command; !(command = in.nextcommand(block)).empty();) {
            if (block == "TAXA" && command == "DIMENSIONS") {
                // A temporary format takes the numbers, so an NCHAR given in a TAXA block is read
                // but not passed on.
                matrixformat f;
                readdimensions(in, f);
                taxantax = f.ntax;
            } else {
                in.skipcommand();
            }
        }
    }
}

}  // namespace zandel
