// The alignment as read from the PHYLIP file: sizes, identifiers and raw characters.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "util/arrays.h"

namespace zandel {

inline constexpr int idwidth = 10;  // characters of an identifier in the alignment file

inline int Maxspc = 0;     // number of sequences
inline int Maxseqc = 0;    // number of sites as given in the header
inline cmatrix Identif;    // Maxspc x 10 identifier characters, blank-padded, not terminated
inline cmatrix Namestr;    // Maxspc x 11: identifier without trailing blanks, terminated
inline cmatrix Seqchars;   // Maxspc x Maxseqc upper-cased characters, "." resolved
inline int Maxbrnch = 0;   // 2 * Maxspc - 3 branches of an unrooted binary tree
inline int seqnumcheck = 0;  // 0 normal, 1 three sequences, 2 more than 257 (qplimit) sequences

}  // namespace zandel

namespace zandel {

// Writes all 10 identifier characters of sequence t, blanks included.
void fputid10(FILE* ofp, int t);

// Writes the identifier of sequence t up to its first blank; returns the number of characters written.
int fputid(FILE* ofp, int t);

// Characters of the identifier of sequence t before its first blank (at most idwidth).
int idlength(int t);

// Reads the whole alignment: header, blocks, identifiers and names, and sets seqnumcheck (what
// follows from it for the analysis is decided by the run's settings). Every malformed input ends
// the program with status 1 after its message; a layout that looks like relaxed PHYLIP gets the
// warning of warnofrelaxedlayout.
void readsequencefile(FILE* ifp, int& maxspc, int& maxseqc, cmatrix& identif, cmatrix& namestr,
                      cmatrix& seqchars);

// Reads and checks the header line (number of sequences, number of sites), prints the notices
// for 3 and for more than 257 sequences and sets seqnumcheck.
void getsizesites(FILE* ifp, int& maxspc, int& maxseqc);

// The checks of the header's numbers: fewer than 3 sequences or no sites stop the program; the
// notices for 3 and for more than 257 sequences (qplimit, data/options.h) are printed and
// seqnumcheck is set.
void checksizes(int maxspc, int maxseqc);

// Allocates n identifiers of 10 blanks and n empty names (11 characters, terminated).
void initid(int n, cmatrix& identif, cmatrix& namestr);

// Reads all blocks of maxspc sequences of maxseqc sites. On success seqch holds the upper-cased
// characters ("." resolved), identif the 10-character identifiers of the first block and namestr
// their trimmed names (both allocated here through initid). Storage grows as the data arrive, so
// nothing is allocated from the header's numbers before the file has shown it holds that much.
// With layout, it receives what the relaxed-layout warning needs (readsequencefile prints it).
struct strictlayout {
    long long dropped = 0;  // characters beyond the block width, dropped as the format says
    int splitfields = 0;    // identifier fields that end in a blank followed by letters
};
void getseqs(FILE* ifp, int maxspc, int maxseqc, cmatrix& seqch, cmatrix& identif, cmatrix& namestr,
             strictlayout* layout = nullptr);

// Identifiers read so far by the block reader, 10 characters each; used for the duplicate check
// and for naming the sequence in error messages. The check is by hashing, so a file with very
// many sequences is not compared pairwise.
class idlist {
public:
    std::size_t size() const { return ids_.size(); }
    const std::array<char, idwidth>& operator[](std::size_t t) const { return ids_[t]; }
    // Appends the identifier; false when an equal one is already in the list.
    bool add(const std::array<char, idwidth>& id);
    // Counts an identifier field that ends in a blank followed by letters (data, most likely).
    void notesplitfield() { splitfields_++; }
    int splitfields() const { return splitfields_; }

private:
    std::vector<std::array<char, idwidth>> ids_;
    std::unordered_set<std::string> known_;
    int splitfields_ = 0;
};

// Reads the 10-character identifier of sequence t (from 0; it names the sequence in the messages),
// replaces its inner blanks by "_" and appends it to ids; a repeated identifier stops the program.
void readid(FILE* ifp, idlist& ids, int t);

// Returns the next character that is neither blank nor control, or a newline / carriage return.
// notu and nsite (from 0) only serve the error message at the end of the file.
int readnextcharacter(FILE* ifp, const idlist& ids, int notu, int nsite);

// Reads up to and including the next newline or carriage return and returns it; with dropped,
// counts the printable characters other than blanks that it passes over.
int skiprestofline(FILE* ifp, const idlist& ids, int notu, int nsite, long long* dropped = nullptr);

// The guard of strict PHYLIP: one warning on standard error when characters beyond the block
// width were dropped or identifier fields look like a short name followed by data, suggesting the
// relaxed reading. Nothing is printed for a file without either.
void warnofrelaxedlayout(long long dropped, int splitfields);

// True when the 10-character field ends in a blank followed by letters ("Seq1 ACGTA").
bool endsinblankandletters(const std::array<char, idwidth>& id);

// Skips blanks and control characters and pushes the first other character back.
void skipcntrl(FILE* ifp, const idlist& ids, int notu, int nsite);

// Copies the identifiers into the names, terminated after the rightmost non-blank character.
void identif2namestr(int n, const cmatrix& identif, cmatrix& namestr);

}  // namespace zandel
