/*
 * Splits FASTA text into lines and builds names and rows in parallel, with sequence characters
 * going to the row opened last. A name followed by no characters leaves an empty row, which
 * storenamedsequences rejects later.
 */
#include "data/fasta.h"

#include <sstream>

#include "util/errors.h"

namespace zandel {

namespace {
// The carriage return is included so that files with CRLF line ends leave none in names or rows.
bool isblankascii(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

namedsequences readfasta(const std::string& text) {
    namedsequences seqs;
    std::istringstream in(text);
    std::string line;
    int linenumber = 0;
    while (std::getline(in, line)) {
        // Comment and blank lines are counted too, so that messages give the true line.
        linenumber++;
        if (!line.empty() && line[0] == ';') continue;
        if (!line.empty() && line[0] == '>') {
            std::size_t begin = 1;
            while (begin < line.size() && isblankascii(line[begin])) begin++;
            std::size_t end = begin;
            while (end < line.size() && !isblankascii(line[end])) end++;
            if (end == begin)
                unabletoproceed("FASTA file, line " + std::to_string(linenumber) + ": no name after '>'");
            seqs.names.push_back(line.substr(begin, end - begin));
            seqs.rows.emplace_back();
            continue;
        }
        for (char c : line) {
            if (isblankascii(c)) continue;
            if (seqs.rows.empty())
                unabletoproceed("FASTA file, line " + std::to_string(linenumber) +
                                ": sequence characters before the first name line ('>')");
            // The gap is written as "-" here because the coding counts only that character as a
            // gap.
            seqs.rows.back() += (c == '.') ? '-' : c;
        }
    }
    return seqs;
}

}  // namespace zandel
